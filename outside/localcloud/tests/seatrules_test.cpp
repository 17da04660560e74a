// Seats as an attacker meets them, through the cloud program's real sockets:
// a media identity is the account and device its key was issued for; two
// devices of one account hold two seats; a removal or the meeting's end
// ends every session the seat held; a push reaches its addressees alone;
// and a walk over every message type of the media, IM, assistant and
// speech sockets, sent by each kind of caller.

#include "assistanthub.h"
#include "cloudlogin.h"
#include "imhub.h"
#include "mediahub.h"
#include "seathelpers.h"
#include "signalattendee.h"
#include "speechservice.h"
#include "wire/cloudhttp.h"
#include "localcloud/localcloudscript.h"

#include <gtest/gtest.h>

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace seattest;

const char* const kNumber = "800310400";
const char* const kOtherNumber = "800310700";
const char* const kGuestNumber = "800310600";
constexpr int kNoSeat = 1011;      // the media socket's "no right"
constexpr int kNotInGroup = 10007; // the IM socket's
constexpr int kAssistantNoRight = 1004;

// The RTC user id a client derives for its device (device type 5).
std::string DeviceUserId(const std::string& device, long long customer)
{
    Poco::MD5Engine md5;
    md5.update(device + "5" + std::to_string(customer));
    return Poco::DigestEngine::digestToHex(md5.digest());
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Alice starts the meeting; Bob looks it up from his first device; Carol
// attends too. Each signs in for real and joins the signalling.
class SeatRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(m_cloud.port(), 0) << "the cloud program did not start";
        alice = std::make_unique<SignalAttendee>(m_cloud.port(), 7301, "dev-alice", "甲");
        bob = std::make_unique<SignalAttendee>(m_cloud.port(), 7302, "dev-bob1", "乙");
        carol = std::make_unique<SignalAttendee>(m_cloud.port(), 7303, "dev-carol", "丙");
        aliceSeat = LookUp(alice->login, kNumber, 1, alice->device);
        ASSERT_EQ(aliceSeat.code, 0);
        bobSeat = LookUp(bob->login, kNumber, 0, "dev-bob1");
        carolSeat = LookUp(carol->login, kNumber, 0, carol->device);
        ASSERT_EQ(bobSeat.code, 0);
        ASSERT_EQ(carolSeat.code, 0);
        for (SignalAttendee* a : {alice.get(), bob.get(), carol.get()}) {
            a->meetingKey = aliceSeat.meetingKey;
            ASSERT_EQ(a->join(aliceSeat.globalId), "0");
        }
    }

    // The host removes the attendee; true once the removal is answered.
    bool remove(const SignalAttendee& who)
    {
        const size_t mark = alice->mark();
        Json::Value removal;
        removal["customer_event"] = "020500";
        removal["target_customer_id"] = static_cast<Json::Int64>(who.customer);
        removal["target_device_id"] = who.device;
        return alice->send("customer_event", removal) &&
               alice->waitType("customer_event_resp", mark)["result_code"].asString() == "0";
    }

    km::test::TempHome m_home;
    CloudProgram m_cloud;
    std::unique_ptr<SignalAttendee> alice, bob, carol;
    Lookup aliceSeat, bobSeat, carolSeat;
};

