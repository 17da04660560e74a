/*
 * Adapts MeetingRoomDialog to a set of narrow Room...Host interfaces, so code that holds only such
 * an interface can query and drive the room. A call arrives through a virtual method and the link
 * passes it on through m_room, its single piece of state. The inline bodies are plain forwards,
 * some with an argument fixed by the link, so two links that forward to the same room method
 * cannot drift apart through copies of their own. As nested classes the links may use the room's
 * private members, which keeps those members closed to the code behind the interfaces.
 */
#pragma once
// What the room's concerns ask of the room: each link reaches the room's
// parts for one concern (made and owned by the room; meetingroomdialog.cpp).
#include "meetingroomdialog.h"

// The hands' (meetingroomdialog_hands.cpp).
class MeetingRoomDialog::HandsLink : public RoomHandsHost {
public:
    // explicit keeps a room from silently turning into a link where a HandsLink is expected.
    // Construction only binds the reference, so it can happen while the room is still being built,
    // but a call has to wait until the room members it reaches exist.
    explicit HandsLink(MeetingRoomDialog& room) : m_room(room) {}
    // Several hosts declare this same call. RolesLink answers it inline with the room's
    // UpdateParticipantUI, handing over both arguments unchanged.
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override;
    void Notice(const QString& text) override;
    // const covers only the link itself. m_room is a reference, so even a const method can call
    // non-const methods of the room; the compiler will not stop a query like this one from
    // changing the room.
    bool AttendeePanelOpen() const override;
    void OpenAttendeePanel(bool requestPage) override;
    QPoint AttendeeButtonAnchor() const override;
    bool ToolBarShown() const override;
    void ShowToolBar() override;
    QPoint HandUpNoticeAnchor() const override;

private:
    // A reference cannot be null or be pointed at another room, and it makes the link impossible
    // to copy-assign. It does not keep the room alive: no call may come in after the room parts it
    // uses are destroyed. The same goes for m_room in the links below.
    MeetingRoomDialog& m_room;
};

// The requests' (meetingroomdialog_requests.cpp).
class MeetingRoomDialog::RequestsLink : public RoomRequestsHost {
public:
    explicit RequestsLink(MeetingRoomDialog& room) : m_room(room) {}
    void Tip(const QString& text) override;
    void HideToolTip() override;
    void AnnounceRequest() override;
    void SetHelpRequested(bool requested) override;
    // The record cannot be changed through this pointer, and a raw pointer does not keep it alive.
    // Code that needs the content after the call has returned must copy it.
    void GroupHelpBroadcast(const stMsgContent* record) override;
    bool IsRecording() const override;
    void StartRecording(const QString& text) override;
    void SpeakGranted() override;

private:
    MeetingRoomDialog& m_room;
};

// The attendee panel's (meetingroomdialog_panels.cpp).
class MeetingRoomDialog::AttendeePanelLink : public RoomAttendeePanelHost {
public:
    explicit AttendeePanelLink(MeetingRoomDialog& room) : m_room(room) {}
    // The settings link and the side panel link declare the same question. A change in how the
    // local role is found has to reach all three, or the windows may act on different roles.
    int LocalRole() const override;
    bool PanelFloating() const override;
    void SearchRequests(const QString& text) override;
    void RefreshRequests() override;
    void ListsRefreshed() override;
    void UpdateLockIcons() override;

private:
    MeetingRoomDialog& m_room;
};

// The device pop-ups' and device changes' (meetingroomdialog_toolbar.cpp).
class MeetingRoomDialog::DevicesLink : public RoomDevicesHost {
public:
    explicit DevicesLink(MeetingRoomDialog& room) : m_room(room) {}
    // The rectangle comes back by value, so it is the place at the moment of asking. Once the tool
    // bar has moved, a caller has to ask again.
    QRect ToolPopupRect(int ixPos, int width, int height) const override;
    void ResetToolBarArrow(Kind kind) override;
    void SetDevicePresent(Kind kind, bool present) override;
    void Tip(const QString& text) override;
    void OpenSettings(Kind kind) override;
    bool SettingsChangedDevice(Kind kind) const override;
    void SpeakersChanged() override;
    void SetLocalCamera(bool open) override;
    void EndOwnShare(const QString& tip) override;

private:
    MeetingRoomDialog& m_room;
};

