// The room's answers to capture and device reports: a failed window or
// screen capture ends only such a share, a pulled capture card ends a
// capture-device share, new microphones and speakers are announced and
// offered, cameras keep the local camera in step; and the capture device's
// share started by a permit, taken back when it does not start.
#include "capturedevice.h"
#include "meetingroomdialogaccess.h"
#include "controllerfixture.h"
#include "devicesharemanager.h"
#include "dlgselectsharesource.h"
#include "dlgvcdview.h"
#include "dualscreensource.h"
#include "thisclient.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "recordingrtc.h"

#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Fixture for a room whose engine, server adapter and capture device are recorders, so a test
// calls a handler or emits a device signal and then reads what was sent, shown or started. Much of
// the state it touches sits in process-wide singletons, which is why TearDown puts it back by
// hand.
class RoomCaptureTest : public ControllerTest {
protected:
    void SetUp() override
    {
        // The base comes first because the session and adapter are its work. The recorder must be
        // in the engine's interface table before MakeRoom, so that a lookup made while the room is
        // built or later finds vcd.
        ControllerTest::SetUp();
        GiveAnonymousSession();
        rtc = std::make_unique<RecordingRtc>();
        rtc->engine->interfaces[KoInterface_VideoCaptureDevice] = static_cast<IKoCloudRTCVCDDevice*>(&vcd);
        hub = QGlobalData::Instance();
        MakeRoom(NoCaptureDelays());
    }
    // The device and share steps follow at once.
    static RoomSurroundings NoCaptureDelays()
    {
        RoomSurroundings t;
        // Just these four delays change; the other surroundings keep their defaults. Zero still
        // means a timer and not a direct call, so tests of deferred steps need Settle.
        t.devices.deviceStepMs = 0;
        t.devices.announceMs = 0;
        t.share.captureFailMs = 0;
        t.share.previewMs = 0;
        return t;
    }
    void MakeRoom(const RoomSurroundings& surroundings)
    {
        // Without this reset the assignment below would build the new room before destroying the
        // old one, and for that moment two rooms would answer the same hub signals. The tips are
        // cleared last, so that what building and showing the room puts up is not counted in a
        // test.
        room.reset();
        room = std::make_unique<MeetingRoomDialog>(nullptr, surroundings);
        room->InitChildDlg();
        room->show();
        TipHook::Clear();
    }
    void TearDown() override
    {
        // The room goes first, while the engine and the singletons it uses are still in place. The
        // rest returns shared state to empty, so a capture device id or share status left by one
        // test cannot decide the outcome of the next.
        room.reset();
        DeviceShareManager::GetInstance()->HidePreview();
        DeviceShareManager::GetInstance()->SetVCDDeviceID(std::string());
        rtc.reset();
        ShareManager::GetInstance().Reset();
        hub->SetMySelfShare(false);
        CKoSignalHelper& s = CKoSignalHelper::GetInstance();
        s.m_cur_meeting_info.screen_share = CCustomerInfo();
        s.m_cur_meeting_info.window_share = CCustomerInfo();
        CGlobal& g = CGlobal::Instance();
        g.m_qstrAudioInput.clear();
        g.m_qstrAudioOutput.clear();
        g.SetAudioRealInputID(QString());
        g.SetAudioRealOutputID(QString());
        TipHook::Clear();
        ControllerTest::TearDown();
    }
    static CCustomerInfo Me() { return ThisClient(); }
    int Events(const std::string& code) const
    {
        // Counts exact matches of the event code since adapter.events was last cleared; tests
        // clear that list before the step they measure.
        return int(std::count_if(adapter.events.begin(), adapter.events.end(),
                                 [&](const RecordingAdapter::EventCall& e) { return e.code == code; }));
    }
    QStringList Tips() const { return TipHook::Texts(); }
    // An own share of `status` that the server knows as this client's.
    void OwnShare(int status)
    {
        // Sets the state directly, with no start request, so no start event or engine call shows
        // up in the recorders. The status comes as an int because the case tables store it so.
        // Both server slots are filled, which lets one helper serve screen, window and device
        // shares alike.
        ShareManager::GetInstance().SetShareStatus(ShareManager::ShareStatus(status));
        hub->SetMySelfShare(true);
        CKoSignalHelper::GetInstance().m_cur_meeting_info.screen_share = Me();
        CKoSignalHelper::GetInstance().m_cur_meeting_info.window_share = Me();
    }
    // Runs the room's deferred steps (all set to 0 ms).
    // The room's steps here are 0 ms timers, each starting the next (device
    // step, announcement, tip): they have all run once a chain of more such
    // timers, started after them, has, however slowly the loop turns.
    static void Settle()
    {
        // The first three hops each arm another timer and the fourth arms none, so once the wait
        // is met no timer is pending that refers to these locals. A room chain longer than four
        // steps would need a higher count here.
        int hops = 0;
        std::function<void()> hop = [&] {
            if (++hops < 4)
                QTimer::singleShot(0, qApp, hop);
        };
        QTimer::singleShot(0, qApp, hop);
        SpinUntil([&] { return hops >= 4; }, 10000);
    }

