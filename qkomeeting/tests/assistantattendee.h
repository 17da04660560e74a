#pragma once
// Test helper: the cloud's assistant service serves only an attendee of a
// meeting held there. An account signs in for real and holds a seat in a
// meeting of its own on a signalling socket of the test; a scripted account
// library then hands that account's token to the middle layer, so the
// assistant sockets go out under it. The destructor gives the account
// client its library back and leaves the meeting.

#include "accountfakelib.h"
#include "cloudlogin.h"
#include "signalattendee.h"

#include <localcloud/localcloudscript.h>
#include <wire/jsonread.h>

#include <unistd.h>

#include <memory>
#include <string>

class AssistantAttendee {
public:
    // `label` (below 1000) names the account and its meeting with the
    // process: one of its own per test, also for tests run side by side.
    explicit AssistantAttendee(int label)
    {
        localcloud::LocalCloudScript script;
        if (!script.ok())
            return;
        const long long unique = (::getpid() % 100000) * 1000LL + label % 1000;
        m_seat = std::make_unique<SignalAttendee>(script.port(), unique, "dev-assist-" + std::to_string(unique), "助手");
        if (!m_seat->login.ok())
            return;
        Json::Value lookup, reply;
        lookup["meeting_id"] = std::to_string(800000000LL + unique % 100000000LL);
        lookup["join_type"] = 1;
        if (MeetingCall(m_seat->login, "getMeetingInfo", lookup, reply) != 200)
            return;
        meeting = localcloud::jsonread::Text(localcloud::jsonread::Object(reply, "data"), "global_meeting_id");
        m_seat->meetingKey = localcloud::jsonread::Text(localcloud::jsonread::Object(reply, "data"), "meeting_key");
        if (meeting.empty() || m_seat->join(meeting) != "0")
            return;
        token = m_seat->login.token;
        m_account.SetSessionToken(token);
        m_account.Install();
        m_ok = true;
    }
    bool ok() const { return m_ok; }

    std::string token;   // the attendee's access token
    std::string meeting; // its meeting's global id, for pushes to it

private:
    std::unique_ptr<SignalAttendee> m_seat;
    FakeAccountLibrary m_account;
    bool m_ok = false;
};
