#pragma once
// The one window of a running meeting. The meeting controller makes it
// through the maker registered with RegisterMeetingRoomFactory, hands it
// the join record and removes it when the meeting ends.

#include "imeetingroom.h"
#include "meetingroomrules.h"
#include "moremenuwidget.h"
#include "roomannouncements.h"
#include "roomasks.h"
#include "roomboardbridge.h"
#include "roomcaptions.h"
#include "roomcheckin.h"
#include "roomframe.h"
#include "roomgroups.h"
#include "roomidentity.h"
#include "roommedia.h"
#include "roompassage.h"
#include "roompeoplearea.h"
#include "roomrepaintchain.h"
#include "roomsharing.h"
#include "roomsurroundings.h"
#include "roomvideoareawatch.h"

#include <komeetingdll/komsgpayload.h>
#include <komeetingdll/sdksignal.h>

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class AttendeeWidget;
class DlgShareOtherTipBar;
class MeetingController;
class Toast;
class RoomToolBar;
class ToolBarWidget;
class VideoSettingPopWindow;
struct RTCAudioVolumeRecord;
struct RTCNetStatsRecord;
struct RTCStatisticsRecord;

class MeetingRoomDialog final : public QDialog, public IMeetingRoom {
    Q_OBJECT
public:
    struct Form;  // the widget tree; object names are what the style sheet and automatic slots address
    explicit MeetingRoomDialog(QWidget* parent = nullptr, RoomSurroundings surroundings = {});
    ~MeetingRoomDialog() override;
    // Its rooms: MeetingRoomDialogs, each made with `surroundings`.
    static void RegisterMeetingRoomFactory(MeetingController* controller, RoomSurroundings surroundings = {});

    // IMeetingRoom
    QWidget* Widget() override { return this; }
    void InitRoom(const stMsgContent& joined, bool dualScreen) override;
    void ReJoinMeeting(const stMsgContent& joined) override;
    bool IsRoomReady() const override;
    void SetRoomReady(bool ready) override;
    QString GetEndMessage() const override;
    QString GetExitNotice() const override;
    Q_INVOKABLE QString GetDiscussAuth() const override;  // asked by name too (the tool bar's viewer test)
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

    // Window states, geometry and edge resize (roomframe.cpp, roomgeometry.cpp, roompointer.cpp).
    void slotShowMaximized();
    // QWidget's, made the room's: margins follow the state; the recording bar stays up while minimised.
    void showNormal();
    void showMaximized();
    void showMinimized();
    void FullScreenUI(bool full);
    bool IsFullScreenState() const;
    bool IsMaximizedState() const;
    int GetLayoutLeftMargin() const;
    void UpdateResizeCursor(const QPoint& globalPos);
    bool CanResizeTo(int edge, int width, int height) const;  // 0 for a dimension the edge leaves alone
    void ResizeByCursor();  // one step of the running edge resize, to the cursor
    bool GetChildDragLock() const;
    void ScheduleExtendScreenUpdate();  // dual mode, after a display change: five repaints, 1 s apart
    static constexpr int kExtendRepaintMs = 1000;
    void DeleteChildWindows();  // destructor: the room's windows that are no children (or sit above a share)
    void DeleteShareWindows();  // destructor, later: the share's windows

    // Discussion groups and clocks (roomgroups.cpp, roomclock.cpp), side window and lock icons (..._sidewnd.cpp).
    void OnSigRecreateGroup();
    void InitSideWidgets();
    void ShowSideWnd();
    void HideSideWnd(bool force);
    bool IsSideWndActive() const;
    bool IsAISummaryVisible() const;
    void InitSubtitleSlotMap();
    void ResizeRoomForSideWnd(bool show, bool resize);
    void UpdateMeetingLockIcon();

