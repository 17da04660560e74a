// The bounded RapidJSON parse: outside text deeper or longer than its bounds
// is refused without ending the process, and the document holds nothing then.

#include <platform/boundedjson.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::boundedjson::Check;
using platform::boundedjson::kMaxDepth;
using platform::boundedjson::Parse;
using platform::boundedjson::Result;

std::string Repeat(const std::string& part, size_t n)
{
    std::string out;
    out.reserve(part.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += part;
    return out;
}

// n arrays inside each other, closed.
std::string Nested(size_t n) { return Repeat("[", n) + Repeat("]", n); }

// n objects inside each other, each {"k": ...}, the innermost holding 1.
std::string NestedObjects(size_t n) { return Repeat("{\"k\":", n) + "1" + Repeat("}", n); }

// A flat array of about `bytes` bytes of short records.
std::string Wide(size_t bytes)
{
    std::string out = "[";
    while (out.size() < bytes)
        out += "{\"x\":1.5,\"t\":\"abcdefgh\"},";
    // Overwrites the last comma to close the array. This needs bytes of at least 2; below that no
    // record is added and the opening bracket would be replaced.
    out.back() = ']';
    return out;
}

// Lets a failed comparison print the outcome as a word instead of a number.
const char* Name(Result r)
{
    switch (r) {
    case Result::Parsed: return "Parsed";
    case Result::TooLarge: return "TooLarge";
    case Result::TooDeep: return "TooDeep";
    case Result::Malformed: return "Malformed";
    }
    return "?";
}

// One text with the two bounds it is parsed under. The text is a std::string so that it can hold a
// NUL.
struct Row {
    const char* what;
    std::string text;
    size_t maxBytes;
    unsigned maxDepth;
    Result expected;
};

std::vector<Row> Rows()
{
    const size_t big = 16u << 20;
    // The depth and length rows come in pairs on either side of a bound: kMaxDepth passes and one
    // more fails, 1 + 98 + 1 = 100 bytes pass and 101 fail. The unclosed million-deep texts must
    // report TooDeep, not Malformed, so the depth has to stop the parse before the end of the text
    // is reached. The NUL row gives its length as 4, because without it the string would end at
    // "[1]" and parse.
    std::vector<Row> rows = {
        {"an empty array", "[]", big, kMaxDepth, Result::Parsed},
        {"the deepest array taken", Nested(kMaxDepth), big, kMaxDepth, Result::Parsed},
        {"one array deeper", Nested(kMaxDepth + 1), big, kMaxDepth, Result::TooDeep},
        {"the deepest object taken", NestedObjects(kMaxDepth), big, kMaxDepth, Result::Parsed},
        {"one object deeper", NestedObjects(kMaxDepth + 1), big, kMaxDepth, Result::TooDeep},
        {"a million open arrays", Repeat("[", 1000000), big, kMaxDepth, Result::TooDeep},
        {"a million open objects", Repeat("{\"a\":", 1000000), big, kMaxDepth, Result::TooDeep},
        {"arrays and objects by turns, 200,000 deep", Repeat("[{\"a\":", 100000), big, kMaxDepth, Result::TooDeep},
        {"100,000 closed arrays", Nested(100000), big, kMaxDepth, Result::TooDeep},
        {"a smaller bound of the caller's", Nested(9), big, 8, Result::TooDeep},
        {"5 MB of flat records within 16 MiB", Wide(5u << 20), big, kMaxDepth, Result::Parsed},
        {"5 MB of flat records over 4 MiB", Wide(5u << 20), 4u << 20, kMaxDepth, Result::TooLarge},
        {"a text of the bound's length", "[" + std::string(98, '1') + "]", 100, kMaxDepth, Result::Parsed},
        {"one byte over the bound", "[" + std::string(99, '1') + "]", 100, kMaxDepth, Result::TooLarge},
        {"a 3 MB string", "\"" + std::string(3u << 20, 'x') + "\"", big, kMaxDepth, Result::Parsed},
        {"nothing", "", big, kMaxDepth, Result::Malformed},
        {"an open array", "[1,", big, kMaxDepth, Result::Malformed},
        {"a member without value", "{\"a\"}", big, kMaxDepth, Result::Malformed},
        {"text after the value", "[1] x", big, kMaxDepth, Result::Malformed},
        {"a NUL after the value", std::string("[1]\0", 4), big, kMaxDepth, Result::Malformed},
        {"a number too big for a double", "[1e999]", big, kMaxDepth, Result::Malformed},
        {"plain words", "hello", big, kMaxDepth, Result::Malformed},
    };
    return rows;
}

TEST(BoundedJson, EachTextIsParsedOrRefusedForItsReason)
{
    for (const Row& row : Rows()) {
        rapidjson::Document doc;
        // Filled beforehand, so the null check below proves that a refused text clears the
        // document rather than merely leaving it alone.
        doc.SetObject().AddMember("left", "over", doc.GetAllocator());
        const Result got = Parse(doc, row.text, row.maxBytes, row.maxDepth);
        EXPECT_STREQ(Name(got), Name(row.expected)) << row.what;
        if (got != Result::Parsed)
            EXPECT_TRUE(doc.IsNull()) << row.what << ": a refused text leaves nothing behind";
        else
            EXPECT_FALSE(doc.IsNull()) << row.what;
        // Check has to reach the same verdict as Parse without being given a document.
        EXPECT_STREQ(Name(Check(row.text, row.maxBytes, row.maxDepth)), Name(row.expected))
            << row.what << " (checked only)";
    }
}

TEST(BoundedJson, WhatIsTakenReadsAsTheTextSays)
{
    rapidjson::Document doc;
    // Leaves out the depth argument, so this also shows that the default lets kMaxDepth levels
    // through.
    ASSERT_EQ(Parse(doc, NestedObjects(kMaxDepth), 1u << 20), Result::Parsed);
    const rapidjson::Value* v = &doc;
    for (unsigned i = 0; i < kMaxDepth; ++i) {
        // Stops the test at the first wrong level, since looking up a member in something that is
        // not an object breaks RapidJSON's own precondition.
        ASSERT_TRUE(v->IsObject()) << "level " << i;
        ASSERT_TRUE(v->HasMember("k")) << "level " << i;
        // Goes one level down; after kMaxDepth steps v stands on the innermost 1. It points into
        // doc and is not used after the next Parse.
        v = &(*v)["k"];
    }
    EXPECT_TRUE(v->IsInt());
    EXPECT_EQ(v->GetInt(), 1);

    const std::string wide = Wide(1u << 20);
    // Wide may overshoot its target by part of a record, hence a bound of twice the size.
    ASSERT_EQ(Parse(doc, wide, 1u << 21), Result::Parsed);
    ASSERT_TRUE(doc.IsArray());
    // Each record takes 25 bytes with its comma, and the opening bracket adds one. Two records
    // make 51 bytes, and 52 / 25 gives 2.
    EXPECT_EQ(doc.Size(), (wide.size() + 1) / std::string("{\"x\":1.5,\"t\":\"abcdefgh\"},").size());
    EXPECT_STREQ(doc[0]["t"].GetString(), "abcdefgh");

    // A text that is not NUL-terminated is read to its length only.
    const std::string held = "[7]trailing";
    // Only "[7]" is passed. Reading on into "trailing" would make the text malformed, as in the
    // row with text after the value.
    ASSERT_EQ(Parse(doc, held.data(), 3, 100), Result::Parsed);
    ASSERT_TRUE(doc.IsArray());
    EXPECT_EQ(doc[0].GetInt(), 7);
    // A null pointer counts as malformed whatever the length says. These calls come last because a
    // refusal empties the document read above.
    EXPECT_EQ(Parse(doc, nullptr, 0, 100), Result::Malformed);
    EXPECT_EQ(Parse(doc, nullptr, 5, 100), Result::Malformed);
}

} // namespace
