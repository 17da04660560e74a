// Objects of one's own, tried as an attacker would: every id a request
// names (a file, a picture, a material, a log name) and every board room
// and record is judged by who owns it, not by what the body says. Run
// against the cloud program on a data folder of its own, over its real
// HTTP and board sockets.

#include "boardpeers.h"
#include "cloudlogin.h"
#include "signalattendee.h"
#include "wire/boardsignature.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "localcloud/localcloudscript.h"
#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace boardpeers;

// A GET of a stored file: what was served ("" when refused).
std::string Fetch(const std::string& target, const localcloud::HttpHeaders& headers = {})
{
    std::string body;
    const int status = localcloud::GetBytes(target, body, 10000, headers);
    return status == 200 ? body : std::string();
}

std::string Line(const std::string& author, int seq)
{
    return R"({"type":"line","ts":5,"ID":")" + author + "_" + std::to_string(seq) + R"(","end":true,"x":1,"y":1})";
}

// Alice hosts meeting A, Carol attends it; Bob hosts meeting B of his own.
// Each has a board login of its own meeting, signed with its own board key.
class ObjectAttack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(m_cloud.port(), 0) << "the cloud program did not start";
        alice = std::make_unique<SignalAttendee>(m_cloud.port(), 7201, "dev-alice", "甲");
        carol = std::make_unique<SignalAttendee>(m_cloud.port(), 7203, "dev-carol", "丙");
        bob = std::make_unique<SignalAttendee>(m_cloud.port(), 7202, "dev-bob", "乙");
        const Lookup a = LookUp(alice->login, kMeetingA, 1, alice->device);
        const Lookup c = LookUp(carol->login, kMeetingA, 0, carol->device);
        const Lookup b = LookUp(bob->login, kMeetingB, 1, bob->device);
        ASSERT_EQ(a.code, 0);
        ASSERT_EQ(c.code, 0);
        ASSERT_EQ(b.code, 0);
        gidA = a.globalId;
        alice->meetingKey = carol->meetingKey = a.meetingKey;
        bob->meetingKey = b.meetingKey;
        ASSERT_EQ(alice->join(gidA), "0");
        ASSERT_EQ(carol->join(gidA), "0");
        ASSERT_EQ(bob->join(b.globalId), "0");
        aliceBoard = SignBoardIn(kMeetingA, a.boardKey, "guid-alice");
        carolBoard = SignBoardIn(kMeetingA, c.boardKey, "guid-carol");
        bobBoard = SignBoardIn(kMeetingB, b.boardKey, "guid-bob");
        for (const BoardLogin* l : {&aliceBoard, &carolBoard, &bobBoard})
            ASSERT_FALSE(l->token.empty());
    }

    // Removes Carol from meeting A as its host.
    void removeCarol()
    {
        const size_t mark = alice->mark();
        Json::Value removal;
        removal["customer_event"] = "020500";
        removal["target_customer_id"] = static_cast<Json::Int64>(carol->customer);
        removal["target_device_id"] = carol->device;
        ASSERT_TRUE(alice->send("customer_event", removal));
        ASSERT_EQ(alice->waitType("customer_event_resp", mark)["result_code"].asString(), "0");
    }

    static constexpr const char* kMeetingA = "800700100";
    static constexpr const char* kMeetingB = "800700200";
    km::test::TempHome m_home;
    CloudProgram m_cloud;
    std::unique_ptr<SignalAttendee> alice, carol, bob;
    std::string gidA;
    BoardLogin aliceBoard, carolBoard, bobBoard;
};

// --- objects the board service hands on ----------------------------------

