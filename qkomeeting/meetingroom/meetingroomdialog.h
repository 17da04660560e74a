#pragma once
// The one window of a running meeting. The meeting controller makes it
// through the maker registered with RegisterMeetingRoomFactory, hands it
// the join record and removes it when the meeting ends.

#include "roomboardbridge.h"
#include "roomcaptions.h"
#include "roomcheckin.h"
#include "roomgroups.h"
#include "roomasks.h"
#include "roompassage.h"
#include "roomidentity.h"
#include "roomannouncements.h"
#include "roommedia.h"
#include "roomframe.h"
#include "roompaneldropmenu.h"
#include "roomsharing.h"
#include "roompeoplearea.h"
#include "roomrepaintchain.h"
#include "roomvideoareawatch.h"
#include "imeetingroom.h"
#include "moremenuwidget.h"

#include <komeetingdll/komsgpayload.h>
#include <komeetingdll/sdksignal.h>
#include <KOScreenMod2/koscreentypes.h>

#include <QDialog>
#include <QPointer>

#include <optional>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTime>
#include <QTimer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class AttendeeVideoLayout;
class CVideoCtrl;
class CKoSignalHelper;
class MeetingController;
class QButtonGroup;
class ShareDesktopScreenFrame;
class DlgSelectShareSource;
class QFrame;
class QLabel;
class QPushButton;
class PopMenuDeviceList;
class PopMenuMicList;
class PopMenuSpeakList;
class PopMenuCameraList;
class ChatWidget;
class ApplyListWidget;
class ToolBarWidget;
class DlgShareOtherTipBar;
class MeetingroomRaiseHandWgt;
class Toast;
class AttendeeWidget;
class ApplyListWidget;
class MyBlueToolTip;
class ResizeableWindowWidget;
class DlgQosMonitor;
class VideoSettingPopWindow;
class ConfirmWidget3;
class MeetingMoreSettingsAudioSettingDlg;
class MeetingMoreSettingsBasicSettingDlg;
class MeetingMoreSettingsSubtitleSettingDlg;
struct RTCReceivedMessageRecord;
struct RTCAudioVolumeRecord;
struct RTCStatisticsRecord;
struct RTCNetStatsRecord;

// Minimum room size for the width of the room's screen.
struct RoomMinSize {
    int width;
    int height;
};
RoomMinSize MinRoomSizeForScreenWidth(int screenWidth);
// Width of the tool bar floating over a share: 64 % of the room's area,
// at least 914, never wider than the area.
int FloatToolBarWidth(int areaWidth);

// The leave reason of message 2078 by its code: 100006 → EXIT_CODE_MEETING_OVER, 100044 →
// EXIT_CODE_KICKED_OUT, anything else → EXIT_CODE_NETWORK.
int ExitReasonForExitMessage(uintptr_t code);
// Whether a participant's join or leave is told to the local user, by the
// meeting's reminder settings and the local role.
bool JoinLeaveNoticeShown(int notMeetingRemind, int remindReceiver, int localRole);

// A device pop-up stands on the tool bar's top edge, centred over the
// button at `ixPos`, never left of the room's content (less the margin).
QRect ToolPopupRect(const QPoint& toolBar, const QPoint& content, int ixPos, int width, int height, bool win7);

// The period of a publisher-polling record ("polling_duration" seconds) in
// milliseconds, clamped to what a timer takes; ok is false for text that is
// no JSON object.
int PollingPeriodMs(const QString& json, bool* ok);


// Opening the camera is refused while an HDMI share (capture device) runs
// on the device that is also the chosen camera.
bool IsCameraTakenByHdmiShare(const std::string& hdmiDevice, const std::string& camera, int shareStatus);

// The tips of RTC errors: over the room (first pass) and with the warning
// icon (second pass); empty when the code has none.
QString RtcErrorRoomTip(int code);
QString RtcErrorWarningTip(int code);

// The companion's meeting-created callback; every value percent-encoded.
QString CompanionCallbackUrl(const QString& meetingId, const QString& password, const QString& sign);

// The notice when another participant ends a whiteboard share: by the
// ender's role, or "%1 结束共享" when the sharer is unknown.
QString BoardShareEndNotice(int enderRole, const QString& ender, const QString& sharer, bool sharerKnown);

// Milliseconds from `now` to the next whole minute of the local clock.
int MsToNextWholeMinute(const QTime& now);

