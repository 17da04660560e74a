// The room's device controls on their own: a plain widget for the room, a
// recording host and the media helper over a recording engine.
#include "roomdevices.h"

#include "capturedevice.h"
#include "devicesharemanager.h"
#include "qglobaldata.h"
#include "recordingrtc.h"
#include "roommessagetable.h"
#include "testenv.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/sharemanager.h>

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Kind = PopMenuDeviceList::Kind;

// What the controls asked of their host, kept apart from the host itself: RoomDevices takes
// ownership of the host, while the fixture keeps this record and can read it directly.
struct HostRecord {
    std::vector<Kind> arrows;
    std::vector<std::pair<Kind, bool>> present;
    std::vector<Kind> settings;
    std::vector<bool> camera;
    QStringList tips;
    QStringList endedShares;
    // An answer the test sets beforehand, unlike the other fields, which the host fills in.
    bool micChangedBySettings = false;
};

// Holds the record by reference, so the record has to outlive the host.
class RecordingHost : public RoomDevicesHost {
public:
    explicit RecordingHost(HostRecord& record) : r(record) {}
    // Passes the position and size through with a fixed top of 40, so a list asked for at 120 must
    // end up at 120, 40 in its own size.
    QRect ToolPopupRect(int ixPos, int width, int height) const override { return {ixPos, 40, width, height}; }
    void ResetToolBarArrow(Kind kind) override { r.arrows.push_back(kind); }
    void SetDevicePresent(Kind kind, bool present) override { r.present.emplace_back(kind, present); }
    void Tip(const QString& text) override { r.tips << text; }
    void OpenSettings(Kind kind) override { r.settings.push_back(kind); }
    bool SettingsChangedDevice(Kind kind) const override
    {
        // Speaker and camera answer false whatever the flag says.
        return kind == PopMenuDeviceList::Mic && r.micChangedBySettings;
    }
    void SpeakersChanged() override {}
    void SetLocalCamera(bool open) override { r.camera.push_back(open); }
    void EndOwnShare(const QString& tip) override { r.endedShares << tip; }

private:
    HostRecord& r;
};

class RoomDeviceControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtc = std::make_unique<RecordingRtc>();
        QGlobalData::Instance()->CreateMyVideoCtrl();
        room.resize(800, 600);
        // A child widget counts as visible only while its parent is shown, so the room has to be
        // on screen before a list is checked.
        room.show();
        devices = std::make_unique<RoomDevices>(&room, std::make_unique<RecordingHost>(host),
                                                RoomDevices::Timing{0, 0, 0});
    }
    void TearDown() override
    {
        // The controls were given the room's address and the host refers to the record, so they go
        // first, while both still stand and the recording engine is there.
        devices.reset();
        // These singletons outlive the fixture: a stored microphone, capture card id, share status
        // or camera flag left here would carry over into the next test.
        CGlobal& g = CGlobal::Instance();
        g.m_qstrAudioInput.clear();
        g.SetAudioRealInputID(QString());
        DeviceShareManager::GetInstance()->SetVCDDeviceID(std::string());
        ShareManager::GetInstance().Reset();
        *QGlobalData::Instance()->GetMyVideoCtrl() = CVideoCtrl();
        rtc.reset();
    }
    // Two microphones, the meeting on the second.
    void TwoMicrophonesOnTheSecond()
    {
        // The helper's list starts with an entry that has no id, so the USB microphone is index 2
        // there but index 1 in the engine's list. The 2 passed below counts in the helper's list.
        RTCDeviceRecord none, desk, usb;
        none.strName = "系统默认";
        desk.strName = "Desk Mic";
        desk.strId = "mic-1";
        usb.strName = "USB Mic";
        usb.strId = "mic-2";
        rtc->rtc->m_vecMicDevices = {none, desk, usb};
        rtc->engine->mics.entries = {{"Desk Mic", "mic-1", {}}, {"USB Mic", "mic-2", {}}};
        rtc->rtc->RTCReStartMicIfNeeded(2, true);
    }

    std::unique_ptr<RecordingRtc> rtc;
    QWidget room;
    HostRecord host;
    // Declared after the room and the record it depends on, so it is also destroyed before them.
    std::unique_ptr<RoomDevices> devices;
};

const Kind kKinds[] = {PopMenuDeviceList::Mic, PopMenuDeviceList::Speaker, PopMenuDeviceList::Camera};

TEST_F(RoomDeviceControlsTest, AnArrowOpensOnlyItsListWhereTheHostSaysAndAClosingListPutsThatArrowDown)
{
    for (const Kind kind : kKinds) {
        SCOPED_TRACE(kind);
        host.arrows.clear();
        PopMenuDeviceList* list = devices->List(kind);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->parentWidget(), &room);
        devices->ShowFromToolBar(kind, 120, true);
        ASSERT_TRUE(list->isVisible());
        // Width and height come from the list itself, so what is tested here is the position: 120
        // from the call, 40 from the host.
        EXPECT_EQ(list->geometry(), QRect(120, 40, list->width(), list->height()));
        for (PopMenuDeviceList* other : devices->Lists())
            if (other != list) {
                EXPECT_TRUE(other->isHidden());
            }
        // A list also asks to close when it loses the focus, so the last
        // list's asking may still come: this list's arrow is the one awaited.
        emit list->sigCloseDialog();
        EXPECT_TRUE(SpinUntil(
            [&] { return list->isHidden() && std::find(host.arrows.begin(), host.arrows.end(), kind) != host.arrows.end(); },
            2000));
        // A second press of the arrow closes at once.
        devices->ShowFromToolBar(kind, 120, true);
        ASSERT_TRUE(list->isVisible());
        // False is the arrow going down. The list is checked straight after the call, so a close
        // left to the event loop would fail here.
        devices->ShowFromToolBar(kind, 120, false);
        EXPECT_TRUE(list->isHidden());
    }
}

