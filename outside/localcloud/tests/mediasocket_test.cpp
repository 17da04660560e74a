// The media socket's control: subscriptions and loss reports ask the
// sender for key frames, and frames are read whole however they arrive.

#include "cloudlogin.h"
#include "wire/cloudhttp.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/temphome.h"

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace {

// One member of a room on its own media socket, reading all the time.
class Member {
public:
    Member(int port, const std::string& room, const std::string& userId)
        : m_conn([this](const std::string& text) { onText(text); }, [](bool) {})
    {
        std::string error;
        m_opened = m_conn.open("ws://127.0.0.1:" + std::to_string(port) + "/media", 5000, &error, 0,
                               localcloud::BearerHeader(MediaRoomKey(port, room)));
        EXPECT_TRUE(m_opened) << error;
        Json::Value enter;
        enter["type"] = "enter";
        enter["room"] = room;
        enter["userId"] = userId;
        enter["userName"] = userId;
        sendJson(enter);
        // The room's first entry starts the SFU, which a busy machine takes
        // seconds to bring up.
        auto entered = waitFor("entered", nullptr, 30000);
        EXPECT_TRUE(entered && (*entered)["code"].asInt() == 0);
    }

    bool opened() const { return m_opened; }

    void sendJson(const Json::Value& message) { m_conn.send(localcloud::ToJsonText(message)); }

    // Waits for a text frame of `type` (that `match` accepts) not taken before.
    std::optional<Json::Value> waitFor(const std::string& type,
                                       const std::function<bool(const Json::Value&)>& match = nullptr,
                                       int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<Json::Value> found;
        m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (auto it = m_texts.begin(); it != m_texts.end(); ++it) {
                if ((*it)["type"].asString() == type && (!match || match(*it))) {
                    found = *it;
                    m_texts.erase(it);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    bool hasText(const std::string& type)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Json::Value& t : m_texts)
            if (t["type"].asString() == type)
                return true;
        return false;
    }

    Json::Value subscribe(const std::string& sender, const Json::Value& what)
    {
        Json::Value s = what;
        s["type"] = "subscribe";
        s["userId"] = sender;
        sendJson(s);
        auto answer = waitFor("subscribed", [&](const Json::Value& v) { return v["userId"].asString() == sender; });
        return answer ? *answer : Json::Value();
    }

    // A link probe and its answer: the cloud handled what was sent before.
    void roundTrip()
    {
        Json::Value probe;
        probe["type"] = "probe";
        probe["seq"] = ++m_probes;
        sendJson(probe);
        EXPECT_TRUE(waitFor("probed", [&](const Json::Value& v) { return v["seq"].asInt() == m_probes; }));
    }

    // The custom messages that came, in order.
    std::vector<std::string> messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        for (const Json::Value& t : m_texts)
            if (t["type"].asString() == "message")
                out.push_back(t["message"].asString());
        return out;
    }

    bool waitMessages(size_t count, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            size_t n = 0;
            for (const Json::Value& t : m_texts)
                n += t["type"].asString() == "message";
            return n >= count;
        });
    }

private:
    void onText(const std::string& text)
    {
        Json::Value v;
        if (!localcloud::ParseJsonText(text, v))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(v);
        m_cond.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Json::Value> m_texts;
    int m_probes = 0;
    localcloud::WsConnection m_conn;
    bool m_opened = false;
};

class MediaSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_server.start(&error)) << error;
    }
    int port() const { return m_server.port(); }

    km::test::TempHome m_home;
    localcloud::LocalCloudServer m_server;
};

