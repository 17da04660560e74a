#pragma once
// The one window of a running meeting. The meeting controller makes it
// through the maker registered with RegisterMeetingRoomFactory, hands it
// the join record and removes it when the meeting ends.

#include "imeetingroom.h"

#include <komeetingdll/komsgpayload.h>

#include <QDialog>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QTime>
#include <QTimer>

#include <array>
#include <map>
#include <set>
#include <mutex>
#include <vector>
#include <string>
#include <vector>

class AttendeeVideoLayout;
class CVideoCtrl;
class MeetingController;
class WhiteboardHostLink;
class QButtonGroup;
class ShareDesktopScreenFrame;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class PopMenuDeviceList;
class PopMenuMicList;
class PopMenuSpeakList;
class PopMenuCameraList;
class ChatWidget;
class MeetingMoreSettingsAudioSettingDlg;
class MeetingMoreSettingsBasicSettingDlg;
class MeetingMoreSettingsSubtitleSettingDlg;
class ToolBarMoreWidget;
struct RTCReceivedMessageRecord;

// Minimum room size for the width of the room's screen.
struct RoomMinSize {
    int width;
    int height;
};
RoomMinSize MinRoomSizeForScreenWidth(int screenWidth);
// Width of the tool bar floating over a share: 64 % of the room's area,
// at least 914, never wider than the area.
int FloatToolBarWidth(int areaWidth);

// Edge or corner of the room under a point in room coordinates, numbered
// like a keypad (1 top-left … 9 bottom-right, 0 none; 5 never), with the
// cursor shape it shows. Corners are tested before edges.
struct RoomResizeEdge {
    int edge;
    Qt::CursorShape shape;
};
constexpr int kRoomResizeMargin = 12;
RoomResizeEdge RoomResizeEdgeAt(const QPoint& pos, const QSize& room);
// Whether dragging `edge` may take the room to the new size: it never grows
// while the cursor (global) has not passed the moving edge. 0 for a
// dimension the edge does not change.
bool RoomCanResizeTo(int edge, const QRect& geometry, const QPoint& cursor, int newWidth, int newHeight);
// The room's geometry after the cursor moved by `delta` while dragging
// `edge`; the unchanged geometry when the step would reach the minimum
// size or is refused.
QRect RoomResizedGeometry(int edge, const QRect& geometry, const QPoint& delta, const QPoint& cursor,
                          const QSize& minimum);
// A saved normal geometry whose top lies above the screen starts at the
// screen's top with the minimum height (plus one, as a QRect's bottom is
// inclusive).
QRect NormalGeometryOnScreen(const QRect& normal, const QRect& screen, int minHeight);
// Full screen covers the screen and one pixel beyond each edge.
QRect FullScreenGeometry(const QRect& screen);
// The saved normal size centred on the screen (halves truncated).
QRect CentredGeometry(const QRect& screen, const QSize& size);

// The leave reason of message 2078 by its code: 100006 → 65562, 100044 →
// 65563, anything else → 65564.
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

// Own share: the display a share of `type` and `index` lies on (the second
// display for a desktop share of index 1 when there is one), the frame one
// pixel outside it, and the end texts by who ended it (0 self, 1 host,
// 2 admin; the window form keeps its trailing blank).
QRect ShareScreenRect(int type, int index, const QRect& primary, const QRect& second);
QRect ShareFrameRect(const QRect& display);
QString OwnShareEndText(int nRole, bool window);

