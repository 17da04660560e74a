// The General and Storage pages of the settings window and the start-up
// storage check.
#include "ckosignallistener.h"
#include "mainuisettinggeneralfrm.h"
#include "mainuisettingstoragewgt.h"
#include "comboboxlistformainui.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <platform/autostart.h>
#include <testsupport/temphome.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Reads a setting from the ini file instead of from the CGlobal member. The flush comes first so
// that a value still waiting to be written is on disk. A missing key gives an invalid QVariant,
// which reads as false or as an empty string.
QVariant Stored(const QString& key)
{
    CGlobal::FlushSettings();
    QSettings ini(CGlobal::Instance().LoadLocalConfigFilePath(), QSettings::IniFormat);
    return ini.value(key);
}

// The speaker list sits in a singleton and the recorded tips are shared too, so both are emptied
// before a test, and the speakers again after it.
class SettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        CKoRTCHelper::GetInstance().m_vecSpeakerDevices.clear();
    }
    void TearDown() override { CKoRTCHelper::GetInstance().m_vecSpeakerDevices.clear(); }
    // Gives the client one speaker. Without one the voice activation switch shows off and refuses
    // to turn on.
    static void AddSpeaker()
    {
        RTCDeviceRecord r;
        r.strId = "spk-1";
        r.strName = "Speaker";
        CKoRTCHelper::GetInstance().m_vecSpeakerDevices.push_back(r);
    }

    km::test::TempHome home;
    ClientFixture client;
};

TEST_F(SettingsPageTest, SwitchesRoundTripThroughSysGeneral)
{
    // Needed for the VoiceActivate row: with no speaker its click would be undone and the check
    // that the box changed would fail.
    AddSpeaker();
    MainUISettingGeneralFrm page;
    page.updateUI();
    CGlobal& g = CGlobal::Instance();
    // Pointers to members let one loop drive each switch through its box, its CGlobal field and
    // its own load function.
    struct Case {
        const char* key;
        QCheckBox* box;
        bool CGlobal::*member;
        void (CGlobal::*load)();
        bool inverted; // the switch shows the setting's inverse
    };
    const Case cases[] = {
        {"VoiceActivate", page.checkBoxVoiceActive, &CGlobal::m_bOpenVoiceActivate, &CGlobal::LoadLocalGeneralVoiceActivate, false},
        {"AutoStartup", page.checkBoxAutoStart, &CGlobal::m_bAutoStartup, &CGlobal::LoadLocalGeneralAutoStartup, false},
        {"Enable1080", page.checkBoxHDMeeting, &CGlobal::m_bEnable1080, &CGlobal::LoadLocalGeneralEnable1080, false},
        {"PicInPicHide", page.checkBoxPicInPicHide, &CGlobal::m_bPicInPicHide, &CGlobal::LoadLocalPicInPicHide, false},
        {"FeedBack", page.checkBoxFeedBack, &CGlobal::m_bFeedBack, &CGlobal::LoadLocalGeneralFeedBack, false},
        {"MiniOrExit", page.checkBoxMiniOrExit, &CGlobal::m_bMiniOrExit, &CGlobal::LoadLocalGeneralMiniOrExit, true},
        {"AutoDownloadUpgrade", page.chkAutoDownload, &CGlobal::m_bOpenAutoDownloadUpgrade,
         &CGlobal::LoadLocalGeneralAutoDownloadUpgrade, false},
    };
    for (const Case& c : cases) {
        // Two rounds click the box both ways whatever state it starts in, and leave it as it was
        // found.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(testing::Message() << c.key << " round " << round);
            const bool before = c.box->isChecked();
            c.box->click();
            const bool shown = c.box->isChecked();
            ASSERT_NE(shown, before);
            // For MiniOrExit a ticked box means the setting is false, so with shown true the
            // member and the file must both hold false.
            const bool setting = c.inverted ? !shown : shown;
            EXPECT_EQ(g.*c.member, setting);
            EXPECT_EQ(Stored(QStringLiteral("SysGeneral/") + QLatin1String(c.key)).toBool(), setting);
            // Read back from the file into a changed member.
            g.*c.member = !setting;
            (g.*c.load)();
            // The member was just set to the opposite, so the right value can only have come from
            // the load.
            EXPECT_EQ(g.*c.member, setting);
            page.updateUI();
            EXPECT_EQ(c.box->isChecked(), shown);
        }
    }
    // The AutoStartup row ends in the state it began with, so an entry may be left if that state
    // was on.
    platform::RemoveLogonEntry(L"KoMeeting");
}

