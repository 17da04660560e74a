/*
 * Exercises the Windows profile calls on real files: reading, creating, changing and deleting
 * entries, and the snapshot that reads a file once. Most tests write exact bytes, make a call,
 * then compare either the answer or the whole file, so comments, line endings and order count as
 * results too. The fixture supplies a path in a temporary folder, and no file exists there until a
 * test writes one. Tests that need the config or runtime folder add a temporary home before their
 * first profile call.
 */
#include "platform/ini.h"
#include "platform/errors.h"
#include "platform/text.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using km::test::readFile;
using km::test::writeFile;

// Reads one value through the Windows call and builds the string from the returned count, so a
// wrong count shows up as a wrong text. The default "DEF" lets a missing key be told from an empty
// value. The buffer holds at most 255 characters, enough for the values used here.
std::wstring get(const std::wstring& file, const wchar_t* section, const wchar_t* key, const wchar_t* def = L"DEF")
{
    wchar_t buf[256];
    const DWORD n = GetPrivateProfileStringW(section, key, def, buf, 256, file.c_str());
    return std::wstring(buf, n);
}

class Ini : public ::testing::Test {
protected:
    km::test::TempDir dir;
    // Members are initialized in the order they are declared, so dir has to come before path and
    // path before file.
    std::string path = dir.file("settings.ini");
    std::wstring file = platform::Utf8ToWide(path);
};

// Covers matching, trimming and duplicates on one file with a byte order mark and Windows line
// endings.
TEST_F(Ini, ReadsWithTheWindowsRules)
{
    // Both name and the general section appear twice on purpose, in different case, so the cases
    // below can tell which copy is used. The last section has a UTF-8 name, key and value.
    writeFile(path, "\xEF\xBB\xBF; comment line\r\n"
                    "[General]\r\n"
                    "Name = Alice Smith \r\n"
                    "url=http://h/x?a=1&b=2\r\n"
                    "name=second\r\n"
                    "Quoted=\"  padded  \"\r\n"
                    "Single='x'\r\n"
                    "Empty=\r\n"
                    ";Hidden=1\r\n"
                    "Number=42\r\n"
                    "Negative=-3\r\n"
                    "Hex=0x1F\r\n"
                    "Junk=12abc\r\n"
                    "\r\n"
                    "[general]\r\n"
                    "Name=from duplicate section\r\n"
                    "Other=only here\r\n"
                    "[\xE4\xB8\xAD\xE6\x96\x87]\r\n"
                    "\xE9\x94\xAE=\xE5\x80\xBC\r\n");
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"General", L"Name", L"Alice Smith"},      // blanks trimmed
        {L"GENERAL", L"NAME", L"Alice Smith"},      // case-insensitive, first key wins
        {L"general", L"url", L"http://h/x?a=1&b=2"}, // '=' inside the value
        {L"General", L"Quoted", L"  padded  "},     // quotes removed, inner blanks kept
        {L"General", L"Single", L"x"},
        {L"General", L"Empty", L""},
        {L"General", L"Hidden", L"DEF"},            // a comment is no key
        {L"General", L"Other", L"DEF"},             // first section wins
        {L"General", L"Missing", L"DEF"},
        {L"Nowhere", L"Name", L"DEF"},
        {L"\u4E2D\u6587", L"\u952E", L"\u503C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get(file, c.section, c.key), c.expected)
            << platform::WideToUtf8(c.section) << "/" << platform::WideToUtf8(c.key);

    struct IntCase {
        const wchar_t* key;
        UINT expected;
    };
    // Reading stops at the first character that is no digit, so 12abc gives 12, and 0x1F is read
    // as hexadecimal 31. Text without a number gives 0, not the default; the default 7 is for a
    // missing key or an empty value. -3 comes back wrapped into an unsigned number.
    const IntCase ints[] = {{L"Number", 42}, {L"Negative", static_cast<UINT>(-3)}, {L"Hex", 31}, {L"Junk", 12},
                            {L"Name", 0},    {L"Empty", 7},                         {L"Missing", 7}};
    for (const auto& c : ints)
        EXPECT_EQ(GetPrivateProfileIntW(L"General", c.key, 7, file.c_str()), c.expected) << platform::WideToUtf8(c.key);
}

