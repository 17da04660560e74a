#include "Common/url.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::wstring S(const wchar_t* p) { return p ? std::wstring(p) : std::wstring(L"<null>"); }

} // namespace

TEST(UrlParse, PartsTable)
{
    const struct {
        const wchar_t* text;
        int rc;
        const wchar_t *scheme, *user, *password, *host, *port, *path, *fragment;
        const wchar_t* dump;
        uint16_t port16;
    } table[] = {
        {L"http://me:pw@server:8080/a/b?x=1&y=two#top", 0, L"http", L"me", L"pw", L"server", L"8080", L"/a/b", L"top",
         L"http://me:pw@server:8080/a/b?x=1&y=two#top", 8080},
        {L"https://server", 0, L"https", nullptr, nullptr, L"server", nullptr, nullptr, nullptr, L"https://server", 443},
        {L"WSS://h/p", 0, L"WSS", nullptr, nullptr, L"h", nullptr, L"/p", nullptr, L"WSS://h/p", 443},
        {L"server:80x", 1, nullptr, nullptr, nullptr, L"server", nullptr, nullptr, nullptr, L"server", 0},
        {L"h:/p", 1, nullptr, nullptr, nullptr, L"h", nullptr, nullptr, nullptr, L"h", 0},
        {L"mailto:someone", 1, nullptr, nullptr, nullptr, L"mailto", nullptr, nullptr, nullptr, L"mailto", 0},
        {L"ftp://anon@files", 0, L"ftp", L"anon", nullptr, L"files", nullptr, nullptr, nullptr, L"ftp://anon@files", 21},
        {L"h/p@q", 0, nullptr, nullptr, nullptr, L"h", nullptr, L"/p@q", nullptr, L"h/p@q", 0},
        {L"gopher://h:70#f", 0, L"gopher", nullptr, nullptr, L"h", L"70", nullptr, L"f", L"gopher://h:70#f", 70},
        {L"", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, L"", 0},
        {L"//h", 0, nullptr, nullptr, nullptr, nullptr, nullptr, L"//h", nullptr, L"//h", 0},
    };
    for (const auto& row : table) {
        Util::Url u;
        EXPECT_EQ(row.rc, u.Parse(row.text));
        const std::wstring wat = S(row.text);
        const std::string at(wat.begin(), wat.end());
        EXPECT_EQ(S(row.scheme), S(u.GetScheme())) << at;
        EXPECT_EQ(S(row.user), S(u.GetUserNameW())) << at;
        EXPECT_EQ(S(row.password), S(u.GetPassword())) << at;
        EXPECT_EQ(S(row.host), S(u.GetHostName())) << at;
        EXPECT_EQ(S(row.port), S(u.GetPort())) << at;
        EXPECT_EQ(S(row.path), S(u.GetPath())) << at;
        EXPECT_EQ(S(row.fragment), S(u.GetFragment())) << at;
        EXPECT_EQ(std::wstring(row.dump), u.Dump()) << at;
        EXPECT_EQ(row.port16, u.GetDefaultPortAsInteger()) << at;
        EXPECT_EQ(row.port != nullptr, u.HasPort()) << at;
    }
}

TEST(UrlParse, QueryRules)
{
    const struct {
        const wchar_t* text;
        bool hasQuery;
        const wchar_t* dump;
    } table[] = {
        {L"h?a=1&a=2", true, L"h?a=2"},
        {L"h?a=1&a=", true, L"h"},
        {L"h?a=1&b=2&a=3", true, L"h?a=3&b=2"},
        {L"h?k=v#f", true, L"h?k=v#f"},
        {L"h?&x=1", true, L"h?&x=1"},
        {L"h?novalue", false, L"h"}, // an empty value never makes the list
        {L"h", false, L"h"},
        {L"h?", false, L"h"},
    };
    for (const auto& row : table) {
        Util::Url u(row.text);
        EXPECT_EQ(row.hasQuery, u.HasQuery()) << std::string(row.dump, row.dump + 1);
        EXPECT_EQ(std::wstring(row.dump), u.Dump());
    }
    Util::Url u(L"h?k=v#f");
    EXPECT_EQ(L"v", S(u.GetQueryValue(L"k")));
    EXPECT_EQ(L"f", S(u.GetFragment()));
    EXPECT_FALSE(u.HasQueryValue(L"K")) << "keys are case-sensitive";
}

