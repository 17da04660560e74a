/*
 * Checks the cache of the signed-in user: identity, values kept in memory or stored, options in
 * INI files, and the picture files kept per user and enterprise. The cached user id and the
 * current id of the path module are separate states. The first decides whose values are read and
 * the second decides which folder holds the INI files, so tests that change user may have to set
 * both. Each test runs in temporary folders and clears the cache before and after.
 */
#include <Service/serviceevent.h>
#include <Service/usercache.h>

#include "user/headpicname.h"

#include <Common/path.h>
#include <Common/xdata/xdatautil.h>
#include <Common/overrides.h>
#include <Store/profilestore.h>
#include <platform/ini.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace Aux::UserCache;

// Widens byte by byte, which is right for ASCII alone; the paths and ids used here are ASCII.
std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}
// The reverse of W, with the same limit: a character beyond one byte would be cut.
std::string N(const CString& s)
{
    const std::wstring w = s.GetString();
    return std::string(w.begin(), w.end());
}

class UserCacheTest : public ::testing::Test {
protected:
    // The folder is redirected before any id is set, so that nothing is written to the real one.
    // ClearUser comes before SetUserID because it also drops the cached id.
    void SetUp() override
    {
        Util::Path::OverrideModuleFolder(W(m_dir.path()));
        Util::Path::SetCurrentUID(L"1001");
        Util::Path::SetCurrentUIDInt(1001);
        ClearUser();
        SetUserID(L"1001", 0);
    }
    // The cache and the redirected folder belong to the whole process, so both are put back for
    // the tests that follow.
    void TearDown() override
    {
        DoExit();
        ClearUser();
        Util::Path::OverrideModuleFolder(L"");
    }
    // Follows the path module's current id, so the result changes after SetCurrentUID and must be
    // asked for again.
    std::string userFolder() { return N(Util::Path::GetUserFolder(1)); }

    km::test::TempHome m_home;
    km::test::TempDir m_dir;
};

TEST_F(UserCacheTest, IdentityRules)
{
    EXPECT_EQ(GetGuest(), 0);
    SetUserID(L"", 1); // keeps the id, turns the guest flag on
    EXPECT_EQ(N(GetUserIDStr()), "1001");
    EXPECT_EQ(GetGuest(), 1);
    ClearUser();
    // ClearUser empties the cached id but leaves the path module's current id alone.
    EXPECT_NE(Util::Path::GetCurrentUID(), 0u);
    EXPECT_EQ(GetUserID(), 0u);
    // Without a cached id there is nobody to mark as guest, so the flag stays off.
    SetUserID(L"", 1);
    EXPECT_EQ(GetGuest(), 0) << "no id cached";
}

TEST_F(UserCacheTest, GuestValuesStayInMemoryAndOthersGoToTheStore)
{
    SetToken(L"member-token");
    SetUserName(L"老师");
    EXPECT_EQ(N(GetToken()), "member-token");
    IXData* item = nullptr;
    // The item comes with a reference that the caller has to release, here and in the guest check
    // below.
    ASSERT_EQ(Aux::Profile::Global::GetLoginItem(L"1001", &item, 0), 1);
    CString stored;
    Util::XData::GetIXDataStr(item, L"token", stored);
    item->Release();
    EXPECT_EQ(N(stored), "member-token");

    SetUserID(L"2002", 1);
    SetToken(L"guest-token");
    SetUserHeadURL(L"https://h/x.png");
    EXPECT_EQ(N(GetToken()), "guest-token");
    // A guest cannot have an enterprise: the setters return 0 and the value stays empty.
    EXPECT_EQ(SetCurCorpID(5), 0);
    EXPECT_EQ(SetCurCorpName(L"c"), 0);
    EXPECT_TRUE(GetCurCorpName().IsEmpty());
    ASSERT_EQ(Aux::Profile::Global::GetLoginItem(L"2002", &item, 0), 1);
    EXPECT_FALSE(Util::XData::GetIXDataStr(item, L"token", stored)) << "a guest's token is not stored";
    item->Release();
    // The same id, now as a member, can store the enterprise, so it is the guest flag that decides
    // and not the id.
    SetUserID(L"2002", 0);
    EXPECT_EQ(SetCurCorpID(5), 1);
    EXPECT_EQ(GetCurCorpID(), 5u);
}