class MeetingRoomDialog final : public QDialog, public IMeetingRoom {
    Q_OBJECT
public:
    // The widget tree of the room; object names are the ones the style
    // sheet and the automatic slots address.
    struct Form;

    explicit MeetingRoomDialog(QWidget* parent = nullptr);
    ~MeetingRoomDialog() override;

    // IMeetingRoom
    QWidget* Widget() override { return this; }
    void InitRoom(const stMsgContent& joined, bool dualScreen) override;
    void ReJoinMeeting(const stMsgContent& joined) override;
    bool IsRoomReady() const override;
    void SetRoomReady(bool ready) override;
    QString GetEndMessage() const override;
    QString GetExitNotice() const override;
    // Asked by name too (the tool bar's discussion-viewer test).
    Q_INVOKABLE QString GetDiscussAuth() const override;
    void OnJoinedMeetingBroadcast(const FullCustomerInfo& joined) override;
    void OnModifyOtherNickName(const CCustomerInfo& apply_customerinfo, CCustomerInfo target_customerinfo,
                               const QString& nickname, bool isModifiedBySelf) override;
    void OnSetHost(const CCustomerInfo& applying, CCustomerInfo target, bool retrieve) override;
    void OnModifyMeetingTheme(const stMsgContent& record) override;
    void OnGroupDiscussionAuth(QString param) override;
    void OnGroupDiscussionInfo(QString param) override;
    void OnGroupDiscussionMembers(QString param) override;
    void OnGroupDiscussionApplyList(QString param) override;
    void OnGroupDiscussionJoinInfo(QString param) override;
    void InitSpeechRecognize(int language) override;
    void StopSpeechRecognize() override;
    void share_ShowTORWhiteBoard(const QString& userId, const QString& name, bool ownShare, bool show) override;
    void AddChatMessage(const QString& message, const QString& senderName, const QString& receiver, int kind,
                        bool own) override;

    // Chooses the minimum size from the room's screen and gives the room its
    // first size.
    void TestResizeMeetingRoom();

    // Window states of the frameless room: maximised fills the screen's
    // available area, full screen the whole screen; leaving full screen
    // always ends in the normal state.
    void slotShowMaximized();
    void slotShowNormal();
    // The room's own forms of QWidget's: the margins follow the state, and
    // the recording bar stays on screen while the room is minimised.
    void showNormal();
    void showMaximized();
    void showMinimized();
    void FullScreenUI(bool full);
    void on_pushButtonFullScreen_clicked();
    bool IsFullScreenState() const;
    bool IsMaximizedState() const;
    // The room layout's left margin: 8 in the normal state, 0 otherwise.
    int GetLayoutLeftMargin() const;
    // The destructor's step for the windows the room made that are not its
    // children (or may have been re-parented above a share).
    void DeleteChildWindows();
    // The destructor's later step for the share windows: the invitation
    // dialog, which may hang above a share; the share-source picker and the
    // annotation-rights dialog stay children and go with the room.
    void DeleteShareWindows();

    // Makes every room of `controller` a MeetingRoomDialog.
    static void RegisterMeetingRoomFactory(MeetingController* controller);

