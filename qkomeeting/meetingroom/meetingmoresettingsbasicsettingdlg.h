/*
 * Declares a dialog that builds its form in code and keeps its widget pointers in one Ui struct.
 * BuildForm names the widgets and binds the on_ slots by those names, so values set in code
 * afterwards can reach the same handlers as a user's input. Several handlers tell the two apart by
 * checking visibility or the local role, by listening to clicked, or because the caller blocks the
 * signals. Refresh methods copy the meeting's state into the controls, while the flags at the end
 * carry state between handlers. Caption changes are collected in a flag and written when the page
 * hides.
 */
#pragma once
// The room's settings page with three tabs: this client's own options
// (voice stimulation, dual screen, picture-in-picture, HD video), the whole
// meeting's options a host or administrator may change (every change is a
// meeting privilege request at once; the controls follow the broadcasts
// through the refresh calls), and the caption display.

#include <QDialog>
#include <QPoint>

class MainUiSubtitleFontExample;
class MeetingRoomCombox;
class MessageTip;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

class MeetingMoreSettingsBasicSettingDlg : public QDialog {
    Q_OBJECT
public:
    // The widgets, named as the style sheet and the automatic slots address them.
    struct Ui {
        QFrame* frmFrame = nullptr;
        QPushButton* pbClose = nullptr;
        QPushButton* pushButtonBasicSetting = nullptr;
        QPushButton* pushButtonAdvanceSetting = nullptr;
        QPushButton* pushButtonV2Subtitle = nullptr;
        QFrame* line = nullptr;
        QStackedWidget* stackedWidget = nullptr;
        // general tab
        QLabel* lblVoiceStimulation = nullptr;
        QCheckBox* ckxVoiceStimulation = nullptr;
        QLabel* lblDoubleScreen = nullptr;
        QLabel* lblDoubleScreenInfo = nullptr;
        QCheckBox* checkBoxDoubleScreen = nullptr;
        QLabel* lblPip = nullptr;
        QCheckBox* checkBoxPip = nullptr;
        QLabel* lblHDVideo = nullptr;
        QLabel* lblHDVideoInfo = nullptr;
        QCheckBox* checkBoxHDVideo = nullptr;
        // meeting tab
        MeetingRoomCombox* cbxEnterRange = nullptr;
        MeetingRoomCombox* cbxQuietMode = nullptr;
        MeetingRoomCombox* cbxIOMeetingTips = nullptr;
        QCheckBox* ckxShareDesktop = nullptr;
        QCheckBox* ckxAllowUnmute = nullptr;
        QCheckBox* ckxAllowOpenCamera = nullptr;
        QLabel* lblSaveContent = nullptr;
        QCheckBox* ckxNeedSaveContent = nullptr;
        QLabel* labelShareWatermark = nullptr;
        QCheckBox* checkBoxShareWatermark = nullptr;
        QLabel* labelForbidScreenShot = nullptr;
        QLabel* labelForbidScreenShotTip = nullptr;
        QLabel* labelForbidScreenShotInfo = nullptr;
        QCheckBox* checkBoxForbidScreenShot = nullptr;
        QLabel* lblPassword = nullptr;
        QCheckBox* ckxNeedPasswod = nullptr;
        QLineEdit* lePassword = nullptr;
        QPushButton* pbModify = nullptr;
        // caption tab
        MeetingRoomCombox* combox_srcLanguage = nullptr;
        QCheckBox* checkbox_showDulLang = nullptr;
        MeetingRoomCombox* combox_showPos = nullptr;
        MeetingRoomCombox* combox_showScreen = nullptr;
        MeetingRoomCombox* combox_fontSize = nullptr;
        MainUiSubtitleFontExample* widgetFontExample = nullptr;
    };

    // The role is used for the first UpdateHostOnlyItems call and not kept, so a later change of
    // role has to be passed to that method again.
    MeetingMoreSettingsBasicSettingDlg(int role, QWidget* parent = nullptr);
    ~MeetingMoreSettingsBasicSettingDlg() override;

    // The pointers cannot be replaced through this reference, but the widgets behind them can be
    // changed. They are valid only as long as the page exists.
    const Ui& form() const { return *ui; }

