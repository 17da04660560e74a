#pragma once
// The room's audio and video controls: the device pop-ups and device
// changes, the microphone, camera and speaker switches, who speaks now, the
// settings and monitor windows and the local recording; the engine's errors,
// stream reports and figures, the local camera and the members' switches. The room makes one;
// it owns the parts and what each needs of the room.

#include "roomavtoggles.h"
#include "roomdevices.h"
#include "roomlocalcamera.h"
#include "roommemberswitches.h"
#include "roomrecording.h"
#include "roomrtcerrors.h"
#include "roomsettingsdialogs.h"
#include "roomspeakers.h"
#include "roomstreams.h"

#include <functional>
#include <memory>

class QWidget;

class RoomMedia : public QObject {
    Q_OBJECT
public:
    // The system's refusal of a device is told this long after the engine's error.
    static constexpr int kPermissionBoxDelayMs = 2000;
    // The windows, the bar and the lists stand over `room`.
    // `clock` (ms since the epoch; empty: the system's) times the speaking levels.
    RoomMedia(QWidget* room, std::unique_ptr<RoomRecordingHost> recording,
              std::unique_ptr<RoomSettingsDialogsHost> settings, std::unique_ptr<RoomSpeakersHost> speakers,
              int permissionBoxDelayMs = kPermissionBoxDelayMs, std::function<qint64()> clock = {});
    ~RoomMedia() override;
    // The device lists and the switches come once the room's form stands.
    void CreateDeviceControls(std::unique_ptr<RoomDevicesHost> devices, std::unique_ptr<RoomAvTogglesHost> toggles,
                              RoomDevices::Timing timing = {});
    // The parts that answer the engine and the members' buttons.
    struct EngineHosts {
        std::unique_ptr<RoomRtcErrorsHost> errors;
        std::unique_ptr<RoomStreamsHost> streams;
        std::unique_ptr<RoomLocalCameraHost> camera;
        std::unique_ptr<RoomMemberSwitchesHost> switches;
    };
    void CreateEngineParts(EngineHosts hosts);

    RoomRecording& Recording() { return *m_recording; }
    const RoomRecording& Recording() const { return *m_recording; }
    RoomSettingsDialogs& Settings() { return *m_settings; }
    const RoomSettingsDialogs& Settings() const { return *m_settings; }
    RoomSpeakers& Speakers() { return *m_speakers; }
    RoomDevices& Devices() { return *m_devices; }
    const RoomDevices& Devices() const { return *m_devices; }
    RoomAvToggles& Toggles() { return *m_toggles; }
    RoomRtcErrors& RtcErrors() { return *m_errors; }
    RoomStreams& Streams() { return *m_streams; }
    RoomLocalCamera& LocalCamera() { return *m_camera; }
    RoomMemberSwitches& MemberSwitches() { return *m_switches; }

    // The engine's word that the system refused the microphone (camera):
    // the device closes and the user is told where to allow it, a moment later.
    void RefuseMicrophoneLater();
    void RefuseCameraLater();

private:
    QWidget* m_room;
    RoomRecording* m_recording = nullptr;
    RoomSettingsDialogs* m_settings = nullptr;
    std::unique_ptr<RoomSpeakers> m_speakers;
    RoomDevices* m_devices = nullptr;
    std::unique_ptr<RoomAvToggles> m_toggles;
    std::unique_ptr<RoomRtcErrors> m_errors;
    std::unique_ptr<RoomStreams> m_streams;
    std::unique_ptr<RoomLocalCamera> m_camera;
    std::unique_ptr<RoomMemberSwitches> m_switches;
    int m_permissionBoxDelayMs;
};
