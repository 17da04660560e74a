// The upgrade windows: the package download's poll, the forced and optional
// dialogs, the install wizard and notice, and the whole road a user takes
// through the local cloud.
#include "dlgtormsgbox.h"
#include "mainui_forocedupgradedlg.h"
#include "mainui_nonforcedupgradedlg.h"
#include "mainuisettingupgradepromptdlg.h"
#include "mainuisettingupgradewizarddlg.h"
#include "mainuiupgradedownloadingdlg.h"
#include "qglobaldata.h"
#include "settingstesthelpers.h"
#include "testenv.h"
#include "tiphook.h"
#include "upgradeaccount.h"
#include "velmoraappmanager.h"

#include "account_internal.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ikomsglistener.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Records what the windows ask; the download state is set by the test.
class RecordingAccount final : public UpgradeAccount {
public:
    // Hands back the scripted offer. showNoUpdate is false whatever the test sets, so the "already
    // up to date" look comes from a dialog's constructor argument and not from here.
    void GetUpdateInfomation(std::string& versionName, std::string& description, int& updateFlag,
                             bool& showNoUpdate) override
    {
        versionName = version;
        description = desc;
        updateFlag = flag;
        showNoUpdate = false;
    }
    // Notes the request and transfers nothing: position, size and the end flags move when a test
    // writes them.
    void DownloadUpgradeFileV2(std::string packageName, std::string savePath) override
    {
        downloads.push_back({packageName, savePath});
    }
    void GetUpdateDownloadInfo(unsigned& p, unsigned& s, int& e, bool& f, bool& c) override
    {
        p = position, s = size, e = error, f = failed, c = finished;
    }
    // Counts as a reset whatever numbers are passed, and overwrites position and size. A test that
    // wants its own numbers polled has to set them after the dialog was built.
    void SetUpdateDownloadInfo(unsigned p, unsigned s) override
    {
        position = p, size = s;
        ++resets;
    }
    void CancelDownloadUpgrade() override { ++cancels; }
    QString GetUpdateFileName() override { return fileName; }
    bool IsUpgradePackageVerified(const std::string& path) override
    {
        verifiedPaths.push_back(path);
        return verified;
    }
    void ReportUpgradeEvents(std::string, const char* eventCode, const char* extra) override
    {
        // A null extra becomes an empty string, since building a std::string from null is
        // undefined. Entries read "code/extra", for example "16/2".
        reports.push_back(std::string(eventCode) + "/" + (extra ? extra : ""));
    }
    int DownloadPart() override { return part; }
    void SetDownloadPart(int p) override { part = p; }

    std::string version = "9.9.9";
    std::string desc = "更快更稳";
    int flag = 1;
    QString fileName = QStringLiteral("KoMeeting_Setup_9.9.9.exe");
    unsigned position = 0, size = 0;
    int error = 0;
    bool failed = false, finished = false, verified = true;
    int part = 0;
    int resets = 0, cancels = 0;
    std::vector<std::pair<std::string, std::string>> downloads;
    std::vector<std::string> verifiedPaths;
    std::vector<std::string> reports;
};

// Reads one key back from disk. The flush comes first because this QSettings is a separate object
// that sees what reached the file. A missing key, or a missing file, gives an empty string, which
// the tests use as "nothing stored".
QString IniValue(const QString& key)
{
    CGlobal::FlushSettings();
    QSettings ini(CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini")),
                  QSettings::IniFormat);
    return ini.value(key).toString();
}

// Runs the windows against the RecordingAccount, with no server involved. The members are built in
// the order written, so the temporary home exists before the client fixture and outlasts it;
// TearDown closes leftover boxes while all three are still alive.
class UpgradeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        // The switch sits in a singleton that outlives the test, so it is put in a known state
        // here; the poll test changes it for each row.
        CGlobal::Instance().SetOpenAutoDownloadUpgrade(false);
    }
    void TearDown() override { DlgTORMsgBox::CloseAll(); }
    km::test::TempHome home;
    ClientFixture client;
    RecordingAccount account;
};

