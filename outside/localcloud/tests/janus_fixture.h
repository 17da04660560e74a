#pragma once
// A cloud program of its own (a real process on a private data folder),
// members that enter its rooms on the media socket, and what the tests
// read of the SFU beside it (its process, its sockets, its admin API).

#include "janussync.h"
#include "procfind.h"
#include "cloudlogin.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "testsupport/childprocess.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace janustest {

using Clock = std::chrono::steady_clock;

class Cloud {
public:
    // `prefix`: a program that runs the cloud (["/usr/sbin/ip", "netns",
    // "exec", name]); `args`: more of the cloud's arguments.
    explicit Cloud(std::vector<std::pair<std::string, std::string>> environment = {},
                   std::vector<std::string> args = {}, std::vector<std::string> prefix = {})
    {
        km::test::ChildProcess::Options options;
        options.environment = std::move(environment);
        std::vector<std::string> all(prefix.begin() + (prefix.empty() ? 0 : 1), prefix.end());
        all.push_back(km::test::binDir() + "/localcloud");
        all.push_back("--data");
        all.push_back(m_dir.path());
        all.insert(all.end(), args.begin(), args.end());
        const std::string program = prefix.empty() ? all.front() : prefix.front();
        if (prefix.empty())
            all.erase(all.begin());
        m_process = std::make_unique<km::test::ChildProcess>(program, all, options);
        std::string line;
        if (m_process->readLine(line, 20000)) {
            std::istringstream in(line);
            std::string word;
            in >> word >> m_port;
        }
        EXPECT_GT(m_port, 0) << "the cloud did not start: " << line;
        // The test's own calls (sign-ins, meeting starts, scripts) reach this cloud.
        m_env.set("KM_LOCALCLOUD_DIR", m_dir.path());
        localcloud::ForgetKnownPort();
    }
    ~Cloud()
    {
        // What the SFU said, for a test that failed.
        if (::testing::Test::HasFailure()) {
            std::ifstream in(m_dir.path() + "/janus/janus.log");
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (all.size() > 8000)
                all = all.substr(all.size() - 8000);
            std::fprintf(stderr, "--- the SFU's log ---\n%s\n---\n", all.c_str());
        }
    }
    int port() const { return m_port; }
    pid_t pid() const { return m_process->pid(); }
    const std::string& folder() const { return m_dir.path(); }
    km::test::ChildProcess& process() { return *m_process; }

private:
    km::test::TempDir m_dir;
    km::test::ScopedEnv m_env;
    std::unique_ptr<km::test::ChildProcess> m_process;
    int m_port = 0;
};

