#pragma once
// The room's audio and video devices: the microphone, speaker and camera
// pop-up lists of the tool bar and of the share tool bar, the engine's word
// that a device came or went, and the notice of the device in use.
#include "devicemenus/popmenudevicelist.h"

#include <komeetingdll/komsgpayload.h>

#include <QObject>
#include <QRect>
#include <QString>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class IKoCloudRTCDeviceCollection;
class QWidget;
struct stMsgContent;

// What the device controls need of the room around them.
class RoomDevicesHost {
public:
    using Kind = PopMenuDeviceList::Kind;
    virtual ~RoomDevicesHost() = default;
    // Where a list opened from the room's tool bar button at `ixPos` stands.
    virtual QRect ToolPopupRect(int ixPos, int width, int height) const = 0;
    // The room's tool bar: a list's arrow goes down; a kind is there or not.
    virtual void ResetToolBarArrow(Kind kind) = 0;
    virtual void SetDevicePresent(Kind kind, bool present) = 0;
    virtual void Tip(const QString& text) = 0;
    // The lists' settings rows: audio for microphone and speaker, video for the camera.
    virtual void OpenSettings(Kind kind) = 0;
    // The audio settings page has changed the microphone (speaker) in use.
    virtual bool SettingsChangedDevice(Kind kind) const = 0;
    // The speakers changed: the basic settings page reads them again.
    virtual void SpeakersChanged() = 0;
    // The local camera, without a question or a request.
    virtual void SetLocalCamera(bool open) = 0;
    // The capture device of this client's share was pulled: the share ends.
    virtual void EndOwnShare(const QString& tip) = 0;
};

class RoomDevices : public QObject {
    Q_OBJECT
public:
    using Kind = PopMenuDeviceList::Kind;
    static constexpr int kCloseDelayMs = 200;
    static constexpr int kShareListRereadMs = 300;
    struct Timing {
        int closeMs = kCloseDelayMs;
        // After a device change, before the tool bar and the notice follow.
        int deviceStepMs = 20;
        // Before the notice of the device in use.
        int announceMs = 500;
    };

    // The lists are tool windows owned by `room`; the host goes with the devices.
    RoomDevices(QWidget* room, std::unique_ptr<RoomDevicesHost> host, Timing timing);
    RoomDevices(QWidget* room, std::unique_ptr<RoomDevicesHost> host) : RoomDevices(room, std::move(host), Timing{}) {}

    using Row = std::pair<int, void (*)(RoomDevices&, const KoMsgPayload&)>;
    static const std::vector<Row>& MessageRows();

    PopMenuMicList* MicList() const { return m_pPopMenuMicList; }
    PopMenuSpeakList* SpeakerList() const { return m_pPopMenuSpeakList; }
    PopMenuCameraList* CameraList() const { return m_pPopMenuCameraList; }
    PopMenuDeviceList* List(Kind kind) const;
    std::array<PopMenuDeviceList*, 3> Lists() const { return {m_pPopMenuMicList, m_pPopMenuSpeakList, m_pPopMenuCameraList}; }

    // A list opened (or closed) from the room's tool bar arrow at `ixPos`.
    void ShowFromToolBar(Kind kind, int ixPos, bool show);
    // The lists follow the share tool bar's arrows too (a process-wide bar).
    void FollowShareToolBar();
    // A list opened from the share tool bar: it stands against the bar on the
    // side away from the screen edge and is read again a moment later.
    void ShowFromShareToolBar(Kind kind, int ixPos, bool show);
    void HideAll();
    // Devices come and go while the room runs: the list reads them again.
    void Refresh(Kind kind);

    // 2082: a device was added, removed or changed.
    void OnDeviceChange(const KoMsgPayload& payload);
    // The notice of the microphone (speaker) in use when it is not the one
    // stored; the device in use is stored.
    void AnnounceMicInUse();
    void AnnounceSpeakerInUse();
    // Another participant's camera (microphone) came or went: its mark
    // follows; this client's own mark follows the engine's lists instead.
    static void OnHasDeviceBroadcast(bool present, const stMsgContent* record, bool camera);
    // The number of devices in one of the engine's lists (none without a list).
    static int EngineCount(IKoCloudRTCDeviceCollection* list);
    // At the RTC room's entry: the devices are counted and what is missing is
    // told (the microphone and the camera only when the join opens them);
    // the number of microphones.
    int NoticeMissingAtRtcEntry();
    // The devices of this meeting are the next one's.
    static void SaveDevicesInUse();

    // The lists' signals stop reaching the room: it is going, and they emit
    // while they go with it.
    void Detach();

private:
    void CloseLater(Kind kind);
    void AnnounceInUse(Kind kind);

    QWidget* m_room;
    std::unique_ptr<RoomDevicesHost> m_ownHost;
    RoomDevicesHost& m_host;
    Timing m_timing;
    PopMenuMicList* m_pPopMenuMicList = nullptr;
    PopMenuSpeakList* m_pPopMenuSpeakList = nullptr;
    PopMenuCameraList* m_pPopMenuCameraList = nullptr;
};
