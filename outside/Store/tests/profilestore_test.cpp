/*
 * Exercises the profile store through its public calls, with a temporary home per test so that its
 * files land in that home's Store folder. An item is fetched by user id, changed through the XData
 * helpers and released; Flush or DoExit then writes it. Moving to a second home and back makes the
 * store read its file again, so later checks see what is on disk and not what was in memory.
 */
#include <Store/profilestore.h>

#include <Common/xdata/xdatautil.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Passes the call's result out through found, so a caller can tell a refused store (0) from an
// item that has no token yet (1 and an empty string).
CString ReadToken(const wchar_t* uid, int* found)
{
    IXData* item = nullptr;
    *found = Aux::Profile::Global::GetLoginItem(uid, &item, 0);
    if (!*found)
        return CString();
    CString token;
    Util::XData::GetIXDataStr(item, L"token", token);
    item->Release();
    return token;
}

// Gives the permission bits alone, or -1 when stat fails, so a missing file cannot compare equal
// to 0600.
int Mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(ProfileStore, ItemsPersistEncryptedUnderAPrivateKey)
{
    km::test::TempHome home;
    const std::string folder = home.path() + "/.local/share/KoMeeting/Store";
    {
        IXData* item = nullptr;
        ASSERT_EQ(Aux::Profile::Global::GetLoginItem(L"", &item, 0), 0) << "no item without an id";
        ASSERT_EQ(Aux::Profile::Global::GetLoginItem(L"1001", &item, 0), 1);
        ASSERT_TRUE(Util::XData::SetIXDataStr(item, L"token", L"secret-token-value"));
        ASSERT_TRUE(Util::XData::SetIXDataU32(item, L"Category", 2));
        item->Release();
    }
    ASSERT_EQ(Aux::Profile::Global::Flush(), 1);
    EXPECT_EQ(Mode(folder + "/login.key"), 0600);
    EXPECT_EQ(Mode(folder + "/login.store"), 0600);
    const std::string bytes = km::test::readFile(folder + "/login.store");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("secret-token"), std::string::npos);
    // The value is set as wide text, so the plain form is also searched as two-byte units: 12
    // characters, 24 bytes.
    const std::u16string wide = u"secret-token";
    EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)), std::string::npos);

    // Another home, then back: the item is read again from the file.
    {
        km::test::TempHome other;
        int found = 0;
        EXPECT_TRUE(ReadToken(L"1001", &found).IsEmpty());
        // An id unknown in this fresh home still yields an item, only without a token.
        EXPECT_EQ(found, 1);
        Aux::Profile::Global::Flush();
    }
    int found = 0;
    EXPECT_EQ(std::wstring(ReadToken(L"1001", &found).GetString()), L"secret-token-value");
}

TEST(ProfileStore, AStoreThatCannotBeOpenedIsRefusedAndKept)
{
    km::test::TempHome home;
    const std::string folder = home.path() + "/.local/share/KoMeeting/Store";
    {
        IXData* item = nullptr;
        ASSERT_EQ(Aux::Profile::Global::GetLoginItem(L"7", &item, 0), 1);
        Util::XData::SetIXDataStr(item, L"name", L"x");
        item->Release();
        ASSERT_EQ(Aux::Profile::Global::Flush(), 1);
    }
    const std::string before = km::test::readFile(folder + "/login.store");
    // Another key: the file cannot be decrypted.
    {
        km::test::TempHome other; // forces a reload on return
        int found = 0;
        ReadToken(L"7", &found);
    }
    km::test::writeFile(folder + "/login.key", std::string(64, 'a'));
    // Starts at 1 so that the 0 expected below must come from the call.
    int found = 1;
    ReadToken(L"7", &found);
    EXPECT_EQ(found, 0);
    // With the store refused, Flush must leave the old file byte for byte as it was.
    Aux::Profile::Global::Flush();
    EXPECT_EQ(km::test::readFile(folder + "/login.store"), before);
}

TEST(ProfileStore, LoginRegistrationAndExit)
{
    km::test::TempHome home;
    EXPECT_EQ(Aux::Init::Reg2FS_PreLogin(), 1);
    EXPECT_EQ(Aux::Init::Reg2FS_PostLogin(L"", 1), 0);
    EXPECT_EQ(Aux::Init::Reg2FS_PostLogin(L"1001", 77), 1);
    IXData* item = nullptr;
    ASSERT_EQ(Aux::Profile::Global::GetLoginItem(L"1001", &item, 1), 1);
    Util::XData::SetIXDataStr(item, L"token", L"t-1");
    item->Release();
    Aux::Profile::DoExit(); // stores the change and closes
    // A second exit in a row must be harmless, and the read below must open the store again.
    Aux::Profile::DoExit();
    int found = 0;
    EXPECT_EQ(std::wstring(ReadToken(L"1001", &found).GetString()), L"t-1");
    EXPECT_EQ(found, 1);
}

} // namespace