// The share bars' (meetingroomdialog_sharebars.cpp).
class MeetingRoomDialog::ShareBarsLink : public RoomShareBarsHost {
public:
    explicit ShareBarsLink(MeetingRoomDialog& room) : m_room(room) {}
    void OpenRequests() override;
    ToolBarMoreWidget* MorePanel() override;
    QWidget* TitleBar() const override;

private:
    MeetingRoomDialog& m_room;
};

// The own share's (meetingroomdialog_share.cpp).
class MeetingRoomDialog::ShareLink : public RoomShareHost {
public:
    explicit ShareLink(MeetingRoomDialog& room) : m_room(room) {}
    void Tip(const QString& text) override;
    void SetExitMessage(const QString& text) override;
    void ExitMeeting(int reason) override;
    void ToolBarSharing(bool sharing) override;
    void ResetShareButton() override;
    void SetShareApplyFlag(bool granted) override;
    // Takes the wanted state and is not a toggle, so the caller need not know the current layout.
    // JoinLink declares the same call, which gives the join its own way to the share layout.
    void LayoutForShare(bool sharing) override;
    void HideToolBar() override;
    void MinimizeRoom() override;
    void BringRoomBack() override;
    void LeaveFullScreen() override;
    void DockPanels() override;
    void CloseOtherShare() override;
    void EndBoard() override;
    void CancelDelayedBoardShow() override;
    void CaptureStarted() override;
    void CloseCamera() override;
    void HideToolTip() override;
    void UncheckShare() override;

private:
    MeetingRoomDialog& m_room;
};

// The sharing area's (meetingroomdialog_share.cpp).
class MeetingRoomDialog::SharingLink : public RoomSharingHost {
public:
    explicit SharingLink(MeetingRoomDialog& room) : m_room(room) {}
    // Asks the board at each call and stores nothing, so the answer cannot go stale between the
    // board's end and the next question.
    bool BoardRunning() const override { return m_room.m_board.IsWhiteboardRunning(); }
    // OtherSharesLink::EndBoard forwards to the same board method. Both routes must keep ending
    // the board alike, whichever concern asks for it.
    void EndBoard() override { m_room.m_board.TerminateProcessShareBoard(); }
    void OtherScreenShareEnded(const stMsgContent* record, uintptr_t noTip) override;
    QWidget* ToolBar() const override;

private:
    MeetingRoomDialog& m_room;
};

// Other participants' shares' (meetingroomdialog_share.cpp).
class MeetingRoomDialog::OtherSharesLink : public RoomOtherSharesHost {
public:
    explicit OtherSharesLink(MeetingRoomDialog& room) : m_room(room) {}
    void Tip(const QString& text) override;
    void EndNotice(const QString& text) override;
    // Names are looked up through the room at each call, so the share code needs no name list of
    // its own to keep up to date.
    QString DisplayName(const std::string& userId) const override { return m_room.GetUserDisplayName(userId); }
    int RoleOf(const std::string& userId) const override { return m_room.GetUserRoleByUserID(userId); }
    // emit is only a marker in Qt; this is an ordinary call of the room's signal. Slots connected
    // directly in the same thread run before this method returns, queued ones later from the event
    // loop, so a caller must not assume that all listeners have finished.
    void WatermarkChanged() override { emit m_room.sigStartChangeWaterMarker(); }
    void EndBoard() override { m_room.m_board.TerminateProcessShareBoard(); }
    // The callable is taken by value and moved on, so what it captured goes to the board without a
    // further copy, and the parameter must not be used after the move. If it runs once the calling
    // function has returned, locals captured by reference would dangle; capture them by value. For
    // ms = 500 the board receives DelayShow(500, show).
    void DelayBoardShow(int ms, std::function<void()> show) override { m_room.m_board.DelayShow(ms, std::move(show)); }
    void MinimizeForBoard() override;
    QWidget* VideoArea() const override;
    void ToolBarSharing(bool sharing) override;

private:
    MeetingRoomDialog& m_room;
};

