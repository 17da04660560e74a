#include "Common/path.h"
#include "Common/serverconfig.h"
#include "Common/wformat.h"
#include "Common/overrides.h"

#include <platform/ini.h>

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

using namespace ServerConfig;

namespace {

class ServerConfigFixture : public testing::Test {
protected:
    void SetUp() override
    {
        Util::Path::OverrideModuleFolder(Util::Format::Utf8ToWide(m_dir.path()));
        Util::Path::SetIsKoIMChannel(false);
        Util::Path::SetKoIsPrivate(false);
        DropTable();
    }
    void TearDown() override
    {
        Util::Path::OverrideModuleFolder(L"");
        Util::Path::SetIsKoIMChannel(false);
        Util::Path::SetKoIsPrivate(false);
        DropTable();
    }
    km::test::TempDir m_dir;
};

} // namespace

TEST_F(ServerConfigFixture, TableBySwitches)
{
    struct Case {
        bool im, priv;
        const wchar_t* wssPath;
    } cases[] = {{false, false, L"/v1/ws"}, {false, true, L"/v1/ws"}, {true, false, L"/v2/ws"}};
    for (const auto& c : cases) {
        DropTable();
        Util::Path::SetIsKoIMChannel(c.im);
        Util::Path::SetKoIsPrivate(c.priv);
        const CStringW wss = Helper::GetWssUrl();
        EXPECT_EQ(0, wss.Find(L"wss://"));
        EXPECT_EQ(wss.GetLength() - 6, wss.Find(c.wssPath));
        EXPECT_EQ(0, Helper::GetHttpUrl().Find(L"https://"));
        EXPECT_TRUE(Helper::GetWwwUrl().IsEmpty());
        EXPECT_TRUE(Helper::GetAdminUrl().IsEmpty());
    }
    DropTable();
    Util::Path::SetIsKoIMChannel(true);
    Util::Path::SetKoIsPrivate(true);
    SetPrivateHttpIpAndPort(L"10.0.0.1:8443");
    SetPrivateWssIpAndPort(L"10.0.0.2:9443");
    EXPECT_EQ(CStringW(L"https://10.0.0.1:8443"), Helper::GetHttpUrl());
    EXPECT_EQ(CStringW(L"wss://10.0.0.2:9443/v2/ws"), Helper::GetWssUrl());
    SetPrivateHttpIpAndPort(L"10.9.9.9:1");
    EXPECT_EQ(CStringW(L"https://10.0.0.1:8443"), Helper::GetHttpUrl()) << "built once";

    ServerConfigLine line;
    for (int t : {3, 4, 5, 9})
        EXPECT_EQ(0, GetServerConfigByType(static_cast<ServerConfigType>(t), line)) << t;
    EXPECT_EQ(1, GetServerConfigByType(ServerConfigDefault, line));
    EXPECT_STREQ(L"invalid", TypeName(static_cast<ServerConfigType>(9)));
}

TEST_F(ServerConfigFixture, UpdatesAreTrimmedDefaultedAndSaved)
{
    ServerConfigLine def;
    ASSERT_EQ(1, GetServerConfigByType(ServerConfigDefault, def));
    CStringW upper = def.wss_url;
    upper.MakeUpper();
    EXPECT_EQ(0, UpdateServerConfig(ServerConfigCurrent, nullptr, upper.GetString(), L"", nullptr))
        << "a change of letter case only is no change";
    const std::wstring ini = (Util::Path::GetDataFolder(0) + L"/ServerConfig.ini").str();
    wchar_t buf[260] = {};
    EXPECT_EQ(0u, GetPrivateProfileStringW(L"current", L"http_url", L"", buf, 260, ini.c_str()));

    EXPECT_EQ(1, UpdateServerConfig(ServerConfigCurrent, L"  https://other.example ", nullptr, L"https://www", nullptr));
    EXPECT_EQ(CStringW(L"https://other.example"), Helper::GetHttpUrl());
    EXPECT_EQ(CStringW(L"https://www"), Helper::GetWwwUrl());
    GetPrivateProfileStringW(L"current", L"http_url", L"", buf, 260, ini.c_str());
    EXPECT_STREQ(L"https://other.example", buf);
    GetPrivateProfileStringW(L"current", L"wss_url", L"", buf, 260, ini.c_str());
    EXPECT_EQ(def.wss_url, CStringW(buf));

    EXPECT_EQ(1, UpdateServerConfig(ServerConfigCurrent, L"  ", nullptr, L"https://www", nullptr));
    EXPECT_EQ(def.http_url, Helper::GetHttpUrl()) << "blanks restore the default";
    EXPECT_EQ(0, UpdateServerConfig(ServerConfigTim, L"https://x", nullptr, nullptr, nullptr));
}
