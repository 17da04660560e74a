// The real client program, offscreen, in a home and a program folder of its
// own: it starts, logs, holds its mutex, runs the storage check, starts the
// upload program, takes a second start's raise and link, and ends on the
// session's request.

#include "testenv.h"

#include <testsupport/childprocess.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <platform/win32.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using km::test::ChildProcess;

class ClientProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = QString::fromStdString(m_program.path());
        if (!InstallsItsProgramFolder()) {
            for (const char* name : {"KoMeeting", "KoMeetingSvc"}) {
                const QString from = QString::fromStdString(km::test::binDir()) + QLatin1Char('/') + QLatin1String(name);
                ASSERT_TRUE(QFile::copy(from, m_dir + QLatin1Char('/') + QLatin1String(name))) << name;
            }
        }
        QDir().mkpath(m_dir + QStringLiteral("/user_data"));
        QSettings start(m_dir + QStringLiteral("/user_data/start.ini"), QSettings::IniFormat);
        start.setValue(QStringLiteral("version/first_start"), false);
        start.sync();
        // A channel port of this test's own.
        QUdpSocket probe;
        probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        m_port = probe.localPort();
        probe.close();
        QSettings ini(QString::fromStdString(m_home.path()) + QStringLiteral("/.local/share/ProgramData/KoMeeting/KoMeeting.ini"),
                      QSettings::IniFormat);
        ini.setValue(QStringLiteral("Channel/Port"), m_port);
        ini.sync();
    }

    // The installed copy finds its libraries beside itself, not in the build.
    virtual bool InstallsItsProgramFolder() const { return false; }

    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args)
    {
        ChildProcess::Options options;
        options.environment = {{"LD_LIBRARY_PATH", InstallsItsProgramFolder() ? std::string() : km::test::binDir()},
                               {"QT_QPA_PLATFORM", "offscreen"}};
        return std::make_unique<ChildProcess>((m_dir + QStringLiteral("/KoMeeting")).toStdString(), args, options);
    }

    QString Log() const
    {
        QFile file(m_dir + QStringLiteral("/log/KoMeeting_%1.txt").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Deadlines are generous: a loaded machine starts a whole client slowly.
    bool LogHas(const QString& text, int limitMs = 30000)
    {
        return km::test::waitUntil([&] { return Log().contains(text); }, std::chrono::milliseconds(limitMs));
    }

    km::test::TempHome m_home;
    km::test::TempDir m_program;
    QString m_dir;
    quint16 m_port = 0;
};

TEST_F(ClientProgram, StartsTakesSecondStartsAndEndsCleanly)
{
    auto first = Start({});
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(LogHas(QStringLiteral("[APP]Application started successfully."))) << Log().toStdString();
    EXPECT_TRUE(LogHas(QStringLiteral("[APP]start-up window shown")));
    EXPECT_TRUE(Log().contains(QStringLiteral("InstallLogHandle")));
    EXPECT_TRUE(LogHas(QStringLiteral(",ok: true"))) << "upload program not started\n" << Log().toStdString();
    EXPECT_TRUE(LogHas(QStringLiteral("[APP]storage check: automatic deletion off"))) << "no storage check at start-up";

    // The running client holds its mutex.
    SetLastError(0);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "KoMeeting");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(mutex);

    // A second plain start raises the first and ends with 0.
    auto second = Start({});
    EXPECT_EQ(second->wait(30000), 0);
    EXPECT_TRUE(LogHas(QStringLiteral("[APP]OnRaiseApp")));

    // A start with a link hands it over; the password never reaches the log.
    auto third = Start({"zuzurezir:id=4711;password=SeCrEt9;"});
    EXPECT_EQ(third->wait(30000), 0);
    EXPECT_TRUE(LogHas(QStringLiteral("[APP]OnInvite, qstrMeetingID: \"4711\"")));
    EXPECT_FALSE(Log().contains(QStringLiteral("SeCrEt9")));

    first->kill(SIGTERM);
    EXPECT_EQ(first->wait(30000), 0);
    EXPECT_TRUE(Log().contains(QStringLiteral("[APP]AppHandleExit")));
}