TEST_F(SettingsPageTest, WithoutSpeakerOrSecondScreenTheSwitchesStayOffAndTheSettingsStay)
{
    MainUISettingGeneralFrm page;
    CGlobal& g = CGlobal::Instance();
    // The setting is on but there is no speaker, so box and setting differ on purpose: the box
    // shows what works now, the member what the user chose. The refused click must leave the
    // member alone.
    g.SetOpenVoiceActivate(true);
    page.updateUI();
    EXPECT_FALSE(page.checkBoxVoiceActive->isChecked()) << "no speaker: shown off";
    page.checkBoxVoiceActive->click();
    EXPECT_FALSE(page.checkBoxVoiceActive->isChecked());
    EXPECT_TRUE(g.IsOpenVoiceActivate());
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("打开失败，请接入扬声器后重试")));

    // The refusal below depends on there being a single display, so the test stops here on a
    // server with more.
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    g.m_bDoubleScreenMode = false;
    page.checkBoxDoubleScreen->click();
    EXPECT_FALSE(page.checkBoxDoubleScreen->isChecked());
    EXPECT_FALSE(g.m_bDoubleScreenMode);
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("未检测到扩展屏设备")));
    // Turning it off never needs a second display.
    TipHook::Clear();
    // The member is set directly because the page would refuse to turn it on with one display.
    // updateUI then ticks the box, which makes the next click a turn-off.
    g.m_bDoubleScreenMode = true;
    page.updateUI();
    page.checkBoxDoubleScreen->click();
    EXPECT_FALSE(g.m_bDoubleScreenMode);
    EXPECT_FALSE(Stored(QStringLiteral("SysGeneral/DoubleScreenMode")).toBool());
    EXPECT_TRUE(TipTexts().isEmpty());
}

TEST_F(SettingsPageTest, TheLogonEntryFollowsTheStoredSetting)
{
    MainUISettingGeneralFrm page;
    const std::wstring program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString();
    std::wstring read;
    std::vector<std::wstring> args;

    // Unticking first makes the following click a turn-on whatever the page started with.
    // setChecked does not emit clicked, while click() does.
    page.checkBoxAutoStart->setChecked(false);
    page.checkBoxAutoStart->click();
    ASSERT_TRUE(platform::ReadLogonEntry(L"KoMeeting", &read, &args));
    EXPECT_EQ(read, program);
    // The program path comes back separately, so the argument list holds just the start-up word.
    EXPECT_EQ(args, std::vector<std::wstring>{L"AutoStart"});
    const QString file = QString::fromStdString(home.file(".config/autostart/KoMeeting.desktop"));
    EXPECT_TRUE(QFile::exists(file));

    // A program that moved: the next fill writes the new path.
    ASSERT_TRUE(platform::SetLogonEntry(L"KoMeeting", L"/old place/KoMeeting", {L"AutoStart"}));
    // Filling the page also repairs the logon entry: with the setting on, the stale path is
    // replaced by the running program's. The space in the old path makes the entry a harder one to
    // read and write.
    page.updateUI();
    ASSERT_TRUE(platform::ReadLogonEntry(L"KoMeeting", &read, &args));
    EXPECT_EQ(read, program);

    page.checkBoxAutoStart->click();
    EXPECT_FALSE(CGlobal::Instance().m_bAutoStartup);
    EXPECT_FALSE(QFile::exists(file));
    // Stored off: a stray entry goes at the next fill.
    ASSERT_TRUE(platform::SetLogonEntry(L"KoMeeting", program, {L"AutoStart"}));
    // The same fill works the other way: with the setting off, an entry put there by someone else
    // is removed.
    page.updateUI();
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SettingsPageTest, OnlySpeakerArrivalsAndRemovalsRefillAVisiblePage)
{
    MainUISettingGeneralFrm page;
    CGlobal::Instance().SetOpenVoiceActivate(true);
    AddSpeaker();
    // Showing the page fills it. With a speaker present and the setting on, the box must come up
    // ticked without a call to updateUI.
    page.show();
    ASSERT_TRUE(page.checkBoxVoiceActive->isChecked());
    CKoSignalListener* listener = CKoSignalListener::GetInstance();
    struct Case {
        int type, state;
        bool visible, refills;
    };
    // Device type 1 with state 0 or 1 refills the page. State 2, the other device types and a
    // hidden page do not.
    const Case cases[] = {
        {1, 0, true, true}, {1, 1, true, true}, {1, 2, true, false},
        {2, 0, true, false}, {0, 1, true, false}, {1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " state " << c.state << " visible " << c.visible);
        // Visibility is set before the box is unticked because a show refills the page. After this
        // order a tick can only come from the message.
        page.setVisible(c.visible);
        page.checkBoxVoiceActive->setChecked(false);
        // The record's address travels as an integer inside the message payload, and the test does
        // not touch the record again after handing it over.
        auto* record = new RTCDeviceChangeRecord;
        record->strDeviceId = "spk-1";
        record->iDeviceType = c.type;
        record->iDeviceState = c.state;
        emit listener->PostMsg(KoMsgPayload::Adopt(WM_DEVICE_CHANGE, reinterpret_cast<uintptr_t>(record), 0));
        // Read straight after the emit, so the page has to handle the message within the signal
        // call. The setting is on and a speaker is present, so a refill ticks the box again.
        EXPECT_EQ(page.checkBoxVoiceActive->isChecked(), c.refills);
    }
    // A speaker removed while hidden shows off at the next show.
    page.hide();
    // No device message is sent for this change, so the show that follows is what must notice the
    // missing speaker.
    CKoRTCHelper::GetInstance().m_vecSpeakerDevices.clear();
    page.show();
    EXPECT_FALSE(page.checkBoxVoiceActive->isChecked());
}