    // Declared before rtc because the engine's table holds a plain pointer to it: members are
    // destroyed in reverse order, so the device outlives the engine that points at it.
    RecordingCaptureDevice vcd;
    std::unique_ptr<RecordingRtc> rtc;
    QGlobalData* hub = nullptr;
    std::unique_ptr<MeetingRoomDialog> room;
};

// Records the dual mode the room asks for.
class DualModeRecorder : public DualScreenSource {
public:
    // Keeps the requests in order, so a comparison with a one-element list checks the value and
    // also that it was asked just once.
    std::vector<bool> asked;
    void SetUserDualMode(bool on) override { asked.push_back(on); }
};

// The four rows cover the combinations of camera and microphone present or absent, with the
// clarity and dual choices varied along with them.
TEST_F(RoomCaptureTest, InitRoomAppliesTheClarityChoiceTellsTheDevicesAndTheDualMode)
{
    // The fixture's room would otherwise live beside the one made for each row and could add its
    // own events to the counts.
    room.reset();
    DualModeRecorder displays;
    DualScreenSource::SetCurrent(&displays);
    const struct {
        bool camera, mic, clarity, dual;
    } cases[] = {
        {true, true, true, false}, {false, true, false, true}, {true, false, true, true}, {false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "camera " << c.camera << " mic " << c.mic << " clarity " << c.clarity);
        // The engine's devices; the helper's copied lists are left as they were.
        rtc->engine->cameras.entries.clear();
        if (c.camera)
            rtc->engine->cameras.entries.push_back({"Cam", "cam-1", {}});
        rtc->engine->mics.entries.clear();
        if (c.mic)
            rtc->engine->mics.entries.push_back({"Mic", "mic-1", {}});
        CGlobal::Instance().SetClarityFirst(c.clarity);
        // Cleared before the room is constructed, so the counts below cover construction and
        // InitRoom together: a report made in both would give 2 and fail.
        adapter.events.clear();
        rtc->engine->ClearCalls();
        displays.asked.clear();

        auto fresh = std::make_unique<MeetingRoomDialog>();
        fresh->InitRoom(stMsgContent(), c.dual);
        EXPECT_EQ(rtc->engine->LastCall("SetVideoOption"),
                  c.clarity ? "SetVideoOption(3,<null>,1)" : "SetVideoOption(3,<null>,0)");
        // The code for the opposite state is checked as well. With a camera, 031401 must appear
        // once and 031400 not at all, so a room that first reports no camera and then corrects
        // itself fails.
        EXPECT_EQ(Events(c.camera ? "031401" : "031400"), 1);
        EXPECT_EQ(Events(c.camera ? "031400" : "031401"), 0);
        EXPECT_EQ(Events(c.mic ? "031301" : "031300"), 1);
        EXPECT_EQ(Events(c.mic ? "031300" : "031301"), 0);
        CVideoCtrl* me = hub->GetMyVideoCtrl();
        ASSERT_NE(me, nullptr);
        EXPECT_EQ(me->m_bHasCamera, c.camera);
        EXPECT_EQ(me->m_bHasMic, c.mic);
        EXPECT_EQ(displays.asked, std::vector<bool>{c.dual});
    }
    // The current source is a pointer to the local recorder, so it is withdrawn before displays
    // goes out of scope.
    DualScreenSource::SetCurrent(nullptr);
    CGlobal::Instance().SetClarityFirst(false);
}