// Each row builds a dialog, starts a download, sets the account's state and calls the poll by hand
// instead of waiting for the timer. One call must then give the bar's value, the dialog's result,
// the box and the reports.
TEST_F(UpgradeWindowTest, DownloadPollFollowsTheAccountClientsState)
{
    struct Case {
        const char* name;
        unsigned part, position, size;
        int error;
        bool failed, finished, verified, autoDownload;
        int value;      // the bar after the poll
        // 1 is a completed and verified package, 2 a failure; -1 is the table's own mark for a
        // dialog that has not finished.
        int result;     // -1: still running
        QString box;    // the box shown, "" none
    };
    const QString refused = QStringLiteral("初始化下载失败，安装程序是否已经在运行？请稍后重试");
    const QString full = QStringLiteral("存储空间不足，请清理空间后再试");
    const QString problem = QStringLiteral("下载出现问题，请稍后重试");
    // The bar counts the start offset on both sides: part 100, position 100 and size 200 give (100
    // + 100) * 100 / (100 + 200) = 66, rounded down. A size of 0 leaves the bar at 0 instead of
    // dividing by it, and 150 of 100 stays at 100. An error outranks completion: error 3 with
    // finished set still ends with 2.
    const Case cases[] = {
        {"nothing yet", 0, 0, 100, 0, false, false, true, false, 0, -1, {}},
        {"no size yet", 0, 50, 0, 0, false, false, true, false, 0, -1, {}},
        {"half", 0, 50, 100, 0, false, false, true, false, 50, -1, {}},
        {"with the start offset", 100, 100, 200, 0, false, false, true, false, 66, -1, {}},
        {"beyond the size", 0, 150, 100, 0, false, false, true, false, 100, -1, {}},
        {"refused", 0, 10, 100, 1, false, false, true, false, 10, 2, refused},
        {"disk full", 0, 10, 100, 6, false, false, true, false, 10, 2, full},
        {"other error", 0, 10, 100, 404, false, false, true, false, 10, 2, problem},
        {"verification error", 0, 100, 100, 0, true, true, true, false, 100, 2, problem},
        {"error and complete", 0, 100, 100, 3, false, true, true, false, 100, 2, problem},
        {"complete, not vouched for", 0, 100, 100, 0, false, true, false, false, 100, 2, problem},
        {"background failure is silent", 0, 10, 100, 3, false, false, true, true, 10, 2, {}},
        {"complete", 0, 100, 100, 0, false, true, true, false, 100, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TipHook::Clear();
        CGlobal::Instance().SetOpenAutoDownloadUpgrade(c.autoDownload);
        // A new account per row, so resets, reports and verified paths start empty and can be
        // compared exactly.
        RecordingAccount a;
        MainUIUpgradeDownloadingDlg dlg(nullptr, &a);
        EXPECT_EQ(a.resets, 1) << "the previous download's numbers are cleared";
        std::string version = "9.9.9";
        dlg.startDownload(version);
        ASSERT_EQ(a.downloads.size(), 1u);
        // Set after construction and start, because building the dialog has already cleared
        // position and size through SetUpdateDownloadInfo.
        a.part = int(c.part), a.position = c.position, a.size = c.size;
        a.error = c.error, a.failed = c.failed, a.finished = c.finished, a.verified = c.verified;
        // Attached before the poll, since a failing poll finishes the dialog inside the call; a
        // later spy would miss the signal.
        QSignalSpy finished(&dlg, &QDialog::finished);
        dlg.CheckDownloadProcess();
        EXPECT_EQ(dlg.hsProgress->value(), c.value);
        // Success does not have to close the dialog within the poll, so the test runs the event
        // loop for up to 3 s. Until then cancel is already disabled and the account's offset and
        // position are back at 0, while the bar still shows 100.
        if (c.result == 1) {
            EXPECT_FALSE(dlg.pbCancelDownload->isEnabled());
            EXPECT_EQ(a.part, 0);
            EXPECT_EQ(a.position, 0u);
            ASSERT_TRUE(SpinUntil([&] { return finished.count() == 1; }, 3000));
        }
        if (c.result == -1) {
            EXPECT_EQ(finished.count(), 0);
            EXPECT_TRUE(dlg.PollTimer()->isActive());
        } else {
            ASSERT_EQ(finished.count(), 1);
            EXPECT_EQ(finished[0][0].toInt(), c.result);
            EXPECT_FALSE(dlg.PollTimer()->isActive());
        }
        // Compares the whole list, so a second box would fail the row too. With automatic download
        // on, the same result 2 comes without any box.
        EXPECT_EQ(TipTexts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        // Verification is asked for once the download is finished without failure or error. In the
        // row where the account then says no, the bar has reached 100 and the result is still 2.
        if (c.finished && !c.failed && c.error == 0) {
            // The gate is asked with exactly the path the download was given.
            ASSERT_EQ(a.verifiedPaths.size(), 1u);
            EXPECT_EQ(a.verifiedPaths[0], a.downloads[0].second);
        } else {
            EXPECT_TRUE(a.verifiedPaths.empty());
        }
        // The progress report needs both a position and a size above 0. It does not depend on the
        // outcome: the refused row, at 10 of 100, reports it as well.
        const bool progressed = c.position > 0 && c.size > 0;
        EXPECT_EQ(std::count(a.reports.begin(), a.reports.end(), "16/2"), progressed ? 1 : 0);
        // TearDown runs only after the last row, so this row's boxes are closed here.
        DlgTORMsgBox::CloseAll();
    }
}

// Restarts the same dialog three times. The bar follows 10, 20 and 30, but the report belongs to
// the dialog's lifetime and not to a start, so the list holds a single entry.
TEST_F(UpgradeWindowTest, FirstProgressIsReportedOncePerDialog)
{
    MainUIUpgradeDownloadingDlg dlg(nullptr, &account);
    for (const unsigned pos : {10u, 20u, 30u}) {
        std::string version = "9.9.9";
        dlg.startDownload(version);
        account.position = pos;
        account.size = 100;
        dlg.CheckDownloadProcess();
        EXPECT_EQ(dlg.hsProgress->value(), int(pos));
    }
    EXPECT_EQ(account.reports, std::vector<std::string>{"16/2"});
}

// Follows the file name from the account to the path handed to the download. A name that is empty,
// is ".." or holds a path separator is dropped as a whole, not trimmed, and the name is built from
// the version instead: "../evil.exe" becomes QKoMeeting_9.9.9.exe.
TEST_F(UpgradeWindowTest, PackagePathIsAPlainNameInTheUpgradesFolder)
{
    const QString folder = CGlobal::Instance().GetUserDataPath() + QStringLiteral("/upgrades/");
    struct Case {
        QString name;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("KoMeeting_Setup_9.9.9.exe"), QStringLiteral("KoMeeting_Setup_9.9.9.exe")},
        {QString(), QStringLiteral("QKoMeeting_9.9.9.exe")},
        {QStringLiteral(".."), QStringLiteral("QKoMeeting_9.9.9.exe")},
        {QStringLiteral("../evil.exe"), QStringLiteral("QKoMeeting_9.9.9.exe")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        RecordingAccount a;
        a.fileName = c.name;
        MainUIUpgradeDownloadingDlg dlg(nullptr, &a);
        std::string version = "9.9.9";
        dlg.startDownload(version);
        EXPECT_EQ(dlg.GetFilePath(), folder + c.expected);
        ASSERT_EQ(a.downloads.size(), 1u);
        EXPECT_EQ(a.downloads[0].first, VelmoraAppManager::kUpgradeAppId);
        // The account takes the path as local 8-bit bytes while the dialog keeps a QString; both
        // must name the same file, or the later check of the path would not match.
        EXPECT_EQ(a.downloads[0].second, (folder + c.expected).toLocal8Bit().toStdString());
        // The upgrades folder has to exist by the time the download is asked for.
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    // Without a name the version names the file, but only a plain one.
    for (const char* version : {"../../9.9.9", "9/9", ""}) {
        SCOPED_TRACE(version);
        // With the account's name cleared the version is all that is left to build a name from. A
        // version with a separator, or an empty one, ends the dialog with 2 before a download is
        // requested.
        RecordingAccount a;
        a.fileName.clear();
        MainUIUpgradeDownloadingDlg dlg(nullptr, &a);
        // The refusal finishes the dialog inside startDownload, so the spy has to be in place
        // before that call.
        QSignalSpy finished(&dlg, &QDialog::finished);
        std::string v = version;
        dlg.startDownload(v);
        EXPECT_TRUE(a.downloads.empty());
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished[0][0].toInt(), 2);
        DlgTORMsgBox::CloseAll();
    }
}

// Cancel and the close button take the same road: result 0, one cancel to the account, one "17/2"
// report and a stopped timer. No poll with progress came before, so "17/2" is the whole report
// list. click() runs its slots directly, which is why nothing has to be waited for.
TEST_F(UpgradeWindowTest, CancelAndCloseEndWithZeroAndReportOnce)
{
    struct Case {
        const char* button;
        int cancels;
    };
    const Case cases[] = {{"pbCancelDownload", 1}, {"pbClose", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        RecordingAccount a;
        MainUIUpgradeDownloadingDlg dlg(nullptr, &a);
        std::string version = "9.9.9";
        dlg.startDownload(version);
        QSignalSpy finished(&dlg, &QDialog::finished);
        dlg.show();
        dlg.findChild<QPushButton*>(QLatin1String(c.button))->click();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished[0][0].toInt(), 0);
        EXPECT_EQ(a.reports, std::vector<std::string>{"17/2"});
        EXPECT_EQ(a.cancels, c.cancels);
        EXPECT_FALSE(dlg.PollTimer()->isActive());
    }
}

// Installing is the one answer that gives 1; later, close and Escape all give 0. The notice
// returns 0 for both of its buttons, so its result tells a caller nothing about which was pressed.
TEST_F(UpgradeWindowTest, WizardAndNoticeResults)
{
    struct Case {
        const char* what;
        int result;
    };
    const Case cases[] = {{"pbInstall", 1}, {"pbFuture", 0}, {"pbClose", 0}, {"escape", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainUISettingUpgradeWizardDlg wizard;
        const int result = ExecWith(&wizard, [&](QDialog* d) {
            // Checked while the dialog is open: isVisible() is false for every child of a window
            // that has not been shown, so the same check before opening would prove nothing.
            EXPECT_FALSE(d->findChild<QWidget*>(QStringLiteral("closeButton_mac"))->isVisible());
            EXPECT_FALSE(d->findChild<QWidget*>(QStringLiteral("lblImage"))->isVisible());
            if (QLatin1String(c.what) == QLatin1String("escape"))
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->findChild<QPushButton*>(QLatin1String(c.what))->click();
        });
        EXPECT_EQ(result, c.result);
    }
    for (const char* button : {"pbWell", "pbClose"}) {
        SCOPED_TRACE(button);
        MainUISettingUpgradePromptDlg prompt;
        prompt.setGuideText(QStringLiteral("安装失败，请稍后再试！"));
        EXPECT_EQ(prompt.GuideText(), QStringLiteral("安装失败，请稍后再试！"));
        const int result = ExecWith(&prompt, [&](QDialog* d) {
            EXPECT_FALSE(d->findChild<QWidget*>(QStringLiteral("pbClose_mac"))->isVisible());
            d->findChild<QPushButton*>(QLatin1String(button))->click();
        });
        EXPECT_EQ(result, 0);
    }
}

// Covers the three looks first and the answers after. The first flag of the constructor selects
// the "already latest" look, the second the "already downloaded" look, which changes the heading
// and both button texts.
TEST_F(UpgradeWindowTest, OptionalDialogVariantsAndResults)
{
    const QString current = CGlobal::Instance().GetKoMeetingVer();
    const QString text = QStringLiteral("版本号：%1 -> 9.9.9\n更新内容：\n更快更稳").arg(current);
    {
        mainui_NonForcedUpgradeDlg found(nullptr, false, false, &account);
        EXPECT_EQ(found.label_check->text(), QStringLiteral("检测到有新版本"));
        EXPECT_EQ(found.remindButton->text(), QStringLiteral("以后提醒我"));
        EXPECT_EQ(found.upgradeButton->text(), QStringLiteral("升级版本"));
        EXPECT_EQ(found.label_scroll->text(), text);
        // The contents widget is sized by hand to the label plus 16; the scroll area takes its
        // range from it, so the two heights must move together when the text grows.
        EXPECT_EQ(found.scrollAreaWidgetContents->height(), found.label_scroll->height() + 16);
        mainui_NonForcedUpgradeDlg downloaded(nullptr, false, true, &account);
        EXPECT_EQ(downloaded.label_check->text(), QStringLiteral("9.9.9版本下载完成"));
        EXPECT_EQ(downloaded.remindButton->text(), QStringLiteral("下次安装"));
        EXPECT_EQ(downloaded.upgradeButton->text(), QStringLiteral("立即安装"));
        mainui_NonForcedUpgradeDlg latest(nullptr, true, false, &account);
        // Shown before the checks, because isVisible() is true for a child only once its window is
        // visible. Without this the quit button's check would fail and the three hidden ones would
        // pass for no reason.
        latest.show();
        EXPECT_EQ(latest.label_check->text(), QStringLiteral("已是最新版本"));
        EXPECT_FALSE(latest.scrollArea->isVisible());
        EXPECT_FALSE(latest.lbUpdateTitle->isVisible());
        EXPECT_FALSE(latest.upgradingWidget->isVisible());
        EXPECT_TRUE(latest.quitButton->isVisible());
        EXPECT_EQ(latest.upgradedWidget->y(), 220);
        EXPECT_EQ(latest.label_check->y(), 152 + 30);
        EXPECT_EQ(latest.label_icon->y(), 48 + 50);
    }
    // A long description grows the label; the area scrolls vertically only.
    account.desc = std::string(40, '\n') + "end";
    mainui_NonForcedUpgradeDlg longText(nullptr, false, false, &account);
    EXPECT_GT(longText.label_scroll->height(), 134);
    EXPECT_EQ(longText.scrollAreaWidgetContents->height(), longText.label_scroll->height() + 16);
    EXPECT_EQ(longText.scrollArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The account belongs to the fixture and is used by the dialogs below, so the short
    // description is put back.
    account.desc = "更快更稳";

    struct Case {
        const char* what;
        bool latest;
        int result;
        bool ignoreDate;
    };
    // Close and Escape both return 0 but differ on disk: close stores today's date, Escape stores
    // nothing. A caller can't tell from the result whether a date was written. "ignore" stands
    // last, so no later row removes the file between it and the skip version check after the loop.
    const Case cases[] = {
        {"upgradeButton", false, 1, false}, {"remindButton", false, 3, true}, {"closeButton", false, 0, true},
        {"escape", false, 0, false},        {"quitButton", true, 4, false},   {"ignore", false, 2, false},
    };
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Has to come before the loop, whose last row sets the skip version.
    EXPECT_TRUE(mainui_NonForcedUpgradeDlg::GetSkipVersion().isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the date an earlier row stored, so a row that expects none can't see it.
        QFile::remove(CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini")));
        mainui_NonForcedUpgradeDlg dlg(nullptr, c.latest, false, &account);
        // "escape" and "ignore" are not object names: the first is sent as a key press and the
        // second calls the slot directly. The cast holds because the dialog passed in is the one
        // built above.
        const int result = ExecWith(&dlg, [&](QDialog* d) {
            const QString what = QLatin1String(c.what);
            if (what == QLatin1String("escape"))
                QTest::keyClick(d, Qt::Key_Escape);
            else if (what == QLatin1String("ignore"))
                static_cast<mainui_NonForcedUpgradeDlg*>(d)->on_clickIgnore();
            else
                d->findChild<QPushButton*>(what)->click();
        });
        EXPECT_EQ(result, c.result);
        // Where no date is expected, the missing key reads as an empty string and equals
        // QString().
        EXPECT_EQ(IniValue(QStringLiteral("update/ignore_install_time")), c.ignoreDate ? today : QString());
    }
    EXPECT_EQ(mainui_NonForcedUpgradeDlg::GetSkipVersion(), QStringLiteral("9.9.9"));
    // This flag is static and outlives the test, so it is cleared for those that run later in the
    // same process.
    VelmoraAppManager::s_bIgnoreInstallToday = false;
}

// "Forced" concerns what is offered, not whether the window can be left: close and Escape still
// end it with 0, and the upgrade button gives 1.
TEST_F(UpgradeWindowTest, ForcedDialogOffersOnlyTheUpgrade)
{
    struct Case {
        const char* what;
        int result;
    };
    const Case cases[] = {{"pushButton", 1}, {"closeButton", 0}, {"escape", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mainui_ForocedUpgradeDlg dlg(nullptr, &account);
        EXPECT_EQ(dlg.pushButton->text(), QStringLiteral("升级版本"));
        // Start and end are compared separately, leaving out the client's current version that
        // stands between them.
        EXPECT_TRUE(dlg.labelContent->text().startsWith(QStringLiteral("版本号：")));
        EXPECT_TRUE(dlg.labelContent->text().endsWith(QStringLiteral("-> 9.9.9\n更新内容：\n更快更稳")));
        const int result = ExecWith(&dlg, [&](QDialog* d) {
            EXPECT_FALSE(d->findChild<QWidget*>(QStringLiteral("closeButton_mac"))->isVisible());
            if (QLatin1String(c.what) == QLatin1String("escape"))
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->findChild<QPushButton*>(QLatin1String(c.what))->click();
        });
        EXPECT_EQ(result, c.result);
    }
}

// ---- through the local cloud --------------------------------------------------

// The package is a script that writes the options it was given beside itself.
const std::string kInstaller = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";

// Lowercase hex of the digest over the raw bytes, the form in which the tests pass it to Offer.
std::string Sha256(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// Counts successful answers to the upgrade check and ignores other messages. It does not forward
// to the manager; the test does that itself. The counter is atomic, so PostMsg may come from a
// different thread than the one waiting on it.
class CheckAnswers final : public IKoMsgListener {
public:
    void PostMsg(int msg, uintptr_t, uintptr_t) override
    {
        if (msg == WM_GETUPGRADEINFO_SUCCESS)
            ++succeeded;
    }
    void ToastMsg(QString, int, int) override {}
    std::atomic<int> succeeded{0};
};

// Acts on the upgrade windows as a user would, and notes what they showed.
class User {
public:
    explicit User(bool install) : m_install(install)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Act(); });
        m_timer.start(5);
    }
    QStringList headings;
    QStringList seen;
    int maxProgress = -1;
    QString notice;
    // Run once from the event loop while the wizard is open, before it is
    // answered (as the manager's check timer may fire there).
    std::function<void()> whileWizardOpen;

private:
    // Looks at one window per tick, the active modal one, and tells the kinds apart by
    // qobject_cast. A background download without a modal window therefore never enters "seen".
    void Act()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (auto* d = qobject_cast<mainui_NonForcedUpgradeDlg*>(w)) {
            headings << d->label_check->text();
            seen << QStringLiteral("optional");
            d->upgradeButton->click();
        } else if (auto* d = qobject_cast<mainui_ForocedUpgradeDlg*>(w)) {
            seen << QStringLiteral("forced");
            d->pushButton->click();
        } else if (auto* d = qobject_cast<MainUIUpgradeDownloadingDlg*>(w)) {
            // The download window stays open over many ticks, so it is noted on the first of them
            // and not repeated.
            if (seen.isEmpty() || seen.last() != QStringLiteral("download"))
                seen << QStringLiteral("download");
            // Polled now rather than once a second.
            d->CheckDownloadProcess();
            // Read after the poll, so the value set by the completing poll is caught as well.
            maxProgress = qMax(maxProgress, d->hsProgress->value());
        } else if (auto* d = qobject_cast<MainUISettingUpgradeWizardDlg*>(w)) {
            // The callback is posted and the wizard left open; a later tick answers it. Setting
            // the member to nullptr matters because a moved-from std::function has an unspecified
            // state and might still test true.
            if (whileWizardOpen) {
                QTimer::singleShot(0, std::move(whileWizardOpen));
                whileWizardOpen = nullptr;
                return;
            }
            seen << QStringLiteral("wizard");
            (m_install ? d->pbInstall : d->pbFuture)->click();
        } else if (auto* d = qobject_cast<MainUISettingUpgradePromptDlg*>(w)) {
            seen << QStringLiteral("prompt");
            notice = d->GuideText();
            d->pbWell->click();
        }
    }
    // Decides the wizard's answer alone: install or later. The other windows are always answered
    // with their main button.
    bool m_install;
    QTimer m_timer;
};

// Uses the real account helper against the scripted cloud, so login, check, download and
// verification all run. The helper and several switches are process-wide, which is why SetUp and
// TearDown both put them back.
class UpgradeRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        CGlobal::Instance();
        script = std::make_unique<localcloud::LocalCloudScript>();
        // A fatal failure in SetUp makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(script->ok());
        komeeting_test::AllowLoopbackHttpUpgrade(true);
        // The same file name that Package() ends in; the two have to change together.
        ASSERT_TRUE(script->putFile("KoMeeting_Setup_9.9.9.exe", kInstaller));
        CGlobal::Instance().SetOpenAutoDownloadUpgrade(false);
        CGlobal::Instance().SetDeviceType(3);
        VelmoraAppManager::s_bIgnoreInstallToday = false;
    }
    void TearDown() override
    {
        // Comes first, while the cloud script and the listener are still there for requests under
        // way. The listener is then taken off because "answers" dies with the fixture and the
        // account helper does not.
        EXPECT_TRUE(SettleAccountClient());
        komeeting_test::AllowLoopbackHttpUpgrade(false);
        CKoAccountHelper::GetInstance().SetListener(nullptr);
        DlgTORMsgBox::CloseAll();
        VelmoraAppManager::s_bIgnoreInstallToday = false;
    }
    // Flag 1 leads to the optional dialog and 2 to the forced one. The ASSERT leaves only this
    // helper: after a failure the test body goes on.
    void Offer(int flag, const std::string& digest)
    {
        ASSERT_TRUE(PutUpgradeOffer(*script, flag, digest));
    }
    // The check as the client makes it; its answer reaches the manager.
    void CheckAndAnswer(VelmoraAppManager& manager)
    {
        // The wait ends at the first counted success, so a test that checks twice must set
        // answers.succeeded to 0 in between, or it would take the old answer for the new one.
        // onSysUpdateEvent may open modal windows and return only when they are closed, so a User
        // has to be running by then.
        CKoAccountHelper& account = CKoAccountHelper::GetInstance();
        account.SetListener(&answers);
        ASSERT_TRUE(account.LoginAnonymousIfNeed(0) || account.IsLoginWithoutUser());
        account.CheckUpdateVersionV2(VelmoraAppManager::kUpgradeAppId, "3040105");
        ASSERT_TRUE(SpinUntil([&] { return answers.succeeded > 0; }, 15000));
        manager.onSysUpdateEvent(WM_GETUPGRADEINFO_SUCCESS, 0, 0);
    }
    QString Package() const
    {
        return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/upgrades/KoMeeting_Setup_9.9.9.exe");
    }
    // The options the started package wrote beside itself.
    QStringList InstallerArgs() const
    {
        // A file that does not exist yet gives an empty list, so callers can poll this. The script
        // ends each option with a line break; skipping empty parts drops the piece after the last
        // one, and 11 options count as 11.
        QFile f(Package() + QStringLiteral(".args"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The 3 s exit the installer's start asks for; removed so the tests live on.
    static bool TakeExitTimer()
    {
        // True only for a running timer of exactly 3000 ms. The state is read before stop(), which
        // would make it inactive, and the timer is deleted so that a second call finds none.
        auto* timer = QGlobalData::Instance()->findChild<QTimer*>(QStringLiteral("appExitTimer"));
        if (!timer)
            return false;
        const bool pending = timer->isActive() && timer->interval() == 3000;
        timer->stop();
        delete timer;
        return pending;
    }

    km::test::TempHome home;
    ClientFixture client;
    CheckAnswers answers;
    std::unique_ptr<localcloud::LocalCloudScript> script;
};

// The full road with one offer: the optional dialog, the visible download, the wizard, then the
// started package. The offered digest is that of the very bytes the cloud serves, so verification
// passes.
TEST_F(UpgradeRoadTest, ANewVersionIsFoundDownloadedAndInstalled)
{
    Offer(1, Sha256(kInstaller));
    VelmoraAppManager manager;
    User user(true);
    CheckAndAnswer(manager);

    EXPECT_EQ(user.headings, QStringList{QStringLiteral("检测到有新版本")});
    EXPECT_EQ(user.seen, (QStringList{"optional", "download", "wizard"}));
    EXPECT_EQ(user.maxProgress, 100);
    // The script writes its file while the test reads: wait for all 11 lines.
    ASSERT_TRUE(SpinUntil([&] { return InstallerArgs().size() == 11; }, 10000)) << "the installer never started";
    EXPECT_EQ(InstallerArgs(), VelmoraAppManager::InstallerArguments());
    EXPECT_TRUE(TakeExitTimer()) << "the client ends 3 s after the start";
    // No message box may appear anywhere on the successful road.
    EXPECT_TRUE(TipTexts().isEmpty()) << TipTexts().join(QLatin1Char('|')).toStdString();
}

// The download runs without a window, and the first thing a user sees is the optional dialog in
// its "downloaded" look. With another digest nothing is shown and the package is gone.
TEST_F(UpgradeRoadTest, ABackgroundDownloadIsOfferedOnceVerified)
{
    struct Case {
        const char* name;
        std::string digest;
        bool offered;
    };
    const Case cases[] = {{"matching digest", Sha256(kInstaller), true}, {"wrong digest", Sha256("another"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TipHook::Clear();
        // Without this the second row's wait would end at once on the first row's answer.
        answers.succeeded = 0;
        Offer(1, c.digest);
        // Switched on before the manager is made and initialised, so it is in force for the whole
        // row.
        CGlobal::Instance().SetOpenAutoDownloadUpgrade(true);
        VelmoraAppManager manager;
        manager.velmoraInitialize();
        EXPECT_TRUE(SettleAccountClient(true));
        User user(true);
        // The check timer firing while the wizard is open offers nothing more.
        user.whileWizardOpen = [&manager] { manager.CheckAutoDownload(); };
        CheckAndAnswer(manager);
        // "finished" is reached in both rows, also when the digest does not match, so it ends the
        // wait but does not say that the package is good.
        ASSERT_TRUE(SpinUntil(
            [] {
                unsigned pos = 0, size = 0;
                int error = 0;
                bool failed = false, finished = false;
                CKoAccountHelper::GetInstance().GetUpdateDownloadInfo(pos, size, error, failed, finished);
                return finished;
            },
            15000));
        // The manager's check timer or this call offers the package.
        manager.CheckAutoDownload();
        EXPECT_TRUE(TipTexts().isEmpty()) << "the unseen download window shows nothing, also when it fails";
        if (c.offered) {
            ASSERT_TRUE(SpinUntil([&] { return InstallerArgs().size() == 11; }, 10000));
            EXPECT_EQ(user.headings, QStringList{QStringLiteral("9.9.9版本下载完成")});
            // No "download" entry, since that window was never modal. One "optional" also shows
            // that the timer, the call made while the wizard was open and the one after it led to
            // a single offer.
            EXPECT_EQ(user.seen, (QStringList{"optional", "wizard"}));
            // Until the client has ended, nothing offers the install again.
            manager.CheckAutoDownload();
            EXPECT_EQ(user.seen.size(), 2);
            EXPECT_TRUE(TakeExitTimer());
        } else {
            EXPECT_TRUE(user.seen.isEmpty()) << "never offered for installation";
            EXPECT_FALSE(QFile::exists(Package()));
            EXPECT_FALSE(TakeExitTimer());
        }
        // Keeps a later row from counting the lines this row's installer wrote.
        QFile::remove(Package() + QStringLiteral(".args"));
    }
}

// The User is set to put the install off. Had a wizard appeared, nothing would have been
// installed, so the written options show that it was skipped.
TEST_F(UpgradeRoadTest, AForcedUpgradeSkipsTheWizard)
{
    Offer(2, Sha256(kInstaller));
    VelmoraAppManager manager;
    User user(false);
    CheckAndAnswer(manager);
    EXPECT_EQ(user.seen, (QStringList{"forced", "download"}));
    ASSERT_TRUE(SpinUntil([&] { return InstallerArgs().size() == 11; }, 10000));
    EXPECT_TRUE(TakeExitTimer());
}

// The User would accept an install, so it is the digest that ends the road after the download,
// with one box.
TEST_F(UpgradeRoadTest, AWrongDigestStopsAtTheDownload)
{
    Offer(1, Sha256("another package"));
    VelmoraAppManager manager;
    User user(true);
    CheckAndAnswer(manager);
    EXPECT_EQ(user.seen, (QStringList{"optional", "download"}));
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("下载出现问题，请稍后重试")});
    EXPECT_FALSE(QFile::exists(Package())) << "the account client removes a package of another digest";
    // The condition is never true, so this just runs the event loop for 200 ms and gives a started
    // script time to write its file before the absence is checked.
    SpinUntil([] { return false; }, 200);
    EXPECT_FALSE(QFile::exists(Package() + QStringLiteral(".args")));
    EXPECT_FALSE(TakeExitTimer());
}

// Calls the install step directly, with a package in three states: never vouched for, altered
// after it was verified, and an identical copy under another path. All three must end in the
// notice, with no process started and no exit timer.
TEST_F(UpgradeRoadTest, TheInstallStepStartsNothingUnverified)
{
    struct Case {
        const char* name;
        std::string digest;
        std::function<QString(const QString& downloaded)> tamper; // the path handed to the step
        bool forced;
    };
    const Case cases[] = {
        {"no digest", {}, [](const QString& p) { return p; }, false},
        {"changed after the download",
         Sha256(kInstaller),
         [](const QString& p) {
             // The QFile closes, and so flushes, when the lambda returns; the install step then
             // reads the longer file, whose digest no longer matches.
             QFile f(p);
             EXPECT_TRUE(f.open(QIODevice::Append));
             f.write("echo owned\n");
             return p;
         },
         true},
        {"another path",
         Sha256(kInstaller),
         [](const QString& p) {
             // The bytes are the same, so what is refused here is the path: verification holds for
             // the file that was downloaded, not for its content elsewhere.
             const QString other = p + QStringLiteral(".copy.exe");
             EXPECT_TRUE(QFile::copy(p, other));
             return other;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers.succeeded = 0;
        Offer(1, c.digest);
        CKoAccountHelper& account = CKoAccountHelper::GetInstance();
        account.SetListener(&answers);
        ASSERT_TRUE(account.LoginAnonymousIfNeed(0) || account.IsLoginWithoutUser());
        account.CheckUpdateVersionV2(VelmoraAppManager::kUpgradeAppId, "3040105");
        ASSERT_TRUE(SpinUntil([&] { return answers.succeeded > 0; }, 15000));
        const QString downloaded = Package();
        QDir().mkpath(QFileInfo(downloaded).path());
        // Takes away the previous row's file, so that what is found afterwards comes from this
        // row's download.
        QFile::remove(downloaded);
        account.DownloadUpgradeFileV2(VelmoraAppManager::kUpgradeAppId, downloaded.toLocal8Bit().toStdString());
        ASSERT_TRUE(SpinUntil(
            [&] {
                unsigned pos = 0, size = 0;
                int error = 0;
                bool failed = false, finished = false;
                account.GetUpdateDownloadInfo(pos, size, error, failed, finished);
                return finished;
            },
            15000));
        unsigned pos = 0, size = 0;
        int error = 0;
        bool failed = false, finished = false;
        account.GetUpdateDownloadInfo(pos, size, error, failed, finished);
        // Only a package that matched its digest is still there to tamper with.
        EXPECT_EQ(failed, false);
        // Asked before tampering: rows with a digest are verified at this point, so their later
        // refusal is due to the change made next. The row without a digest downloads without
        // failure and is still not verified.
        EXPECT_EQ(account.IsUpgradePackageVerified(downloaded.toLocal8Bit().toStdString()), !c.digest.empty());
        const QString path = c.tamper(downloaded);
        VelmoraAppManager manager;
        User user(true);
        manager.TestInstallUpdate(path, nullptr, c.forced);
        // A forced install goes straight to the step and shows the notice alone; otherwise the
        // wizard is accepted first and the notice follows.
        EXPECT_EQ(user.seen, c.forced ? QStringList{"prompt"} : (QStringList{"wizard", "prompt"}));
        EXPECT_EQ(user.notice, QStringLiteral("安装失败，请稍后再试！"));
        SpinUntil([] { return false; }, 100);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".args")));
        EXPECT_FALSE(TakeExitTimer()) << "the client keeps running";
        QFile::remove(path + QStringLiteral(".copy.exe"));
    }
}

// Each way of leaving the wizard without installing stores today's date and sets the static flag.
// Escape counts here too, unlike in the optional dialog, where it stores nothing.
TEST_F(UpgradeRoadTest, PuttingTheInstallOffStoresTheDate)
{
    VelmoraAppManager manager;
    for (const char* how : {"pbFuture", "pbClose", "escape"}) {
        SCOPED_TRACE(how);
        // File and flag are both cleared per row, as either would otherwise carry the previous
        // row's result into this one.
        QFile::remove(CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini")));
        VelmoraAppManager::s_bIgnoreInstallToday = false;
        int wizards = 0;
        // A driver of its own, because User knows just two answers to the wizard. It lives inside
        // the loop body, so the references it captures are valid for as long as it can fire.
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* wizard = qobject_cast<MainUISettingUpgradeWizardDlg*>(QApplication::activeModalWidget());
            if (!wizard)
                return;
            ++wizards;
            if (QLatin1String(how) == QLatin1String("escape"))
                QTest::keyClick(wizard, Qt::Key_Escape);
            else
                wizard->findChild<QPushButton*>(QLatin1String(how))->click();
        });
        driver.start(5);
        // Blocks until the driver has answered the wizard. No package was downloaded in this test;
        // putting the install off does not need one.
        manager.TestInstallUpdate(Package(), nullptr, false);
        // One answer is enough: the wizard does not come back after being put off.
        EXPECT_EQ(wizards, 1);
        EXPECT_EQ(IniValue(QStringLiteral("update/ignore_install_time")),
                  QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        EXPECT_TRUE(VelmoraAppManager::s_bIgnoreInstallToday);
        EXPECT_FALSE(TakeExitTimer());
    }
}

} // namespace
