// The client's calls return before the network answers, and every failure
// reaches the caller: a server that accepts and never speaks stands in
// for a frozen SFU.
#include "wire/janussocket.h"
#include "KoRTCJanus/videoroomclient.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <memory>

using namespace kortc::janus;

namespace {

// A loopback listener that takes connections and never answers.
class SilentServer {
public:
    SilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_fd, 8), 0);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~SilentServer() { stop(); }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_port) + "/"; }
    // Ends the connections it took (and takes no more).
    void stop()
    {
        if (m_fd < 0)
            return;
        for (;;) {
            // The client's connection waits in the backlog: take it to end it.
            timeval tv{0, 100000};
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_fd, &set);
            if (::select(m_fd + 1, &set, nullptr, nullptr, &tv) <= 0)
                break;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c >= 0)
                ::close(c);
        }
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

TEST(VideoRoomClient, CallsReturnBeforeTheServerAnswersAndFailuresReachTheCaller)
{
    SilentServer server;
    VideoRoomClient client({});
    auto joined = std::make_shared<std::promise<Incoming>>();
    client.join(RoomEntry{server.url(), "r1", "tok", "alice", "alice"},
                [joined](const Incoming& in, const std::vector<Publisher>&) { joined->set_value(in); });
    auto jf = joined->get_future();
    // join() came back while the server has said nothing at all.
    EXPECT_EQ(jf.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    // Calls that need the room fail at once, with a reason, never silently.
    struct Case {
        const char* name;
        std::function<void(VideoRoomClient::Done)> call;
    } cases[] = {
        {"publish", [&](VideoRoomClient::Done d) { client.publish(Jsep{"offer", "v=0"}, Json::Value(), d); }},
        {"configure", [&](VideoRoomClient::Done d) { client.configure(Json::Value(), Jsep(), d); }},
        {"unpublish", [&](VideoRoomClient::Done d) { client.unpublish(d); }},
        {"subscribe", [&](VideoRoomClient::Done d) { client.subscribe({{"bob", ""}}, d); }},
        {"update", [&](VideoRoomClient::Done d) { client.update({{"bob", ""}}, {}, d); }},
        {"start", [&](VideoRoomClient::Done d) { client.start(Jsep{"answer", "v=0"}, d); }},
        {"leave", [&](VideoRoomClient::Done d) { client.leave(d); }},
    };
    for (const Case& c : cases) {
        auto done = std::make_shared<std::promise<Incoming>>();
        c.call([done](const Incoming& in) { done->set_value(in); });
        auto f = done->get_future();
        ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.name;
        const Incoming in = f.get();
        EXPECT_TRUE(in.isError()) << c.name;
        EXPECT_EQ(in.errorCode, kErrorClosed) << c.name;
        EXPECT_FALSE(in.reason.empty()) << c.name;
    }

    // The server goes: the join reports it.
    server.stop();
    ASSERT_EQ(jf.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    const Incoming in = jf.get();
    EXPECT_TRUE(in.isError());
    EXPECT_EQ(in.errorCode, kErrorClosed);
}

TEST(VideoRoomClient, NoServerIsAnErrorNotASilence)
{
    // A port nobody listens on (taken, then let go).
    std::string url;
    {
        SilentServer gone;
        url = gone.url();
    }
    auto errors = std::make_shared<std::promise<Incoming>>();
    VideoRoomClient::Listener l;
    l.error = [errors](const Incoming& e) { errors->set_value(e); };
    VideoRoomClient client(l);
    auto joined = std::make_shared<std::promise<Incoming>>();
    client.join(RoomEntry{url, "r1", "tok", "alice", "alice"},
                [joined](const Incoming& in, const std::vector<Publisher>&) { joined->set_value(in); });
    auto jf = joined->get_future();
    ASSERT_EQ(jf.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    const Incoming in = jf.get();
    EXPECT_EQ(in.errorCode, kErrorClosed);
    EXPECT_FALSE(in.reason.empty());
    // A candidate with nowhere to go is reported too.
    client.trickle(Leg::Publisher, Candidate{"0", 0, "candidate:1 1 udp 1 127.0.0.1 9 typ host", false});
    auto ef = errors->get_future();
    ASSERT_EQ(ef.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(ef.get().errorCode, kErrorClosed);
}

TEST(JanusSocketLife, ASocketGoneWithACallsTimeOutStillToComeLeavesNothingBehind)
{
    // Everything the socket was given goes with it, also while a call's
    // time-out is still waiting to run.
    auto held = std::make_shared<int>(0);
    {
        JanusSocket socket("janus-protocol");
        socket.setHandlers([held](const Incoming&) {}, [held](const std::string&) {});
        auto answered = std::make_shared<std::promise<Incoming>>();
        Json::Value request;
        request["janus"] = "info";
        socket.call(request, [answered](const Incoming& in) { answered->set_value(in); }, false, 600000);
        // Never connected: the send fails at once; the time-out is ten minutes off.
        auto f = answered->get_future();
        ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(f.get().errorCode, kErrorClosed);
    }
    EXPECT_EQ(held.use_count(), 1) << "the socket's state outlived it";
}
