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
