#pragma once
// The meeting room's bottom tool bar. It decides the checks and toasts of a
// click and where buttons and device menus go; the room carries out what
// the signals ask and reports the device, share and lock states back.

#include "toolbarbutton.h"

#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QRect>
#include <QVector>

#include <cstdint>
#include <functional>

#include "messagetip.h"

class ToolBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit ToolBarWidget(QWidget* parent = nullptr);
    ~ToolBarWidget() override;

    // ---- what the room reports ------------------------------------------
    void OpenLocalMic(bool bOpenMic);
    void OpenLocalSpeaker(bool bOpenSpeak);
    void OpenLocalCamera(bool bOpenCamera);
    void SetMicPresent(bool present);
    void SetSpeakerPresent(bool present);
    void SetCameraPresent(bool present);
    void ResetMicArrow();
    void ResetSpeakerArrow();
    void ResetCameraArrow();
    int GetPopMenuMicPos();
    int GetPopMenuSpeakerPos();
    int GetPopMenuCameraPos();
    int GetMoreMenuPos();
    QPoint GetAttendeeButtonPos();
    int GetAttendeeButtonX();
    void UpdateAttendeeCount();
    void SetAttendeeChecked(bool check);
    void SetChatChecked(bool check);
    void ShowNewMessageMark();
    void UncheckInvite();
    void UncheckShare();
    void setFloatStyle();
    void setFullBottomStyle();
    bool IsFloatStyle() const { return m_bFloatStyle; }
    void UpdateInviteButtonLayout();
    void SetInGroupDiscussion(bool inGroup);

    // ---- share button -----------------------------------------------------
    void OnToolbarShareStatus(bool bIsShareStatus);
    void ResetShareButton();
    void StopOwnShare();
    void SetShareApplyFlag(bool granted) { m_bShareGranted = granted; }
    bool IsShareApplyGranted() const { return m_bShareGranted; }
    bool CanShareNow();

    // ---- tips and the help button ----------------------------------------
    void showInvateTip(bool bShow);
    // What the tips must leave in sight (the video tiles), in screen
    // coordinates, asked each time a tip is placed.
    void SetTipKeepOut(std::function<QVector<QRect>()> keepOut) { m_tipKeepOut = std::move(keepOut); }
    // Places a shown invite tip again: what it must leave in sight moved.
    void FollowTipKeepOut();
    void ShowGroupDiscussTip();
    void ShowDiscussHelpTip();
    void HideAllTips();
    void SetHelpRequested(bool bPending);

    // ---- read-only views --------------------------------------------------
    bool IsMicOpen() const { return m_bMicOpen; }
    bool IsSpeakerOpen() const { return m_bSpeakerOpen; }
    bool IsCameraOpen() const { return m_bCameraOpen; }
    bool IsShareStatus() const { return m_bShareStatus; }
    bool IsDiscussGroupMode() const { return m_bDiscussGroupMode; }
    bool IsNewMessageMarkShown() const { return !m_labelNewMsg.isHidden(); }
    MessageTip* InviteTip() const { return m_pInviteTip; }
    MessageTip* GroupDiscussTip() const { return m_pGroupDiscussTip; }
    MessageTip* HelpTip() const { return m_pHelpTip; }
    ToolbarButton* Button(const char* objectName) const;
    QFrame* CenterFrame() const { return m_frameCenter; }
    QFrame* MainFrame() const { return m_frame; }

signals:
    void sigAttendeeButtonCheck(bool bCheck);
    void sigAttendeeBtnClicked(bool isChecked);
    void sigChatClicked(bool isChecked);
    void sigToolbarMicClicked(bool bOpen);
    void sigToolMicMoreClicked(int ixPos, bool bShow);
    void sigSpeakerClicked(bool bOpen);
    void sigToolSpeakerMoreClicked(int ixPos, bool bShow);
    void cameraClicked(bool bOpen, bool bForJoin = false);
    void sigToolCameraMoreClicked(int ixPos, bool bShow);
    void sigInviteClicked(bool bSelectPerson);
    void sigToolbarClickShareScreen(bool bShare, bool bDirectEnd = false);
    void sigDoubleScreenModeClicked();
    void sigMoreMenuClicked();
    void sigExitMeetingClicked();
    void showToolTip(QString s, int x);
    void hideToolTip();
    void sigGrouDiscussClicked();
    void sigShowToolbar();
    void hideAllPopMenus();

