#pragma once
// The local microphone, camera and speaker switches of the room: who may
// open what alone, the questions asked instead, and the minimised window's
// buttons kept in step with what actually happened.
#include <QString>

#include <memory>

class CVideoCtrl;

// What the switches need of the room around them.
class RoomAvTogglesHost {
public:
    virtual ~RoomAvTogglesHost() = default;
    // The meeting's rules for attendees: opening the camera alone, and
    // unmuting without asking to speak.
    virtual bool MayOpenCameraAlone() const = 0;
    virtual bool SpeechNeedsRequest() const = 0;
    // The chosen camera is the device an HDMI share is capturing.
    virtual bool CameraTakenByHdmiShare() const = 0;
    virtual void Notice(const QString& text) = 0;
    virtual void HideToolTip() = 0;
    // The minimised window's two buttons.
    virtual void ShowMinCamera(bool on) = 0;
    virtual void ShowMinMicrophone(bool on) = 0;
    // Starts or stops the local camera and everything that shows it.
    virtual void SetLocalCamera(bool open) = 0;
    // Asks whether to request the host's consent for the camera.
    virtual void AskToOpenCamera() = 0;
    // Keeps the microphone closed and asks whether to request to speak.
    virtual void AskToSpeak() = 0;
    virtual void DropSpeechQuestion() = 0;
    // The tool bar, the lists and the tile follow a participant (the room's
    // kinds: 2 video, 4 tool bar, 6 lists).
    virtual void ParticipantChanged(CVideoCtrl* ctrl, int kind) = 0;
    // The local microphone closed: the ask-to-speak entry may show again.
    virtual void MicrophoneClosed() = 0;
    // The engine's speaker and the tool bar's speaker button.
    virtual void SetSpeaker(bool open) = 0;
    // The engine stops the local preview after the system refused the camera.
    virtual void StopLocalPreview() = 0;
    // Tells where the system allows the device; one box of each kind at a time.
    virtual void ShowPermissionBox(bool microphone) = 0;
};

class RoomAvToggles {
public:
    explicit RoomAvToggles(std::unique_ptr<RoomAvTogglesHost> host);

    // bForJoin: asked for by the join, which needs no consent.
    void ClickCamera(bool open, bool forJoin);
    // needRequest: a user's click, which the meeting may make a request.
    void ClickMicrophone(bool open, bool needRequest);
    void ClickSpeaker(bool open);

    // The engine closed a local device (it failed): the participant's mark,
    // the tool bar, the lists and the tile follow.
    void EngineClosedMicrophone();
    void EngineClosedCamera();
    // The system refuses the device: it closes, and the user is told where
    // to allow it.
    void MicrophoneRefused();
    void CameraRefused();

    // The question whether to ask to speak holds only while the meeting
    // keeps this attendee muted; it goes once that no longer applies.
    static void DropApplySpeechQuestion();

private:
    std::unique_ptr<RoomAvTogglesHost> m_host;
};
