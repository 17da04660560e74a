// The reader of outside JSON and the middle layer's readers of server data
// behind it: nothing the cloud sends may throw out of a parse.
#include <gtest/gtest.h>

#include <string>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/contactinfo.h"
#include "komeetingdll/outsidejson.h"
#include "outsidejsoncpp.h"
#include "testenv.h"

namespace {

// The brackets open and then all close, so NestedArrays(2) gives [[]]. The text is complete, valid
// JSON, which leaves its depth as the only ground for refusing it.
std::string NestedArrays(int depth)
{
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

// Each level opens one object under the key "a", with the number 1 in the innermost:
// NestedObjects(2) gives {"a":{"a":1}}.
std::string NestedObjects(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += "1";
    text += std::string(size_t(depth), '}');
    return text;
}

TEST(OutsideJson, BothFormsTakeAndRefuseTheSameTexts)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"object", R"({"a":[1,2,{"b":"c"}]})", true},
        {"array", "[1,2,3]", true},
        {"at the depth limit", NestedArrays(OutsideJson::kMaxDepth), true},
        {"one level past it", NestedArrays(OutsideJson::kMaxDepth + 1), false},
        {"far past it (arrays)", NestedArrays(5000), false},
        {"far past it (objects)", NestedObjects(5000), false},
        {"unclosed and deep", std::string(100000, '['), false},
        {"brackets inside strings do not count", "[\"" + std::string(500, '[') + "\"]", true},
        {"an escaped quote keeps the string open", R"(["\"[[[[", 1])", true},
        {"not JSON", "name: x", false},
        {"empty", "", false},
        {"truncated", R"({"a":)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start out filled, with 7 here and [1] below, so the null checks after a
        // refusal show that Parse cleared them and did not just leave them alone.
        Json::Value value(7);
        std::string error;
        EXPECT_EQ(OutsideJson::Parse(c.text, value, &error), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(value.isNull()) << "a refused text leaves nothing behind";
            EXPECT_FALSE(error.empty());
        }
        QJsonDocument doc = QJsonDocument::fromJson("[1]");
        QString qerror;
        EXPECT_EQ(OutsideJson::Parse(QByteArray::fromStdString(c.text), doc, &qerror), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(doc.isNull());
            EXPECT_FALSE(qerror.isEmpty());
        }
    }
}

class ServerDataTest : public ::testing::Test, public MiddleLayerFixture {};

TEST_F(ServerDataTest, DeeplyNestedServerValuesAreRefusedWithoutThrowing)
{
    CGlobal& g = Start();
    // The third text puts the deep objects inside an array, the outer shape of the ordinary
    // attendee and audio data below, so a check of the outermost type alone would not turn it
    // away.
    for (const std::string& deep : {NestedArrays(1200), NestedObjects(1200), "[" + NestedObjects(3000) + "]"}) {
        // Set anew for each text, so a level changed by one text cannot hide behind the next.
        g.m_iAudioEnhanceLevel = 9;
        EXPECT_FALSE(g.ParseAudioAlg(deep));
        EXPECT_EQ(g.m_iAudioEnhanceLevel, 9) << "the failure path leaves the level";
        EXPECT_TRUE(ContactsFromAttendeeList(deep).empty());
        EXPECT_FALSE(g.ParseSignalSysCfgAutoLogReport(QString::fromStdString(deep)));
        // These three give no result to check; an exception leaving one of them fails the test by
        // itself.
        g.SaveCfgTranslationServiceInfo(deep);
        g.parseKochatStartData(deep);
        g.parseKochatJoinData(deep);
    }
    // The same readers still take ordinary data afterwards.
    EXPECT_TRUE(g.ParseAudioAlg(R"([{"type":3,"3040105":{"3A":[4]}}])"));
    // The 4 comes from the "3A" array and replaces the 9 the loop left.
    EXPECT_EQ(g.m_iAudioEnhanceLevel, 4);
    EXPECT_EQ(ContactsFromAttendeeList(R"([{"customerID":7,"customerNickname":"老王"}])").size(), 1u);
}

} // namespace
