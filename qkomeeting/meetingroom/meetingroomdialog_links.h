#pragma once
// What the room's concerns ask of the room: each link reaches the room's
// parts for one concern (made and owned by the room; meetingroomdialog.cpp).
#include "meetingroomdialog.h"

// The hands' (meetingroomdialog_hands.cpp).
class MeetingRoomDialog::HandsLink : public RoomHandsHost {
public:
    explicit HandsLink(MeetingRoomDialog& room) : m_room(room) {}
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override;
    void Notice(const QString& text) override;
    bool AttendeePanelOpen() const override;
    void OpenAttendeePanel(bool requestPage) override;
    QPoint AttendeeButtonAnchor() const override;
    bool ToolBarShown() const override;
    void ShowToolBar() override;
    QPoint HandUpNoticeAnchor() const override;

private:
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

// The side panel's drop menu's (meetingroomdialog_panels.cpp).
class MeetingRoomDialog::PanelDropMenuLink : public RoomPanelDropMenuHost {
public:
    explicit PanelDropMenuLink(MeetingRoomDialog& room) : m_room(room) {}
    void PopOutPanel() override;
    void ClosePanel() override;

private:
    MeetingRoomDialog& m_room;
};

// The microphone, camera and speaker switches' (meetingroomdialog_avtoggles.cpp).
class MeetingRoomDialog::AvTogglesLink : public RoomAvTogglesHost {
public:
    explicit AvTogglesLink(MeetingRoomDialog& room) : m_room(room) {}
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

// The connection-lost notice's (meetingroomdialog_events.cpp).
class MeetingRoomDialog::ToastsLink : public RoomToastsHost {
public:
    explicit ToastsLink(MeetingRoomDialog& room) : m_room(room) {}
    bool ShowsConnectionLoss() override;
    int ReconnectTimeoutSeconds() const override;
    void ReconnectTimedOut() override;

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

// The display moves' (meetingroomdialog_screenmove.cpp).
class MeetingRoomDialog::DisplayMovesLink : public RoomDisplayMovesHost {
public:
    explicit DisplayMovesLink(MeetingRoomDialog& room) : m_room(room) {}
    void FitRoomToScreen() override;
    void ShowRoomNormal() override;

private:
    MeetingRoomDialog& m_room;
};

// The join's (meetingroomdialog_join.cpp).
class MeetingRoomDialog::JoinLink : public RoomJoinHost {
public:
    explicit JoinLink(MeetingRoomDialog& room) : m_room(room) {}
    bool RoomShown() const override;
    bool RoomExiting() const override;
    bool AnswersMessage(int msg) const override;
    void HandleMessage(const KoMsgPayload& payload) override;
    void Joined(const FullCustomerInfo& joined) override;
    void AddTile(const std::string& userId, CVideoCtrl* ctrl) override;
    void TilesFilled() override;

private:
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

private:
    MeetingRoomDialog& m_room;
};
