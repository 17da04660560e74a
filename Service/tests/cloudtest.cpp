/*
 * Sets up and takes down the local cloud that service tests run against. StartCloud starts the
 * server, stores a board session, and only then points the configuration at the private folder and
 * starts the HTTPS library. TearDown undoes the process-wide overrides, so the next test does not
 * inherit them.
 */
#include "cloudtest.h"

#include <Service/usercache.h>

#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/tickcount.h>
#include <Common/overrides.h>
#include <HttpsCom/httpsrequest.h>

#include <fstream>

namespace servicetest {

namespace {
uint64_t DrivenTick()
{
    return Clock().now();
}
} // namespace

km::test::FakeClock& Clock()
{
    static km::test::FakeClock clock(1000000);
    return clock;
}

void CloudTest::StartCloud(const std::string& token, const std::string& user, bool drivenClock, bool guest)
{
    m_driven = drivenClock;
    if (drivenClock)
        Util::Tick::OverrideTickSource(DrivenTick);
    ASSERT_TRUE(m_server.start());
    m_script = std::make_unique<localcloud::LocalCloudScript>();
    ASSERT_TRUE(m_script->ok());
    Json::Value session;
    session["user_id"] = user;
    ASSERT_TRUE(m_script->put("boardtoken", token, session));
    Util::Path::OverrideModuleFolder(Folder());
    // Drops the table so that values read under the former folder are not kept after the switch.
    ServerConfig::DropTable();
    Util::HttpsRequest::DoInit();
    if (guest) {
        Aux::UserCache::SetUserID(CString(std::wstring(user.begin(), user.end()).c_str()), 1);
        Aux::UserCache::SetToken(CString(std::wstring(token.begin(), token.end()).c_str()));
    }
}

void CloudTest::TearDown()
{
    Aux::UserCache::ClearUser();
    Util::Path::OverrideModuleFolder(L"");
    ServerConfig::DropTable();
    if (m_driven)
        Util::Tick::OverrideTickSource(nullptr);
}

std::wstring CloudTest::MakeFile(const std::string& name, size_t size, std::string* content)
{
    const std::string path = m_dir.path() + "/" + name;
    std::string bytes(size, '\0');
    // A fixed pattern, so content can be compared byte for byte: index 0 gives 7, index 1 gives
    // 38, and index 9 gives 286 & 0xFF = 30.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    std::ofstream(path, std::ios::binary) << bytes;
    if (content)
        *content = bytes;
    return std::wstring(path.begin(), path.end());
}

} // namespace servicetest
