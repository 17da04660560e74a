// The SFU's messages as they go on the wire and as they are read back.
#include "wire/janusmessages.h"

#include <gtest/gtest.h>

using namespace kortc::janus;

namespace {
// Turns expected text into a value through jsoncpp's own reader, so the comparison does not lean
// on the code under test. The check is EXPECT rather than ASSERT because gtest's ASSERT macros
// need a function that returns void; after a bad literal the test still runs on and the text is
// printed.
Json::Value Parse(const std::string& text)
{
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << text;
    return v;
}
} // namespace

// Optional parts leave the message as whole keys, not as empty values. With the token "" the
// create request has no "token" member, a private_id of 0 is left out of the subscriber's join, an
// empty mid drops "mid" from its stream, and an empty list drops "subscribe" from the update.
TEST(JanusMessages, RequestsCarryWhatTheServerReads)
{
    // The line break here is two real characters, while in the raw literal below the same four
    // signs are a JSON escape. Parse decodes that escape, so both sides hold the same sdp before
    // they are compared.
    const Jsep offer{"offer", "v=0\r\n"};
    const Candidate cand{"0", 0, "candidate:1 1 UDP 2122 127.0.0.1 5000 typ host", false};
    // With the last field true, only {"completed":true} goes out: the empty mid and the index -1
    // must not show up in the message.
    const Candidate done{"", -1, "", true};
    // The builders run while the table is filled, so a row holds a finished message. The attach
    // row uses 9007199254740991, which is 2^53-1, to show that a large session id keeps its last
    // digit on the way to text.
    struct Case {
        const char* name;
        Json::Value message;
        // Keys may stand in any order here, since jsoncpp keeps an object's members sorted and
        // both sides are written out from a Json::Value. The order inside arrays such as "streams"
        // does count.
        const char* expected;
    } cases[] = {
        {"create", CreateSessionRequest("t1", "tok"), R"J({"janus":"create","transaction":"t1","token":"tok"})J"},
        {"create without token", CreateSessionRequest("t1", ""), R"J({"janus":"create","transaction":"t1"})J"},
        {"attach", AttachRequest("t2", 9007199254740991ULL, kVideoRoomPlugin, "tok"),
         R"J({"janus":"attach","transaction":"t2","token":"tok","session_id":9007199254740991,"plugin":"janus.plugin.videoroom"})J"},
        {"keepalive", KeepaliveRequest("t3", 5, "tok"), R"J({"janus":"keepalive","transaction":"t3","token":"tok","session_id":5})J"},
        {"message with offer", PluginMessage("t4", 5, 6, SimpleBody("publish"), offer, "tok"),
         R"J({"janus":"message","transaction":"t4","token":"tok","session_id":5,"handle_id":6,"body":{"request":"publish"},"jsep":{"type":"offer","sdp":"v=0\r\n"}})J"},
        {"message without jsep", PluginMessage("t5", 5, 6, SimpleBody("leave"), Jsep(), ""),
         R"J({"janus":"message","transaction":"t5","session_id":5,"handle_id":6,"body":{"request":"leave"}})J"},
        {"trickle", TrickleRequest("t6", 5, 6, cand, "tok"),
         R"J({"janus":"trickle","transaction":"t6","token":"tok","session_id":5,"handle_id":6,"candidate":{"candidate":"candidate:1 1 UDP 2122 127.0.0.1 5000 typ host","sdpMid":"0","sdpMLineIndex":0}})J"},
        {"end of candidates", TrickleRequest("t7", 5, 6, done, "tok"),
         R"J({"janus":"trickle","transaction":"t7","token":"tok","session_id":5,"handle_id":6,"candidate":{"completed":true}})J"},
        {"detach", DetachRequest("t8", 5, 6, "tok"), R"J({"janus":"detach","transaction":"t8","token":"tok","session_id":5,"handle_id":6})J"},
        {"destroy", DestroySessionRequest("t9", 5, "tok"), R"J({"janus":"destroy","transaction":"t9","token":"tok","session_id":5})J"},
        {"add token", AddTokenRequest("a1", "sec", "tok", {kVideoRoomPlugin}),
         R"J({"janus":"add_token","transaction":"a1","admin_secret":"sec","token":"tok","plugins":["janus.plugin.videoroom"]})J"},
        {"remove token", RemoveTokenRequest("a2", "sec", "tok"),
         R"J({"janus":"remove_token","transaction":"a2","admin_secret":"sec","token":"tok"})J"},
        {"join publisher", JoinPublisherBody("r1", "user-7", "user-7", "tok"),
         R"J({"request":"join","ptype":"publisher","room":"r1","id":"user-7","display":"user-7","token":"tok"})J"},
        {"join subscriber", JoinSubscriberBody("r1", {{"a", "0"}, {"b", ""}}, 42, "tok"),
         R"J({"request":"join","ptype":"subscriber","room":"r1","streams":[{"feed":"a","mid":"0"},{"feed":"b"}],"private_id":42,"token":"tok"})J"},
        {"join subscriber alone", JoinSubscriberBody("r1", {{"a", ""}}, 0, ""),
         R"J({"request":"join","ptype":"subscriber","room":"r1","streams":[{"feed":"a"}]})J"},
        {"update", UpdateSubscriptionBody({{"c", "1"}}, {{"a", ""}}),
         R"J({"request":"update","subscribe":[{"feed":"c","mid":"1"}],"unsubscribe":[{"feed":"a"}]})J"},
        {"update that only drops", UpdateSubscriptionBody({}, {{"a", "0"}}),
         R"J({"request":"update","unsubscribe":[{"feed":"a","mid":"0"}]})J"},
        {"switch a line to another stream", SwitchBody({{"a", "2", "1"}}),
         R"J({"request":"switch","streams":[{"feed":"a","mid":"2","sub_mid":"1"}]})J"},
    };
    // Compared as written: the ids go out as unsigned numbers, read back as
    // plain ones.
    for (const Case& c : cases)
        EXPECT_EQ(ToText(c.message), ToText(Parse(c.expected))) << c.name;
}

