// Capture-device sharing: the engine calls each operation makes and what it
// reports (a fake engine's interfaces for the table of cases), the events
// turned into signals, and the real engine's capture device behind it.
#include "devicesharemanager.h"
#include "dlgselectvcdsource.h"
#include "dlgvcdview.h"
#include "mainui_setting_videodlg.h"
#include "recordingrtc.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace {

// Records the calls; answers as told.
class FakeHdmi final : public IKoCloudRTCHDMIDevice {
public:
    bool SetObserver(IKoCloudRTCHDMIDeviceObserver* observer) override
    {
        calls.push_back(observer ? "SetObserver" : "SetObserver(null)");
        return answer;
    }
    bool StartShare() override
    {
        calls.push_back("StartShare");
        return answer;
    }
    bool StopShare() override
    {
        calls.push_back("StopShare");
        return answer;
    }
    bool answer = true;
    std::vector<std::string> calls;
};

class FakeVcd final : public IKoCloudRTCVCDDevice {
public:
    bool SetEventCallback(IKoCloudRTCVCDEventCallback* cb) override
    {
        calls.push_back(cb ? "SetEventCallback" : "SetEventCallback(null)");
        return true;
    }
    const char* GetCaptureDevice() override { return id.c_str(); }
    bool SetCaptureDevice(const char* deviceId, const char* name) override
    {
        id = deviceId;
        calls.push_back("SetCaptureDevice(" + id + "," + name + ")");
        return true;
    }
    bool EnablePreview(bool on, int option) override
    {
        calls.push_back("EnablePreview(" + std::to_string(on) + "," + std::to_string(option) + ")");
        return true;
    }
    bool IsPreviewEnabled() override { return false; }
    bool IsCapturing() override { return false; }
    bool EnableShare(bool on) override
    {
        calls.push_back("EnableShare(" + std::to_string(on) + ")");
        return true;
    }
    bool IsShareEnabled() override { return false; }
    bool StartCapture() override
    {
        calls.push_back("StartCapture");
        return startAnswer;
    }
    bool StopCapture() override
    {
        calls.push_back("StopCapture");
        return true;
    }
    bool startAnswer = true;
    std::string id;
    std::vector<std::string> calls;
};

enum class Engine { QueryFails, NullInterface, Refuses, Accepts };

class DeviceShareManagerTest : public ::testing::Test {
protected:
    void Use(Engine e)
    {
        rtc.engine->answer = e != Engine::QueryFails;
        const bool present = e == Engine::Refuses || e == Engine::Accepts;
        rtc.engine->interfaces[0] = present ? static_cast<IKoCloudRTCHDMIDevice*>(&hdmi) : nullptr;
        rtc.engine->interfaces[2] = present ? static_cast<IKoCloudRTCVCDDevice*>(&vcd) : nullptr;
        hdmi.answer = e == Engine::Accepts;
        vcd.startAnswer = e == Engine::Accepts;
        hdmi.calls.clear();
        vcd.calls.clear();
    }
    ClientFixture client;
    RecordingRtc rtc;
    FakeHdmi hdmi;
    FakeVcd vcd;
    DeviceShareManager* manager = DeviceShareManager::GetInstance();
};

