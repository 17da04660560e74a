// The capture source settings: which device is picked, the preview refused
// for the meeting's open camera, device changes (a plugged capture card
// becomes the capture device, read from the message's own holder), saving.
#include "capturedevice.h"
#include "ckosignallistener.h"
#include "devicesharemanager.h"
#include "dlgselectvcdsource.h"
#include "meetingroomcombox.h"
#include "qglobaldata.h"
#include "recordingrtc.h"
#include "testenv.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the capture source dialog against a recording engine and a recording capture device, so no
// real camera is needed. A test writes a camera list and the saved and meeting camera ids,
// refreshes the dialog, and checks the pick, the tips shown and the calls made on the device. The
// picked id lives in DeviceShareManager and in CGlobal, which outlast a test, so leftovers must be
// reset or overwritten before the next pick. Members are built in declaration order, so the client
// and the engine exist before the manager is fetched and the dialog is made.
class VcdSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder is put into the engine before the dialog exists, so whatever the dialog
        // asks for from its constructor on reaches it. The cast stores a pointer to the interface
        // base, which need not equal the object's own address.
        rtc.engine->interfaces[KoInterface_VideoCaptureDevice] = static_cast<IKoCloudRTCVCDDevice*>(&device);
        manager->SetVCDDeviceID(std::string());
        dialog = new DlgSelectVCDSource(&parent);
        TipHook::Clear();
    }
    void TearDown() override
    {
        // Deleted by hand while the engine, device and client members are still alive. Deleting a
        // child also takes it off its parent, so the parent's later destructor does not delete it
        // again.
        delete dialog;
        manager->SetVCDDeviceID(std::string());
        // The open flag belongs to global data, so a test that sets it would otherwise change the
        // preview result of the next one.
        if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
            me->m_bCameraOpen = false;
        TipHook::Clear();
    }
    // Replaces the engine's whole list. Each pair is the name and then the id, as in {"AV
    // Capture", "cap-1"}.
    void Cameras(const std::vector<std::pair<std::string, std::string>>& list)
    {
        rtc.engine->cameras.entries.clear();
        for (const auto& c : list)
            rtc.engine->cameras.entries.push_back({c.first, c.second, {}});
    }
    std::string Selected() const
    {
        // No selection is a null record. It becomes the text "none" so that a plain string compare
        // covers both outcomes, which means no camera in a test may use that id.
        const RTCDeviceRecord* r = dialog->SelectedDevice();
        return r ? r->strId : std::string("none");
    }

    ClientFixture client;
    RecordingRtc rtc;
    RecordingCaptureDevice device;
    DeviceShareManager* manager = DeviceShareManager::GetInstance();
    QWidget parent;
    DlgSelectVCDSource* dialog = nullptr;
};

TEST_F(VcdSourceTest, TheSavedDeviceThenACaptureLikeOneThenAnotherThanTheMeetingsCameraIsPicked)
{
    // Each row removes the reason that decided an earlier one. With "gone" saved and cam-0 in the
    // meeting, the saved id matches no entry, so the name "AV Capture" decides and cap-1 is
    // expected. Without such a name, the first device that is not the meeting's is expected, and
    // the meeting's own camera comes last.
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> cameras;
        const char* saved;
        const char* meetingCamera;
        const char* expected;
    } cases[] = {
        {"saved wins whatever its name",
         {{"Integrated Camera", "cam-0"}, {"AV Capture", "cap-1"}, {"Desk Cam", "cam-2"}}, "cam-2", "cam-0", "cam-2"},
        {"a capture-like name", {{"Integrated Camera", "cam-0"}, {"USB 2.0 Video Grabber", "cap-1"}}, "", "cam-0", "cap-1"},
        {"a saved id no longer present", {{"Integrated Camera", "cam-0"}, {"AV Capture", "cap-1"}}, "gone", "cam-0",
         "cap-1"},
        {"not the meeting's camera", {{"Integrated Camera", "cam-0"}, {"Desk Cam", "cam-2"}}, "", "cam-0", "cam-2"},
        {"only the meeting's camera", {{"Integrated Camera", "cam-0"}}, "", "cam-0", "cam-0"},
    };
    for (const auto& c : cases) {
        Cameras(c.cameras);
        // The previous row's pick is still held here and has to go before this row's saved id is
        // tried.
        manager->SetVCDDeviceID(std::string());
        CGlobal& g = CGlobal::Instance();
        g.m_qstrVCDShareDevID = QString::fromUtf8(c.saved);
        g.m_qstrSelectCameraID = QString::fromUtf8(c.meetingCamera);
        dialog->RefreshDevices();
        EXPECT_EQ(Selected(), c.expected) << c.label;
        EXPECT_EQ(dialog->DeviceCombo()->count(), int(c.cameras.size())) << c.label;
        if (std::string(c.expected) != "none") {
            // Any selection is the capture device in memory at once.
            EXPECT_EQ(manager->GetVCDDeviceID(), c.expected) << c.label;
            // The pick also replaces the saved id, so the row that starts with "gone" ends with
            // "cap-1" stored.
            EXPECT_EQ(g.m_qstrVCDShareDevID.toStdString(), c.expected) << c.label;
        }
    }
}