// Links the desktop's URL handler passes as the argument: the first client
// takes its own, a later start hands its link to the running one; a chat-app
// start next to a running client becomes the chat client on a channel of
// its own instead of raising the other.
TEST_F(ClientProgram, LinksOnTheCommandLineAndAChatStartBesideARunningClient)
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    const quint16 chatPort = probe.localPort();
    probe.close();
    {
        QSettings ini(QString::fromStdString(m_home.path()) + QStringLiteral("/.local/share/ProgramData/KoMeeting/KoMeeting.ini"),
                      QSettings::IniFormat);
        ini.setValue(QStringLiteral("Channel/ChatPort"), chatPort);
        ini.sync();
    }
    auto first = Start({"kolo://meeting?type=2&meetingid=4713&meetingpwd=Pw1&sign=s"});
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(LogHas(QStringLiteral("[APP]Application started successfully."))) << Log().toStdString();
    EXPECT_TRUE(LogHas(QStringLiteral("[APP]HandleKoloMeeting, iType: 2"))) << Log().toStdString();
    EXPECT_TRUE(LogHas(QStringLiteral(",qstrMeetingID: \"4713\"")));
    EXPECT_FALSE(Log().contains(QStringLiteral("Invalid start app parameters")));

    auto second = Start({"torqkomeeting://?roomid=4714&pwd=Pw2"});
    EXPECT_EQ(second->wait(30000), 0);
    EXPECT_TRUE(LogHas(QStringLiteral("[APP]OnInvite, qstrMeetingID: \"4714\""))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Pw1")));
    EXPECT_FALSE(Log().contains(QStringLiteral("Pw2")));

    auto chat = Start({"-KoChat Start", "e30="});
    ASSERT_TRUE(chat->started());
    EXPECT_TRUE(LogHas(QStringLiteral("[APP]bBindPort: true , port: %1").arg(chatPort))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("[APP]OnRaiseApp"))) << "the chat start raised the other client";
    chat->kill(SIGTERM);
    chat->wait(30000);
    first->kill(SIGTERM);
    EXPECT_EQ(first->wait(30000), 0);
}

// The program folder as the setup package lays it out, made by the build's
// install rules: the client starts from it alone and starts its upload program.
class InstalledClientProgram : public ClientProgram {
protected:
    void SetUp() override
    {
        // Stripped: the same files, a fraction of the disk.
        ChildProcess install(KM_CMAKE_COMMAND, {"--install", KM_BUILD_DIR, "--strip", "--prefix", m_program.path()});
        ASSERT_TRUE(install.started());
        ASSERT_EQ(install.wait(300000), 0);
        ClientProgram::SetUp();
    }
    bool InstallsItsProgramFolder() const override { return true; }
};

TEST_F(InstalledClientProgram, StartsFromItsOwnFolderWithTheProgramsItNeedsBesideIt)
{
    for (const char* name : {"KoMeeting", "KoMeetingSvc", "Slatehost", "SlatehostV1", "crash_service", "localcloud",
                             "libKoMeetingDLL.so", "libVocalis.so", "libVoxtri.so", "libInkwellV1.so"})
        EXPECT_TRUE(QFile::exists(m_dir + QLatin1Char('/') + QLatin1String(name))) << name;
    auto client = Start({});
    ASSERT_TRUE(client->started());
    ASSERT_TRUE(LogHas(QStringLiteral("[APP]Application started successfully."))) << Log().toStdString();
    EXPECT_TRUE(LogHas(QStringLiteral(",ok: true"))) << "upload program not started\n" << Log().toStdString();
    client->kill(SIGTERM);
    EXPECT_EQ(client->wait(30000), 0);
}

} // namespace