TEST_F(SettingsPageTest, TipsOnTheIconsAndTheNetworkCheckFromLabelOrButton)
{
    MainUISettingGeneralFrm page;
    page.show();
    QSignalSpy netCheck(QGlobalData::Instance(), &QGlobalData::sigNetCheck);
    struct Case {
        QWidget* target;
        QString tip;
    };
    // An empty tip marks a target that shows none on hover: the network check label reacts to
    // clicks alone.
    const Case cases[] = {
        {page.lbActivateTip, QStringLiteral("开启语音激励后，发言方的窗口将优先显示")},
        {page.lbHPMeetingTip, QStringLiteral("开启后将支持1080P视频，对设备性能要求较高")},
        {page.lbDualModeTip, QStringLiteral("开启后，视频布局和屏幕共享可分别显示在两个屏幕中")},
        {page.labelNetCheck, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target->objectName().toStdString());
        // The enter and leave events are sent straight to the widget, so the result does not
        // depend on where the real pointer is.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(c.target, &enter);
        EXPECT_EQ(page.Tip()->isVisible(), !c.tip.isEmpty());
        if (!c.tip.isEmpty()) {
            EXPECT_EQ(page.Tip()->Text(), c.tip);
            // The tip's bottom edge touches the icon's top: for an icon at y 100 and a tip 30
            // high, the tip sits at y 70.
            EXPECT_EQ(page.Tip()->y(), c.target->y() - page.Tip()->height());
        }
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(c.target, &leave);
        EXPECT_FALSE(page.Tip()->isVisible());
    }
    // Hovering over the network check label must not start a check. The label press and the button
    // click then add one signal each, both carrying the page as their argument.
    EXPECT_EQ(netCheck.count(), 0);
    QTest::mouseClick(page.labelNetCheck, Qt::LeftButton);
    page.pushButtonNetCheck->click();
    ASSERT_EQ(netCheck.count(), 2);
    EXPECT_EQ(netCheck[0][0].value<QWidget*>(), &page);
    EXPECT_EQ(netCheck[1][0].value<QWidget*>(), &page);
}

// ---- storage -------------------------------------------------------------

void WriteFile(const QString& path, qint64 size, int ageSeconds)
{
    // Creates a file of the given size in a folder made on demand. A failed ASSERT in here returns
    // from this helper, not from the test that called it.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(QByteArray(int(size), 'x'));
    f.close();
    // Ages count back from a fixed moment, so a larger age means an older file: 300 gives
    // 1699999700 and 100 gives 1699999900.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000 - ageSeconds);
    // The time is set in a second opening because writing the data would renew it. ReadWrite keeps
    // the contents, whereas WriteOnly would empty the file.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
}