TEST_F(RoomCaptureTest, AFailedCaptureEndsOnlyAScreenOrWindowShare)
{
    // The first five rows keep the error event and vary the share; the last three keep a screen
    // share and vary the event. Together they show that both conditions are needed for the share
    // to end.
    const struct {
        int status;
        KoCloudWindowCaptureEvent event;
        bool ends;
    } cases[] = {
        {ShareManager::ShareScreen, KoCaptureEvent_Error, true},
        {ShareManager::ShareWindow, KoCaptureEvent_Error, true},
        {ShareManager::ShareWhiteboard, KoCaptureEvent_Error, false},
        {ShareManager::ShareHdmiInput, KoCaptureEvent_Error, false},
        {ShareManager::ShareCaptureDevice, KoCaptureEvent_Error, false},
        {ShareManager::ShareScreen, KoCaptureEvent_Paused, false},
        {ShareManager::ShareScreen, KoCaptureEvent_Stopped, false},
        {ShareManager::ShareScreen, KoCaptureEvent_Started, false},
    };
    for (const auto& c : cases) {
        adapter.events.clear();
        TipHook::Clear();
        OwnShare(c.status);
        room->OnWindowCaptureEventNotify(c.event);
        // The handler leaves the ending to a timer of captureFailMs, so the status can be judged
        // only after the loop has turned, also in the rows where nothing should happen.
        Settle();
        const bool ended = ShareManager::GetInstance().GetShareStatus() == ShareManager::NoShare;
        EXPECT_EQ(ended, c.ends) << c.status << "/" << int(c.event);
        EXPECT_EQ(Tips().contains(QStringLiteral("屏幕采集失败，共享结束")), c.ends) << c.status << "/" << int(c.event);
        if (c.ends) {
            // Either stop code will do, but the sum must be 1: a share that ended with both codes
            // sent, or with none, fails.
            EXPECT_EQ(Events("030500") + Events("030600"), 1) << c.status;
        }
        // Rows that do not end their share leave it running, so it is dropped here before the next
        // one begins.
        ShareManager::GetInstance().Reset();
        hub->SetMySelfShare(false);
    }
    // A share already ended when the deferred step runs is left alone.
    RoomSurroundings later = NoCaptureDelays();
    // A delay of 30 ms puts a real gap between the failure and the step that acts on it. The
    // status is switched to a whiteboard share within that gap, so the step must look at the
    // status again when it runs and not rely on what it was at the event.
    later.share.captureFailMs = 30;
    MakeRoom(later);
    adapter.events.clear();
    TipHook::Clear();
    OwnShare(ShareManager::ShareScreen);
    room->OnWindowCaptureEventNotify(KoCaptureEvent_Error);
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
    // The condition is never true, so this simply turns the loop for 100 ms, well past the 30 ms
    // step. Only then does the absence of the tip prove anything.
    SpinUntil([] { return false; }, 100);
    EXPECT_FALSE(Tips().contains(QStringLiteral("屏幕采集失败，共享结束")));
}