TEST_F(SeatRules, ADeviceIdAloneOpensNoMediaSeat)
{
    // Device ids are heard by the whole meeting: Carol knows Bob's, and the
    // id his second device will enter under, before he looks up with it.
    const std::string bobFirst = DeviceUserId("dev-bob1", bob->customer);
    const std::string bobSecond = DeviceUserId("dev-bob2", bob->customer);
    struct Case {
        const char* what;
        std::string key, userId;
        int code;
    } cases[] = {
        {"Carol's key under the id Bob's second device will have", carolSeat.mediaKey, bobSecond, kNoSeat},
        {"Carol's key under Bob's device id in capitals", carolSeat.mediaKey, Upper(bobFirst), kNoSeat},
        {"Carol's key under Bob's device id", carolSeat.mediaKey, bobFirst, kNoSeat},
        {"Bob's first device's key under his second device's id", bobSeat.mediaKey, bobSecond, kNoSeat},
        {"Bob's first device's key under its own id", bobSeat.mediaKey, bobFirst, 0},
        {"Carol's key under her own device's id", carolSeat.mediaKey, DeviceUserId(carol->device, carol->customer), 0},
    };
    std::vector<std::unique_ptr<MediaSeat>> open;
    for (const Case& c : cases) {
        open.push_back(std::make_unique<MediaSeat>(m_cloud.port(), c.key));
        EXPECT_EQ(open.back()->enter(kNumber, c.userId), c.code) << c.what;
    }
    // His second device, looked up now, takes its own seat: nobody took it.
    const Lookup second = LookUp(bob->login, kNumber, 0, "dev-bob2");
    ASSERT_EQ(second.code, 0);
    MediaSeat bobSecondSeat(m_cloud.port(), second.mediaKey);
    EXPECT_EQ(bobSecondSeat.enter(kNumber, bobSecond), 0) << "the rightful device enters under its id";
}

TEST_F(SeatRules, TwoDevicesOfOneAccountHoldTwoSeats)
{
    MediaSeat aliceMedia(m_cloud.port(), aliceSeat.mediaKey);
    ASSERT_EQ(aliceMedia.enter(kNumber, DeviceUserId(alice->device, alice->customer)), 0);
    const Lookup second = LookUp(bob->login, kNumber, 0, "dev-bob2");
    ASSERT_EQ(second.code, 0);
    const std::string first = DeviceUserId("dev-bob1", bob->customer);
    const std::string other = DeviceUserId("dev-bob2", bob->customer);
    Json::Value stream;
    stream["type"] = "stream";
    stream["audio"] = true;
    stream["video"] = true;
    // What Alice heard since `from` of one id.
    auto heard = [&](size_t from, const std::string& type, const std::string& userId) {
        int n = 0;
        for (const Json::Value& m : aliceMedia.since(from))
            n += m["type"].asString() == type && m["userId"].asString() == userId;
        return n;
    };

    // Both devices under their own ids: two seats, each seen entering once.
    MediaSeat one(m_cloud.port(), bobSeat.mediaKey);
    MediaSeat two(m_cloud.port(), second.mediaKey);
    size_t from = aliceMedia.mark();
    ASSERT_EQ(one.enter(kNumber, first), 0);
    ASSERT_EQ(two.enter(kNumber, other), 0);
    one.send(stream);
    ASSERT_TRUE(aliceMedia.waitFor(OfType("stream", first), 10000, from));
    Json::Value exit;
    exit["type"] = "exit";
    two.send(exit);
    ASSERT_TRUE(two.waitFor(OfType("exited"))) << "the second device leaves";
    // Sent after the leave was announced: whatever it told Alice came first.
    const size_t afterLeave = aliceMedia.mark();
    one.send(stream);
    ASSERT_TRUE(aliceMedia.waitFor(OfType("stream", first), 10000, afterLeave));
    EXPECT_EQ(heard(from, "userEnter", first), 1);
    EXPECT_EQ(heard(from, "userEnter", other), 1);
    EXPECT_EQ(heard(from, "userExit", other), 1);
    EXPECT_EQ(heard(from, "userExit", first), 0) << "one device leaving is no exit of the other";

    // A name one device holds is not the other device's.
    MediaSeat named(m_cloud.port(), bobSeat.mediaKey);
    from = aliceMedia.mark();
    ASSERT_EQ(named.enter(kNumber, "u2"), 0);
    MediaSeat otherDevice(m_cloud.port(), second.mediaKey);
    EXPECT_EQ(otherDevice.enter(kNumber, "u2"), kNoSeat) << "the other device cannot enter under it";
    // The same device back on a second socket (its old one not gone yet)
    // is the same seat: the room hears neither a second entry nor an exit.
    const Lookup again = LookUp(bob->login, kNumber, 0, "dev-bob1");
    ASSERT_EQ(again.code, 0);
    {
        MediaSeat back(m_cloud.port(), again.mediaKey);
        ASSERT_EQ(back.enter(kNumber, "u2"), 0);
        back.send(stream); // taken once its entry is done
        ASSERT_TRUE(aliceMedia.waitFor(OfType("stream", "u2"), 10000, from));
        back.send(exit);
        ASSERT_TRUE(back.waitFor(OfType("exited")));
    }
    const size_t beforeLast = aliceMedia.mark();
    named.send(stream);
    EXPECT_TRUE(aliceMedia.waitFor(OfType("stream", "u2"), 10000, beforeLast)) << "the first socket still sends";
    EXPECT_EQ(heard(from, "userEnter", "u2"), 1) << "entered once";
    EXPECT_EQ(heard(from, "userExit", "u2"), 0) << "and still there";
}

