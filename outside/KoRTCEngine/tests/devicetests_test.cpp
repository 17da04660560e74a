/*
 * Runs the microphone and speaker tests of DeviceTests against a recorder in place of real
 * devices. The hooks from Reports are called on the thread that ticks, append under a mutex and
 * wake the test, which waits for a number of reports before it stops anything. To show that a stop
 * holds, a test counts the reports after it, sleeps for longer than a tick and counts again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "devicetests.h"

#include <testsupport/temphome.h>
#include <testsupport/wavfile.h>

namespace {

using kortc::DeviceTests;
using namespace std::chrono_literals;

// What the tests reported, and on which threads.
struct Reports {
    // Guards the vectors and the set below, which the ticking thread fills while the test reads
    // them.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<uint32_t> mic, speaker;
    std::set<std::thread::id> threads;
    std::vector<int16_t> played; // every sample handed to the speaker, in order

    // The hooks keep this object's address, so a Reports is declared before the DeviceTests that
    // uses it and is destroyed after it.
    DeviceTests::Events Events(std::function<uint32_t()> micLevel = [] { return 42u; })
    {
        DeviceTests::Events e;
        e.micLevel = std::move(micLevel);
        e.playedLevel = [this](const int16_t* samples, size_t count) {
            std::lock_guard<std::mutex> lock(mu);
            played.insert(played.end(), samples, samples + count);
            // Gives the sample count back as the level, so a speaker report tells how many samples
            // its tick played.
            return uint32_t(count);
        };
        e.micVolume = [this](uint32_t level) {
            std::lock_guard<std::mutex> lock(mu);
            mic.push_back(level);
            threads.insert(std::this_thread::get_id());
            cv.notify_all();
        };
        e.speakerVolume = [this](uint32_t level) {
            std::lock_guard<std::mutex> lock(mu);
            speaker.push_back(level);
            threads.insert(std::this_thread::get_id());
            cv.notify_all();
        };
        return e;
    }
    // Waits until both counts are reached; a 0 leaves that test out of the wait. False after ten
    // seconds, so a tick that never comes fails the test instead of hanging it.
    bool WaitFor(size_t mics, size_t speakers)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, 10s, [&] { return mic.size() >= mics && speaker.size() >= speakers; });
    }
    size_t Mics()
    {
        std::lock_guard<std::mutex> lock(mu);
        return mic.size();
    }
};

TEST(DeviceTestsTest, BothTestsTickOnOneThreadAndTheSpeakerPlaysItsFileOverAndOver)
{
    Reports reports;
    DeviceTests tests(reports.Events());
    std::vector<int16_t> sound(5000);
    // Each sample holds its own index, so a skipped or repeated stretch shows up. After sample
    // 4999 the next one played must be 0 again.
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = int16_t(i);
    tests.StartMic();
    tests.StartSpeaker(sound);
    ASSERT_TRUE(reports.WaitFor(3, 3));
    EXPECT_TRUE(tests.StopMic());
    EXPECT_TRUE(tests.StopSpeaker());
    EXPECT_FALSE(tests.StopSpeaker()) << "stopped already";
    // Locked after the stops, not before: a stop waits for the tick under way, whose hooks need
    // this same mutex, so holding it across StopMic() could block for good.
    std::lock_guard<std::mutex> lock(reports.mu);
    EXPECT_EQ(reports.threads.size(), 1u);
    // Ticks must come from a thread of the tests' own, not from the caller's.
    EXPECT_NE(*reports.threads.begin(), std::this_thread::get_id());
    EXPECT_EQ(reports.mic.front(), 42u);
    // A tick's span is 200 ms of the file's rate.
    EXPECT_EQ(reports.speaker.front(), uint32_t(DeviceTests::kSpeakerRate / 5));
    ASSERT_GE(reports.played.size(), 3u * DeviceTests::kSpeakerRate / 5);
    for (size_t i = 0; i < reports.played.size(); ++i)
        ASSERT_EQ(reports.played[i], int16_t(i % sound.size())) << "sample " << i;
}

// The speaker test's file: one that cannot be read is told and starts
// nothing (the devices not read); one that can plays after the devices
// are read, at the test's rate.
TEST(DeviceTestsTest, TheSpeakerTestsFileIsReadOrRefusedBeforeAnythingPlays)
{
    km::test::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    std::vector<int16_t> samples(DeviceTests::kSpeakerRate);
    // A sawtooth from 0 to 19500 that restarts every 40 samples, within the range of int16_t.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i % 40) * 500);
    km::test::WriteWav(wav, DeviceTests::kSpeakerRate, samples);
    struct Case {
        const char* what;
        std::string path;
        bool starts;
    } cases[] = {
        {"no such file", dir.file("missing.wav"), false},
        {"no path", "", false},
        {"a sound file", wav, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reports reports;
        // What the hooks below capture by reference is declared ahead of the DeviceTests, so it is
        // still there while that object is destroyed.
        std::vector<std::string> refused;
        int reads = 0;
        size_t speakerAtRead = 0;
        DeviceTests::Events e = reports.Events();
        e.speakerFileRefused = [&](const std::string& error) { refused.push_back(error); };
        e.readDevices = [&] {
            ++reads;
            std::lock_guard<std::mutex> lock(reports.mu);
            // Notes how many speaker reports had come when the devices were read; 0 proves the
            // order.
            speakerAtRead = reports.speaker.size();
        };
        DeviceTests tests(std::move(e));
        EXPECT_EQ(tests.StartSpeakerFile(c.path), c.starts);
        if (c.starts) {
            ASSERT_TRUE(reports.WaitFor(0, 2));
            EXPECT_TRUE(refused.empty());
            EXPECT_EQ(reads, 1);
            EXPECT_EQ(speakerAtRead, 0u) << "the devices are read before the sound plays";
            EXPECT_TRUE(tests.StopSpeaker());
            std::lock_guard<std::mutex> lock(reports.mu);
            ASSERT_GE(reports.played.size(), size_t(DeviceTests::kSpeakerRate / 5));
            // Sample 41 is (41 % 40) * 500 = 500; a non-zero value shows that the file's content,
            // not silence, was played.
            EXPECT_EQ(reports.played[41], samples[41]);
        } else {
            ASSERT_EQ(refused.size(), 1u);
            EXPECT_FALSE(refused.front().empty());
            EXPECT_EQ(reads, 0);
            EXPECT_FALSE(tests.StopSpeaker()) << "nothing started";
        }
    }
}

TEST(DeviceTestsTest, AStopWaitsForTheTickUnderWayAndNothingFollowsIt)
{
    std::atomic<bool> reading{false};
    Reports reports;
    DeviceTests tests(reports.Events([&] {
        // Set from inside the reading, so the loop below ends while a tick is under way and
        // StopMic() falls within its 150 ms.
        reading = true;
        std::this_thread::sleep_for(150ms); // a slow reading of the device
        return 9u;
    }));
    tests.StartMic();
    while (!reading)
        std::this_thread::sleep_for(1ms);
    tests.StopMic();
    const size_t atStop = reports.Mics();
    EXPECT_EQ(atStop, 1u) << "the reading under way was reported before the stop returned";
    // Longer than two ticks of 200 ms, so a test still running would have added a report.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(reports.Mics(), atStop);
}

TEST(DeviceTestsTest, ATestStartsAgainAfterBothStopped)
{
    Reports reports;
    DeviceTests tests(reports.Events());
    tests.StartMic();
    ASSERT_TRUE(reports.WaitFor(1, 0));
    tests.StopMic();
    std::this_thread::sleep_for(50ms); // the thread finds no test left and ends
    // Counted after the stop, so the two further reports awaited below can come only from the
    // second start.
    const size_t before = reports.Mics();
    tests.StartMic();
    ASSERT_TRUE(reports.WaitFor(before + 2, 0));
    // Stop() is used here in place of StopMic() and must end the microphone test as well; 300 ms
    // leaves room for one more tick to show.
    tests.Stop();
    const size_t atStop = reports.Mics();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(reports.Mics(), atStop);
}

} // namespace
