#pragma once
// A meeting's invitation as formatted text (inviter, theme, time, join link,
// number and password) with one action: copy it as plain text. Every value
// is escaped before it enters the text; the link is taken only for http and
// https addresses.

#include <QDialog>
#include <QPoint>

class QFrame;
class QLabel;
class QPushButton;

class MainUIMeetingShareDlg : public QDialog {
    Q_OBJECT
public:
    explicit MainUIMeetingShareDlg(QWidget* parent = nullptr);

    void ApplySkin(const QString& styleSheet, bool inMeeting);
    void InitShadowFrame();
    // The room's form: once a link is set, 22 px taller with the copy
    // button 56 px above the bottom (once per dialog).
    void AdjustForMeetingRoom();
    void SetInvitation(const QString& text);
    void SetShareUrl(const QString& url, const QString& colour);
    void SetMeetingNumber(const QString& number);
    void SetMeetingPassword(const QString& password);
    void SetMeetingTheme(const QString& theme);
    void SetMeetingStartTime(const QString& text);
    void SetMeetingEndTime(const QString& text);
    void SetRepeatCycle(const QString& text);
    void setShareContent();
    // The rich text shown (as built by setShareContent).
    QString ShareContent() const;

signals:
    void inviteMessageCopied();

public slots:
    void on_pbCopyMeetingInfo_clicked();
    void on_pbClose_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFrame* frmFrameShare;
    QLabel* lblShare;
    QFrame* shareFrame;
    QLabel* labelShareContent;
    QPushButton* pbCopyMeetingInfo;
    QPushButton* pbClose;

    QString m_MeetingUrl;
    QString m_Invitation;
    QString m_MeetingNumber;
    QString m_MeetingPassword;
    QString m_urlColor = QStringLiteral("#2B2F37");
    QString m_MeetingTheme;
    QString m_startTime;
    QString m_endTime;
    QString m_repeatCycle;
    bool m_IsInMeeting = false;
    bool m_bDragging = false;
    QPoint m_lastPos;
    bool m_bMainWindowParent = false;
    bool m_bFrameAdded = false;
    bool m_bAdjustedForRoom = false;
};
