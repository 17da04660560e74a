/*
 * Checks how the server addresses are loaded from ServerConfig.ini, filled in where values are
 * missing, and written back to its default and current sections. Every test gets its own temporary
 * module folder and drops the loaded table, so a test that brings its own file must write it
 * before the first call that reads the configuration. Results are compared both in the returned
 * line and in the file itself.
 */
#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/wformat.h>
#include <Common/overrides.h>

#include <platform/ini.h>

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace ServerConfig;

namespace {

const wchar_t* const kKeys[4] = {L"http_url", L"wss_url", L"www_url", L"admin_url"};

class ServerConfigV1 : public testing::Test {
protected:
    void SetUp() override
    {
        // The ini path is derived from this folder, so the override has to be in place before a
        // test writes or loads the file.
        Util::Path::OverrideModuleFolder(Util::Format::Utf8ToWide(m_dir.path()));
        DropTable();
    }
    void TearDown() override
    {
        Util::Path::OverrideModuleFolder(L"");
        // The table outlives the test object, so it is dropped here too and can't carry these
        // values into a later test.
        DropTable();
    }
    std::wstring ini() const { return (Util::Path::GetDataFolder(1) + L"/ServerConfig.ini").str(); }
    void writeFile(const std::string& text)
    {
        std::ofstream(Util::Format::WideToUtf8(ini()).c_str()) << text;
    }
    // Reads the file directly, past the loaded table. The fallback text tells a key that is
    // missing from one that is there but empty, which the tests treat as different results.
    std::wstring stored(const wchar_t* section, const wchar_t* key) const
    {
        wchar_t buffer[512] = {0};
        GetPrivateProfileStringW(section, key, L"<absent>", buffer, 512, ini().c_str());
        return buffer;
    }
    void expectBuiltIn(const ServerConfigLine& line)
    {
        EXPECT_EQ(0, line.http_url.Find(L"https://"));
        EXPECT_EQ(0, line.wss_url.Find(L"wss://"));
        // "/v1/ws" has 6 characters, so its first occurrence must be at the very end. The check
        // above ensures at least 6 characters, so a failed search, which gives -1, can't match by
        // chance.
        EXPECT_EQ(line.wss_url.GetLength() - 6, line.wss_url.Find(L"/v1/ws"));
        EXPECT_TRUE(line.www_url.IsEmpty());
        EXPECT_TRUE(line.admin_url.IsEmpty());
    }
    km::test::TempDir m_dir;
};

} // namespace

TEST_F(ServerConfigV1, AMissingFileIsCreatedWithBothSections)
{
    ServerConfigLine def, cur;
    ASSERT_EQ(1, GetServerConfigByType(ServerConfigDefault, def));
    ASSERT_EQ(1, GetServerConfigByType(ServerConfigCurrent, cur));
    expectBuiltIn(def);
    expectBuiltIn(cur);
    for (const wchar_t* section : {L"default", L"current"}) {
        EXPECT_EQ(def.http_url.str(), stored(section, L"http_url")) << section;
        EXPECT_EQ(def.wss_url.str(), stored(section, L"wss_url")) << section;
        // The two empty addresses are written as keys without a value, not left out.
        EXPECT_EQ(L"", stored(section, L"www_url")) << section;
        EXPECT_EQ(L"", stored(section, L"admin_url")) << section;
    }
    EXPECT_EQ(def.http_url, Helper::GetHttpUrl());
    EXPECT_EQ(def.wss_url, Helper::GetWssUrl());
}

TEST_F(ServerConfigV1, AnIncompleteDefaultSectionIsReplacedByTheBuiltInValues)
{
    // www_url is missing, which makes the section incomplete. It is then replaced as a whole: the
    // three values that were given are lost as well, and admin_url ends up empty in the file.
    writeFile("[default]\nhttp_url=https://127.0.0.1:9/api\nwss_url=ws://127.0.0.1:9/v1/ws\n"
              "admin_url=https://127.0.0.1:9/admin\n");
    ServerConfigLine def;
    ASSERT_EQ(1, GetServerConfigByType(ServerConfigDefault, def));
    expectBuiltIn(def);
    EXPECT_EQ(def.http_url.str(), stored(L"default", L"http_url"));
    EXPECT_EQ(def.wss_url.str(), stored(L"default", L"wss_url"));
    EXPECT_EQ(L"", stored(L"default", L"admin_url"));
}

