#pragma once
// The microphone and camera buttons of the participant lists and tiles:
// the own ones switch the local device, another's ask the server to mute,
// invite or ask for the camera (a host's or administrator's say only), and
// the mute of everybody.
#include <QString>

#include <memory>

class CVideoCtrl;

// What the member switches need of the room around them.
class RoomMemberSwitchesHost {
public:
    virtual ~RoomMemberSwitchesHost() = default;
    // The room's passing tip, and the one over the screen.
    virtual void Tip(const QString& text) = 0;
    virtual void ScreenTip(const QString& text) = 0;
    // The room's local switches, as the tool bar uses them.
    virtual void ClickMicrophone(bool open, bool needRequest) = 0;
    virtual void ClickCamera(bool open, bool forJoin) = 0;
};

class RoomMemberSwitches {
public:
    explicit RoomMemberSwitches(std::unique_ptr<RoomMemberSwitchesHost> host);

    // Mutes (or lets speak) everybody; false when the local role may not:
    // told, nothing sent.
    bool MuteAll(bool mute, bool allowAttendeeCancel);
    // The attendee panel's mute of all, with whether attendees may unmute.
    void AttendeeMuteAll(bool allowAttendeeCancel);
    // A tile's microphone button.
    void TileMicrophoneClicked(CVideoCtrl* ctrl);
    // The lists' microphone and camera buttons of a participant.
    void ListMicrophoneClicked(CVideoCtrl* ctrl, bool open);
    void ListCameraClicked(CVideoCtrl* ctrl, bool open);

private:
    std::unique_ptr<RoomMemberSwitchesHost> m_host;
};