TEST_F(RoomCaptureTest, APulledCaptureCardClearsTheDeviceAndEndsOnlyItsShare)
{
    DeviceShareManager* capture = DeviceShareManager::GetInstance();
    // grab-1 is the selected capture device in every row. Pulling it clears the selection whatever
    // is shared, but ends the share only if that is the capture device's; pulling cam-0 touches
    // neither.
    const struct {
        const char* pulled;
        int status;
        bool cleared, ends;
    } cases[] = {
        {"grab-1", ShareManager::ShareCaptureDevice, true, true},
        {"grab-1", ShareManager::NoShare, true, false},
        {"grab-1", ShareManager::ShareScreen, true, false},
        {"cam-0", ShareManager::ShareCaptureDevice, false, false},
    };
    for (const auto& c : cases) {
        adapter.events.clear();
        TipHook::Clear();
        // Set again for each row, since the row before may have cleared it.
        capture->SetVCDDeviceID("grab-1");
        // OwnShare would also mark this client as sharing, which the row without a share must not
        // have.
        if (c.status != ShareManager::NoShare)
            OwnShare(c.status);
        QSignalSpy refreshed(hub, &QGlobalData::sigHadRefreshCameraDevices);
        // No Settle follows: the cleared id, the tip, the ended share and the refresh signal are
        // expected by the time the handler returns.
        room->OnDeviceChange(DeviceChangePayload(c.pulled, KoDevice_Camera, KoDeviceState_Removed));
        EXPECT_EQ(capture->GetVCDDeviceID().empty(), c.cleared) << c.pulled << "/" << c.status;
        EXPECT_EQ(Tips().contains(QStringLiteral("采集卡已拔出，共享结束")), c.ends) << c.pulled << "/" << c.status;
        EXPECT_EQ(ShareManager::GetInstance().GetShareStatus() == ShareManager::NoShare,
                  c.ends || c.status == ShareManager::NoShare)
            << c.pulled << "/" << c.status;
        if (c.ends) {
            EXPECT_EQ(Events("030500"), 1);
        }
        // The refresh is due once in each row, including cam-0, where neither the selection nor
        // the share changes.
        EXPECT_EQ(refreshed.count(), 1);
        ShareManager::GetInstance().Reset();
        hub->SetMySelfShare(false);
    }
    // A device-change message without a record does nothing.
    capture->SetVCDDeviceID("grab-1");
    // Both message parameters are zero, so there is no device record to read. The handler must
    // return without dereferencing one and leave the selection alone.
    room->OnDeviceChange(KoMsgPayload::Adopt(WM_DEVICE_CHANGE, 0, 0));
    EXPECT_EQ(capture->GetVCDDeviceID(), "grab-1");
}

