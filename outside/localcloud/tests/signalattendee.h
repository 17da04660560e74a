#pragma once
// Test helper: one raw signalling socket of the local cloud that joins,
// sends meeting events, info updates and help requests as a client would,
// and records every message it gets.

#include "cloudlogin.h"
#include "cloudprogram.h"
#include "wire/cloudhttp.h"
#include "testsupport/fakeclock.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One signalling socket that records every message it gets. The attendee
// signs in for real: `label` names its own account (a phone number made from
// it), and `customer` is the id the cloud gave that account.
class SignalAttendee {
public:
    SignalAttendee(int port, long long label, std::string device, std::string nick)
        : login(SignInForReal(TestPhone(label), nick)), customer(login.customer), device(std::move(device)),
          nick(std::move(nick)), m_ws([this](const std::string& t) { take(t); }, [](bool) {})
    {
        m_ok = login.ok() && m_ws.open("ws://127.0.0.1:" + std::to_string(port) + "/signal", 5000);
    }

    std::string uuid() const
    {
        Poco::MD5Engine md5;
        md5.update(device + "5" + std::to_string(customer));
        return Poco::DigestEngine::digestToHex(md5.digest());
    }

    bool send(const std::string& type, Json::Value body)
    {
        // Unique across attendees, as the clients' own ids are.
        body["request_id"] = "r-" + std::to_string(customer) + "-" + std::to_string(++m_request);
        body["customer_id"] = static_cast<Json::Int64>(customer);
        if (type == "join") {
            body["token"] = login.token;
            if (!meetingKey.empty())
                body["meeting_key"] = meetingKey;
        }
        body["device_id"] = device;
        body["device_type"] = 5;
        if (!body.isMember("global_meeting_id"))
            body["global_meeting_id"] = room;
        Json::Value m;
        m["type"] = type;
        m["body"] = body;
        return m_ok && m_ws.send(localcloud::ToJsonText(m));
    }

    // Joins a meeting (join type 0) or a group room (8) and waits for the answer.
    std::string join(const std::string& gid, int joinType = 0)
    {
        const size_t from = mark();
        Json::Value b;
        b["global_meeting_id"] = gid;
        b["join_type"] = joinType;
        b["nick_name"] = nick;
        if (!send("join", b))
            return "unsent";
        const Json::Value r = waitType("join_resp", from);
        if (r["result_code"].asString() == "0")
            room = gid;
        return r["result_code"].asString();
    }

    // A meeting event; the answer's result code.
    std::string event(const std::string& code, const Json::Value& param = Json::Value())
    {
        const size_t from = mark();
        Json::Value b;
        b["meeting_event"] = code;
        b["meeting_event_param"] = param.isNull() ? std::string() : localcloud::ToJsonText(param);
        send("meeting_event", b);
        return waitType("meeting_event_resp", from)["result_code"].asString();
    }

    std::string info(const std::string& code, const Json::Value& param = Json::Value())
    {
        const size_t from = mark();
        Json::Value b;
        b["customer_info_event"] = code;
        b["customer_info_event_param"] = param.isNull() ? std::string() : localcloud::ToJsonText(param);
        send("info_update", b);
        return waitType("info_update_resp", from)["result_code"].asString();
    }

    // A help request or answer; with `wait` the result code of its answer.
    std::string help(const std::string& code, const Json::Value& param, bool wait = true)
    {
        const size_t from = mark();
        Json::Value b;
        b["discuss_event"] = code;
        b["discuss_event_param"] = localcloud::ToJsonText(param);
        b["req_uuid"] = uuid();
        send("discuss_apply", b);
        return wait ? waitType("discuss_apply_resp", from)["result_code"].asString() : std::string();
    }

    // What came at or after `from`, in order.
    std::vector<Json::Value> since(size_t from)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return from < m_got.size() ? std::vector<Json::Value>(m_got.begin() + long(from), m_got.end())
                                   : std::vector<Json::Value>();
    }

    size_t mark()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_got.size();
    }

    // The body of the first message at or after `from` that fits.
    Json::Value waitFor(size_t from, const std::function<bool(const Json::Value&)>& fits)
    {
        Json::Value found;
        km::test::waitUntil([&] {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (size_t i = from; i < m_got.size(); ++i)
                if (fits(m_got[i])) {
                    found = m_got[i];
                    return true;
                }
            return false;
        }, std::chrono::seconds(10));
        return found;
    }
    Json::Value waitType(const std::string& type, size_t from)
    {
        return waitFor(from, [&](const Json::Value& m) { return m["type"].asString() == type; })["body"];
    }
    // A meeting event broadcast with that code: its parameter, parsed.
    Json::Value waitEvent(const std::string& code, size_t from, Json::Value* body = nullptr)
    {
        const Json::Value m = waitFor(from, [&](const Json::Value& v) {
            return v["type"].asString() == "meeting_event_bc" && v["body"]["meeting_event"].asString() == code;
        });
        if (body)
            *body = m["body"];
        Json::Value param;
        localcloud::ParseJsonText(m["body"]["meeting_event_param"].asString(), param);
        return param;
    }
    int count(const std::string& type, const std::string& code, size_t from)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (size_t i = from; i < m_got.size(); ++i)
            if (m_got[i]["type"].asString() == type &&
                (m_got[i]["body"]["meeting_event"].asString() == code ||
                 m_got[i]["body"]["customer_info_event"].asString() == code))
                ++n;
        return n;
    }

    const CloudLogin login;
    const long long customer;
    const std::string device;
    const std::string nick;
    std::string room;
    // The key of the meeting's lookup, shown on a join (a meeting seeded
    // without one takes joins without it).
    std::string meetingKey;

private:
    void take(const std::string& text) { cloudtest::KeepJsonMessage(text, m_mutex, m_got); }

    bool m_ok = false;
    int m_request = 0;
    std::mutex m_mutex;
    std::vector<Json::Value> m_got;
    localcloud::WsConnection m_ws;
};