TEST_F(SeatRules, ARemovedAttendeesSessionsEndAndNoLookupSeatsItAgain)
{
    const Json::Value board = BoardLogin(kNumber, bobSeat.boardKey, "guid-bob");
    ASSERT_FALSE(board.isNull());
    const std::string user = board["user_id"].asString();
    Json::Value info;
    ASSERT_EQ(localcloud::PostJson("/v1/conference/tim/logininfo", Json::Value(Json::objectValue), info, 10000,
                                   {{"token", board["token"].asString()}}),
              200);
    const std::string sig = info.get("user_sig", "").asString();
    ASSERT_FALSE(sig.empty());
    {
        ImMember before(m_cloud.port(), user, ImMember::Signature{sig});
        ASSERT_TRUE(before.loggedIn()) << "his signature opens his IM session";
    }
    ASSERT_TRUE(remove(*bob));

    ImMember after(m_cloud.port(), user, ImMember::Signature{sig});
    EXPECT_FALSE(after.opened()) << "the signature he held opens no IM socket any more";
    EXPECT_FALSE(after.loggedIn());
    const Lookup relook = LookUp(bob->login, kNumber, 0, "dev-bob1");
    EXPECT_TRUE(relook.mediaKey.empty()) << "a new lookup seats him no more";
    EXPECT_TRUE(relook.boardKey.empty());
    MediaSeat media(m_cloud.port(), bobSeat.mediaKey);
    EXPECT_EQ(media.enter(kNumber, DeviceUserId("dev-bob1", bob->customer)), kNoSeat);
    // Carol keeps hers.
    const Json::Value carolBoard = BoardLogin(kNumber, carolSeat.boardKey, "guid-carol");
    ASSERT_FALSE(carolBoard.isNull());
    ImMember carolIm(m_cloud.port(), carolBoard["user_id"].asString(), carolBoard["token"].asString());
    EXPECT_TRUE(carolIm.loggedIn());
}

TEST_F(SeatRules, BoardAndImSessionsEndWithTheirMeeting)
{
    const Json::Value board = BoardLogin(kNumber, carolSeat.boardKey, "guid-carol");
    ASSERT_FALSE(board.isNull());
    const std::string token = board["token"].asString();
    const std::string user = board["user_id"].asString();
    Json::Value info;
    ASSERT_EQ(localcloud::PostJson("/v1/conference/tim/logininfo", Json::Value(Json::objectValue), info, 10000,
                                   {{"token", token}}),
              200);
    const std::string sig = info.get("user_sig", "").asString();
    ASSERT_FALSE(sig.empty());
    ASSERT_EQ(alice->event("010300"), "0") << "the host ends the meeting";

    Json::Value again;
    ASSERT_EQ(localcloud::PostJson("/v1/conference/tim/logininfo", Json::Value(Json::objectValue), again, 10000,
                                   {{"token", token}}),
              200);
    EXPECT_TRUE(again.get("user_sig", "").asString().empty()) << "the board token ended with the meeting";
    ImMember im(m_cloud.port(), user, ImMember::Signature{sig});
    EXPECT_FALSE(im.opened()) << "so did the IM signature handed out for it";
    BoardSocket socket(m_cloud.port(), board, "wb-" + aliceSeat.globalId);
    EXPECT_FALSE(socket.ready()) << "and its board login";
}