TEST(DeviceShareNames, CaptureLikeNamesAreCaseSensitiveSubstrings)
{
    const struct {
        const char* name;
        bool capture;
    } cases[] = {
        {"USB 2.0 Video Grabber", true}, {"AV Capture", true},      {"video capture card", true},
        {"TC-UB570", true},             {"My USB Video", true},    {"Integrated Camera", false},
        {"usb video", false},           {"USB Camera", false},     {"Video Device", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceShareManager::IsCaptureDevice(c.name), c.capture) << c.name;
}

TEST_F(DeviceShareManagerTest, EachOperationsResultAndEngineCallsFollowTheEngine)
{
    // Calls through std::function: GCC's sanitizer build misreads a member
    // pointer called straight out of this table.
    using Op = std::function<bool(DeviceShareManager*)>;
    const struct {
        const char* name;
        Op op;
        Engine engine;
        bool result;
        std::vector<std::string> hdmiCalls, vcdCalls;
    } cases[] = {
        {"SetHDMIObserver", &DeviceShareManager::SetHDMIObserver, Engine::QueryFails, false, {}, {}},
        {"SetHDMIObserver", &DeviceShareManager::SetHDMIObserver, Engine::NullInterface, false, {}, {}},
        {"SetHDMIObserver", &DeviceShareManager::SetHDMIObserver, Engine::Refuses, false, {"SetObserver"}, {}},
        {"SetHDMIObserver", &DeviceShareManager::SetHDMIObserver, Engine::Accepts, true, {"SetObserver"}, {}},
        // A refused HDMI start is no share, whatever the interface.
        {"StartShareHDMI", &DeviceShareManager::StartShareHDMI, Engine::Refuses, false, {"StartShare"}, {}},
        {"StartShareHDMI", &DeviceShareManager::StartShareHDMI, Engine::Accepts, true, {"StartShare"}, {}},
        {"StartShareHDMI", &DeviceShareManager::StartShareHDMI, Engine::NullInterface, false, {}, {}},
        {"StopShareHDMI", &DeviceShareManager::StopShareHDMI, Engine::Refuses, false, {"StopShare"}, {}},
        {"StopShareHDMI", &DeviceShareManager::StopShareHDMI, Engine::Accepts, true, {"StopShare"}, {}},
        {"SetVCDObserver", &DeviceShareManager::SetVCDObserver, Engine::Accepts, false, {}, {"SetEventCallback"}},
        {"SetVCDObserver", &DeviceShareManager::SetVCDObserver, Engine::QueryFails, false, {}, {}},
        {"StartShareVCD", &DeviceShareManager::StartShareVCD, Engine::Accepts, true, {},
         {"EnableShare(1)", "StartCapture"}},
        // The capture did not start: the share output is switched off again.
        {"StartShareVCD", &DeviceShareManager::StartShareVCD, Engine::Refuses, false, {},
         {"EnableShare(1)", "StartCapture", "EnableShare(0)"}},
        {"StartShareVCD", &DeviceShareManager::StartShareVCD, Engine::NullInterface, false, {}, {}},
        {"StartPreviewVCD", &DeviceShareManager::StartPreviewVCD, Engine::Accepts, true, {},
         {"EnablePreview(1,0)", "StartCapture"}},
        {"StartPreviewVCD", &DeviceShareManager::StartPreviewVCD, Engine::Refuses, false, {},
         {"EnablePreview(1,0)", "StartCapture", "EnablePreview(0,0)"}},
        {"StartPreviewVCD", &DeviceShareManager::StartPreviewVCD, Engine::QueryFails, false, {}, {}},
        {"StopShareVCD", &DeviceShareManager::StopShareVCD, Engine::Accepts, false, {},
         {"StopCapture", "EnableShare(0)"}},
        {"StopPreviewVCD", &DeviceShareManager::StopPreviewVCD, Engine::Accepts, false, {},
         {"StopCapture", "EnablePreview(0,0)"}},
        {"StopPreviewVCD", &DeviceShareManager::StopPreviewVCD, Engine::NullInterface, false, {}, {}},
    };
    for (const auto& c : cases) {
        Use(c.engine);
        EXPECT_EQ(c.op(manager), c.result) << c.name << " engine " << int(c.engine);
        EXPECT_EQ(hdmi.calls, c.hdmiCalls) << c.name << " engine " << int(c.engine);
        EXPECT_EQ(vcd.calls, c.vcdCalls) << c.name << " engine " << int(c.engine);
    }
    Use(Engine::Accepts);
    manager->SetCaptureDeivceID("dev-9", "VCDShare");
    EXPECT_EQ(vcd.calls, std::vector<std::string>{"SetCaptureDevice(dev-9,VCDShare)"});
}

TEST_F(DeviceShareManagerTest, OnlyTheStartErrorIsSignalledAndHdmiSignalsBecomeTheValidFlag)
{
    QSignalSpy errors(manager, &DeviceShareManager::sigVCDStartError);
    QSignalSpy hdmiValid(manager, &DeviceShareManager::sigHDMIValid);
    for (int code : {0, 2999, 3001, -1})
        manager->OnVCDError(KoCloudRTCErrorCode(code), "ignored");
    EXPECT_EQ(errors.count(), 0);
    manager->OnVCDError(KoVCDError_StartFailed, "busy");
    EXPECT_EQ(errors.count(), 1);
    manager->OnHDMIDeviceSignalValid();
    manager->OnHDMIDeviceSignalInvalid();
    ASSERT_EQ(hdmiValid.count(), 2);
    EXPECT_TRUE(hdmiValid.at(0).at(0).toBool());
    EXPECT_FALSE(hdmiValid.at(1).at(0).toBool());
}

QStringList& Logged()
{
    static QStringList lines;
    return lines;
}

void Keep(QtMsgType, const QMessageLogContext&, const QString& text) { Logged() << text; }

TEST_F(DeviceShareManagerTest, TheReceiveLogComesAtTheFirstFrameAndEveryFiveHundredAfter)
{
    Use(Engine::Accepts);
    ASSERT_TRUE(manager->StartPreviewVCD()); // the counter restarts
    std::vector<char> data(64 * 36 * 3 / 2, 16);
    KoCloudRTCVideoFrame frame{};
    frame.videoFormat = KoPixel_I420;
    frame.data = data.data();
    frame.length = uint32_t(data.size());
    frame.width = 64;
    frame.height = 36;
    Logged().clear();
    QtMessageHandler old = qInstallMessageHandler(Keep);
    for (int i = 0; i < 1001; ++i)
        manager->OnVCDIncomingVideoFrame(&frame);
    qInstallMessageHandler(old);
    QStringList receive;
    for (const QString& line : Logged())
        if (line.startsWith(QStringLiteral("DeviceShareManager::receive")))
            receive << line;
    EXPECT_EQ(receive, (QStringList{QStringLiteral("DeviceShareManager::receive 1 frames"),
                                    QStringLiteral("DeviceShareManager::receive 501 frames"),
                                    QStringLiteral("DeviceShareManager::receive 1001 frames")}));
    EXPECT_EQ(manager->FrameCount(), 1001);

    // A hidden preview takes no frame, HDMI or capture; a shown one does.
    DlgVCDView* view = manager->PreviewWindow();
    ASSERT_NE(view, nullptr);
    manager->HidePreview();
    manager->OnHDMIDeviceVideoFrame(&frame);
    EXPECT_FALSE(view->PreviewWidget()->HasFrame());
    manager->ShowPreview();
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(view->windowFlags().testFlag(Qt::WindowStaysOnTopHint)); // brought up, not left on top
    manager->OnHDMIDeviceVideoFrame(&frame);
    EXPECT_TRUE(view->PreviewWidget()->HasFrame());
    manager->HidePreview();
    EXPECT_FALSE(view->isVisible());
}

TEST_F(DeviceShareManagerTest, TheStartErrorToastNeedsTheVisibleSettingsDialogAndAGoneDialogGetsNoFrame)
{
    Use(Engine::Accepts);
    std::vector<char> data(64 * 36 * 3 / 2, 16);
    KoCloudRTCVideoFrame frame{};
    frame.videoFormat = KoPixel_I420;
    frame.data = data.data();
    frame.length = uint32_t(data.size());
    frame.width = 64;
    frame.height = 36;
    {
        QWidget parent;
        auto* dialog = new DlgSelectVCDSource(&parent);
        TipHook::Clear();
        emit manager->sigVCDStartError();
        EXPECT_TRUE(TipHook::Texts().isEmpty()); // hidden dialog: no toast here
        manager->OnVCDIncomingVideoFrame(&frame);
        EXPECT_FALSE(dialog->PreviewWidget()->HasFrame());
        dialog->show();
        manager->OnVCDIncomingVideoFrame(&frame);
        EXPECT_TRUE(dialog->PreviewWidget()->HasFrame());
        TipHook::Clear();
        emit manager->sigVCDStartError();
        EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("设备异常或已被占用，请重新选择设备")});
        dialog->hide();
    }
    // The dialog went with its parent: a later frame must not reach it.
    manager->OnVCDIncomingVideoFrame(&frame);
    // An older dialog that goes leaves a newer one registered.
    {
        QWidget parent;
        auto* older = new DlgSelectVCDSource(&parent);
        auto* newer = new DlgSelectVCDSource(&parent);
        delete older;
        newer->show();
        TipHook::Clear();
        emit manager->sigVCDStartError();
        EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("设备异常或已被占用，请重新选择设备")});
        newer->hide();
    }
    TipHook::Clear();
    emit manager->sigVCDStartError();
    EXPECT_TRUE(TipHook::Texts().isEmpty());
}