TEST_F(ObjectAttack, EveryIdOfTheBoardServiceNamedByAStrangerIsRefused)
{
    const Upload secret = UploadBoardFile(aliceBoard, "alice's secret");
    ASSERT_NE(secret.id, 0);
    const Upload second = UploadBoardFile(aliceBoard, "alice's second");
    ASSERT_NE(second.id, 0);
    EXPECT_GT(std::llabs(second.id - secret.id), 1000000) << "file ids run in sequence: " << secret.id;
    Json::Value own;
    own["file_id"] = static_cast<Json::Int64>(secret.id);
    own["title"] = "mine";
    const Json::Value added = BoardCall(aliceBoard, "/v1/account/material/add", own);
    ASSERT_EQ(added.get("code", -1).asInt(), 0) << localcloud::ToJsonText(added);
    const long long material = added["material_id"].asInt64();

    // Each id-bearing field Bob may name, every one naming what is Alice's
    // or nobody's.
    auto picture = [](long long id) {
        Json::Value body;
        body["file_id"] = 0;
        Json::Value image;
        image["file_id"] = static_cast<Json::Int64>(id);
        image["file_url"] = "https://example.invalid/x.png";
        body["images"].append(image);
        return body;
    };
    Json::Value namedFile;
    namedFile["file_id"] = static_cast<Json::Int64>(secret.id);
    Json::Value neighbour;
    neighbour["file_id"] = static_cast<Json::Int64>(secret.id + 1);
    // An object-store upload of Alice's, and Bob's own upload grant.
    Json::Value ram;
    ram["name"] = "slides.pptx";
    const Json::Value ramUpload = BoardCall(aliceBoard, "/v1/account/ramupload", ram);
    ASSERT_EQ(ramUpload.get("code", -1).asInt(), 0) << localcloud::ToJsonText(ramUpload);
    Json::Value namedRam;
    namedRam["file_id"] = ramUpload["file_id"];
    Json::Value ext;
    ext["ext"] = "pdf";
    const Json::Value bobsGrant = BoardCall(bobBoard, "/v1/account/cos/file", ext);
    Json::Value part;
    part["bucket"] = bobsGrant["bucket"];
    part["object"] = secret.name; // Alice's object, under Bob's grant
    part["token"] = bobsGrant["token"];
    part["offset"] = 0;
    part["data"] = "b3ZlcndyaXR0ZW4="; // "overwritten"
    part["last"] = true;
    Json::Value detail;
    detail["material_id"] = static_cast<Json::Int64>(material);
    Json::Value del;
    del["material_id"].append(static_cast<Json::Int64>(material));
    const struct {
        const char* what;
        const char* path;
        Json::Value body;
    } rows[] = {
        {"a material of another's file", "/v1/account/material/add", namedFile},
        {"a material of the id after another's", "/v1/account/material/add", neighbour},
        {"a picture set of another's file", "/v1/account/material/add", picture(secret.id)},
        {"a picture set of an unknown file", "/v1/account/material/add", picture(4242)},
        {"another's material's detail", "/v1/account/material/detail", detail},
        {"another's material's deletion", "/v1/account/material/del", del},
        {"a material of another's object-store upload", "/v1/account/material/add", namedRam},
        {"a part of another's object under one's own grant", "/v1/oss/put", part},
    };
    for (const auto& r : rows) {
        const Json::Value reply = BoardCall(bobBoard, r.path, r.body);
        EXPECT_NE(reply.get("code", 0).asInt(), 0) << r.what << ": " << localcloud::ToJsonText(reply);
    }
    // Nothing of Alice's reached Bob's list, and her material is still hers.
    const std::string bobsList = localcloud::ToJsonText(
        BoardCall(bobBoard, "/v1/account/material/list", Json::Value(Json::objectValue)));
    EXPECT_EQ(bobsList.find(secret.name), std::string::npos) << bobsList;
    const Json::Value alicesList = BoardCall(aliceBoard, "/v1/account/material/list", Json::Value(Json::objectValue));
    ASSERT_EQ(alicesList["list"].size(), 1u) << "Bob's deletion took Alice's material";
    // Her own link serves her file; Carol, a member of her meeting, may hand
    // the meeting's upload on.
    const std::string link = alicesList["list"][0]["file_url"].asString();
    EXPECT_EQ(Fetch(link.substr(link.find("/files/"))), "alice's secret");
    Json::Value carolsAdd;
    carolsAdd["file_id"] = static_cast<Json::Int64>(second.id);
    EXPECT_EQ(BoardCall(carolBoard, "/v1/account/material/add", carolsAdd).get("code", -1).asInt(), 0);
    EXPECT_EQ(BoardCall(carolBoard, "/v1/account/material/add", picture(second.id)).get("code", -1).asInt(), 0);
    EXPECT_EQ(BoardCall(aliceBoard, "/v1/account/material/add", namedRam).get("code", -1).asInt(), 0)
        << "an object-store upload is its owner's to hand on";
}