// A refusal can come from two places: "error" at the top, or "error_code" inside plugindata.data.
// Both end up in the same errorCode and reason, so a caller handles them alike.
TEST(JanusMessages, IncomingMessagesAreRead)
{
    struct Case {
        const char* name;
        const char* text;
        // Follows the "janus" word alone, even when the plugin refused. The synchronous refusal is
        // Kind::Success with errorCode 433, so code that looks at the kind only would take it for
        // a success; isError() has to be asked as well. An unlisted word such as "server_info"
        // reads as Other and is not a failure to parse.
        Incoming::Kind kind;
        const char* transaction;
        // Stays 0 where the message names no handle, as in the timeout and pong rows.
        uint64_t sender;
        int errorCode;
        // Holds the text of a refusal only. The hangup row carries "reason":"DTLS alert" and still
        // expects an empty string here, so the end of a connection is not mistaken for a refused
        // request.
        const char* reason;
        const char* jsepType;
    } cases[] = {
        {"session made", R"J({"janus":"success","transaction":"t1","data":{"id":8234}})J", Incoming::Kind::Success, "t1", 0, 0, "", ""},
        {"core refusal", R"J({"janus":"error","transaction":"t2","error":{"code":403,"reason":"Unauthorized request (wrong or missing secret/token)"}})J",
         Incoming::Kind::Error, "t2", 0, 403, "Unauthorized request (wrong or missing secret/token)", ""},
        {"ack", R"J({"janus":"ack","session_id":1,"transaction":"t3"})J", Incoming::Kind::Ack, "t3", 0, 0, "", ""},
        {"plugin refusal", R"J({"janus":"event","session_id":1,"sender":2,"transaction":"t4","plugindata":{"plugin":"janus.plugin.videoroom","data":{"videoroom":"event","error_code":433,"error":"Unauthorized (not in the allowed list)"}}})J",
         Incoming::Kind::Event, "t4", 2, 433, "Unauthorized (not in the allowed list)", ""},
        {"plugin refusal, synchronous", R"J({"janus":"success","session_id":1,"sender":2,"transaction":"t5","plugindata":{"plugin":"janus.plugin.videoroom","data":{"videoroom":"event","error_code":433,"error":"Unauthorized (wrong admin_key)"}}})J",
         Incoming::Kind::Success, "t5", 2, 433, "Unauthorized (wrong admin_key)", ""},
        {"answer", R"J({"janus":"event","session_id":1,"sender":2,"transaction":"t6","plugindata":{"plugin":"janus.plugin.videoroom","data":{"videoroom":"event","configured":"ok"}},"jsep":{"type":"answer","sdp":"v=0"}})J",
         Incoming::Kind::Event, "t6", 2, 0, "", "answer"},
        {"webrtcup", R"J({"janus":"webrtcup","session_id":1,"sender":2})J", Incoming::Kind::WebrtcUp, "", 2, 0, "", ""},
        {"hangup", R"J({"janus":"hangup","session_id":1,"sender":2,"reason":"DTLS alert"})J", Incoming::Kind::Hangup, "", 2, 0, "", ""},
        {"timeout", R"J({"janus":"timeout","session_id":1})J", Incoming::Kind::Timeout, "", 0, 0, "", ""},
        {"pong", R"J({"janus":"pong","transaction":"p"})J", Incoming::Kind::Pong, "p", 0, 0, "", ""},
        {"something new", R"J({"janus":"server_info","transaction":"i"})J", Incoming::Kind::Other, "i", 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        // Made anew for every row, so a value left from the row before cannot satisfy a check.
        Incoming in;
        ASSERT_TRUE(ParseIncoming(c.text, in)) << c.name;
        EXPECT_EQ(in.kind, c.kind) << c.name;
        EXPECT_EQ(in.transaction, c.transaction) << c.name;
        EXPECT_EQ(in.sender, c.sender) << c.name;
        EXPECT_EQ(in.errorCode, c.errorCode) << c.name;
        // Ties the flag to the code: 433 under Success counts as an error, 0 does not.
        EXPECT_EQ(in.isError(), c.errorCode != 0) << c.name;
        EXPECT_EQ(in.reason, c.reason) << c.name;
        EXPECT_EQ(in.jsep.type, c.jsepType) << c.name;
    }
}

// One Incoming is read into four times without being reset between the messages. This relies on
// ParseIncoming clearing what the previous message left behind.
TEST(JanusMessages, EventsOfMediaAndCandidates)
{
    Incoming in;
    ASSERT_TRUE(ParseIncoming(R"J({"janus":"trickle","session_id":1,"sender":3,"candidate":{"sdpMid":"1","sdpMLineIndex":1,"candidate":"candidate:2 1 udp 1 127.0.0.1 20001 typ host"}})J", in));
    EXPECT_EQ(in.kind, Incoming::Kind::Trickle);
    EXPECT_EQ(in.candidate.mid, "1");
    EXPECT_EQ(in.candidate.mlineIndex, 1);
    EXPECT_EQ(in.candidate.candidate, "candidate:2 1 udp 1 127.0.0.1 20001 typ host");
    // The message has no "completed" member, and absence must mean that more candidates may
    // follow.
    EXPECT_FALSE(in.candidate.completed);

    ASSERT_TRUE(ParseIncoming(R"J({"janus":"trickle","session_id":1,"sender":3,"candidate":{"completed":true}})J", in));
    EXPECT_TRUE(in.candidate.completed);
    // The message before filled this text, so it is empty only if the second read dropped the old
    // candidate.
    EXPECT_TRUE(in.candidate.candidate.empty());

    ASSERT_TRUE(ParseIncoming(R"J({"janus":"media","session_id":1,"sender":3,"mid":"1","type":"video","receiving":true})J", in));
    EXPECT_EQ(in.kind, Incoming::Kind::Media);
    // A media event names its medium under "type", where "media" is the name of the event itself.
    EXPECT_EQ(in.mediaType, "video");
    EXPECT_TRUE(in.receiving);

    ASSERT_TRUE(ParseIncoming(R"J({"janus":"slowlink","session_id":1,"sender":3,"mid":"0","media":"audio","uplink":false,"lost":20})J", in));
    EXPECT_EQ(in.kind, Incoming::Kind::SlowLink);
    // In a slowlink the medium stands under "media" instead, yet it lands in the same field.
    // Reading one key for both events would leave mediaType empty in one of them.
    EXPECT_EQ(in.mediaType, "audio");
    EXPECT_FALSE(in.uplink);
}

TEST(JanusMessages, MalformedFramesAreRefused)
{
    // Besides text that is not JSON, this refuses valid JSON that is no message: an array, a
    // number, an object without "janus" and one whose "janus" is a number. The last text is an ack
    // cut off before its closing brace.
    for (const char* text : {"", "not json", "[]", "42", R"J({"transaction":"t"})J", R"J({"janus":7})J", "{\"janus\":\"ack\""}) {
        Incoming in;
        EXPECT_FALSE(ParseIncoming(text, in)) << text;
    }
    // Members of the wrong type read as absent, never as a crash or a value.
    Incoming in;
    ASSERT_TRUE(ParseIncoming(R"J({"janus":"event","transaction":5,"sender":"x","session_id":-1,"plugindata":{"data":[]},"jsep":"sdp"})J", in));
    EXPECT_EQ(in.kind, Incoming::Kind::Event);
    EXPECT_TRUE(in.transaction.empty());
    EXPECT_EQ(in.sender, 0u);
    // The -1 in the text must not wrap round to 18446744073709551615 when it is put in an unsigned
    // id.
    EXPECT_EQ(in.session, 0u);
    EXPECT_TRUE(in.jsep.empty());
    // An empty array where the plugin's data should be holds no error code, so the event counts as
    // an ordinary one.
    EXPECT_FALSE(in.isError());
}

// Containers of another type where the SFU nests objects: each row reads,
// with the nested members absent, and none throws.
TEST(JanusMessages, NestedMembersOfTheWrongTypeReadAsAbsent)
{
    struct Case {
        const char* text;
        Incoming::Kind kind;
        // Tells two malformed refusals apart. A code that is there but is no number gives -1, as
        // "426" in quotes does, so the refusal is not lost as 0. Where the container itself is no
        // object, as in "error":"x", the code stays 0.
        int errorCode;
    } cases[] = {
        {R"J({"janus":"trickle","session_id":1,"candidate":"x"})J", Incoming::Kind::Trickle, 0},
        {R"J({"janus":"trickle","session_id":1,"candidate":[1,2]})J", Incoming::Kind::Trickle, 0},
        {R"J({"janus":"trickle","session_id":1,"candidate":{"completed":"yes","sdpMLineIndex":"0"}})J", Incoming::Kind::Trickle, 0},
        {R"J({"janus":"event","plugindata":"x"})J", Incoming::Kind::Event, 0},
        {R"J({"janus":"event","plugindata":[{"data":{}}]})J", Incoming::Kind::Event, 0},
        {R"J({"janus":"event","plugindata":{"data":5}})J", Incoming::Kind::Event, 0},
        {R"J({"janus":"event","plugindata":{"data":{"error_code":"426","error":7}}})J", Incoming::Kind::Event, -1},
        {R"J({"janus":"error","error":"x"})J", Incoming::Kind::Error, 0},
        {R"J({"janus":"error","error":{"code":"x","reason":{}}})J", Incoming::Kind::Error, -1},
        {R"J({"janus":"success","data":"x","jsep":{"type":1,"sdp":[]}})J", Incoming::Kind::Success, 0},
        {R"J({"janus":"media","type":{},"receiving":"true"})J", Incoming::Kind::Media, 0},
        {R"J({"janus":"slowlink","media":5,"uplink":1})J", Incoming::Kind::SlowLink, 0},
        {R"J({"janus":"hangup","reason":["x"]})J", Incoming::Kind::Hangup, 0},
    };
    for (const Case& c : cases) {
        // Adds the row's text to any failure below, which is why the checks carry no message of
        // their own.
        SCOPED_TRACE(c.text);
        Incoming in;
        ASSERT_TRUE(ParseIncoming(c.text, in));
        EXPECT_EQ(in.kind, c.kind);
        EXPECT_EQ(in.errorCode, c.errorCode);
        EXPECT_TRUE(in.candidate.candidate.empty());
        // Only a JSON true ends the candidates; the text "yes" in the third row does not.
        EXPECT_FALSE(in.candidate.completed);
        EXPECT_TRUE(in.jsep.empty());
        EXPECT_TRUE(in.mediaType.empty());
        // The same holds here: "true" in quotes is a text and reads as false.
        EXPECT_FALSE(in.receiving);
        EXPECT_TRUE(in.reason.empty());
        EXPECT_TRUE(in.hangupReason.empty());
        // Holds even where the message had a text or a number in that place. Callers look up
        // members in data directly, and jsoncpp throws when a member is asked of a text or a
        // number.
        EXPECT_TRUE(in.data.isObject());
    }
    // Far deeper than any message: refused, not parsed.
    Incoming in;
    // The brackets are balanced and the text is otherwise well formed, so the depth alone is the
    // reason for refusing it.
    EXPECT_FALSE(ParseIncoming(R"J({"janus":"event","data":)J" + std::string(5000, '[') + std::string(5000, ']') + "}", in));
}

TEST(JanusMessages, PublishersAndTheirStreams)
{
    // Four entries give two publishers. A numeric id is accepted and kept as text, while an entry
    // without an id and one that is not an object are passed over without losing their neighbours.
    const Json::Value list = Parse(R"J([
        {"id":"alice","display":"alice","streams":[
            {"type":"audio","mindex":0,"mid":"0","codec":"opus"},
            {"type":"video","mindex":1,"mid":"1","codec":"vp8","description":"camera-big"},
            {"type":"video","mindex":2,"mid":"2","codec":"vp8","description":"share","disabled":true}]},
        {"id":12345,"display":"numeric"},
        {"display":"no id is skipped"},
        "not an object"
    ])J");
    const std::vector<Publisher> pubs = ReadPublishers(list);
    // Stops the test on a wrong count, since the lines below index into the vector.
    ASSERT_EQ(pubs.size(), 2u);
    EXPECT_EQ(pubs[0].id, "alice");
    ASSERT_EQ(pubs[0].streams.size(), 3u);
    EXPECT_EQ(pubs[0].streams[0].type, "audio");
    EXPECT_EQ(pubs[0].streams[0].codec, "opus");
    EXPECT_EQ(pubs[0].streams[1].mid, "1");
    EXPECT_EQ(pubs[0].streams[1].description, "camera-big");
    EXPECT_FALSE(pubs[0].streams[1].disabled);
    // A disabled stream stays in the list with its flag set, so whoever subscribes has to look at
    // the flag.
    EXPECT_TRUE(pubs[0].streams[2].disabled);
    EXPECT_EQ(pubs[1].id, "12345");
    EXPECT_TRUE(pubs[1].streams.empty());
    // A lone object is not taken for a list of one, even though it has an id.
    EXPECT_TRUE(ReadPublishers(Parse(R"J({"id":"x"})J")).empty());
}
