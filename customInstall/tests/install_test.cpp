// Whole installations: the front end in this process drives the real setup
// program, which does the file work in a private home.

#include "instfixture.h"

#include "global.h"
#include "instmessages.h"
#include "ipcmform.h"
#include "mainform.h"
#include "mycheckbox.h"
#include "mylineedit.h"
#include "mypushbutton.h"
#include "startup.h"

#include "platform/ini.h"
#include "platform/text.h"
#include "testsupport/temphome.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace insttest;
namespace fs = std::filesystem;

namespace {

// Returns the nine permission bits. The struct starts zeroed, so a missing file gives 0 and fails
// the comparison with an expected mode.
unsigned modeOf(const fs::path& p)
{
    struct stat st{};
    stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// A missing file, section or key gives an empty string, which the comparison then reports.
std::string iniValue(const fs::path& ini, const wchar_t* section, const wchar_t* key)
{
    WCHAR out[1024] = {};
    GetPrivateProfileStringW(section, key, L"", out, 1024, platform::Utf8ToWide(ini.string()).c_str());
    return platform::WideToUtf8(out);
}

class InstallTest : public InstallerTest {
protected:
    void SetUp() override
    {
        InstallerTest::SetUp();
        dir = std::make_unique<km::test::TempDir>();
        // The setup program inherits this variable, so it must be set before startSetup(); the
        // desktop entry then lands in the temporary folder and not in the real home.
        setenv("XDG_DATA_HOME", dir->file("share").c_str(), 1);
        fs::create_directories(dir->file("apps"));
    }

    // Starts the real setup program and connects the forms to it in this process, in place of the
    // launcher window. On return the setup has answered once, so a test can act on the forms
    // straight away.
    void startSetup(const std::string& payload, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"--payload", payload};
        args.insert(args.end(), extra.begin(), extra.end());
        setup = std::make_unique<SetupProcess>(args);
        ASSERT_TRUE(setup->started());
        // The values the setup would pass on the command line go through the same parsing as in a
        // normal start.
        ReadLeadingValues(setup->values());
        ReadTrailingValues(setup->values());
        ipc = std::make_unique<IPCmForm>();
        main = std::make_unique<MainForm>();
        // Same order as in Widget::checkVersion(): connect both forms first, then send the handle.
        main->setIPCForm(ipc.get());
        ipc->setMainForm(main.get());
        ipc->sendWindowHandle();
        ASSERT_TRUE(setup->waitFor("frontend-window"));
        // The setup's first answer (path and space) before the user acts.
        ASSERT_TRUE(PumpUntil([&] {
            return !main->form().txtPath->text().isEmpty() && main->form().lblSpace->text().contains("1MB");
        }));
    }

    // Picks <dir>/apps in the folder dialog; the setup answers for it.
    void chooseFolder()
    {
        // Stands in for the native folder dialog, which would block the test.
        main->setFolderDialog([this](QWidget*, const QString& caption, const QString&) {
            EXPECT_EQ(caption, "Open Directory");
            return QString::fromStdString(dir->file("apps"));
        });
        QTest::mouseClick(main->form().btnBrowserPath, Qt::LeftButton);
        // Two separate waits: the first shows that the setup has received the folder, the second
        // that its answer has come back through the event loop.
        ASSERT_TRUE(setup->waitFor("folder " + folder()));
        ASSERT_TRUE(PumpUntil([&] { return main->isWritable(); }));
    }

    // The product's own subfolder is added to the picked one, so choosing <dir>/apps installs into
    // <dir>/apps/KoMeeting.
    std::string folder() const { return dir->file("apps") + "/KoMeeting"; }

    // Members are destroyed in reverse order: the forms first, then the setup process, and the
    // temporary folder last, when nothing here uses it any more.
    std::unique_ptr<km::test::TempDir> dir;
    std::unique_ptr<SetupProcess> setup;
    std::unique_ptr<IPCmForm> ipc;
    std::unique_ptr<MainForm> main;
};

TEST_F(InstallTest, WholeInstallationInAPrivateHome)
{
    const std::string payload = MakePayload(dir->path());
    // An earlier version in the folder the user will pick.
    fs::create_directories(folder() + "/3.0.0.4");
    // The marker file names the installed version; the test later expects it to be rewritten to
    // 3.0.0.5.
    km::test::writeFile(folder() + "/.komeeting-install", "version=3.0.0.4\n");
    startSetup(payload);

    main->form().btnChkbox->click();
    chooseFolder();
    EXPECT_EQ(main->form().txtPath->text().toStdString(), folder());
    EXPECT_EQ(ipc->windowTitle().toStdString(), folder()) << "the title carries the picked path";

    QTest::mouseClick(main->form().btnInstall, Qt::LeftButton);
    // Page 1 is the running installation and page 2 the finished one. The waits follow that order,
    // since page 2 comes only after the progress has reached 100.
    ASSERT_TRUE(PumpUntil([&] { return main->pageState() == 1; }));
    ASSERT_TRUE(setup->waitFor("installed "));
    ASSERT_TRUE(PumpUntil([&] { return main->progress() == 100; }));
    ASSERT_TRUE(PumpUntil([&] { return main->pageState() == 2; }, 5000));

    const fs::path program = fs::path(folder()) / "3.0.0.5";
    EXPECT_EQ(modeOf(program / "KoMeeting"), 0755u);
    // This mode differs from the 0755 of its neighbours, so giving one fixed mode to every file
    // would fail here.
    EXPECT_EQ(modeOf(program / "readme.txt"), 0640u);
    EXPECT_EQ(modeOf(program / "lib" / "libdemo.so"), 0755u);
    EXPECT_EQ(km::test::readFile((program / "readme.txt").string()), "Kolo会议\n");
    const std::string entry = km::test::readFile(dir->file("share") + "/applications/komeeting.desktop");
    EXPECT_NE(entry.find("Name=Kolo会议\n"), std::string::npos);
    // The path is quoted, while the field code %u stands outside the quotes, as desktop entries
    // require.
    EXPECT_NE(entry.find("Exec=\"" + (program / "KoMeeting").string() + "\" %u\n"), std::string::npos);
    EXPECT_NE(entry.find("Icon=" + (program / "komeeting.svg").string()), std::string::npos);
    EXPECT_TRUE(fs::exists(program / "komeeting.svg"));
    // The value is the full path of the earlier version's folder, not just its number.
    EXPECT_EQ(iniValue(program / "user_data" / "windows_only.ini", L"install", L"last_version"), folder() + "/3.0.0.4");
    EXPECT_EQ(km::test::readFile(folder() + "/.komeeting-install"), "version=3.0.0.5\n");
    for (const auto& e : fs::directory_iterator(folder()))
        EXPECT_EQ(e.path().filename().string().find(".3.0.0.5"), std::string::npos) << "no temporary folder left";

    QTest::mouseClick(main->form().btnStartup, Qt::LeftButton);
    EXPECT_TRUE(setup->waitFor("launched "));
    EXPECT_EQ(setup->wait(), 0);
    // The launched program runs on its own after the setup has exited, so its file is polled for.
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(program / "started.txt"); }));
    // Exactly one delayed quit, of 1000 ms, must have been requested.
    EXPECT_EQ(laters, std::vector<int>{1000});
}