    // ---- discussion groups and the room's clocks (roomgroups.cpp, roomclock.cpp) ----
    void OnSigRecreateGroup();
    void OnHelpBoxAnswer(const QString& groupId, int result);

private:
    class GroupsLink;
    RoomGroups* m_groups = nullptr;

public:
    // Side window (roomcaptions.cpp) and lock icons (meetingroomdialog_sidewnd.cpp).
    void InitSideWidgets();
    void ShowSideWnd();
    void HideSideWnd(bool force);
    bool IsSideWndActive() const;
    bool IsAISummaryVisible() const;
    void InitSubtitleSlotMap();
    void ResizeRoomForSideWnd(bool show, bool resize);
    void UpdateMeetingLockIcon();
    // ---- joining, participants and the message switch ----------------------
    // Runs the first join with identity changes holding back their tiles;
    // the tiles are added afterwards, one by one, on the UI thread.
    void RunJoinMeeting(const stMsgContent* joined);
    void JoinMeeting(const stMsgContent& joined);
    // Sets the title and enters the RTC room on a worker thread.
    void EnterRtcRoom(const QString& userName);
    // Tells the meeting whether this computer has a camera and a microphone.
    int NotifyLocalIsHasCameraAndMic();
    // The title bar for the RTC room entered: the meeting number, or a
    // discussion group's name (its time counted from 0).
    void ShowRtcRoomTitle();
    void OnRtcEnterRoom();
    void OnRTCTestOpenLocalCamera();
    void OnLeftMeetingBroadcast(const CCustomerInfo& target);
    void OnUserVideoAvailable(const std::string& userId, bool open);
    void OnUserAudioAvailable(const std::string& userId, bool available);
    void OnUserStreamAvailable(const std::string& userId, bool audio, bool video);
    // The local camera and microphone (bForJoin / bNeedRequest: asked for
    // by the join or the tool bar).
    // Invokable: the minimised window asks for them by name.
    Q_INVOKABLE void on_ClickCamera(bool open, bool bForJoinMeeting);
    Q_INVOKABLE void slotToolbarClickMic(bool open, bool needRequest);
    // The focus video. All look is asked of the server and applied when its
    // broadcast returns; lock look is this view's own.
    void AllLookAtHim(const std::string& userId);
    void LockLookAtHim(const std::string& userId);
    bool OnSetLockLook(int nIndex, bool bLargeToSee);
    void OnSetAllLookBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target);
    void OnCloseAllLookBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target);
    void SetAllLookVideoCtrl(CVideoCtrl* ctrl, bool bFocus = true);
    bool IsVoiceActivateUsable() const;
    bool VoiceActivateUser(const QString& userId);
    static bool IsManualFocusSwitch();
    // An audience member made a video publisher for a polling period (2138);
    // the server hears when the last running period has ended.
    void OnSignalSetPublisher(const stMsgContent* record);
    // The place of a device pop-up over the tool bar's button at `ixPos`.
    QRect GetToolPopupRect(int ixPos, int width, int height) const;
    // The child windows (only the share frame so far), then the hub's connections.
    void InitChildDlg();
    void InitMeetingRoomSlotMap();
    // Errors (2049) and warnings (2050) of the RTC engine; always 0.
    int OnWebRtcError(int code, const QString& text);
    int OnWebrtcWarning(int code, const QString& text);
    // Leaving and the RTC room's exit (roompassage.cpp).
    void on_ExitMeeting(int reason);
    void OnRtcExitRoom();
    // Messages that arrived while the room was hidden, handled once shown.
    static constexpr int kPermissionBoxDelayMs = RoomMedia::kPermissionBoxDelayMs;

signals:
    void sigStartChangeWaterMarker();

private slots:
    void on_middleLayerPostMsg(KoMsgPayload payload);

public:
    // ---- the message switch (`RoomMessageTable`, meetingroomdialog_dispatch.cpp) ----
    friend class RoomMessageTable;

private:

private slots:
    void onScreenModAddPersonFinish();
    void slotDlgScreenSwitchFocus(void* pVidCtrl);
    void slotTimeoutPoolVideo();
    void slotToolbarClickSpeakerBtn(bool open);
    void slotToolBarMoreClicked();
    void onMoreGroupDiscussion();
    void share_slotToolbarClickShareScreen(bool share, bool directEnd);
    void showToolTip(QString tip, int x);
    void hideToolTip();
    void slotHideAllPopMenus();
    void slotDoubleScreenModeClicked();
    void onScreenCurMode(int mode, void*);
    void slotMinimizeClicked();
    void onClickBtnQosMonitor();
    void hideAttendee();
    void floatAttendee();
    void onLayoutSelectionClicked();
    void onSelectPlayScreenMode(int mode);
    void btnHandUpClicked();
    void timeoutForHandUp();
    void slotLayoutMoreClick(CVideoCtrl* vcp, int ixPos);
    void on_MeetingTimer();
    void slotAttendeeAndChatTabBtnClick(int index);
    void slotAttendeeListPageBtnClick(int page);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // Edge resize of the frameless room; the form's widgets are filtered.
    void UpdateResizeCursor(const QPoint& globalPos);
    bool GetChildDragLock() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The pointer inside the video area goes to the caption strip too.
    std::unique_ptr<RoomVideoAreaWatch> m_videoAreaWatch;

    // ---- tool bar and title bar hook-up (meetingroomdialog_toolbar.cpp) ----
public:
    // The tool bar's buttons to the room's slots, the device pop-ups with
    // them; made once by the constructor.
    void InitToolBarSlotMap();
    // The title bar's window buttons and the share record's board request.
    void InitTitleBarSlotMap();
    // A pop-up that asks to close goes this long after, with its button's arrow.
    static constexpr int kPopMenuCloseDelayMs = RoomDevices::kCloseDelayMs;

