// The network check's tests alone: their ids, their order and their end.

#include <gtest/gtest.h>

#include <QTcpServer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "reachprobe.h"

namespace {

// Gathers the probe's results as lines in the order they are reported. The mutex guards the list,
// since results may be reported while the test is waiting.
class Outcomes {
public:
    // The returned function points back to this object, so it must outlive the probe; both tests
    // declare it first.
    kortc::ReachProbe::Done Done()
    {
        return [this](uint32_t id, const std::string& target, bool reached, int) {
            std::lock_guard<std::mutex> lock(m_mu);
            m_lines.push_back(std::to_string(id) + " " + target + (reached ? " 1" : " 0"));
            m_cv.notify_all();
        };
    }
    std::vector<std::string> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mu);
        // On a time-out the lines so far are still returned, so the comparison shows which result
        // is missing.
        m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_lines.size() >= count; });
        return m_lines;
    }

private:
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<std::string> m_lines;
};

} // namespace

TEST(ReachProbeTest, IdsCountFromOneAndEachTestEndsInItsTurn)
{
    QTcpServer server;
    // With no port named, a free one is chosen. Nothing here accepts connections: the system
    // completes them for a listening socket by itself.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read while the server still listens, since closing it gives the port up. What remains is an
    // address that was free a moment ago and refuses connections.
    const std::string shut = "127.0.0.1:" + std::to_string(closed.serverPort());
    closed.close();
    const std::string open = "127.0.0.1:" + std::to_string(server.serverPort());
    struct Case {
        std::string target;
        int timeoutMs;
        bool reached;
    } cases[] = {
        {open, 2000, true},
        {shut, 2000, false},
        {"192.0.2.1:80", 2000, false}, // not loopback: never contacted
        {"127.0.0.1:99999", 2000, false},
        {"", 2000, false},
        {open, 0, true}, // no time-out given: the default one
        {open, -5, true},
    };
    Outcomes outcomes;
    kortc::ReachProbe probe(outcomes.Done());
    std::vector<std::string> want;
    uint32_t expected = 0;
    for (const Case& c : cases) {
        const uint32_t id = probe.Start(c.target, c.timeoutMs);
        // Unusable targets use up an id too: port 99999, above the highest possible 65535, is the
        // fourth and the empty target the fifth.
        EXPECT_EQ(id, ++expected) << c.target;
        want.push_back(std::to_string(id) + " " + c.target + (c.reached ? " 1" : " 0"));
    }
    // Whole lists are compared, so a quick failure reported ahead of an earlier test would fail
    // here as well.
    EXPECT_EQ(outcomes.WaitFor(want.size()), want);
}

TEST(ReachProbeTest, AfterItsStopAnIdIsStillGivenAndNoTestRuns)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string open = "127.0.0.1:" + std::to_string(server.serverPort());
    Outcomes outcomes;
    kortc::ReachProbe probe(outcomes.Done());
    ASSERT_EQ(probe.Start(open, 2000), 1u);
    // The first result must be in before the stop, or it could be missing from the final
    // comparison.
    ASSERT_EQ(outcomes.WaitFor(1).size(), 1u);
    probe.Stop();
    EXPECT_EQ(probe.Start(open, 2000), 2u);
    probe.Stop(); // joins a thread the late test might have started
    // One line is already there, so this returns at once with the whole list; a second line from
    // the late test would make it differ.
    EXPECT_EQ(outcomes.WaitFor(1), std::vector<std::string>{"1 " + open + " 1"});
}