public slots:
    void UncheckMore();
    void onSwitchDualScreenMode(bool bOpenDualScreen);
    void onEndDlgMsg(int iEndType, int iMsgTag);
    void slotCloseMessageTip();
    void slotClickMessageTip();
    void slotClickGGroupDiscussTip();
    void onTimerCheckHide();
    void slotShowToolbar();

private slots:
    void on_toolButtonAttendee_clicked();
    void on_toolButtonChat_clicked();
    void on_toolButtonMic_clicked();
    void on_toolButtonSpeaker_clicked();
    void on_toolButtonCamera_clicked();
    void on_toolButtonInvite_clicked();
    void on_toolButtonHelp_clicked();
    void on_toolButtonShareScreen_clicked();
    void on_toolButtonWindowLayout_clicked();
    void on_toolButtonDoubleScreenMode_clicked();
    void on_toolButtonMore_clicked();
    void on_toolButtonExitMeeting_clicked();
    void slotAttendeeButtonCheck(bool bCheck);
    void slotToolBtnInviteCliked(bool bArrowUp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildForm();
    void InitShareToolbarSlotMap();
    void InitSlogMap();
    void LayoutDualScreenButton();
    void LayoutBar();
    void SetMicButtonState(bool open);
    void SetSpeakerButtonState(bool open);
    void SetCameraButtonState(bool open);
    // Icon (under the skin folder) and caption of a device button, and its
    // status (0 closed, 1 open, 2 no device) to the hub.
    void SetDeviceFace(ToolbarButton* button, const QString& icon, const QString& caption, int status);
    static int ButtonCentreX(ToolbarButton* button, const char* what);
    // Places a tip above its anchor button, hides it 30 s later, shows it.
    void ShowTipAbove(MessageTip* tip, ToolbarButton* anchor, int dx);
    void OnOpenMic();
    void OnOpenCamera();
    void AskToApplyShare();
    void AskToTakeOverShare();
    // The anchor button's top-left in the coordinates of the bar's parent.
    QPoint TipAnchor(QWidget* button) const;
    // `wanted` (in the parent's coordinates), or the nearest place beside
    // it that leaves the keep-out in sight.
    QRect ClearOfKeepOut(const QRect& wanted) const;
    int LocalRole() const;
    static bool IsDiscussViewer();
    static bool IsDualScreenMode();

    QFrame* m_frame = nullptr;
    QFrame* m_frameCenter = nullptr;
    ToolbarButton* m_btnMic = nullptr;
    ToolbarButton* m_btnSpeaker = nullptr;
    ToolbarButton* m_btnCamera = nullptr;
    ToolbarButton* m_btnExit = nullptr;
    ToolbarButton* m_btnInvite = nullptr;
    ToolbarButton* m_btnAttendee = nullptr;
    ToolbarButton* m_btnShare = nullptr;
    ToolbarButton* m_btnChat = nullptr;
    ToolbarButton* m_btnLayout = nullptr;
    ToolbarButton* m_btnHelp = nullptr;
    ToolbarButton* m_btnDualScreen = nullptr;
    ToolbarButton* m_btnMore = nullptr;

    bool m_bMicOpen = true;
    bool m_bSpeakerOpen = true;
    bool m_bCameraOpen = true;
    bool m_bFloatStyle = false;
    bool m_bShareStatus = false;
    bool m_bShareGranted = false;
    QLabel m_labelNewMsg;
    QPointer<MessageTip> m_pInviteTip;
    QPointer<MessageTip> m_pGroupDiscussTip;
    QPointer<MessageTip> m_pHelpTip;
    bool m_bInviteTipShownOnce = false;
    bool m_bDiscussGroupMode = false;
    QTimer m_timerCheckHide;
    int64_t m_i64LastActivity = 0;
    QPoint m_ptLastCursor;
    std::function<QVector<QRect>()> m_tipKeepOut;
};
