// Starting the downloaded installer: its options, and the digest gate through
// the real account client against the local cloud.
#include "ckosignallistener.h"
#include "qglobaldata.h"
#include "settingstesthelpers.h"
#include "testenv.h"
#include "velmoraappmanager.h"

#include "account_internal.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ikomsglistener.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/sdksignal.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <thread>
#include <memory>

namespace {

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

// The package is a script that writes the options it was given beside itself.
const std::string kInstaller = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";

std::string Sha256(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGlobal::Instance();
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
        account().SetListener(&answers);
        komeeting_test::AllowLoopbackHttpUpgrade(true);
        ASSERT_TRUE(script->putFile("KoMeeting_Setup_9.9.9.exe", kInstaller));
        Offer(2);
        account().LoginAnonymousIfNeed(0);
    }
    // digest: the package's SHA-256 goes with the offer (else none does).
    void Offer(int updateFlag, const std::string& digest = std::string())
    {
        ASSERT_TRUE(PutUpgradeOffer(*script, updateFlag, digest));
    }
    void Check()
    {
        const int before = answers.succeeded;
        account().CheckUpdateVersionV2(VelmoraAppManager::kUpgradeAppId, "3040105");
        ASSERT_TRUE(SpinUntil([&] { return answers.succeeded > before; }, 15000));
    }
    // The upgrade codes reported since seq. The manager's reports and a
    // marker share the account client's queue, so the marker's arrival
    // tells that every earlier one has reached the cloud; the download's
    // own progress reports come from its thread and may follow the marker.
    std::vector<std::string> UpgradeReports(long long since)
    {
        account().ReportUpgradeEvents("pkg", "99", nullptr);
        std::vector<std::string> codes;
        const bool marked = SpinUntil(
            [&] {
                codes.clear();
                for (const Json::Value& r : script->requests("/account/reportUpgrade", since))
                    codes.push_back(r["body"]["event_code"].asString());
                return std::find(codes.begin(), codes.end(), "99") != codes.end();
            },
            15000);
        EXPECT_TRUE(marked) << "the marker report never reached the cloud";
        std::vector<std::string> out;
        for (const std::string& c : codes)
            if (c == "16" || c == "17")
                out.push_back(c);
        return out;
    }
    void TearDown() override
    {
        EXPECT_TRUE(SettleAccountClient());
        komeeting_test::AllowLoopbackHttpUpgrade(false);
        account().SetListener(nullptr);
    }
    static CKoAccountHelper& account() { return CKoAccountHelper::GetInstance(); }

    // One check answered, then the package downloaded to path (or refused).
    void CheckAndDownload(const std::string& path)
    {
        Check();
        account().DownloadUpgradeFileV2(VelmoraAppManager::kUpgradeAppId, path);
        ASSERT_TRUE(SpinUntil(
            [&] {
                unsigned pos = 0, size = 0;
                int error = 0;
                bool failed = false, finished = false;
                account().GetUpdateDownloadInfo(pos, size, error, failed, finished);
                return finished || failed || error != 0;
            },
            15000));
    }

    km::test::TempHome home;
    ClientFixture client;
    km::test::TempDir dir;
    CheckAnswers answers;
    std::unique_ptr<localcloud::LocalCloudScript> script;
};

TEST_F(InstallerTest, OptionsFollowTheInstallersOrder)
{
    CGlobal& global = CGlobal::Instance();
    const QStringList args = VelmoraAppManager::InstallerArguments();
    ASSERT_EQ(args.size(), 11);
    QString installPath = QCoreApplication::applicationDirPath();
    installPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QStringList expected = {
        QStringLiteral("-installPath=") + installPath,
        QStringLiteral("-skipKillExeTip=1"),
        QStringLiteral("-disableChoosePath=1"),
        QStringLiteral("-withoutAgreement=1"),
        QStringLiteral("-deviceId=") + QString::fromStdString(account().DeviceId()),
        QStringLiteral("-sVersion=") + global.GetKoMeetingShortVer(),
        QStringLiteral("-oldVersionName=") + global.GetKoMeetingVer(),
        QStringLiteral("-uuid=") + QString::fromStdString(account().GetUUID()),
        QStringLiteral("-deviceType=") + QString::number(global.GetDeviceType(), 10),
        QStringLiteral("-isTVVersion=") + (global.IsTVVersion() ? QStringLiteral("1") : QStringLiteral("0")),
        QStringLiteral("-oldVersion=") + global.GetKoMeetingVerWithoutDev(),
    };
    EXPECT_EQ(args, expected);
    EXPECT_FALSE(args[0].contains(QLatin1Char('/')));
    EXPECT_FALSE(account().DeviceId().empty());
}