    // Joining, participants and the RTC room (roompassage.cpp, meetingroomdialog_join.cpp).
    void RunJoinMeeting(const stMsgContent* joined);
    void JoinMeeting(const stMsgContent& joined);
    void EnterRtcRoom(const QString& userName);
    void OnRtcEnterRoom();
    void NotifyLocalIsHasCameraAndMic();  // tells the server whether this client has a camera and a microphone
    void OnRTCTestOpenLocalCamera();
    void OnLeftMeetingBroadcast(const CCustomerInfo& target);
    void OnUserVideoAvailable(const std::string& userId, bool open);
    void OnUserAudioAvailable(const std::string& userId, bool available);
    void OnUserStreamAvailable(const std::string& userId, bool audio, bool video);
    Q_INVOKABLE void on_ClickCamera(bool open, bool bForJoinMeeting);  // both asked by name (minimised window)
    Q_INVOKABLE void slotToolbarClickMic(bool open, bool needRequest);
    void OnSignalSetPublisher(const stMsgContent* record);
    QRect GetToolPopupRect(int ixPos, int width, int height) const;
    void InitChildDlg();
    void InitMeetingRoomSlotMap();
    // Errors (2049) and warnings (2050) of the RTC engine; always 0.
    int OnWebRtcError(int code, const QString& text);
    int OnWebrtcWarning(int code, const QString& text);
    void on_ExitMeeting(int reason);
    void OnRtcExitRoom();
    static constexpr int kPermissionBoxDelayMs = RoomMedia::kPermissionBoxDelayMs;