TEST_F(UserCacheTest, PhoneRegionCategoryAndOptions)
{
    // The region is 86 while none has been set. After ClearUser below there is no default either,
    // and the full number is empty and not a lone plus sign.
    EXPECT_EQ(N(GetUserPhoneRegion()), "86");
    SetUserPhone(L"13800000000");
    EXPECT_EQ(N(GetUserPhoneFull()), "+86 13800000000");
    SetUserPhoneRegion(L"852");
    EXPECT_EQ(N(GetUserPhoneFull()), "+852 13800000000");
    ClearUser();
    EXPECT_TRUE(GetUserPhoneRegion().IsEmpty());
    EXPECT_EQ(N(GetUserPhoneFull()), "");
    SetUserID(L"1001", 0);

    SetCategory(2);
    EXPECT_EQ(GetCategory(), 2u);
    wchar_t value[32] = {};
    GetPrivateProfileStringW(L"industry", L"value", L"", value, 32, W(userFolder() + "/config.ini").c_str());
    EXPECT_EQ(std::wstring(value), L"edu");
    // Without a readable member the INI value decides, case-sensitively.
    SetUserID(L"3003", 0);
    // SetUserID changed the cached user alone; this moves the folder as well, so that the INI file
    // written next is the one GetCategory reads.
    Util::Path::SetCurrentUID(L"3003");
    const std::string ini3 = userFolder() + "/config.ini";
    // SetCategory(2) wrote "edu" above. "Edu" is not taken for it and gives 0, while "other" gives
    // 1.
    WritePrivateProfileStringW(L"industry", L"value", L"Edu", W(ini3).c_str());
    EXPECT_EQ(GetCategory(), 0u);
    WritePrivateProfileStringW(L"industry", L"value", L"other", W(ini3).c_str());
    EXPECT_EQ(GetCategory(), 1u);

    EXPECT_EQ(SetUserOptionBOOL(L"sound", 0), 1);
    EXPECT_EQ(GetUserOptionBOOL(L"sound", 1), 0);
    // The word TRUE is understood as 1, besides the number that SetUserOptionBOOL writes.
    WritePrivateProfileStringW(L"options", L"video", L"TRUE", W(ini3).c_str());
    EXPECT_EQ(GetUserOptionBOOL(L"video", 0), 1);
    EXPECT_EQ(N(GetUserOption(L"absent", nullptr)), "");
    EXPECT_EQ(SetLastVersion(L"3.2"), 1);
    EXPECT_EQ(N(GetLastVersion()), "3.2");
}

TEST_F(UserCacheTest, RecordPathFallsBackAndNullRemovesTheKey)
{
    EXPECT_EQ(N(GetRecordPath()), N(Util::Path::GetDataFolder(0)) + "/record");
    // The path is normalised when set: the double slash is merged, "a/.." cancels out and the
    // trailing slash goes, which leaves rec/b.
    SetRecordPath(W(m_dir.path() + "/rec//a/../b/").c_str());
    EXPECT_EQ(N(GetRecordPath()), m_dir.path() + "/rec/b");
    SetRecordPath(nullptr);
    wchar_t value[8] = {};
    GetPrivateProfileStringW(L"Record", L"SavePath", L"<none>", value, 8, W(userFolder() + "/record.ini").c_str());
    EXPECT_EQ(std::wstring(value), L"<none>");
    EXPECT_EQ(N(GetRecordPath()), N(Util::Path::GetDataFolder(0)) + "/record");
}