TEST_F(InstallerTest, OnlyAPackageWithTheOfferedDigestRuns)
{
    struct Case {
        const char* name;
        bool inject;
        std::string digest;
        bool runs;
    };
    const Case cases[] = {
        {"matching", true, Sha256(kInstaller), true},
        {"wrong", true, Sha256("another package"), false},
        {"none", false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inject) {
            Json::Value inj;
            inj["path"] = "/account/checkUpdate";
            inj["data"]["fileSha256"] = c.digest;
            ASSERT_TRUE(script->inject(inj));
        }
        const QString path = QString::fromStdString(dir.path()) + QStringLiteral("/%1.exe").arg(c.name);
        CheckAndDownload(path.toStdString());
        EXPECT_EQ(VelmoraAppManager::StartVerifiedInstaller(path), c.runs);
        if (c.runs) {
            ASSERT_TRUE(SpinUntil([&] { return ReadLines(path + QStringLiteral(".args")).size() == 11; }, 10000));
            EXPECT_EQ(ReadLines(path + QStringLiteral(".args")), VelmoraAppManager::InstallerArguments());
        } else {
            EXPECT_FALSE(QFile::exists(path + QStringLiteral(".args")));
            EXPECT_FALSE(QFileInfo(path).isExecutable()) << "a refused package is never made runnable";
        }
    }
}

// Declines every upgrade prompt it finds and counts them.
class PromptDecliner {
public:
    PromptDecliner()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Escape: the forced or optional dialog ends with 0.
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (box && (box->objectName() == QStringLiteral("mainui_NonForcedUpgradeDlg") ||
                        box->objectName() == QStringLiteral("mainui_ForocedUpgradeDlg"))) {
                ++declined;
                parents.append(box->parentWidget());
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        m_timer.start(10);
    }
    int declined = 0;
    QList<QWidget*> parents;

private:
    QTimer m_timer;
};

TEST_F(InstallerTest, CheckAnswerByFlagDownloadModeAndMeeting)
{
    struct Case {
        int flag;
        bool autoDownload;
        bool inMeeting;
        int noUpdate, updateInfo, prompts;
        std::vector<std::string> reports;
        bool downloads;
        bool byHandAfter;
    };
    // A forced upgrade declined outside a meeting ends the process: that
    // cell runs in a child (AppManagerExit.DecliningAForcedUpgrade...).
    const Case cases[] = {
        {0, false, false, 1, 0, 0, {}, false, true},
        {0, true, false, 1, 0, 0, {}, false, true},
        {0, false, true, 0, 0, 0, {}, false, false},
        {1, true, false, 0, 1, 0, {"16"}, true, true},
        {2, true, true, 0, 1, 0, {"16"}, true, true},
        {1, false, true, 0, 1, 0, {}, false, false},
        {2, false, true, 0, 1, 0, {}, false, false},
        {1, false, false, 0, 1, 1, {"17"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " auto " << c.autoDownload << " meeting " << c.inMeeting);
        Offer(c.flag);
        Check();
        CGlobal::Instance().SetOpenAutoDownloadUpgrade(c.autoDownload);
        VelmoraAppManager manager;
        // The manager takes the helpers' listener; these checks count the answers themselves.
        account().SetListener(&answers);
        QWidget room;
        manager.SetMeetingRoomWidget(c.inMeeting ? &room : nullptr);
        int noUpdate = 0, updateInfo = 0;
        QString infoVersion;
        QObject::connect(QGlobalData::Instance(), &QGlobalData::sigNoUpdate, &manager, [&] { ++noUpdate; });
        QObject::connect(QGlobalData::Instance(), &QGlobalData::sigUpdateInfo, &manager,
                         [&](QString v, QString) { ++updateInfo, infoVersion = v; });
        VelmoraAppManager::s_bHandleUpgrade = false;
        VelmoraAppManager::s_bUpgradeCheckByHand = true;
        const long long since = script->lastSeq();
        PromptDecliner decliner;

        manager.onSysUpdateEvent(2133, 0, 0);

        EXPECT_TRUE(VelmoraAppManager::s_bHandleUpgrade);
        EXPECT_EQ(VelmoraAppManager::s_bUpgradeCheckByHand, c.byHandAfter);
        EXPECT_EQ(noUpdate, c.noUpdate);
        EXPECT_EQ(updateInfo, c.updateInfo);
        if (c.updateInfo) {
            EXPECT_EQ(infoVersion, QStringLiteral("9.9.9"));
        }
        EXPECT_EQ(decliner.declined, c.prompts);
        EXPECT_EQ(UpgradeReports(since), c.reports);
        if (c.downloads) {
            // The package keeps the name of its download address.
            const QString expected = CGlobal::Instance().GetUserDataPath() + QStringLiteral("/upgrades/KoMeeting_Setup_9.9.9.exe");
            EXPECT_EQ(manager.AutoDownloadPath(), expected);
            EXPECT_TRUE(SpinUntil([&] { return QFileInfo(expected).size() == qint64(kInstaller.size()); }, 15000));
        } else {
            EXPECT_TRUE(manager.AutoDownloadPath().isEmpty());
        }
    }
}

TEST_F(InstallerTest, CheckReachesTheCloudExceptInTheChatVariants)
{
    struct Case {
        int deviceType;
        bool checks;
    };
    const Case cases[] = {{30, false}, {50, false}, {3, true}};
    VelmoraAppManager manager;
    account().SetListener(&answers);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceType);
        CGlobal::Instance().SetDeviceType(c.deviceType);
        const int before = answers.succeeded;
        const long long since = script->lastSeq();
        manager.CheckUpdate();
        if (c.checks) {
            ASSERT_TRUE(SpinUntil([&] { return answers.succeeded > before; }, 15000));
            EXPECT_FALSE(script->requests("/account/checkUpdate", since).empty());
        } else {
            // The check would go out from a 2 ms timer: let that pass.
            SpinUntil([] { return false; }, 50);
            EXPECT_EQ(answers.succeeded, before);
            EXPECT_TRUE(script->requests("/account/checkUpdate", since).empty());
        }
    }
}

