#pragma once
// The local camera as the engine runs it, and the local devices at the
// start of a call: the preview started and stopped, restarted after a
// device change, the join's first camera, microphone and speaker, this
// client's device presence for the others, and the host's answer to a
// request to open the camera.
#include <KoMTGSignalV103/IMTGSignal.h>

#include <QString>

#include <memory>

class CVideoCtrl;
struct stMsgContent;

// What the local camera needs of the room around it.
class RoomLocalCameraHost {
public:
    virtual ~RoomLocalCameraHost() = default;
    virtual void ShowMinCamera(bool on) = 0;
    // The tool bar, the lists and the tile follow a participant (the room's
    // kinds: 5 camera, 6 lists).
    virtual void ParticipantChanged(CVideoCtrl* ctrl, int kind) = 0;
    // The room's switches, as the tool bar uses them.
    virtual void ClickSpeaker(bool open) = 0;
    virtual void ClickCamera(bool open, bool forJoin) = 0;
    virtual void ClickMicrophone(bool open, bool needRequest) = 0;
    // The join's own rules for the microphone.
    virtual void OpenMicrophoneForJoin() = 0;
    // The room's passing tip; the same over the room and its chat.
    virtual void Tip(const QString& text) = 0;
    virtual void ChatTip(const QString& text) = 0;
    virtual void HideToolTip() = 0;
    // 0 none, 1 host, 2 administrator, 3 others.
    virtual int UserRole(const CCustomerInfo& info) const = 0;
};

class RoomLocalCamera {
public:
    explicit RoomLocalCamera(std::unique_ptr<RoomLocalCameraHost> host);

    // Starts or stops the local camera and everything that shows it.
    void SetCameraOn(bool open);
    // An open camera starts again on the chosen device.
    void RestartPreview();
    // The join's devices: the speaker on, then the camera and microphone
    // by the way of joining and the meeting's rules.
    void OpenForJoin();
    // Tells the others (and the local participant) which devices the
    // engine lists.
    void NotifyDevicePresence();
    // The host's or administrator's answer to this client's request.
    void OnCameraRequestAnswered(const stMsgContent* record, bool agreed);

private:
    std::unique_ptr<RoomLocalCameraHost> m_host;
};