// The annotation's (meetingroomdialog_annotation.cpp).
class MeetingRoomDialog::AnnotationLink : public RoomAnnotationHost {
public:
    explicit AnnotationLink(MeetingRoomDialog& room) : m_room(room) {}
    // Separate from BoardAnnotates below: this one asks whether the board runs, the other whether
    // it is the annotating one. The two come from different board queries, so one answer should
    // not be taken for the other.
    bool BoardRunning() const override { return m_room.m_board.IsWhiteboardRunning(); }
    bool BoardAnnotates() const override { return m_room.m_board.IsBoardAnnotate(); }
    // The fixed true is what sets this start apart; the interface gives the caller no way to start
    // the board with false.
    void StartBoardNote() override { m_room.m_board.StartupWhiteBoard(true); }
    // Enters the board at its second start step, whereas StartBoardNote goes through
    // StartupWhiteBoard. The two are not interchangeable, since this one does not pass through the
    // first entry point.
    void ContinueBoard() override { m_room.m_board.StartupWhiteBoardExeStep2(); }
    // Hands out the board's own link as a plain pointer. Fetch it when it is needed; a stored copy
    // would not follow the board if its link changed.
    WhiteboardHostLink* BoardLink() const override { return m_room.m_board.Link(); }
    // Compares against a position given earlier and moves nothing; the move is MoveBoardToolBar.
    // Both take the bottom coordinate, so a caller should pass the same value to the test and to
    // the move.
    bool BoardToolBarToldAt(int bottom) const override { return m_room.m_board.IsToolBarToldAt(bottom); }
    void MoveBoardToolBar(int bottom) override { m_room.m_board.KoBoard_MoveToolBar(bottom); }
    void ShowBoardCanvas(bool show) override { m_room.m_board.ShowCanvasWnd(show); }
    const QWidget* ToolBar() const override;

private:
    MeetingRoomDialog& m_room;
};

// The layout dialogs' (meetingroomdialog_wiring.cpp).
class MeetingRoomDialog::LayoutDialogsLink : public RoomLayoutDialogsHost {
public:
    explicit LayoutDialogsLink(MeetingRoomDialog& room) : m_room(room) {}
    void HideToolTip() override;
    void AttachPopupToShare(QWidget* popup) override;
    void LayoutModeChanged() override;
    bool DockedPanelShown() const override;
    void PopOutDockedPanel() override;
    void Notice(const QString& text) override;

private:
    MeetingRoomDialog& m_room;
};

// The microphone, camera and speaker switches' (meetingroomdialog_avtoggles.cpp).
class MeetingRoomDialog::AvTogglesLink : public RoomAvTogglesHost {
public:
    explicit AvTogglesLink(MeetingRoomDialog& room) : m_room(room) {}
    // This and the two queries below are separate conditions, and each has its own answer. None of
    // them takes an argument, so they speak of the local user's present situation and should be
    // asked again for each switch.
    bool MayOpenCameraAlone() const override;
    bool SpeechNeedsRequest() const override;
    bool CameraTakenByHdmiShare() const override;
    void Notice(const QString& text) override;
    void HideToolTip() override;
    void ShowMinCamera(bool on) override;
    void ShowMinMicrophone(bool on) override;
    void SetLocalCamera(bool open) override;
    void AskToOpenCamera() override;
    void AskToSpeak() override;
    void DropSpeechQuestion() override;
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override;
    void MicrophoneClosed() override;
    void SetSpeaker(bool open) override;
    void StopLocalPreview() override;
    void ShowPermissionBox(bool microphone) override;

private:
    MeetingRoomDialog& m_room;
};

// The engine's errors' (meetingroomdialog_rtcerrors.cpp).
class MeetingRoomDialog::RtcErrorsLink final : public RoomRtcErrorsHost {
public:
    explicit RtcErrorsLink(MeetingRoomDialog& room) : m_room(room) {}
    void Tip(const QString& text) override;
    void EngineTip(const QString& text) override;
    bool HasCamera() const override;
    bool HasMicrophone() const override;
    // Not an overload of AvTogglesLink::StopLocalPreview(), which takes no flag. The two belong to
    // unrelated interfaces, so changing one signature leaves the other as it is and the compiler
    // will not point out the second place.
    void StopLocalPreview(bool report) override;
    void EngineClosedCamera() override;
    void EngineClosedMicrophone() override;
    void AskAboutMicrophoneFault() override;
    void RefuseMicrophoneLater() override;
    void RefuseCameraLater() override;
    void AudioFailed() override;
    void CloseMicrophoneAsShareBar() override;
    void CloseCameraAsShareBar() override;
    void BrokenBox(int kind, const QString& text) override;
    void StopOwnShare() override;
    void SharedWindowClosed() override;
    void ShareAudioFailed() override;
    void ChatTip(const QString& text) override;
    void RecordingStopped() override;
    void AskToLowerShareResolution() override;

private:
    MeetingRoomDialog& m_room;
};