TEST_F(InstallerTest, FinishedAutomaticDownloadOpensTheInstallPromptOnce)
{
    Offer(1, Sha256(kInstaller));
    Check();
    CGlobal::Instance().SetOpenAutoDownloadUpgrade(true);
    VelmoraAppManager manager;
    manager.velmoraInitialize();
    EXPECT_TRUE(SettleAccountClient(true)) << "the start-up login";
    ASSERT_TRUE(manager.startWindow()->isVisible());
    // The manager's own periodic check takes the same path as the calls
    // below: put off for today, it offers nothing while the test waits, and
    // a prompt it opened anyway is declined (and counted), never left open.
    VelmoraAppManager::s_bIgnoreInstallToday = true;
    VelmoraAppManager::s_bUpgradeCheckByHand = false;
    PromptDecliner decliner;
    const long long offered = script->lastSeq();
    manager.onSysUpdateEvent(2133, 0, 0);
    ASSERT_TRUE(SpinUntil(
        [] {
            unsigned pos = 0, size = 0;
            int error = 0;
            bool failed = false, finished = false;
            CKoAccountHelper::GetInstance().GetUpdateDownloadInfo(pos, size, error, failed, finished);
            return finished || failed;
        },
        15000));
    // The automatic download's own report has arrived before the prompt's.
    EXPECT_EQ(UpgradeReports(offered), std::vector<std::string>{"16"});
    EXPECT_EQ(decliner.declined, 0) << "offered while put off for today";
    // A check by hand offers it even so.
    VelmoraAppManager::s_bUpgradeCheckByHand = true;
    const long long since = script->lastSeq();
    manager.CheckAutoDownload();
    EXPECT_EQ(decliner.declined, 1);
    EXPECT_FALSE(VelmoraAppManager::s_bUpgradeCheckByHand);
    EXPECT_EQ(UpgradeReports(since), std::vector<std::string>{"17"});

    // Quiet for the day once the user put the install off.
    manager.CheckAutoDownload();
    EXPECT_EQ(decliner.declined, 1);

    // A signed-in user sees the main window only: the prompt comes there.
    manager.startWindow()->hide();
    manager.GetMainWindow()->show();
    VelmoraAppManager::s_bUpgradeCheckByHand = true;
    manager.CheckAutoDownload();
    ASSERT_EQ(decliner.declined, 2);
    EXPECT_EQ(decliner.parents.value(1), manager.GetMainWindow());
    EXPECT_EQ(decliner.parents.value(0), manager.startWindow());
    // Neither window shown: nothing is offered.
    manager.GetMainWindow()->hide();
    VelmoraAppManager::s_bUpgradeCheckByHand = true;
    manager.CheckAutoDownload();
    EXPECT_EQ(decliner.declined, 2);
    VelmoraAppManager::s_bUpgradeCheckByHand = false;
    VelmoraAppManager::s_bIgnoreInstallToday = false;
}