private:
    class DevicesLink;
    // The microphone, camera and speaker switches (roomavtoggles.cpp).
    class AvTogglesLink;

    // ---- side panel (meetingroomdialog_panels.cpp) ----
public:
    // People, the attendee pages, the chat and the side panel (roompeoplearea.cpp).
    AttendeeWidget* GetAttendeeWidget() const;
    static constexpr int kSidePanelWidth = RoomSidePanels::kPanelWidth;
    void TestResizeRoomForShowAttendeeAndChat(bool bCheck, const std::function<void()>& fn, bool bResize);
    void RestartFreshAttendeeTimer(int ms);

public slots:
    void slotToolbarAttendeeclicked(bool checked);
    void slotToolbarChatClicked(bool checked);
    void chatSendMessageClicked(QString from, QString msg);
    void chatSaveMessageLogClicked();
    void onPushButtonPopupClicked(bool click = true);
    void onPushButtonCloseAttendeeClicked(bool click = true);
    void on_pushButtonDrop_clicked();
    void on_searchLineEdit_textChanged(const QString& text);
    void on_pushButtonCloseAttendeeAndChat_clicked();
    void on_pushButtonCancelSearch_clicked();
    void on_searchLineEdit_returnPressed();
    void slot_FreshAttendeeTimer();

private:
    class SidePanelsLink;
    RoomPeopleArea* m_peopleArea = nullptr;

    // ---- actions on one participant (meetingroomdialog_actions.cpp) ----
public slots:
    // The local user's own device, or a manager's request for another.
    void slotClickAttendeeCamera(CVideoCtrl* ctrl, bool open);
    void slotClickAttendeeMic(CVideoCtrl* ctrl, bool open);

    // ---- the whiteboard host program (roomboardbridge.cpp) ----
public:
    RoomBoardBridge& Board() { return m_board; }
    const RoomBoardBridge& Board() const { return m_board; }

private:
    friend class RoomBoardBridge;
    RoomBoardBridge m_board{*this};

    // ---- sharing: own share, share bars, annotation, protections (roomsharing.cpp) ----
public:
    void share_slotSelectShareSourceConfirm(int iShareType, int iSelIdx);
    void share_showShareFrame(int iShareType, bool unused = false);
    void share_slotCloseShare(bool bCloseOtherShare = false);
    void share_closeMyShareScreen(int nRole, int iNotRemindTip);
    void share_closeMyShareWindow(int nRole, int iNotRemindTip);
    void OnShareUpdateRoomUi(bool bShare);
    void OnShareEndedRelayout();
    void ResetShareState();
    void share_OnRefuseShareScreen();
    void share_OnRefuseShareWindow();
    void share_OnRefuseShareBoard();
    // wParam is the answerer's record, released here.
    void share_ApplyShareAgree(quint64 wParam, quint64 lParam);


private:
    class ShareLink;
    class ShareBarsLink;
    class AnnotationLink;
    class ProtectionLink;
    class SharingLink;
    RoomSharing* m_sharing = nullptr;

    // ---- requests to the host and their answers (meetingroomdialog_requests.cpp) ----
public:
    // 2063, 2064, 2161, 2163: the requests' own (roomrequests.cpp).
    void OnPrivilegeApply(const stMsgContent* record);
    void OnPrivilegeApplyBroadcast(const stMsgContent* record);
    void OnRecordApplyResult(const stMsgContent* record, bool refused);
    void OnSpeakApplyResult(const stMsgContent* record, bool refused);
    void OnHostRequestOpenCamera();
    QString GetApplyUserName(const CCustomerInfo& info) const;
    void UpdateApplyTab();
    static constexpr int kHandUpNoticeMs = RoomHands::kHandUpNoticeMs;

public slots:
    void slotApplyAgreeClick(std::string requestId);
    void slotApplyRefuseClick(std::string requestId);


    // ---- meeting-setting broadcasts, other participants' shares and captions
    //      (meetingroomdialog_broadcasts.cpp) ----