// The stream reports' (meetingroomdialog_stats.cpp).
class MeetingRoomDialog::StreamsLink final : public RoomStreamsHost {
public:
    explicit StreamsLink(MeetingRoomDialog& room) : m_room(room) {}
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override;
    void ShowMinMicrophone(bool on) override;
    // Returns a reference and no copy: changes made through it land in the object it refers to,
    // and it must not be kept beyond that object's life.
    RoomPeople& People() override;
    void RefreshQos() override;
    void RefreshNetInfo() override;

private:
    MeetingRoomDialog& m_room;
};

// The local camera's (meetingroomdialog_avtoggles.cpp).
class MeetingRoomDialog::LocalCameraLink final : public RoomLocalCameraHost {
public:
    explicit LocalCameraLink(MeetingRoomDialog& room) : m_room(room) {}
    void ShowMinCamera(bool on) override;
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override;
    void ClickSpeaker(bool open) override;
    // The second flag differs from the one of ClickMicrophone below: forJoin here, needRequest
    // there. Both are bool, so a mix-up compiles without a word. ClickCamera(true, false) reads as
    // open, not for the join; ClickMicrophone(true, false) as open, without a request.
    void ClickCamera(bool open, bool forJoin) override;
    void ClickMicrophone(bool open, bool needRequest) override;
    void OpenMicrophoneForJoin() override;
    void Tip(const QString& text) override;
    void ChatTip(const QString& text) override;
    void HideToolTip() override;
    int UserRole(const CCustomerInfo& info) const override;

private:
    MeetingRoomDialog& m_room;
};

// The members' switches' (meetingroomdialog_avtoggles.cpp).
class MeetingRoomDialog::MemberSwitchesLink final : public RoomMemberSwitchesHost {
public:
    explicit MemberSwitchesLink(MeetingRoomDialog& room) : m_room(room) {}
    void Tip(const QString& text) override;
    void ScreenTip(const QString& text) override;
    void ClickMicrophone(bool open, bool needRequest) override;
    void ClickCamera(bool open, bool forJoin) override;

private:
    MeetingRoomDialog& m_room;
};

// The connection-lost notice's (meetingroomdialog_events.cpp).
class MeetingRoomDialog::ToastsLink : public RoomToastsHost {
public:
    explicit ToastsLink(MeetingRoomDialog& room) : m_room(room) {}
    // Not const, although it returns a bool, so the interface does not promise a mere lookup. Do
    // not add extra calls as if they had no effect.
    bool ShowsConnectionLoss() override;
    // Counted in seconds, while the delays elsewhere in these links are in milliseconds. A value
    // of 30 here equals 30000 for a call such as AnnotationFollowRoom.
    int ReconnectTimeoutSeconds() const override;
    void ReconnectTimedOut() override;

private:
    MeetingRoomDialog& m_room;
};

// The meeting-wide settings notices' (meetingroomdialog_broadcasts.cpp).
class MeetingRoomDialog::NoticesLink final : public RoomNoticesHost {
public:
    explicit NoticesLink(MeetingRoomDialog& room) : m_room(room) {}
    void Notice(const QString& text) override;
    void DropApplySpeechQuestion() override;
    void PasswordChanged(const QString& password) override;
    void RefreshSettingsPage(int msg) override;

private:
    MeetingRoomDialog& m_room;
};

// The local recording's (meetingroomdialog_childwiring.cpp).
class MeetingRoomDialog::RecordingLink : public RoomRecordingHost {
public:
    explicit RecordingLink(MeetingRoomDialog& room) : m_room(room) {}
    bool MayRecord() const override;
    void Tip(const QString& text) override;
    void RecordingChanged() override;
    // Returned by value, so the caller holds a snapshot; later moves of the room do not show in
    // it.
    RecordBarSurroundings BarSurroundings() const override;

private:
    MeetingRoomDialog& m_room;
};

// The settings windows' (meetingroomdialog_settings.cpp).
class MeetingRoomDialog::SettingsLink : public RoomSettingsDialogsHost {
public:
    explicit SettingsLink(MeetingRoomDialog& room) : m_room(room) {}
    void AttachToShare(QWidget* window) override;
    int LocalRole() const override;
    bool IsUserLogon() const override;

private:
    MeetingRoomDialog& m_room;
};

// The frame's (meetingroomdialog_tags.cpp).
class MeetingRoomDialog::FrameLink : public RoomFrameHost {
public:
    explicit FrameLink(MeetingRoomDialog& room) : m_room(room) {}
    QWidget* SignInTag() const override;
    int ShownTitleBarHeight() const override;
    void PlaceOtherTipBar() override;
    void ToggleFullScreen() override;

private:
    MeetingRoomDialog& m_room;
};