TEST_F(Ini, MissingFileGivesDefaultsWithTrailingBlanksRemoved)
{
    const std::wstring missing = platform::Utf8ToWide(dir.file("none.ini"));
    SetLastError(0);
    // The default goes through the same trimming of trailing blanks as the Windows call applies,
    // even though no file is there.
    EXPECT_EQ(get(missing, L"S", L"k", L"fallback  "), L"fallback");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(get(missing, L"S", L"k", nullptr), L"");
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"k", -5, missing.c_str()), static_cast<UINT>(-5));
    // The starting x shows that the call itself writes the empty list's zero.
    wchar_t names[16] = {L'x', L'x'};
    EXPECT_EQ(GetPrivateProfileSectionNamesW(names, 16, missing.c_str()), 0u);
    EXPECT_EQ(names[0], 0);
}

TEST_F(Ini, ShortBuffersAreCutWithTheWindowsCounts)
{
    writeFile(path, "[A]\nkey=abcdefgh\n[Bee]\n[Cee]\n");
    wchar_t buf[5];
    // Five places hold four characters and the terminator, and the count 4, one below the size, is
    // how a caller sees the cut.
    EXPECT_EQ(GetPrivateProfileStringW(L"A", L"key", L"", buf, 5, file.c_str()), 4u);
    EXPECT_STREQ(buf, L"abcd");
    wchar_t list[32];
    // Names follow each other with a zero after each: 2 + 4 + 4 = 10 for A, Bee and Cee. The extra
    // zero that closes the list is not counted, so eleven characters are compared.
    EXPECT_EQ(GetPrivateProfileSectionNamesW(list, 32, file.c_str()), 10u);
    EXPECT_EQ(std::wstring(list, 11), std::wstring(L"A\0Bee\0Cee\0\0", 11));
    wchar_t shortList[6];
    // A cut list must still end in two zeros, so six places leave four for names and the count is
    // the size minus 2.
    EXPECT_EQ(GetPrivateProfileSectionNamesW(shortList, 6, file.c_str()), 4u);
    EXPECT_EQ(shortList[4], 0);
    EXPECT_EQ(shortList[5], 0);
    wchar_t keys[16];
    // A null key asks for the section's key names, in the same zero-separated form.
    EXPECT_EQ(GetPrivateProfileStringW(L"a", nullptr, L"", keys, 16, file.c_str()), 4u);
    EXPECT_EQ(std::wstring(keys, 5), std::wstring(L"key\0\0", 5));
}

