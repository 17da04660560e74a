#pragma once
// Test helper: an attendee of a meeting of this process's own on the cloud
// the process locates, signed in for real and joined over signalling for the
// program's run, and the speech pass the system configuration hands it, as
// the middle layer reads its speech key.

#include "cloudlogin.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "wire/jsonread.h"

#include <Poco/Base64Decoder.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>

class SpeechAttendee {
public:
    static const SpeechAttendee& get()
    {
        static SpeechAttendee attendee;
        return attendee;
    }
    std::string encoded; // the configuration's ms_speech_key (Base64)
    std::string pass;    // decoded
    std::string why;     // what went wrong when `pass` is empty

private:
    SpeechAttendee() : m_ws([this](const std::string& t) { take(t); }, [](bool) {})
    {
        namespace jr = localcloud::jsonread;
        const long long label = 50000000 + ::getpid() % 10000000;
        const CloudLogin login = SignInForReal(TestPhone(label), "说话人");
        if (!login.ok()) {
            why = "no sign-in";
            return;
        }
        const CloudMeeting m = StartMeetingForReal(login, "6" + std::to_string(label));
        if (m.code != 0) {
            why = "the meeting did not start: " + std::to_string(m.code);
            return;
        }
        std::string error;
        const std::string url = localcloud::CloudWsUrl("/signal", &error);
        if (url.empty() || !m_ws.open(url, 5000, &error, 0, localcloud::BearerHeader(login.token))) {
            why = "no signalling socket: " + error;
            return;
        }
        Json::Value join;
        join["type"] = "join";
        Json::Value& b = join["body"];
        b["request_id"] = "r-speaker";
        b["customer_id"] = static_cast<Json::Int64>(login.customer);
        b["token"] = login.token;
        b["meeting_key"] = m.key;
        b["device_id"] = "dev-speaker";
        b["device_type"] = 5;
        b["global_meeting_id"] = m.globalId;
        b["join_type"] = 0;
        b["nick_name"] = "说话人";
        m_ws.send(localcloud::ToJsonText(join));
        {
            std::unique_lock<std::mutex> lock(m_mu);
            if (!m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return !m_joined.empty(); }) || m_joined != "0") {
                why = "the join was answered " + m_joined;
                return;
            }
        }
        Json::Value reply;
        MeetingCall(login, "getSysConfiguration", Json::Value(Json::objectValue), reply);
        encoded = jr::ScalarText(jr::Object(reply, "data"), "ms_speech_key");
        std::istringstream in(encoded);
        Poco::Base64Decoder decoder(in);
        try {
            pass.assign(std::istreambuf_iterator<char>(decoder), std::istreambuf_iterator<char>());
        } catch (...) {
            pass.clear();
        }
        if (pass.empty())
            why = "the configuration handed no speech key";
    }
    void take(const std::string& text)
    {
        namespace jr = localcloud::jsonread;
        Json::Value m;
        if (!localcloud::ParseJsonText(text, m) || jr::Text(m, "type") != "join_resp")
            return;
        std::lock_guard<std::mutex> lock(m_mu);
        m_joined = jr::ScalarText(jr::Object(m, "body"), "result_code");
        m_cv.notify_all();
    }
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::string m_joined;
    localcloud::WsConnection m_ws;
};