TEST_F(ObjectAttack, AFileWithoutARecordIsServedToNobody)
{
    // A file in the store's folder no user or operator stored.
    const std::string folder = m_cloud.folder() + "/files";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/left-over.pdf") << "nobody's";
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.putFile("package.exe", "the operator's"));
    const struct {
        const char* name;
        std::string served;
    } rows[] = {
        {"left-over.pdf", ""},
        {"package.exe", "the operator's"},
        {"0123456789abcdef0123456789abcdef", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Fetch(std::string("/files/") + r.name, localcloud::BearerHeader(bob->login.token)), r.served)
            << r.name;
}

TEST_F(ObjectAttack, ALogPackageOfOneCallerNeverReplacesAnothers)
{
    for (const SignalAttendee* who : {alice.get(), bob.get()}) {
        Json::Value upload;
        upload["name"] = "x.zip";
        upload["content"] = who == alice.get() ? "YWxpY2U=" : "Ym9i"; // "alice", "bob"
        Json::Value reply;
        ASSERT_EQ(MeetingCall(who->login, "uploadLogFile", upload, reply), 200);
        ASSERT_EQ(reply.get("code", -1).asInt(), 0) << localcloud::ToJsonText(reply);
    }
    std::multiset<std::string> kept;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_cloud.folder() + "/uploads"))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path());
            kept.insert(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
    EXPECT_EQ(kept, (std::multiset<std::string>{"alice", "bob"})) << "one x.zip replaced the other";
}

TEST_F(ObjectAttack, ARemovedMemberNoLongerReadsOrHandsOnTheMeetingsFiles)
{
    const Upload file = UploadBoardFile(aliceBoard, "the meeting's document");
    ASSERT_NE(file.id, 0);
    const std::string path = "/files/" + file.name;
    ASSERT_EQ(Fetch(path, localcloud::BearerHeader(carol->login.token)), "the meeting's document")
        << "a member reads the meeting's files";
    Json::Value before;
    before["file_id"] = static_cast<Json::Int64>(file.id);
    ASSERT_EQ(BoardCall(carolBoard, "/v1/account/material/add", before).get("code", -1).asInt(), 0)
        << "a member hands the meeting's file on";
    removeCarol();
    EXPECT_EQ(Fetch(path, localcloud::BearerHeader(carol->login.token)), "") << "the removed member still reads";
    const std::string list = localcloud::ToJsonText(
        BoardCall(carolBoard, "/v1/account/material/list", Json::Value(Json::objectValue)));
    EXPECT_EQ(list.find(file.name), std::string::npos) << "the removed member's list still signs the file: " << list;
    Json::Value add;
    add["file_id"] = static_cast<Json::Int64>(file.id);
    const Json::Value reply = BoardCall(carolBoard, "/v1/account/material/add", add);
    EXPECT_NE(reply.get("code", 0).asInt(), 0) << "the removed member handed the file on";
    EXPECT_EQ(Fetch(path, localcloud::BearerHeader(alice->login.token)), "the meeting's document");
}

// --- board rooms ---------------------------------------------------------

