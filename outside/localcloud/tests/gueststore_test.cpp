// What guests store costs the address that made them: the logs and board
// objects of all guests of one address stay within one total (each guest's
// own allowance aside), refused with each row's quota answer beyond it, and
// a guest purged after its life takes what it stored with it.

#include "cloudlogin.h"
#include "seathelpers.h"

#include "wire/boardsignature.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "wire/jsonread.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using seattest::BoardLogin;
using seattest::LookUp;
using seattest::Lookup;
constexpr long long kPiece = 768 * 1024; // each upload's bytes once decoded

CloudLogin NewGuest(const std::string& secret)
{
    Json::Value body;
    body["device_secret"] = secret;
    Json::Value reply;
    localcloud::PostJson("/account/anonymous", body, reply, 10000);
    const Json::Value& r = reply["response"];
    CloudLogin login;
    if (localcloud::jsonread::Int32(r, "resultCode", -1) == 0) {
        login.customer = std::atoll(r.get("customerId", "0").asCString());
        login.token = r.get("accessToken", "").asString();
    }
    return login;
}

// A log package of kPiece bytes: the meeting service's answer code.
int UploadLog(const CloudLogin& who, const std::string& name)
{
    Json::Value body;
    body["name"] = name;
    body["content"] = std::string(kPiece / 3 * 4, 'A');
    Json::Value reply;
    if (MeetingCall(who, "uploadLogFile", body, reply) != 200)
        return -1;
    return reply.get("code", -1).asInt();
}

// A board file of kPiece bytes in parts of 256 KiB, of the meeting
// `number` the caller looked up: the code of the first part refused (0: all taken).
int UploadObject(const CloudLogin& who, const std::string& number, const std::string& device)
{
    const Lookup l = LookUp(who, number, 0, device);
    if (l.code != 0)
        return -2;
    const Json::Value board = BoardLogin(number, l.boardKey, "guid-" + device);
    Json::Value ask;
    ask["ext"] = "png";
    Json::Value cos;
    if (localcloud::PostJson("/v1/account/cos/file", ask, cos, 10000, {{"Token", board.get("token", "").asString()}}) !=
            200 ||
        cos.get("code", -1).asInt() != 0)
        return -3;
    const std::string quarter(256 * 1024 / 3 * 4 + 4, 'A'); // 256 KiB once decoded
    long long offset = 0;
    for (int i = 0; i < 3; ++i) {
        Json::Value part;
        part["bucket"] = cos["bucket"];
        part["object"] = cos["key"];
        part["token"] = cos["token"];
        part["offset"] = static_cast<Json::Int64>(offset);
        part["data"] = quarter;
        part["last"] = i == 2;
        Json::Value put;
        if (localcloud::PostJson("/v1/oss/put", part, put, 10000) != 200)
            return -4;
        if (put.get("code", -1).asInt() != 0)
            return put.get("code", -1).asInt();
        offset = put.get("received", 0).asInt64();
    }
    return 0;
}

TEST(GuestStore, GuestsOfOneAddressStoreWithinOneTotalAndAPurgedGuestGivesItsShareBack)
{
    km::test::TempHome home;
    localcloud::CloudListenOptions options;
    options.guestStoredPerAddressBytes = 3 * kPiece + kPiece / 3; // three pieces, not four
    std::vector<CloudLogin> guests;
    {
        localcloud::LocalCloudServer server({}, options);
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        const CloudLogin host = SignInForReal(TestPhone(46000001), "主持");
        ASSERT_TRUE(host.ok());
        ASSERT_EQ(StartMeetingForReal(host, "846000001").code, 0);
        for (int i = 0; i < 3; ++i) {
            guests.push_back(NewGuest("guest-store-secret-of-this-test-" + std::to_string(i) + std::string(8, 'x')));
            ASSERT_TRUE(guests.back().ok());
        }
        struct Row {
            const char* what;
            int guest;   // -1: the host, who has an account
            bool object; // a board file, else a log package
            int code;    // the answer: 0, or the row's quota answer
        };
        const Row rows[] = {
            {"the first guest's log", 0, false, 0},
            {"the second guest's board file", 1, true, 0},
            {"the third guest's log", 2, false, 0},
            {"a board file past the address's total", 2, true, 41300},
            {"a log past the address's total", 0, false, 1003},
            {"a user with an account", -1, false, 0},
            {"a user's board file", -1, true, 0},
        };
        int n = 0;
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            const CloudLogin& who = r.guest < 0 ? host : guests[static_cast<size_t>(r.guest)];
            const std::string tag = std::to_string(n++);
            EXPECT_EQ(r.object ? UploadObject(who, "846000001", "dev-store-" + tag) : UploadLog(who, "g" + tag + ".log"),
                      r.code);
        }
        ASSERT_TRUE(fs::exists(localcloud::DefaultDataFolder() + "/uploads/" + std::to_string(guests[0].customer)));
        server.stop();
    }

    // The first guest unseen for longer than its life: the next cloud's
    // first new guest sweeps it away with what it stored.
    {
        localcloud::LocalCloudServer server({}, options);
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        localcloud::LocalCloudScript script;
        auto old = script.get("guest", std::to_string(guests[0].customer));
        ASSERT_TRUE(old.has_value());
        const long long nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
        (*old)["seen"] = static_cast<Json::Int64>(nowMs - 40LL * 24 * 3600 * 1000);
        ASSERT_TRUE(script.put("guest", std::to_string(guests[0].customer), *old));
        ASSERT_TRUE(NewGuest("guest-store-secret-of-this-test-late" + std::string(8, 'x')).ok());
        EXPECT_FALSE(script.get("account", std::to_string(guests[0].customer)).has_value());
        EXPECT_FALSE(fs::exists(localcloud::DefaultDataFolder() + "/uploads/" + std::to_string(guests[0].customer)))
            << "a purged guest's logs stayed";
        // Its share is free again for the guests of its address.
        EXPECT_EQ(UploadLog(guests[2], "after-purge.log"), 0);
        EXPECT_EQ(UploadLog(guests[1], "past-again.log"), 1003);
    }
}

} // namespace
