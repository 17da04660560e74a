#include "Common/path.h"
#include "Common/wformat.h"
#include "Common/overrides.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Util::Path;
namespace fs = std::filesystem;

namespace {

std::string N(const CStringW& s) { return Util::Format::WideToUtf8(s.str()); }
std::wstring W(const std::string& s) { return Util::Format::Utf8ToWide(s); }

// Module folder and home in private temp folders; session values reset.
class PathFixture : public testing::Test {
protected:
    void SetUp() override
    {
        OverrideModuleFolder(W(m_module.path()));
        SetIsKoChatStart(false);
    }
    void TearDown() override
    {
        OverrideModuleFolder(L"");
        SetIsKoChatStart(false);
        OverrideShellLauncher(nullptr);
    }
    km::test::TempHome m_home;
    km::test::TempDir m_module;
};

} // namespace

TEST(PathText, StdFilePathTable)
{
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } table[] = {
        {L"C:/a/./b//c/../d", L"C:/a/b/d"},
        {L"C:\\a\\.\\b\\\\c\\..\\d", L"C:/a/b/d"},
        {L"x/../y", L"x/../y"},
        {L"/a/b/../../c", L"/c"},
        {L"a///b", L"a//b"},
        {L"/a/./b", L"/a/b"},
        {L"", L""},
    };
    for (const auto& row : table)
        EXPECT_EQ(CStringW(row.out), StdFilePath(row.in)) << N(row.in);
}

TEST(PathText, NamePartsAndSplitting)
{
    EXPECT_EQ(CStringW(L"report.tar"), GetFileName(L"/dir/report.tar.gz"));
    EXPECT_EQ(CStringW(L".gz"), GetFileExt(L"/dir/report.tar.gz"));
    EXPECT_EQ(CStringW(L"report.tar.gz"), GetFileNameWithExt(L"/dir/report.tar.gz"));
    EXPECT_EQ(CStringW(L""), GetFileName(L"report.txt")) << "no separator, no name";
    EXPECT_EQ(CStringW(L""), GetFileExt(L"/dir/noext"));
    EXPECT_EQ(CStringW(L"/dir"), GetParentDirPath(L"/dir/f"));
    EXPECT_EQ(CStringW(L"f"), GetParentDirName(L"/dir/f"));
    EXPECT_EQ(CStringW(L"/dir"), StandardFilePath(L"/dir/"));

    CStringW first, rest(L"keep");
    EXPECT_EQ(1, ExtractCurrentPath(L"a/b/c", first, rest));
    EXPECT_EQ(CStringW(L"a"), first);
    EXPECT_EQ(CStringW(L"b/c"), rest);
    rest = L"keep";
    EXPECT_EQ(1, ExtractCurrentPath(L"a/", first, rest));
    EXPECT_EQ(CStringW(L"keep"), rest) << "nothing after the separator leaves rest alone";

    const struct {
        const wchar_t* text;
        const wchar_t* sep;
        std::vector<std::wstring> pieces;
    } splits[] = {
        {L"a,,b,", L",", {L"a", L"b"}},
        {L",a", L",", {L"a"}},
        {L"a--b----c", L"--", {L"a", L"b", L"c"}},
        {L"abc", L"", {}},
        {L"", L",", {}},
    };
    for (const auto& row : splits) {
        std::list<CStringW> out{CStringW(L"stale")};
        EXPECT_EQ(static_cast<int>(row.pieces.size()), SplitString(row.text, row.sep, out));
        std::vector<std::wstring> got;
        for (const auto& p : out)
            got.push_back(p.str());
        EXPECT_EQ(row.pieces, got) << N(row.text);
    }

    EXPECT_EQ(CStringW(L"a_b_c"), EscapeFileName(L"a/b:c", L"/:", L'_'));
    EXPECT_EQ(CStringW(L"abc"), EscapeFileName(L"a/b:c", L"/:", 0));
    EXPECT_EQ(CStringW(L"a/b"), EscapeFileName(L"a/b", L"", L'_'));
    EXPECT_EQ(CStringW(L""), EscapeFileName(nullptr, L"/", L'_'));

    CStringW value(L"untouched");
    EXPECT_EQ(0, GetCmdLineValue({L"-x", L"-y"}, L"uid=", value));
    EXPECT_EQ(CStringW(L"untouched"), value);
    EXPECT_EQ(1, GetCmdLineValue({L"-x", L"--uid=42", L"uid=7"}, L"uid=", value));
    EXPECT_EQ(CStringW(L"42"), value);
    EXPECT_EQ(1, GetCmdLineValue({L"AutoStart"}, L"AutoStart", value));
    EXPECT_EQ(CStringW(L""), value);
}