TEST_F(MediaSocket, NewPictureSubscribersAndLossReportsAskTheSenderForAKeyFrame)
{
    Member a(port(), "room1", "A");
    Member b(port(), "room1", "B");
    ASSERT_TRUE(a.opened() && b.opened());
    auto keyFrame = [&](const std::string& kind) {
        return a.waitFor("keyFrame", [&](const Json::Value& v) {
            return v["kind"].asString() == kind && v["requester"].asString() == "B";
        });
    };
    Json::Value big;
    big["video"] = "big";
    ASSERT_EQ(b.subscribe("A", big)["code"].asInt(), 0);
    EXPECT_TRUE(keyFrame("big"));
    Json::Value small;
    small["video"] = "small";
    b.subscribe("A", small);
    EXPECT_TRUE(keyFrame("small"));
    Json::Value share;
    share["share"] = true;
    b.subscribe("A", share);
    EXPECT_TRUE(keyFrame("share"));

    Json::Value loss;
    loss["type"] = "loss";
    loss["userId"] = "A";
    loss["kind"] = "small";
    b.sendJson(loss);
    EXPECT_TRUE(keyFrame("small"));

    // Nothing new to start (the same picture again, none, audio) asks for nothing.
    b.subscribe("A", small);
    Json::Value none;
    none["video"] = "none";
    none["audio"] = false;
    b.subscribe("A", none);
    loss["kind"] = "audio";
    b.sendJson(loss);
    b.roundTrip(); // answered after the frames above
    EXPECT_FALSE(a.hasText("keyFrame"));

    // A bad subscription is refused and changes nothing.
    Json::Value bad;
    bad["video"] = "huge";
    EXPECT_EQ(b.subscribe("A", bad)["code"].asInt(), 1003);
    EXPECT_EQ(b.subscribe("A", Json::Value(Json::objectValue))["video"].asString(), "none");
}

// A member whose frames reach the cloud in pieces, a second apart (a
// congested or paused link): each is read whole, and the socket goes on.
TEST_F(MediaSocket, AFrameThatArrivesInPiecesIsReadWholeAndTheSocketGoesOn)
{
    Member b(port(), "room1", "B");
    ASSERT_TRUE(b.opened());
    Poco::Net::HTTPClientSession session("127.0.0.1", Poco::UInt16(port()));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/media", Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("Authorization", "Bearer " + MediaRoomKey(port(), "room1"));
    Poco::Net::HTTPResponse response;
    Poco::Net::WebSocket a(session, request, response);
    a.setReceiveTimeout(Poco::Timespan(5, 0));
    const std::string enter = R"({"type":"enter","room":"room1","userId":"A","userName":"A"})";
    a.sendFrame(enter.data(), int(enter.size()));
    bool entered = false;
    for (int i = 0; i < 10 && !entered; ++i) {
        Poco::Buffer<char> buffer(0);
        int flags = 0;
        a.receiveFrame(buffer, flags);
        entered = std::string(buffer.begin(), buffer.size()).find("entered") != std::string::npos;
    }
    ASSERT_TRUE(entered);

    // A custom message to B, long enough for a 16-bit length.
    auto message = [](int n) {
        return R"({"type":"message","receiver":"B","message":")" + std::to_string(n) + std::string(300, 'x') + R"("})";
    };
    // A masked text frame with a 16-bit length, as a client writes it.
    auto frame = [](const std::string& payload) {
        std::string f;
        f.push_back(char(0x81));
        f.push_back(char(0x80 | 126));
        f.push_back(char(payload.size() >> 8));
        f.push_back(char(payload.size() & 0xff));
        const char mask[4] = {0x11, 0x22, 0x33, 0x44};
        f.append(mask, 4);
        for (size_t i = 0; i < payload.size(); ++i)
            f.push_back(char(payload[i] ^ mask[i % 4]));
        return f;
    };
    const struct {
        const char* where;
        size_t cut;
    } cuts[] = {{"inside the first two bytes", 1}, {"inside the length", 3}, {"inside the mask", 6}, {"inside the payload", 40}};
    std::vector<std::string> sent;
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.where);
        const int n = int(sent.size()) + 1;
        const std::string bytes = frame(message(n));
        ASSERT_EQ(::send(a.impl()->sockfd(), bytes.data(), c.cut, MSG_NOSIGNAL), ssize_t(c.cut));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_EQ(::send(a.impl()->sockfd(), bytes.data() + c.cut, bytes.size() - c.cut, MSG_NOSIGNAL),
                  ssize_t(bytes.size() - c.cut));
        sent.push_back(std::to_string(n) + std::string(300, 'x'));
        ASSERT_TRUE(b.waitMessages(sent.size())) << "B got " << b.messages().size();
        EXPECT_EQ(b.messages(), sent);
    }
    // The socket still reads whole frames afterwards.
    const std::string last = message(int(sent.size()) + 1);
    a.sendFrame(last.data(), int(last.size()));
    sent.push_back(std::to_string(sent.size() + 1) + std::string(300, 'x'));
    ASSERT_TRUE(b.waitMessages(sent.size()));
    EXPECT_EQ(b.messages(), sent);
}

} // namespace