// Adds two sibling folders in the temporary home: the store folder that the pass may clean, and
// one beside it that must stay untouched.
class StorageCheckTest : public SettingsPageTest {
protected:
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        root = QString::fromStdString(home.file("store"));
        outside = QString::fromStdString(home.file("outside"));
        QDir().mkpath(root);
        QDir().mkpath(outside);
    }
    static constexpr qint64 kKiB = 1024;
    QString root;
    QString outside;
};

TEST_F(StorageCheckTest, OldestSavedFilesGoUntilTheNeedIsMet)
{
    struct Case {
        qint64 freeMiB;
        QStringList gone;
        qint64 freed;
    };
    // The pass aims for 10240 MiB free. With 10239 free it needs 1024 KiB: one 600 KiB file falls
    // short and the second brings it to 1200, so the third stays. At or above 10240 nothing goes.
    const Case cases[] = {
        {10240, {}, 0},
        {10240 + 5000, {}, 0},
        // 1 MiB to free: the two oldest (600 KiB each) reach it.
        {10239, {"video/20240101000001.mp4", "chat/old_AI总结20240101.txt"}, 1200 * kKiB},
        // More than the folder holds: every saved file goes.
        {0, {"video/20240101000001.mp4", "chat/old_AI总结20240101.txt", "video/20240101000003.mp4"}, 1800 * kKiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeMiB);
        // The previous case may have deleted files, so the folder is rebuilt from nothing.
        QDir(root).removeRecursively();
        WriteFile(root + "/video/20240101000001.mp4", 600 * kKiB, 300);
        // The middle file by age lies in the other folder, so the order of deletion has to come
        // from the times across both folders, not from going through one folder after the other.
        WriteFile(root + "/chat/old_AI总结20240101.txt", 600 * kKiB, 200);
        WriteFile(root + "/video/20240101000003.mp4", 600 * kKiB, 100);
        qint64 asked = -1;
        // The callback replaces the real disk query, so the amount of free space is the test's
        // choice. Since asked starts at -1, the check below also proves that the callback ran.
        FileCheckThread check([&](const QString& folder) {
            EXPECT_EQ(folder, root);
            asked = c.freeMiB;
            // The extra 1023 bytes are less than 1 KiB and change none of the expected results.
            return c.freeMiB * 1024 * 1024 + 1023;
        });
        // Called directly, the pass runs on this thread and its return value, the bytes freed, can
        // be checked.
        EXPECT_EQ(check.cleanStoreDirectory(root), c.freed);
        EXPECT_EQ(asked, c.freeMiB);
        for (const QString& name : {QStringLiteral("video/20240101000001.mp4"), QStringLiteral("chat/old_AI总结20240101.txt"),
                                    QStringLiteral("video/20240101000003.mp4")}) {
            EXPECT_EQ(QFile::exists(root + "/" + name), !c.gone.contains(name)) << name.toStdString();
        }
    }
}

TEST_F(StorageCheckTest, OnlyTheClientsOwnFilesInsideTheFolderAreEverDeleted)
{
    // Older than every saved file, so each would go first if it were a candidate.
    const QStringList foreign = {"notes.docx", "video/holiday.mkv", "other/clip.mp4", "chat/sub/deep.txt",
                                 "video/.hidden.mp4"};
    for (const QString& name : foreign)
        WriteFile(root + "/" + name, 100 * kKiB, 1000);
    // Older still than the foreign files, so following a link would put these first in line.
    WriteFile(outside + "/victim.txt", 100 * kKiB, 2000);
    WriteFile(outside + "/linked/inner.mp4", 100 * kKiB, 2000);
    ASSERT_TRUE(QFile::link(outside + "/victim.txt", root + "/chat/link.txt"));
    ASSERT_TRUE(QFile::link(outside + "/linked", root + "/chat/linkeddir"));
    WriteFile(root + "/chat/mine.txt", 100 * kKiB, 10);

    // Zero free space makes the need far larger than the folder, so the pass never stops early: a
    // file that survives was not a candidate.
    FileCheckThread check([](const QString&) { return qint64(0); });
    // One 100 KiB file accounts for the whole sum, although it is the newest of them all.
    EXPECT_EQ(check.cleanStoreDirectory(root), 100 * kKiB);
    EXPECT_FALSE(QFile::exists(root + "/chat/mine.txt"));
    for (const QString& name : foreign)
        EXPECT_TRUE(QFile::exists(root + "/" + name)) << name.toStdString();
    EXPECT_TRUE(QFile::exists(outside + "/victim.txt"));
    // QFile::exists follows a link and would report on the target, so the link itself is checked
    // with isSymLink.
    EXPECT_TRUE(QFileInfo(root + "/chat/link.txt").isSymLink());
    EXPECT_TRUE(QFile::exists(outside + "/linked/inner.mp4"));

    // A subfolder that is a link is never walked.
    QDir(root + "/video").removeRecursively();
    // The real folder has to go first so that the link can take its name. The file behind it has
    // an extension that the pass does delete in a real video folder.
    ASSERT_TRUE(QFile::link(outside + "/linked", root + "/video"));
    check.cleanStoreDirectory(root);
    EXPECT_TRUE(QFile::exists(outside + "/linked/inner.mp4"));
}

