/*
 * Checks the small value object that pairs an error code with its text. Fixed codes map to
 * built-in texts, while code 1000 carries the text given by the caller.
 */
#include "TallyV2/sqlite3error.h"

#include <gtest/gtest.h>

namespace {

TEST(CSqlite3Error, TextsOfTheCodes)
{
    struct Case {
        int code;
        const char* text;
        const char* expected;
    };
    // A passed text counts only with 1000, so 999 and 1 ignore theirs. Unlisted codes keep their
    // number but read as unknown, and a null text with 1000 becomes an empty string.
    const Case cases[] = {
        {0, nullptr, "ok"},
        {1, nullptr, "db not open"},
        {2, nullptr, "db already opened"},
        {3, nullptr, "db local path error"},
        {4, nullptr, "db open error"},
        {7, nullptr, "unknown error!"},
        {-1, nullptr, "unknown error!"},
        {999, "ignored for this code", "unknown error!"},
        {1, "ignored for this code", "db not open"},
        {1000, "no such table: t", "no such table: t"},
        {1000, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        xdb::CSqlite3Error e;
        e.SetErrorCode(c.code, c.text);
        EXPECT_EQ(e.GetErrorCode(), c.code);
        EXPECT_EQ(e.GetErrorText(), c.expected);
    }
}

TEST(CSqlite3Error, NewCodeDropsTheOldTextAndCopiesKeepTheirOwn)
{
    xdb::CSqlite3Error e;
    e.SetErrorCode(1000, "first");
    // Copied before the change below, so a shared text would show up as a lost "first".
    xdb::CSqlite3Error copy = e;
    e.SetErrorCode(1000, nullptr);
    EXPECT_EQ(e.GetErrorText(), "");
    EXPECT_EQ(copy.GetErrorText(), "first");

    e.SetErrorCode(1000, "second");
    e.Reset();
    EXPECT_EQ(e.GetErrorCode(), 0);
    EXPECT_EQ(e.GetErrorText(), "ok");
}

} // namespace