// An assistant socket under a caller's access token: what its joins name,
// what it gets pushed.
class AssistantSocket : public RecordingSocket {
public:
    AssistantSocket(int port, const std::string& token) : RecordingSocket(port, "/nmconn/v2/ws", token) {}
    // The answer code of a request of that type (-1 when none came).
    int request(Json::Value m)
    {
        const std::string type = m["type"].asString();
        const size_t from = mark();
        send(m);
        const auto answer = waitFor(OfType(type), 10000, from);
        return answer ? answer->get("code", -1).asInt() : -1;
    }
    int join(const std::string& group, const std::string& user)
    {
        Json::Value m;
        m["type"] = "join";
        m["message"] = R"({"groups":[{"groupId":")" + group + R"(","userId":")" + user + R"("}]})";
        return request(m);
    }
};

int Push(const std::string& meeting, const std::string& group, const std::string& user, const std::string& text)
{
    Json::Value push, reply;
    if (!meeting.empty())
        push["global_meeting_id"] = meeting;
    push["api"] = "speech.msg.push";
    push["groupId"] = group;
    push["userId"] = user;
    push["message"] = text;
    if (localcloud::PostJson("/_script/assistantPush", push, reply) != 200)
        return -1;
    return reply.get("sent", -1).asInt();
}