TEST(UrlEdit, SettersAndTypedValues)
{
    Util::Url u(L"http://h/p");
    u.SetScheme(L"HTTPS");
    EXPECT_EQ(443, u.GetDefaultPortAsInteger());
    EXPECT_TRUE(u.IsScheme(L"https"));
    u.SetScheme(L"");
    EXPECT_FALSE(u.HasScheme());
    EXPECT_EQ(nullptr, u.GetDefaultPort());
    EXPECT_TRUE(u.IsScheme(nullptr));
    EXPECT_FALSE(u.IsScheme(L"http"));

    u.SetQueryValueAsBool(L"b", true);
    u.SetQueryValueAsInt(L"i", -42);
    u.SetQueryValueAsUInt(L"u", 4000000000u);
    u.SetQueryValue(L"s", L"TRUE");
    u.SetQueryValue(L"y", L"yes");
    u.SetQueryValue(L"n", L"  12abc");
    u.SetQueryValue(L"", L"ignored");
    EXPECT_EQ(std::wstring(L"h/p?b=true&i=-42&u=4000000000&s=TRUE&y=yes&n=  12abc"), u.Dump());
    EXPECT_TRUE(u.GetQueryValueAsBool(L"s", false));
    EXPECT_FALSE(u.GetQueryValueAsBool(L"y", true));
    EXPECT_TRUE(u.GetQueryValueAsBool(L"missing", true));
    EXPECT_EQ(-42, u.GetQueryValueAsInt(L"i", 0));
    EXPECT_EQ(4000000000u, u.GetQueryValueAsUInt(L"u", 0));
    EXPECT_EQ(12, u.GetQueryValueAsInt(L"n", 0));
    EXPECT_EQ(0, u.GetQueryValueAsInt(L"y", 7)) << "no digit reads as 0";
    EXPECT_EQ(7, u.GetQueryValueAsInt(L"missing", 7));
    u.RemoveQueryValue(L"b");
    u.SetQueryValue(L"i", nullptr);
    EXPECT_FALSE(u.HasQueryValue(L"i"));
    u.SetPassword(L"secret");
    EXPECT_EQ(std::wstring(L"h/p?u=4000000000&s=TRUE&y=yes&n=  12abc"), u.Dump()) << "no password without a user";
    u.ClearQuery();
    EXPECT_FALSE(u.HasQuery());

    Util::Url copy(u);
    copy.SetHostName(L"other");
    EXPECT_EQ(L"h", S(u.GetHostName())) << "copies own their parts";
    EXPECT_EQ(L"http://h/p", S(u.GetOriginalUrl()));
    u.Reset();
    EXPECT_EQ(nullptr, u.GetOriginalUrl());
    EXPECT_EQ(0, u.Parse(nullptr));
}

// Query numbers read as the 32-bit long of the original run time: values
// out of range saturate instead of keeping their low 32 bits.
TEST(UrlQueryNumbers, SaturateAsThirtyTwoBitLongs)
{
    struct Case {
        const wchar_t* text;
        int asInt;
        unsigned asUInt;
    };
    const Case cases[] = {
        {L"2147483647", INT32_MAX, 2147483647u},
        {L"2147483648", INT32_MAX, 2147483648u},
        {L"99999999999", INT32_MAX, UINT32_MAX},
        {L"-2147483648", INT32_MIN, 2147483648u},
        {L"-2147483649", INT32_MIN, 2147483647u},
        {L"-99999999999", INT32_MIN, UINT32_MAX},
        {L"4294967295", INT32_MAX, UINT32_MAX},
        {L"4294967296", INT32_MAX, UINT32_MAX},
        {L"-1", -1, UINT32_MAX},
        {L"-4294967295", INT32_MIN, 1u},
        {L"99999999999999999999999", INT32_MAX, UINT32_MAX},
    };
    for (const auto& c : cases) {
        Util::Url u(L"http://h/p");
        u.SetQueryValue(L"v", c.text);
        EXPECT_EQ(c.asInt, u.GetQueryValueAsInt(L"v", 0)) << platform::WideToUtf8(c.text);
        EXPECT_EQ(c.asUInt, u.GetQueryValueAsUInt(L"v", 0)) << platform::WideToUtf8(c.text);
    }
}