TEST_F(InstallerTest, AnUnverifiedBackgroundDownloadIsNeverOffered)
{
    struct Case {
        const char* name;
        std::string digest;
    };
    const Case cases[] = {{"no digest", {}}, {"wrong digest", Sha256("another package")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous manager took the helpers' listener.
        account().SetListener(&answers);
        Offer(1, c.digest);
        Check();
        CGlobal::Instance().SetOpenAutoDownloadUpgrade(true);
        VelmoraAppManager manager;
        manager.velmoraInitialize();
        EXPECT_TRUE(SettleAccountClient(true));
        VelmoraAppManager::s_bIgnoreInstallToday = false;
        VelmoraAppManager::s_bUpgradeCheckByHand = true;
        // Made first: an offer from the manager's periodic check counts too.
        PromptDecliner decliner;
        manager.onSysUpdateEvent(2133, 0, 0);
        ASSERT_TRUE(SpinUntil(
            [] {
                unsigned pos = 0, size = 0;
                int error = 0;
                bool failed = false, finished = false;
                CKoAccountHelper::GetInstance().GetUpdateDownloadInfo(pos, size, error, failed, finished);
                return finished;
            },
            15000));
        manager.CheckAutoDownload();
        EXPECT_EQ(decliner.declined, 0);
        VelmoraAppManager::s_bUpgradeCheckByHand = false;
    }
}

TEST_F(InstallerTest, AFailedCheckStillLetsInvitationsGoOn)
{
    VelmoraAppManager manager;
    VelmoraAppManager::s_bHandleUpgrade = false;
    emit SDKSignal::GetInstance()->sigCheckUpdateError();
    EXPECT_TRUE(SpinUntil([] { return VelmoraAppManager::s_bHandleUpgrade; }, 5000));
}

TEST_F(InstallerTest, OfferedVersionNamesOnlyAFileInTheUpgradeFolder)
{
    const QString folder = CGlobal::Instance().GetUserDataPath() + QStringLiteral("/upgrades/");
    struct Case {
        const char* version;
        bool usable;
    };
    const Case cases[] = {
        {"9.9.9", true}, {"3.4.1-beta_2", true}, {"", false},         {"../9.9.9", false}, {"9..9", false},
        {".9", false},   {"9/9", false},         {"9\\9", false},     {"9 9", false},      {"版本", false},
    };
    for (const Case& c : cases) {
        const QString path = VelmoraAppManager::UpgradeFilePath(QString::fromUtf8(c.version));
        EXPECT_EQ(path.isEmpty(), !c.usable) << c.version;
        if (c.usable) {
            EXPECT_EQ(path, folder + QStringLiteral("QKoMeeting_%1.exe").arg(QString::fromUtf8(c.version)));
        }
    }
}

TEST_F(InstallerTest, NothingRunsBeforeADownloadFinished)
{
    const QString path = QString::fromStdString(dir.path()) + QStringLiteral("/setup.exe");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kInstaller.data(), static_cast<qint64>(kInstaller.size()));
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    account().CancelDownloadUpgrade();
    EXPECT_FALSE(VelmoraAppManager::StartVerifiedInstaller(path));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".args")));
}

} // namespace

namespace {

// A login's 2177 from a middle-layer thread, through the listener, makes
// the manager ask the cloud; the cloud's 2133 answer runs the check answer.
TEST_F(InstallerTest, LoginMessageChecksAndTheAnswerRunsThroughTheSwitch)
{
    Offer(0);
    CGlobal::Instance().SetDeviceType(3);
    VelmoraAppManager manager;
    int noUpdate = 0;
    QObject::connect(QGlobalData::Instance(), &QGlobalData::sigNoUpdate, &manager, [&] { ++noUpdate; });
    VelmoraAppManager::s_bHandleUpgrade = false;
    VelmoraAppManager::s_bUpgradeCheckByHand = true;
    const long long since = script->lastSeq();

    std::thread sender([] {
        CKoSignalListener::GetInstance()->Listener()->PostMsg(WM_ACCOUNT_MODPHONE_AUTH_RESULT, 0, 0);
    });
    sender.join();

    ASSERT_TRUE(SpinUntil([&] { return noUpdate == 1; }, 15000));
    EXPECT_FALSE(script->requests("/account/checkUpdate", since).empty());
    EXPECT_TRUE(VelmoraAppManager::s_bHandleUpgrade);
}

} // namespace
