/*
 * Checks how Windows folder identifiers and file calls behave on XDG folders and POSIX paths. The
 * folder tests run in a temporary home and steer the lookup through environment variables and the
 * user-dirs.dirs file, then compare paths as UTF-8. The file tests work in a temporary folder,
 * where each step leaves the files the next one needs, and they check the exact Windows error code
 * after a failure. Moving a step therefore changes what later steps see.
 */
#include "platform/folders.h"
#include "platform/errors.h"
#include "platform/text.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using platform::KnownFolder;

TEST(KnownFolders, MapToXdgFoldersThroughOneTable)
{
    km::test::TempHome home;
    const std::string h = home.path();
    // With these variables unset, the paths below come from user-dirs.dirs or from the defaults,
    // not from the machine running the test.
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_DOWNLOAD_DIR");
    unsetenv("TMPDIR");
    km::test::writeFile(home.file(".config/user-dirs.dirs").c_str(), "");
    std::filesystem::create_directories(home.file(".config"));
    // The entries cover the forms a value can take: $HOME is expanded, an absolute path is taken
    // as it is, and a trailing slash is dropped, so "/abs/pics/" becomes "/abs/pics". Folders
    // without an entry, such as Videos, fall back to a name under the home folder.
    km::test::writeFile(home.file(".config/user-dirs.dirs"),
                        "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                        "XDG_PICTURES_DIR=\"/abs/pics/\"\n");
    struct Case {
        KnownFolder folder;
        std::string path;
    };
    const Case cases[] = {
        {KnownFolder::RoamingAppData, h + "/.config"},
        {KnownFolder::LocalAppData, h + "/.local/share"},
        {KnownFolder::ProgramData, h + "/.local/share/ProgramData"},
        {KnownFolder::Documents, h + "/Dokumente"},
        {KnownFolder::Pictures, "/abs/pics"},
        {KnownFolder::Desktop, h + "/Desktop"},
        {KnownFolder::Downloads, h + "/Downloads"},
        {KnownFolder::Videos, h + "/Videos"},
        {KnownFolder::Music, h + "/Music"},
        {KnownFolder::Temp, "/tmp"},
        {KnownFolder::Startup, h + "/.config/autostart"},
        {KnownFolder::Profile, h},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::WideToUtf8(platform::GetKnownFolderPath(c.folder)), c.path) << static_cast<int>(c.folder);

    // Downloads was already looked up above, so the new answer also shows that the first result is
    // not kept for good.
    setenv("XDG_DOWNLOAD_DIR", "/elsewhere/dl", 1);
    EXPECT_EQ(platform::WideToUtf8(platform::GetKnownFolderPath(KnownFolder::Downloads)), "/elsewhere/dl");
    unsetenv("XDG_DOWNLOAD_DIR");
    const std::string exeFolder = std::filesystem::path(platform::WideToUtf8(platform::ProgramFolder())).string();
    // ProgramFiles is the parent of the program's own folder: for a program in /opt/app it would
    // be /opt.
    EXPECT_EQ(platform::WideToUtf8(platform::GetKnownFolderPath(KnownFolder::ProgramFiles)),
              std::filesystem::path(exeFolder).parent_path().string());
}

TEST(KnownFolders, SpecialFolderPathCreatesOnRequest)
{
    km::test::TempHome home;
    wchar_t buf[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(platform::WideToUtf8(buf), home.file(".config"));
    // The folder must still be absent here, or the next call could not show that its create flag
    // made it.
    EXPECT_FALSE(std::filesystem::exists(home.file(".local/share/ProgramData")));
    // Creation can be asked for by a flag inside the folder number or, as with CSIDL_PERSONAL
    // below, by a TRUE last argument.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, FALSE));
    EXPECT_TRUE(std::filesystem::is_directory(home.file(".local/share/ProgramData")));
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_PERSONAL, TRUE));
    EXPECT_TRUE(std::filesystem::is_directory(home.file("Documents")));
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buf, 0x7777, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    wchar_t tmp[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, tmp);
    ASSERT_GT(n, 0u);
    // The returned length leaves out the terminator, so index n - 1 is the last character, and the
    // path ends in a slash.
    EXPECT_EQ(tmp[n - 1], L'/');
    wchar_t tiny[2];
    // With too little room the result is the size to allocate, terminator included, which is one
    // more than the length returned on success.
    EXPECT_EQ(GetTempPathW(2, tiny), n + 1); // the size needed
}

TEST(FileCalls, CreateMoveCopyDeleteWithWindowsErrors)
{
    km::test::TempDir dir;
    auto w = [&](const char* rel) { return platform::Utf8ToWide(dir.file(rel)); };
    EXPECT_TRUE(CreateDirectoryW(w("sub").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(w("sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // A missing parent gives PATH_NOT_FOUND, whereas a missing file in an existing folder gives
    // FILE_NOT_FOUND further down.
    EXPECT_FALSE(CreateDirectoryW(w("no/such").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(w("sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(w("none").c_str()), INVALID_FILE_ATTRIBUTES);

    km::test::writeFile(dir.file("a.txt"), "alpha");
    km::test::writeFile(dir.file(".hidden"), "h");
    EXPECT_EQ(GetFileAttributesW(w("a.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
    // The leading dot makes the file hidden; the bit is tested by mask because other attributes
    // may be set with it.
    EXPECT_TRUE(GetFileAttributesW(w(".hidden").c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(PathFileExistsW(w("a.txt").c_str()));
    EXPECT_FALSE(PathFileExistsW(w("b.txt").c_str()));

    // TRUE as last argument means fail if the target exists, so the same call succeeds once and
    // then fails.
    EXPECT_TRUE(CopyFileW(w("a.txt").c_str(), w("b.txt").c_str(), TRUE));
    EXPECT_EQ(km::test::readFile(dir.file("b.txt")), "alpha");
    EXPECT_FALSE(CopyFileW(w("a.txt").c_str(), w("b.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // New content lets the overwrite be told apart from a copy that did nothing.
    km::test::writeFile(dir.file("a.txt"), "beta");
    EXPECT_TRUE(CopyFileW(w("a.txt").c_str(), w("b.txt").c_str(), FALSE));
    EXPECT_EQ(km::test::readFile(dir.file("b.txt")), "beta");

    // A refused move leaves its source in place, which the next move needs. The error differs from
    // the copy's: ALREADY_EXISTS here, FILE_EXISTS there.
    EXPECT_FALSE(MoveFileExW(w("a.txt").c_str(), w("b.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExW(w("a.txt").c_str(), w("c.txt").c_str(), 0));
    EXPECT_TRUE(MoveFileExW(w("c.txt").c_str(), w("b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(PathFileExistsW(w("c.txt").c_str()));

    // Deleting files does not extend to folders, so sub survives until RemoveDirectoryW takes it
    // at the end.
    EXPECT_FALSE(DeleteFileW(w("sub").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFileW(w("b.txt").c_str()));
    EXPECT_FALSE(DeleteFileW(w("b.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectoryW(w("sub").c_str()));

    ULARGE_INTEGER freeBytes{}, total{};
    EXPECT_TRUE(GetDiskFreeSpaceExW(w("").c_str(), &freeBytes, &total, nullptr));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(freeBytes.QuadPart, total.QuadPart);
}

} // namespace