public:
    // The notices of a host's or administrator's change of a meeting-wide
    // setting; each takes the listener record (roomnotices.cpp).
    void OnForbidShareBroadcast(const stMsgContent* record);
    void OnAllowShareBroadcast(const stMsgContent* record);
    void OnCloseAllowCancelMuteBroadcast(const stMsgContent* record);
    void OnOpenAllowCancelMuteBroadcast(const stMsgContent* record);
    void OnCloseMeetingTipsBroadcast(const stMsgContent* record);
    void OnOpenMeetingTipsBroadcast(const stMsgContent* record);
    // 2125, 2126: the host or an administrator ended this client's share.
    void share_OnAdminCloseMyShare(const KoMsgPayload& payload);
    void OnCloseJoinMuteBroadcast(const stMsgContent* record);
    void OnOpenJoinMuteBroadcast(const stMsgContent* record);
    void OnOpenAutoMuteBroadcast(const stMsgContent* record);
    void OnCloseAllowCameraBroadcast(const stMsgContent* record);
    void OnOpenAllowCameraBroadcast(const stMsgContent* record);
    void OnModifyMeetingPwdBroadcast(const stMsgContent* record, const QString& password);
    void OnCancelMeetingPwdBroadcast(const stMsgContent* record);
    // The host acts on this client's devices (roomhostactions.cpp).
    void OnHostCloseCamera();
    void OnHostOpenCamera(const stMsgContent* record);
    void OnHostOpenMic(const stMsgContent* record);
    // The meeting was ended; this client leaves it.
    void OnOverMeetingBroadcast(const CCustomerInfo& actor);
    void OnSingalOwnerForceClose(int reason);
    // Ends this client's own share on a host's or administrator's word.
    void CloseMyShareByHost(const stMsgContent* record, int iNotRemindTip);
    bool HasAllLookUser();

    // Another participant's share started or ended.
    void share_OpenSharescreenBroadcast(const stMsgContent* record, qint64 iSwitchShare);
    void share_OpenSharewindowBroadcast(const stMsgContent* record, qint64 iSwitchShare);
    void share_CloseSharewindowBroadcast(const stMsgContent* record, qint64 iNotRemindTip);
    void share_AdminCloseShareScreenOrWindowBroadcast(const stMsgContent* record);
    bool OnUserShareAvaliable(const std::string& userId, bool bSubStreamAvail);
    void share_localCloseOtherShareScreen();

    // Captions: remote sentences (2139) and the local one (2189) (roomcaptions.cpp).
    void OnCustomerMessageBroadcast(const stMsgContent* record);
    void OnSubtitleSentence(const char16_t* text, int key);
    Q_INVOKABLE void ShowCaptionPanel(bool show, bool /*unused*/ = false);
    void UpdateCaptionPanel();
    ToolBarWidget* GetToolBar() const;

private:
    class CaptionsLink;
    RoomCaptions* m_captions = nullptr;
    class NoticesLink;

    // ---- the middle layer's signals (meetingroomdialog_signalmap.cpp) ----
public:
    // The connections to SDKSignal and the hub's not-joined list; made once.
    void InitRoomSignalMap();
    void HandleKoChatUnJoinPeson();
    // The record of the group meeting entered once the RTC room is left.

private:

    // ---- window events, floating side panels, connection loss and the
    //      raise-hand tip (meetingroomdialog_events.cpp) ----
public:
    // The side panel's order and layout (roomsidepanels.cpp).
    void orderFloatWindow(int orderMode, int switchMode, int requestWindows, bool isPopup);
    void showAttendeeChat(const QSize& size);
    void showAttendeeStylePopup(int selectorHeight);
    void ShowAttendeeDocked(int selectorHeight);
    void ShowChatDocked(int selectorHeight);
    void ShowChatPopup(int selectorHeight);
    void UpdateAttendeeTabCounts();
    // Pop-ups stay above a shared desktop or whiteboard, and are the room's
    // tool windows otherwise.
    void AttachPopupToShare(QWidget* popup);
    void RestorePopupAfterShare(QWidget* popup);

public slots:
    void hideChat();
    void floatChat();
    // Local recording (roomrecording.cpp).
    void onMoreRecordInMeeting();
    void FinishRecordInMeeting();
    void onChangeWaterMarker();
    // One more second spent in the discussion group's room.
    void slotTimeoutDiscussMeeting();

public:
    // 2191: restored false when the RTC connection was lost.
    // The connection-lost notice (roomtoasts.cpp) and the raise-hand tip (roomhands.cpp).
    void OnRtcConnectionLost(bool restored);
    Q_INVOKABLE bool IsRtcConnectionLost() const;
    void ShowRaiseHandTip();
    void HideRaiseHandTip();
    bool IsAnyHandRaised();
    bool IsFullScreen() const;
    DlgShareOtherTipBar* GetShareOtherTipBar();
    QWidget* GetTitleBar() const;
    static constexpr int kRaiseHandTipMs = RoomHands::kRaiseHandTipMs;