// The geometry's (meetingroomdialog_geometry.cpp).
class MeetingRoomDialog::GeometryLink : public RoomGeometryHost {
public:
    explicit GeometryLink(MeetingRoomDialog& room) : m_room(room) {}
    // Three ints in a row accept each other's values without a compile error. Check the order at
    // each call: order mode, switch mode, requested windows.
    void OrderFloatWindow(int orderMode, int switchMode, int requestWindows, bool isPopup) override;
    void PlaceHandUpNotice() override;
    void FollowToolBar(const QPoint& attendeeButton) override;
    void ForgetSideWidening() override;
    QWidget* CaptionPanel() const override;
    QWidget* CaptionSideWindow() const override;
    void UpdateCaptionPanel() override;
    void KeepNoteBoardPos() override;
    void AnnotationFollowRoom(int delayMs) override;
    void PlaceRecordBar() override;
    void BoardQueryOpen() override;
    bool IsDualScreenShare() const override;
    void ShowMinimized() override;
    void ReplayHeldMessages() override;

private:
    MeetingRoomDialog& m_room;
};

// The pointer's (meetingroomdialog_input.cpp).
class MeetingRoomDialog::PointerLink : public RoomPointerHost {
public:
    explicit PointerLink(MeetingRoomDialog& room) : m_room(room) {}
    bool DragFloatingPanel(QMouseEvent* event) override;
    bool ShutDropMenuOnPress(const QPoint& global) override;
    bool AnyListShown() const override;
    void HideHandTipWithBars() override;
    void KeepNoteBoardPos() override;
    void HideToolTip() override;

private:
    MeetingRoomDialog& m_room;
};

// The more menus' (meetingroomdialog_tags.cpp).
class MeetingRoomDialog::MoreMenusLink : public RoomMoreMenusHost {
public:
    explicit MoreMenusLink(MeetingRoomDialog& room) : m_room(room) {}
    void WirePanel(ToolBarMoreWidget* panel) override;
    void WireMenu(MoreMenuWidget* menu) override;

private:
    MeetingRoomDialog& m_room;
};

// The join's (meetingroomdialog_join.cpp).
class MeetingRoomDialog::JoinLink : public RoomJoinHost {
public:
    explicit JoinLink(MeetingRoomDialog& room) : m_room(room) {}
    bool RoomShown() const override;
    bool RoomExiting() const override;
    // Tests by message number alone; the payload goes to HandleMessage in a call of its own. Keep
    // the two in step when a message is added, so that what is claimed here is also handled there.
    bool AnswersMessage(int msg) const override;
    void HandleMessage(const KoMsgPayload& payload) override;
    void Joined(const FullCustomerInfo& joined) override;
    void AddTile(const std::string& userId, CVideoCtrl* ctrl) override;
    void TilesFilled() override;
    // Gives access to the identity object itself, so what is written through the reference is seen
    // by others who use that object. CurrentGroupRoom, by contrast, returns a value, and changing
    // that value affects only the caller's copy.
    RoomIdentity& Identity() override;
    void SetDualScreen(bool dual) override;
    void ShowMeetingNumber(const QString& number) override;
    void InitSubtitleSlots() override;
    void CentreNormalGeometry() override;
    void InitChildDialogs() override;
    void InitRoomSlots() override;
    void NotifyLocalDevices() override;
    void FloatToolbarForBoard() override;
    void ForgetLoss() override;
    void ShowAttendeeTotal(const QString& text, bool panelTitleToo) override;
    void RefreshChatTargets() override;
    void ToolbarForJoin() override;
    void AnnounceDevicesInUse() override;
    void UpdateAttendeeTabCounts() override;
    void RefreshInviteLink() override;
    void SetMeetingTitle(const QString& title) override;
    DiscussRoomInfo CurrentGroupRoom() const override;
    void DiscussCount(bool run) override;
    void StartLocalDevices() override;
    // Three bools in the order microphone, speaker, camera. SetDevicePresence(true, false, true)
    // therefore means that microphone and camera are there and the speaker is not; swapped
    // arguments would still compile.
    void SetDevicePresence(bool mic, bool speaker, bool camera) override;
    void LayoutForShare(bool sharing) override;
    void InitCaptureDevices() override;
    void LookAt(CVideoCtrl* ctrl) override;
    void StartShareCodeShare() override;
    void NoticeMissingDevicesAtEntry() override;
    void SwitchMinutesForHost() override;
    bool SpeakerOpen() const override;
    void ClickCamera(bool open, bool forJoin) override;
    void ClickMic(bool open, bool needRequest) override;
    void ToolbarMic(bool open) override;
    void Tip(const QString& text) override;
    void ToolbarGroupState(bool inGroup) override;
    void GroupRejoined(const std::string& roomId) override;
    void HideToolbarTips() override;
    void ShowDiscussHelpTip() override;
    void FinishRecordingForGroupRoom() override;
    void HideCheckInTag() override;
    void FollowNewRole(CVideoCtrl* me) override;
    // The result is handed over by value and belongs to the caller. The method is not const, so it
    // should not be repeated as though it were a plain lookup.
    RoomPeople::Replay TakeReplay(const std::string& userId) override;
    void VideoAvailable(const std::string& userId) override;
    void AudioAvailable(const std::string& userId) override;
    // Audio comes before video, the same order as RosterLink::UserStreamAvailable. The single
    // calls above it name video first, which makes the two flags easy to swap.
    void StreamAvailable(const std::string& userId, bool audio, bool video) override;
    bool HasShareView(const std::string& shareTile) const override;
    void CloseShareView() override;
    void HideBoard() override;
    void RemoveTile(const std::string& userId) override;
    // Here the caller chooses the delay. SidePanelsLink offers the same restart without a
    // parameter and fixes the delay to RoomAttendeePanel::kRefreshMs.
    void RestartAttendeeRefresh(int ms) override;
    void RefreshWatermarkRows() override;

private:
    MeetingRoomDialog& m_room;
};