// The tips of RTC errors: over the room (first pass) and with the warning
// icon (second pass); empty when the code has none.
QString RtcErrorRoomTip(int code);
QString RtcErrorWarningTip(int code);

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
    void InitRoom(const SignalEventRecord& joined, bool dualScreen) override;
    void ReJoinMeeting(const SignalEventRecord& joined) override;
    bool IsRoomReady() const override { return m_bRoomReady; }
    void SetRoomReady(bool ready) override { m_bRoomReady = ready; }
    QString GetEndMessage() const override { return m_qstrExitMsg; }
    // Set when the chat application's exit ends the meeting.
    QString GetExitNotice() const override { return m_qstrExitNotice; }
    QString GetDiscussGroupName() const override;
    void OnJoinedMeetingBroadcast(const ParticipantRecord& joined) override;
    void OnModifyOtherNickName(const CCustomerInfo& applying, CCustomerInfo target, const QString& nickname,
                               int nicknameSource) override;
    void OnSetHost(const CCustomerInfo& applying, CCustomerInfo target, bool retrieve) override;
    void OnModifyMeetingTheme(const SignalEventRecord& record) override;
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
    QRect NormalGeometry() const { return m_rcNormal; }
    const std::string& MeetingId() const { return m_strMeetingId; }
    const Form& form() const { return *ui; }

    // Window states of the frameless room: maximised fills the screen's
    // available area, full screen the whole screen; leaving full screen
    // always ends in the normal state.
    void slotShowMaximized();
    void slotShowNormal();
    void FullScreenUI(bool full);
    void on_pushButtonFullScreen_clicked();
    bool IsFullScreenState() const { return m_bFullScreen; }
    bool IsMaximizedState() const { return m_bMaximized; }
    QMargins LayoutMargins() const;

    // Makes every room of `controller` a MeetingRoomDialog.
    static void RegisterMeetingRoomFactory(MeetingController* controller);

    // Side window and lock icons (meetingroomdialog_sidewnd.cpp).
    void InitSubtitleSlotMap();
    void ResizeRoomForSideWnd(bool show, bool resize);
    void UpdateMeetingLockIcon();
    QLabel* TitleLockIcon() const { return m_pLabelLockTitle; }
    QLabel* TabLockIcon() const { return m_pLabelLockTab; }
    // ---- joining, participants and the message switch ----------------------
    // Runs the first join with identity changes holding back their tiles;
    // the tiles are added afterwards, one by one, on the UI thread.
    void RunJoinMeeting(const SignalEventRecord* joined);
    void JoinMeeting(const SignalEventRecord& joined);
    // Sets the title and enters the RTC room on a worker thread.
    void EnterRtcRoom(const QString& userName);
    void OnRtcEnterRoom();
    void OnRTCTestOpenLocalCamera();
    void OnLeftMeetingBroadcast(const CCustomerInfo& target);
    void OnUserVideoAvailable(const std::string& userId, bool open);
    void OnUserAudioAvailable(const std::string& userId, bool available);
    void OnUserStreamAvailable(const std::string& userId, bool audio, bool video);
    // The local camera and microphone (bForJoin / bNeedRequest: asked for
    // by the join or the tool bar).
    void on_ClickCamera(bool open, bool forJoin);
    void slotToolbarClickMic(bool open, bool needRequest);
    // The focus video. All look is asked of the server and applied when its
    // broadcast returns; lock look is this view's own.
    void AllLookAtHim(const std::string& userId);
    void LockLookAtHim(const std::string& userId);
    bool OnSetLockLook(int index, bool largeToSee);
    void OnSetAllLookBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target);
    void OnCloseAllLookBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target);
    void SetAllLookVideoCtrl(CVideoCtrl* ctrl, bool focus = true);
    bool IsVoiceActivateUsable() const;
    bool VoiceActivateUser(const QString& userId);
    static bool IsManualFocusSwitch();
    // An audience member made a video publisher for a polling period (2138);
    // the server hears when the last running period has ended.
    void OnSignalSetPublisher(const SignalEventRecord* record);
    int PollingPeriodsRunning() const { return m_iRefPoolVideoCount; }
    // The place of a device pop-up over the tool bar's button at `ixPos`.
    QRect GetToolPopupRect(int ixPos, int width, int height) const;
    // The child windows (only the share frame so far), then the hub's connections.
    void InitChildDlg();
    void InitMeetingRoomSlotMap();
    // Errors (2049) and warnings (2050) of the RTC engine; always 0.
    int OnWebRtcError(int code, const QString& text);
    int OnWebrtcWarning(int code, const QString& text);
    // Leaves the meeting for `reason` (65561-65567): the first phase hides
    // the room at once; the second (the RTC room left, or 2000 ms later,
    // whichever comes first, once) lets the controller close it.
    void on_ExitMeeting(int reason);
    void OnRtcExitRoom();
    static constexpr int kRtcExitTimeoutMs = 2000;
#ifdef KOMEETING_TEST_HOOKS
    void SetRtcExitTimeoutForTesting(int ms) { m_iRtcExitTimeoutMs = ms; }
