// File input and output seen from the system calls. This program replaces
// open(2) for the whole process: it counts the opens of one watched path and,
// while armed, fails them after a given number of successful ones; every
// other call goes to the C library.
#include "Common/log.h"
#include "Common/logfilecyclewriter.h"
#include "Common/logworker.h"
#include "Common/path.h"
#include "Common/wformat.h"
#include "Common/overrides.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string g_watchedPath;
std::atomic<int> g_watchedOpens{0};
std::atomic<bool> g_armed{false};
std::atomic<int> g_opensLeft{0};

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (g_watchedPath == path) {
        ++g_watchedOpens;
        if (g_armed && g_opensLeft.fetch_sub(1) <= 0) {
            errno = EACCES;
            return -1;
        }
    }
    using OpenFn = int (*)(const char*, int, ...);
    static const auto real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    return real(path, flags, mode);
}

namespace {

std::string readUtf16(const std::string& path)
{
    const std::string bytes = km::test::readFile(path);
    std::wstring w;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return Util::Format::WideToUtf8(w);
}

} // namespace

// A roll whose new current file cannot be opened keeps the batch's unwritten
// lines; the next flush writes them all, in order, to the new file.
TEST(LogRollFault, LinesWaitWhenTheFileCannotBeOpenedAfterARoll)
{
    km::test::TempDir dir;
    Util::Path::OverrideModuleFolder(Util::Format::Utf8ToWide(dir.path()));
    const std::string folder = dir.path() + "/Log/WhiteBoard";
    {
        CLogFileCycleWriter w;
        w.Init(L"roll", 10, 5); // lines of 20 bytes: every line after the first rolls
        w.AddLine(L"\nfirst one");
        w.Flush(1);
        ASSERT_EQ(readUtf16(folder + "/roll.log"), "\nfirst one");

        w.AddLine(L"\nsecond  ");
        w.AddLine(L"\nthird   ");
        g_watchedPath = folder + "/roll.log";
        g_opensLeft = 1; // the batch's own open works, the one after the roll fails
        g_armed = true;
        w.Flush(1);
        g_armed = false;
        EXPECT_EQ(readUtf16(folder + "/roll(1).log"), "\nfirst one") << "the roll itself happened";
        EXPECT_NE(access((folder + "/roll.log").c_str(), F_OK), 0);

        w.Flush(1);
        EXPECT_EQ(readUtf16(folder + "/roll(1).log"), "\nsecond  ") << "nothing was lost";
        EXPECT_EQ(readUtf16(folder + "/roll.log"), "\nthird   ");
        EXPECT_EQ(readUtf16(folder + "/roll(2).log"), "\nfirst one");
    }
    Util::Path::OverrideModuleFolder(L"");
}

// Loading the package book reads its INI file once, not once per key (a
// full window is 1 + 200 x 4 keys).
TEST(LogPackageBookReads, LoadOpensTheIniFileOnce)
{
    km::test::TempDir dir;
    Util::Path::OverrideModuleFolder(Util::Format::Utf8ToWide(dir.path()));
    const std::string folder = dir.path() + "/Log/WhiteBoard";
    std::string text = "[Main]\nNum=250\n";
    for (int n = 0; n < 250; ++n) {
        const std::string s = std::to_string(n);
        text += "[" + s + "]\nFile=p" + s + ".zip\nState=" + (n % 2 ? "4" : "1") + "\nBeginTime=" +
                std::to_string(1000 + n) + "\nEndTime=" + std::to_string(2000 + n) + "\n";
        if (n % 2 == 0)
            km::test::writeFile(folder + "/p" + s + ".zip", "zip");
    }
    km::test::writeFile(folder + "/Log.ini", text);

    LogPackageBook book(L"Log.ini", Util::Log::LogUploadTypeLog, true);
    g_watchedPath = folder + "/Log.ini";
    g_watchedOpens = 0;
    book.Load();
    EXPECT_EQ(g_watchedOpens.load(), 1);
    g_watchedPath.clear();
    ASSERT_EQ(book.m_table.size(), 200u);
    const auto& e = book.m_table.at(Util::Format::Utf8ToWide(folder + "/p248.zip"));
    EXPECT_EQ(e.index, 248u);
    EXPECT_EQ(e.state, static_cast<uint32_t>(LogPackagePacked));
    EXPECT_EQ(e.begin, 1248u);
    EXPECT_EQ(e.end, 2248u);
    EXPECT_EQ(book.m_table.at(Util::Format::Utf8ToWide(folder + "/p249.zip")).state,
              static_cast<uint32_t>(LogPackageDeleted));
    Util::Path::OverrideModuleFolder(L"");
}