TEST_F(Ini, WritesCreateFileSectionAndKeyAndKeepTheRest)
{
    EXPECT_TRUE(WritePrivateProfileStringW(L"Net", L"Host", L"example.org", file.c_str()));
    EXPECT_EQ(readFile(path), "[Net]\nHost=example.org\n");
    // The section is found regardless of case and keeps the spelling it was created with; the
    // later write to HOST likewise changes the value and leaves "Host" as it is.
    EXPECT_TRUE(WritePrivateProfileStringW(L"net", L"Port", L"8080", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(L"UI", L"Title", L"a = b  c", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(L"NET", L"HOST", L"other", file.c_str()));
    EXPECT_EQ(readFile(path), "[Net]\nHost=other\nPort=8080\n[UI]\nTitle=a = b  c\n");
    EXPECT_EQ(get(file, L"ui", L"title"), L"a = b  c");

    // Delete a key, then a whole section.
    EXPECT_TRUE(WritePrivateProfileStringW(L"Net", L"Port", nullptr, file.c_str()));
    // Deleting a key that isn't there still succeeds and changes nothing.
    EXPECT_TRUE(WritePrivateProfileStringW(L"Net", L"Nothing", nullptr, file.c_str()));
    EXPECT_EQ(readFile(path), "[Net]\nHost=other\n[UI]\nTitle=a = b  c\n");
    // A null key removes the section's header together with its entries.
    EXPECT_TRUE(WritePrivateProfileStringW(L"net", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(readFile(path), "[UI]\nTitle=a = b  c\n");
}

TEST_F(Ini, WritesKeepCommentsLineEndingsBomAndNewKeysGoAfterTheLastEntry)
{
    // The new key goes straight after x=1, ahead of the comment and blank line that close the
    // section, and takes the CRLF ending of its neighbours.
    writeFile(path, "\xEF\xBB\xBF; top\r\n[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n");
    EXPECT_TRUE(WritePrivateProfileStringW(L"A", L"z", L"\u503C", file.c_str()));
    EXPECT_EQ(readFile(path), "\xEF\xBB\xBF; top\r\n[A]\r\nx=1\r\nz=\xE5\x80\xBC\r\n; note\r\n\r\n[B]\r\ny=2\r\n");
}

TEST_F(Ini, RefusesLineBreaksAndMissingFolders)
{
    // Written as it stands, this value would add a section and a key of its own.
    EXPECT_FALSE(WritePrivateProfileStringW(L"A", L"k", L"1\n[Evil]\nk=2", file.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The refusal comes before the file is created.
    EXPECT_FALSE(std::ifstream(path).good());
    const std::wstring nowhere = platform::Utf8ToWide(dir.file("no/such/folder.ini"));
    EXPECT_FALSE(WritePrivateProfileStringW(L"A", L"k", L"v", nowhere.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Names that would write another kind of line (or one never found again)
// are refused and leave the file as it was; the near misses are kept.
TEST_F(Ini, RefusesNamesThatWouldWriteOtherLines)
{
    writeFile(path, "[A]\nx=1\n");
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        bool refused;
    };
    // The brackets and semicolon matter by position: a key may contain them but not begin with
    // one, even after blanks, because that line would read as a header or a comment. A closing
    // bracket in a section name would end the header early, so it is refused even with a null key,
    // while an opening one is harmless.
    const Case cases[] = {
        {L"A", L"[Evil]", true},    {L"A", L"  [Evil]", true},  {L"A", L";hidden", true},
        {L"A", L" ;hidden", true},  {L"A", L"a=b", true},       {L"A]x", L"k", true},
        {L"A]", L"k", true},        {L"A]", nullptr, true},     {L"A\r", L"k", true},
        {L"A", L"k[0]", false},     {L"A", L"k;note", false},   {L"[A", L"k", false},
        {L"A;B", L"k", false},
    };
    for (const auto& c : cases) {
        // The null key needs its own text, since it can't be converted to a string.
        SCOPED_TRACE(testing::Message() << platform::WideToUtf8(c.section) << " / "
                                        << (c.key ? platform::WideToUtf8(c.key) : "(null)"));
        SetLastError(0);
        const BOOL ok = WritePrivateProfileStringW(c.section, c.key, L"v", file.c_str());
        if (c.refused) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
            EXPECT_EQ(readFile(path), "[A]\nx=1\n");
        } else {
            ASSERT_TRUE(ok);
            EXPECT_EQ(get(file, c.section, c.key), L"v"); // what is written reads back
            // Puts the starting content back so that one accepted name doesn't affect the next
            // case.
            writeFile(path, "[A]\nx=1\n");
        }
    }
}

// A writer that swaps in a new file by renaming would replace the link itself and leave the target
// unchanged.
TEST_F(Ini, WritesGoThroughLinksToTheirTarget)
{
    const std::string target = dir.file("real.ini");
    writeFile(target, "[A]\nx=1\n");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_TRUE(WritePrivateProfileStringW(L"A", L"x", L"2", file.c_str()));
    struct stat st{};
    // lstat looks at the link, whereas stat would follow it and report the target.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(target), "[A]\nx=2\n");
}

// Four threads add 25 keys each to one section. Every write has to carry over the entries already
// there, so two overlapping writers without a lock could each drop the other's key.
TEST_F(Ini, ConcurrentWritersLoseNothing)
{
    km::test::TempHome home; // the writers' lock lives in the runtime folder
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
                WritePrivateProfileStringW(L"S", key.c_str(), std::to_wstring(i).c_str(), file.c_str());
            }
        });
    for (auto& w : writers)
        w.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i) {
            const std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
            // The default -1 matches no written number, so a lost key can't pass as a found one.
            EXPECT_EQ(GetPrivateProfileIntW(L"S", key.c_str(), -1, file.c_str()), static_cast<UINT>(i))
                << platform::WideToUtf8(key);
        }
}

TEST_F(Ini, NarrowFormsAndBareFileNamesUseTheConfigFolder)
{
    km::test::TempHome home;
    // The folder is made first because a bare file name is looked up there, not in the current
    // directory.
    ASSERT_EQ(mkdir(home.file(".config").c_str(), 0700), 0);
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v\xC3\xA9", "bare.ini"));
    EXPECT_EQ(readFile(home.file(".config/bare.ini")), "[S]\nk=v\xC3\xA9\n");
    char buf[16];
    // The narrow call counts bytes: one for v and two for the accented letter.
    EXPECT_EQ(GetPrivateProfileStringA("s", "K", "", buf, sizeof buf, "bare.ini"), 3u);
    EXPECT_STREQ(buf, "v\xC3\xA9");
    EXPECT_EQ(GetPrivateProfileIntA("S", "none", 9, "bare.ini"), 9u);
}

TEST_F(Ini, Utf16FilesAreReadAndStayUtf16)
{
    // These two bytes mark little-endian UTF-16; a zero after each ASCII byte then gives its
    // 16-bit form.
    std::string bytes = "\xFF\xFE";
    for (char c : std::string("[S]\r\nk=v\r\n")) {
        bytes += c;
        bytes += '\0';
    }
    writeFile(path, bytes);
    EXPECT_EQ(get(file, L"S", L"k"), L"v");
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"w", file.c_str()));
    const std::string out = readFile(path);
    ASSERT_GE(out.size(), 2u);
    // An ordinary write keeps the file's encoding, so the mark must still open the file.
    EXPECT_EQ(out.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(get(file, L"S", L"k"), L"w");
}

} // namespace

// A snapshot answers as the profile functions do on the same file, and keeps
// answering from its one read after the file changes.
TEST_F(Ini, SnapshotAnswersAsTheProfileFunctions)
{
    // The two main sections differ in case and in value, so the later check for 31 proves that the
    // first one wins and that hexadecimal is read.
    writeFile(path, "[Main]\nNum = 0x1F \n[main]\nNum=7\n[S]\nq=\"quoted\"\nneg=-3\nword=abc\nempty=\n");
    const platform::IniSnapshot snap(file);
    EXPECT_TRUE(snap.Exists());
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
    };
    const Case cases[] = {{L"MAIN", L"num"}, {L"S", L"q"}, {L"s", L"NEG"}, {L"S", L"word"},
                          {L"S", L"empty"}, {L"S", L"missing"}, {L"None", L"x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.section) + "/" + platform::WideToUtf8(c.key));
        // The trailing blanks in the default make the comparison cover its trimming as well.
        EXPECT_EQ(snap.GetString(c.section, c.key, L"dflt  "), get(file, c.section, c.key, L"dflt  "));
        EXPECT_EQ(snap.GetInt(c.section, c.key, 42), GetPrivateProfileIntW(c.section, c.key, 42, file.c_str()));
    }
    EXPECT_EQ(snap.GetInt(L"Main", L"Num", 0), 31u);
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"word", L"changed", file.c_str()));
    // The file now says "changed", but the snapshot answers from what it read when it was
    // constructed.
    EXPECT_EQ(snap.GetString(L"S", L"word", L""), L"abc");
    EXPECT_FALSE(platform::IniSnapshot(platform::Utf8ToWide(dir.file("none.ini"))).Exists());
}