TEST_F(ServerConfigV1, ACompleteFileIsTakenTrimmedAndCurrentIsCompletedFromDefault)
{
    // The default section has its four keys, with blanks around the first value to be trimmed. The
    // current section has only http_url, so it keeps its own port 7 address and takes the other
    // three from default.
    writeFile("[default]\nhttp_url=  https://127.0.0.1:9/api  \nwss_url=ws://127.0.0.1:9/v1/ws\n"
              "www_url=http://127.0.0.1:9/www\nadmin_url=http://127.0.0.1:9/admin\n"
              "[current]\nhttp_url=http://127.0.0.1:7/api\n");
    ServerConfigLine def, cur;
    ASSERT_EQ(1, GetServerConfigByType(ServerConfigDefault, def));
    ASSERT_EQ(1, GetServerConfigByType(ServerConfigCurrent, cur));
    EXPECT_EQ(CStringW(L"https://127.0.0.1:9/api"), def.http_url);
    EXPECT_EQ(CStringW(L"http://127.0.0.1:7/api"), cur.http_url);
    EXPECT_EQ(def.wss_url, cur.wss_url);
    EXPECT_EQ(def.www_url, cur.www_url);
    EXPECT_EQ(def.admin_url, cur.admin_url);
    EXPECT_EQ(L"http://127.0.0.1:7/api", stored(L"current", L"http_url"));
    // The values taken from default are also written into the current section, not just returned.
    EXPECT_EQ(L"ws://127.0.0.1:9/v1/ws", stored(L"current", L"wss_url"));
    EXPECT_EQ(L"http://127.0.0.1:9/www", stored(L"current", L"www_url"));
    EXPECT_EQ(L"http://127.0.0.1:9/admin", stored(L"current", L"admin_url"));
    EXPECT_EQ(CStringW(L"http://127.0.0.1:9/www"), Helper::GetWwwUrl());
}

TEST_F(ServerConfigV1, LongValuesAreCutTo127Characters)
{
    // The fixed start has 18 characters, so the value is 218 long, and the cut at 127 keeps 109 of
    // the letters.
    const std::string longUrl = "https://127.0.0.1/" + std::string(200, 'a');
    // The other three keys are filled with short values because an incomplete default section
    // would be replaced by the built-in one.
    writeFile("[default]\nhttp_url=" + longUrl + "\nwss_url=ws://127.0.0.1:9/v1/ws\nwww_url=w\nadmin_url=a\n");
    ServerConfigLine def;
    ASSERT_EQ(1, GetServerConfigByType(ServerConfigDefault, def));
    EXPECT_EQ(127, def.http_url.GetLength());
    EXPECT_EQ(Util::Format::Utf8ToWide(longUrl.substr(0, 127)), def.http_url.str());
}

TEST_F(ServerConfigV1, UpdatesByType)
{
    // The cases build on each other and must stay in this order. The first stores the address
    // without its blanks, so the second finds it unchanged and returns 0, and the third puts the
    // default's address back.
    struct Case {
        const char* what;
        int type;
        const wchar_t* http;
        int result;
    } cases[] = {
        {"a new address is written", ServerConfigCurrent, L" http://127.0.0.1:5/api ", 1},
        {"the same address changes nothing", ServerConfigCurrent, L"http://127.0.0.1:5/api", 0},
        {"an empty value takes the default's", ServerConfigCurrent, L"", 1},
        {"the newer build's tim type is not kept", 3, L"http://127.0.0.1:6/", 0},
        {"nor its private type", 5, L"http://127.0.0.1:6/", 0},
    };
    ServerConfigLine def;
    ASSERT_EQ(1, GetServerConfigByType(ServerConfigDefault, def));
    for (const auto& c : cases) {
        const ServerConfigType type = static_cast<ServerConfigType>(c.type);
        EXPECT_EQ(c.result, UpdateServerConfig(type, c.http, nullptr, nullptr, nullptr)) << c.what;
        ServerConfigLine line;
        // A type above 2 must be refused for reading just as it is for updating.
        EXPECT_EQ(c.type <= 2 ? 1 : 0, GetServerConfigByType(type, line)) << c.what;
    }
    // Still the default's address from the third case: the two refused updates have not touched
    // the current section.
    EXPECT_EQ(def.http_url.str(), stored(L"current", L"http_url"));
    // A refused update must not leave a new section behind in the file either.
    EXPECT_EQ(L"<absent>", stored(L"tim", L"http_url"));
    EXPECT_STREQ(L"invalid", TypeName(static_cast<ServerConfigType>(3)));
    EXPECT_STREQ(L"invalid", TypeName(static_cast<ServerConfigType>(5)));
    EXPECT_STREQ(L"current", TypeName(ServerConfigCurrent));
    EXPECT_STREQ(L"default", TypeName(ServerConfigDefault));
}