public slots:
    void slotToastDelete(Toast* toast);
    void slot_RtcReconnectTimeout();
    void OnRaiseHandTipClicked();
    void OnRaiseHandTipTimeout();
    void slotShowMeetingRoom();
    void MinDlgClickMic(bool open);
    void MinDlgClickCamera(bool open);
    // The minimised window's maximise button: the room comes back.
    void RestoreTaskbarEntry();
    void RestartLocalPreview();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void InitRoomEvents();

    // ---- discussion authority and board notice ----
public:
    // 2117: a whiteboard share began (apply: the sharer).
    void OnShareBoardBroadCast(const CCustomerInfo& apply, const CCustomerInfo& target);

private:

    // ---- screen tags (meetingroomdialog_tags.cpp) ----
public:
    void UpdateFullScreenButtonPos();
    void ShowScreenTag();
    void ShowScreenTagForLocalShare();

private:
    // The sign-in window and tag (roomcheckin.cpp).
    class CheckInLink;
    RoomCheckIn* m_checkIn = nullptr;

    // ---- help, invitation and hand-up (meetingroomdialog_invite.cpp) ----
public:
    // Builds the long link and asks for its short form (2152) (roominvite.cpp).
    void GetShortInviteUrl();
    void MoveAttendeeTabLine(int page);

public slots:
    // The tool bar's invite (true: the companion's contact picker) and help.
    void slotToolbarInviteClicked(bool selectPerson);
    void slotToolbarHelpClicked(bool askHelp);
    void slotLayoutMicClick(CVideoCtrl* vcp);

private:
    class InviteLink;

    // ---- speaking levels and statistics (meetingroomdialog_stats.cpp) ----
public:
    void OnUserAudioVolume(const RTCAudioVolumeRecord* record);
    void OnRTCStatistics(const RTCStatisticsRecord* record);
    void OnRTCNetStats(const RTCNetStatsRecord* record);

private:
    // Who speaks and the voice-activated focus (roomspeakers.cpp).
    class SpeakersLink;

    // ---- roles, host requests and hands (meetingroomdialog_roles.cpp,
    // meetingroomdialog_hands.cpp, more-menu in meetingroomdialog_actions.cpp) ----
public:
    // 0 none, 1 host, 2 administrator, 3 others.
    int GetUserRole(const CCustomerInfo& info) const;
    int GetUserRoleByUserID(const std::string& userId) const;
    QString GetUserDisplayName(const std::string& userId) const;
    void OnSetAdmin(const CCustomerInfo& applying, const CCustomerInfo& target);
    void OnSetGuest(const CCustomerInfo& applying, const CCustomerInfo& target);
    void OnRemoveGuest(const CCustomerInfo& applying, const CCustomerInfo& target);
    void OnInviteSpeak(const CCustomerInfo& applying, const CCustomerInfo& target, const std::string& requestId);
    void OnInviteSpeakApply(const CCustomerInfo& applying, int type);
    void OnOpenMicApply(const CCustomerInfo& applying, int type);
    void OnOpenOtherCameraApply(const CCustomerInfo& applying, int type);
    void OnApplayOpenLocalCamera(const stMsgContent* record, bool agreed);
    // Who ended this client's own share: 0 none, 1 host, 2 administrator.
    int share_GetCloseSharescreenRole(const stMsgContent* record, QString& name);
    // Another participant's screen share ended; a non-zero noTip shows no tip.
    void share_CloseSharescreenBroadcast(const stMsgContent* record, uintptr_t noTip);
    void OnKickoutBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target);
    void OnOpenUserMicBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target, bool open);
    void OnOpenUserCameraBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target, bool open);
    void OnCloseAllUserMic(const CCustomerInfo& applying);
    void OnOpenAllUserMic(const CCustomerInfo& applying);
    // Raised hands (roomhands.cpp).
    void OnPutUpHandsSelf();
    void OnPutDownHandsSelf();
    void OnPutDownHandsBroadcast(const CCustomerInfo& target);
    void OnHandsDownBroadcast(const CCustomerInfo& applying);
    void OnHandsUpBroadcast(const CCustomerInfo& applying);
    // The local camera as the host's rules allow it (no request, no box).
    void SetLocalCameraOn(bool open);
    // Kind 1 role marks, 2 tile microphone, 3 hand, 4 tool bar microphone,
    // 5 tool bar camera, 6 attendee list, 7 panel layout and title.
    void UpdateParticipantUI(CVideoCtrl* ctrl, int kind);

