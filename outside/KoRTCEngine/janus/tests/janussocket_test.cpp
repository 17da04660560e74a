// The SFU socket's reader through a real socket: pings answered, fragments
// joined, and messages it cannot use dropped without ending the client.
#include "wire/janusmessages.h"
#include "wire/janussocket.h"
#include "wsframes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace kortc::janus;

namespace {

// The client sends one request, and the server puts every awkward frame ahead of the reply.
// Receiving that reply therefore shows that the reader got past all of them.
TEST(JanusSocketReader, MalformedEventsAreDroppedFragmentsJoinedAndPingsAnswered)
{
    using namespace wsframes;
    // Guards the results shared by the server's callback, the socket's callbacks and the test
    // body.
    std::mutex mu;
    std::condition_variable cv;
    Heard heard;
    bool serverDone = false;
    Server sfu(
        [&](WS& ws) {
            Poco::Buffer<char> buffer(0);
            int flags = 0;
            ws.setReceiveTimeout(Poco::Timespan(10, 0));
            // The request is read first because the reply must carry its transaction, which the
            // client picks.
            ws.receiveFrame(buffer, flags);
            Json::Value request;
            Json::CharReaderBuilder b;
            std::string errors;
            std::unique_ptr<Json::CharReader> r(b.newCharReader());
            r->parse(buffer.begin(), buffer.begin() + buffer.size(), &request, &errors);
            const std::string transaction = request.isObject() && request["transaction"].isString()
                                                ? request["transaction"].asString()
                                                : std::string();
            // The trickle and the first event are valid JSON with a string where an object
            // belongs, and are still expected as events. The third message nests arrays 3000 deep,
            // past jsoncpp's default limit of 1000, and the last is empty; neither may reach the
            // handler.
            std::vector<Frame> frames = {
                Ping("p3"),
                Text(R"({"janus":"trickle","session_id":1,"candidate":"x"})"),
                Text(R"({"janus":"event","session_id":1,"plugindata":"x"})"),
                Text(R"({"janus":"event","jsep":5,"data":[)" + std::string(3000, '[') + std::string(3000, ']') + "]}"),
                Text(""),
            };
            for (const Frame& f :
                 Fragments(R"({"janus":"success","transaction":")" + transaction + R"(","data":{"id":5}})", 3))
                frames.push_back(f);
            Send(ws, frames);
            // Stops listening at the first pong, so the ping's answer is recorded before
            // serverDone is set.
            Heard h = Listen(ws, 10, [](const Heard& got) { return !got.pongs.empty(); });
            std::lock_guard<std::mutex> lock(mu);
            heard = h;
            serverDone = true;
            cv.notify_all();
        },
        kApiProtocol);

    JanusSocket socket(kApiProtocol);
    std::vector<Incoming> events;
    bool answered = false, opened = false, closed = false;
    Incoming answer;
    socket.setHandlers(
        [&](const Incoming& in) {
            std::lock_guard<std::mutex> lock(mu);
            events.push_back(in);
        },
        [&](const std::string&) {
            std::lock_guard<std::mutex> lock(mu);
            closed = true;
            cv.notify_all();
        });
    socket.open(sfu.url(), [&](bool ok, const std::string&) {
        std::lock_guard<std::mutex> lock(mu);
        opened = ok;
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mu);
        // The call below needs an open connection. A failed open leaves the flag false and ends
        // the test here after 10 seconds.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return opened; }));
    }
    socket.call(CreateSessionRequest("", ""), [&](const Incoming& in) {
        std::lock_guard<std::mutex> lock(mu);
        answer = in;
        answered = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(mu);
    // Both flags are needed: the answer can arrive before the server has stored the pongs it
    // heard.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return answered && serverDone; }));
    EXPECT_EQ(answer.kind, Incoming::Kind::Success);
    EXPECT_EQ(answer.data["id"].asInt(), 5);
    EXPECT_EQ(heard.pongs, std::vector<std::string>{"p3"});
    // The trickle and the event came through, read as far as they go.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Incoming::Kind::Trickle);
    // The candidate "x" is no object, so its text reads as empty.
    EXPECT_TRUE(events[0].candidate.candidate.empty());
    EXPECT_EQ(events[1].kind, Incoming::Kind::Event);
}

} // namespace