// A folder has been chosen but Install not pressed, so neither the program folder nor the desktop
// entry may exist after the cancel.
TEST_F(InstallTest, CancelBeforeInstallingLeavesNothing)
{
    startSetup(MakePayload(dir->path()));
    chooseFolder();
    ipc->sendCancel();
    EXPECT_TRUE(setup->waitFor("cancelled"));
    EXPECT_EQ(setup->wait(), 0);
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_FALSE(fs::exists(dir->file("share") + "/applications/komeeting.desktop"));
}

// The earlier files sit in the very version folder that the payload would fill, so a copy made in
// place would overwrite them before the error shows.
TEST_F(InstallTest, FailingCopyLeavesTheEarlierVersionWhole)
{
    const std::string payload = MakePayload(dir->path(), 256 * 1024);
    const fs::path program = fs::path(folder()) / "3.0.0.5";
    fs::create_directories(program);
    km::test::writeFile((program / "KoMeeting").string(), "earlier");
    startSetup(payload);
    // The payload is damaged after the setup has read its list.
    {
        std::string zip = km::test::readFile(payload);
        // Changes the bytes from one third to one half, for 300 bytes those from 100 to 149. The
        // central directory at the end of the zip stays intact, and since the XOR value is not
        // zero, each byte touched does change.
        for (size_t i = zip.size() / 3; i < zip.size() / 2; ++i)
            zip[i] = static_cast<char>(zip[i] ^ 0x5A);
        km::test::writeFile(payload, zip);
    }
    main->form().btnChkbox->click();
    chooseFolder();
    QTest::mouseClick(main->form().btnInstall, Qt::LeftButton);
    std::string line;
    ASSERT_TRUE(setup->waitFor("error ", &line));
    EXPECT_NE(line.find("安装失败"), std::string::npos);
    EXPECT_EQ(km::test::readFile((program / "KoMeeting").string()), "earlier");
    // Counts each direct entry, hidden ones included, so a leftover temporary folder or a new
    // marker file would fail this.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1)
        << "only the earlier version folder";
    // Gives late messages time to arrive; without it the two checks below could pass merely
    // because nothing had been processed yet.
    PumpFor(300);
    EXPECT_LT(main->progress(), 100);
    EXPECT_EQ(main->pageState(), 1);
}

} // namespace