    // The focus video (roomfocus.cpp): all look waits for the server's broadcast; lock look is local.
    bool OnSetLockLook(int nIndex, bool bLargeToSee);
    void OnSetAllLookBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target);
    void OnCloseAllLookBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target);
    void SetAllLookVideoCtrl(CVideoCtrl* ctrl, bool bFocus = true);
    bool IsVoiceActivateUsable() const;
    bool VoiceActivateUser(const QString& userId);

    friend class RoomMessageTable;  // the message switch (meetingroomdialog_dispatch.cpp)

    // Hook-ups: tool bar and title bar (meetingroomdialog_toolbar.cpp), middle layer (..._signalmap.cpp).
    void InitRoomSignalMap();
    void HandleKoChatUnJoinPeson();
    void InitToolBarSlotMap();
    void InitTitleBarSlotMap();
    static constexpr int kPopMenuCloseDelayMs = RoomDevices::kCloseDelayMs;
    ToolBarWidget* GetToolBar() const;
    QWidget* GetTitleBar() const;

    // People, the attendee pages, the chat and the side panel (roompeoplearea.cpp, roomsidepanels.cpp).
    AttendeeWidget* GetAttendeeWidget() const;
    static constexpr int kSidePanelWidth = RoomSidePanels::kPanelWidth;
    void TestResizeRoomForShowAttendeeAndChat(bool bCheck, const std::function<void()>& fn, bool bResize);
    void RestartFreshAttendeeTimer(int ms);
    void orderFloatWindow(int orderMode, int switchMode, int requestWindows, bool isPopup);
    void showAttendeeChat(const QSize& size);
    void showAttendeeStylePopup(int selectorHeight);
    void ShowAttendeeDocked(int selectorHeight);
    void ShowChatDocked(int selectorHeight);
    void ShowChatPopup(int selectorHeight);
    void UpdateAttendeeTabCounts();
    void MoveAttendeeTabLine(int page);
    void AttachPopupToShare(QWidget* popup);
    void RestorePopupAfterShare(QWidget* popup);

    // The whiteboard host (roomboardbridge.cpp); own share, bars, annotation, protections (roomsharing.cpp).
    RoomBoardBridge& Board() { return m_board; }
    const RoomBoardBridge& Board() const { return m_board; }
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
    void share_ApplyShareAgree(quint64 wParam, quint64 lParam);  // wParam: the answerer's record, released here
    void share_OnApplyShareWindow();
    bool share_OnApplyShareScreen();
    void share_ShareBoardApply();
    void share_slotShareScreenForShareCode();
    void on_shareFullScreen();
    Q_INVOKABLE bool IsGroupDiscussEntryShown();  // both asked by name (the share more menu)
    Q_INVOKABLE bool IsHelpEntryShown();
    void StartupBoardNote();
    void StartupWhiteBoard(bool bAnnonate);
    void TerminateProcessShareBoard();
    void OnClickOpenComments();
    void OnClickOpenComments2();
    void OnApplyShareComments();
    void OnSysCreateComments(QString strJson);
    void KeepNoteBoardPos();
    void slKeepNotePosTmr();
    void OnSharePosChanged();
    void OnCommentRightChanged(CVideoCtrl* participant, bool enable);
    void OnWindowCaptureEventNotify(KoCloudWindowCaptureEvent event);
    void ApplyForbidScreenShot();
    DlgShareOtherTipBar* GetShareOtherTipBar();
    // The tool bar's place with and without a share (meetingroomdialog_layout.cpp).
    void LayoutForShareState(bool bShare);
    void PlaceToolBar();
    void reLayout(QSize newSz);

    // Other participants' shares, whiteboard shares included (roomothershares.cpp).
    void share_OpenSharescreenBroadcast(const stMsgContent* record, qint64 iSwitchShare);
    void share_OpenSharewindowBroadcast(const stMsgContent* record, qint64 iSwitchShare);
    void share_CloseSharewindowBroadcast(const stMsgContent* record, qint64 iNotRemindTip);
    void share_AdminCloseShareScreenOrWindowBroadcast(const stMsgContent* record);
    bool OnUserShareAvaliable(const std::string& userId, bool bSubStreamAvail);
    void share_localCloseOtherShareScreen();
    void share_CloseSharescreenBroadcast(const stMsgContent* record, uintptr_t noTip);  // non-zero noTip: no tip
    void OnShareBoardBroadCast(const CCustomerInfo& apply, const CCustomerInfo& target);  // 2117; apply: the sharer
    void share_CloseShareBoardBroadcast(const stMsgContent* record, uintptr_t remind);  // 2118; remind 0: notice

    // Requests to the host and their answers (roomrequests.cpp).
    void OnPrivilegeApply(const stMsgContent* record);
    void OnPrivilegeApplyBroadcast(const stMsgContent* record);
    void OnRecordApplyResult(const stMsgContent* record, bool refused);
    void OnSpeakApplyResult(const stMsgContent* record, bool refused);
    void OnHostRequestOpenCamera();
    QString GetApplyUserName(const CCustomerInfo& info) const;
    void UpdateApplyTab();
    static constexpr int kHandUpNoticeMs = RoomHands::kHandUpNoticeMs;
    // The host acts on this client's devices and share (roomhostactions.cpp).
    void OnHostCloseCamera();
    void OnHostOpenCamera(const stMsgContent* record);
    void OnHostOpenMic(const stMsgContent* record);
    void share_OnAdminCloseMyShare(const KoMsgPayload& payload);  // 2125, 2126
    void CloseMyShareByHost(const stMsgContent* record, int iNotRemindTip);
    void OnOverMeetingBroadcast(const CCustomerInfo& actor);
    void OnSingalOwnerForceClose(int reason);
    bool HasAllLookUser();

    // Meeting-wide setting changes by a host or administrator (roomnotices.cpp).
    void OnForbidShareBroadcast(const stMsgContent* record);
    void OnAllowShareBroadcast(const stMsgContent* record);
    void OnCloseAllowCancelMuteBroadcast(const stMsgContent* record);
    void OnOpenAllowCancelMuteBroadcast(const stMsgContent* record);
    void OnCloseMeetingTipsBroadcast(const stMsgContent* record);
    void OnOpenMeetingTipsBroadcast(const stMsgContent* record);
    void OnCloseJoinMuteBroadcast(const stMsgContent* record);
    void OnOpenJoinMuteBroadcast(const stMsgContent* record);
    void OnOpenAutoMuteBroadcast(const stMsgContent* record);
    void OnCloseAllowCameraBroadcast(const stMsgContent* record);
    void OnOpenAllowCameraBroadcast(const stMsgContent* record);
    void OnModifyMeetingPwdBroadcast(const stMsgContent* record, const QString& password);
    void OnCancelMeetingPwdBroadcast(const stMsgContent* record);

    // Captions: remote sentences (2139) and the local one (2189) (roomcaptions.cpp).
    void OnCustomerMessageBroadcast(const stMsgContent* record);
    void OnSubtitleSentence(const char16_t* text, int key);
    Q_INVOKABLE void ShowCaptionPanel(bool show, bool /*unused*/ = false);
    void UpdateCaptionPanel();
    // Connection loss (roomtoasts.cpp) and raised hands (roomhands.cpp).
    void OnRtcConnectionLost(bool restored);  // 2191
    Q_INVOKABLE bool IsRtcConnectionLost() const;
    void ShowRaiseHandTip();
    void HideRaiseHandTip();
    bool IsAnyHandRaised();
    bool IsFullScreen() const;
    static constexpr int kRaiseHandTipMs = RoomHands::kRaiseHandTipMs;
    void OnPutUpHandsSelf();
    void OnPutDownHandsSelf();
    void OnPutDownHandsBroadcast(const CCustomerInfo& target);
    void OnHandsDownBroadcast(const CCustomerInfo& applying);
    void OnHandsUpBroadcast(const CCustomerInfo& applying);

    // Screen tags (..._tags.cpp), the invitation (roominvite.cpp), speaking levels and statistics (..._stats.cpp).
    void UpdateFullScreenButtonPos();
    void ShowScreenTag();
    void ShowScreenTagForLocalShare();
    void GetShortInviteUrl();
    void OnUserAudioVolume(const RTCAudioVolumeRecord* record);
    void OnRTCStatistics(const RTCStatisticsRecord* record);
    void OnRTCNetStats(const RTCNetStatsRecord* record);

    // Roles and host requests (meetingroomdialog_roles.cpp).
    int GetUserRole(const CCustomerInfo& info) const;  // 0 none, 1 host, 2 administrator, 3 others
    int GetUserRoleByUserID(const std::string& userId) const;
    QString GetUserDisplayName(const std::string& userId) const;
    void OnSetAdmin(const CCustomerInfo& applying, const CCustomerInfo& target);
    void OnSetGuest(const CCustomerInfo& applying, const CCustomerInfo& target);
    void OnRemoveGuest(const CCustomerInfo& applying, const CCustomerInfo& target);
    void OnInviteSpeak(const CCustomerInfo& applying, const CCustomerInfo& target, const std::string& requestId);
    void OnInviteSpeakApply(const CCustomerInfo& applying, int nApplyType);
    void OnOpenMicApply(const CCustomerInfo& applying, int nApplyType);
    void OnOpenOtherCameraApply(const CCustomerInfo& applying, int nApplyType);
    // Who ended this client's own share: 0 none, 1 host, 2 administrator.
    int share_GetCloseSharescreenRole(const stMsgContent* record, QString& name);
    void OnKickoutBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target);
    void SetLocalCameraOn(bool open);
    // Kind 1 role marks, 2 tile microphone, 3 hand, 4 tool bar microphone,
    // 5 tool bar camera, 6 attendee list, 7 panel layout and title.
    void UpdateParticipantUI(CVideoCtrl* ctrl, int kind);

    // Devices and the settings windows (roomdevices.cpp, roomsettingsdialogs.cpp).
    void OnDeviceChange(const KoMsgPayload& payload);  // 2082
    void ShowCurrentMicTip();
    void ShowCurrentSpeakerTip();
    void SaveAudioDevicesInUse();
    // Another program's task bar cannot be found or restacked here: none, so full screen leaves it alone.
    quintptr FindTaskbarWindow(bool onPrimary) const;
    bool IsWindowTopmost(quintptr window) const;
    void onMoreAudioSetting();
    void onMoreSubtitleSettings();
    void onMoreBasicMeetingSetting();
    VideoSettingPopWindow* GetVideoSettingPop();
    void ReleaseVideoSettingPop();

    friend struct MeetingRoomDialogTestAccess;  // declared in the tests' own headers

