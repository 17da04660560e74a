#pragma once
// The RTC engine's errors and warnings and what the room does about each:
// one table from the engine's code to the room's steps.
#include <QString>

#include <memory>

// What the engine's errors need of the room around them.
class RoomRtcErrorsHost {
public:
    virtual ~RoomRtcErrorsHost() = default;
    // The room's passing tip, and the engine's own word over the screen.
    virtual void Tip(const QString& text) = 0;
    virtual void EngineTip(const QString& text) = 0;
    virtual bool HasCamera() const = 0;
    virtual bool HasMicrophone() const = 0;
    // `report`: a participant with a tile tells the server.
    virtual void StopLocalPreview(bool report) = 0;
    // The switches follow a device the engine closed.
    virtual void EngineClosedCamera() = 0;
    virtual void EngineClosedMicrophone() = 0;
    // The box of a faulty microphone; its "设置" opens the audio settings.
    virtual void AskAboutMicrophoneFault() = 0;
    // The system refused the device: told a moment later.
    virtual void RefuseMicrophoneLater() = 0;
    virtual void RefuseCameraLater() = 0;
    // The client-wide word that the audio failed.
    virtual void AudioFailed() = 0;
    // The share tool bar's own buttons, pressed to close the device.
    virtual void CloseMicrophoneAsShareBar() = 0;
    virtual void CloseCameraAsShareBar() = 0;
    // The box of a call part that broke (kind 0 video, 1 audio, 2 share).
    virtual void BrokenBox(int kind, const QString& text) = 0;
    virtual void StopOwnShare() = 0;
    virtual void SharedWindowClosed() = 0;
    virtual void ShareAudioFailed() = 0;
    // The warnings': a tip over the room and its chat, the recording's end
    // by the engine, the question whether to lower the share's resolution.
    virtual void ChatTip(const QString& text) = 0;
    virtual void RecordingStopped() = 0;
    virtual void AskToLowerShareResolution() = 0;
};

class RoomRtcErrors {
public:
    explicit RoomRtcErrors(std::unique_ptr<RoomRtcErrorsHost> host);

    // The engine's error `code` (its own `text` only logged); always 0.
    int OnError(int code, const QString& text);
    int OnWarning(int code, const QString& text);

private:
    using Step = void (RoomRtcErrors::*)(int code);
    struct Row {
        int code;
        Step step;
    };
    static const Row kErrors[];
    static const Row kWarnings[];
    static void Run(RoomRtcErrors& self, const Row* rows, int count, int code);

    void RoomTip(int code);
    void CameraFailed(int code);
    void MicrophoneFailed(int code);
    void MicrophoneFault(int code);
    void MicrophoneRefused(int code);
    void CameraRefused(int code);
    void CallAudioBroken(int code);
    void CallVideoBroken(int code);
    void CallShareBroken(int code);
    void TokenRefused(int code);
    void SharedWindowGone(int code);
    void ShareAudioBroken(int code);
    void RecordingFailed(int code);
    void RecordingEnded(int code);
    void ShareTooHeavy(int code);

    std::unique_ptr<RoomRtcErrorsHost> m_host;
};