// The real engine's capture device behind the manager.
class DeviceShareEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table = QString::fromStdString(dir.path()) + QStringLiteral("/devices.json");
        setenv("KORTC_DEVICE_TABLE", table.toUtf8().constData(), 1);
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"mics":[],"speakers":[],"cameras":[{"name":"Integrated Camera","id":"cam-0"},)"
                   R"({"name":"USB Video Capture","id":"grab-1","caps":[[640,360,30]]},)"
                   R"({"name":"TC-Broken","id":"broken-2","broken":true}]})");
        file.close();
        CKoRTCHelper::GetInstance().NotifyDeviceChange(0, 0);
        ASSERT_TRUE(SpinUntil([] {
            CKoRTCHelper::GetInstance().RefreshCameraListInfo();
            return CKoRTCHelper::GetInstance().GetCameraList().size() == 3;
        }));
    }
    void TearDown() override
    {
        DeviceShareManager::GetInstance()->StopShareVCD();
        unsetenv("KORTC_DEVICE_TABLE");
        CKoRTCHelper::GetInstance().NotifyDeviceChange(0, 0);
    }
    ClientFixture client;
    km::test::TempDir dir;
    QString table;
};

TEST_F(DeviceShareEngineTest, ACaptureDeviceSharesItsFramesAndABrokenOneIsReportedAndNotShared)
{
    DeviceShareManager* manager = DeviceShareManager::GetInstance();
    manager->SetVCDObserver();
    QSignalSpy errors(manager, &DeviceShareManager::sigVCDStartError);

    manager->SetCaptureDeivceID("grab-1", "VCDShare");
    ASSERT_TRUE(manager->StartShareVCD());
    EXPECT_TRUE(SpinUntil([manager] { return manager->FrameCount() >= 3; }));
    manager->StopShareVCD();
    const int64_t stopped = manager->FrameCount();
    EXPECT_FALSE(SpinUntil([&] { return manager->FrameCount() > stopped + 1; }, 300));

    manager->SetCaptureDeivceID("broken-2", "VCDShare");
    EXPECT_FALSE(manager->StartShareVCD());
    EXPECT_TRUE(SpinUntil([&] { return errors.count() == 1; })); // reaches the UI thread queued
    EXPECT_EQ(manager->FrameCount(), 0);
}

} // namespace
