#pragma once
// Test helper: a real sign-in to the local cloud. The account is made by the
// script (as an administrator would), the session comes from the account
// service's own password sign-in, so every later call carries a token the
// cloud issued.

#include "wire/cloudhttp.h"
#include "wire/jsonread.h"
#include "localcloud/localcloudscript.h"

#include <cstdio>
#include <string>

struct CloudLogin {
    long long customer = 0;
    std::string token;
    std::string refreshToken;
    bool ok() const { return customer != 0 && !token.empty(); }
};

// Signs in the account of the phone number (made first when missing).
inline CloudLogin SignInForReal(const std::string& phone, const std::string& nick,
                                const std::string& password = "secret-pw1")
{
    CloudLogin login;
    localcloud::LocalCloudScript script;
    if (script.createAccount(phone, password, nick).get("customer_id", 0).asInt64() == 0) {
        std::fprintf(stderr, "the script made no account %s\n", phone.c_str());
        return login;
    }
    Json::Value body;
    body["user"] = phone;
    body["password"] = password;
    Json::Value reply;
    const int status = localcloud::PostJson("/account/signin", body, reply, 10000);
    if (status != 200) {
        std::fprintf(stderr, "sign-in of %s: HTTP %d\n", phone.c_str(), status);
        return login;
    }
    const Json::Value& r = reply["response"];
    if (localcloud::jsonread::Int(r, "resultCode", -1) != 0) {
        std::fprintf(stderr, "sign-in of %s refused: %s\n", phone.c_str(), localcloud::ToJsonText(r).c_str());
        return login;
    }
    login.customer = std::atoll(localcloud::jsonread::ScalarText(r, "customerId", "0").c_str());
    login.token = localcloud::jsonread::Text(r, "accessToken");
    login.refreshToken = localcloud::jsonread::Text(r, "refreshToken");
    return login;
}

// A guest's session, as the anonymous sign-in hands it out.
inline CloudLogin GuestSignIn(const std::string& device)
{
    CloudLogin login;
    Json::Value body;
    body["device_id"] = device;
    Json::Value reply;
    if (localcloud::PostJson("/account/anonymous", body, reply, 10000) != 200)
        return login;
    const Json::Value& r = localcloud::jsonread::Object(reply, "response");
    login.customer = std::atoll(localcloud::jsonread::ScalarText(r, "customerId", "0").c_str());
    login.token = localcloud::jsonread::Text(r, "accessToken");
    return login;
}

// A phone number of its own for a test's numbered participant.
inline std::string TestPhone(long long label)
{
    char text[16];
    std::snprintf(text, sizeof text, "139%08lld", label % 100000000);
    return text;
}

// A meeting call as the signed-in caller (its token in the header).
inline int MeetingCall(const CloudLogin& login, const std::string& op, Json::Value body, Json::Value& reply)
{
    return localcloud::PostJson("/meeting/" + op, body, reply, 10000, localcloud::BearerHeader(login.token));
}

// What a started meeting's lookup hands its starter.
struct CloudMeeting {
    int code = -1;
    std::string globalId;
    std::string key;      // the meeting key: opens the signalling join
    std::string mediaKey; // the starter's own media key (the engine's service key)
    std::string boardKey; // the starter's own board key
};

// Starts (join type 1) the meeting of that number as the signed-in caller.
inline CloudMeeting StartMeetingForReal(const CloudLogin& login, const std::string& number)
{
    CloudMeeting m;
    Json::Value body;
    body["meeting_id"] = number;
    body["join_type"] = 1;
    body["customer_id"] = static_cast<Json::Int64>(login.customer);
    Json::Value reply;
    if (MeetingCall(login, "getMeetingInfo", body, reply) != 200)
        return m;
    const Json::Value& data = localcloud::jsonread::Object(reply, "data");
    m.code = localcloud::jsonread::Int32(reply, "code", -1);
    m.globalId = localcloud::jsonread::Text(data, "global_meeting_id");
    m.key = localcloud::jsonread::Text(data, "meeting_key");
    m.mediaKey = localcloud::jsonread::Text(data, "service_key");
    m.boardKey = localcloud::jsonread::Text(data, "board_service_key");
    return m;
}

// A media key of the running meeting numbered `room` on the cloud of this
// data folder. Its owner is an account of its own, derived from the room,
// that starts it for real; asked again (by this or another process), the
// owner finds it running and gets a fresh key of its own, the earlier ones
// still good.
inline std::string MediaRoomKey(const std::string& room)
{
    long long label = 0;
    for (char c : room)
        label = (label * 131 + static_cast<unsigned char>(c)) % 100000000;
    const CloudLogin owner = SignInForReal(TestPhone(label), "房主");
    const CloudMeeting m = owner.ok() ? StartMeetingForReal(owner, room) : CloudMeeting();
    if (!owner.ok())
        std::fprintf(stderr, "room %s: its owner did not sign in\n", room.c_str());
    else if (m.code != 0)
        std::fprintf(stderr, "room %s: its meeting did not start (%d)\n", room.c_str(), m.code);
    return m.code == 0 ? m.mediaKey : std::string();
}

// An IM signature of `boardUser` as the board service hands it out: the
// user's board session (stored as its guest login stores one), then its
// "/v1/conference/tim/logininfo".
inline std::string ImSignatureForReal(const std::string& boardUser)
{
    localcloud::LocalCloudScript script;
    const std::string token = "board-" + boardUser + "-" + std::to_string(script.lastSeq());
    Json::Value session;
    session["user_id"] = boardUser;
    if (!script.put("boardtoken", token, session))
        return {};
    Json::Value reply;
    if (localcloud::PostJson("/v1/conference/tim/logininfo", Json::Value(Json::objectValue), reply, 10000,
                             {{"token", token}}) != 200)
        return {};
    return localcloud::jsonread::Text(reply, "user_sig");
}

inline std::string MediaRoomKey(int, const std::string& room)
{
    return MediaRoomKey(room);
}
