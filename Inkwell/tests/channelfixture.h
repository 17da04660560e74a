#pragma once
// Common ground of the channel and role tests: a private home with its own
// local cloud, a board websocket logged in as a guest user through the real
// websocket library, a driven tick clock, a pump of this thread's task, and
// records to send.

#include <Common/path.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <Common/xdata/records.h>
#include <ZedUdidudOre/zedudidudore.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include "boardclient.h"

#include <Service/serviceevent.h>
#include <TIMTunnel/TIMTunnel.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <json/json.h>
#include <wire/cloudhttp.h>

#include <mutex>
#include <vector>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace channeltest {

// A second member of the group on a raw IM socket.
class ImPeer {
public:
    ImPeer(int port, const std::string& user, const std::string& sig, const std::string& group)
        : m_conn([this](const std::string& t) { onText(t); }, [](bool) {}), m_group(group)
    {
        // The upgrade shows the signature too, as the tunnel's does.
        m_ok = m_conn.open("ws://127.0.0.1:" + std::to_string(port) + "/im/ws", 5000, nullptr, 0,
                           localcloud::BearerHeader(sig));
        Json::Value login;
        login["type"] = "login";
        login["seq"] = 1;
        login["userId"] = user;
        login["sig"] = sig;
        m_conn.send(localcloud::ToJsonText(login));
        Json::Value join;
        join["type"] = "join";
        join["seq"] = 2;
        join["groupId"] = group;
        m_conn.send(localcloud::ToJsonText(join));
        m_ok = m_ok && km::test::waitUntil([&] { return answered("join") >= 0; });
        m_ok = m_ok && answered("join") == 0;
    }
    bool ok() const { return m_ok; }
    // A whiteboard message with one text, as the tunnel writes it.
    void sendBoardText(const std::string& text)
    {
        Json::Value wire;
        wire["attrs"].append(1);
        wire["attrs"].append(1);
        Json::Value elem;
        elem["type"] = "text";
        elem["text"] = text;
        wire["elems"].append(elem);
        Json::Value frame;
        frame["type"] = "send";
        frame["seq"] = 3;
        frame["groupId"] = m_group;
        frame["id"] = "peer-1";
        frame["text"] = localcloud::ToJsonText(wire);
        m_conn.send(localcloud::ToJsonText(frame));
    }
    std::vector<Json::Value> messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Json::Value> out;
        for (const auto& f : m_frames)
            if (f["type"].asString() == "message")
                out.push_back(f);
        return out;
    }

private:
    int answered(const std::string& type)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& f : m_frames)
            if (f["type"].asString() == type && f.isMember("code"))
                return f["code"].asInt();
        return -1;
    }
    void onText(const std::string& text)
    {
        Json::Value f;
        if (localcloud::ParseJsonText(text, f)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back(f);
        }
    }
    std::mutex m_mutex;
    std::vector<Json::Value> m_frames;
    localcloud::WsConnection m_conn;
    std::string m_group;
    bool m_ok = false;
};


km::test::FakeClock& Clock();

// An application for the board's windows, on the offscreen platform; none
// when the program already has one.
std::unique_ptr<QApplication> OffscreenApplication();

using boardclient::Pump;

using boardclient::GroupRelay;

// A stroke of `points` dots from (10, 10) on, one per millisecond from `t0`.
std::shared_ptr<IntermediateActionStroke> Stroke(uint32_t uid, uint64_t seq, int points, int64_t t0 = 1000,
                                                 float x0 = 10.0f);
// The dots of every stroke of a list, by object id, in order.
size_t DotCount(const IntermediateActionList& actions);

// A cloud of this test's own and a board socket logged in as `user`.
class BoardCloudTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Logs the websocket library in as `user` (a board token is seeded).
    void ConnectBoard(const std::string& user);
    // A signature of the IM login information for `user`.
    std::string ImSignature(const std::string& user);
    // Logs the IM tunnel in as `user` and joins "room-1" (logged out at
    // tear-down).
    void LogInIm(const std::string& user);
    // Joins the room's group session as `user`, relayed as the window
    // library does (left at tear-down).
    void JoinGroupSession(const std::string& user);

    km::test::TempHome m_home;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
    int m_tokens = 0;
    bool m_im_logged_in = false;
    std::unique_ptr<GroupRelay> m_relay;
};

} // namespace channeltest