signals:
    void sigStartChangeWaterMarker();

public slots:
    void reject() override;
    // Window state, the second display's repaints, the tool bar and the side panel.
    void slot_TimerUpdate();
    void on_pushButtonFullScreen_clicked();  // into full screen or back
    void slotShowNormal();
    void showFullScreen();  // QWidget's, made the room's: covers the screen, the state stays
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
    void hideChat();
    void floatChat();
    // One participant's devices: the local user's own, or a manager's request (roommemberswitches.cpp).
    void slotClickAttendeeCamera(CVideoCtrl* ctrl, bool open);
    void slotClickAttendeeMic(CVideoCtrl* ctrl, bool open);
    void slotLayoutMicClick(CVideoCtrl* vcp);
    void slotApplyAgreeClick(std::string requestId);
    void slotApplyRefuseClick(std::string requestId);
    // Local recording (roomrecording.cpp) and the discussion group's clock.
    void onMoreRecordInMeeting();
    void FinishRecordInMeeting();
    void onChangeWaterMarker();
    void slotTimeoutDiscussMeeting();
    // Toasts, the reconnect timeout and the raise-hand tip (roomtoasts.cpp, roomhands.cpp).
    void slotToastDelete(Toast* toast);
    void slot_RtcReconnectTimeout();
    void OnRaiseHandWgtClicked();
    void OnRaiseHandTipTimeout();
    // The minimised room (roomframe.cpp); its maximise button brings the room back.
    void slotShowMeetingRoom();
    void MinDlgClickMic(bool open);
    void MinDlgClickCamera(bool open);
    void RestoreTaskbarEntry();
    void RestartLocalPreview();
    void slotToolbarInviteClicked(bool selectPerson);  // true: the companion's contact picker
    void slotToolbarHelpClicked(bool askHelp);
    // Leaving (roomleave.cpp): the leave button, the title bar's close, the tray's exit and Esc.
    void slotToolbarMeetingClose();
    void attendeeMuteAll(bool allowAttendeeCancel);
    void attendeeCancelMuteAll();
    bool MuteAll(bool bMute, bool allowAttendeeCancel);  // false: not sent (no right, or the request failed)
    void attendeeApplySpeech();
    // The host's broadcasts about one participant's devices (2071, 2072) and everybody's microphone
    // (2141 mute all, 2140 its end), and the host's answer to this client's camera request (2167, 2168).
    void OnOpenUserMicBroadcast(const CCustomerInfo& apply_customerinfo, const CCustomerInfo& target_customerinfo,
                                bool bOpenMic);
    void OnOpenUserCameraBroadcast(const CCustomerInfo& apply_customerinfo,
                                   const CCustomerInfo& target_customerinfo, bool bOpenCamera);
    void OnCloseAllUserMic(const CCustomerInfo& custInfo);
    void OnOpenAllUserMic(const CCustomerInfo& custInfo);
    void OnApplayOpenLocalCamera(const stMsgContent* pMsgContent, bool bArgee);
    // The more menu (meetingroomdialog_actions.cpp).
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
    // Question box answers: 9 ask to speak, 10 leave, 11 end for everybody, 14 invitation to speak,
    // 24 end another's share for a share-code join, 34 the host asks to open the microphone.
    void onEndDlgMsg(int endType, int msgId);
    void onDlgLayoutSelectionOpenLayout(int mode);  // the custom-order editor (roomlayoutdialogs.cpp)
    // The child windows' remaining wiring (meetingroomdialog_childwiring.cpp).
    void onMoreVideoSetting();
    void OnForbiddenScrShot();
    void changeRecordBarWindowState();
    void slotWBBtnPressExit(QWidget* pWB);
    void slotWBBtnEndShare();
    void OnSigGroupDiscussTip();
    void OnTimeOutRtcExit();
    void slotExtendWndClicked();
    void startChangeWaterMarker();
    void OnWhiteBoardSelfClosed(int exitCode = 0, int exitStatus = 0);
    void clearWhiteboardStatus();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void on_middleLayerPostMsg(KoMsgPayload payload);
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