    // ---- the meeting tab ----
    // Shows or hides the tab for the local role and refreshes its rows.
    void UpdateHostOnlyItems(int role);
    // The refreshes take no value: they read the state held by CKoSignalHelper or CGlobal, so that
    // has to be updated before they are called.
    void refreshJoinMeetRange();
    void refreshQuietMode();
    void refreshMeetTips();
    void refreshRemoveAudioMute();
    void refreshAllowShareMode();
    void RefreshMeetingPassword();
    void RefreshWatermarkForForbidScreenShot();
    // Also moves the rows below the save switch, so it is needed after a role change even if bShow
    // stays the same.
    void setShowSaveContent(int iRole, bool bShow);
    // The creator, as host or administrator: changes become their defaults.
    bool IsCreatorManager() const;

    // ---- the page ----
    void setConfigInfo();
    void DragMove(QWidget* page, QEvent* event);
    void InitV2SubtitleUI();
    void InitV2SubtitleUISlot();

public slots:
    void btnSettingGroupClicked(int id);
    void slotCheckState(bool bChecked);
    void slHideOrShowDualScreenInterface();

    // The on_ slots are not connected by hand. Their names consist of a widget's object name and
    // its signal, and renaming one breaks the link at run time only.
    void on_pbClose_clicked();
    void on_ckxVoiceStimulation_clicked(bool checked);
    void on_checkBoxDoubleScreen_stateChanged(int state);
    void on_checkBoxPip_stateChanged(int state);
    void on_checkBoxHDVideo_stateChanged(int state);

    void on_cbxEnterRange_currentIndexChanged(int index);
    void on_cbxQuietMode_currentIndexChanged(int index);
    void on_cbxIOMeetingTips_currentIndexChanged(int index);
    void on_ckxShareDesktop_stateChanged(int state);
    void on_ckxAllowUnmute_stateChanged(int state);
    void on_ckxAllowOpenCamera_stateChanged(int state);
    void on_ckxNeedSaveContent_stateChanged(int state);
    void on_checkBoxShareWatermark_stateChanged(int state);
    void on_checkBoxShareWatermark_clicked(bool checked);
    void on_checkBoxForbidScreenShot_clicked(bool checked);
    void on_ckxNeedPasswod_stateChanged(int state);
    void on_lePassword_textChanged(QString text);
    void on_pbModify_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildForm();
    void BuildGeneralTab(QWidget* page);
    void BuildMeetingTab(QWidget* page);
    void BuildCaptionTab(QWidget* page);
    void FillMeetingTab();
    void SetModifyButtonLook(bool enabled);
    int LocalRole() const;
    int PasswordMaxLength() const;

    // Caption tab handlers.
    void OnFontSizeChanged(int index);
    void OnShowPosChanged(int index);
    void OnSrcLanguageChanged(int index);
    void OnShowScreenChanged(int index);
    void OnDulLangChanged(int state);
    void OnSubtitleItemBtn(int iBtnType);
    void OnOpenV2Subtitle(bool bOpen, bool bTip);

    // Owned by the page: made in the constructor, deleted in the destructor.
    Ui* ui = nullptr;
    bool m_bRemoveAudioMute = false;
    bool m_bShareScreenDirectly = false;
    // Whether a password is wanted. It becomes true when the switch is turned on, before any
    // password has been saved, and false only after the server accepted the removal.
    bool m_bNeedPwd = false;
    QButtonGroup* m_pBtnGroup = nullptr;
    // The last quiet mode index that was loaded or allowed, which the box returns to when a change
    // is refused.
    int m_iQuietModeIndex = 0;
    bool m_bQuietModeReset = false;
    // Set by RefreshMeetingPassword when it switches the password off itself, so that the user is
    // not told about a removal they did not make.
    bool m_bPwdOffBySync = false;
    // Child of the meeting tab's page, so its position is given in the same coordinates as the
    // icon it belongs to.
    MessageTip* m_pWatermarkTip = nullptr;
    // True from a caption change until hideEvent has saved it.
    bool m_bSubtitleChanged = false;
};