// Leaving's (meetingroomdialog_leave.cpp).
class MeetingRoomDialog::LeaveLink final : public RoomLeaveHost {
public:
    explicit LeaveLink(MeetingRoomDialog& room) : m_room(room) {}
    // Standing is found here through the class scope. In a definition outside the class the return
    // type stands before that scope is entered, so there it needs its qualified name.
    Standing LeaveStanding() const override;
    void Exit(int reason) override;
    void RequestEndMeeting() override;
    void AskToLeave() override;
    void AskToEndForAll() override;
    void PrepareBox(QWidget* box) override;
    bool SendReturnToMain() override;
    void ReturnedToMain() override;
    void OpenAudioSettings() override;
    void OpenVideoSettings() override;
    void RequestSpeech() override;
    void Announce(const QString& text) override;
    // One method carries both answers, so a refusal has to be sent as false. Leaving the call out
    // is not the same as refusing.
    void AnswerInviteSpeak(bool accepted) override;
    void AnswerEndOtherShare(bool accepted) override;
    void ClickMic(bool open, bool needRequest) override;

private:
    MeetingRoomDialog& m_room;
};

// The exit's steps (meetingroomdialog_leave.cpp).
class MeetingRoomDialog::PassageLink final : public RoomPassageHost {
public:
    explicit PassageLink(MeetingRoomDialog& room) : m_room(room) {}
    void LeaveMeeting(int reason) override;
    void LeaveRtcForSwitch() override;
    void CloseQuestionBoxes() override;
    // Takes the record by value, so the call has its own copy of the handle for as long as it
    // runs, even if the caller drops its own meanwhile.
    void ReEnter(SharedEventRecord record) override;
    void Close(int exitCode) override;
    void CloseOwnShareForEnd() override;
    void RemoveParticipant(const std::string& userId) override;

private:
    // The shares of this client and the one watched end with the meeting.
    void EndShares();

    // EndShares above overrides nothing and is private, so code that holds a RoomPassageHost
    // cannot call it; only this class's own steps can.
    MeetingRoomDialog& m_room;
};

// The host actions' (meetingroomdialog_broadcasts.cpp).
class MeetingRoomDialog::HostActionsLink : public RoomHostActionsHost {
public:
    explicit HostActionsLink(MeetingRoomDialog& room) : m_room(room) {}
    void Notice(const QString& text) override;
    void HideToolTip() override;
    void CloseCameraForHost() override;
    void OpenCamera() override;
    void OpenMic() override;
    QString DisplayName(const std::string& userId) const override;
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override;
    // The flags are open and then needRequest, the same order as in the other links' microphone
    // calls. SwitchMicrophone(false, true) means close, with the request flag set.
    void SwitchMicrophone(bool open, bool needRequest) override;
    void SetLocalCamera(bool open) override;

private:
    MeetingRoomDialog& m_room;
};

