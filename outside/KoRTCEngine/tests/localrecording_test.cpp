// The local recording alone: what a start reads of its neighbours, and what
// it tells them, in which order.

#include <gtest/gtest.h>

#include <condition_variable>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <testsupport/temphome.h>

#include "localrecording.h"
#include "platform/x11grab.h"

namespace {

// Every event as a line, in the order they came.
class Heard {
public:
    kortc::LocalRecording::Events Events(kortc::GrabberPtr grabber)
    {
        kortc::LocalRecording::Events e;
        e.grabber = [grabber] { return grabber; };
        e.log = [this](const std::string& line) { Add("log " + line); };
        e.refused = [this](int code, const std::string& why) { Add("refused " + std::to_string(code) + " " + why); };
        e.started = [this](int screen, const std::wstring& path) {
            Add("started " + std::to_string(screen) + " " + std::string(path.begin(), path.end()));
        };
        e.failed = [this](const std::string& error) { Add("failed " + error); };
        e.stopped = [this] { Add("stopped"); };
        return e;
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_lines;
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mu);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_lines.size() >= count; });
    }

private:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_lines.push_back(line);
        m_cv.notify_all();
    }
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<std::string> m_lines;
};

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

} // namespace

TEST(LocalRecordingTest, AStartThatCannotBeginIsLoggedThenRefusedWithItsCode)
{
    std::string error;
    const kortc::GrabberPtr screen(platform::x11::Grabber::Open(nullptr, &error));
    ASSERT_TRUE(screen) << "the tests run under Xvfb: " << error;
    const int screens = int(screen->Screens().size());
    ASSERT_GT(screens, 0);
    km::test::TempDir dir;
    struct Case {
        bool withScreen;
        int screen;
        std::string path;
        int code;
        std::string why; // empty: the file's own reason, not checked
    } cases[] = {
        {false, 0, dir.file("a.mp4"), kortc::LocalRecording::kErrScreen, "no screen to record"},
        {true, screens, dir.file("b.mp4"), kortc::LocalRecording::kErrScreen, "no screen " + std::to_string(screens)},
        {true, -1, dir.file("c.mp4"), kortc::LocalRecording::kErrScreen, "no screen -1"},
        {true, 0, "", kortc::LocalRecording::kErrFile, "no file named"},
        // The file is checked before the screen.
        {false, 5, "", kortc::LocalRecording::kErrFile, "no file named"},
        {true, 0, dir.file("no/such/folder/d.mp4"), kortc::LocalRecording::kErrFile, ""},
    };
    for (const Case& c : cases) {
        Heard heard;
        kortc::LocalRecording recording(15, 16000, heard.Events(c.withScreen ? screen : nullptr));
        recording.Record(c.screen, Wide(c.path));
        const std::vector<std::string> lines = heard.Lines();
        ASSERT_EQ(lines.size(), 2u) << c.screen << " " << c.path;
        const std::string prefix = "refused " + std::to_string(c.code) + " ";
        EXPECT_EQ(lines[1].substr(0, prefix.size()), prefix) << c.path;
        const std::string why = lines[1].substr(prefix.size());
        if (!c.why.empty()) {
            EXPECT_EQ(why, c.why);
        }
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(lines[0], "log record refused: " + why);
        EXPECT_FALSE(recording.Busy());
        if (!c.path.empty()) {
            EXPECT_FALSE(std::ifstream(c.path).good()) << c.path;
        }
    }
}

TEST(LocalRecordingTest, OneRecordingAtATimeAndTheFirstGoesOn)
{
    const kortc::GrabberPtr screen(platform::x11::Grabber::Open());
    ASSERT_TRUE(screen) << "the tests run under Xvfb";
    km::test::TempDir dir;
    Heard heard;
    kortc::LocalRecording recording(15, 16000, heard.Events(screen));
    const std::string first = dir.file("one.mp4"), second = dir.file("two.mp4");
    recording.Record(0, Wide(first));
    recording.Record(0, Wide(second));
    EXPECT_TRUE(recording.Busy());
    recording.Stop();
    ASSERT_TRUE(heard.WaitFor(5));
    const std::vector<std::string> lines = heard.Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 20), "log record screen 0 ");
    EXPECT_EQ(lines[1], "started 0 " + first);
    EXPECT_EQ(lines[2], "log record refused: a recording runs already");
    EXPECT_EQ(lines[3], "refused " + std::to_string(kortc::LocalRecording::kErrBusy) + " a recording runs already");
    EXPECT_EQ(lines[4], "stopped");
    EXPECT_FALSE(recording.Busy());
    EXPECT_TRUE(std::ifstream(first).good());
    EXPECT_FALSE(std::ifstream(second).good());
}