TEST_F(RoomCaptureTest, NewMicrophonesAreOfferedOnlyWhenAnotherThanTheLastIsChosen)
{
    CKoRTCHelper& helper = *rtc->rtc;
    RTCDeviceRecord none, desk, usb;
    none.strName = "系统默认";
    desk.strName = "Desk Mic";
    desk.strId = "mic-1";
    usb.strName = "USB Mic";
    usb.strId = "mic-2";
    // The system default takes index 0 and has no id, so index 1 in the restart call below is the
    // desk microphone. The engine's own list has no such entry.
    helper.m_vecMicDevices = {none, desk, usb};
    rtc->engine->mics.entries = {{"Desk Mic", "mic-1", {}}, {"USB Mic", "mic-2", {}}};
    // The default device differs from the one in use on purpose. In the first row the last used id
    // is mic-1 and the default is mic-2, so USB Mic is announced; in the second both are mic-2 and
    // nothing is said.
    rtc->engine->defaultMic = "mic-2";
    helper.RTCReStartMicIfNeeded(1, true); // the meeting uses the desk microphone
    CGlobal& g = CGlobal::Instance();

    const struct {
        const char* chosen;
        const char* lastUsed;
        const char* plugged;
        const char* prompt; // null: none
        const char* announced; // null: none
    } cases[] = {
        // The system default follows the default device: no prompt, the default announced when it changed.
        {"系统默认", "mic-1", "mic-2", nullptr, "正在使用USB Mic作为麦克风"},
        {"系统默认", "mic-2", "mic-2", nullptr, nullptr},
        // A chosen microphone: another one plugged in is offered.
        {"Desk Mic", "mic-1", "mic-2", "检测到USB Mic接入，是否切换麦克风?", nullptr},
        // The one last used came back: no prompt.
        {"Desk Mic", "mic-1", "mic-1", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        TipHook::Clear();
        g.m_qstrAudioInput = QString::fromUtf8(c.chosen);
        // The last used id is what the plugged device is compared with. With Desk Mic chosen and
        // mic-1 last used, plugging in mic-2 brings the offer, while mic-1 coming back does not.
        g.SetAudioRealInputID(QString::fromUtf8(c.lastUsed));
        room->OnDeviceChange(DeviceChangePayload(c.plugged, KoDevice_Mic, KoDeviceState_Added));
        Settle();
        const QStringList tips = Tips();
        // Matching on the opening words finds a prompt for any device, so an offer naming the
        // wrong microphone still counts as one where none is due. The full text is compared
        // separately.
        const bool prompted = std::any_of(tips.begin(), tips.end(), [](const QString& t) { return t.startsWith(QStringLiteral("检测到")); });
        EXPECT_EQ(prompted, c.prompt != nullptr) << c.chosen << "/" << c.plugged << ": " << tips.join("|").toStdString();
        if (c.prompt) {
            EXPECT_TRUE(tips.contains(QString::fromUtf8(c.prompt))) << tips.join("|").toStdString();
        }
        const bool announced = std::any_of(tips.begin(), tips.end(), [](const QString& t) { return t.startsWith(QStringLiteral("正在使用")); });
        EXPECT_EQ(announced, c.announced != nullptr) << c.chosen << "/" << c.plugged << ": " << tips.join("|").toStdString();
        if (c.announced) {
            EXPECT_TRUE(tips.contains(QString::fromUtf8(c.announced))) << tips.join("|").toStdString();
        }
    }
    // Leaving keeps the devices in use for the next announcement.
    g.m_qstrAudioInput = QStringLiteral("系统默认");
    // Emptied first, so the id read back can only come from the save. With the system default
    // chosen that is the engine's default, mic-2; with Desk Mic chosen it is mic-1.
    g.SetAudioRealInputID(QString());
    room->SaveAudioDevicesInUse();
    EXPECT_EQ(g.GetAudioRealInputID(), QStringLiteral("mic-2"));
    g.m_qstrAudioInput = QStringLiteral("Desk Mic");
    room->SaveAudioDevicesInUse();
    EXPECT_EQ(g.GetAudioRealInputID(), QStringLiteral("mic-1"));
}

// The capture device's share as the source dialog's permit starts it.
class RoomCaptureShareTest : public RoomCaptureTest {
protected:
    // The HDMI input: calls recorded, every call answered yes.
    struct HdmiInput final : IKoCloudRTCHDMIDevice {
        bool SetObserver(IKoCloudRTCHDMIDeviceObserver*) override { return true; }
        bool StartShare() override
        {
            calls.push_back("StartShare");
            return true;
        }
        bool StopShare() override
        {
            calls.push_back("StopShare");
            return true;
        }
        // Starts empty in each test, as the fixture object is new. The fixture does not register
        // this input with the engine; a test that wants it does so itself.
        std::vector<std::string> calls;
    } hdmi;
    // Walks the user's path: pick the HDMI entry, confirm, then hand the room the permit message
    // directly in place of the server's answer. It returns void because ASSERT macros need that.
    void PermitCaptureShare()
    {
        DlgSelectShareSource* dialog = MeetingRoomDialogTestAccess::Share(*room).SourceDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->show();
        for (int p = 0; p < dialog->ItemCount(); ++p) {
            // The cast gives null for an item that is not a button, and such items are passed
            // over.
            auto* item = qobject_cast<QPushButton*>(dialog->Item(p));
            if (item && item->accessibleName() == QStringLiteral("HDMI"))
                item->click();
        }
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->accessibleName() == QStringLiteral("确定"))
                b->click();
        ASSERT_TRUE(dialog->IsHDMISelected());
        MeetingRoomDialogTestAccess::HandleMessage(*room, KoMsgPayload::Adopt(WM_APPLY_SHARE_SCREEN, 0, 0));
    }
};