// Who owns a room comes from a permitted first act only: in a live
// meeting's room its host leads before any board start, not whoever wrote
// first; in a room of no meeting the first start does.
TEST_F(ObjectAttack, ARefusedOrUnreadableRecordTakesNoBoardRoom)
{
    // Bob looks up Alice's meeting (anyone knowing its number may) but does
    // not attend it: his board login there is no attendee's.
    const Lookup look = LookUp(bob->login, kMeetingA, 0, "dev-bob-2");
    ASSERT_EQ(look.code, 0);
    BoardSocket intruder(m_cloud.port(), SignBoardIn(kMeetingA, look.boardKey, "guid-bob-2"));
    BoardSocket host(m_cloud.port(), aliceBoard);
    // Boards of no meeting, each of a signed-in account: Alice's and Carol's.
    localcloud::LocalCloudScript script;
    for (const auto& [id, customer] : {std::make_pair("400001", alice->customer), std::make_pair("400002", carol->customer)}) {
        Json::Value session;
        session["user_id"] = id;
        session["customer_id"] = static_cast<Json::Int64>(customer);
        ASSERT_TRUE(script.put("boardtoken", std::string("tok-free-") + id, session));
    }
    BoardSocket owner(m_cloud.port(), BoardLogin{"400001", "tok-free-400001"});
    BoardSocket other(m_cloud.port(), BoardLogin{"400002", "tok-free-400002"});
    BoardSocket member(m_cloud.port(), carolBoard);
    for (BoardSocket* s : {&intruder, &host, &owner, &other, &member})
        ASSERT_TRUE(s->ready());
    const std::string live = "wb-" + gidA;
    const std::string free = "free-room-" + gidA;
    for (BoardSocket* s : {&intruder, &host, &member})
        ASSERT_EQ(s->in(live, "room.join"), 0);
    for (BoardSocket* s : {&owner, &other})
        ASSERT_EQ(s->in(free, "room.join"), 0);
    const struct {
        const char* what;
        std::function<int()> act;
        bool done;
    } rows[] = {
        {"the intruder's unreadable record", [&] { return intruder.operation(live, "vector", "not a record"); },
         false},
        {"the intruder's switch to page 9", [&] { return intruder.operation(live, "switchpage", R"({"page":9})", 9); },
         false},
        {"the intruder's stroke on it",
         [&] { return intruder.operation(live, "vector", "[" + Line(intruder.user, 1) + "]", 9); }, false},
        {"the host's switch", [&] { return host.operation(live, "switchpage", R"({"page":2})", 2); }, true},
        {"the host's start", [&] { return host.in(live, "room.board.start"); }, true},
        // A room of no meeting: a refused write first, then the first start.
        {"another's unreadable record", [&] { return other.operation(free, "vector", "[{"); }, false},
        {"another's switch", [&] { return other.operation(free, "switchpage", R"({"page":9})", 9); }, false},
        {"the first start", [&] { return owner.in(free, "room.board.start"); }, true},
        {"the starter's stroke", [&] { return owner.operation(free, "vector", "[" + Line(owner.user, 1) + "]"); },
         true},
        {"another's start after it", [&] { return other.in(free, "room.board.start"); }, false},
        {"another's lock", [&] { return other.in(free, "room.board.lock"); }, false},
    };
    for (const auto& r : rows) {
        const int result = r.act();
        EXPECT_EQ(result == 0, r.done) << r.what << ": " << result;
    }
    // A late joiner opens on the host's page, not the intruder's.
    Json::Value page;
    page["CMDNO"] = "room.board.page.get";
    page["RoomCode"] = live;
    Json::Value current;
    ASSERT_TRUE(localcloud::ParseJsonText(member.command(page)["CurPage"].asString(), current));
    EXPECT_EQ(current["page"].asInt(), 2);
}