public slots:
    // The leave button, the title bar's close, the tray's exit and Esc.
    void slotToolbarMeetingClose();
    void attendeeMuteAll(bool allowAttendeeCancel);
    void attendeeCancelMuteAll();
    // False when the local role may not: told, nothing sent.
    bool MuteAll(bool mute, bool allowAttendeeCancel);
    void attendeeApplySpeech();
    void slotClickAttendeeMore(CVideoCtrl* ctrl);
    void slotMoreMenuOpenMicClicked(MORE_MENU_CONTACT_INFO& info);
    void slotMoreMenuCloseCameraClicked(MORE_MENU_CONTACT_INFO& info);
    void slotMoreMenuSendMessageClicked(MORE_MENU_CONTACT_INFO& info);
    void slotMoreMenuTransferModeratorClicked(MORE_MENU_CONTACT_INFO& info);
    void slotMoreMenuSetAdministratorClicked(MORE_MENU_CONTACT_INFO& info);
    void slotMoreMenuRenameClicked(MORE_MENU_CONTACT_INFO& info);
    void slotMoreMenuKickOutClicked(MORE_MENU_CONTACT_INFO& info);
    void slotMoreIdentityClicked(MORE_MENU_CONTACT_INFO& info);
    void slotMoreMenuHide(MORE_MENU_CONTACT_INFO& info);
    void slotMoreMenuAllLookAtHimClicked(MORE_MENU_CONTACT_INFO& info);
    void slotMoreMenuLockLookAtHimClicked(MORE_MENU_CONTACT_INFO& info);
    // Answers of the room's question boxes (9 ask to speak, 10 leave, 11 end
    // for everybody, 14 invitation to speak, 24 end another's share for a
    // share-code join, 34 the host asks to open the microphone).
    void onEndDlgMsg(int endType, int msgId);

public:
    // Leaving (roomleave.cpp).
    bool ReturnToMainMeeting();

private:
    void RemoveParticipant(const std::string& userId);

    // The more menu's rename (roomrename.cpp).
    class RenameLink;
    // ---- share source and permits (meetingroomdialog_share.cpp, roomshare.cpp) ----
public:
    void share_OnApplyShareWindow();
    bool share_OnApplyShareScreen();
    void share_ShareBoardApply();

    // ---- share tip bar, share tool bar and its menus (meetingroomdialog_sharebars.cpp) ----
public:
    // What the share more menu asks the room: the group-discussion entry is
    // offered, and the local user may ask for help in a discussion group.
    Q_INVOKABLE bool IsGroupDiscussEntryShown();
    Q_INVOKABLE bool IsHelpEntryShown();

    // ---- annotation over a share (meetingroomdialog_annotation.cpp) ----
public:
    void StartupBoardNote();
    void OnClickOpenComments();
    void OnClickOpenComments2();
    void OnApplyShareComments();
    void OnSysCreateComments(QString strJson);
    void KeepNoteBoardPos();
    void slKeepNotePosTmr();
    void OnScreenSharePosChanged();
    void OnCommentRightChanged(CVideoCtrl* participant, bool enable);
    // ---- settings and monitor windows (roomsettingsdialogs.cpp) ----
public:
    void onMoreAudioSetting();
    void onMoreSubtitleSettings();
    void onMoreBasicMeetingSetting();

private:
    class SettingsLink;

private:
    void BuildForm();
    void ApplyJoinedParticipant(const FullCustomerInfo& p);
    void OpenLocalMicForJoin();
    void InitSDKSlotMap();

    Form* ui = nullptr;
    // What the concerns ask of the room (meetingroomdialog_links.h).
    class HandsLink;
    class RequestsLink;
    class AttendeePanelLink;
    // Raised hands, requests to the host and the host's asks (roomasks.cpp).
    RoomAsks* m_asks = nullptr;


    // Panels and layout (roomframe.cpp): the window state and minimum size,
    // the minimised room, the corner overlays, the moves between displays,
    // the layout dialogs and the more menus.
    class FrameLink;
    class MoreMenusLink;
    RoomFrame* m_frame = nullptr;
    // Which meeting the room is in (roomidentity.cpp).
    RoomIdentity m_identity;

    // ---- the second display's repaints (meetingroomdialog_geometry.cpp) ----
public:
    // After a display change in dual mode: the room repaints five times,
    // one second apart.
    void ScheduleExtendScreenUpdate();
    static constexpr int kExtendRepaintMs = 1000;
public slots:
    void slot_TimerUpdate();