// Makes `path` impossible to remove: an immutable file for root, a
// read-only folder for anyone else. False when the system refuses.
bool PinFile(const QString& path, bool pin)
{
    // Removing a file needs write permission on its folder, so for an ordinary user the folder is
    // locked. Root passes over permission bits, hence the immutable flag below.
    if (geteuid() != 0)
        return ::chmod(QFileInfo(path).path().toLocal8Bit().constData(), pin ? 0555 : 0755) == 0;
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0)
        return false;
    // The current flags are read first and one bit is changed, so the file's other flags survive.
    // If the read fails, nothing is written.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = pin ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

TEST_F(StorageCheckTest, AFileThatStaysIsNotCountedAsFreed)
{
    // The pinned file is the older one, so the pass meets it first. The two lie in separate
    // folders because pinning as an ordinary user locks the whole folder.
    WriteFile(root + "/chat/stays.txt", 100 * kKiB, 90);
    WriteFile(root + "/video/goes.mp4", 30 * kKiB, 80);
    if (!PinFile(root + "/chat/stays.txt", true))
        GTEST_SKIP() << "this file system cannot keep a file from removal";
    FileCheckThread check([](const QString&) { return qint64(0); });
    const qint64 freed = check.cleanStoreDirectory(root);
    // Unpinned before the other checks so that the temporary home can be removed whatever they
    // find.
    EXPECT_TRUE(PinFile(root + "/chat/stays.txt", false));
    EXPECT_TRUE(QFile::exists(root + "/chat/stays.txt"));
    EXPECT_FALSE(QFile::exists(root + "/video/goes.mp4")) << "the pass goes on past the file that stayed";
    EXPECT_EQ(freed, 30 * kKiB);
}

TEST_F(StorageCheckTest, FilesOfEqualTimeMakeOneCandidate)
{
    WriteFile(root + "/chat/a.txt", 10 * kKiB, 50);
    WriteFile(root + "/chat/b.txt", 10 * kKiB, 50);
    FileCheckThread check([](const QString&) { return qint64(0); });
    // Zero free space would take both files if both were candidates, yet 10 KiB are freed. Which
    // of the two goes is left open, so the next check just asks that their fates differ.
    EXPECT_EQ(check.cleanStoreDirectory(root), 10 * kKiB);
    EXPECT_NE(QFile::exists(root + "/chat/a.txt"), QFile::exists(root + "/chat/b.txt"));
}

TEST_F(StorageCheckTest, ThePassRunsOnlyWithTheSwitchOn)
{
    CGlobal& g = CGlobal::Instance();
    g.SetStoreDirectory(root);
    // Off comes first: the file must survive that round and is then written anew for the round
    // that deletes it.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        WriteFile(root + "/video/20240101000001.mp4", 10 * kKiB, 50);
        g.SetStoreDelHistory(on);
        FileCheckThread check([](const QString&) { return qint64(0); });
        // Started as a thread here because the switch and the stored folder are read on that path,
        // not passed in as in the direct calls above. The wait is capped at 10 seconds.
        check.start();
        ASSERT_TRUE(check.wait(10000));
        EXPECT_EQ(QFile::exists(root + "/video/20240101000001.mp4"), !on);
    }
}