TEST_F(RoomCaptureShareTest, ACaptureThatDoesNotStartIsTakenBackAndTheServerTold)
{
    DeviceShareManager::GetInstance()->SetVCDDeviceID("grab-1");
    // Makes StartCapture report failure, while choosing the device and enabling the share before
    // it still go through.
    vcd.starts = false;
    QSignalSpy confirm(hub, &QGlobalData::sigShareSelectConfirm);
    PermitCaptureShare();
    // The closing EnableShare(0) undoes the EnableShare(1) made before the failed start. There is
    // no StopCapture, since no capture ever ran.
    EXPECT_EQ(vcd.calls, (std::vector<std::string>{"SetCaptureDevice(grab-1)", "EnableShare(1)", "StartCapture",
                                                   "EnableShare(0)"}));
    EXPECT_EQ(confirm.count(), 0);
    // The permit had already been given when the start failed, so the server must be told once
    // that the share is over.
    EXPECT_EQ(Events("030500"), 1);
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_TRUE(Tips().contains(QStringLiteral("启动共享桌面失败")));
}

TEST_F(RoomCaptureShareTest, AStartedCaptureShareShowsThePreviewAndEndsWithTheShareOrADeviceFault)
{
    DeviceShareManager* capture = DeviceShareManager::GetInstance();
    capture->SetVCDDeviceID("grab-1");
    PermitCaptureShare();
    EXPECT_EQ(vcd.calls, (std::vector<std::string>{"SetCaptureDevice(grab-1)", "EnableShare(1)", "StartCapture"}));
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::ShareCaptureDevice);
    EXPECT_TRUE(hub->IsMySelfShare());
    // The preview is opened from a timer, even at 0 ms, so it is waited for and not checked at
    // once.
    EXPECT_TRUE(SpinUntil([capture] { return capture->PreviewWindow()->isVisible(); }));

    // The device fails while shared: the share ends, the capture stops, the preview goes.
    CKoSignalHelper::GetInstance().m_cur_meeting_info.screen_share = Me();
    // Drops the start sequence, so that the lists compared below hold only what the ending does.
    vcd.calls.clear();
    adapter.events.clear();
    emit capture->sigVCDStartError();
    Settle();
    EXPECT_TRUE(Tips().contains(QStringLiteral("信号源异常，共享结束")));
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_EQ(Events("030500"), 1);
    // Here the capture was running, so it is stopped before sharing is switched off, unlike a
    // failed start, which needs only the second step.
    EXPECT_EQ(vcd.calls, (std::vector<std::string>{"StopCapture", "EnableShare(0)"}));
    EXPECT_FALSE(vcd.capturing);
    EXPECT_FALSE(capture->PreviewWindow()->isVisible());
}

