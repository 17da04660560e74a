// The typed reader of outside JSON: every read gives the value or the
// caller's default, whatever the text, and parsing refuses what is too deep
// or too long instead of throwing.

#include "wire/cloudhttp.h"
#include "wire/jsonread.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace read = localcloud::jsonread;

// Also takes documents whose root is no object, such as 5 or null. A parsed null and a refused
// text both leave a null value, so only the returned bool tells them apart.
Json::Value Parsed(const std::string& text)
{
    Json::Value v;
    EXPECT_TRUE(read::Parse(text, v)) << text;
    return v;
}

// One document is put through six readers. The defaults are values that the rows do not hold, so a
// default in the result shows that the member was not read; "none" differs from "", which is a
// text that was found.
struct MemberCase {
    const char* json;
    const char* text;   // Text(v, "k", "none")
    // Takes a number only if it is whole and fits: 3.0 gives 3, but 3.5 is not cut to 3, and 1e300
    // gives the default instead of an overflowing cast.
    int64_t integer;    // Int(v, "k", -7)
    // Reads like Int but also accepts a text that is a whole decimal number. "42" gives 42, while
    // "4x" and the twenty nines, which overflow 64 bits, give -7.
    int64_t id;         // Id(v, "k", -7)
    // 3000000000 is above 2147483647, so it reads as the default and not as a wrapped negative
    // number.
    int int32;          // Int32(v, "k", -7)
    // With true as the default, a false result proves that the member was read. That happens for
    // false and for the number 0.
    bool flag;          // Bool(v, "k", true)
    double number;      // Number(v, "k", -1.5)
};

TEST(JsonReadTest, EachMemberReadsAsItsTypeOrTheDefault)
{
    const MemberCase cases[] = {
        {R"({"k":"x"})", "x", -7, -7, -7, true, -1.5},
        {R"({"k":"42"})", "42", -7, 42, -7, true, -1.5},
        {R"({"k":"-9"})", "-9", -7, -9, -7, true, -1.5},
        {R"({"k":"4x"})", "4x", -7, -7, -7, true, -1.5},
        {R"({"k":""})", "", -7, -7, -7, true, -1.5},
        {R"({"k":"99999999999999999999"})", "99999999999999999999", -7, -7, -7, true, -1.5},
        {R"({"k":42})", "none", 42, 42, 42, true, 42},
        {R"({"k":0})", "none", 0, 0, 0, false, 0},
        {R"({"k":1})", "none", 1, 1, 1, true, 1},
        {R"({"k":2})", "none", 2, 2, 2, true, 2},
        {R"({"k":3.0})", "none", 3, 3, 3, true, 3},
        {R"({"k":3.5})", "none", -7, -7, -7, true, 3.5},
        {R"({"k":1e300})", "none", -7, -7, -7, true, 1e300},
        {R"({"k":-1e300})", "none", -7, -7, -7, true, -1e300},
        {R"({"k":3000000000})", "none", 3000000000, 3000000000, -7, true, 3e9},
        {R"({"k":18446744073709551615})", "none", -7, -7, -7, true, 18446744073709551615.0},
        {R"({"k":-9223372036854775808})", "none", INT64_MIN, INT64_MIN, -7, true, -9223372036854775808.0},
        {R"({"k":false})", "none", -7, -7, -7, false, -1.5},
        {R"({"k":true})", "none", -7, -7, -7, true, -1.5},
        {R"({"k":null})", "none", -7, -7, -7, true, -1.5},
        {R"({"k":[1]})", "none", -7, -7, -7, true, -1.5},
        {R"({"k":{"k":1}})", "none", -7, -7, -7, true, -1.5},
        {R"({"j":1})", "none", -7, -7, -7, true, -1.5},
        // not objects: every member is absent
        {R"(["k"])", "none", -7, -7, -7, true, -1.5},
        {R"("k")", "none", -7, -7, -7, true, -1.5},
        {R"(5)", "none", -7, -7, -7, true, -1.5},
        {R"(null)", "none", -7, -7, -7, true, -1.5},
    };
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.json);
        // Const, so a lookup cannot add the missing member, as jsoncpp's non-const operator[]
        // would.
        const Json::Value v = Parsed(c.json);
        EXPECT_EQ(read::Text(v, "k", "none"), c.text);
        EXPECT_EQ(read::Int(v, "k", -7), c.integer);
        EXPECT_EQ(read::Id(v, "k", -7), c.id);
        EXPECT_EQ(read::Int32(v, "k", -7), c.int32);
        EXPECT_EQ(read::Bool(v, "k", true), c.flag);
        EXPECT_DOUBLE_EQ(read::Number(v, "k", -1.5), c.number);
    }
}