TEST_F(StorageCheckTest, AtExitARunningPassIsStoppedAndWaitedFor)
{
    for (int i = 0; i < 20; ++i)
        WriteFile(root + QStringLiteral("/chat/%1.txt").arg(i), kKiB, 100 + i);
    CGlobal::Instance().SetStoreDirectory(root);
    CGlobal::Instance().SetStoreDelHistory(true);
    // Atomic because the test, the pass and the releaser thread use them at the same time.
    std::atomic<bool> entered{false}, release{false};
    auto* check = new FileCheckThread([&](const QString&) {
        entered = true;
        // Holds the pass inside the free-space query, before it can delete anything, until the
        // releaser lets it go.
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return qint64(0);
    });
    check->start();
    ASSERT_TRUE(SpinUntil([&] { return entered.load(); }, 10000));
    // The delete below blocks this thread until the pass ends, so another thread has to open the
    // gate. The 50 ms give the delete time to ask for the stop first.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    delete check; // asks the pass to stop, then waits for it
    // Joined before release and entered go out of scope, since the releaser writes through a
    // reference.
    releaser.join();
    // The query answered zero bytes free, so a pass that had carried on would have deleted files
    // here.
    EXPECT_EQ(QDir(root + QStringLiteral("/chat")).entryList(QDir::Files).size(), 20) << "stopped before the first file";
}

TEST(StorageText, FreeSpaceInWholeGiB)
{
    const qint64 gib = qint64(1) << 30;
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // Whole GiB are cut off, not rounded: 12.9 GiB reads 12G. Below one GiB, and for a negative
    // size, the text is "< 1G".
    const Case cases[] = {
        {0, "空间剩余：< 1G"},
        {-1, "空间剩余：< 1G"},
        {gib - 1, "空间剩余：< 1G"},
        {gib, "空间剩余：1G"},
        {gib * 129 / 10, "空间剩余：12G"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainUISettingStorageWgt::RemainingSpaceText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// Takes the place of the desktop's file opener. The handler slot is looked up by name, which needs
// Q_OBJECT, and a Q_OBJECT class in a .cpp file needs the .moc include at the end.
class UrlRecorder : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

TEST_F(SettingsPageTest, StoragePageShowsTheDefaultFolderStoresItAndOpensIt)
{
    CGlobal& g = CGlobal::Instance();
    // An empty stored folder makes the page fall back to Documents/KoMeeting, which it must also
    // create and write to the settings.
    g.SetStoreDirectory(QString());
    g.SetStoreDelHistory(false);
    MainUISettingStorageWgt page;
    page.show();
    const QString expected = QString::fromStdString(home.file("Documents/KoMeeting"));
    ASSERT_EQ(ItemTexts(page.cbxSavedPath), QStringList{expected});
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(Stored(QStringLiteral("Store/Directory")).toString(), expected);
    EXPECT_TRUE(page.lblRemainingSpace->text().startsWith(QStringLiteral("空间剩余：")));

    // Showing again adds nothing; another stored folder becomes a second entry.
    page.hide();
    page.show();
    EXPECT_EQ(page.cbxSavedPath->count(), 1);
    const QString other = QString::fromStdString(home.file("other store"));
    g.SetStoreDirectory(other);
    // The list is refilled on show, so the page is hidden and shown again to pick up the new
    // folder.
    page.hide();
    page.show();
    EXPECT_EQ(ItemTexts(page.cbxSavedPath), (QStringList{expected, other}));
    EXPECT_EQ(page.cbxSavedPath->currentText(), other);
    EXPECT_TRUE(QFileInfo(other).isDir());

    page.ckxDeleteFile->click();
    EXPECT_TRUE(g.GetStoreDelHistory());
    EXPECT_TRUE(Stored(QStringLiteral("Store/DelHistory")).toBool());

    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    // The folder is removed before the click so that the later check proves the button makes it
    // again.
    QDir(other).removeRecursively();
    page.pbView->click();
    // Unset before the first ASSERT, which could otherwise return with the handler still pointing
    // at the destroyed recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], QUrl::fromLocalFile(other));
    EXPECT_TRUE(QFileInfo(other).isDir()) << "made again before it opens";
    EXPECT_TRUE(page.pbChangePath->isHidden());
}

} // namespace

#include "settings_pages_test.moc"
