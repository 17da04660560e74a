// The engine's reports against the process-wide state's end and start: a
// report from the engine's threads never meets a state being torn down,
// never makes one anew, and never waits for the engine's own start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "komeetingdll/cglobal.h"
#include "kortchelper_internal.h"
#include "rtc_fixture.h"
#include "testenv.h"
#include "testhooks.h"

namespace {

// Reports as the engine delivers them: from a thread of its own.
void FromEngineThread(const std::function<void()>& report)
{
    std::thread engineThread(report);
    engineThread.join();
}

TEST_F(RtcTest, ReportsAfterTheStateWentReachNothingAndMakeNothingUntilItStartsAgain)
{
    using Report = std::function<void(IKoCloudRTCEngineCallback*)>;
    const struct {
        const char* name;
        Report report;
        int id;
    } cases[] = {
        {"camera change", [](IKoCloudRTCEngineCallback* r) { r->OnDeviceChange("cam-1", KoDevice_Camera, KoDeviceState_Removed); },
         WM_DEVICE_CHANGE},
        {"microphone change", [](IKoCloudRTCEngineCallback* r) { r->OnDeviceChange("mic", KoDevice_Mic, KoDeviceState_Added); },
         WM_DEVICE_CHANGE},
        {"warning", [](IKoCloudRTCEngineCallback* r) { r->OnWarning(5, "late"); }, WM_RTC_WARNING},
        {"video of a user", [](IKoCloudRTCEngineCallback* r) { r->OnUserVideoAvailable("u", true, 2); },
         WM_USER_VIDEO_AVAILABLE},
    };
    IKoCloudRTCEngineCallback* fromEngine = engine->callback();
    ASSERT_NE(fromEngine, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        komeeting_test::ResetGlobal();
        listener.Clear();
        engine->ClearCalls();
        FromEngineThread([&] { c.report(fromEngine); });
        EXPECT_TRUE(listener.Msgs().empty()) << "a late report reached the listener";
        EXPECT_TRUE(engine->Calls().empty()) << "a late report worked on the engine";
        EXPECT_FALSE(komeeting_test::GlobalIsMade()) << "a late report made the state anew";

        // The next start opens the way again.
        m_env->Start();
        listener.Clear();
        FromEngineThread([&] { c.report(fromEngine); });
        const auto msgs = listener.Msgs();
        ASSERT_FALSE(msgs.empty());
        EXPECT_EQ(msgs.back().id, c.id);
    }
}

// Holds the first report it is given until the state has gone or a bound
// has passed, and notes whether the state was still there when it left.
class HoldingListener final : public IKoMsgListener {
public:
    void PostMsg(int msg, uintptr_t wParam, uintptr_t lParam) override
    {
        KoMsgPayload owned = KoMsgPayload::Adopt(msg, wParam, lParam);
        if (held.exchange(true))
            return;
        entered = true;
        while (!resetting)
            std::this_thread::yield();
        // An unordered teardown deletes the state within this bound.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (komeeting_test::GlobalIsMade() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stateThereWhenLeaving = komeeting_test::GlobalIsMade();
        left = true;
    }
    void ToastMsg(QString, int, int) override {}

