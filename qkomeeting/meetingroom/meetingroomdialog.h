#pragma once
// The one window of a running meeting. The meeting controller makes it
// through the maker registered with RegisterMeetingRoomFactory, hands it
// the join record and removes it when the meeting ends.

#include "roomboardbridge.h"
#include "roomcaptions.h"
#include "roomcheckin.h"
#include "roomgroups.h"
#include "roomhands.h"
#include "roomhostactions.h"
#include "roompassage.h"
#include "roomidentity.h"
#include "roomnotices.h"
#include "roomrequests.h"
#include "roomrecording.h"
#include "roomsettingsdialogs.h"
#include "roomdisplaymoves.h"
#include "roomattendeepanel.h"
#include "roomdevices.h"
#include "roomavtoggles.h"
#include "roomwindowstate.h"
#include "roomlayoutdialogs.h"
#include "roompaneldropmenu.h"
#include "roomsharebars.h"
#include "roomsidepanels.h"
#include "roomshare.h"
#include "roomannotation.h"
#include "roomtoasts.h"
#include "roominvite.h"
#include "roomrename.h"
#include "roomspeakers.h"
#include "roompeople.h"
#include "groupdiscussionrecords.h"
#include "imeetingroom.h"
#include "moremenuwidget.h"

#include <komeetingdll/komsgpayload.h>
#include <komeetingdll/sdksignal.h>
#include <KOScreenMod2/koscreentypes.h>

#include <QDialog>
#include <QPointer>

#include <optional>
#include <QMargins>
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
class DlgAISummary;
class GroupDiscussLoading;
class MeetingRoomSideWnd;
class MeetingRoomGroupDiscussion;
class MeetingRoomGroupDiscussionIn;
class DlgLayoutAddAttendee;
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
class Caption_Right_Wgt;
class MeetingRoomScreenTag;
class DlgV2SubtitleArea;
class ToolBarWidget;
class DlgShareOtherTipBar;
class DlgTORMsgBox;
class MeetingroomRaiseHandWgt;
class MeetingRoomMinDialog;
class Toast;
class AttendeeWidget;
class ApplyListWidget;
class MyBlueToolTip;
class MeetingRoomScreenTimeTag;
class WidgetFullScreenButton;
class ResizeableWindowWidget;
class DlgQosMonitor;
class VideoSettingPopWindow;
class ConfirmWidget3;
class MeetingMoreSettingsAudioSettingDlg;
class MeetingMoreSettingsBasicSettingDlg;
class MeetingMoreSettingsSubtitleSettingDlg;
class ToolBarMoreWidget;
class DlgLayoutSelection;
class MultiDisplayConfigDlg;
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

// The number of devices in one of the engine's lists (none without a list).
int EngineDeviceCount(IKoCloudRTCDeviceCollection* list);

// Opening the camera is refused while an HDMI share (capture device) runs
// on the device that is also the chosen camera.
bool IsCameraTakenByHdmiShare(const std::string& hdmiDevice, const std::string& camera, int shareStatus);

// The tips of RTC errors: over the room (first pass) and with the warning
// icon (second pass); empty when the code has none.
QString RtcErrorRoomTip(int code);
QString RtcErrorWarningTip(int code);

// The companion's meeting-created callback; every value percent-encoded.
QString CompanionCallbackUrl(const QString& meetingId, const QString& password, const QString& sign);

// Where the video area's corner overlays go: the full-screen button 12 px
// from the area's right edge at `top`, the meeting-time tag 10 px left of
// it, the sign-in tag 10 px left of the time tag (of the button while no
// meeting time is counted); on the primary display (while sharing) the
// tags' right edges stand 11 px from its right, 12 px from its top.
struct ScreenTagPlaces {
    QPoint button;
    QPoint time;
    QPoint sign;
};
ScreenTagPlaces ScreenTagPlacesInArea(int areaWidth, int top, int buttonWidth, int timeWidth, int signWidth,
                                      bool timeCounted);
// The notice when another participant ends a whiteboard share: by the
// ender's role, or "%1 结束共享" when the sharer is unknown.
QString BoardShareEndNotice(int enderRole, const QString& ender, const QString& sharer, bool sharerKnown);
ScreenTagPlaces ScreenTagPlacesOnDisplay(const QRect& primary, int timeWidth, int signWidth, bool timeCounted);

// Milliseconds from `now` to the next whole minute of the local clock.
int MsToNextWholeMinute(const QTime& now);