// The invitation's (meetingroomdialog_invite.cpp).
class MeetingRoomDialog::InviteLink : public RoomInviteHost {
public:
    explicit InviteLink(MeetingRoomDialog& room) : m_room(room) {}
    QString MeetingNumber() const override;
    QString ChangedTheme() const override;
    void AttachPopupToShare(QWidget* popup) override;
    void HideToolTip() override;
    void UncheckInviteButton() override;
    void MakeRoomForPicker() override;
    // A std::string, unlike the two QString answers above: group ids also travel as std::string in
    // GroupsLink::RequestGroupRoom, so an id can be passed on there without conversion.
    std::string DiscussionGroupId() const override;

private:
    MeetingRoomDialog& m_room;
};

// The roles' (meetingroomdialog_roles.cpp).
class MeetingRoomDialog::RolesLink : public RoomRolesHost {
public:
    explicit RolesLink(MeetingRoomDialog& room) : m_room(room) {}
    // Passes the change on synchronously; the room's update has been called by the time the roles
    // code goes on.
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override { m_room.UpdateParticipantUI(ctrl, kind); }
    ChatWidget* ChatView() const override;
    ToolBarWidget* ToolBar() const override { return m_room.GetToolBar(); }
    // Goes through the room's tool bar microphone slot and does not touch the microphone by
    // itself, so whatever that slot does for a click happens here too. The first argument, false,
    // is what makes it a close.
    void CloseLocalMic() override { m_room.slotToolbarClickMic(false, true); }
    bool InRunningDiscussion(const std::string& userId) const override;

private:
    MeetingRoomDialog& m_room;
};

// The roster's (meetingroomdialog_people.cpp, the more menu meetingroomdialog_actions.cpp).
class MeetingRoomDialog::RosterLink : public RoomRosterHost {
public:
    explicit RosterLink(MeetingRoomDialog& room) : m_room(room) {}
    bool HoldJoin(const FullCustomerInfo& joined) override;
    bool ReturnsAfterRejoin(const std::string& userId) override;
    // The link fixes the flag to true, so this route can only report video as available. The
    // roster cannot withdraw video through it; UserAudioAvailable below works the same way.
    void UserVideoAvailable(const std::string& userId) override { m_room.OnUserVideoAvailable(userId, true); }
    void UserAudioAvailable(const std::string& userId) override { m_room.OnUserAudioAvailable(userId, true); }
    void UserStreamAvailable(const std::string& userId, bool audio, bool video) override
    {
        // Unlike the two calls above, both flags come from the caller and can be false. A user
        // with sound but no picture goes on as (userId, true, false).
        m_room.OnUserStreamAvailable(userId, audio, video);
    }
    bool AnyHandRaised() const override { return m_room.IsAnyHandRaised(); }
    void HideRaiseHandTip() override { m_room.HideRaiseHandTip(); }
    void RefreshQos() override;
    void RefreshQosView() override;
    void UpdateHostOnlyItems(int role) override;
    ToolBarWidget* ToolBar() const override { return m_room.GetToolBar(); }
    bool TellBoardNickname(const QString& nickname) override;
    void Tip(const QString& text) override;
    // Calls the slot directly, so the room's polling step runs within this call and the roster
    // continues only after it returns.
    void PollingPeriodEnded() override { m_room.slotTimeoutPoolVideo(); }
    // The info is a non-const reference: the caller must pass a named object and has to expect
    // that its fields may differ afterwards.
    void ShowMoreMenu(MORE_MENU_CONTACT_INFO& info) override;

private:
    MeetingRoomDialog& m_room;
};

// The speakers' (meetingroomdialog_focus.cpp).
class MeetingRoomDialog::SpeakersLink : public RoomSpeakersHost {
public:
    explicit SpeakersLink(MeetingRoomDialog& room) : m_room(room) {}
    bool IsVoiceActivateUsable() const override;
    // Takes the id as QString, while the other links in this header pass user ids as std::string.
    // Convert when an id crosses between them.
    void VoiceActivateUser(const QString& userId) override;
    // A 64-bit count, since milliseconds soon outgrow an int: the signed 32-bit limit of
    // 2147483647 ms is reached in under 25 days.
    void ReportSeenAt(qint64 nowMs) override;

private:
    MeetingRoomDialog& m_room;
};

