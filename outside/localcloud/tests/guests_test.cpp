// Guests cost their maker: the operator's switches for guest sign-in and
// guest hosting, and one log allowance for all guests of one address, over
// a cloud of the test's own on its real HTTP port.

#include "cloudlogin.h"
#include "localcloud/cloudhttp.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using localcloud::CloudListenOptions;
using localcloud::LocalCloudServer;

CloudLogin Guest(const std::string& secret, int* errorCode = nullptr)
{
    Json::Value body;
    body["device_secret"] = secret;
    Json::Value reply;
    localcloud::PostJson("/account/anonymous", body, reply, 10000);
    const Json::Value& r = reply["response"];
    if (errorCode)
        *errorCode = r.get("errorCode", -1).asInt();
    CloudLogin login;
    if (r.get("resultCode", -1).asInt() == 0) {
        login.customer = std::atoll(r.get("customerId", "0").asCString());
        login.token = r.get("accessToken", "").asString();
    }
    return login;
}

std::string Secret(int n)
{
    return "guest-device-secret-of-this-test-" + std::to_string(n) + std::string(8, 'x');
}

TEST(CloudGuests, TheOperatorsSwitchesRefuseGuestSignInAndGuestHostingAndDefaultToBoth)
{
    struct Row {
        const char* what;
        bool signIn, hosting;
    };
    const Row rows[] = {
        {"default", true, true},
        {"guests may not host", true, false},
        {"no guests", false, false},
    };
    for (const Row& r : rows) {
        km::test::TempHome home;
        CloudListenOptions options;
        if (!r.signIn)
            options.guestSignIn = false;
        if (!r.hosting)
            options.guestHosting = false;
        LocalCloudServer server({}, options);
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        int code = 0;
        const CloudLogin guest = Guest(Secret(1), &code);
        EXPECT_EQ(guest.ok(), r.signIn) << r.what;
        if (!r.signIn) {
            EXPECT_EQ(code, 201056) << r.what;
            continue;
        }
        const CloudMeeting started = StartMeetingForReal(guest, "845000001");
        EXPECT_EQ(started.code, r.hosting ? 0 : 100035) << r.what;
        // A user with an account hosts either way, and the guest may attend.
        const CloudLogin host = SignInForReal(TestPhone(45000001), "主持");
        ASSERT_TRUE(host.ok()) << r.what;
        EXPECT_EQ(StartMeetingForReal(host, "845000002").code, 0) << r.what;
        Json::Value body;
        body["meeting_id"] = "845000002";
        body["join_type"] = 0;
        Json::Value reply;
        MeetingCall(guest, "getMeetingInfo", body, reply);
        EXPECT_EQ(reply.get("code", -1).asInt(), 0) << r.what << ": " << localcloud::ToJsonText(reply);
    }
}

TEST(CloudGuests, GuestsOfOneAddressShareOneLogAllowance)
{
    km::test::TempHome home;
    LocalCloudServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    Json::Value big;
    big["name"] = "guest.log";
    big["content"] = std::string(40u << 20, 'A'); // 30 MiB once decoded
    int accepted = 0;
    for (int i = 0; i < 3; ++i) {
        const CloudLogin guest = Guest(Secret(10 + i));
        ASSERT_TRUE(guest.ok());
        Json::Value reply;
        MeetingCall(guest, "uploadLogFile", big, reply);
        accepted += reply.get("code", -1).asInt() == 0 ? 1 : 0;
    }
    EXPECT_EQ(accepted, 2) << "each guest has 64 MiB a day, all guests of one address 64 MiB together";
    // A user with an account keeps an allowance of its own.
    const CloudLogin user = SignInForReal(TestPhone(45000002), "用户");
    ASSERT_TRUE(user.ok());
    Json::Value reply;
    MeetingCall(user, "uploadLogFile", big, reply);
    EXPECT_EQ(reply.get("code", -1).asInt(), 0) << localcloud::ToJsonText(reply);
}

} // namespace
