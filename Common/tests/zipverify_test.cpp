/*
 * Checks email shape, the update-service calls and zip packing. The packing test builds a small
 * folder tree in a temporary directory, packs it through a zip handle and closes the handle. It
 * then reads the archive back with minizip's own reader, so the result is judged independently of
 * the packing code. Refused calls are mixed in with the good ones to show that they leave the
 * archive usable.
 */
#include "Common/zipverify.h"
#include "Common/wformat.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <minizip/unzip.h>

#include <algorithm>
#include <filesystem>

namespace {

std::wstring W(const std::string& s) { return Util::Format::Utf8ToWide(s); }

// Entry names and contents of an archive, read back with minizip's reader.
std::vector<std::pair<std::string, std::string>> readZip(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> out;
    // An archive that cannot be opened gives an empty list, which then fails the comparison with
    // the expected entries.
    unzFile z = unzOpen64(path.c_str());
    if (!z)
        return out;
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        // minizip terminates the name only when it fits with room to spare; the short names used
        // here do.
        char name[512];
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string data;
        if (unzOpenCurrentFile(z) == UNZ_OK) {
            char buf[4096];
            int n;
            // A positive result is a number of bytes; 0 marks the end of the entry and a negative
            // value an error, and both end the loop. Folder entries yield no bytes and keep empty
            // data.
            while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
                data.append(buf, static_cast<size_t>(n));
            unzCloseCurrentFile(z);
        }
        out.emplace_back(name, data);
    }
    unzClose(z);
    // Sorting makes the comparison independent of the order in which the folder walk finds the
    // files.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// A result of 1 means invalid. The rows need text before the @ and a dot after it with something
// following: "first.last@localhost" fails because its only dot comes before the @.
TEST(EmailShape, Table)
{
    const struct {
        const wchar_t* text;
        int invalid;
    } table[] = {
        {L"name@example.com", 0},
        {L"first.last@example.com", 0},
        {L"a@b.c", 0},
        {L"a@mail.example.org", 0},
        {L"@example.com", 1},
        {L"name@example.", 1},
        {L"name@example", 1},
        {L"name.example.com", 1},
        {L"", 1},
        {L"first.last@localhost", 1},
    };
    for (const auto& row : table)
        EXPECT_EQ(row.invalid, Util::Verify::InvalidEmail(row.text)) << Util::Format::WideToUtf8(row.text);
}

TEST(UpdateService, NotAvailableHere)
{
    // The value 77 must survive the call, which shows that the state is left alone when 0 is
    // returned.
    uint32_t state = 77;
    EXPECT_EQ(0, Util::WinUpdateService::StartWinUpdateService(state));
    EXPECT_EQ(77u, state);
    Util::WinUpdateService::StopWinUpdateService();
    Util::Tools::IntallWindowsPack(CStringW(L"/tmp/x.msu"));
}

TEST(ZipPacking, FolderWalkWithMask)
{
    km::test::TempDir dir;
    const std::string src = dir.file("src");
    // The mask applies to folder names too: sub.log matches and is entered, while other is skipped
    // along with the matching w.log inside it.
    std::filesystem::create_directories(src + "/sub.log");
    std::filesystem::create_directories(src + "/other");
    km::test::writeFile(src + "/x.log", "first log");
    km::test::writeFile(src + "/y.LOG", "upper case extension");
    km::test::writeFile(src + "/.hidden.log", "hidden");
    km::test::writeFile(src + "/notes.txt", "not matching");
    km::test::writeFile(src + "/sub.log/z.log", "nested");
    km::test::writeFile(src + "/other/w.log", "folder name does not match");

    const std::string zipPath = dir.file("out.zip");
    Util::Zip::ZipHandle z = Util::Zip::CreateZipFile(W(zipPath));
    ASSERT_NE(nullptr, z);
    EXPECT_EQ(0u, Util::Zip::AddSourceFolder(z, L"Logs", W(src), L"*.log"));
    // A relative source folder is refused with the open error, and the handle stays usable for the
    // adds that follow.
    EXPECT_EQ(Util::Zip::kZipErrOpen, Util::Zip::AddSourceFolder(z, L"Logs", L"relative", L"*.log"));
    EXPECT_EQ(0u, Util::Zip::AddSourceFile(z, L"single.txt", W(src + "/notes.txt")));
    EXPECT_EQ(Util::Zip::kZipErrOpen, Util::Zip::AddSourceFile(z, L"missing", W(src + "/missing")));
    // Closing must come before reading back, since the archive's central directory is written at
    // that point.
    EXPECT_EQ(0u, Util::Zip::CloseZipFile(z));

    const auto entries = readZip(zipPath);
    // Listed in byte order to match the sorted result, so the capital L precedes the small s. The
    // hidden file is absent despite its matching extension, y.LOG matches regardless of case, and
    // the folder has its own entry ending in a slash.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Logs/sub.log/", ""},
        {"Logs/sub.log/z.log", "nested"},
        {"Logs/x.log", "first log"},
        {"Logs/y.LOG", "upper case extension"},
        {"single.txt", "not matching"},
    };
    EXPECT_EQ(want, entries);
    // Missing parent folders are not created; the caller gets a null handle.
    EXPECT_EQ(nullptr, Util::Zip::CreateZipFile(W(dir.file("no/such/folder/out.zip"))));
}
