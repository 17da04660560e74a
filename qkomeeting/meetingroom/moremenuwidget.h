#pragma once
// The pop-up list of actions on one participant: the room hands it a
// snapshot of the participant and of the local user, the menu decides from
// that alone which items show, and reports the chosen item with the record.

#include <QImage>
#include <QList>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <string>

class CVideoCtrl;
class QFrame;

struct MORE_MENU_CONTACT_INFO {
    int nCustomerID = -1;
    std::string strUserId;
    bool bMicOn = false;
    bool bCameraOn = false;
    bool bHandUp = false;
    bool bLockLook = false;
    bool bAllLook = false;
    int nSelfRole = 3;   // 1 host, 2 administrator, 3 attendee
    int nUserRole = 3;
    bool bIsSelf = false;
    bool bHasAllLook = false;
    int nIdentity = 0; // 1 guest, 0 viewer
    bool bCanSetIdentity = true;
    // Valid only while the participant is in the meeting: the room looks
    // him up again by strUserId before acting.
    CVideoCtrl* pVideoCtrl = nullptr;
};

// One painted item: an icon and a text, hover fill.
class MoreMenuItem : public QToolButton {
    Q_OBJECT
public:
    explicit MoreMenuItem(QWidget* parent = nullptr);
    void SetIconText(const QString& iconPath, const QString& text, bool exitItem);
    void SetText(const QString& text);
    QString Text() const { return m_qstrText; }
    QString IconPath() const { return m_qstrIconPath; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_qstrText;
    QString m_qstrIconPath;
    QImage m_imgIcon;
    QColor m_bkColor;
    bool m_bExitItem = false;
};

// Grows the widget by 32 px and puts a rounded, shadowed "#3D4554" frame
// (and the panel, when given) at (16, 16); returns the frame.
QFrame* AddShadowFrame(QWidget* widget, QWidget* panel, int radius);

class MoreMenuWidget : public QWidget {
    Q_OBJECT
public:
    explicit MoreMenuWidget(QWidget* parent = nullptr);

    void SetHasViewer(bool hasViewer) { m_bHasViewer = hasViewer; }
    void SetContactInfo(MORE_MENU_CONTACT_INFO& info);
    void UpdateMenuItems();
    const MORE_MENU_CONTACT_INFO& ContactInfo() const { return m_info; }

    MoreMenuItem* toolButtonMute = nullptr;
    MoreMenuItem* toolButtonCloseCarmera = nullptr;
    MoreMenuItem* toolButtonSendMessage = nullptr;
    MoreMenuItem* toolButtonTransferModerator = nullptr;
    MoreMenuItem* toolButtonSetAdminstrator = nullptr;
    MoreMenuItem* toolButtonIdentity = nullptr;
    MoreMenuItem* toolButtonRename = nullptr;
    MoreMenuItem* toolButtonAllLookAtHim = nullptr;
    MoreMenuItem* toolButtonLockLookAtHim = nullptr;
    MoreMenuItem* toolButtonExitMeeting = nullptr;
    QWidget* widget = nullptr; // the panel holding the items
    QFrame* line = nullptr;

signals:
    void sigMenuOpenMicClicked(MORE_MENU_CONTACT_INFO& info);
    void sigMenuCloseCameraClicked(MORE_MENU_CONTACT_INFO& info);
    void sigMenuSendMessageClicked(MORE_MENU_CONTACT_INFO& info);
    void sigMenuTransferHostClicked(MORE_MENU_CONTACT_INFO& info);
    void sigMenuSetAdministratorClicked(MORE_MENU_CONTACT_INFO& info);
    void sigMenuRenameClicked(MORE_MENU_CONTACT_INFO& info);
    void sigMenuAllLookAtHimClicked(MORE_MENU_CONTACT_INFO& info);
    void sigMenuLockLookAtHimClicked(MORE_MENU_CONTACT_INFO& info);
    void sigMenuKickOutAtteneeClicked(MORE_MENU_CONTACT_INFO& info);
    void sigMoreMenuHide(MORE_MENU_CONTACT_INFO& info);
    void sigIdentityClicked(MORE_MENU_CONTACT_INFO& info);

private slots:
    void on_toolButtonMute_clicked();
    void on_toolButtonCloseCarmera_clicked();
    void on_toolButtonSendMessage_clicked();
    void on_toolButtonSetAdminstrator_clicked();
    void on_toolButtonRename_clicked();
    void on_toolButtonAllLookAtHim_clicked();
    void on_toolButtonLockLookAtHim_clicked();
    void on_toolButtonExitMeeting_clicked();
    void on_toolButtonTransferModerator_clicked();
    void on_toolButtonIdentity_clicked();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    MoreMenuItem* MakeItem(const char* name, int y);

    MORE_MENU_CONTACT_INFO m_info;
    QList<MoreMenuItem*> m_lowerItems;
    bool m_bHasViewer = false;
    QFrame* m_pShadowFrame = nullptr;
};
