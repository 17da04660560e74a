// The meeting and account services act for the caller their route row
// admitted, handed to them typed: whatever a body says of who calls (a
// customer id anywhere in it, another's token) changes nothing of whom the
// handler acts for. In process, on a cloud of its own.

#include "cloudserver.h"
#include "storedfiles.h"
#include "uploadbody.h"

#include "wire/jsonread.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace jr = localcloud::jsonread;
using localcloud::Caller;
using localcloud::CloudServer;

class CallerRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cloud = std::make_unique<CloudServer>(m_dir.path());
        std::string error;
        ASSERT_TRUE(m_cloud->start(&error)) << error;
        alice = signIn("13900007501", "阿丽");
        bob = signIn("13900007502", "阿博");
        ASSERT_TRUE(alice.known());
        ASSERT_TRUE(bob.known());
    }
    void TearDown() override { m_cloud->stop(); }

    // An account made as the script makes it, then signed in by password.
    Caller signIn(const std::string& phone, const std::string& nick)
    {
        Json::Value account;
        account["phone"] = phone;
        account["password"] = "secret-pw1";
        account["nickname"] = nick;
        localcloud::account::CreateAccount(*m_cloud, account);
        Json::Value body;
        body["user"] = phone;
        body["password"] = "secret-pw1";
        Json::Value reply;
        localcloud::account::Handle(*m_cloud, "signin", Caller(), body, reply);
        return m_cloud->caller(jr::Text(jr::Object(reply, "response"), "accessToken"));
    }

    int meeting(const Caller& who, const std::string& op, const Json::Value& body, Json::Value& data)
    {
        data = Json::Value(Json::objectValue);
        return localcloud::meeting::Handle(*m_cloud, op, who, body, data);
    }

    // A body that names Bob as its caller in every place a client puts it.
    Json::Value namingBob(Json::Value body) const
    {
        body["customer_id"] = static_cast<Json::Int64>(bob.customerId);
        body["public"]["customer_id"] = static_cast<Json::Int64>(bob.customerId);
        body["public"]["token"] = bob.token;
        body["token"] = bob.token;
        return body;
    }

    std::string nicknameOf(const Caller& who)
    {
        Json::Value data;
        meeting(who, "getUserInfo", Json::Value(Json::objectValue), data);
        return jr::Text(data, "nickname");
    }

    km::test::TempDir m_dir;
    std::unique_ptr<CloudServer> m_cloud;
    Caller alice, bob;
};