private:
    RoomRepaintChain* m_repaints = nullptr;

    // ---- joining and leaving: held messages, tiles, leave boxes, the exit (roompassage.cpp) ----
private:
    class JoinLink;
    class LeaveLink;
    class PassageLink;
    RoomPassage* m_passage = nullptr;

    // ---- the host's and others' actions on this client's devices (roomhostactions.cpp) ----
private:
    class HostActionsLink;

    // ---- local recording (roomrecording.cpp) ----
private:
    class RecordingLink;
    // The audio and video controls, the settings windows and the recording (roommedia.cpp).
    RoomMedia* m_media = nullptr;

    // ---- the connection-lost notice and the blue tip (roomtoasts.cpp) ----
private:
    class ToastsLink;
    // The notices, the connection-lost notice and the tips (roomannouncements.cpp).
    RoomAnnouncements* m_announce = nullptr;

    // ---- the layout dialogs (roomlayoutdialogs.cpp) ----
public slots:
    // The custom-order editor, opened by the layout dialog with a mode.
    void onDlgLayoutSelectionOpenLayout(int mode);

private:
    class LayoutDialogsLink;

    // ---- capture and device events (meetingroomdialog_capture.cpp) ----
public:
    void OnWindowCaptureEventNotify(KoCloudWindowCaptureEvent event);
    // 2082 and the devices in use (roomdevices.cpp).
    void OnDeviceChange(const KoMsgPayload& payload);
    void AnnounceMicInUse();
    void AnnounceSpeakerInUse();
    void SaveAudioDevicesInUse();
    // No task bar of another program can be looked up or restacked here:
    // none is found, so full screen leaves it alone.
    quintptr FindTaskbarWindow(bool onPrimary) const;
    bool IsWindowTopmost(quintptr window) const;

    // ---- the room's moves between displays (roomdisplaymoves.cpp) ----
private:
    class DisplayMovesLink;

    // ---- the end of a join and the share after a re-join (meetingroomdialog_join.cpp) ----
private:
    // A re-join's first step: the group state.
    void RejoinGroupState(const std::string& roomId);
    static constexpr int m_iNoShareLayoutMs = 300;
    // ---- the child windows' remaining wiring (meetingroomdialog_childwiring.cpp) ----
public:
    VideoSettingPopWindow* GetVideoSettingPop();
    void ReleaseVideoSettingPop();

    void ApplyForbidScreenShot();
    // 2118: a whiteboard share ended at the server (the record is read
    // during the call); `remind` 0 shows the notice.
    void share_CloseShareBoardBroadcast(const stMsgContent* record, uintptr_t remind);

public slots:
    void onMoreVideoSetting();
    void OnForbiddenScrShot();
    // Places the local-recording bar by the room's state: above the tool
    // bar, or on top at the share's display while this client shares.
    void changeRecordBarWindowState();
    void slotWBBtnPressExit(QWidget* pWB);
    void slotWBBtnEndShare();
    void OnSigGroupDiscussTip();
    // A click on the second-screen window in dual mode brings the room,
    // and without a share that window and the tool bar, forward.
    void slotExtendWndClicked();

private:
    void InitChildWindowSlotMap();

    // ---- share-code start and full-screen share (meetingroomdialog_share.cpp) ----
public:
    // A share-code join shares the first display unless the meeting forbids
    // it or another participant's share stands in the way.
    void share_slotShareScreenForShareCode();
    // The permitted full-screen share's room look.
    void on_shareFullScreen();

    // ---- the tool bar's place with and without a share (meetingroomdialog_layout.cpp) ----
public:
    // True floats the bar over the room's display area; false puts it back
    // along the bottom of the content (nothing in full screen).
    void LayoutForShareState(bool bShare);
    // The bottom bar under the video frame, outside full screen.
    void PlaceToolBar();
    // Fits the title bar, the video, the caption column and the tool bar to
    // the room's size in its current state (normal, maximised, full screen).
    void reLayout(QSize newSz);

    // The tests' reach into the room (declared in the tests' own headers).
    friend struct MeetingRoomDialogTestAccess;
};

constexpr int kToolBarHeight = 76;
constexpr int kTitleBarHeight = 35;
// The bar floating over a share or full screen, in the room's coordinates,
// for the room's display area `area`.
QRect FloatToolBarGeometry(const QRect& area);
// The bottom bar: along the content's bottom (`content` in the room's
// coordinates), as wide as the video frame.
QRect BottomToolBarGeometry(const QRect& content, int frameWidth);