TEST_F(VcdSourceTest, TheMeetingsOpenCameraIsNotPreviewedAndAnotherDeviceIs)
{
    Cameras({{"Integrated Camera", "cam-0"}});
    CGlobal::Instance().m_qstrSelectCameraID = QStringLiteral("cam-0");
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    ASSERT_NE(me, nullptr);
    me->m_bCameraOpen = true;
    dialog->RefreshDevices();
    // With one camera in the list the pick falls back to the meeting's own, which is what sets up
    // the refusal.
    ASSERT_EQ(Selected(), "cam-0");
    dialog->StartPreview();
    EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("设备异常或已被占用，请重新选择设备")});
    // The recorder has not been cleared since the test began, so this also shows that the refresh
    // made no device call.
    EXPECT_TRUE(device.calls.empty());

    // With the saved choice cleared the capture card is picked, and it is previewed.
    Cameras({{"Integrated Camera", "cam-0"}, {"AV Capture", "cap-1"}});
    // The first refresh stored cam-0 as the saved choice. It is still in the list and would win
    // again over the capture card.
    CGlobal::Instance().m_qstrVCDShareDevID.clear();
    dialog->RefreshDevices();
    ASSERT_EQ(Selected(), "cap-1");
    device.calls.clear();
    dialog->StartPreview();
    // Order and count both matter: capture stops and the preview goes off before the device is
    // switched, and only then do both start again.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"StopCapture", "EnablePreview(0)", "SetCaptureDevice(cap-1)",
                                                      "EnablePreview(1)", "StartCapture"}));
}

TEST_F(VcdSourceTest, APluggedCaptureCardBecomesTheCaptureDeviceAndAPulledDeviceClearsTheChoice)
{
    Cameras({{"Integrated Camera", "cam-0"}, {"AV Capture", "cap-1"}});
    // The helper's list is loaded before any message is sent, because a message carries just an id
    // and the "nowhere" row depends on that id having no record.
    CKoRTCHelper::GetInstance().RefreshCameraListInfo();
    CKoSignalListener* listener = CKoSignalListener::GetInstance();
    const struct {
        const char* id;
        int type, state;
        const char* before;
        const char* after;
    } cases[] = {
        {"cap-1", KoDevice_Camera, KoDeviceState_Added, "", "cap-1"},
        {"cam-0", KoDevice_Camera, KoDeviceState_Added, "", ""},        // not capture-like
        {"cap-1", KoDevice_Camera, KoDeviceState_Added, "cam-0", "cam-0"}, // one is set already
        {"nowhere", KoDevice_Camera, KoDeviceState_Added, "", ""},      // no such record in the list
        {"cap-1", KoDevice_Mic, KoDeviceState_Added, "", ""},           // not a video device
    };
    for (const auto& c : cases) {
        manager->SetVCDDeviceID(c.before);
        // Delivered as the listener does, the dialog closed.
        emit listener->PostMsg(DeviceChangePayload(c.id, c.type, c.state));
        // The condition never holds, so the full wait is used. Rows that expect no change have no
        // event that could end the wait sooner.
        SpinUntil([] { return false; }, 20);
        EXPECT_EQ(manager->GetVCDDeviceID(), c.after) << c.id << "/" << c.type << "/" << c.before;
    }
    CGlobal::Instance().m_qstrVCDShareDevID = QStringLiteral("cap-1");
    dialog->RefreshDevices();
    ASSERT_EQ(Selected(), "cap-1");
    // The slot is called directly this time. The engine's list still holds both cameras, so "none"
    // shows that a removal clears the choice instead of falling back to cam-0.
    dialog->on_middleLayerPostMsg(DeviceChangePayload("cap-1", KoDevice_Camera, KoDeviceState_Removed));
    EXPECT_EQ(Selected(), "none");
}

TEST_F(VcdSourceTest, SavingNeedsADeviceAndKeepsItAsTheCaptureDevice)
{
    Cameras({});
    // Shown first, because the later checks on visibility say nothing about a dialog that was
    // never open.
    dialog->show();
    ASSERT_EQ(Selected(), "none");
    dialog->findChild<QPushButton*>(QStringLiteral("pushButtonVCDOk"))->click();
    EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("保存失败，请重新设置")});
    EXPECT_TRUE(dialog->isVisible());

    Cameras({{"Integrated Camera", "cam-0"}, {"AV Capture", "cap-1"}});
    CGlobal::Instance().m_qstrSelectCameraID = QStringLiteral("cam-0");
    dialog->RefreshDevices();
    // Drops the failure tip, so the list compared next holds the second click's tip alone.
    TipHook::Clear();
    dialog->findChild<QPushButton*>(QStringLiteral("pushButtonVCDOk"))->click();
    EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("保存成功")});
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(manager->GetVCDDeviceID(), "cap-1");
    EXPECT_EQ(CGlobal::Instance().m_qstrVCDShareDevID, QStringLiteral("cap-1"));
    // Closing stopped the preview.
    EXPECT_EQ(device.calls.back(), "EnablePreview(0)");
}

} // namespace