#endif
    AttendeeVideoLayout* VideoLayout() const;
    // Messages that arrived while the room was hidden, handled once shown.
    int HeldMessageCount() const { return m_listHeldMsgs.size(); }
    bool IsJoinFillRunning() const { return m_bJoinFillRunning; }
    ShareDesktopScreenFrame* ShareFrame() const { return m_pShareDesktopScreenFrame; }
    int ExitReason() const { return m_iExitReason; }
    static constexpr int kPermissionBoxDelayMs = 2000;
#ifdef KOMEETING_TEST_HOOKS
    void SetPermissionBoxDelayForTesting(int ms) { m_iPermissionBoxDelayMs = ms; }
#endif

signals:
    void sigStartChangeWaterMarker();

private slots:
    void on_middleLayerPostMsg(KoMsgPayload payload);
    void onScreenModAddPersonFinish();
    void slotDlgScreenSwitchFocus(void* pVidCtrl);
    void slotTimeoutPoolVideo();
    void OnTimeOutRtcExit();
    void slotToolbarClickSpeakerBtn(bool open);
    void slotToolBarMoreClicked();
    void slotToolbarInviteClicked(bool selectPerson);
    void slotToolbarHelpClicked(bool askHelp);
    void slotToolbarAttendeeclicked(bool checked);
    void slotToolbarChatClicked(bool checked);
    void slotToolbarMeetingClose();
    void onMoreGroupDiscussion();
    void share_slotToolbarClickShareScreen(bool share, bool directEnd);
    void showToolTip(QString tip, int x);
    void hideToolTip();
    void slotHideAllPopMenus();
    void slotDoubleScreenModeClicked();
    void onScreenCurMode(int mode, void* vidCtrl);
    void slotMinimizeClicked();
    void onClickBtnQosMonitor();
    void hideAttendee();
    void floatAttendee();
    void onLayoutSelectionClicked();
    void onSelectPlayScreenMode(int mode);
    void btnHandUpClicked();
    void timeoutForHandUp();
    void slotLayoutMicClick(CVideoCtrl* vcp);
    void slotLayoutMoreClick(CVideoCtrl* vcp, int ixPos);
    void on_MeetingTimer();
    // A picture copied while the meeting forbids screenshots is reported.
    void OnClipboardDataChanged();
    void slotAttendeeAndChatTabBtnClick(int index);
    void slotAttendeeListPageBtnClick(int page);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // Edge resize of the frameless room; the form's widgets are filtered.
    void UpdateResizeCursor(const QPoint& globalPos);
    void ResizeByCursor(const QPoint& globalPos);
    bool GetChildDragLock() const { return m_bChildDragLock; }
    int ResizeEdge() const { return m_iResizeEdge; }

    // ---- tool bar and title bar hook-up (meetingroomdialog_toolbar.cpp) ----
public:
    // The tool bar's buttons to the room's slots, the device pop-ups with
    // them; made once by the constructor.
    void InitToolBarSlotMap();
    // The title bar's window buttons and the share record's board request.
    void InitTitleBarSlotMap();
    PopMenuMicList* PopMenuMic() const { return m_pPopMenuMicList; }
    PopMenuSpeakList* PopMenuSpeak() const { return m_pPopMenuSpeakList; }
    PopMenuCameraList* PopMenuCamera() const { return m_pPopMenuCameraList; }
    // A pop-up that asks to close goes this long after, with its button's arrow.
    static constexpr int kPopMenuCloseDelayMs = 200;
#ifdef KOMEETING_TEST_HOOKS
    void SetPopMenuCloseDelayForTesting(int ms) { m_iPopMenuCloseDelayMs = ms; }
#endif

private:
    void CreateDevicePopMenus();
    std::array<PopMenuDeviceList*, 3> DevicePopMenus() const;
    void ShowToolPopMenu(PopMenuDeviceList* menu, int ixPos, bool show);
    void CloseToolPopMenuLater(PopMenuDeviceList* menu);

    PopMenuMicList* m_pPopMenuMicList = nullptr;
    PopMenuSpeakList* m_pPopMenuSpeakList = nullptr;
    PopMenuCameraList* m_pPopMenuCameraList = nullptr;
    int m_iPopMenuCloseDelayMs = kPopMenuCloseDelayMs;

    // ---- side panel (meetingroomdialog_panels.cpp) ----
