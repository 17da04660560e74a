// The worker's caption switches and its keep-awake loop, driven through the
// hub's signals as the windows drive them.
#include "qglobaldata.h"
#include "testenv.h"
#include "threadcallsignalsdk.h"

#include <komeetingdll/cglobal.h>
#include <platform/win32.h>
#include <testsupport/temphome.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class WorkerCaptionTest : public ::testing::Test {
protected:
    km::test::TempHome home;
    ClientFixture client;
};

// True while some loop holds the per-user keep-awake mutex.
bool KeepAwakeHeld()
{
    SetLastError(0);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, ThreadCallSignalSDK::kKeepAwakeMutex);
    const bool held = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
    if (mutex)
        CloseHandle(mutex);
    return held;
}

TEST_F(WorkerCaptionTest, OneKeepAwakeLoopPerUserUntilTheMeetingEnds)
{
    std::atomic<int> nudges{0};
    ThreadCallSignalSDK worker([](const QString&) { return -1; }, [&] {
        ++nudges;
        return true;
    });
    worker.start();
    QGlobalData* hub = QGlobalData::Instance();
    ASSERT_FALSE(KeepAwakeHeld());

    emit hub->sigUnSleepMac(true);
    ASSERT_TRUE(SpinUntil([&] { return nudges.load() == 1; }));
    EXPECT_TRUE(KeepAwakeHeld());
    // A second start finds the mutex taken and ends at once: no second nudge
    // before the first loop's period is over.
    emit hub->sigUnSleepMac(true);
    SpinUntil([] { return false; }, 200);
    EXPECT_EQ(nudges.load(), 1);

    // The end of the meeting ends the loop without waiting out its period.
    QElapsedTimer ended;
    ended.start();
    emit hub->sigUnSleepMac(false);
    ASSERT_TRUE(SpinUntil([] { return !KeepAwakeHeld(); }));
    EXPECT_LT(ended.elapsed(), ThreadCallSignalSDK::kKeepAwakeMs);
    EXPECT_EQ(nudges.load(), 1);
}

TEST_F(WorkerCaptionTest, CaptionSwitchesAndLanguagesReachTheSettings)
{
    ThreadCallSignalSDK worker([](const QString&) { return -1; }, [] { return true; });
    worker.start();
    QGlobalData* hub = QGlobalData::Instance();
    CGlobal& global = CGlobal::Instance();
    global.m_bOpenSubtitles = false;

    emit hub->sigSubtitleOpenSubtitle(true);
    ASSERT_TRUE(SpinUntil([&] { return global.m_bOpenSubtitles; }));

    struct Case {
        int local, caption;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.local << "/" << c.caption);
        emit hub->sigSubtitleChangeLanguage(c.local, c.caption);
        EXPECT_TRUE(SpinUntil([&] { return global.m_iLocalLanguage == c.local && global.m_iSubtitleLanguage == c.caption; }));
    }

    // Closing stops recognition and waits its 200 ms on the worker, not here.
    QElapsedTimer closing;
    closing.start();
    emit hub->sigSubtitleOpenSubtitle(false);
    EXPECT_LT(closing.elapsed(), 100);
    ASSERT_TRUE(SpinUntil([&] { return !global.m_bOpenSubtitles; }));
}

} // namespace
