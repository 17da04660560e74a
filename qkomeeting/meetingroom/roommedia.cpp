/*
 * Builds the room's audio and video parts in three steps and holds them for its lifetime. The
 * constructor makes the recording, the settings windows and the speakers; CreateDeviceControls and
 * CreateEngineParts fill in the rest. Until those two have run their pointers are null, and the
 * accessors in the header dereference them unchecked, so each may be used only after its own step.
 */
#include "roommedia.h"

#include <QTimer>
#include <QWidget>

#include <utility>

RoomMedia::RoomMedia(QWidget* room, std::unique_ptr<RoomRecordingHost> recording,
                     std::unique_ptr<RoomSettingsDialogsHost> settings, std::unique_ptr<RoomSpeakersHost> speakers,
                     int permissionBoxDelayMs, std::function<qint64()> clock)
    : QObject(room), m_room(room), m_permissionBoxDelayMs(permissionBoxDelayMs)
{
    m_recording = new RoomRecording(room, std::move(recording));
    m_settings = new RoomSettingsDialogs(room, std::move(settings));
    m_speakers = std::make_unique<RoomSpeakers>(std::move(speakers), std::move(clock));
}

// The recording, the windows and the lists are the room's children and go with it.
RoomMedia::~RoomMedia() = default;

void RoomMedia::CreateDeviceControls(std::unique_ptr<RoomDevicesHost> devices,
                                     std::unique_ptr<RoomAvTogglesHost> toggles, RoomDevices::Timing timing)
{
    m_devices = new RoomDevices(m_room, std::move(devices), timing);
    m_toggles = std::make_unique<RoomAvToggles>(std::move(toggles));
}

void RoomMedia::CreateEngineParts(EngineHosts hosts)
{
    m_errors = std::make_unique<RoomRtcErrors>(std::move(hosts.errors));
    m_streams = std::make_unique<RoomStreams>(std::move(hosts.streams));
    m_camera = std::make_unique<RoomLocalCamera>(std::move(hosts.camera));
    m_switches = std::make_unique<RoomMemberSwitches>(std::move(hosts.switches));
}

void RoomMedia::RefuseMicrophoneLater()
{
    // The shot is bound to this object, so Qt drops it if the object goes first. m_toggles is read
    // when the timer fires.
    QTimer::singleShot(m_permissionBoxDelayMs, this, [this] { m_toggles->MicrophoneRefused(); });
}

void RoomMedia::RefuseCameraLater()
{
    QTimer::singleShot(m_permissionBoxDelayMs, this, [this] { m_toggles->CameraRefused(); });
}