TEST_F(RoomCaptureShareTest, TheHdmiOfferNamesItsChoicesAndIsNotMadeWhileSharing)
{
    DeviceShareManager* capture = DeviceShareManager::GetInstance();
    // Searches the recorded tips by their text. The QPointer is null when there is no such tip,
    // and also turns null if the widget is deleted, so a closed prompt is not mistaken for an open
    // one.
    const auto prompt = [] {
        for (const TipRecord& r : TipHook::Records())
            if (r.text == QStringLiteral("收到HDMI信息，是否共享到会议中?"))
                return r.tip;
        return QPointer<QWidget>();
    };
    // Only this flag is set, with no share status behind it, so the flag alone must hold the offer
    // back. Clearing it and sending the same signal again then brings the prompt.
    hub->SetMySelfShare(true);
    emit capture->sigHDMIValid(true);
    EXPECT_FALSE(prompt()) << "this client shares already";
    hub->SetMySelfShare(false);
    emit capture->sigHDMIValid(true);
    ASSERT_TRUE(prompt());
    auto* ok = prompt()->findChild<QPushButton*>(QStringLiteral("pushButtonOK"));
    auto* cancel = prompt()->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"));
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->text(), QStringLiteral("共享"));
    EXPECT_EQ(cancel->text(), QStringLiteral("不共享"));
    cancel->click();
    // Declining leaves no share in preparation and sends no 030501, the request that accepting the
    // same offer does send.
    EXPECT_EQ(ShareManager::GetInstance().GetPrepareShareStatus(), ShareManager::NoShare);
    EXPECT_EQ(Events("030501"), 0) << "nothing asked";
}

TEST_F(RoomCaptureShareTest, TheHdmiSignalIsOfferedSharedWhenPermittedAndItsLossEndsTheShare)
{
    // Registered after SetUp has built the room, so the StartShare expected below depends on the
    // input being looked up when it is used. TearDown drops the room and the engine before this
    // fixture's members are destroyed.
    rtc->engine->interfaces[KoInterface_HdmiInput] = static_cast<IKoCloudRTCHDMIDevice*>(&hdmi);
    DeviceShareManager* capture = DeviceShareManager::GetInstance();
    emit capture->sigHDMIValid(true);
    const auto prompt = [] {
        for (const TipRecord& r : TipHook::Records())
            if (r.text == QStringLiteral("收到HDMI信息，是否共享到会议中?"))
                return r.tip;
        return QPointer<QWidget>();
    };
    ASSERT_TRUE(prompt());
    // Accepting asks the server; its permit starts the HDMI input.
    auto* accept = prompt()->findChild<QPushButton*>(QStringLiteral("pushButtonOK"));
    ASSERT_NE(accept, nullptr);
    accept->click();
    // Accepting only prepares the share and sends the request. The permit then starts the input,
    // makes the HDMI share the current status and empties the prepared one, so a later permit
    // finds nothing left over.
    EXPECT_EQ(ShareManager::GetInstance().GetPrepareShareStatus(), ShareManager::ShareHdmiInput);
    EXPECT_EQ(Events("030501"), 1);
    MeetingRoomDialogTestAccess::HandleMessage(*room, KoMsgPayload::Adopt(WM_APPLY_SHARE_SCREEN, 0, 0));
    EXPECT_EQ(hdmi.calls, std::vector<std::string>{"StartShare"});
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::ShareHdmiInput);
    EXPECT_EQ(ShareManager::GetInstance().GetPrepareShareStatus(), ShareManager::NoShare);
    EXPECT_TRUE(hub->IsMySelfShare());

    // The signal goes: the share ends with its tip.
    CKoSignalHelper::GetInstance().m_cur_meeting_info.screen_share = Me();
    TipHook::Clear();
    // The same signal carries both news: true brings the offer, false ends a running HDMI share.
    // The tip, the status and StopShare are checked without turning the loop.
    emit capture->sigHDMIValid(false);
    EXPECT_TRUE(Tips().contains(QStringLiteral("HDMI已拔出，共享已停止!")));
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_EQ(hdmi.calls.back(), "StopShare");
    // Lost with no HDMI share running: nothing.
    TipHook::Clear();
    // The share is already over, so a second loss must stay silent and not repeat the tip.
    emit capture->sigHDMIValid(false);
    EXPECT_TRUE(Tips().isEmpty());
}

} // namespace