// One member on its own media socket.
class Member {
public:
    explicit Member(int port)
        : m_port(port), m_conn([this](const std::string& text) { onText(text); }, [](bool) {})
    {
    }
    // A member that reaches the cloud at `url` (its media socket's address)
    // and knows the room's key already (it cannot reach the scripting
    // interface there).
    Member(const std::string& url, const std::string& key) : Member(0)
    {
        m_url = url;
        m_key = key;
    }
    // The entry's answer (empty when none came). The socket opens with the
    // key of the room's meeting, started for real by its owner's sign-in.
    // `more`: further fields of the entry.
    Json::Value enter(const std::string& room, const std::string& userId, int timeoutMs = 30000,
                      const Json::Value& more = Json::Value(Json::objectValue))
    {
        if (!m_opened) {
            std::string error;
            m_opened = m_conn.open(m_url.empty() ? "ws://127.0.0.1:" + std::to_string(m_port) + "/media" : m_url,
                                   5000, &error, 0, localcloud::BearerHeader(m_key.empty() ? MediaRoomKey(room) : m_key));
            EXPECT_TRUE(m_opened) << error;
        }
        Json::Value m;
        m["type"] = "enter";
        m["room"] = room;
        m["userId"] = userId;
        m["userName"] = userId;
        for (const std::string& name : more.getMemberNames())
            m[name] = more[name];
        send(m);
        const auto start = Clock::now();
        std::optional<Json::Value> answer = waitFor("entered", timeoutMs);
        // What the cloud said, for a test that fails on an entry it expected.
        if (!answer)
            std::fprintf(stderr, "no answer to %s's entry in %d ms\n", userId.c_str(), timeoutMs);
        else if (answer->get("code", -1).asInt() != 0)
            std::fprintf(stderr, "%s's entry refused after %lld ms: %s\n", userId.c_str(),
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()),
                         localcloud::ToJsonText(*answer).c_str());
        return answer.value_or(Json::Value());
    }
    bool exit()
    {
        Json::Value m;
        m["type"] = "exit";
        send(m);
        return waitFor("exited", 10000).has_value();
    }
    void drop() { m_conn.close(); }
    void send(const Json::Value& m) { m_conn.send(localcloud::ToJsonText(m)); }
    std::optional<Json::Value> waitFor(const std::string& type, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<Json::Value> found;
        m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
                if ((*it)["type"].asString() == type) {
                    found = *it;
                    m_messages.erase(it);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    void onText(const std::string& text)
    {
        Json::Value v;
        if (!localcloud::ParseJsonText(text, v))
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.push_back(v);
        }
        m_cond.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Json::Value> m_messages;
    int m_port;
    std::string m_url, m_key;
    localcloud::WsConnection m_conn;
    bool m_opened = false;
};

// Waits (bounded) until `pid` is gone.
inline bool WaitGone(pid_t pid, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ProcessAlive(pid)) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct Listening {
    std::string address;
    int port = 0;
    bool operator<(const Listening& o) const { return std::tie(address, port) < std::tie(o.address, o.port); }
    bool operator==(const Listening& o) const { return address == o.address && port == o.port; }
};

// The TCP sockets `pid` listens on, from the kernel's tables.
inline std::set<Listening> ListeningSockets(pid_t pid)
{
    std::set<Listening> out;
    for (const SocketRow& row : OwnSocketRows(pid, {"tcp", "tcp6"})) {
        if (row.state != "0A")
            continue;
        const std::string hexAddr = row.local.substr(0, row.local.find(':'));
        const int port = std::stoi(row.local.substr(row.local.find(':') + 1), nullptr, 16);
        std::string address;
        if (hexAddr.size() == 8) {
            const unsigned long v = std::stoul(hexAddr, nullptr, 16);
            address = std::to_string(v & 0xff) + "." + std::to_string((v >> 8) & 0xff) + "." +
                      std::to_string((v >> 16) & 0xff) + "." + std::to_string((v >> 24) & 0xff);
        } else {
            address = hexAddr;
        }
        out.insert({address, port});
    }
    return out;
}

// A value of the SFU's configuration the cloud wrote ("" when absent).
inline std::string ConfigValue(const std::string& file, const std::string& key)
{
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    if (std::regex_search(all, m, std::regex("\\b" + key + " = \"?([^\"\\n]*)\"?")))
        return m[1];
    return {};
}

// The tests' own way in: a token added through the admin API with the
// secret read from the configuration, and a session with a VideoRoom handle.
class Backdoor {
public:
    explicit Backdoor(const std::string& folder)
    {
        const std::string dir = folder + "/janus";
        m_secret = ConfigValue(dir + "/janus.jcfg", "admin_secret");
        const std::string adminPort = ConfigValue(dir + "/janus.transport.websockets.jcfg", "admin_ws_port");
        const std::string apiPort = ConfigValue(dir + "/janus.transport.websockets.jcfg", "ws_port");
        m_apiUrl = "ws://127.0.0.1:" + apiPort + "/";
        m_adminUrl = "ws://127.0.0.1:" + adminPort + "/";
        std::string error;
        EXPECT_TRUE(localcloud::OpenJanusSync(m_admin, m_adminUrl, &error)) << error;
        m_token = "test" + std::to_string(::getpid());
        EXPECT_FALSE(admin(kortc::janus::AddTokenRequest("", m_secret, m_token, {kortc::janus::kVideoRoomPlugin})).isError());
        EXPECT_TRUE(localcloud::OpenJanusSync(m_api, m_apiUrl, &error)) << error;
        kortc::janus::Incoming s = localcloud::CallJanusSync(m_api, kortc::janus::CreateSessionRequest("", m_token));
        m_session = s.data["id"].asUInt64();
        kortc::janus::Incoming h = localcloud::CallJanusSync(
            m_api, kortc::janus::AttachRequest("", m_session, kortc::janus::kVideoRoomPlugin, m_token));
        m_handle = h.data["id"].asUInt64();
        EXPECT_NE(m_handle, 0u) << h.reason;
    }
    kortc::janus::Incoming admin(const Json::Value& request) { return localcloud::CallJanusSync(m_admin, request); }
    kortc::janus::Incoming room(const Json::Value& body)
    {
        return localcloud::CallJanusSync(
            m_api, kortc::janus::PluginMessage("", m_session, m_handle, body, kortc::janus::Jsep(), m_token));
    }
    bool roomExists(const std::string& id)
    {
        Json::Value b;
        b["request"] = "exists";
        b["room"] = id;
        return room(b).data["exists"].asBool();
    }
    std::set<std::string> tokens()
    {
        std::set<std::string> out;
        kortc::janus::Incoming r = admin(kortc::janus::AdminRequest("list_tokens", "", m_secret));
        for (const Json::Value& t : r.data["tokens"])
            out.insert(t["token"].asString());
        return out;
    }
    const std::string& apiUrl() const { return m_apiUrl; }

private:
    kortc::janus::JanusSocket m_admin{kortc::janus::kAdminProtocol};
    kortc::janus::JanusSocket m_api{kortc::janus::kApiProtocol};
    std::string m_secret, m_apiUrl, m_adminUrl, m_token;
    uint64_t m_session = 0, m_handle = 0;
};

} // namespace janustest
