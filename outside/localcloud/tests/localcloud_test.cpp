// The local cloud on its own: discovery, persistence across a restart,
// scripted answers and the request log.

#include "localcloud/cloudhttp.h"
#include "localcloud/cloudlocator.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <fstream>

using localcloud::LocalCloudScript;
using localcloud::LocalCloudServer;

namespace {

int post(const std::string& path, const Json::Value& body, Json::Value& reply)
{
    return localcloud::PostJson(path, body, reply, 10000);
}

} // namespace

TEST(LocalCloud, ServerWritesItsPortAndAnswersHealth)
{
    km::test::TempHome home;
    LocalCloudServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    EXPECT_EQ(localcloud::FindRunning(), server.port());
    std::ifstream in(localcloud::DefaultDataFolder() + "/localcloud.port");
    int port = 0;
    in >> port;
    EXPECT_EQ(port, server.port());

    // A second server for the same folder refuses to start.
    LocalCloudServer second;
    EXPECT_FALSE(second.start(&error));
    EXPECT_NE(error.find("another"), std::string::npos) << error;
}

TEST(LocalCloud, StateSurvivesARestart)
{
    km::test::TempHome home;
    long long customer = 0;
    {
        LocalCloudServer server;
        ASSERT_TRUE(server.start());
        LocalCloudScript script;
        customer = script.createAccount("13800000001", "secret1", "甲").get("customer_id", 0).asInt64();
        ASSERT_GT(customer, 0);
    }
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    Json::Value body;
    body["user"] = "13800000001";
    body["password"] = "secret1";
    Json::Value reply;
    ASSERT_EQ(post("/account/signin", body, reply), 200);
    EXPECT_EQ(reply["response"]["resultCode"].asInt(), 0);
    EXPECT_EQ(reply["response"]["customerId"].asString(), std::to_string(customer));
    EXPECT_EQ(reply["response"]["nickName"].asString(), "甲");
}

TEST(LocalCloud, ScriptedCodesDelaysAndFailuresApplyOnlyToTheirRequests)
{
    km::test::TempHome home;
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    LocalCloudScript script;
    const auto account = script.createAccount("13800000002", "secret2", "乙");
    const long long customer = account["customer_id"].asInt64();

    ASSERT_TRUE(script.injectCode("/meeting/getUserInfo", 10200, 0, 2));
    Json::Value body;
    body["customer_id"] = static_cast<Json::Int64>(customer);
    Json::Value reply;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(post("/meeting/getUserInfo", body, reply), 200);
        EXPECT_EQ(reply["code"].asInt(), 10200);
    }
    ASSERT_EQ(post("/meeting/getUserInfo", body, reply), 200);
    EXPECT_EQ(reply["code"].asInt(), 0);
    EXPECT_EQ(reply["data"]["nickname"].asString(), "乙");

    Json::Value fail;
    fail["path"] = "/meeting/getUserInfo";
    fail["fail"] = true;
    ASSERT_TRUE(script.inject(fail));
    EXPECT_EQ(post("/meeting/getUserInfo", body, reply), 503);

    // Every request is logged with its body.
    const auto seen = script.requests("/meeting/getUserInfo");
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0]["body"]["customer_id"].asInt64(), customer);
    const long long last = script.lastSeq();
    EXPECT_TRUE(script.requests("/meeting/", last).empty());
}

TEST(LocalCloud, SmsCodesAreReadableAndSingleUse)
{
    km::test::TempHome home;
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    LocalCloudScript script;
    Json::Value body;
    body["phone"] = "13900000003";
    Json::Value reply;
    ASSERT_EQ(post("/account/authCode", body, reply), 200);
    ASSERT_EQ(reply["response"]["resultCode"].asInt(), 0);
    const std::string code = script.smsCode("13900000003");
    ASSERT_EQ(code.size(), 6u);

    Json::Value login;
    login["phone"] = "13900000003";
    login["code"] = code == "000000" ? "111111" : "000000";
    ASSERT_EQ(post("/account/regist", login, reply), 200);
    EXPECT_EQ(reply["response"]["errorCode"].asInt(), 201077);
    login["code"] = code;
    ASSERT_EQ(post("/account/regist", login, reply), 200);
    EXPECT_EQ(reply["response"]["resultCode"].asInt(), 0);
    ASSERT_EQ(post("/account/regist", login, reply), 200);
    EXPECT_EQ(reply["response"]["errorCode"].asInt(), 201077) << "a used code is refused";

    body["phone"] = "2390000000";
    ASSERT_EQ(post("/account/authCode", body, reply), 200);
    EXPECT_EQ(reply["response"]["errorCode"].asInt(), 201005);
}

TEST(LocalCloud, ClientStartsTheProgramWhenNoneRuns)
{
    km::test::TempHome home;
    ASSERT_EQ(localcloud::FindRunning(), -1);
    const int port = localcloud::EnsureRunning();
    ASSERT_GT(port, 0);
    EXPECT_EQ(localcloud::FindRunning(), port);
    // A second call shares the running instance.
    EXPECT_EQ(localcloud::EnsureRunning(), port);
    // The program serves from its own process: it is not this one.
    Json::Value reply;
    ASSERT_EQ(localcloud::GetJson("/_health", reply), 200);
    EXPECT_NE(reply["pid"].asInt(), static_cast<int>(::getpid()));
    LocalCloudScript script;
    EXPECT_EQ(script.disconnect("", 0, "all", true), 0);
}