TEST_F(CallerRows, EveryMeetingOperationActsForTheAdmittedCallerWhateverTheBodyNames)
{
    // Bob's own appointment, for the rows that name it.
    Json::Value bobs;
    bobs["theme"] = "bob's";
    bobs["start_time"] = static_cast<Json::Int64>(4102444800000LL);
    Json::Value made;
    ASSERT_EQ(meeting(bob, "addAppointment", bobs, made), 0);
    const Json::Int64 bobsAppointment = made["appointment_id"].asInt64();

    Json::Value rename;
    rename["nickname"] = "改名";
    Json::Value appointment;
    appointment["theme"] = "alice's";
    appointment["start_time"] = static_cast<Json::Int64>(4102444900000LL);
    Json::Value update;
    update["appointment_id"] = bobsAppointment;
    update["theme"] = "taken";
    Json::Value remove;
    remove["appointment_id"] = bobsAppointment;
    Json::Value log;
    log["name"] = "x.zip";
    log["content"] = "YWxpY2U="; // "alice"

    const struct {
        const char* op;
        Json::Value body;
        std::function<void(int code, const Json::Value& data)> check;
    } rows[] = {
        {"getUserInfo", Json::Value(Json::objectValue),
         [&](int code, const Json::Value& data) {
             EXPECT_EQ(code, 0);
             EXPECT_EQ(jr::Text(data, "nickname"), "阿丽");
         }},
        {"modifyNickname", rename,
         [&](int code, const Json::Value&) {
             EXPECT_EQ(code, 0);
             EXPECT_EQ(nicknameOf(alice), "改名");
             EXPECT_EQ(nicknameOf(bob), "阿博");
         }},
        {"addAppointment", appointment,
         [&](int code, const Json::Value& data) {
             ASSERT_EQ(code, 0);
             EXPECT_EQ(jr::Id(data["appointments"][0], "customer_id"), alice.customerId);
         }},
        {"getAppointments", Json::Value(Json::objectValue),
         [&](int code, const Json::Value& data) {
             EXPECT_EQ(code, 0);
             for (const auto& a : data["appointments"])
                 EXPECT_EQ(jr::Id(a, "customer_id"), alice.customerId) << "Bob's appointment listed to Alice";
         }},
        {"getAttendList", Json::Value(Json::objectValue),
         [&](int code, const Json::Value& data) {
             EXPECT_EQ(code, 0);
             for (const auto& a : data["entries"])
                 EXPECT_EQ(jr::Id(a, "customer_id"), alice.customerId) << "Bob's appointment listed to Alice";
         }},
        {"updateAppointment", update,
         [&](int code, const Json::Value&) { EXPECT_NE(code, 0) << "Alice changed Bob's appointment"; }},
        {"deleteAppointment", remove,
         [&](int code, const Json::Value&) { EXPECT_NE(code, 0) << "Alice deleted Bob's appointment"; }},
        // A package comes streamed, never in a parsed body.
        {"uploadLogFile", log,
         [&](int code, const Json::Value&) {
             EXPECT_NE(code, 0);
             EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "/uploads/" + std::to_string(bob.customerId)));
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.op);
        Json::Value data;
        const int code = meeting(alice, r.op, namingBob(r.body), data);
        r.check(code, data);
    }
    // The streamed package is the admitted caller's, whoever the body names.
    {
        localcloud::files::Incoming received(m_dir.path());
        ASSERT_TRUE(received.ok());
        ASSERT_TRUE(received.append("alice", 5));
        ASSERT_TRUE(received.finish());
        Json::Value named;
        named["name"] = "x.zip";
        Json::Value data;
        EXPECT_EQ(localcloud::files::StoreLog(*m_cloud, alice, namingBob(named), received, data), 0);
        EXPECT_TRUE(std::filesystem::exists(m_dir.path() + "/uploads/" + std::to_string(alice.customerId) + "/x.zip"));
        EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "/uploads/" + std::to_string(bob.customerId)));
    }
    // Bob's appointment is as Bob made it.
    Json::Value listed;
    ASSERT_EQ(meeting(bob, "getAppointments", Json::Value(Json::objectValue), listed), 0);
    ASSERT_EQ(listed["appointments"].size(), 1u);
    EXPECT_EQ(jr::Text(listed["appointments"][0], "theme"), "bob's");
}

// Nobody's caller (a public row's) is no account: the operations of a
// signed-in caller find nothing of anyone for it.
TEST_F(CallerRows, NobodysCallerReachesNoAccountsData)
{
    Json::Value bobs;
    bobs["theme"] = "bob's";
    bobs["start_time"] = static_cast<Json::Int64>(4102444800000LL);
    Json::Value made;
    ASSERT_EQ(meeting(bob, "addAppointment", bobs, made), 0);
    for (const char* op : {"getUserInfo", "getAppointments", "getAttendList", "addAppointment"}) {
        Json::Value data;
        const int code = meeting(Caller(), op, namingBob(Json::Value(Json::objectValue)), data);
        const std::string text = localcloud::ToJsonText(data);
        EXPECT_EQ(text.find("bob's"), std::string::npos) << op << ": " << text;
        EXPECT_EQ(text.find("阿博"), std::string::npos) << op << ": " << text;
        if (std::string(op) == "getUserInfo" || std::string(op) == "addAppointment") {
            EXPECT_NE(code, 0) << op;
        }
    }
}

// The account service's signed-in operations act on the admitted caller's
// session: another's token in the body ends nothing of the other's.
TEST_F(CallerRows, AccountOperationsActOnTheAdmittedCallersSession)
{
    Json::Value body;
    body["token"] = bob.token;
    body["customer_id"] = static_cast<Json::Int64>(bob.customerId);
    Json::Value reply;
    localcloud::account::Handle(*m_cloud, "userInfo", alice, body, reply);
    EXPECT_EQ(jr::Text(jr::Object(jr::Object(reply, "response"), "customerInfo"), "nickName"), "阿丽")
        << localcloud::ToJsonText(reply);
    localcloud::account::Handle(*m_cloud, "logout", alice, body, reply);
    EXPECT_FALSE(m_cloud->caller(alice.token).known()) << "the caller's own session did not end";
    EXPECT_TRUE(m_cloud->caller(bob.token).known()) << "the body's token was ended";
}

} // namespace