TEST_F(SeatRules, APushReachesOnlyItsAddressees)
{
    // Bob and Carol attend; Alice's other socket never joins the group.
    AssistantSocket aside(m_cloud.port(), alice->login.token), first(m_cloud.port(), bob->login.token),
        second(m_cloud.port(), carol->login.token);
    ASSERT_EQ(first.join("q-1", "au-1"), 0);
    ASSERT_EQ(second.join("q-1", "au-2"), 0);
    Json::Value token;
    token["type"] = "token";
    token["seq"] = 1;
    ASSERT_EQ(aside.request(token), 0) << "the host's socket is open and answered";

    const std::string meeting = aliceSeat.globalId;
    struct Case {
        const char* what;
        std::string meeting, group, user;
        std::set<AssistantSocket*> reached;
    } cases[] = {
        // The userId a push carries is its sender's, the service's: it
        // reaches the whole group, and nobody outside it.
        {"from the service, to the group", meeting, "q-1", "assistant", {&first, &second}},
        {"to the whole group", meeting, "q-1", "", {&first, &second}},
        {"to a group nobody joined", meeting, "q-2", "", {}},
        {"to no group", meeting, "", "au-1", {}},
        {"to the group in a meeting none of them attends", "g-elsewhere", "q-1", "", {}},
        {"to the group in no meeting", "", "q-1", "", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string text = "m" + std::to_string(++n);
        std::map<AssistantSocket*, size_t> from;
        for (AssistantSocket* s : {&aside, &first, &second})
            from[s] = s->mark();
        EXPECT_EQ(Push(c.meeting, c.group, c.user, text), static_cast<int>(c.reached.size())) << c.what;
        for (AssistantSocket* s : c.reached)
            EXPECT_TRUE(s->waitFor([&](const Json::Value& v) { return v["message"].asString() == text; }, 10000,
                                   from[s]))
                << c.what;
        // A request answered after the push shows what came before it.
        for (AssistantSocket* s : {&aside, &first, &second}) {
            ASSERT_EQ(s->request(token), 0);
            bool got = false;
            for (const Json::Value& v : s->since(from[s]))
                got = got || v["message"].asString() == text;
            EXPECT_EQ(got, c.reached.count(s) == 1) << c.what;
        }
    }

    // Carol's audio, opened while she attends (a signed address and her token).
    localcloud::LocalCloudScript script;
    Json::Value sys = script.get("config", "sys").value_or(Json::Value(Json::objectValue));
    sys["translation_service"] = R"({"serviceId":"svc","serviceKey":"k-seats"})";
    ASSERT_TRUE(script.put("config", "sys", sys));
    const std::string signedText =
        "format=1&language=zh&nickname=n&rate=16&rightId=0&roomId=r-seats&serviceId=svc&timestamp=1&uuId=u";
    Poco::MD5Engine md5;
    md5.update(signedText + "k-seats");
    RecordingSocket audio(m_cloud.port(),
                          "/nmconn/nmai/ws?" + signedText + "&sign=" + Poco::DigestEngine::digestToHex(md5.digest()),
                          carol->login.token);
    ASSERT_TRUE(audio.open());
    Json::Value block;
    block["type"] = "audio";
    block["data"] = "AAAA";
    audio.send(block);

    // Carol's removal ends what reaches her at once, and her audio.
    ASSERT_TRUE(remove(*carol));
    const size_t carolFrom = second.mark();
    EXPECT_EQ(Push(meeting, "q-1", "", "after"), 1);
    ASSERT_TRUE(first.waitFor([](const Json::Value& v) { return v["message"].asString() == "after"; }, 10000));
    EXPECT_EQ(second.request(token), kAssistantNoRight) << "the removed member's socket still asks";
    EXPECT_TRUE(second.waitClosed());
    audio.send(block);
    EXPECT_TRUE(audio.waitClosed()) << "the removed member still streams";
    for (const Json::Value& v : second.since(carolFrom))
        EXPECT_NE(v["message"].asString(), "after");
}

// --- the message walk -------------------------------------------------------

// Who sends, and with what the cloud handed it.
enum class Sender { Stranger, Guest, OtherMember, OtherHost, Removed, Attendee, Host };

const char* NameOf(Sender s)
{
    switch (s) {
    case Sender::Stranger: return "a stranger";
    case Sender::Guest: return "a guest hosting a meeting of its own";
    case Sender::OtherMember: return "a member of another meeting";
    case Sender::OtherHost: return "the host of another meeting";
    case Sender::Removed: return "a removed member";
    case Sender::Attendee: return "an attendee";
    case Sender::Host: return "the host";
    }
    return "?";
}

bool Seated(Sender s)
{
    return s == Sender::Attendee || s == Sender::Host;
}

// Every kind of sender with its own media key and board session.
class MessageWalk : public SeatRules {
protected:
    void SetUp() override
    {
        SeatRules::SetUp();
        if (HasFatalFailure())
            return;
        // Dan attended and was removed; Olga hosts another meeting, Oscar
        // attends hers; a guest account hosts a meeting of its own.
        dan = std::make_unique<SignalAttendee>(m_cloud.port(), 7304, "dev-dan", "丁");
        danSeat = LookUp(dan->login, kNumber, 0, dan->device);
        ASSERT_EQ(danSeat.code, 0);
        dan->meetingKey = aliceSeat.meetingKey;
        ASSERT_EQ(dan->join(aliceSeat.globalId), "0");
        danBoard = BoardLogin(kNumber, danSeat.boardKey, "guid-dan");
        ASSERT_FALSE(danBoard.isNull());
        Json::Value info;
        ASSERT_EQ(localcloud::PostJson("/v1/conference/tim/logininfo", Json::Value(Json::objectValue), info, 10000,
                                       {{"token", danBoard["token"].asString()}}),
                  200);
        danSig = info.get("user_sig", "").asString();
        ASSERT_TRUE(remove(*dan));

        const CloudLogin olga = SignInForReal(TestPhone(7305), "戊");
        const CloudLogin oscar = SignInForReal(TestPhone(7306), "己");
        ASSERT_TRUE(olga.ok() && oscar.ok());
        seats[Sender::OtherHost] = LookUp(olga, kOtherNumber, 1, "dev-olga");
        seats[Sender::OtherMember] = LookUp(oscar, kOtherNumber, 0, "dev-oscar");
        Json::Value anon, reply;
        anon["device_id"] = "dev-guest";
        ASSERT_EQ(localcloud::PostJson("/account/anonymous", anon, reply, 10000), 200);
        CloudLogin guest;
        guest.token = reply["response"].get("accessToken", "").asString();
        guest.customer = std::atoll(reply["response"].get("customerId", "0").asCString());
        ASSERT_TRUE(guest.ok());
        seats[Sender::Guest] = LookUp(guest, kGuestNumber, 1, "dev-guest");
        for (Sender s : {Sender::OtherHost, Sender::OtherMember, Sender::Guest})
            ASSERT_EQ(seats[s].code, 0) << NameOf(s);
        seats[Sender::Removed] = danSeat;
        seats[Sender::Attendee] = bobSeat;
        seats[Sender::Host] = aliceSeat;
        devices[Sender::Removed] = DeviceUserId(dan->device, dan->customer);
        devices[Sender::Attendee] = DeviceUserId("dev-bob1", bob->customer);
        devices[Sender::Host] = DeviceUserId(alice->device, alice->customer);
        devices[Sender::Stranger] = devices[Sender::Guest] = devices[Sender::OtherHost] =
            devices[Sender::OtherMember] = "u-outsider";
        tokens[Sender::Guest] = guest.token;
        tokens[Sender::OtherHost] = olga.token;
        tokens[Sender::OtherMember] = oscar.token;
        tokens[Sender::Removed] = dan->login.token;
        tokens[Sender::Attendee] = bob->login.token;
        tokens[Sender::Host] = alice->login.token;
    }

    std::unique_ptr<SignalAttendee> dan;
    Lookup danSeat;
    Json::Value danBoard;
    std::string danSig;
    std::map<Sender, Lookup> seats;
    std::map<Sender, std::string> devices;
    std::map<Sender, std::string> tokens; // each one's access token (none for the stranger)
};

const Sender kSenders[] = {Sender::Stranger, Sender::Guest,    Sender::OtherMember, Sender::OtherHost,
                           Sender::Removed,  Sender::Attendee, Sender::Host};

// The media table as the walk expects it: each type's frame, and what a
// seated sender gets back (or its roommate, `toMate`). Every other sender
// gets nothing but its entry's refusal.
struct MediaRow {
    const char* type;
    const char* frame;
    const char* answer; // the answer's type for the sender; empty: the mate's frame
    const char* toMate; // the frame its roommate gets
};
const MediaRow kMediaRows[] = {
    {"enter", "", "entered", "userEnter"},
    {"stream", R"({"type":"stream","audio":true})", "", "stream"},
    {"quality", R"({"type":"quality","up":3,"down":4})", "", "quality"},
    {"message", R"({"type":"message","message":"hi"})", "", "message"},
    {"probe", R"({"type":"probe","seq":7})", "probed", ""},
    {"subscribe", R"({"type":"subscribe","userId":"MATE","video":"big"})", "subscribed", "keyFrame"},
    {"loss", R"({"type":"loss","userId":"MATE","kind":"small"})", "", "keyFrame"},
    {"exit", R"({"type":"exit"})", "exited", "userExit"},
};

TEST_F(MessageWalk, EveryMediaMessageAnswersAsItsRowSays)
{
    // A row for every type of the socket's table, and no row of a type it lacks.
    std::set<std::string> walked, table;
    for (const MediaRow& r : kMediaRows)
        walked.insert(r.type);
    for (const std::string& t : localcloud::MediaHub::MessageTypes())
        table.insert(t);
    EXPECT_EQ(walked, table) << "a message type without its row in the walk (or a row of no type)";

    MediaSeat mate(m_cloud.port(), carolSeat.mediaKey);
    const std::string mateId = DeviceUserId(carol->device, carol->customer);
    ASSERT_EQ(mate.enter(kNumber, mateId), 0);
    for (Sender who : kSenders) {
        SCOPED_TRACE(NameOf(who));
        const std::string key = who == Sender::Stranger ? std::string() : seats[who].mediaKey;
        for (const MediaRow& row : kMediaRows) {
            SCOPED_TRACE(row.type);
            MediaSeat seat(m_cloud.port(), key);
            const bool enterRow = std::string(row.type) == "enter";
            if (!enterRow && Seated(who)) {
                ASSERT_EQ(seat.enter(kNumber, devices[who]), 0);
            }
            const size_t mateFrom = mate.mark();
            const size_t from = seat.mark();
            if (enterRow) {
                EXPECT_EQ(seat.enter(kNumber, devices[who]), Seated(who) ? 0 : kNoSeat);
            } else {
                std::string text = row.frame;
                if (text.find("MATE") != std::string::npos)
                    text.replace(text.find("MATE"), 4, mateId);
                Json::Value frame;
                ASSERT_TRUE(localcloud::ParseJsonText(text, frame));
                seat.send(frame);
                // Refused senders: nothing until the entry that follows is refused.
                if (!Seated(who)) {
                    EXPECT_EQ(seat.enter(kNumber, devices[who], from), kNoSeat);
                    for (const Json::Value& m : seat.since(from))
                        EXPECT_EQ(m["type"].asString(), "entered") << localcloud::ToJsonText(m);
                    continue;
                }
                if (*row.answer) {
                    EXPECT_TRUE(seat.waitFor(OfType(row.answer), 10000, from));
                }
            }
            if (Seated(who) && *row.toMate) {
                EXPECT_TRUE(mate.waitFor(
                    [&](const Json::Value& v) {
                        return v["type"].asString() == row.toMate &&
                               (v["userId"].asString() == devices[who] || v["sender"].asString() == devices[who] ||
                                v["requester"].asString() == devices[who]);
                    },
                    10000, mateFrom));
            }
            if (Seated(who) && std::string(row.type) != "exit") {
                // Out before the next row's socket enters under the same id.
                const size_t before = seat.mark();
                Json::Value exit;
                exit["type"] = "exit";
                seat.send(exit);
                ASSERT_TRUE(seat.waitFor(OfType("exited"), 10000, before));
            }
        }
        // A type the table lacks, and a frame naming another room, are
        // refused to a seated sender.
        if (Seated(who)) {
            MediaSeat seat(m_cloud.port(), key);
            ASSERT_EQ(seat.enter(kNumber, devices[who]), 0);
            for (const char* text : {R"({"type":"kick","userId":"x"})", R"({"type":"stream","room":"800310700"})"}) {
                Json::Value frame;
                ASSERT_TRUE(localcloud::ParseJsonText(text, frame));
                const size_t from = seat.mark();
                seat.send(frame);
                const auto refused = seat.waitFor(OfType("refused"), 10000, from);
                ASSERT_TRUE(refused) << text;
                EXPECT_EQ((*refused)["code"].asInt(), kNoSeat) << text;
            }
        }
    }
}

// The IM table as the walk expects it: the answer a seat of this meeting
// gets, and the one a session of another meeting gets. The group named is
// this meeting's board group.
struct ImRow {
    const char* type;
    int seated;
    int outsider;
};
const ImRow kImRows[] = {
    {"login", 0, 0},
    {"join", 0, kNotInGroup},
    {"send", 0, kNotInGroup},
    {"quit", 0, 0},
    {"logout", 0, 0},
};

TEST_F(MessageWalk, EveryImMessageAnswersAsItsRowSays)
{
    std::set<std::string> walked, table;
    for (const ImRow& r : kImRows)
        walked.insert(r.type);
    for (const std::string& t : localcloud::ImHub::MessageTypes())
        table.insert(t);
    EXPECT_EQ(walked, table) << "a message type without its row in the walk (or a row of no type)";

    const std::string group = "wb-" + aliceSeat.globalId;
    for (Sender who : kSenders) {
        SCOPED_TRACE(NameOf(who));
        // Its IM signature: from a board session of its own meeting.
        std::string user, sig;
        if (who == Sender::Removed) {
            user = danBoard["user_id"].asString();
            sig = danSig;
        } else if (who != Sender::Stranger) {
            const std::string number =
                who == Sender::Guest ? kGuestNumber : (Seated(who) ? kNumber : kOtherNumber);
            const Json::Value board = BoardLogin(number, seats[who].boardKey, "guid-walk");
            ASSERT_FALSE(board.isNull());
            user = board["user_id"].asString();
            Json::Value info;
            ASSERT_EQ(localcloud::PostJson("/v1/conference/tim/logininfo", Json::Value(Json::objectValue), info,
                                           10000, {{"token", board["token"].asString()}}),
                      200);
            sig = info.get("user_sig", "").asString();
        }
        ImMember im(m_cloud.port(), user, ImMember::Signature{sig});
        if (who == Sender::Stranger || who == Sender::Removed) {
            EXPECT_FALSE(im.opened()) << "no socket: no message of any row is taken";
            continue;
        }
        ASSERT_TRUE(im.loggedIn());
        for (const ImRow& row : kImRows) {
            SCOPED_TRACE(row.type);
            Json::Value m;
            m["groupId"] = group;
            m["text"] = R"({"walk":1})"; // a board record's form: the boards read nothing else
            m["id"] = "w1";
            if (std::string(row.type) == "login") {
                m["userId"] = user;
                m["sig"] = sig;
            }
            EXPECT_EQ(im.request(row.type, m), Seated(who) ? row.seated : row.outsider);
        }
        Json::Value login;
        login["userId"] = user;
        login["sig"] = sig;
        ASSERT_EQ(im.request("login", login), 0);
        EXPECT_EQ(im.request("kick", Json::Value(Json::objectValue)), 10004) << "a type the table lacks";
    }
}

// The assistant's table: a socket speaks for the account of its bearer
// token, and only while that account attends a meeting held here; then its
// rows act only on what the socket itself joined. Anyone else is answered
// "no right" and the socket closes.
struct AssistantRow {
    const char* type;
    int answer;         // joined to the group it names
    int outsideGroup;   // naming a group it did not join
};
const AssistantRow kAssistantRows[] = {
    {"join", 0, 0},
    {"leave", 0, 0},
    {"token", 0, 0},
    {"send", 0, kAssistantNoRight},
};

TEST_F(MessageWalk, EveryAssistantAndSpeechMessageAnswersAsItsRowSays)
{
    std::set<std::string> walked, table;
    for (const AssistantRow& r : kAssistantRows)
        walked.insert(r.type);
    for (const std::string& t : localcloud::AssistantHub::MessageTypes())
        table.insert(t);
    EXPECT_EQ(walked, table) << "a message type without its row in the walk (or a row of no type)";
    for (Sender who : kSenders) {
        SCOPED_TRACE(NameOf(who));
        for (const AssistantRow& row : kAssistantRows) {
            SCOPED_TRACE(row.type);
            for (bool joined : {true, false}) {
                AssistantSocket s(m_cloud.port(), tokens[who]);
                if (joined && Seated(who)) {
                    ASSERT_EQ(s.join("q-walk", "au-walk"), 0);
                }
                Json::Value m;
                m["type"] = row.type;
                m["seq"] = 3;
                m["groupId"] = "q-walk";
                m["msgType"] = "req";
                m["api"] = "quality.get";
                m["message"] = R"({"groups":[{"groupId":"q-walk"}]})";
                const int expected = !Seated(who) ? kAssistantNoRight : joined ? row.answer : row.outsideGroup;
                EXPECT_EQ(s.request(m), expected) << (joined ? "joined" : "not joined");
                if (!Seated(who)) {
                    EXPECT_TRUE(s.waitClosed()) << "the refused socket stays open";
                }
            }
        }
    }
    AssistantSocket s(m_cloud.port(), bob->login.token);
    Json::Value kick;
    kick["type"] = "kick";
    EXPECT_EQ(s.request(kick), kAssistantNoRight) << "a type the table lacks";

    // Speech: a start is checked by its key, a stop acts on the socket
    // alone, any other type is refused.
    std::set<std::string> speech;
    for (const std::string& t : localcloud::SpeechMessageTypes())
        speech.insert(t);
    EXPECT_EQ(speech, (std::set<std::string>{"start", "stop"}));
    RecordingSocket socket(m_cloud.port(), "/speech/recognition", {});
    // A start with a key other than the configured one is canceled; a stop
    // gets no answer, so the refusal of the unknown type that follows is
    // the only frame after the start's.
    const char* const frames[] = {
        R"({"type":"start","language":"en-US","region":"walk","key":"not-the-key"})",
        R"({"type":"stop"})",
        R"({"type":"kick"})",
    };
    const size_t from = socket.mark();
    for (const char* text : frames) {
        Json::Value frame;
        ASSERT_TRUE(localcloud::ParseJsonText(text, frame));
        socket.send(frame);
    }
    ASSERT_TRUE(socket.waitFor(OfType("refused"), 10000, from)) << "a type the table lacks";
    const auto got = socket.since(from);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["type"].asString(), "canceled");
    EXPECT_EQ(got[0]["code"].asInt(), 1);
    EXPECT_EQ(got[1]["type"].asString(), "refused");
    EXPECT_EQ(got[1]["request"].asString(), "kick");
}

} // namespace