TEST(PathText, ThumbnailSizes)
{
    const struct {
        uint32_t w, h, outW, outH;
        bool changed;
    } table[] = {
        {200, 150, 200, 150, false}, {300, 300, 300, 300, false}, {1000, 500, 300, 150, true},
        {500, 1000, 150, 300, true}, {640, 640, 300, 300, true},  {325, 117, 300, 109, true},
        {301, 10, 300, 10, true},
    };
    for (const auto& row : table) {
        uint32_t w = row.w, h = row.h;
        const CStringW url = GetWhiteBoardThumbUrl(L"https://oss/x.png", w, h);
        EXPECT_EQ(row.outW, w) << row.w << "x" << row.h;
        EXPECT_EQ(row.outH, h) << row.w << "x" << row.h;
        EXPECT_EQ(row.changed ? CStringW(L"https://oss/x.png?x-oss-process=image/resize,l_300")
                              : CStringW(L"https://oss/x.png"),
                  url);
    }
    // A signed link keeps its query; the resize joins it.
    uint32_t w = 1000, h = 500;
    EXPECT_EQ(CStringW(L"https://oss/x.png?expires=9&sig=ab&x-oss-process=image/resize,l_300"),
              GetWhiteBoardThumbUrl(L"https://oss/x.png?expires=9&sig=ab", w, h));
}

TEST_F(PathFixture, SessionValuesAndUserFolders)
{
    const std::string module = m_module.path();
    EXPECT_EQ(CStringW(W(module + "/Log/WhiteBoard")), GetLogFolder(0));
    EXPECT_EQ(CStringW(W(module + "/user_data/WhiteBoard")), GetDataFolder(0));
    if (GetCurrentUIDStr().IsEmpty()) {
        EXPECT_EQ(0, SetRoomCode(L"room"));
        EXPECT_EQ(CStringW(W(module + "/user_data/WhiteBoard/")), GetUserFolder(0)) << "a lone separator";
    }
    EXPECT_EQ(0, SetCurrentUID(L""));
    ASSERT_EQ(1, SetCurrentUID(L"u100"));
    EXPECT_EQ(1, SetRoomCode(L"room"));
    EXPECT_EQ(CStringW(L"room"), GetRoomCode());
    EXPECT_EQ(1, SetCurrentUIDInt(77));
    EXPECT_EQ(0, SetCurrentUIDInt(0));
    EXPECT_EQ(77u, GetCurrentUID());

    const std::string user = module + "/user_data/WhiteBoard/u100";
    EXPECT_FALSE(fs::exists(user));
    EXPECT_EQ(CStringW(W(user + "/UserPic")), GetUserPicFolder());
    EXPECT_TRUE(fs::is_directory(user + "/UserPic")) << "an always getter creates its folder";
    EXPECT_EQ(CStringW(W(user + "/Material")), GetUserMaterialPath(0));
    EXPECT_FALSE(fs::exists(user + "/Material")) << "on request, not asked";
    EXPECT_EQ(CStringW(W(user + "/Course/12/MP4")), GetMP4FilePath(12));
    EXPECT_EQ(W(user + "/Material/5/3.jpg"), GetMaterialFilePath(5, 3));
    EXPECT_EQ(CStringW(W(user + "/WhiteBoard/9/2_thumb.jpg")), GetWhiteBoardThumbPath(9, 2));
    EXPECT_EQ(CStringW(L""), GetMP4CfgPath(L""));
    EXPECT_FALSE(fs::exists(user + "/Record"));

    // Outside text stays one component inside its folder.
    EXPECT_EQ(W(user + "/Image/pic.png"), GetCommonFilePath(L"C:\\remote\\pic.png"));
    EXPECT_EQ(W(user + "/Image/__"), GetCommonFilePath(L"a/.."));
    EXPECT_EQ(CStringW(W(user + "/FileConver/.._.._etc")), GetUserConverFolder(L"../../etc"));
    EXPECT_EQ(CStringW(W(user + "/Record/__")), GetMP4CfgPath(L".."));
    SetCurrentUID(L"../../evil");
    EXPECT_EQ(CStringW(W(module + "/user_data/WhiteBoard/.._.._evil")), GetUserFolder(0));
    SetCurrentUID(L"u100");

    SetPeerNickNameUtf8("\xE5\xBC\xA0\xE4\xB8\x89", 5);
    EXPECT_EQ(L"\x5F20\x4E09", GetPeerNickNameW(5));
    EXPECT_EQ("", GetPeerNickNameUtf8(6));
    SetExeFolder(L"/opt//app/./bin");
    EXPECT_EQ(CStringW(L"/opt/app/bin"), GetExeFolder());
    EXPECT_EQ(CStringW(L"/opt/app"), GetInstallFolder());
    EXPECT_EQ(CStringW(L"/opt/app/Config"), GetCfgFolder());
}

