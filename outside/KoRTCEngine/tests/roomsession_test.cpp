#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "roomsession.h"

namespace {

using kortc::RoomSession;
using namespace std::chrono_literals;

// A loopback port nobody listens on: bound, then let go.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// What the session told, in order.
struct Told {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> words;
    std::atomic<bool> loopRan{false};

    void Add(const std::string& word)
    {
        std::lock_guard<std::mutex> lock(mu);
        words.push_back(word);
        cv.notify_all();
    }
    bool WaitFor(const std::string& word)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, 30s, [&] { return std::find(words.begin(), words.end(), word) != words.end(); });
    }
    std::vector<std::string> Words()
    {
        std::lock_guard<std::mutex> lock(mu);
        return words;
    }
    RoomSession::Events Events(std::function<std::string(std::string*)> url)
    {
        RoomSession::Events e;
        e.serviceKey = [] { return std::string("key"); };
        e.url = std::move(url);
        e.entered = [this](uint64_t, const kortc::RoomMessage&, long long, bool) { Add("entered"); };
        e.message = [this](const kortc::RoomMessage&) { Add("message"); };
        e.closed = [this](bool lost) { Add(lost ? "lost" : "closed"); };
        e.unreachable = [this](const std::string&) { Add("unreachable"); };
        e.log = [this](const std::string& line) { Add("log " + line.substr(0, line.find(':'))); };
        e.left = [this] { Add("left"); };
        e.ended = [this] { Add("ended"); };
        e.loops = {{"test-loop", [this] { loopRan = true; }}};
        return e;
    }
};

Json::Value Enter()
{
    Json::Value enter;
    enter["type"] = "enter";
    enter["room"] = "r1";
    enter["userId"] = "me";
    return enter;
}

TEST(RoomSessionTest, AFirstEntryWhoseCloudIsNotReachedIsToldOnceAndStartsNoLoop)
{
    const int port = ClosedPort();
    ASSERT_NE(port, 0);
    Told told;
    RoomSession session(told.Events([port](std::string*) { return "ws://127.0.0.1:" + std::to_string(port) + "/media"; }));
    {
        const auto call = session.Call();
        session.Begin(Enter());
    }
    ASSERT_TRUE(told.WaitFor("unreachable"));
    EXPECT_EQ(told.Words(), (std::vector<std::string>{"log media service not reached", "unreachable"}));
    EXPECT_FALSE(told.loopRan) << "the loops run only once connected";
    EXPECT_EQ(session.SelfId(), "me");
    EXPECT_FALSE(session.InRoom());
    EXPECT_FALSE(session.Connected());
    Json::Value m;
    m["type"] = "message";
    EXPECT_FALSE(session.Post(m)) << "nothing to send it on";
    EXPECT_FALSE(session.Wait(std::chrono::steady_clock::now() + 1s)) << "no loop is to run";
    const auto call = session.Call();
    EXPECT_FALSE(session.Leave()) << "it was neither in the room nor connected";
}

TEST(RoomSessionTest, AnEntryLeftWhileItConnectsSaysNothing)
{
    const int port = ClosedPort();
    ASSERT_NE(port, 0);
    std::promise<void> asked, release;
    std::shared_future<void> released = release.get_future().share();
    Told told;
    RoomSession session(told.Events([&, port](std::string*) {
        asked.set_value();
        released.wait();
        return "ws://127.0.0.1:" + std::to_string(port) + "/media";
    }));
    uint64_t entry;
    {
        const auto call = session.Call();
        entry = session.Begin(Enter());
    }
    ASSERT_EQ(asked.get_future().wait_for(30s), std::future_status::ready);
    {
        const auto call = session.Call();
        EXPECT_TRUE(session.Current(entry));
        EXPECT_FALSE(session.Leave()) << "left before it connected";
        EXPECT_FALSE(session.Current(entry));
    }
    release.set_value();
    session.Shutdown(); // the entry's thread ends and is joined
    EXPECT_TRUE(told.Words().empty()) << told.Words().front();
    EXPECT_FALSE(told.loopRan);
}

// An entry named by its room and user is logged and begun as that user; a
// message out of the room is refused and goes nowhere.
TEST(RoomSessionTest, AnEntryByNameIsLoggedAndAMessageOutOfTheRoomIsRefused)
{
    const int port = ClosedPort();
    ASSERT_NE(port, 0);
    Told told;
    RoomSession session(told.Events([port](std::string*) { return "ws://127.0.0.1:" + std::to_string(port) + "/media"; }));
    EXPECT_FALSE(session.SendMessage("hello", "", false)) << "before any entry";
    {
        const auto call = session.Call();
        session.Enter("r2", "ann", "Ann");
    }
    ASSERT_TRUE(told.WaitFor("unreachable"));
    EXPECT_EQ(told.Words(),
              (std::vector<std::string>{"log EnterRoom r2", "log media service not reached", "unreachable"}));
    EXPECT_EQ(session.SelfId(), "ann");
    EXPECT_FALSE(session.SendMessage("hello", "bob", true)) << "the entry never reached the room";
    const auto call = session.Call();
    EXPECT_FALSE(session.End()) << "it was neither in the room nor connected";
    EXPECT_EQ(told.Words(), (std::vector<std::string>{"log EnterRoom r2", "log media service not reached",
                                                      "unreachable", "left", "ended"}));
}

} // namespace
