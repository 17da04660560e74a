// The setup program's own parts: command line, payload, file work, package.

#include "installjob.h"
#include "leftovers.h"
#include "payload.h"
#include "setupoptions.h"

#include "platform/ini.h"
#include "platform/text.h"
#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include <minizip/zip.h>

#include <gio/gdesktopappinfo.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>
#include <vector>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace setup;

namespace {

// Keeps the nine permission bits without the file type. For a missing file the zeroed struct gives
// 0, so a comparison with a real mode fails.
unsigned modeOf(const fs::path& p)
{
    struct stat st{};
    stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// A program folder: two files with their own modes and a nested one.
std::string makeStage(const km::test::TempDir& dir, size_t bigBytes = 0)
{
    // The sizes matter to the tests: the script has 17 bytes, notes.txt 5 and libq.so 10 plus
    // bigBytes. The modes 0755 and 0600 differ so that one fixed mode for all files would be
    // noticed.
    const fs::path stage = fs::path(dir.path()) / "stage";
    fs::create_directories(stage / "plugins" / "platforms");
    km::test::writeFile((stage / "KoMeeting").string(), "#!/bin/sh\nexit 0\n");
    chmod((stage / "KoMeeting").c_str(), 0755);
    km::test::writeFile((stage / "notes.txt").string(), "hello");
    chmod((stage / "notes.txt").c_str(), 0600);
    km::test::writeFile((stage / "plugins" / "platforms" / "libq.so").string(), std::string(bigBytes + 10, 'q'));
    chmod((stage / "plugins" / "platforms" / "libq.so").c_str(), 0755);
    return stage.string();
}

TEST(SetupOptionsTest, UpgradeArgumentsMapToTheFrontEndValues)
{
    // All eleven upgrade options at once, with the path in backslash form. Seven of them are
    // accepted and dropped, and the other four have to reach their fields.
    const QStringList args = {"-installPath=\\home\\u\\.local\\share\\KoMeeting\\3.0.0.4",
                              "-skipKillExeTip=1", "-disableChoosePath=1", "-withoutAgreement=1",
                              "-deviceId=dev", "-sVersion=3.0", "-oldVersionName=3.0.0.4", "-uuid=u",
                              "-deviceType=10", "-isTVVersion=0", "-oldVersion=3.0.0.4"};
    const SetupOptions o = ParseSetupOptions(args);
    ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_TRUE(o.disableChoosePath);
    EXPECT_TRUE(o.withoutAgreement);
    EXPECT_EQ(o.oldVersion, "3.0.0.4");
    EXPECT_EQ(InstallFolderFromProgramPath(o.installPath), "/home/u/.local/share/KoMeeting");
    // The handle has bits above the lower 32, so cutting it to 32 bits would print 2 and fail the
    // comparison below.
    const QStringList v = FrontEndValues(0x0000123400000002LL, o, "3.0.0.5", "3.0.0.4", 4660, "/run/f.path");
    EXPECT_EQ(v, (QStringList{QString::number(0x0000123400000002LL), "1", "1", "3.0.0.5", "3.0.0.4", "4660",
                              "/run/f.path", "1"}));

    // "--payload" alone fails because its value is missing, not because the name is unknown.
    // "stray" shows that a plain word is refused as well.
    struct Case {
        QStringList args;
        bool ok;
    } cases[] = {{{"--payload", "/p.zip", "--version", "3.1.0.0", "--print-values"}, true},
                 {{"--payload"}, false},
                 {{"-unknown=1"}, false},
                 {{"stray"}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseSetupOptions(c.args).error.isEmpty(), c.ok) << c.args.join(' ').toStdString();
}

TEST(SetupOptionsTest, InstallFolderOfAProgramPath)
{
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {{"", ""},
                 {"/opt/KoMeeting/3.0.0.4", "/opt/KoMeeting"},
                 {"/opt/KoMeeting/3.0.0.4_2", "/opt/KoMeeting"},
                 {"\\opt\\KoMeeting\\3.0.0.4\\", "/opt/KoMeeting"},
                 {"/opt/KoMeeting", "/opt/KoMeeting"},
                 {"/opt/KoMeeting/3.0.4", "/opt/KoMeeting/3.0.4"}};
    for (const auto& c : cases)
        EXPECT_EQ(InstallFolderFromProgramPath(QString::fromLatin1(c.path)), QString::fromLatin1(c.folder)) << c.path;
}

TEST(PayloadTest, RoundTripKeepsNamesAndModes)
{
    km::test::TempDir dir;
    const std::string zip = dir.file("p.zip");
    std::string error;
    ASSERT_TRUE(WritePayload(makeStage(dir), zip, false, error)) << error;
    Payload p;
    ASSERT_TRUE(p.open(zip)) << p.error();
    std::vector<std::string> names;
    for (const auto& e : p.entries())
        names.push_back(e.name);
    // An ordered comparison: it fixes the sequence of the entries and also shows that folders such
    // as plugins/ get no entry of their own.
    EXPECT_EQ(names, (std::vector<std::string>{"KoMeeting", "notes.txt", "plugins/platforms/libq.so"}));
    EXPECT_EQ(p.totalBytes(), 17u + 5u + 10u);
    // 32 bytes need 1 MB, so a started megabyte counts as a whole one.
    EXPECT_EQ(NeededMb(p), 1u);
    const std::string out = dir.file("out");
    uint64_t last = 0;
    ASSERT_TRUE(p.extract(out, [&](uint64_t done) { last = done; }, nullptr)) << p.error();
    // Progress counts unpacked bytes, not percent, and its last call has to reach the full total
    // of 32.
    EXPECT_EQ(last, p.totalBytes());
    EXPECT_EQ(modeOf(out + "/KoMeeting"), 0755u);
    EXPECT_EQ(modeOf(out + "/notes.txt"), 0600u);
    EXPECT_EQ(km::test::readFile(out + "/notes.txt"), "hello");
}

TEST(PayloadTest, AppendedToAProgramAndDamagedOrUnsafeArchives)
{
    km::test::TempDir dir;
    const std::string stage = makeStage(dir);
    const std::string program = dir.file("setup");
    // Filler in the role of the setup program. The archive has to be found behind these 100000
    // bytes, and they have to stay unchanged in front of it.
    km::test::writeFile(program, std::string(100000, '\x7f'));
    std::string error;
    ASSERT_TRUE(WritePayload(stage, program, true, error)) << error;
    Payload appended;
    ASSERT_TRUE(appended.open(program)) << appended.error();
    EXPECT_EQ(km::test::readFile(program).substr(0, 100000), std::string(100000, '\x7f')) << "the program stays first";
    // An empty progress function and a null cancel pointer are both allowed, which startFrontEnd()
    // relies on when it unpacks its two programs.
    EXPECT_TRUE(appended.extract(dir.file("x"), {}, nullptr, {"notes.txt"}));
    EXPECT_TRUE(fs::exists(dir.file("x/notes.txt")));
    EXPECT_FALSE(fs::exists(dir.file("x/KoMeeting"))) << "only the named entries";

    Payload none;
    // The five bytes of "hello" hold no archive, so open() has to report failure for an ordinary
    // file.
    EXPECT_FALSE(none.open(dir.file("stage/notes.txt")));

    for (const char* bad : {"../evil", "/abs", "a/../../b", "a//b", "./a", "a\\b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SafeEntryName(bad));
        const std::string zip = dir.file("bad.zip");
        // The archive is built with minizip directly, so that the bad name gets into it without
        // passing through WritePayload.
        zipFile zf = zipOpen64(zip.c_str(), APPEND_STATUS_CREATE);
        zip_fileinfo zi{};
        ASSERT_EQ(zipOpenNewFileInZip64(zf, bad, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0), ZIP_OK);
        zipWriteInFileInZip(zf, "x", 1);
        zipCloseFileInZip(zf);
        zipClose(zf, nullptr);
        Payload p;
        // One bad name makes open() refuse the whole archive; the entry is not just skipped.
        EXPECT_FALSE(p.open(zip));
        EXPECT_NE(p.error().find("unsafe name"), std::string::npos);
    }
    // ".." is refused only as a whole part of the path, so "a..b" passes, and a single trailing
    // '/' marks a folder.
    for (const char* good : {"a", "a/b", "a/b/", "a..b"})
        EXPECT_TRUE(SafeEntryName(good)) << good;
}

// Each test starts with an opened payload of a little over 4 MiB and a request that replaces no
// version and names no mimeapps list; tests that need those set them. The install folder has a
// space in its path, so every test here also covers quoting and path handling.
class InstallJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(WritePayload(makeStage(dir, 4 * 1024 * 1024), dir.file("p.zip"), false, error));
        ASSERT_TRUE(payload.open(dir.file("p.zip")));
        request.folder = dir.file("Kolo Apps/KoMeeting");
        request.version = "3.0.0.5";
        request.applicationsDir = dir.file("applications");
    }
    std::string target() const { return request.folder + "/3.0.0.5"; }
    // Counts direct children only, which is enough to notice a temporary folder left beside the
    // version folder.
    size_t entriesIn(const std::string& folder) const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    km::test::TempDir dir;
    Payload payload;
    InstallRequest request;
    std::atomic<bool> cancel{false};
};

TEST_F(InstallJobTest, InstallsAndReplacesTheSameVersionOnlyAfterTheCopy)
{
    // The target version exists already and holds a file the payload lacks. Copying over it would
    // leave stale.txt behind, so its absence later proves a full replacement.
    fs::create_directories(target());
    km::test::writeFile(target() + "/stale.txt", "old");
    // This folder is never created: the install has to succeed without it and still record its
    // path as last_version.
    request.replacedVersion = request.folder + "/3.0.0.4";
    std::vector<int> percents;
    const InstallResult r = RunInstall(request, payload, [&](int p) { percents.push_back(p); }, cancel);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.programFolder, target());
    EXPECT_FALSE(fs::exists(target() + "/stale.txt")) << "the same version is replaced whole";
    EXPECT_EQ(modeOf(target() + "/plugins/platforms/libq.so"), 0755u);
    ASSERT_FALSE(percents.empty());
    // is_sorted allows equal neighbours, so a percentage may repeat but must not go back.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 99) << "100 is the caller's, after the last step";
    WCHAR v[512] = {};
    GetPrivateProfileStringW(L"install", L"last_version", L"", v, 512,
                             platform::Utf8ToWide(target() + "/user_data/windows_only.ini").c_str());
    EXPECT_EQ(platform::WideToUtf8(v), request.folder + "/3.0.0.4");
    EXPECT_EQ(InstalledVersion(request.folder), "3.0.0.5");
    EXPECT_EQ(entriesIn(request.folder), 2u) << "the version folder and the marker, nothing temporary";
    const std::string entry = km::test::readFile(request.applicationsDir + "/komeeting.desktop");
    // The quotes are needed for the space in "Kolo Apps". The %u stands outside them, because the
    // desktop replaces it with the link as an argument of its own.
    EXPECT_NE(entry.find("Exec=\"" + target() + "/KoMeeting\" %u\n"), std::string::npos) << entry;
}

TEST_F(InstallJobTest, CancelMidCopyLeavesNothingAndKeepsTheEarlierVersion)
{
    fs::create_directories(target());
    km::test::writeFile(target() + "/KoMeeting", "earlier");
    // The callback raises the flag itself at the first report of 1 percent or more. The 4 MiB file
    // leaves more to copy at that point, so the cancel takes effect in the middle of the work.
    const InstallResult r = RunInstall(request, payload, [&](int p) { cancel = p >= 1; }, cancel);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(km::test::readFile(target() + "/KoMeeting"), "earlier");
    // The one entry is the earlier version's folder, so neither a partial copy nor a version
    // marker was left.
    EXPECT_EQ(entriesIn(request.folder), 1u) << "no partial folder";
    EXPECT_FALSE(fs::exists(request.applicationsDir + "/komeeting.desktop"));
}

TEST_F(InstallJobTest, DamagedPayloadFailsAndKeepsTheEarlierVersion)
{
    fs::create_directories(target());
    km::test::writeFile(target() + "/KoMeeting", "earlier");
    // SetUp has already opened the payload, so its entry list is in memory and the damage shows
    // only while unpacking. Bytes from 200 up to the middle are inverted; the first bytes and the
    // directory at the end of the zip stay as they were.
    std::string zip = km::test::readFile(dir.file("p.zip"));
    for (size_t i = 200; i < zip.size() / 2; ++i)
        zip[i] = static_cast<char>(~zip[i]);
    km::test::writeFile(dir.file("p.zip"), zip);
    const InstallResult r = RunInstall(request, payload, [](int) {}, cancel);
    EXPECT_FALSE(r.ok);
    // The two outcomes must stay apart: SetupWindow::installFinished() returns silently for a
    // cancelled install and shows an error only for a failed one.
    EXPECT_FALSE(r.cancelled);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(km::test::readFile(target() + "/KoMeeting"), "earlier");
    EXPECT_EQ(entriesIn(request.folder), 1u);
}

TEST(InstallFolderTest, PickedFolderMustExist)
{
    km::test::TempDir dir;
    // Both calls name a path whose parents are missing, and only the second argument differs: a
    // picked folder gets -1 free MB, the default one is judged as if it could be made.
    const FolderInfo picked = InspectFolder(dir.file("gone/KoMeeting"), true);
    EXPECT_EQ(picked.freeMb, -1);
    const FolderInfo fresh = InspectFolder(dir.file("new/deeper/KoMeeting"), false);
    EXPECT_GT(fresh.freeMb, 0) << "the default folder's parents are made when installing";
    EXPECT_TRUE(fresh.writable);
    // The folder has to be empty again, so neither a test file nor any of the missing parents may
    // remain after InspectFolder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0) << "probe removed";
}

TEST(DesktopEntryTest, ExecIsQuoted)
{
    EXPECT_EQ(QuoteExecArgument("/a b/K"), "\"/a b/K\"");
    // Without the C++ escapes the input is /a"$`\/K, and each of the four special characters gets
    // one backslash in front.
    EXPECT_EQ(QuoteExecArgument("/a\"$`\\/K"), "\"/a\\\"\\$\\`\\\\/K\"");
    const std::string e = DesktopEntry("/opt/Kolo Apps/3.0.0.5");
    // rfind with position 0 tests the beginning only: the group header has to be the very first
    // line.
    EXPECT_EQ(e.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(e.find("Type=Application\n"), std::string::npos);
    // Only Exec follows quoting rules; the icon path keeps its space with no quotes around it.
    EXPECT_NE(e.find("Icon=/opt/Kolo Apps/3.0.0.5/komeeting.svg\n"), std::string::npos);
}

// The entry as a desktop reads and starts it (GLib's own parser and
// launcher): folder names that need every escape start the program from its
// own folder, and a line break in a name adds no key.
TEST(DesktopEntryTest, TheDesktopStartsTheProgramWhateverItsFolderIsCalled)
{
    // Each name breaks a different rule when written raw: "%f" is a field code in Exec, the quote,
    // backtick, dollar and backslash are special inside quotes, and the line break would start a
    // key called Injected. The leading blank and the tab would be lost or changed without key file
    // escapes.
    const char* names[] = {"plain", "a b", "100%full", "%f", "q\"uo`te$HOME\\back", "line\nInjected=1",
                           " lead\ttab"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        km::test::TempDir dir;
        const std::string folder = dir.file(name);
        ASSERT_TRUE(fs::create_directories(folder));
        const std::string program = folder + "/" + kProgramName;
        // The script records the path it was started by and then its working folder, in that
        // order.
        km::test::writeFile(program, "#!/bin/sh\nprintf %s \"$0\" > \"$KM_LAUNCH_OUT.exe\"\n"
                                     "printf %s \"$(pwd -P)\" > \"$KM_LAUNCH_OUT.dir\"\n");
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        const std::string entry = dir.file("komeeting.desktop");
        km::test::writeFile(entry, DesktopEntry(folder));

        // GLib looks for the program by the Exec text before it expands a
        // doubled percent: such a folder is checked as the key file reads.
        if (std::string(name).find('%') != std::string::npos) {
            GKeyFile* keys = g_key_file_new();
            ASSERT_TRUE(g_key_file_load_from_file(keys, entry.c_str(), G_KEY_FILE_NONE, nullptr));
            gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
            std::string doubled;
            // In Exec a literal percent is written twice, so "100%full" has to appear as
            // "100%%full".
            for (char ch : program)
                doubled += ch == '%' ? std::string("%%") : std::string(1, ch);
            // The key file reader undoes its own escapes but not the Exec quoting, so the quotes
            // are still part of the text. Path below has no field codes and keeps a single
            // percent.
            EXPECT_STREQ(exec, ("\"" + doubled + "\" %u").c_str());
            gchar* path = g_key_file_get_string(keys, "Desktop Entry", "Path", nullptr);
            EXPECT_STREQ(path, folder.c_str());
            g_free(exec);
            g_free(path);
            g_key_file_free(keys);
            continue;
        }
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
        ASSERT_NE(info, nullptr) << DesktopEntry(folder);
        gchar* path = g_desktop_app_info_get_string(info, "Path");
        gchar* icon = g_desktop_app_info_get_string(info, "Icon");
        EXPECT_STREQ(path, folder.c_str());
        EXPECT_STREQ(icon, (folder + "/komeeting.svg").c_str());
        EXPECT_FALSE(g_desktop_app_info_has_key(info, "Injected"));
        g_free(path);
        g_free(icon);

        // The script finds its output path in the environment, so the variable is set before the
        // launch. It can be cleared right afterwards because the started process has its own copy.
        const std::string out = dir.file("launched");
        ::setenv("KM_LAUNCH_OUT", out.c_str(), 1);
        GError* error = nullptr;
        EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
            << (error ? error->message : "");
        if (error)
            g_error_free(error);
        g_object_unref(info);
        ::unsetenv("KM_LAUNCH_OUT");
        ASSERT_TRUE(km::test::waitUntil([&] { return fs::exists(out + ".dir"); }));
        // The shell creates the file before printf fills it, so existing is not enough. The .dir
        // file is written last, so once it has content the .exe file is complete too.
        ASSERT_TRUE(km::test::waitUntil([&] { return km::test::readFile(out + ".dir").size() > 0; }));
        EXPECT_EQ(km::test::readFile(out + ".exe"), program);
        // "pwd -P" resolves symbolic links, so the expected folder has to be resolved the same way
        // in case the temporary folder lies behind one.
        EXPECT_EQ(km::test::readFile(out + ".dir"), fs::canonical(folder).string());
    }
}

TEST(LeftoversTest, OnlyThoseOfEndedSetupsAreRemoved)
{
    km::test::TempDir dir;
    // A child that has ended and been waited for gives a process number that was real and now
    // belongs to no running process.
    km::test::ChildProcess ended(km::test::testChildPath(), {"exit", "0"});
    ASSERT_EQ(ended.wait(), 0);
    // The test's own number plays the part of a setup that is still running, whose files must
    // survive.
    const pid_t live = getpid();
    for (pid_t pid : {ended.pid(), live}) {
        km::test::writeFile(dir.file(PathFileName(pid)), "x");
        fs::create_directories(dir.file(FrontEndFolderName(pid) + "/inner"));
    }
    // Two near misses: the first has the right prefix but no number, the second a number of an
    // ended process but a foreign prefix. Both have to stay.
    km::test::writeFile(dir.file("komeeting-setup-notapid.path"), "x");
    km::test::writeFile(dir.file("other-" + std::to_string(ended.pid()) + ".path"), "x");
    RemoveStaleLeftovers(dir.path());
    EXPECT_FALSE(fs::exists(dir.file(PathFileName(ended.pid()))));
    EXPECT_FALSE(fs::exists(dir.file(FrontEndFolderName(ended.pid()))));
    EXPECT_TRUE(fs::exists(dir.file(PathFileName(live))));
    EXPECT_TRUE(fs::exists(dir.file(FrontEndFolderName(live) + "/inner")));
    EXPECT_TRUE(fs::exists(dir.file("komeeting-setup-notapid.path")));
    EXPECT_TRUE(fs::exists(dir.file("other-" + std::to_string(ended.pid()) + ".path")));
}

TEST(PackageTest, PackedSetupCarriesItsPayload)
{
    km::test::TempDir dir;
    const std::string stage = makeStage(dir);
    const std::string out = dir.file("setup/KoMeetingSetup-3.0.0.5");
    km::test::ChildProcess packer(km::test::binDir() + "/KoMeetingSetupPacker",
                                  {km::test::binDir() + "/KoMeetingSetup", stage, out});
    ASSERT_EQ(packer.wait(), 0);
    Payload p;
    ASSERT_TRUE(p.open(out)) << p.error();
    EXPECT_EQ(p.entries().size(), 3u);
    EXPECT_EQ(modeOf(out), 0755u);

    km::test::TempHome home;
    // No --payload is given, so the program falls back to its own file as the archive.
    km::test::ChildProcess setup(out, {"--print-values"});
    std::string line;
    ASSERT_TRUE(setup.readLine(line)) << "the packed program runs and reads itself";
    EXPECT_EQ(line.rfind("values\t", 0), 0u) << line;
    setup.kill(SIGKILL);
}

TEST(PackageTest, PackedSetupStartsTheFrontEndFromItsPayload)
{
    km::test::TempDir dir;
    const std::string stage = makeStage(dir);
    for (const char* program : {"KoMeetingInst", "KoMeetingInstSvc"}) {
        // The packed setup runs from a folder with no front end beside it, so startFrontEnd() has
        // to take both programs out of the payload.
        fs::copy_file(km::test::binDir() + "/" + program, stage + "/" + program);
        fs::permissions(stage + "/" + program, fs::perms::owner_all);
    }
    const std::string out = dir.file("setup/KoMeetingSetup-3.0.0.5");
    km::test::ChildProcess packer(km::test::binDir() + "/KoMeetingSetupPacker",
                                  {km::test::binDir() + "/KoMeetingSetup", stage, out});
    ASSERT_EQ(packer.wait(), 0);

    km::test::TempHome home;
    setenv("KOMEETINGINSTSVC_TIME_DIVISOR", "50", 1);
    km::test::ChildProcess setup(out, {});
    std::string line;
    std::string frontEnd;
    // The setup prints "frontend <pid>" when it starts the process and "frontend-window <handle>"
    // when that process reports back. The blank in "frontend " keeps the two apart, and 9 is the
    // length of that prefix. If the output ends or stays silent too long the loop stops as well,
    // and the check below then fails on the last line read.
    while (setup.readLine(line, 20000) && line.rfind("frontend-window", 0) != 0)
        if (line.rfind("frontend ", 0) == 0)
            frontEnd = line.substr(9);
    EXPECT_EQ(line.rfind("frontend-window", 0), 0u) << "the unpacked front end announced its window: " << line;
    ASSERT_FALSE(frontEnd.empty());
    // The folder name carries the setup's process number, so the test can work it out from the
    // child it started.
    const std::string unpacked = home.file("run/" + FrontEndFolderName(setup.pid()));
    EXPECT_TRUE(fs::exists(unpacked + "/KoMeetingInstSvc")) << "the watchdog comes along";
    // This link leads to the file the process really runs, which proves that the unpacked copy was
    // started and not the one in the build folder.
    const std::string exe = fs::read_symlink("/proc/" + frontEnd + "/exe").string();
    EXPECT_EQ(fs::path(exe).filename(), "KoMeetingInst");
    EXPECT_EQ(fs::path(exe).parent_path().string(), unpacked);

    // SIGKILL leaves no time for destructors or messages, so the front end has to notice by itself
    // that its setup is gone.
    setup.kill(SIGKILL);
    // Collects the killed child; until then its process number would still exist as a zombie.
    setup.wait();
    // The front end ends once its setup is gone.
    EXPECT_TRUE(km::test::waitUntil([&] { return !fs::exists("/proc/" + frontEnd + "/exe"); }));
}

} // namespace

// An upgrade keeps the servers the user pointed the replaced version at:
// the new version's settings name them (with its own copy of a CA), and
// nothing else of the old settings comes along.
TEST_F(InstallJobTest, AnUpgradeCarriesTheServerRowsIntoTheNewVersion)
{
    const std::string old = request.folder + "/3.0.0.4";
    fs::create_directories(old + "/user_data");
    km::test::writeFile(old + "/user_data/env3_ca.pem", "-----BEGIN CERTIFICATE-----\n");
    // env2 has a fingerprint and no CA file, env3 a CA file and no fingerprint, so both ways of
    // describing a server are covered. Language is the setting that must not come along.
    km::test::writeFile(old + "/user_data/sys_cfg.ini",
                        "[system]\nAppEnv=2\nLanguage=en\n\n[cloud]\nenv2_url=https://10.0.0.7:8443\n"
                        "env2_fingerprint=AB:CD\nenv2_ca_file=\nenv3_url=https://meet.example:443\nenv3_fingerprint=\n"
                        "env3_ca_file=" + old + "/user_data/env3_ca.pem\n");
    request.replacedVersion = old;
    const InstallResult r = RunInstall(request, payload, [](int) {}, cancel);
    ASSERT_TRUE(r.ok) << r.error;
    const std::wstring fresh = platform::Utf8ToWide(target() + "/user_data/sys_cfg.ini");
    auto read = [&](const wchar_t* section, const wchar_t* key) {
        // The default "(none)" tells a key that is absent from one that is there with an empty
        // value.
        WCHAR v[512] = {};
        GetPrivateProfileStringW(section, key, L"(none)", v, 512, fresh.c_str());
        return platform::WideToUtf8(v);
    };
    // env3_ca_file has to name the copy in the new version's folder, as a path into the old one
    // would break once that folder is removed. The last two rows check absence: Language is not
    // carried over, and env1_url was never set.
    const std::vector<std::tuple<const wchar_t*, const wchar_t*, std::string>> rows = {
        {L"system", L"AppEnv", "2"},
        {L"cloud", L"env2_url", "https://10.0.0.7:8443"},
        {L"cloud", L"env2_fingerprint", "AB:CD"},
        {L"cloud", L"env3_url", "https://meet.example:443"},
        {L"cloud", L"env3_ca_file", target() + "/user_data/env3_ca.pem"},
        {L"system", L"Language", "(none)"},
        {L"cloud", L"env1_url", "(none)"},
    };
    for (const auto& [section, key, value] : rows)
        EXPECT_EQ(read(section, key), value) << platform::WideToUtf8(key);
    EXPECT_EQ(km::test::readFile(target() + "/user_data/env3_ca.pem"), "-----BEGIN CERTIFICATE-----\n");
    // The stage contains no sys_cfg.ini, so this mode comes from the install step and not from the
    // archive.
    EXPECT_EQ(modeOf(target() + "/user_data/sys_cfg.ini"), 0600u);
}

// The menu entry is the desktop's program for invitation links, and an
// opened link reaches the client as its first argument, as it was given.
TEST_F(InstallJobTest, InvitationLinksOpenTheInstalledClient)
{
    // The list starts with an unrelated default, an older program for the same scheme and a second
    // group. Only the scheme's line may change.
    request.mimeAppsList = dir.file("config/mimeapps.list");
    fs::create_directories(dir.file("config"));
    km::test::writeFile(request.mimeAppsList, "[Default Applications]\ntext/html=firefox.desktop\n"
                                              "x-scheme-handler/zuzurezir=old.desktop\n\n[Added Associations]\n"
                                              "image/png=viewer.desktop;\n");
    const InstallResult r = RunInstall(request, payload, [](int) {}, cancel);
    ASSERT_TRUE(r.ok) << r.error;
    const std::string list = km::test::readFile(request.mimeAppsList);
    for (const char* line : {"text/html=firefox.desktop\n", "x-scheme-handler/zuzurezir=komeeting.desktop;\n",
                             "[Added Associations]\nimage/png=viewer.desktop;\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line << " in\n" << list;
    EXPECT_EQ(list.find("old.desktop"), std::string::npos) << list;

    // The desktop's own look-up of the scheme's program (the entry is in
    // <XDG_DATA_HOME>/applications).
    const std::string entry = request.applicationsDir + "/komeeting.desktop";
    km::test::ChildProcess::Options options;
    // The lookup is confined to this test's folders: the system folders point to a path that is
    // never created, so an entry installed on the machine cannot answer instead.
    options.environment = {{"XDG_DATA_HOME", dir.path()}, {"XDG_CONFIG_HOME", dir.file("config")},
                           {"XDG_DATA_DIRS", dir.file("none")}, {"XDG_CONFIG_DIRS", dir.file("none")}};
    // The command line tool is optional; without it this part is skipped and the launch through
    // the library below still runs.
    if (fs::exists("/usr/bin/gio")) {
        km::test::ChildProcess gio("/usr/bin/gio", {"mime", "x-scheme-handler/zuzurezir"}, options);
        std::string said, line;
        while (gio.readLine(line, 10000))
            said += line + "\n";
        EXPECT_EQ(gio.wait(10000), 0) << said;
        // The name is looked for from this label onwards, so a mention earlier in the output does
        // not count as the default.
        const auto at = said.find("Default application");
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_NE(said.find(": komeeting.desktop\n", at), std::string::npos) << said;
    }

    // The installed program, replaced by one that tells its arguments.
    const std::string program = target() + "/" + kProgramName;
    const std::string out = dir.file("argv");
    // The script writes to a temporary name and renames it at the end, so once the final file
    // exists its content is complete and waiting for its existence is enough.
    km::test::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out + ".tmp'; mv '" + out + ".tmp' '" +
                                     out + "'\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr) << km::test::readFile(entry);
    const char* types[] = {nullptr};
    const char* const* supported = g_app_info_get_supported_types(G_APP_INFO(info));
    // With no supported types the comparison runs against a null pointer and fails cleanly instead
    // of reading through null.
    EXPECT_STREQ(supported ? supported[0] : types[0], "x-scheme-handler/zuzurezir");
    // The blank, '&' and ';' would split or cut the link if it passed through a shell on its way
    // to the program.
    const std::string link = "zuzurezir:id=81234567;password=x y&z;";
    GList* uris = g_list_append(nullptr, const_cast<char*>(link.c_str()));
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch_uris(G_APP_INFO(info), uris, nullptr, &error)) << (error ? error->message : "");
    if (error)
        g_error_free(error);
    g_list_free(uris);
    g_object_unref(info);
    ASSERT_TRUE(km::test::waitUntil([&] { return fs::exists(out); }));
    // The first line is the argument count: 1 shows that the link came through as a single
    // argument despite its blank, and the second line that no character was changed.
    EXPECT_EQ(km::test::readFile(out), "1\n" + link + "\n");
}