TEST_F(PathFixture, ChatStartMovesLogAndDataOnly)
{
    SetExeFolder(L"/opt/app/bin");
    const CStringW cfg = GetCfgFolder();
    SetIsKoChatStart(true);
    const std::string roaming = Util::Format::WideToUtf8(GetRoamingAppDataFolder());
    ASSERT_FALSE(roaming.empty());
    EXPECT_EQ(CStringW(W(roaming + "/KoChatMeeting/Log/WhiteBoard")), GetLogFolder(0));
    EXPECT_EQ(CStringW(W(roaming + "/KoChatMeeting/user_data/WhiteBoard")), GetDataFolder(1));
    EXPECT_TRUE(fs::is_directory(roaming + "/KoChatMeeting/user_data/WhiteBoard"));
    EXPECT_EQ(cfg, GetCfgFolder());
}

TEST_F(PathFixture, ShellHelpersOpenOnlyDocumentsAndNeverRecycle)
{
    std::vector<std::vector<std::wstring>> calls;
    OverrideShellLauncher([&](const std::wstring& program, const std::vector<std::wstring>& args) {
        std::vector<std::wstring> c{program};
        c.insert(c.end(), args.begin(), args.end());
        calls.push_back(c);
        return uint64_t(0);
    });
    const std::string dir = m_module.path() + "/docs";
    fs::create_directories(dir);
    km::test::writeFile(dir + "/a.PDF", "x");
    km::test::writeFile(dir + "/run.sh", "#!/bin/sh\n");
    EXPECT_EQ(0u, OpenFile(W(dir + "/a.PDF"), 0));
    EXPECT_EQ(0u, OpenFile(W(dir + "/run.sh"), 0));
    EXPECT_EQ(0u, OpenFile(W(dir + "/a.PDF"), 1));
    EXPECT_EQ(2u, OpenFile(W(dir + "/missing.pdf"), 0));
    EXPECT_EQ(0, OpenFileSelect(W(dir)));
    EXPECT_EQ(1, OpenFileSelect(W(dir + "/a.PDF")));
    const std::vector<std::vector<std::wstring>> want = {
        {L"xdg-open", W(dir + "/a.PDF")},
        {L"xdg-open", W(dir)}, // a script is never run: its folder opens
        {L"xdg-open", W(dir)},
        {L"xdg-open", W(dir)},
    };
    EXPECT_EQ(want, calls);

    EXPECT_EQ(0, DeleteFolder(W(dir), 1)) << "no recycle bin";
    EXPECT_TRUE(fs::exists(dir));
    EXPECT_EQ(1, DeleteFolder(W(dir), 0));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(0, DllRegister(L"x.dll"));
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_NE(0, CreateObjectFromDllFile(L"x", nullptr, GUID{}, GUID{}, &obj));
    EXPECT_EQ(nullptr, obj);
    EXPECT_EQ(1, FixedTimeMsgLoop(5));
}

TEST_F(PathFixture, FileTimesAndKinds)
{
    const std::string f = m_module.path() + "/f.txt";
    km::test::writeFile(f, "abc");
    SYSTEMTIME c{}, w{}, a{};
    EXPECT_EQ(1, GetFileTime(W(f), c, w, a));
    EXPECT_GE(w.wYear, 2024);
    EXPECT_EQ(0, GetFileTime(W(m_module.path()), c, w, a)) << "not for a folder";
    EXPECT_EQ(1, IsFilePath(W(f)));
    EXPECT_EQ(0, IsFilePath(W(m_module.path())));
    EXPECT_TRUE(IsRegularFile(W(f)));
    EXPECT_TRUE(IsDirectory(W(m_module.path())));
    EXPECT_TRUE(CreateParentDirectories(W(m_module.path() + "/x/y/z.txt")));
    EXPECT_TRUE(fs::is_directory(m_module.path() + "/x/y"));
}