// At most one screenshot notice per 300 ms: a change exactly 300 ms after
// the last notice does not pass. The first change always passes.
class ScreenshotNoticeGate {
public:
    explicit ScreenshotNoticeGate(qint64 nowMs) : m_lastMs(nowMs - 2000) {}
    bool Pass(qint64 nowMs);

private:
    qint64 m_lastMs;
};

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
    Q_INVOKABLE QString GetDiscussAuth() const override { return m_groups ? m_groups->AuthText() : QString(); }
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
    int MinRoomWidth() const { return m_iMinRoomWidth; }
    int MinRoomHeight() const { return m_iMinRoomHeight; }
    QRect NormalGeometry() const { return m_window.NormalGeometry(); }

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
    bool IsFullScreenState() const { return m_window.IsFullScreen(); }
    bool IsMaximizedState() const { return m_window.IsMaximized(); }
    // The room layout's left margin: 8 in the normal state, 0 otherwise.
    int GetLayoutLeftMargin() const;
    // The destructor's step for the windows the room made that are not its
    // children (or may have been re-parented above a share).
    void DeleteChildWindows();
    // The destructor's later step for the share windows: the invitation
    // dialog, which may hang above a share; the share-source picker and the
    // annotation-rights dialog stay children and go with the room.
    void DeleteShareWindows();
    QMargins LayoutMargins() const;

    // Makes every room of `controller` a MeetingRoomDialog.
    static void RegisterMeetingRoomFactory(MeetingController* controller);

    // ---- discussion groups (roomgroups.cpp) ----
    void InitGroupDiscussion();
    // A confirmed re-creation of the groups opens the creation window again.
    void OnSigRecreateGroup() { m_groups->OnRecreate(); }
    // After every entry into the main meeting or a group room.
    void GroupDiscussionRejoined(const std::string& globalId) { m_groups->Rejoined(globalId); }
    MeetingRoomGroupDiscussionIn* GroupDiscussionWindow() const { return m_groups ? m_groups->Window() : nullptr; }
    MeetingRoomGroupDiscussion* GroupCreationDialog() const { return m_groups ? m_groups->CreationDialog() : nullptr; }
    GroupDiscussLoading* DiscussLoading() const { return m_groups ? m_groups->Loading() : nullptr; }
    GroupDiscussAuth RoomDiscussAuth() const { return DiscussAuthRecord(); }
    // A group's call for help (2064 "050101") and its withdrawal ("050100"),
    // on the host side: one answer box per group.
    void OnGroupHelpBroadcast(const stMsgContent* record) { m_groups->OnHelpBroadcast(record); }
    void OnHelpBoxAnswer(const QString& groupId, int result) { m_groups->OnHelpBoxAnswer(groupId, result); }
    DlgTORMsgBox* HelpBox(const QString& groupId) const { return m_groups ? m_groups->HelpBox(groupId) : nullptr; }

private:
    RoomGroups* m_groups = nullptr;