public:
    ChatWidget* GetChatWidget() const { return m_pChatWidget; }
    // 0 hidden, 2 docked.
    int AttendeeStyle() const { return m_emAttendeeStyle; }
    int ChatStyle() const { return m_iChatWidgetStyle; }
    // The chat picker's rows from the hub's participants.
    void RefreshChatTargets();

private:
    void CreateChatPanel();
    void OnReceivedChatRecord(const RTCReceivedMessageRecord* record);
    // Tab 0 attendees, 1 chat.
    void ShowSidePanelTab(int tab, bool open);

    ChatWidget* m_pChatWidget = nullptr;

    // ---- actions on one participant (meetingroomdialog_actions.cpp) ----
public slots:
    // The local user's own device, or a manager's request for another.
    void slotClickAttendeeCamera(CVideoCtrl* ctrl, bool open);
    void slotClickAttendeeMic(CVideoCtrl* ctrl, bool open);

private:
    void RoomTip(const QString& text);

    // ---- whiteboard host (meetingroomdialog_board.cpp) ----
public:
    // Starts the host for a whiteboard share (false) or an annotation layer
    // over a screen share (true); a running host of this room is ended first.
    void StartupWhiteBoard(bool annotate);
    // Ends this room's host, if any; other clients' hosts are never touched.
    void TerminateProcessShareBoard();
    void clearWhiteboardStatus();
    void OnWhiteBoardSelfClosed(int exitCode = 0, int exitStatus = 0);
    qint64 OnReceiveWhiteBoardMessage(quint64 code, qint64 lParam);
    bool StartupWhiteBoardExeStep2();
    void KoBoard_MoveToolBar(int bottom);
    // The room is being restored: the board is brought forward first.
    void OnWhiteboardQueryOpen();
    bool IsWhiteboardRunning() const;
    WhiteboardHostLink* WhiteboardLink() const { return m_pBoardLink; }
    bool IsBoardAnnotate() const;
    quint64 BoardCanvasWnd() const { return m_hBoardCanvasWnd; }
    bool IsWhiteboardFront() const { return m_bWhiteboardFront; }
    std::vector<quint64> UnshareWhiteboardWnds() const;
    static QString WhiteboardSaveFolderName();
    static void ClearWhiteboardSaveFolderName();
#ifdef KOMEETING_TEST_HOOKS
    static void SetWhiteboardProgramFolderForTesting(const QString& folder);
    static void SetBoardStep2DelayForTesting(int ms);
#endif

signals:
    // A whiteboard share ended by itself or by its host; the share state is
    // already reset.
    void sigWhiteboardShareEnded();
    // The host asks for the annotation-rights dialog.
    void sigShowAnnotationAuth();

private:
    WhiteboardHostLink* EnsureBoardLink();
    void AddUnshareWhiteboardWnd(quint64 wnd);
    void OnWhiteboardToast(const QString& text);

    WhiteboardHostLink* m_pBoardLink = nullptr;
    quint64 m_hBoardCanvasWnd = 0;
    bool m_bWhiteboardFront = false;
    int m_nBoardToolBarBottom = 0;
    mutable std::mutex m_mtxUnshareWnds;
    std::vector<quint64> m_vecUnshareWnds;
    QTimer m_timerBoardStep2;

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
    void OnShareScreenRefused();
    void OnShareWindowRefused();
    void OnShareBoardRefused();
    // The host's or admin's answer to this client's share request; wParam
    // is the answerer's record, released here.
    void share_ApplyShareAgree(quint64 wParam, quint64 lParam);
    // The text the main window gets with the exit code.
    void SetExitMessage(const QString& text) { m_qstrExitMsg = text; }

private:
    void FinishOwnShareEnd(QString text, int iNotRemindTip);

    // ---- settings windows (meetingroomdialog_settings.cpp) ----