// Texts that may also come as numbers (ids, codes), and the SFU's unsigned ids.
TEST(JsonReadTest, ScalarTextsAndUnsignedIdsReadAsTheirTypeOrTheDefault)
{
    struct Case {
        const char* json;
        // Numbers and booleans are turned into text, but null and containers are not. 1e300 comes
        // out with 17 significant digits, hence the odd last one.
        const char* text; // ScalarText(v, "k", "none")
        // Covers the full unsigned range, so 18446744073709551615 is read here though Int refuses
        // it. -42 and 2.5 give the default.
        uint64_t id;      // UInt64(v, "k", 7)
    };
    const Case cases[] = {
        {R"({"k":"abc"})", "abc", 7},
        {R"({"k":""})", "", 7},
        {R"({"k":42})", "42", 42},
        {R"({"k":-42})", "-42", 7},
        {R"({"k":18446744073709551615})", "18446744073709551615", 18446744073709551615ull},
        {R"({"k":2.5})", "2.5", 7},
        {R"({"k":1e300})", "1.0000000000000001e+300", 7},
        {R"({"k":true})", "true", 7},
        {R"({"k":null})", "none", 7},
        {R"({"k":[1]})", "none", 7},
        {R"({"k":{"k":1}})", "none", 7},
        {R"({"j":1})", "none", 7},
        {R"(["k"])", "none", 7},
        {R"("k")", "none", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Json::Value v = Parsed(c.json);
        EXPECT_EQ(read::ScalarText(v, "k", "none"), c.text);
        EXPECT_EQ(read::UInt64(v, "k", 7), c.id);
    }
}

TEST(JsonReadTest, ContainersOfTheWrongKindReadAsEmpty)
{
    const Json::Value v = Parsed(R"({"o":{"a":1},"a":[1,2],"s":"x","n":3})");
    EXPECT_TRUE(read::Object(v, "o").isObject());
    EXPECT_EQ(read::Int(read::Object(v, "o"), "a"), 1);
    // An array, a text, a number and an absent key must all look the same to the caller.
    for (const char* key : {"a", "s", "n", "missing"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(read::Object(v, key).isNull());
        // what a caller chains on a wrong container still reads as absent
        EXPECT_EQ(read::Int(read::Object(v, key), "a", -1), -1);
    }
    EXPECT_EQ(read::Array(v, "a").size(), 2u);
    EXPECT_TRUE(read::Array(v, "o").isNull());
    EXPECT_EQ(read::Element(read::Array(v, "a"), 1).asInt(), 2);
    // The array has two elements, so index 2 is just past its end and gives null.
    EXPECT_TRUE(read::Element(read::Array(v, "a"), 2).isNull());
    EXPECT_TRUE(read::Element(read::Object(v, "o"), 0).isNull());
    // chains through a text or a number, as a malformed message would
    const Json::Value text = Parsed(R"({"plugindata":"x","candidate":7})");
    EXPECT_TRUE(read::Object(read::Object(text, "plugindata"), "data").isNull());
    EXPECT_EQ(read::Text(read::Object(text, "candidate"), "candidate", "none"), "none");
}

TEST(JsonReadTest, ParsingRefusesWhatIsTooDeepTooLongOrNotJson)
{
    // nested(3) gives "[[[]]]": valid JSON at any depth, so a refusal is due to the depth.
    const auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
    struct Case {
        std::string text;
        size_t maxBytes;
        bool parsed;
    };
    // The first two rows stand one level under and one over kMaxDepth. The text with ten digits is
    // 18 bytes long: refused at a limit of 10 and parsed at 1 << 20, so there only the length
    // decides.
    const Case cases[] = {
        {nested(read::kMaxDepth - 1), 1 << 20, true},
        {nested(read::kMaxDepth + 1), 1 << 20, false},
        // far past jsoncpp's own limit, where it throws
        {nested(5000), 1 << 20, false},
        {std::string(5000, '{'), 1 << 20, false},
        {R"({"k":"0123456789"})", 10, false},
        {R"({"k":"0123456789"})", 1 << 20, true},
        {R"({"k":)", 1 << 20, false},
        {"", 1 << 20, false},
        {"\xff\xfe", 1 << 20, false},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters because the deepest row is 10000 bytes long.
        SCOPED_TRACE(c.text.substr(0, 40));
        Json::Value out(Json::objectValue);
        // Filled beforehand so that a refused parse has something to clear. A caller that goes on
        // after a failure then finds null, not the members of an earlier document.
        out["left"] = "over";
        EXPECT_EQ(read::Parse(c.text, out, c.maxBytes), c.parsed);
        if (!c.parsed)
            EXPECT_TRUE(out.isNull());
    }
}

TEST(JsonReadTest, TheClientsParserTakesTheSameBounds)
{
    Json::Value out;
    // Brackets 3000 deep have to come back as false here too, with no exception reaching the
    // caller.
    EXPECT_FALSE(localcloud::ParseJsonText(std::string(3000, '[') + std::string(3000, ']'), out));
    EXPECT_TRUE(localcloud::ParseJsonText(R"({"type":"stream"})", out));
    EXPECT_EQ(read::Text(out, "type"), "stream");
}

} // namespace