public:
    // Side window (roomcaptions.cpp) and lock icons (meetingroomdialog_sidewnd.cpp).
    void InitSideWidgets() { m_captions->InitSideWidgets(); }
    void ShowSideWnd() { m_captions->ShowSideWnd(); }
    void HideSideWnd(bool force) { m_captions->HideSideWnd(force); }
    bool IsSideWndActive() const { return m_captions->IsSideWndActive(); }
    bool IsAISummaryVisible() const { return m_captions->IsAISummaryVisible(); }
    MeetingRoomSideWnd* SideWnd() const { return m_captions ? m_captions->SideWnd() : nullptr; }
    DlgAISummary* AISummaryDialog() const { return m_captions ? m_captions->AISummaryDialog() : nullptr; }
    void InitSubtitleSlotMap();
    void ResizeRoomForSideWnd(bool show, bool resize);
    void UpdateMeetingLockIcon() { m_sidePanels->UpdateLockIcons(); }
    QLabel* TitleLockIcon() const { return m_sidePanels->TitleLockIcon(); }
    QLabel* TabLockIcon() const { return m_sidePanels->TabLockIcon(); }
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
    // Counts the seconds spent in a discussion group's room.
    bool IsDiscussTimerRunning() const { return m_pTimerDiscuss && m_pTimerDiscuss->isActive(); }
    void OnRtcEnterRoom();
    void OnRTCTestOpenLocalCamera();
    void OnLeftMeetingBroadcast(const CCustomerInfo& target);
    void OnUserVideoAvailable(const std::string& userId, bool open);
    void OnUserAudioAvailable(const std::string& userId, bool available);
    void OnUserStreamAvailable(const std::string& userId, bool audio, bool video);
    // The local camera and microphone (bForJoin / bNeedRequest: asked for
    // by the join or the tool bar).
    // Invokable: the minimised window asks for them by name.
    Q_INVOKABLE void on_ClickCamera(bool open, bool bForJoinMeeting) { m_avToggles->ClickCamera(open, bForJoinMeeting); }
    Q_INVOKABLE void slotToolbarClickMic(bool open, bool needRequest) { m_avToggles->ClickMicrophone(open, needRequest); }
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
    AttendeeVideoLayout* VideoLayout() const;
    // Messages that arrived while the room was hidden, handled once shown.
    static constexpr int kPermissionBoxDelayMs = 2000;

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
    void slotToolbarClickSpeakerBtn(bool open) { m_avToggles->ClickSpeaker(open); }
    void slotToolBarMoreClicked();
    void onMoreGroupDiscussion();
    void share_slotToolbarClickShareScreen(bool share, bool directEnd);
    void showToolTip(QString tip, int x) { m_toasts->ShowToolTip(tip, x); }
    void hideToolTip();
    void slotHideAllPopMenus();
    void slotDoubleScreenModeClicked() { m_layouts->ShowMultiDisplayConfig(); }
    void onScreenCurMode(int mode, void*) { m_layouts->OnScreenModeReported(mode); }
    void slotMinimizeClicked();
    void onClickBtnQosMonitor() { m_settings->ShowQosMonitor(); }
    void hideAttendee() { m_sidePanels->HideAttendee(); }
    void floatAttendee() { m_sidePanels->FloatAttendee(); }
    void onLayoutSelectionClicked() { m_layouts->ShowLayoutSelection(); }
    void onSelectPlayScreenMode(int mode) { m_layouts->OnPlayModeSelected(mode); }
    void btnHandUpClicked() { m_hands->OnHandUpNoticeClicked(); }
    void timeoutForHandUp() { m_hands->HideHandUpNotice(); }
    void slotLayoutMoreClick(CVideoCtrl* vcp, int ixPos);
    void on_MeetingTimer();
    // A picture copied while the meeting forbids screenshots is reported.
    void OnClipboardDataChanged();
    void slotAttendeeAndChatTabBtnClick(int index) { m_sidePanels->OnTabButton(index); }
    void slotAttendeeListPageBtnClick(int page) { m_attendees->ShowPage(page); }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // Edge resize of the frameless room; the form's widgets are filtered.
    void UpdateResizeCursor(const QPoint& globalPos);
    bool GetChildDragLock() const { return m_window.IsResizing(); }
    int ResizeEdge() const { return m_window.ResizeEdge(); }
    // The title band moves the frameless room; a click in its body shows or
    // hides the tool bar (both bars in full screen).
    bool IsMoving() const { return m_window.IsMoving(); }
    QWidget* DropWindow() const { return m_sidePanels->DropMenu()->Window(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ClosePopupsOnPress(QObject* watched, const QPoint& global);
    bool RouteChildDrag(QObject* watched, QEvent* event);
    // The pointer over the screen module's widgets inside the video area
    // goes to the caption strip too (true: a strip button took the press).
    void WatchVideoAreaWidgets();
    bool FilterVideoAreaWidget(QObject* watched, QEvent* event);
    QObject* m_pVideoAreaWatch = nullptr;

    // ---- tool bar and title bar hook-up (meetingroomdialog_toolbar.cpp) ----
public:
    // The tool bar's buttons to the room's slots, the device pop-ups with
    // them; made once by the constructor.
    void InitToolBarSlotMap();
    // The title bar's window buttons and the share record's board request.
    void InitTitleBarSlotMap();
    // The device pop-ups (roomdevices.cpp).
    PopMenuMicList* PopMenuMic() const { return m_devices->MicList(); }
    PopMenuSpeakList* PopMenuSpeak() const { return m_devices->SpeakerList(); }
    PopMenuCameraList* PopMenuCamera() const { return m_devices->CameraList(); }
    // A pop-up that asks to close goes this long after, with its button's arrow.
    static constexpr int kPopMenuCloseDelayMs = RoomDevices::kCloseDelayMs;

private:
    class DevicesLink;
    RoomDevices* m_devices = nullptr;
    // The microphone, camera and speaker switches (roomavtoggles.cpp).
    class AvTogglesLink;
    std::unique_ptr<RoomAvToggles> m_avToggles;

    // ---- side panel (meetingroomdialog_panels.cpp) ----
public:
    ChatWidget* GetChatWidget() const { return m_pChatWidget; }
    AttendeeWidget* GetAttendeeWidget() const { return m_attendees->AllList(); }
    AttendeeWidget* GetMuteAttendeeWidget() const { return m_attendees->SecondList(); }
    // 0 hidden, 2 docked, 4 floating.
    int AttendeeStyle() const { return m_sidePanels->AttendeeStyle(); }
    int ChatStyle() const { return m_sidePanels->ChatStyle(); }
    // The chat picker's rows from the hub's participants.
    void RefreshChatTargets();
    static constexpr int kSidePanelWidth = RoomSidePanels::kPanelWidth;
    // Widens the room by the docked panel (check) or narrows it back, then
    // runs fn; without resize the room keeps its size.
    void TestResizeRoomForShowAttendeeAndChat(bool bCheck, const std::function<void()>& fn, bool bResize)
    { m_sidePanels->ResizeRoom(bCheck, fn, bResize); }
    bool IsWidenedForSidePanel() const { return m_sidePanels->IsWidened(); }
    // Counts, titles, sort and search once, `ms` after the last change.
    void RestartFreshAttendeeTimer(int ms) { m_attendees->RestartRefresh(ms); }
    QWidget* SidePanel() const;

public slots:
    // The tool bar's attendee and chat buttons (a floating tab is only raised).
    void slotToolbarAttendeeclicked(bool checked) { m_sidePanels->ShowTab(0, checked); }
    void slotToolbarChatClicked(bool checked) { m_sidePanels->ShowTab(1, checked); }
    // The chat panel sends and saves by itself; the room only notes it.
    void chatSendMessageClicked(QString from, QString msg);
    void chatSaveMessageLogClicked();
    void onPushButtonPopupClicked(bool /*click*/ = true) { m_sidePanels->PopOutCurrent(); }
    void onPushButtonCloseAttendeeClicked(bool /*click*/ = true) { m_sidePanels->CloseCurrent(); }
    void on_pushButtonDrop_clicked();
    void on_searchLineEdit_textChanged(const QString& text) { m_attendees->OnSearchTextChanged(text); }
    void on_pushButtonCloseAttendeeAndChat_clicked() { m_sidePanels->CloseCurrent(); }
    void on_pushButtonCancelSearch_clicked();
    void on_searchLineEdit_returnPressed() { m_attendees->SearchAgain(); }
    void slot_FreshAttendeeTimer() { m_attendees->Refresh(); }

private:
    void CreateChatPanel();
    void CreateAttendeePanels();
    void OnReceivedChatRecord(const RTCReceivedMessageRecord* record);

    ChatWidget* m_pChatWidget = nullptr;
    class SidePanelsLink;
    RoomSidePanels* m_sidePanels = nullptr;
    QPointer<ToolBarMoreWidget> m_pToolBarMoreWidget;

    // ---- actions on one participant (meetingroomdialog_actions.cpp) ----
public slots:
    // The local user's own device, or a manager's request for another.
    void slotClickAttendeeCamera(CVideoCtrl* ctrl, bool open);
    void slotClickAttendeeMic(CVideoCtrl* ctrl, bool open);

private:
    void RoomTip(const QString& text);

    // ---- the whiteboard host program (roomboardbridge.cpp) ----
public:
    RoomBoardBridge& Board() { return m_board; }
    const RoomBoardBridge& Board() const { return m_board; }

private:
    friend class RoomBoardBridge;
    RoomBoardBridge m_board{*this};

    // ---- own share (meetingroomdialog_share.cpp) ----
public:
    // The source the server permitted becomes this client's share.
    void share_slotSelectShareSourceConfirm(int iShareType, int iSelIdx);
    void share_showShareFrame(int iShareType, bool unused = false);
    // Ends this client's own share (or, asked for, another's where allowed)
    // and leaves full screen.
    void share_slotCloseShare(bool bCloseOtherShare = false);
    // nRole 0 self, 1 host, 2 admin; a non-zero iNotRemindTip shows no toast.
    void share_closeMyShareScreen(int nRole, int iNotRemindTip);
    void share_closeMyShareWindow(int nRole, int iNotRemindTip);
    void OnShareUpdateRoomUi(bool bShare);
    void OnShareEndedRelayout();
    void ResetShareState();
    void share_OnRefuseShareScreen();
    void share_OnRefuseShareWindow();
    void share_OnRefuseShareBoard();
    // The host's or admin's answer to this client's share request; wParam
    // is the answerer's record, released here.
    void share_ApplyShareAgree(quint64 wParam, quint64 lParam);


private:
    class ShareLink;
    RoomShare* m_share = nullptr;

    // ---- requests to the host and their answers (meetingroomdialog_requests.cpp) ----
public:
    // 2063, 2064, 2161, 2163: the requests' own (roomrequests.cpp).
    void OnPrivilegeApply(const stMsgContent* record) { m_requests->OnPrivilegeApply(record); }
    void OnPrivilegeApplyBroadcast(const stMsgContent* record) { m_requests->OnPrivilegeApplyBroadcast(record); }
    void OnRecordApplyResult(const stMsgContent* record, bool refused)
    {
        m_requests->OnRecordApplyResult(record, refused);
    }
    void OnSpeakApplyResult(const stMsgContent* record, bool refused)
    {
        m_requests->OnSpeakApplyResult(record, refused);
    }
    // 2106: the host asks everybody to open the camera.
    void OnHostRequestOpenCamera() { m_hostActions->OnHostRequestOpenCamera(); }
    QString GetApplyUserName(const CCustomerInfo& info) const { return RoomRequests::ApplicantName(info); }
    // The request list of the side panel's third page, made on first use.
    ApplyListWidget* GetApplyListWidget() { return m_requests->List(); }
    void UpdateApplyTab() { m_requests->UpdateTab(); }
    QPushButton* HandUpNoticeButton() const { return m_hands->HandUpNoticeButton(); }
    bool HasRecordPermission() const { return m_requests->HasRecordPermission(); }
    static constexpr int kHandUpNoticeMs = RoomHands::kHandUpNoticeMs;

public slots:
    // The host's answers from the request list: "000000" or "100020".
    void slotApplyAgreeClick(std::string requestId) { m_requests->Agree(std::move(requestId)); }
    void slotApplyRefuseClick(std::string requestId) { m_requests->Refuse(std::move(requestId)); }

private:
    void PlaceHandUpNotice() { m_hands->PlaceHandUpNotice(); }


    // ---- meeting-setting broadcasts, other participants' shares and captions
    //      (meetingroomdialog_broadcasts.cpp) ----
public:
    // The notices of a host's or administrator's change of a meeting-wide
    // setting; each takes the listener record (roomnotices.cpp).
    void OnForbidShareBroadcast(const stMsgContent* record) { m_notices->OnForbidShareBroadcast(record); }
    void OnAllowShareBroadcast(const stMsgContent* record) { m_notices->OnAllowShareBroadcast(record); }
    void OnCloseAllowCancelMuteBroadcast(const stMsgContent* r) { m_notices->OnCloseAllowCancelMuteBroadcast(r); }
    void OnOpenAllowCancelMuteBroadcast(const stMsgContent* r) { m_notices->OnOpenAllowCancelMuteBroadcast(r); }
    void OnCloseMeetingTipsBroadcast(const stMsgContent* record) { m_notices->OnCloseMeetingTipsBroadcast(record); }
    void OnOpenMeetingTipsBroadcast(const stMsgContent* record) { m_notices->OnOpenMeetingTipsBroadcast(record); }
    // 2125, 2126: the host or an administrator ended this client's share.
    void share_OnAdminCloseMyShare(const KoMsgPayload& payload);
    void OnCloseJoinMuteBroadcast(const stMsgContent* record) { m_notices->OnCloseJoinMuteBroadcast(record); }
    void OnOpenJoinMuteBroadcast(const stMsgContent* record) { m_notices->OnOpenJoinMuteBroadcast(record); }
    void OnOpenAutoMuteBroadcast(const stMsgContent* record) { m_notices->OnOpenAutoMuteBroadcast(record); }
    void OnCloseAllowCameraBroadcast(const stMsgContent* record) { m_notices->OnCloseAllowCameraBroadcast(record); }
    void OnOpenAllowCameraBroadcast(const stMsgContent* record) { m_notices->OnOpenAllowCameraBroadcast(record); }
    void OnModifyMeetingPwdBroadcast(const stMsgContent* r, const QString& password)
    { m_notices->OnModifyMeetingPwdBroadcast(r, password); }
    void OnCancelMeetingPwdBroadcast(const stMsgContent* record) { m_notices->OnCancelMeetingPwdBroadcast(record); }
    // The host acts on this client's devices.
    void OnHostCloseCamera() { m_hostActions->OnHostCloseCamera(); }
    void OnHostOpenCamera(const stMsgContent* record) { m_hostActions->OnHostOpenCamera(record); }
    void OnHostOpenMic(const stMsgContent* record) { m_hostActions->OnHostOpenMic(record); }
    // The meeting was ended; this client leaves it.
    void OnOverMeetingBroadcast(const CCustomerInfo& actor);
    void OnSingalOwnerForceClose(int reason);
    // Ends this client's own share on a host's or administrator's word.
    void CloseMyShareByHost(const stMsgContent* record, int iNotRemindTip);
    bool HasAllLookUser();
    void ApplyMeetingPasswordToInvite(const QString& password) { m_invite->ApplyPassword(password); }

    // Another participant's share started or ended.
    void share_OpenSharescreenBroadcast(const stMsgContent* record, qint64 iSwitchShare);
    void share_OpenSharewindowBroadcast(const stMsgContent* record, qint64 iSwitchShare);
    void share_CloseSharewindowBroadcast(const stMsgContent* record, qint64 iNotRemindTip);
    void share_AdminCloseShareScreenOrWindowBroadcast(const stMsgContent* record);
    bool OnUserShareAvaliable(const std::string& userId, bool bSubStreamAvail);
    void share_localCloseOtherShareScreen();

    // Captions: remote sentences (2139) and the local one (2189) (roomcaptions.cpp).
    void OnCustomerMessageBroadcast(const stMsgContent* record) { m_captions->OnCustomerMessageBroadcast(record); }
    void OnSubtitleSentence(const char16_t* text, int key) { m_captions->OnSubtitleSentence(text, key); }
    Q_INVOKABLE void ShowCaptionPanel(bool show, bool /*unused*/ = false) { m_captions->ShowPanel(show); }
    void UpdateCaptionPanel() { m_captions->UpdatePanel(); }
    Caption_Right_Wgt* CaptionPanel() const { return m_captions ? m_captions->Panel() : nullptr; }
    // The assistant captions' strip over the video area (meetingroomdialog_captions.cpp).
    void InitCaptionStrip();
    DlgV2SubtitleArea* CaptionStrip() const;
    ToolBarWidget* GetToolBar() const;
    // The room's rectangle when the caption panel opens (319 wider, 159 to
    // the left, never wider than the available area) or closes.
    static QRect RoomRectForCaptionPanel(const QRect& room, const QRect& available, bool show);

private:
    class CaptionsLink;
    RoomCaptions* m_captions = nullptr;
    class NoticesLink;
    void InitNotices();
    RoomNotices* m_notices = nullptr;

    // ---- the middle layer's signals (meetingroomdialog_signalmap.cpp) ----
public:
    // The connections to SDKSignal and the hub's not-joined list; made once.
    void InitRoomSignalMap();
    void HandleKoChatUnJoinPeson();
    // The record of the group meeting entered once the RTC room is left.

private:
    void OnHasDeviceBroadcast(bool present, const stMsgContent* record, bool camera);
    void OnScreenTagSignal() { m_checkIn->OnSignInChanged(); }
    void OnGroupMeetingInfoResponse(int errorCode);

    // ---- window events, floating side panels, connection loss and the
    //      raise-hand tip (meetingroomdialog_events.cpp) ----
public:
    // The side panel's order and layout (roomsidepanels.cpp).
    void orderFloatWindow(int orderMode, int switchMode, int requestWindows, bool isPopup)
    { m_sidePanels->Order(orderMode, switchMode, requestWindows, isPopup); }
    void showAttendeeChat(const QSize& size) { m_sidePanels->LayOut(size); }
    void showAttendeeStylePopup(int /*selectorHeight*/) { m_sidePanels->ShowAttendeeFloating(); }
    void ShowAttendeeDocked(int /*selectorHeight*/) { m_sidePanels->ShowAttendeeDocked(); }
    void ShowChatDocked(int /*selectorHeight*/) { m_sidePanels->ShowChatDocked(); }
    void ShowChatPopup(int /*selectorHeight*/) { m_sidePanels->ShowChatFloating(); }
    void UpdateAttendeeTabCounts() { m_attendees->UpdateTabCounts(); }
    // Pop-ups stay above a shared desktop or whiteboard, and are the room's
    // tool windows otherwise.
    void AttachPopupToShare(QWidget* popup);
    void RestorePopupAfterShare(QWidget* popup);

    bool IsWaterMarkerTimerActive() const { return m_timerWaterMarker.isActive(); }

public slots:
    void hideChat() { m_sidePanels->Order(2, 0, 5, false); }
    void floatChat() { m_sidePanels->Order(2, 0, 2, true); }
    // Local recording (roomrecording.cpp).
    void onMoreRecordInMeeting() { m_recording->OnRecordRequested(); }
    void FinishRecordInMeeting() { m_recording->OnFinished(); }
    // The share watermark's minute tick: the text carries the time.
    void onChangeWaterMarker();
    // One more second spent in the discussion group's room.
    void slotTimeoutDiscussMeeting();

public:
    // 2191: restored false when the RTC connection was lost.
    void OnRtcConnectionLost(bool restored) { m_toasts->OnRtcConnectionLost(restored); }
    Q_INVOKABLE bool IsRtcConnectionLost() const { return m_toasts->IsConnectionLost(); }
    void ShowRaiseHandTip() { m_hands->ShowRaiseHandTip(); }
    void HideRaiseHandTip() { m_hands->HideRaiseHandTip(); }
    bool IsAnyHandRaised() { return m_hands->IsAnyHandRaised(); }
    MeetingroomRaiseHandWgt* RaiseHandTip() const { return m_hands->RaiseHandTip(); }
    MeetingRoomMinDialog* MinDialog() const { return m_pMinDialog; }
    bool IsFullScreen() const { return m_window.IsFullScreen(); }
    DlgShareOtherTipBar* GetShareOtherTipBar() { return m_shareBars->OtherTipBar(); }
    QWidget* GetTitleBar() const;
    // Whether a restore of the minimised room is allowed now: never while
    // this client shares its screen or a window (the room would cover or
    // join the picture), nor while another's whiteboard is shown.
    static bool RoomRestoreAllowed(int shareStatus, bool needShowMainUi, bool otherShareBoard, bool dualScreen,
                                   bool shareCodeJoin);
    static constexpr int kRaiseHandTipMs = RoomHands::kRaiseHandTipMs;

public slots:
    void slotToastDelete(Toast* toast) { m_toasts->OnToastDeleted(toast); }
    void slot_RtcReconnectTimeout();
    void OnRaiseHandTipClicked() { m_hands->OnRaiseHandTipClicked(); }
    void OnRaiseHandTipTimeout() { m_hands->OnRaiseHandTipTimeout(); }
    void slotShowMeetingRoom();
    void MinDlgClickMic(bool open) { m_avToggles->ClickMicrophone(open, true); }
    void MinDlgClickCamera(bool open) { m_avToggles->ClickCamera(open, false); }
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

    void ArmWaterMarkerTimer();
    // Without parent; its device buttons mirror the local microphone and camera.
    MeetingRoomMinDialog* m_pMinDialog = nullptr;
    // ---- discussion authority and board notice ----
public:
    // The authority record the discussion window is handed.
    GroupDiscussAuth DiscussAuthRecord() const { return m_groups ? m_groups->Auth() : GroupDiscussAuth{}; }
    // 2117: a whiteboard share began (apply: the sharer).
    void OnShareBoardBroadCast(const CCustomerInfo& apply, const CCustomerInfo& target);

private:

    // ---- screen tags (meetingroomdialog_tags.cpp) ----
public:
    void UpdateFullScreenButtonPos();
    void ShowScreenTag();
    void ShowScreenTagForLocalShare();
    // The check-in's tag, made by the check-in windows; laid out here.
    void SetSignInTag(QWidget* tag);
    // The sign-in window and tag (roomcheckin.cpp).
    void InitCheckIn();
    MeetingRoomScreenTag* SignInTag() const { return m_checkIn ? m_checkIn->SignInTag() : nullptr; }
    void ShowCheckInDialog() { m_checkIn->ShowCheckInWindow(); }
    void OnSignInTagClicked() { m_checkIn->OnTagClicked(); }
    WidgetFullScreenButton* FullScreenButton() const { return m_pWidgetFullScreenButton; }
    MeetingRoomScreenTimeTag* ScreenTimeTag() const { return m_pScreenTimeTag; }

private:
    void CreateScreenTags();
    void LayOutScreenTags();
    bool IsMeetingTimeCounted() const;
    int ScreenTagTop() const;

    WidgetFullScreenButton* m_pWidgetFullScreenButton = nullptr;
    MeetingRoomScreenTimeTag* m_pScreenTimeTag = nullptr;
    QWidget* SignInTagWidget() const { return m_checkIn ? m_checkIn->Tag() : nullptr; }
    RoomCheckIn* m_checkIn = nullptr;

    // ---- help, invitation and hand-up (meetingroomdialog_invite.cpp) ----
public:
    // Builds the long link and asks for its short form (2152) (roominvite.cpp).
    void GetShortInviteUrl() { m_invite->BuildLinks(); }
    // The floating hand-up button (shown by a speak request).
    QPushButton* HandUpButton() const { return m_hands->HandUpNoticeButton(); }
    void MoveAttendeeTabLine(int page) { m_attendees->MoveTabLine(page); }

public slots:
    // The tool bar's invite (true: the companion's contact picker) and help.
    void slotToolbarInviteClicked(bool selectPerson);
    void slotToolbarHelpClicked(bool askHelp);
    void slotLayoutMicClick(CVideoCtrl* vcp);

private:
    class InviteLink;
    RoomInvite* m_invite = nullptr;

    // ---- speaking levels and statistics (meetingroomdialog_stats.cpp) ----
public:
    void OnUserAudioVolume(const RTCAudioVolumeRecord* record) { m_speakers->OnVolumes(record); }
    void OnRTCStatistics(const RTCStatisticsRecord* record);
    void OnRTCNetStats(const RTCNetStatsRecord* record);

private:
    // Who speaks and the voice-activated focus (roomspeakers.cpp).
    class SpeakersLink;
    std::unique_ptr<RoomSpeakers> m_speakers;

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
    void OnInviteSpeak(const CCustomerInfo& applying, const CCustomerInfo& target, const std::string& requestId)
    {
        m_hostActions->OnInviteSpeak(applying, target, requestId);
    }
    void OnInviteSpeakApply(const CCustomerInfo& a, int type) { m_hostActions->OnInviteSpeakApply(a, type); }
    void OnOpenMicApply(const CCustomerInfo& a, int type) { m_hostActions->OnOpenMicApply(a, type); }
    void OnOpenOtherCameraApply(const CCustomerInfo& a, int type) { m_hostActions->OnOpenOtherCameraApply(a, type); }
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
    void OnPutUpHandsSelf() { m_hands->OnPutUpHandsSelf(); }
    void OnPutDownHandsSelf() { m_hands->OnPutDownHandsSelf(); }
    void OnPutDownHandsBroadcast(const CCustomerInfo& target) { m_hands->OnPutDownHandsBroadcast(target); }
    void OnHandsDownBroadcast(const CCustomerInfo& applying) { m_hands->OnHandsDownBroadcast(applying); }
    void OnHandsUpBroadcast(const CCustomerInfo& applying) { m_hands->OnHandsUpBroadcast(applying); }
    // The local camera as the host's rules allow it (no request, no box).
    void SetLocalCameraOn(bool open);
    // Kind 1 role marks, 2 tile microphone, 3 hand, 4 tool bar microphone,
    // 5 tool bar camera, 6 attendee list, 7 panel layout and title.
    void UpdateParticipantUI(CVideoCtrl* ctrl, int kind);
    // The attendee panel's page row for the local role (request page for
    // hosts and administrators).
    void ShowAttendeePagesForRole(int role) { m_attendees->ShowPagesForRole(role); }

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
    MoreMenuWidget* MoreMenu() const { return m_pMoreMenuWidget; }

private:
    void OnShareScreenEnded(const KoMsgPayload& payload);
    void ShowHostDeviceRequest(const QString& text, const char* logLine, const CCustomerInfo& applying,
                               const std::function<void(MeetingRoomDialog*)>& open,
                               int (CKoSignalHelper::*agree)(CCustomerInfo),
                               int (CKoSignalHelper::*refuse)(CCustomerInfo));
    void RemoveParticipant(const std::string& userId);
    void EnsureMoreMenu();

    MoreMenuWidget* m_pMoreMenuWidget = nullptr;
    // The more menu's rename (roomrename.cpp).
    class RenameLink;
    RoomRename* m_rename = nullptr;
    // ---- share source and permits (meetingroomdialog_share.cpp, roomshare.cpp) ----
public:
    // The permit's capture start and the source dialog's choice.
    void share_OnApplyShareWindow();
    bool share_OnApplyShareScreen();
    void share_ShareBoardApply();

    // ---- share tip bar, share tool bar and its menus (meetingroomdialog_sharebars.cpp) ----
public:
    // The floating bars of the own share joined to the room: shown while
    // this client shares, their device lists and the more panel's commands.
    void InitShareBars();

private:
    class ShareBarsLink;
    RoomShareBars* m_shareBars = nullptr;

public:
    // What the share more menu asks the room: the group-discussion entry is
    // offered, and the local user may ask for help in a discussion group.
    Q_INVOKABLE bool IsGroupDiscussEntryShown();
    Q_INVOKABLE bool IsHelpEntryShown();
    // 2198: the rights of a participant the room knows changed.
    void OnCommentRightChangedMsg(const KoMsgPayload& payload);

private:
    // Engine errors that end a shared window (3016) or its sound (3018, 3101).
    void OnSharedWindowClosed();
    void OnShareAudioFailed();
    // The share tool bar while it shows, else the room.
    QWidget* ShareBoxParent();
    // ---- annotation over a share (meetingroomdialog_annotation.cpp) ----
public:
    void StartupBoardNote() { m_annotation->StartupBoardNote(); }
    void OnClickOpenComments() { m_annotation->OnClickOpenComments(); }
    void OnClickOpenComments2() { m_annotation->OnClickOpenComments2(); }
    void OnApplyShareComments() { m_annotation->OnApplyShareComments(); }
    void OnSysCreateComments(QString strJson) { m_annotation->OnSysCreateComments(strJson); }
    void KeepNoteBoardPos() { m_annotation->KeepNoteBoardPos(); }
    void slKeepNotePosTmr() { m_annotation->slKeepNotePosTmr(); }
    void OnScreenSharePosChanged() { m_annotation->OnScreenSharePosChanged(); }
    void OnCommentRightChanged(CVideoCtrl* participant, bool enable)
    {
        m_annotation->OnCommentRightChanged(participant, enable);
    }

private:
    class AnnotationLink;
    RoomAnnotation* m_annotation = nullptr;
    // ---- settings and monitor windows (roomsettingsdialogs.cpp) ----
public:
    void onMoreAudioSetting() { m_settings->ShowAudio(); }
    void onMoreSubtitleSettings() { m_settings->ShowCaptions(); }
    void onMoreBasicMeetingSetting() { m_settings->ShowMeeting(); }
    // The more panel's settings entries open the windows.
    void ConnectMoreSettings(ToolBarMoreWidget* panel);

private:
    class SettingsLink;
    RoomSettingsDialogs* m_settings = nullptr;

private:
    void BuildForm();
    // The room's screen: screen 0 when the room is on none of the screens.
    QRect RoomScreenGeometry() const;
    void SetNormalMargins();
    void ApplyJoinedParticipant(const FullCustomerInfo& p);
    CVideoCtrl* MakeRemoteCtrl(const FullCustomerInfo& p, const std::string& userId, bool defaultHead = false);
    // Counts the devices at the RTC room's entry and tells what is missing.
    void NoticeMissingDevicesAtRtcEntry();
    void SwitchMeetingMinutesForHost();
    void OpenLocalMicForJoin();
    void InitSDKSlotMap();
    void ShowRoomTip(const QString& text);

    Form* ui = nullptr;
    // What the concerns ask of the room (meetingroomdialog_links.h).
    class HandsLink;
    class RequestsLink;
    class AttendeePanelLink;
    std::unique_ptr<HandsLink> m_handsLink;
    RoomHands* m_hands = nullptr;
    std::unique_ptr<RequestsLink> m_requestsLink;
    RoomRequests* m_requests = nullptr;
    std::unique_ptr<AttendeePanelLink> m_attendeesLink;
    RoomAttendeePanel* m_attendees = nullptr;

    QTimer* m_pMeetingTimer = nullptr;
    QTimer* m_pTimerDiscuss = nullptr;
    QTimer m_timerWaterMarker;

    // Normal, maximised or full screen, and the pointer's resize and move.
    RoomWindowState m_window;
    int m_iMinRoomWidth = 0;
    int m_iMinRoomHeight = 0;
    // Which meeting the room is in (roomidentity.cpp).
    RoomIdentity m_identity;
    // The members' streams, polling periods and microphones (roompeople.cpp).
    RoomPeople m_people;
    int m_iPermissionBoxDelayMs = kPermissionBoxDelayMs;

    // ---- the second display's repaints (meetingroomdialog_geometry.cpp) ----
public:
    // After a display change in dual mode: the room repaints five times,
    // one second apart.
    void ScheduleExtendScreenUpdate();
    static constexpr int kExtendRepaintMs = 1000;
    int ExtendRepaintCount() const { return m_iExtendRepaintCount; }
public slots:
    void slot_TimerUpdate();

private:
    int m_iExtendRepaintCount = 0;

    // ---- joining and leaving: held messages, tiles, leave boxes, the exit (roompassage.cpp) ----
private:
    class JoinLink;
    class LeaveLink;
    class PassageLink;
    RoomPassage* m_passage = nullptr;

    // ---- the host's and others' actions on this client's devices (roomhostactions.cpp) ----
private:
    class HostActionsLink;
    RoomHostActions* m_hostActions = nullptr;

    // ---- local recording (roomrecording.cpp) ----
private:
    class RecordingLink;
    RoomRecording* m_recording = nullptr;

    // ---- the connection-lost notice and the blue tip (roomtoasts.cpp) ----
private:
    class ToastsLink;
    RoomToasts* m_toasts = nullptr;

    // ---- the layout dialogs (roomlayoutdialogs.cpp) ----
public:
    DlgLayoutAddAttendee* LayoutEditor() const { return m_layouts->LayoutEditor(); }
public slots:
    // The custom-order editor, opened by the layout dialog with a mode.
    void onDlgLayoutSelectionOpenLayout(int mode) { m_layouts->OpenLayoutEditor(mode); }

private:
    class LayoutDialogsLink;
    RoomLayoutDialogs* m_layouts = nullptr;

    // ---- capture and device events (meetingroomdialog_capture.cpp) ----
public:
    void OnWindowCaptureEventNotify(KoCloudWindowCaptureEvent event);
    // 2082 and the devices in use (roomdevices.cpp).
    void OnDeviceChange(const KoMsgPayload& payload) { m_devices->OnDeviceChange(payload); }
    void AnnounceMicInUse() { m_devices->AnnounceMicInUse(); }
    void AnnounceSpeakerInUse() { m_devices->AnnounceSpeakerInUse(); }
    void SaveAudioDevicesInUse() { RoomDevices::SaveDevicesInUse(); }
    // No task bar of another program can be looked up or restacked here:
    // none is found, so full screen leaves it alone.
    quintptr FindTaskbarWindow(bool onPrimary) const;
    bool IsWindowTopmost(quintptr window) const;

    // ---- the room's moves between displays (roomdisplaymoves.cpp) ----
private:
    class DisplayMovesLink;
    RoomDisplayMoves* m_displayMoves = nullptr;

    // ---- the end of a join and the share after a re-join (meetingroomdialog_join.cpp) ----
private:
    // A re-join's first step: the group state.
    void RejoinGroupState(const std::string& roomId);
    static constexpr int m_iNoShareLayoutMs = 300;
    // ---- the child windows' remaining wiring (meetingroomdialog_childwiring.cpp) ----
public:
    VideoSettingPopWindow* GetVideoSettingPop() { return m_settings->GetVideoPop(); }
    void ReleaseVideoSettingPop() { m_settings->ReleaseVideoPop(); }

    // 2199 / 2200: a host switched the share watermark or the screenshot ban.
    void OnShareWatermarkSwitched(bool on);
    void OnForbidScreenShotSwitched(bool on);
    // The ban on screen captures as far as the windows can keep it (never
    // here: told once per meeting); a running local recording lifts it.
    void ApplyForbidScreenShot();
    bool IsProtectionNoticeLogged() const { return m_bProtectionNoticeLogged; }
    // 2118: a whiteboard share ended at the server (the record is read
    // during the call); `remind` 0 shows the notice.
    void share_CloseShareBoardBroadcast(const stMsgContent* record, uintptr_t remind);

public slots:
    void onMoreVideoSetting() { m_settings->ShowVideo(); }
    // 1000 ms after the tiles are in place the protection is applied again.
    void OnForbiddenScrShot();
    // Places the local-recording bar by the room's state: above the tool
    // bar, or on top at the share's display while this client shares.
    void changeRecordBarWindowState() { m_recording->PlaceBar(); }
    void slotWBBtnPressExit(QWidget* pWB);
    void slotWBBtnEndShare();
    void OnSigGroupDiscussTip();
    // A click on the second-screen window in dual mode brings the room,
    // and without a share that window and the tool bar, forward.
    void slotExtendWndClicked();

private:
    void InitChildWindowSlotMap();
    void OnFullScreenButton();
    void OnSwitchDualMode(bool dual);
    void OnShowToolBarForShare(bool show, QPoint shareButton);
    void OnComboItemClicked(QWidget* popup);
    int m_iForbidApplyDelayMs = 1000;
    bool m_bProtectionNoticeLogged = false;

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

private:
    void ReserveToolBarRow(bool reserve);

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