TEST(HeadPicName, HashOfTheWholeUrlWithAKnownExtension)
{
    // The extension comes from the last part of the path, without the query and in lower case. An
    // unknown one such as .exe is left out, and so is a missing one.
    const struct {
        const wchar_t* url;
        const char* ext;
    } cases[] = {
        {L"https://h/a/b/face.png?v=3", ".png"},
        {L"https://h/a/b/face.JPG", ".jpg"},
        {L"https://h/x/..\\..\\evil.exe", ""},
        {L"https://h/x/../../face", ""},
        {L"noslash", ""},
    };
    for (const auto& c : cases) {
        const std::string name = N(Service::HeadPicFileName(17, c.url));
        EXPECT_EQ(name.rfind("17_", 0), 0u) << name;
        EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name;
        // "17_" takes 3 characters and the hash 32, so the extension starts at index 35. For
        // ".png" the whole name has 39.
        EXPECT_EQ(name.size(), 3 + 32 + std::string(c.ext).size()) << name;
        EXPECT_EQ(name.substr(35), c.ext);
    }
    // Two URLs with the same last part never share a file.
    EXPECT_NE(N(Service::HeadPicFileName(1, L"https://a/x/face.png")),
              N(Service::HeadPicFileName(1, L"https://b/y/face.png")));
}

TEST_F(UserCacheTest, HeadCheckKeepsOneFilePerUserAndNeverDeletesOutsideTheFolder)
{
    const std::string pics = N(Util::Path::GetUserPicFolder());
    const CString url = L"https://h/a/face.png";
    const std::string expected = pics + "/" + N(Service::HeadPicFileName(42, url));
    CString path = L"unchanged";
    // Nothing is on disk and nothing is remembered for user 42, so the caller's path stays as it
    // was.
    EXPECT_EQ(IsExistUserHead(42, url, path), 0);
    EXPECT_EQ(N(path), "unchanged");

    km::test::writeFile(pics + "/42_old.png", "old");
    // The name starts with 42 but not with "42_". It belongs to user 420 and must survive the
    // clean-up of user 42.
    km::test::writeFile(pics + "/420_other.png", "other user");
    km::test::writeFile(expected, "new");
    // Finding the current file also removes the user's older ones, so the check changes the
    // folder.
    EXPECT_EQ(IsExistUserHead(42, url, path), 1);
    EXPECT_EQ(N(path), expected);
    EXPECT_FALSE(fs::exists(pics + "/42_old.png"));
    EXPECT_TRUE(fs::exists(pics + "/420_other.png"));

    // A download result outside the folder is recorded but never deleted.
    const std::string outside = m_dir.path() + "/keep.png";
    km::test::writeFile(outside, "x");
    ServiceEvent::UpdatePicture().emit(0, UniKey(E_KEY_USERHEAD, 7), W(outside).c_str());
    // The second result replaces the remembered path. The file it replaces lies outside the
    // picture folder, so it has to stay.
    ServiceEvent::UpdatePicture().emit(0, UniKey(E_KEY_USERHEAD, 7), W(pics + "/7_new.png").c_str());
    EXPECT_TRUE(fs::exists(outside));
    // The remembered path answers a check whose file is missing.
    path = L"";
    // The return value is 0 because the file for this URL is missing, yet path is filled with the
    // remembered one. Callers have to look at both.
    EXPECT_EQ(IsExistUserHead(7, L"https://h/other.png", path), 0);
    EXPECT_EQ(N(path), pics + "/7_new.png");

    DoExit();
    // A second exit in a row must do no harm.
    DoExit();
    path = L"";
    EXPECT_EQ(IsExistUserHead(7, L"https://h/other.png", path), 0);
    EXPECT_TRUE(path.IsEmpty()) << "a fresh, empty index";
}

// No URL is given here, so the file is found by the "9_" in front of its name. The 32 letters fill
// the place of the hash.
TEST_F(UserCacheTest, LogoCheckFindsAFileOfTheEnterprise)
{
    const std::string logos = N(Util::Path::GetCorpPicFolder());
    CString path;
    EXPECT_EQ(IsExistCorpLogo(uint64_t{9}, path), 0);
    km::test::writeFile(logos + "/9_" + std::string(32, 'a') + ".png", "logo");
    EXPECT_EQ(IsExistCorpLogo(uint64_t{9}, path), 1);
    EXPECT_EQ(N(path), logos + "/9_" + std::string(32, 'a') + ".png");
}

} // namespace