public:
    // The audio, caption and settings pages, made hidden once per room.
    void InitSettingsDialogs();
    void ShowAudioSetting();
    // Only for a logged-on user.
    void ShowSubtitleSetting();
    void ShowBasicSetting();
    // A broadcast of a meeting option (2089-2102, 2173) refreshes its row of
    // the settings page; false for other ids.
    bool OnMeetingOptionMsg(int msg);
    // The more panel's settings entries open the windows.
    void ConnectMoreSettings(ToolBarMoreWidget* panel);
    MeetingMoreSettingsAudioSettingDlg* AudioSettingDlg() const { return m_pAudioSettingDlg; }
    MeetingMoreSettingsSubtitleSettingDlg* SubtitleSettingDlg() const { return m_pSubtitleSettingDlg; }
    MeetingMoreSettingsBasicSettingDlg* BasicSettingDlg() const { return m_pBasicSettingDlg; }

private:
    MeetingMoreSettingsAudioSettingDlg* m_pAudioSettingDlg = nullptr;
    MeetingMoreSettingsSubtitleSettingDlg* m_pSubtitleSettingDlg = nullptr;
    MeetingMoreSettingsBasicSettingDlg* m_pBasicSettingDlg = nullptr;

public:

private:
    void BuildForm();
    // The room's screen: screen 0 when the room is on none of the screens.
    QRect RoomScreenGeometry() const;
    void SetNormalMargins();
    void Unsupported(const char* what) const;
    void HandleMiddleLayerMsg(const KoMsgPayload& payload);
    void ApplyJoinedParticipant(const ParticipantRecord& p);
    CVideoCtrl* MakeRemoteCtrl(const ParticipantRecord& p, const std::string& userId);
    void FillNextTile(std::vector<std::string> order, size_t next);
    void InitSDKSlotMap();
    void ShowRoomTip(const QString& text);
    void MicPermissionStep();
    void CameraPermissionStep();
    void ShowPermissionBox(bool microphone);

    Form* ui = nullptr;
    QButtonGroup* m_pAttendeePageGroup = nullptr;
    QPushButton* m_pBtnHandUp = nullptr;
    QWidget* m_pDropWindow = nullptr;
    QFrame* m_pWidgetDropFrame = nullptr;
    QPushButton* m_pBtnPopup = nullptr;
    QPushButton* m_pBtnCloseAttendee = nullptr;

    QTimer m_timerFreshAttendee;
    QTimer* m_pMeetingTimer = nullptr;
    QTimer* m_pTimerRaiseHandTip = nullptr;
    QTimer* m_pTimerDiscuss = nullptr;
    QTimer m_timerHandUp;
    QTimer m_timerKeepNotePos;
    QTimer m_timerWaterMarker;
    QTimer m_timerRtcExit;

    bool m_bChildDragLock = false;
    QPoint m_ptResizeLast;
    int m_iResizeEdge = 0;
    bool m_bFullScreen = false;
    // Kept by the title bar once it exists; the room's own state until then.
    bool m_bMaximized = false;
    QRect m_rcNormal;
    int m_iMinRoomWidth = 0;
    int m_iMinRoomHeight = 0;
    int m_emAttendeeStyle = 0;
    int m_iChatWidgetStyle = 0;
    bool m_bRecording = false;
    bool m_bRoomReady = false;
    bool m_bRtcConnectionLost = false;
    QString m_qstrExitMsg;
    QString m_qstrMeetingId;
    std::string m_strMeetingId;
    std::string m_strMeetingTheme;
    bool m_bDualScreen = false;
    std::map<std::string, bool> m_mapVideoAvailable;
    std::map<std::string, bool> m_mapAudioAvailable;
    QLabel* m_pLabelLockTitle = nullptr;
    QLabel* m_pLabelLockTab = nullptr;
    bool m_bSubtitleSlotsReady = false;
    std::map<std::string, int> m_mapStreamAvailable; // 1 video, 2 audio, 3 both
    QList<KoMsgPayload> m_listHeldMsgs;
    std::string m_strOwnDeviceId;
    std::string m_strCurGlobalMeetingId; // room id of the last join or re-join
    std::set<std::string> m_setOtherDeviceIds;
    bool m_bJoinFillRunning = false;
    int m_iExitReason = 0;
    bool m_bExiting = false;
    bool m_bExitDone = false;
    int m_iRtcExitTimeoutMs = kRtcExitTimeoutMs;
    QString m_qstrExitNotice;
    int m_iRefPoolVideoCount = 0; // polling periods started and not ended, per room
    ShareDesktopScreenFrame* m_pShareDesktopScreenFrame = nullptr;
    int m_iPermissionBoxDelayMs = kPermissionBoxDelayMs;
};