private:
    void BuildForm();
    void InitRoomEvents();
    void InitSDKSlotMap();
    void InitChildWindowSlotMap();

    // The concerns and their links to the room (meetingroomdialog_links.h), in construction order.
    class GroupsLink;
    RoomGroups* m_groups = nullptr;
    std::unique_ptr<RoomVideoAreaWatch> m_videoAreaWatch;  // the video area's pointer, to the caption strip too
    class DevicesLink;
    class AvTogglesLink;
    class SidePanelsLink;
    RoomPeopleArea* m_peopleArea = nullptr;
    RoomBoardBridge m_board;
    class ShareLink;
    class ShareBarsLink;
    class AnnotationLink;
    class SharingLink;
    class OtherSharesLink;
    RoomSharing* m_sharing = nullptr;
    class CaptionsLink;
    RoomCaptions* m_captions = nullptr;
    class NoticesLink;
    class CheckInLink;
    RoomCheckIn* m_checkIn = nullptr;
    class InviteLink;
    class SpeakersLink;
    class RolesLink;
    class RosterLink;
    class SettingsLink;
    Form* ui = nullptr;
    std::unique_ptr<RoomToolBar> m_toolBar;
    class HandsLink;
    class RequestsLink;
    class AttendeePanelLink;
    RoomAsks* m_asks = nullptr;
    class FrameLink;
    class MoreMenusLink;
    class GeometryLink;
    class PointerLink;
    RoomFrame* m_frame = nullptr;
    RoomIdentity m_identity;
    RoomRepaintChain* m_repaints = nullptr;
    class JoinLink;
    class LeaveLink;
    class PassageLink;
    RoomPassage* m_passage = nullptr;
    class HostActionsLink;
    class RecordingLink;
    class RtcErrorsLink;
    class StreamsLink;
    class LocalCameraLink;
    class MemberSwitchesLink;
    RoomMedia* m_media = nullptr;
    class ToastsLink;
    RoomAnnouncements* m_announce = nullptr;
    class LayoutDialogsLink;
};