TEST_F(RoomDeviceControlsTest, EachListsSettingsRowAsksForItsOwnSettings)
{
    for (const Kind kind : kKinds)
        emit devices->List(kind)->sigBtnSettingsClicked();
    EXPECT_EQ(host.settings, (std::vector<Kind>{PopMenuDeviceList::Mic, PopMenuDeviceList::Speaker,
                                                PopMenuDeviceList::Camera}));
    // A room that is going hears nothing more from its lists.
    devices->Detach();
    emit devices->MicList()->sigBtnSettingsClicked();
    emit devices->MicList()->sigCloseDialog();
    // A close request may be answered from the event loop, so 50 ms pass before the record is
    // read; an immediate check could miss a late call.
    SpinUntil([] { return false; }, 50);
    EXPECT_EQ(host.settings.size(), 3u);
    EXPECT_TRUE(host.arrows.empty());
}

TEST_F(RoomDeviceControlsTest, TheDeviceChangeIdIsTheRoomsAndReachesTheDevices)
{
    EXPECT_TRUE(RoomMessageTable::IsRoomMessage(WM_DEVICE_CHANGE));
    const auto& rows = RoomDevices::MessageRows();
    // The test calls the handler found in the table instead of OnDeviceChange, so a missing or
    // wrongly bound row fails too.
    const auto row = std::find_if(rows.begin(), rows.end(), [](const RoomDevices::Row& r) { return r.first == WM_DEVICE_CHANGE; });
    ASSERT_NE(row, rows.end());

    TwoMicrophonesOnTheSecond();
    row->second(*devices, DeviceChangePayload("mic-2", KoDevice_Mic, KoDeviceState_Added));
    // The added microphone may be reported after the call has returned, hence the wait; the
    // removed camera further down is checked as soon as the handler returns.
    EXPECT_TRUE(SpinUntil([&] { return !host.present.empty(); }, 2000));
    ASSERT_EQ(host.present.size(), 1u);
    EXPECT_EQ(host.present[0], std::make_pair(PopMenuDeviceList::Mic, true));

    // The last camera went: the local camera closes and the bar shows none.
    host.present.clear();
    rtc->engine->cameras.entries.clear();
    // Set to true first, so that the false read below shows the removal at work.
    QGlobalData::Instance()->GetMyVideoCtrl()->SetHasCamera(true);
    row->second(*devices, DeviceChangePayload("cam-0", KoDevice_Camera, KoDeviceState_Removed));
    EXPECT_EQ(host.present, (std::vector<std::pair<Kind, bool>>{{PopMenuDeviceList::Camera, false}}));
    EXPECT_EQ(host.camera, std::vector<bool>{false});
    EXPECT_FALSE(QGlobalData::Instance()->GetMyVideoCtrl()->m_bHasCamera);
    // This test stored no capture card id and started no share, so the unplugged camera has
    // nothing to end.
    EXPECT_TRUE(host.endedShares.isEmpty());
}

TEST_F(RoomDeviceControlsTest, APulledCaptureCardEndsTheOwnCaptureShareOnly)
{
    const struct {
        int status;
        bool ends;
    } cases[] = {{ShareManager::ShareCaptureDevice, true}, {ShareManager::ShareScreen, false}};
    // The same card is pulled in both passes with a different share running. The stored card id is
    // emptied both times, but the host is asked to end the capture share alone; a screen share
    // goes on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        host.endedShares.clear();
        DeviceShareManager::GetInstance()->SetVCDDeviceID("grab-1");
        ShareManager::GetInstance().SetShareStatus(static_cast<ShareManager::ShareStatus>(c.status));
        devices->OnDeviceChange(DeviceChangePayload("grab-1", KoDevice_Camera, KoDeviceState_Removed));
        EXPECT_TRUE(DeviceShareManager::GetInstance()->GetVCDDeviceID().empty());
        EXPECT_EQ(host.endedShares, c.ends ? QStringList{QStringLiteral("采集卡已拔出，共享结束")} : QStringList{});
        ShareManager::GetInstance().Reset();
    }
}

TEST_F(RoomDeviceControlsTest, TheMicrophoneInUseIsToldWhenItIsNotTheOneStoredOrTheSettingsChangedIt)
{
    TwoMicrophonesOnTheSecond();
    CGlobal& g = CGlobal::Instance();
    // The stored name already matches the device in use, so the stored id and the settings flag
    // decide the outcome.
    g.m_qstrAudioInput = QStringLiteral("USB Mic");
    // The meeting uses mic-2. A stored mic-1 differs and is told; mic-2 matches and stays silent
    // unless the settings changed the microphone; an empty id counts as different and is told.
    const struct {
        const char* stored;
        bool changedBySettings;
        bool told;
    } cases[] = {{"mic-1", false, true}, {"mic-2", false, false}, {"mic-2", true, true}, {"", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        host.tips.clear();
        host.micChangedBySettings = c.changedBySettings;
        g.SetAudioRealInputID(QString::fromUtf8(c.stored));
        devices->AnnounceMicInUse();
        // A silent case waits out its 50 ms, giving an unwanted tip time to appear, while a told
        // case stops at the first tip.
        SpinUntil([&] { return !host.tips.isEmpty(); }, c.told ? 2000 : 50);
        EXPECT_EQ(host.tips, c.told ? QStringList{QStringLiteral("正在使用USB Mic作为麦克风")} : QStringList{});
        // The id in use ends up stored in each case, so mic-1 and the empty id are both replaced
        // by mic-2.
        EXPECT_EQ(g.GetAudioRealInputID(), QStringLiteral("mic-2"));
    }
}

} // namespace
