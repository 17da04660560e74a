// Captions between two whole clients (each a KoMeeting_roomchild process
// with its own home, logged on: captions are a user's right) through the
// local cloud: both turn captions on in their
// rooms' caption settings; what the speech service recognises from Bob
// travels as his caption message and shows in Alice's caption panel under
// Bob's name.
#include "openmeeting.h"
#include "roomclient.h"

#include <wire/cloudlocator.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using roomclient::RoomClient;
using roomclient::RoomState;

// The caption lines a child printed so far, as (name, text).
std::vector<std::pair<std::string, std::string>> Captions(const RoomClient& client)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& line : client.HexEvents("ROOM caption=")) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos)
            out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return out;
}

// The lines for a failure message: "name: text" each.
std::string Lines(const std::vector<std::pair<std::string, std::string>>& captions)
{
    std::string out = std::to_string(captions.size()) + " lines";
    for (const auto& [who, said] : captions)
        out += "\n  " + who + ": " + said;
    return out;
}

bool ShowsCaption(const RoomClient& client, const std::string& name, const std::string& text)
{
    for (const auto& [who, said] : Captions(client))
        if (who.rfind(name, 0) == 0 && said == text)
            return true;
    return false;
}

TEST(CaptionRoadTest, BobsRecognisedSentenceShowsInAlicesCaptionPanelUnderHisName)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    // Outside the private number range: the users join as themselves.
    const std::string number = "700200093";
    Json::Value meeting = openmeeting::Record(number, "Captions");
    meeting["allow_cancel_mute"] = 1; // Bob opens his own microphone
    ASSERT_TRUE(openmeeting::Put(script, meeting));
    const std::string cloud = localcloud::DefaultDataFolder();

    // Phones of this process alone: tests run side by side share the cloud.
    const std::string phones = "13" + std::to_string(100000000 + getpid() % 800000000);
    ASSERT_FALSE(script.createAccount(phones + "1", "secret1", "Alice").isNull());
    ASSERT_FALSE(script.createAccount(phones + "2", "secret1", "Bob").isNull());

    RoomClient alice(number, "Alice", cloud, "offscreen", false, phones + "1:secret1");
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    RoomClient bob(number, "Bob", cloud, "offscreen", false, phones + "2:secret1");
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    const std::string bobId = bob.last.self();
    ASSERT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.people.count(bobId) != 0; })) << "Alice lists Bob";

    // Alice's captions first: her recognition takes the service's own sentences.
    const size_t starts = script.requests("speech:start").size();
    alice.Send("captions");
    ASSERT_TRUE(alice.WaitFor([&](const RoomState&) { return script.requests("speech:start").size() > starts; }))
        << "Alice's recognition did not start: running " << alice.last.value("speech") << ", key "
        << alice.last.value("speechkey");

    // Bob speaks with his microphone open: a closed one sends no captions.
    bob.Send("mic");
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.me.mic; })) << "Bob's microphone opens";

    // Then Bob's, whose recognition hears what he says.
    const std::string sentence = "我们下周发布新版本";
    Json::Value speech;
    speech["path"] = "speech:start";
    Json::Value heard(Json::arrayValue);
    Json::Value interim;
    interim["type"] = "recognizing";
    interim["text"] = "我们下周";
    interim["delayMs"] = 300;
    heard.append(interim);
    Json::Value final;
    final["type"] = "recognized";
    final["text"] = sentence;
    final["delayMs"] = 300;
    heard.append(final);
    speech["data"]["events"] = heard;
    ASSERT_TRUE(script.inject(speech));
    // The cloud answers Bob's first caption message (the interim text) only
    // after his final text is on its way, as a loaded cloud may: the final
    // one still goes out, under the same message id.
    Json::Value slow;
    slow["path"] = "signal:message";
    slow["delayMs"] = 1500;
    slow["times"] = 1;
    ASSERT_TRUE(script.inject(slow));
    bob.Send("captions");
    ASSERT_TRUE(bob.WaitFor([&](const RoomState&) { return script.requests("speech:start").size() > starts + 1; }))
        << "Bob's recognition did not start";

    EXPECT_TRUE(alice.WaitFor([&](const RoomState&) { return ShowsCaption(alice, "Bob", sentence); }))
        << "Alice's panel shows " << Lines(Captions(alice));
    // The sentence is Bob's alone: never under Alice's name at Alice.
    for (const auto& [who, said] : Captions(alice)) {
        if (said == sentence) {
            EXPECT_EQ(who.rfind("Bob", 0), 0u) << who;
        }
    }
    // It went through the cloud as Bob's caption message.
    EXPECT_FALSE(script.requests("signal:message").empty());
}

} // namespace
