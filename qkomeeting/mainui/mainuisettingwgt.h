/*
 * Declares the window and its navigation item, which are tied together by the item index: an item
 * emits it on becoming selected, and the window uses it to clear the former item and find the
 * page. Each item knows only its own state, so the window alone ensures that a single one is
 * marked. The widget pointers are plain views, as Qt's parent-child tree owns the widgets and
 * deletes them with the window.
 */
#pragma once
// The settings window: a column of navigation items on the left and the
// settings pages on the right. The About item carries a red dot while a
// newer version than the skipped one is known; hiding the window stops the
// camera preview.

#include <komeetingdll/komsgpayload.h>

#include <QFrame>
#include <QWidget>

class LabelForImage;
class MainUISettingAbout2Wgt;
class MainUISettingAboutFrm;
class MainUISettingFeedbackWgt;
class MainUISettingGeneralFrm;
class MainUISettingStorageWgt;
class MainUISettingVideoWgt;
class MainUiSubtitle;
class MainUi_Setting_AudioWgt;
class MainUi_Setting_MeetingRoomWgt;
class QLabel;
class QPushButton;
class QStackedWidget;

// Holds two independent states, selected and red dot; losing the selection does not clear the dot.
class NavBar_SettingWgt : public QWidget {
    Q_OBJECT
public:
    NavBar_SettingWgt(QWidget* parent, int index);
    ~NavBar_SettingWgt() override;

    void selectItem();
    bool IsSelected() const { return m_bSelected; }
    bool HasRedDot() const { return m_bRedDot; }
    int Index() const { return m_index; }
    QString Text() const;

signals:
    // Emitted only on the change from unselected to selected, never for a repeated press.
    void mySigSelected(uint index);

public slots:
    void mySlotSelected(uint index);
    void selectOther();
    // The default argument is false, so a call without one removes the dot.
    void showRedDot(bool show = false);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_index = 0;
    bool m_bSelected = false;
    bool m_bRedDot = false;
    QFrame* backFrame = nullptr;
    LabelForImage* icon = nullptr;
    QFrame* line = nullptr;
    QLabel* text = nullptr;
};

class MainUISettingWgt : public QWidget {
    Q_OBJECT
public:
    explicit MainUISettingWgt(QWidget* parent = nullptr);
    ~MainUISettingWgt() override;

    void resetToGeneral();
    void updateNavLayout();

    // Read-only views for the main window and the tests.
    NavBar_SettingWgt* Item(int index) const { return m_items.value(index); }
    int CurrentIndex() const { return m_iCurrent; }
    QWidget* CurrentPage() const;
    // The About page that the next selection will raise, which need not be the page on screen;
    // CurrentPage gives that one.
    QWidget* CurrentAboutPage() const { return m_pCurAbout; }
    bool HasNewVersion() const { return m_bNewVersion; }
    MainUISettingGeneralFrm* GeneralPage() const { return m_pGeneral; }
    MainUi_Setting_MeetingRoomWgt* MeetingPage() const { return m_pMeeting; }
    MainUi_Setting_AudioWgt* AudioPage() const { return m_pAudio; }
    MainUISettingVideoWgt* VideoPage() const { return m_pVideo; }
    MainUiSubtitle* CaptionsPage() const { return m_pSubtitle; }
    MainUISettingStorageWgt* StoragePage() const { return m_pStorage; }
    MainUISettingAboutFrm* AboutPage() const { return m_pAbout; }
    MainUISettingAbout2Wgt* NewVersionAboutPage() const { return m_pAbout2; }
    MainUISettingFeedbackWgt* FeedbackPage() const { return m_pFeedback; }

signals:
    void mySig_Min();
    void mySig_Close();
    void showGrayWindow();
    void hideGrayWindow();

public slots:
    void myReverseNormalSlot();
    void mySlotWhichItemSelect(uint index);
    void myNewVersionNotifySlot(bool hasNewVersion);
    void onSysUpdateEvent(KoMsgPayload payload);

private slots:
    void myMinSlot();
    void myCloseSlot();
    void on_pushButtonMin_clicked();
    void on_pushButtonClose_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Both sources of upgrade news, the message slot and the notify slot, end here, so flag, dot
    // and About page change together.
    void SetNewVersion(bool known);

    QFrame* leftFrame = nullptr;
    QWidget* settingHeaderWidget = nullptr;
    QStackedWidget* subNavContentStackedWidget = nullptr;
    MainUISettingGeneralFrm* m_pGeneral = nullptr;
    MainUi_Setting_MeetingRoomWgt* m_pMeeting = nullptr;
    MainUi_Setting_AudioWgt* m_pAudio = nullptr;
    MainUISettingVideoWgt* m_pVideo = nullptr;
    MainUiSubtitle* m_pSubtitle = nullptr;
    MainUISettingStorageWgt* m_pStorage = nullptr;
    MainUISettingAboutFrm* m_pAbout = nullptr;
    MainUISettingAbout2Wgt* m_pAbout2 = nullptr;
    MainUISettingFeedbackWgt* m_pFeedback = nullptr;
    // Points to m_pAbout or m_pAbout2 and is not null once the constructor has finished.
    QWidget* m_pCurAbout = nullptr;
    // Position i holds the item built with index i; the selection slot relies on this.
    QList<NavBar_SettingWgt*> m_items;
    // Must stay a valid position in m_items, because the next selection uses it to deselect the
    // former item.
    int m_iCurrent = 0;
    bool m_bNewVersion = false;
};