// The side panel's (meetingroomdialog_panels.cpp).
class MeetingRoomDialog::SidePanelsLink : public RoomSidePanelsHost {
public:
    explicit SidePanelsLink(MeetingRoomDialog& room) : m_room(room) {}
    // Reads the limit from the frame at each call, as the two window state queries below do.
    // m_frame is dereferenced without a test, so the frame has to exist before the side panel
    // asks.
    int MinRoomWidth() const override { return m_room.m_frame->MinWidth(); }
    bool RoomMaximized() const override { return m_room.m_frame->Window().IsMaximized(); }
    bool RoomFullScreen() const override { return m_room.m_frame->Window().IsFullScreen(); }
    bool ShareRunning() const override;
    bool OtherShareBoard() const override;
    QRect AvailableRect() const override;
    QRect DesktopRect() const override;
    int LocalRole() const override;
    bool ChatAppMeeting() const override;
    int AttendeeCount() const override;
    bool MeetingLocked() const override;
    QWidget* CaptionPanel() const override;
    // The second argument is fixed to false, so the side panel decides only whether the panel
    // shows and cannot ask for the other variant.
    void ShowCaptionPanel(bool show) override { m_room.ShowCaptionPanel(show, false); }
    bool SideWndShown() const override;
    void TabChanging(QWidget* panel, bool open) override;
    void RoomWidening() override;
    void SetToolBarChecks(bool attendee, bool chat) override;
    void ToolBarAttendeeUnchecked() override;
    void HideInviteTip() override;
    void UpdateToolBarAttendeeCount() override;
    void HideToolTip() override { m_room.hideToolTip(); }
    void AttendeePageShown(int page) override;
    // Reaches through m_asks to the requests, so m_asks must be set by then. The same holds for
    // m_peopleArea in RefreshChatTargets below.
    void RefreshRequests() override { m_room.m_asks->Requests().Refresh(); }
    // The interval comes from the attendee panel's own constant, so a change there takes effect
    // here without an edit.
    void RestartAttendeeRefresh() override { m_room.RestartFreshAttendeeTimer(RoomAttendeePanel::kRefreshMs); }
    void ChatPlaced(bool floating) override;
    void ChatFollowsPanel(QWidget* panel) override;
    void RefreshChatTargets() override { m_room.m_peopleArea->RefreshChatTargets(); }
    void RestorePopupAfterShare(QWidget* popup) override { m_room.RestorePopupAfterShare(popup); }

private:
    MeetingRoomDialog& m_room;
};

// The captions' (meetingroomdialog_captions.cpp).
class MeetingRoomDialog::CaptionsLink final : public RoomCaptionsHost {
public:
    explicit CaptionsLink(MeetingRoomDialog& room) : m_room(room) {}
    bool RoomFixed() const override;
    int ScreenMode() const override;
    void ClosePanelsForColumn() override;
    void WidenRoomForColumn(bool widen) override;
    bool LocalMicOpen() const override;
    DlgV2SubtitleArea* CaptionStrip() const override;
    void CreateCaptionStrip() override;
    bool TranslationRight() const override;
    // The second argument is always true on this route; the captions code chooses only between
    // showing and hiding.
    void ResizeRoomForSideWnd(bool show) override { m_room.ResizeRoomForSideWnd(show, true); }

private:
    MeetingRoomDialog& m_room;
};

// The sign-in's (meetingroomdialog_checkin.cpp).
class MeetingRoomDialog::CheckInLink final : public RoomCheckInHost {
public:
    explicit CheckInLink(MeetingRoomDialog& room) : m_room(room) {}
    State CheckInState() const override;
    void SendCheckIn(const std::string& code, const std::string& name) override;
    void OpenCheckInWindow() override;
    void LayOutTags() override;

private:
    MeetingRoomDialog& m_room;
};

// The discussion groups' and the room's clocks' (meetingroomdialog_groups.cpp).
class MeetingRoomDialog::GroupsLink final : public RoomGroupsHost {
public:
    explicit GroupsLink(MeetingRoomDialog& room) : m_room(room) {}
    void PrepareWindow(QWidget* window) override;
    // geometry() leaves out the window frame, so this is the centre of the client area. QRect
    // rounds by its inclusive edges: a room at (100, 100) sized 800 x 600 has right 899 and bottom
    // 699, which gives (499, 399), not (500, 400).
    QPoint RoomCentre() const override { return m_room.geometry().center(); }
    void RequestGroupRoom(const std::string& groupId) override;
    bool InGroupDiscussion() const override;
    void DiscussionEnded() override;
    void GroupRoomFound() override;
    // Runs the room's meeting timer handler directly, so its work is done within the tick and a
    // slow handler holds up the clock that called it.
    void MeetingTick() override { m_room.on_MeetingTimer(); }

private:
    MeetingRoomDialog& m_room;
};
