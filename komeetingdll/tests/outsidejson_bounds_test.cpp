// The outside-JSON reader's bounds in both forms: a member named twice (which
// Qt 5 would read with a leak), texts longer than the reader takes, and deep
// texts of both kinds are refused alike.
#include <gtest/gtest.h>

#include <string>

#include "komeetingdll/outsidejson.h"
#include "outsidejsoncpp.h"

namespace {

std::string Repeat(const std::string& part, size_t n)
{
    std::string out;
    out.reserve(part.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += part;
    return out;
}

TEST(OutsideJsonBounds, RepeatedMembersLongTextsAndDeepTextsAreRefusedInBothForms)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    const std::string longest = "[\"" + std::string(OutsideJson::kMaxBytes - 4, 'x') + "\"]";
    const Case cases[] = {
        {"a member twice, first an array", R"({"a":[1],"a":1})", false},
        {"a member twice, first an object", R"({"a":{"b":1},"a":2})", false},
        {"a member twice, both numbers", R"({"a":1,"a":2})", false},
        {"a member twice one level down", R"({"m":{"k":"x","k":"y"}})", false},
        {"a member twice in an array's object", R"([{"k":[],"k":[2]}])", false},
        {"the same name in sibling objects", R"([{"k":1},{"k":2}])", true},
        {"the same name nested in itself", R"({"k":{"k":{"k":1}}})", true},
        {"a text of the longest length", longest, true},
        {"one byte longer", longest + " ", false},
        {"a million open arrays", Repeat("[", 1000000), false},
        {"400,000 open objects", Repeat("{\"a\":", 400000), false},
        {"arrays and objects by turns, 100,000 deep", Repeat("[{\"a\":", 50000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value value(7);
        std::string error;
        EXPECT_EQ(OutsideJson::Parse(c.text, value, &error), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(value.isNull());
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

} // namespace
