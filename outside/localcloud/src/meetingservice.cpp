// The meeting web API of the local cloud: meetings and their lookup errors,
// system configuration, user information, contacts, appointments, history,
// short links, meeting notes and log uploads.

#include "accountguards.h"
#include "attemptlimit.h"
#include "cloudlog.h"
#include "cloudserver.h"
#include "wire/jsonread.h"
#include "seatkeys.h"
#include "speechservice.h"
#include "storedfiles.h"

#include <Poco/Logger.h>
#include <Poco/Base64Encoder.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

namespace jr = ::localcloud::jsonread;

namespace localcloud::meeting {

namespace {

// Answer codes of the meeting service.
constexpr int kOk = 0;
constexpr int kStoreFailed = 1000; // the change could not be stored (a full disk)
constexpr int kInvalidArgument = 100001;
constexpr int kOngoingMeeting = 100054;   // the host runs another meeting
constexpr int kNotStarted = 100007;       // the meeting exists but does not run
constexpr int kWrongPassword = 100024;
constexpr int kRepeated = 100032;          // too many tries: lookups and meeting passwords back off
constexpr int kShareCodeInvalid = 100031;
constexpr int kInvalidMeetingId = 100047;
constexpr int kOnlyInternalMembers = 100045;
constexpr int kNotFound = 10004;
constexpr int kAppointmentMissing = 10207;
constexpr int kNoRight = 100051;          // a removed attendee's entry into the same run
constexpr int kUserDisabled = 100035;     // a guest may not host here (the operator's choice)
// Short links a signed-in user makes: a size, a life and a total.
constexpr size_t kLongUrlBytes = 2048;
constexpr long long kShortUrlLifeMs = 30LL * 24 * 3600 * 1000;
constexpr int64_t kShortUrlTotal = 100000;
constexpr int kHistoryPage = 20; // entries per page
// Cursors from here on are start times in ms (1973 on), below it indexes.
constexpr int64_t kStartTimeCursor = 100000000000LL;

std::string idText(int64_t id)
{
    return std::to_string(id);
}

int64_t asId(const Json::Value& v)
{
    return jr::AsId(v);
}

std::string base64(const std::string& bytes)
{
    std::ostringstream out;
    Poco::Base64Encoder enc(out);
    enc.rdbuf()->setLineLength(0);
    enc << bytes;
    enc.close();
    return out.str();
}

Json::Value roleTable()
{
    // 23 privileges per role; a value above 0 grants.
    Json::Value roles(Json::arrayValue);
    const char* names[] = {"HOST", "ADMIN", "VIEWER", "GUEST"};
    for (int r = 0; r < 4; ++r) {
        Json::Value role;
        role["name"] = names[r];
        Json::Value privileges(Json::arrayValue);
        for (int i = 0; i < 23; ++i) {
            int granted = 0;
            if (r == 0)
                granted = 1;
            else if (r == 1)
                granted = i == 11 ? 0 : 1; // an administrator cannot end the meeting
            privileges.append(granted);
        }
        role["privileges"] = privileges;
        roles.append(role);
    }
    return roles;
}

Json::Value defaultSysConfig(CloudServer& cloud)
{
    Json::Value c;
    c["last_version"] = 1;
    c["heartbeat_time"] = 5;
    c["reconnect_timeout"] = 60;
    c["service_report_interval"] = 5;
    c["qos_heartbeat_time"] = 10;
    c["max_members"] = 300;
    c["invitation_url"] = cloud.baseUrl() + "/invite";
    c["tips_ask_service"] = "";
    c["feedback_issues"] = "[]";
    c["auto_log_report"] = "{}";
    c["private_room_range"] = "[]";
    c["private_sharecode_range"] = "";
    c["pwd_limit"] = "6";
    c["ms_speech_region"] = "local";
    c["ms_speech_key"] = ""; // each caller's own pass, filled in as it reads
    c["ms_translator_url"] = cloud.baseUrl() + "/translate";
    c["ms_translator_key"] = base64("local-translator-key");
    c["ms_translator_region"] = "local";
    c["audio_algorithm"] = "[]";
    c["select_roomrange_tips"] = "{}";
    c["assistant_url"] = "";
    c["mac_upgrade"] = "0";
    c["use_random_meeting_id"] = "1";
    c["kochat_app_id"] = "";
    c["kochat_app_url"] = "";
    c["ai_denoising"] = "{}";
    c["sys_audio_enhancement"] = "{}";
    c["app_heartbeat_time"] = 30;
    c["qos_report_times"] = 3;
    c["translation_service"] = "{}";
    c["config_text"] = "";
    return c;
}

Json::Value meetingAnswer(CloudServer& cloud, const Json::Value& m, const SeatKeys& keys)
{
    Json::Value d;
    d["global_meeting_id"] = m["global_meeting_id"];
    d["meeting_id"] = m["meeting_id"];
    // The meeting key opens the signalling join only; the media and board
    // seats take the caller's own keys.
    d["meeting_key"] = m["meeting_key"];
    d["service_url"] = cloud.wsUrl("/signal");
    d["service_id"] = "svc-" + jr::ScalarText(m, "meeting_id");
    d["service_key"] = keys.media;
    d["signal_extra"] = "local";
    d["room_name"] = m["room_name"];
    d["company_name"] = m["company_name"];
    d["meeting_state"] = jr::Bool(m, "running") ? 1 : 0;
    d["roles"] = roleTable();
    d["board_service_id"] = "board-" + jr::ScalarText(m, "meeting_id");
    d["board_service_key"] = keys.board;
    d["rtc_area_code"] = "local";
    d["rtc_room_server"] = cloud.hostPort();
    d["rtc_room_use_https"] = cloud.secureRequest() ? 1 : 0;
    return d;
}

// The meeting's document and, while it runs, the entry that finds it by its
// run, stored together: a run never names a meeting that did not start.
bool storeMeeting(CloudServer& cloud, const Json::Value& m)
{
    StoreBatch batch;
    const std::string gid = jsonread::Text(m, "global_meeting_id");
    if (jsonread::Bool(m, "running") && !gid.empty())
        batch.put("run", gid, Json::Value(m["meeting_id"]));
    batch.put("meeting", jsonread::Text(m, "meeting_id"), m);
    return cloud.store().commit(batch);
}

// Hands the caller keys of its own for the meeting's seats, kept in the
// meeting's document: staged under the meeting's lock (`held`, taken with
// holdForChange), written once it is let go, so that the joins behind it
// do not wait for the store. False when the store refused it.
bool issueSeats(CloudServer& cloud, MeetingLocks::Held& held, Json::Value& m, int64_t customer,
                const Json::Value& body, SeatKeys& keys)
{
    namespace jr = localcloud::jsonread;
    keys = seats::Issue(m, customer, jr::Text(body, "device_id"), jr::Int32(body, "device_type"));
    const MeetingLocks::Staged staged = cloud.meetingLock().stage(
        jr::Text(m, "meeting_id"), m, [&cloud](const Json::Value& doc) { return storeMeeting(cloud, doc); });
    held.release();
    return cloud.meetingLock().written(staged);
}

// The customer whose personal meeting number this is, 0 for none: one
// read of the number's index (a store of before the index gets it once).
int64_t personalRoomOwner(CloudServer& cloud, const std::string& meetingId)
{
    namespace jr = localcloud::jsonread;
    if (!cloud.store().get("config", "roomowner-index")) {
        StoreBatch batch;
        for (const auto& [id, a] : cloud.store().list("account"))
            if (!jr::Text(a, "roomid").empty() && !jr::Bool(a, "deleted"))
                batch.put("roomowner", jr::Text(a, "roomid"),
                          Json::Value(static_cast<Json::Int64>(jr::Id(a, "customer_id", jr::AsId(Json::Value(id))))));
        batch.put("config", "roomowner-index", Json::Value(true));
        if (!cloud.store().commit(batch))
            throw StoreWriteError();
    }
    const auto owner = cloud.store().get("roomowner", meetingId);
    if (!owner)
        return 0;
    const auto a = cloud.store().get("account", idText(jr::AsId(*owner)));
    if (!a || jr::Bool(*a, "deleted") || jr::Text(*a, "roomid") != meetingId)
        return 0;
    return jr::AsId(*owner);
}

// The meeting the customer hosts now (by the index its starts keep), "" for none.
std::string hostedMeeting(CloudServer& cloud, int64_t customer)
{
    const auto doc = cloud.store().get("hosting", idText(customer));
    return doc ? jr::AsScalarText(*doc) : std::string();
}

Json::Value accountOf(CloudServer& cloud, int64_t customerId)
{
    auto doc = cloud.store().get("account", idText(customerId));
    return doc ? *doc : Json::Value();
}

void startMeeting(CloudServer& cloud, Json::Value& m, int64_t host, const std::string& theme)
{
    m["running"] = true;
    m["host_customer_id"] = static_cast<Json::Int64>(host);
    m["global_meeting_id"] = "g" + std::to_string(cloud.store().mustNextId("meeting-run", 1)) + "-" + cloud.randomHex(4);
    m["meeting_key"] = cloud.randomHex(16);
    m["started_at"] = static_cast<Json::Int64>(CloudServer::nowMs());
    m["theme"] = theme;
    m["members_seen"] = Json::Value(Json::arrayValue);
    m["seats"] = Json::Value(Json::objectValue); // a new run's keys are all new
    m.removeMember("live_roles");
    m.removeMember("all_muted"); // a mute all ends with its meeting
    CloudLog().information("meeting %s started (run %s)", jr::ScalarText(m, "meeting_id"),
                           jr::ScalarText(m, "global_meeting_id"));
}

// The scheduled meeting of a meeting number with that id, or null.
Json::Value appointmentOf(CloudServer& cloud, const std::string& meetingId, int64_t appointmentId)
{
    if (appointmentId == 0)
        return Json::Value();
    auto a = cloud.store().get("appointment", idText(appointmentId));
    return a && jr::ScalarText((*a), "meeting_id") == meetingId ? *a : Json::Value();
}

// What a scheduled meeting says holds from its start: who may share
// ("share_right" 1: everybody) and the mute on joining.
void applyAppointment(Json::Value& m, const Json::Value& a)
{
    if (!a.isObject())
        return;
    m["all_share_desktop"] = jr::Int32(a, "share_right", 0) == 1 ? 1 : 0;
    m["temp_enter_meeting_mode"] = jr::Int32(a, "is_mute", 0);
}

// Whether the caller was removed from the meeting's current run: its
// lookups give it nothing more of that run.
bool removedFromRun(const Json::Value& m, int64_t customer)
{
    const Json::Value& removed = jr::Object(m, "removed");
    if (jr::ScalarText(removed, "run") != jr::ScalarText(m, "global_meeting_id"))
        return false;
    for (const auto& c : jr::Array(removed, "customers"))
        if (jr::AsInt(c) == customer)
            return true;
    return false;
}

// The password and scope checks of an entry, counted as getMeetingInfo
// counts them; kOk when the caller may enter.
int entryChecks(CloudServer& cloud, const Json::Value& m, const Json::Value& account, const Json::Value& body,
                const std::string& address, Json::Value& data)
{
    const std::string password = jsonread::Text(m, "password");
    if (!password.empty()) {
        // Wrong passwords hold back the address that made them (and the
        // meeting as a whole only for addresses that failed on it), never
        // an attendee that has the password.
        const std::string subject = "meeting:" + jr::ScalarText(m, "meeting_id");
        AttemptLimit& limit = cloud.limits().meetingPasswords;
        GuessLimit& guesses = cloud.guards().meetingPasswords;
        if (!TakeBoth(limit, {}, address))
            return kRepeated;
        if (!guesses.take(subject, address)) {
            RefundBoth(limit, {}, address);
            return kRepeated;
        }
        if (!SameSecret(password, jsonread::Text(body, "meeting_password"))) {
            guesses.wrong(subject, address);
            return kWrongPassword;
        }
        guesses.right(subject, address);
        RefundBoth(limit, {}, address);
    }
    if (jr::Int32(m, "scope", 0) == 1) {
        const int company = jr::Int32(m, "company_id", 0);
        if (company == 0 || !account.isObject() || jr::Int32(account, "company_id", 0) != company) {
            data["company_name"] = m["company_name"];
            return kOnlyInternalMembers;
        }
    }
    return kOk;
}

int getMeetingInfo(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value& data)
{
    const std::string meetingId = jsonread::Text(body, "meeting_id");
    const int64_t customer = caller.customerId;
    const int joinType = jsonread::Int32(body, "join_type");
    if (meetingId.empty())
        return kInvalidArgument;
    // A start looks at the host's other meetings, so it holds them all; a
    // lookup holds its own meeting alone.
    std::unique_lock<MeetingLocks> all(cloud.meetingLock(), std::defer_lock);
    MeetingLocks::Held one;
    if (joinType == 1)
        all.lock();
    else
        one = cloud.meetingLock().holdForChange(meetingId);
    auto doc = cloud.meetingLock().newest(meetingId, [&] { return cloud.store().get("meeting", meetingId); });
    const Json::Value account = accountOf(cloud, customer);
    if (joinType == 1) {
        // A running meeting is started again only by its host; anyone else
        // is told it is running, and its password stays.
        if (doc && jr::Bool((*doc), "running") && asId((*doc)["host_customer_id"]) != customer) {
            data["ongoing_meeting_id"] = meetingId;
            data["ongoing_meeting_theme"] = (*doc)["theme"];
            return kOngoingMeeting;
        }
        // A personal room is started by its owner alone, a scheduled
        // meeting by whoever scheduled it; to anyone else either is a
        // meeting that has not begun.
        if (const int64_t owner = personalRoomOwner(cloud, meetingId); owner != 0 && owner != customer)
            return kNotStarted;
        if (!cloud.options().guestHosting && jr::Bool(account, "anonymous"))
            return kUserDisabled;
        if (doc && !jr::Bool((*doc), "running")) {
            const Json::Value a = appointmentOf(cloud, meetingId, asId((*doc)["appointment_id"]));
            if (a.isObject() && asId(a["customer_id"]) != customer)
                return kNotStarted;
        }
        // Starting: a host runs one meeting at a time (the one its index
        // names, if that still runs with it as the host).
        if (const std::string id = customer != 0 ? hostedMeeting(cloud, customer) : std::string();
            !id.empty() && id != meetingId) {
            const auto other = cloud.store().get("meeting", id);
            // Left running by an earlier instance and nobody came back to
            // it: its host has moved on, so it ends here.
            if (other && jr::Bool(*other, "running") && asId((*other)["host_customer_id"]) == customer &&
                !cloud.endIfUnreturned(jr::ScalarText(*other, "global_meeting_id"))) {
                data["ongoing_meeting_id"] = id;
                data["ongoing_meeting_theme"] = (*other)["theme"];
                return kOngoingMeeting;
            }
        }
        Json::Value m = doc ? *doc : Json::Value(Json::objectValue);
        m["meeting_id"] = meetingId;
        if (!m.isMember("room_name"))
            m["room_name"] = account.isObject() && account.isMember("nickname")
                                 ? jr::ScalarText(account, "nickname") + "的会议室"
                                 : "会议室" + meetingId;
        m["company_name"] = account.isObject() ? jr::ScalarText(account, "company_name") : "";
        m["company_id"] = account.isObject() ? jr::Int32(account, "company_id", 0) : 0;
        m["password"] = jr::ScalarText(body, "meeting_password");
        if (!(doc && jr::Bool((*doc), "running"))) {
            std::string theme = jr::ScalarText(body, "title");
            if (theme.empty())
                theme = jr::ScalarText(body, "nick_name") + "的会议";
            startMeeting(cloud, m, customer, theme);
            applyAppointment(m, appointmentOf(cloud, meetingId, asId(body["appoint_id"])));
        }
        SeatKeys keys;
        keys = seats::Issue(m, customer, jr::Text(body, "device_id"), jr::Int32(body, "device_type"));
        StoreBatch batch;
        batch.put("run", jr::Text(m, "global_meeting_id"), Json::Value(m["meeting_id"]));
        batch.put("meeting", meetingId, m);
        if (customer != 0)
            batch.put("hosting", idText(customer), Json::Value(meetingId));
        if (!cloud.store().commit(batch))
            return kStoreFailed;
        data = meetingAnswer(cloud, m, keys);
        return kOk;
    }
    // Numbers that lead nowhere are rationed per caller and address (a sweep
    // of numbers); wrong passwords per meeting and address.
    const std::string peer = CloudServer::requestPeer();
    const std::string address = peer.empty() ? std::string() : "addr:" + peer;
    const std::string lookupSubject = "customer:" + std::to_string(customer);
    if (!TakeBoth(cloud.limits().lookups, lookupSubject, address))
        return kRepeated;
    if (!doc)
        return kInvalidMeetingId;
    if (!jr::Bool((*doc), "running")) {
        // A scheduled meeting that lets its attendees in before its start
        // runs from the first one; its creator stays its host.
        const Json::Value a = appointmentOf(cloud, meetingId, asId((*doc)["appointment_id"]));
        if (!a.isObject() || jr::Int32(a, "advance_entry", 0) != 1)
            return kNotStarted;
        Json::Value early = *doc;
        startMeeting(cloud, early, asId(a["customer_id"]), jr::ScalarText(a, "theme"));
        applyAppointment(early, a);
        if (!storeMeeting(cloud, early))
            return kStoreFailed;
        doc = early;
    }
    RefundBoth(cloud.limits().lookups, lookupSubject, address); // it led to a meeting
    Json::Value m = *doc;
    if (removedFromRun(m, customer))
        return kNoRight; // a removal holds for the meeting's run
    if (const int refused = entryChecks(cloud, m, account, body, address, data); refused != kOk)
        return refused;
    SeatKeys keys;
    if (!issueSeats(cloud, one, m, customer, body, keys))
        return kStoreFailed;
    data = meetingAnswer(cloud, m, keys);
    return kOk;
}

// A share code enters the meeting to show a screen in it: the code is a
// secret, tried against the same limit as meeting numbers (per caller and
// address), and opens the signalling join and a media seat; the meeting's
// password and scope hold as for any entry.
int getSharedMeetingInfo(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value& data)
{
    std::string code = jr::ScalarText(body, "share_code");
    if (code.empty() || code.size() > 64)
        return kInvalidArgument;
    // Codes are written in capitals; people type them either way.
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const int64_t customer = caller.customerId;
    const std::string peer = CloudServer::requestPeer();
    const std::string address = peer.empty() ? std::string() : "addr:" + peer;
    const std::string lookupSubject = "customer:" + std::to_string(customer);
    if (!TakeBoth(cloud.limits().lookups, lookupSubject, address))
        return kRepeated;
    auto share = cloud.store().get("sharecode", code);
    if (!share)
        return kShareCodeInvalid;
    const std::string number = jr::ScalarText((*share), "meeting_id");
    MeetingLocks::Held held = cloud.meetingLock().holdForChange(number);
    auto doc = cloud.meetingLock().newest(number, [&] { return cloud.store().get("meeting", number); });
    if (!doc || !jr::Bool((*doc), "running") ||
        jr::ScalarText((*doc), "global_meeting_id") != jr::ScalarText((*share), "global_meeting_id"))
        return kShareCodeInvalid;
    RefundBoth(cloud.limits().lookups, lookupSubject, address); // it led to a meeting
    if (removedFromRun(*doc, customer))
        return kNoRight;
    if (const int refused = entryChecks(cloud, *doc, accountOf(cloud, customer), body, address, data); refused != kOk)
        return refused;
    SeatKeys keys;
    if (!issueSeats(cloud, held, *doc, customer, body, keys))
        return kStoreFailed;
    data = meetingAnswer(cloud, *doc, keys);
    // A screen shown by code needs no board.
    data.removeMember("board_service_key");
    return kOk;
}

int getUserInfo(CloudServer& cloud, const Caller& caller, const Json::Value&, Json::Value& data)
{
    const int64_t customer = caller.customerId;
    const Json::Value a = accountOf(cloud, customer);
    if (!a.isObject() || jr::Bool(a, "deleted", false))
        return kNotFound;
    data["status"] = jr::Int32(a, "status", 1);
    data["nickname"] = jr::ScalarText(a, "nickname");
    data["roomid"] = jr::ScalarText(a, "roomid");
    data["company_id"] = jr::Int32(a, "company_id", 0);
    data["company_name"] = jr::ScalarText(a, "company_name");
    data["right_type"] = jr::Int32(a, "right_type", 1);
    data["right_id"] = jr::Int32(a, "right_id", 1);
    data["right_expired"] = jr::Int(a, "right_expired");
    data["right_capacity"] = jr::Int32(a, "right_capacity", 300);
    data["right_subtitle"] = jr::Int32(a, "right_subtitle", 1);
    data["duration_unlimited"] = jr::Int32(a, "duration_unlimited", 1);
    data["single_duration"] = jr::Int32(a, "single_duration", 0);
    data["fixed_meeting_url"] = cloud.baseUrl() + "/j/" + jr::ScalarText(a, "roomid");
    data["discuss_capacity"] = jr::Int32(a, "discuss_capacity", 50);
    data["translate_right"] = jr::Int32(a, "translate_right", 1);
    data["summary_right"] = jr::Int32(a, "summary_right", 1);
    data["group_id"] = jr::ScalarText(a, "group_id");
    data["token"] = jr::ScalarText(a, "assist_token");
    data["assist_id"] = jr::ScalarText(a, "assist_id");
    data["group_uid"] = jr::ScalarText(a, "group_uid");
    data["mobile"] = jr::ScalarText(a, "phone");
    data["email"] = jr::ScalarText(a, "email");
    return kOk;
}

int modifyNickname(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value&)
{
    const int64_t customer = caller.customerId;
    const std::string nickname = jr::ScalarText(body, "nickname");
    if (nickname.empty())
        return kInvalidArgument;
    Json::Value a = accountOf(cloud, customer);
    if (!a.isObject())
        return kNotFound;
    a["nickname"] = nickname;
    if (!cloud.store().put("account", idText(customer), a))
        return kStoreFailed;
    return kOk;
}

int getContacts(CloudServer& cloud, const Caller& caller, const Json::Value&, Json::Value& data)
{
    const int64_t customer = caller.customerId;
    const Json::Value self = accountOf(cloud, customer);
    if (!self.isObject())
        return kNotFound;
    const int company = jr::Int32(self, "company_id", 0);
    Json::Value members(Json::arrayValue);
    int entry = 1;
    if (company != 0) {
        for (const auto& [id, a] : cloud.store().list("account")) {
            if (jr::Int32(a, "company_id", 0) != company || asId(a["customer_id"]) == customer ||
                jr::Bool(a, "deleted", false))
                continue;
            Json::Value m;
            m["entry_id"] = entry++;
            m["customer_id"] = a["customer_id"];
            m["nickname"] = a.get("nickname", "");
            const std::string phone = jr::ScalarText(a, "phone");
            m["second_text"] = phone.size() > 4 ? phone.substr(phone.size() - 4) : phone;
            members.append(m);
        }
    }
    data["last_version"] = static_cast<Json::UInt64>(members.size());
    data["sid"] = company;
    data["text"] = jr::ScalarText(self, "company_name");
    data["members"] = members;
    return kOk;
}

// An appointment as the body describes it, owned by `owner`.
Json::Value appointmentFrom(const Json::Value& body, int64_t owner)
{
    Json::Value a;
    for (const char* key : {"theme", "meeting_password", "extra_text"})
        a[key] = jr::ScalarText(body, key);
    for (const char* key : {"start_time", "end_time"})
        a[key] = static_cast<Json::Int64>(asId(body[key]));
    a["customer_id"] = static_cast<Json::Int64>(owner);
    for (const char* key : {"company_id", "option_flag", "is_mute", "meeting_scope", "video_switch",
                            "share_watermark", "meeting_id_type", "share_right", "advance_entry",
                            "forbid_screenshot", "meeting_type", "is_send_sms"})
        a[key] = jr::Int32(body, key, 0);
    a["attendees"] = body.isMember("attendees") ? body["attendees"] : Json::Value(Json::arrayValue);
    // An occurrence of a recurring series (made by a client that schedules
    // series): its rule as shown to people, the series' end (ms, 0 none);
    // the series is named by the extra text.
    if (body["recurrence"].isString() && !jr::Text(body, "recurrence").empty()) {
        a["recurrence"] = jr::ScalarText(body, "recurrence");
        a["recurrence_end_time"] = static_cast<Json::Int64>(asId(body["recurrence_end_time"]));
    }
    return a;
}

// Keeps the series an appointment belongs to across a change that does not
// name one (the desktop client's edit carries no recurrence).
void keepSeries(Json::Value& changed, const Json::Value& before)
{
    if (changed.isMember("recurrence") || !before.isMember("recurrence"))
        return;
    for (const char* key : {"recurrence", "recurrence_end_time", "extra_text"})
        changed[key] = before[key];
}

// The meeting number of a series the owner already scheduled: every
// occurrence is entered by the same number.
std::string seriesNumber(CloudServer& cloud, const Json::Value& a)
{
    const std::string series = jr::ScalarText(a, "extra_text");
    if (series.empty() || !a.isMember("recurrence"))
        return {};
    for (const auto& [id, other] : cloud.store().list("appointment"))
        if (jr::ScalarText(other, "extra_text") == series && other.isMember("recurrence") &&
            asId(other["customer_id"]) == asId(a["customer_id"]))
            return jr::ScalarText(other, "meeting_id");
    return {};
}

int addAppointment(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value& data)
{
    if (caller.customerId == 0)
        return kInvalidArgument;
    Json::Value a = appointmentFrom(body, caller.customerId);
    const int64_t id = cloud.store().nextId("appointment", 1);
    if (id < 0)
        return kStoreFailed;
    a["appointment_id"] = static_cast<Json::Int64>(id);
    std::string meetingId = seriesNumber(cloud, a);
    const Json::Value owner = accountOf(cloud, caller.customerId);
    if (meetingId.empty()) {
        if (jr::Int32(a, "meeting_id_type") == 0 && owner.isObject() && !jr::ScalarText(owner, "roomid").empty())
            meetingId = jr::ScalarText(owner, "roomid");
        else
            meetingId = "8" + cloud.randomDigits(8);
    }
    a["meeting_id"] = meetingId;
    // The code names the appointment to whoever holds it: 96 random bits.
    a["unicode"] = "ap" + std::to_string(id) + cloud.randomHex(12);
    a["short_url"] = cloud.publicUrl() + "/a/" + jr::ScalarText(a, "unicode");
    a["customer_nickname"] = owner.isObject() ? jr::ScalarText(owner, "nickname") : "";
    // The appointment, its code and its meeting's link to it go together.
    StoreBatch batch;
    batch.put("appointment", idText(id), a);
    batch.put("unicode", jr::ScalarText(a, "unicode"), Json::Value(static_cast<Json::Int64>(id)));
    MeetingLocks::Held held = cloud.meetingLock().hold(meetingId);
    if (auto existing = cloud.store().get("meeting", meetingId)) {
        // The number's latest schedule is the one an early attendee enters.
        Json::Value m = *existing;
        m["appointment_id"] = static_cast<Json::Int64>(id);
        batch.put("meeting", meetingId, m);
    } else {
        Json::Value m;
        m["meeting_id"] = meetingId;
        m["running"] = false;
        m["password"] = a["meeting_password"];
        m["room_name"] = a["theme"];
        m["host_customer_id"] = a["customer_id"];
        m["scope"] = a["meeting_scope"];
        m["company_id"] = a["company_id"];
        m["appointment_id"] = static_cast<Json::Int64>(id);
        batch.put("meeting", meetingId, m);
    }
    if (!cloud.store().commit(batch))
        return kStoreFailed;
    data["appointment_id"] = static_cast<Json::Int64>(id);
    data["meeting_id"] = meetingId;
    data["appointments"] = Json::Value(Json::arrayValue);
    data["appointments"].append(a);
    return kOk;
}

// Appointments are changed by their owner alone.
bool ownedBy(const Json::Value& appointment, const Caller& caller)
{
    return caller.customerId != 0 && asId(appointment["customer_id"]) == caller.customerId;
}

int updateAppointment(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value& data)
{
    const int64_t id = asId(body["appointment_id"]);
    auto doc = cloud.store().get("appointment", idText(id));
    if (!doc)
        return kAppointmentMissing;
    if (!ownedBy(*doc, caller))
        return kTokenInvalid;
    Json::Value a = appointmentFrom(body, caller.customerId);
    for (const char* key : {"appointment_id", "meeting_id", "unicode", "short_url", "customer_nickname"})
        a[key] = (*doc)[key];
    keepSeries(a, *doc);
    if (!cloud.store().put("appointment", idText(id), a))
        return kStoreFailed;
    data["appointment_id"] = static_cast<Json::Int64>(id);
    return kOk;
}

int deleteAppointment(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value&)
{
    const int64_t id = asId(body["appointment_id"]);
    auto doc = cloud.store().get("appointment", idText(id));
    if (!doc)
        return kAppointmentMissing;
    if (!ownedBy(*doc, caller))
        return kTokenInvalid;
    StoreBatch batch;
    batch.remove("unicode", jr::ScalarText((*doc), "unicode"));
    batch.remove("appointment", idText(id));
    MeetingLocks::Held held = cloud.meetingLock().hold(jr::ScalarText((*doc), "meeting_id"));
    if (auto m = cloud.store().get("meeting", jr::ScalarText((*doc), "meeting_id"));
        m && asId((*m)["appointment_id"]) == id) {
        m->removeMember("appointment_id");
        batch.put("meeting", jr::ScalarText((*doc), "meeting_id"), *m);
    }
    if (!cloud.store().commit(batch))
        return kStoreFailed;
    return kOk;
}

// Whether the appointment is the customer's or names it among its
// attendees; nobody's (0) concerns no appointment.
bool concerns(const Json::Value& a, int64_t customer)
{
    if (customer == 0)
        return false;
    if (asId(a["customer_id"]) == customer)
        return true;
    for (const auto& at : a["attendees"])
        if (asId(at["customer_id"]) == customer)
            return true;
    return false;
}

std::vector<Json::Value> appointmentsFor(CloudServer& cloud, int64_t customer, int64_t from)
{
    std::vector<Json::Value> out;
    for (const auto& [id, a] : cloud.store().list("appointment"))
        if (concerns(a, customer) && asId(a["start_time"]) >= from)
            out.push_back(a);
    std::sort(out.begin(), out.end(),
              [](const Json::Value& x, const Json::Value& y) { return asId(x["start_time"]) < asId(y["start_time"]); });
    return out;
}

int getAppointments(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value& data)
{
    Json::Value list(Json::arrayValue);
    for (const auto& a : appointmentsFor(cloud, caller.customerId, asId(body["start_time"])))
        list.append(a);
    data["appointments"] = list;
    return kOk;
}

int getAttendList(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value& data)
{
    // Pages of 20, sorted by start. The client sends the start time (ms) of
    // the latest entry it laid out and gets what starts after it; a small
    // cursor is still read as the index of the first entry.
    const int64_t cursor = std::max<int64_t>(0, asId(body["cursor"]));
    const auto all = appointmentsFor(cloud, caller.customerId, 0);
    size_t first = static_cast<size_t>(std::min<int64_t>(cursor, static_cast<int64_t>(all.size())));
    const bool byStart = cursor >= kStartTimeCursor;
    if (byStart) {
        first = 0;
        while (first < all.size() && asId(all[first]["start_time"]) <= cursor)
            ++first;
    }
    Json::Value list(Json::arrayValue);
    size_t i = first;
    for (; i < all.size() && list.size() < kHistoryPage; ++i)
        list.append(all[i]);
    int64_t next = 0;
    if (i < all.size())
        next = byStart ? asId(all[i - 1]["start_time"]) : static_cast<int64_t>(i);
    data["next_cursor"] = static_cast<Json::Int64>(next);
    data["entries"] = list;
    return kOk;
}

// An appointment's code is looked up like a meeting number (codes that lead
// nowhere count per caller and address), and its password is its owner's
// to read: an invitee is asked for it on entry.
int getAppointInfoByUnicode(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value& data)
{
    const int64_t customer = caller.customerId;
    const std::string peer = CloudServer::requestPeer();
    const std::string address = peer.empty() ? std::string() : "addr:" + peer;
    const std::string lookupSubject = "customer:" + std::to_string(customer);
    if (!TakeBoth(cloud.limits().lookups, lookupSubject, address))
        return kRepeated;
    auto id = cloud.store().get("unicode", jr::ScalarText(body, "code"));
    if (!id)
        return kAppointmentMissing;
    auto doc = cloud.store().get("appointment", idText(jr::AsInt(*id)));
    if (!doc)
        return kAppointmentMissing;
    RefundBoth(cloud.limits().lookups, lookupSubject, address);
    data = *doc;
    if (asId(data["customer_id"]) != customer)
        data.removeMember("meeting_password");
    return kOk;
}

int relateAttendList(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value& data)
{
    // Occurrences of a series: every appointment whose extra text names it,
    // in the order they take place.
    const std::string relate = jr::ScalarText(body, "relate_id");
    // The series' owner and invitees see its occurrences.
    std::vector<Json::Value> found;
    for (const auto& [id, a] : cloud.store().list("appointment"))
        if (!relate.empty() && jr::ScalarText(a, "extra_text") == relate && concerns(a, caller.customerId))
            found.push_back(a);
    std::sort(found.begin(), found.end(),
              [](const Json::Value& x, const Json::Value& y) { return asId(x["start_time"]) < asId(y["start_time"]); });
    Json::Value list(Json::arrayValue);
    for (const auto& a : found) {
        Json::Value e;
        e["start_time"] = a["start_time"];
        e["end_time"] = a["end_time"];
        e["text"] = a["theme"];
        list.append(e);
    }
    data["entries"] = list;
    data["next_cursor"] = 0;
    return kOk;
}

int getHistory(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value& data)
{
    const int64_t customer = caller.customerId;
    const int64_t start = std::max<int64_t>(0, std::atoll(jr::ScalarText(body, "start", "0").c_str()));
    std::vector<Json::Value> mine;
    for (const auto& [id, h] : cloud.store().list("history")) {
        bool member = asId(h["customer_id"]) == customer;
        for (const auto& m : h["members"])
            member = member || asId(m["customer_id"]) == customer;
        if (member)
            mine.push_back(h);
    }
    std::sort(mine.begin(), mine.end(),
              [](const Json::Value& x, const Json::Value& y) { return asId(x["start_time"]) > asId(y["start_time"]); });
    Json::Value items(Json::arrayValue);
    for (size_t i = static_cast<size_t>(start); i < mine.size() && items.size() < kHistoryPage; ++i)
        items.append(mine[i]);
    const int64_t next = start + items.size();
    data["next_start"] = next < static_cast<int64_t>(mine.size()) ? std::to_string(next) : std::string();
    data["items"] = items;
    return kOk;
}

// Whether the customer attended (or hosted) the meeting of a history entry.
bool attended(const Json::Value& h, int64_t customer)
{
    bool member = asId(h["customer_id"]) == customer;
    for (const auto& m : h["members"])
        member = member || asId(m["customer_id"]) == customer;
    return member;
}

int deleteHistory(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value&)
{
    const std::string id = idText(asId(body["id"]));
    auto h = cloud.store().get("history", id);
    if (!h || !attended(*h, caller.customerId))
        return kNotFound;
    StoreBatch batch;
    batch.remove("history", id);
    return cloud.store().commit(batch) ? kOk : kStoreFailed;
}

int downloadNotes(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value& data)
{
    // A meeting's notes are for those who attended it.
    if (auto h = cloud.store().get("history", jr::ScalarText(body, "id"));
        h && !attended(*h, caller.customerId))
        return kNotFound;
    auto doc = cloud.store().get("notes", jr::ScalarText(body, "id"));
    if (!doc)
        return kNotFound;
    data["content"] = doc->isString() ? doc->asString() : jr::Text((*doc), "content");
    return kOk;
}

int getShortUrl(CloudServer& cloud, const Caller& caller, const Json::Value& body, Json::Value& data)
{
    const std::string longUrl = jr::ScalarText(body, "long_url");
    if (longUrl.empty() || longUrl.size() > kLongUrlBytes)
        return kInvalidArgument;
    if (!cloud.guards().links.take("customer:" + std::to_string(caller.customerId)) ||
        !RoomForRow(cloud, "shorturl", kShortUrlTotal))
        return kRepeated;
    const std::string code = cloud.randomHex(8);
    const long long expires = CloudServer::nowMs() + kShortUrlLifeMs;
    Json::Value doc;
    doc["long_url"] = longUrl;
    doc["expires"] = static_cast<Json::Int64>(expires);
    if (!cloud.store().put("shorturl", code, doc))
        return kStoreFailed;
    data["short_url"] = cloud.baseUrl() + "/s/" + code;
    data["expire_time"] = static_cast<Json::Int64>(expires / 1000);
    return kOk;
}

// A package's content comes streamed into a file (files::StoreLog), never
// in a parsed body: a body that holds it is no upload.
int uploadLogFile(CloudServer&, const Caller&, const Json::Value&, Json::Value&)
{
    return kInvalidArgument;
}

} // namespace

bool EndMeeting(CloudServer& cloud, const std::string& globalMeetingId, const Json::Value& members)
{
    std::lock_guard<MeetingLocks> lock(cloud.meetingLock());
    auto run = cloud.store().get("run", globalMeetingId);
    if (!run)
        return true;
    auto doc = cloud.store().get("meeting", jr::AsScalarText(*run));
    if (!doc || jr::ScalarText((*doc), "global_meeting_id") != globalMeetingId || !jr::Bool((*doc), "running"))
        return true;
    Json::Value m = *doc;
    m["running"] = false;
    m.removeMember("seats"); // its board and media keys end with it
    const int64_t id = cloud.store().nextId("history", 1);
    if (id < 0)
        return false;
    Json::Value h;
    h["id"] = static_cast<Json::Int64>(id);
    h["customer_id"] = m["host_customer_id"];
    const Json::Value host = accountOf(cloud, asId(m["host_customer_id"]));
    h["customer_nickname"] = host.isObject() ? jr::ScalarText(host, "nickname") : "";
    h["meeting_id"] = m["meeting_id"];
    h["theme"] = m["theme"];
    h["start_time"] = m["started_at"];
    h["end_time"] = static_cast<Json::Int64>(CloudServer::nowMs());
    h["media_type"] = 0;
    h["summary_url"] = "";
    h["members"] = members;
    // Ended and entered in the history at once, or still running.
    StoreBatch batch;
    batch.put("meeting", jr::ScalarText(m, "meeting_id"), m);
    batch.put("history", idText(id), h);
    if (!cloud.store().commit(batch))
        return false;
    CloudLog().information("meeting %s ended (run %s, %s members)", jr::ScalarText(m, "meeting_id"), globalMeetingId,
                           std::to_string(members.size()));
    return true;
}

std::vector<LeftRunning> TakeLeftRunning(CloudServer& cloud)
{
    std::vector<LeftRunning> kept;
    std::lock_guard<MeetingLocks> lock(cloud.meetingLock());
    for (const auto& [id, m] : cloud.store().list("meeting")) {
        if (!jr::Bool(m, "running"))
            continue;
        const std::string gid = jr::ScalarText(m, "global_meeting_id");
        if (!gid.empty() && cloud.store().get("run", gid)) {
            kept.push_back({gid, m.get("live_roles", Json::Value(Json::objectValue))});
        } else {
            // Half a start (no run entry): nobody can be in it.
            Json::Value stale = m;
            stale["running"] = false;
            if (!cloud.store().put("meeting", id, stale))
                std::cerr << "localcloud: could not store the end of half-started meeting " << id << "\n";
        }
    }
    return kept;
}

void EndUnreturned(CloudServer& cloud, const std::string& globalMeetingId)
{
    std::lock_guard<MeetingLocks> lock(cloud.meetingLock());
    auto run = cloud.store().get("run", globalMeetingId);
    if (!run)
        return;
    if (auto doc = cloud.store().get("meeting", jr::AsScalarText(*run)))
        if (!EndMeeting(cloud, globalMeetingId, (*doc).get("members_seen", Json::Value(Json::arrayValue))))
            std::cerr << "localcloud: could not store the end of meeting " << globalMeetingId << "\n";
}

int Handle(CloudServer& cloud, const std::string& op, const Caller& caller, const Json::Value& body, Json::Value& data)
{
    if (op == "getMeetingInfo")
        return getMeetingInfo(cloud, caller, body, data);
    if (op == "getSharedMeetingInfo")
        return getSharedMeetingInfo(cloud, caller, body, data);
    if (op == "getSysConfiguration") {
        auto doc = cloud.store().get("config", "sys");
        data = doc && doc->isObject() ? *doc : defaultSysConfig(cloud);
        // The speech key is no key of everyone's: a signed-in caller gets a
        // pass of its own, anyone else nothing to speak with.
        const bool account = caller.kind == Caller::Kind::Account && caller.known();
        data["ms_speech_key"] = account ? base64(IssueSpeechPass(cloud, caller.customerId)) : std::string();
        return kOk;
    }
    if (op == "getUserInfo")
        return getUserInfo(cloud, caller, body, data);
    if (op == "modifyNickname")
        return modifyNickname(cloud, caller, body, data);
    if (op == "getContacts")
        return getContacts(cloud, caller, body, data);
    if (op == "addAppointment")
        return addAppointment(cloud, caller, body, data);
    if (op == "updateAppointment")
        return updateAppointment(cloud, caller, body, data);
    if (op == "deleteAppointment")
        return deleteAppointment(cloud, caller, body, data);
    if (op == "getAppointments")
        return getAppointments(cloud, caller, body, data);
    if (op == "getAttendList")
        return getAttendList(cloud, caller, body, data);
    if (op == "getAppointInfoByUnicode")
        return getAppointInfoByUnicode(cloud, caller, body, data);
    if (op == "relateAttendList")
        return relateAttendList(cloud, caller, body, data);
    if (op == "getHistory")
        return getHistory(cloud, caller, body, data);
    if (op == "deleteHistory")
        return deleteHistory(cloud, caller, body, data);
    if (op == "downloadNotes")
        return downloadNotes(cloud, caller, body, data);
    if (op == "getShortUrl")
        return getShortUrl(cloud, caller, body, data);
    if (op == "uploadLogFile")
        return uploadLogFile(cloud, caller, body, data);
    return kNotFound;
}

} // namespace localcloud::meeting