    std::atomic<bool> held{false}, entered{false}, resetting{false}, left{false};
    std::atomic<bool> stateThereWhenLeaving{false};
};

TEST_F(RtcTest, TheStateGoesOnlyAfterTheReportInsideHasLeft)
{
    HoldingListener holding;
    rtc->SetListener(&holding);
    IKoCloudRTCEngineCallback* fromEngine = engine->callback();
    std::thread engineThread([fromEngine] { fromEngine->OnWarning(5, "inside"); });
    ASSERT_TRUE(SpinUntil([&] { return holding.entered.load(); }));
    holding.resetting = true;
    komeeting_test::ResetGlobal();
    EXPECT_TRUE(holding.left) << "the teardown returned with the report still inside";
    EXPECT_TRUE(holding.stateThereWhenLeaving) << "the state was deleted under the report";
    EXPECT_FALSE(komeeting_test::GlobalIsMade());
    engineThread.join();
    m_env->Start();
    rtc->SetListener(&listener);
}

// A helper whose engine's start (Init) is held until the test lets it go.
class RtcStartTest : public SignalTest {
protected:
    void SetUp() override
    {
        SignalTest::SetUp();
        CKoRTCHelper::Release();
        komeeting_test::SetRtcEngineSource(
            [this] {
                auto* made = new RecordingEngine();
                made->cameras.entries = {{"Integrated Camera", "cam-1", {}}};
                made->onInit = [this] {
                    std::unique_lock<std::mutex> lock(mu);
                    starting = true;
                    changed.notify_all();
                    changed.wait(lock, [this] { return letGo; });
                };
                RecordingEngine::Current() = made;
                return static_cast<IKoCloudRTCEngine*>(made);
            },
            [] {
                delete RecordingEngine::Current();
                RecordingEngine::Current() = nullptr;
            });
    }
    void TearDown() override
    {
        LetGo();
        if (loader.joinable())
            loader.join();
        CKoRTCHelper::Release();
        RecordingEngine::Install();
        SignalTest::TearDown();
    }
    void LetGo()
    {
        std::lock_guard<std::mutex> lock(mu);
        letGo = true;
        changed.notify_all();
    }
    bool WaitUntilStarting()
    {
        std::unique_lock<std::mutex> lock(mu);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return starting; });
    }

    std::mutex mu;
    std::condition_variable changed;
    bool starting = false, letGo = false;
    std::thread loader;
    RtcListener listener;
};

// The engine's own reports during its start, another thread that needs the
// engine meanwhile, and a listener taken off meanwhile: the reports and the
// detach go on at once, the other thread gets the one engine when the start
// is done, and the engine is started once.
TEST_F(RtcStartTest, ReportsAndADetachDuringTheEnginesStartDoNotWaitForItAndTheEngineStartsOnce)
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.SetListener(&listener);
    std::atomic<IKoCloudRTCEngine*> loaded{nullptr}, second{nullptr};
    loader = std::thread([&] { loaded = rtc.rtc_engine(); });
    ASSERT_TRUE(WaitUntilStarting());
    RecordingEngine* engine = RecordingEngine::Current();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->callback(), static_cast<IKoCloudRTCEngineCallback*>(&rtc));

    std::atomic<bool> reported{false}, detached{false};
    std::thread reporter([&] {
        engine->callback()->OnDeviceChange("cam-1", KoDevice_Camera, KoDeviceState_Added);
        reported = true;
    });
    std::thread needer([&] { second = rtc.rtc_engine(); });
    EXPECT_TRUE(SpinUntil([&] { return reported.load(); }, 5000)) << "the report waited for the start";
    std::thread detacher([&] {
        rtc.SetListener(nullptr);
        detached = true;
    });
    EXPECT_TRUE(SpinUntil([&] { return detached.load(); }, 5000)) << "the detach waited for the start";
    EXPECT_EQ(loaded.load(), nullptr) << "the start was let go early";
    EXPECT_EQ(second.load(), nullptr) << "another thread got the engine before its start was done";

    LetGo();
    loader.join();
    reporter.join();
    needer.join();
    detacher.join();
    EXPECT_EQ(loaded.load(), engine);
    EXPECT_EQ(second.load(), engine);
    EXPECT_EQ(engine->CallsStartingWith("Init(").size(), 1u);
    EXPECT_EQ(rtc.GetCameraList().size(), 1u) << "the report's refresh did not reach the starting engine";
    const auto msgs = listener.Msgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, WM_DEVICE_CHANGE);
    EXPECT_EQ(msgs[0].device.strDeviceId, "cam-1");
}

} // namespace