// A recover needs the right of the removal or clear it undoes; record types
// are judged as the boards read them, in any case of their letters; a type
// no board reads is refused, never passed on.
TEST_F(ObjectAttack, BoardRecordsAreJudgedAsTheBoardsApplyThem)
{
    BoardSocket host(m_cloud.port(), aliceBoard);
    BoardSocket member(m_cloud.port(), carolBoard);
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(member.ready());
    const std::string room = "wb-" + gidA;
    for (BoardSocket* s : {&host, &member})
        ASSERT_EQ(s->in(room, "room.join"), 0);
    ASSERT_EQ(host.in(room, "room.board.start"), 0);
    ASSERT_EQ(host.in(room, "room.board.edit.change", "OpenEdit"), 0);
    const std::string h = host.user, m = member.user;
    ASSERT_EQ(member.operation(room, "vector", "[" + Line(m, 1) + "," + Line(m, 2) + "]"), 0);
    ASSERT_EQ(host.operation(room, "vector", "[" + Line(h, 1) + "]"), 0);
    // The host removes the member's first line; the member removes its second.
    ASSERT_EQ(host.operation(room, "vector", R"([{"type":"remove","ts":6,"ID":")" + h + R"(_10","rmId":")" + m + "_1\"}]"),
              0);
    ASSERT_EQ(member.operation(room, "vector", R"([{"type":"remove","ts":6,"ID":")" + m + R"(_10","rmId":")" + m + "_2\"}]"),
              0);
    auto rec = [](const std::string& body) { return "[{" + body + "}]"; };
    const struct {
        const char* what;
        std::string batch;
        int result;
        BoardSocket* who = nullptr; // the member unless named
    } rows[] = {
        {"the member's recover of its line the host removed",
         rec(R"("type":"recover","ts":7,"ID":")" + m + R"(_11","doId":")" + m + R"(_1","doFor":"line")"), 1004},
        {"the same, the id written with a leading zero",
         rec(R"("type":"recover","ts":7,"ID":")" + m + R"(_12","doId":")" + m + R"(_01","doFor":"line")"), 1004},
        {"a clear of all in capitals", rec(R"("type":"CLEAR","ts":7,"ID":")" + m + R"(_13","clearType":0)"), 1004},
        {"a removal of the host's line, mixed case",
         rec(R"("type":"Remove","ts":7,"ID":")" + m + R"(_14","rmId":")" + h + R"(_1")"), 1004},
        {"a clear in capitals under the host's id", rec(R"("type":"CLEAR","ts":7,"ID":")" + h + R"(_15","clearType":0)"),
         1004},
        {"a removal naming its own line and, in the other key, the host's",
         rec(R"("type":"remove","ts":7,"ID":")" + m + R"(_16","rmId":")" + m + R"(_2","rmID":")" + h + R"(_1")"), 1004},
        {"a type no board reads", rec(R"("type":"scribble","ts":7,"ID":")" + m + R"(_17")"), 1003},
        {"a record that is no object", "[7]", 1003},
        // The member's own undo of its own removal stays its own.
        {"the member's recover of the line it removed",
         rec(R"("type":"recover","ts":7,"ID":")" + m + R"(_18","doId":")" + m + R"(_2","doFor":"line")"), 0},
        {"the host's recover of the line it removed",
         rec(R"("type":"recover","ts":7,"ID":")" + h + R"(_19","doId":")" + m + R"(_1","doFor":"line")"), 0, &host},
    };
    for (const auto& r : rows)
        EXPECT_EQ((r.who ? *r.who : member).operation(room, "vector", r.batch), r.result) << r.what << ": " << r.batch;
    // Nothing refused reached the room or its store.
    const std::string stored = host.pageRecords(room);
    const std::string relayed = host.notices();
    for (const std::string& refused : {m + "_11", m + "_12", m + "_13", m + "_14", h + "_15", m + "_16", m + "_17",
                                       std::string("[7]")}) {
        EXPECT_EQ(stored.find(refused), std::string::npos) << refused << " was stored";
        EXPECT_EQ(relayed.find(refused), std::string::npos) << refused << " was relayed";
    }
    EXPECT_NE(stored.find(m + "_18"), std::string::npos) << "the member's own undo was stored";
}

} // namespace
