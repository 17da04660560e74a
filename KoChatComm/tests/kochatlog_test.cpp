#include "kochatlog.h"

#include "meetingmanagerfixture.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

QString folderOf(const km::test::TempDir& dir) { return QString::fromStdString(dir.path()); }

} // namespace

TEST(KoChatLog, TheFolderIsUnderRoamingAppData)
{
    const auto& home = kochat::test::ProcessHome::get().home();
    EXPECT_EQ(kochat::LogFolder(), QString::fromStdString(home.file(".config/KoChatMeeting/log")));
    EXPECT_EQ(kochat::LogFileName(QDate(2026, 3, 7)), QStringLiteral("KoChatComm_20260307.txt"));
}

TEST(KoChatLog, CleanLogKeepsThreeDaysBeforeToday)
{
    km::test::TempDir dir;
    const QDate today(2026, 3, 2); // across a month end
    struct Case {
        int daysAgo;
        bool kept;
    };
    const Case cases[] = {{-1, true}, {0, true}, {1, true}, {3, true}, {4, false}, {30, false}, {400, false}};
    for (const Case& c : cases)
        km::test::writeFile(dir.file(kochat::LogFileName(today.addDays(-c.daysAgo)).toStdString()), "x");
    // Files of other names are never touched.
    km::test::writeFile(dir.file("KoChatComm_old.log"), "x");
    km::test::writeFile(dir.file("other_20000101.txt"), "x");

    kochat::CleanLog(folderOf(dir), today);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.daysAgo);
        EXPECT_EQ(QFile::exists(QString::fromStdString(dir.file(kochat::LogFileName(today.addDays(-c.daysAgo)).toStdString()))),
                  c.kept);
    }
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("KoChatComm_old.log"))));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("other_20000101.txt"))));
}

TEST(KoChatLog, SecretsAreMasked)
{
    struct Case {
        const char* what;
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"pwd string", QStringLiteral(R"({"meetingId":"8826","pwd":"5937"})"),
         QStringLiteral(R"({"meetingId":"8826","pwd":"***"})")},
        {"password with blanks and escapes", QStringLiteral(R"({"Password" : "a\"b c"})"),
         QStringLiteral(R"({"Password" : "***"})")},
        {"token as a number", QStringLiteral(R"({"accessToken":12345,"x":1})"),
         QStringLiteral(R"({"accessToken":"***","x":1})")},
        {"escaped JSON inside a string", QStringLiteral(R"({"msg":"{\"pwd\":\"5937\",\"id\":1}"})"),
         QStringLiteral(R"({"msg":"{\"pwd\":\"***\",\"id\":1}"})")},
        {"other members untouched", QStringLiteral(R"({"name":"pwd","openId":"token"})"),
         QStringLiteral(R"({"name":"pwd","openId":"token"})")},
        {"plain text untouched", QStringLiteral("quit"), QStringLiteral("quit")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kochat::MaskSecrets(c.in), c.out);
    }
}

TEST(KoChatLog, TheHandlerWritesPatternedUtf8LinesIntoTodaysFile)
{
    kochat::InstallLogHandler();
    QDir(kochat::LogFolder()).removeRecursively();
    // Any Qt message of the process, with its source position ...
    qDebug().noquote() << QStringLiteral("会议 {\"pwd\":\"5937\"}");
    // ... and the bridge's own lines, without one.
    kochat::Log(QStringLiteral("own line"));
    qInstallMessageHandler(nullptr);

    const QString log = kochat::test::todaysLog();
    const QRegularExpression lines(QStringLiteral(
        R"(^\[\d\d:\d\d:\d\d\.\d{3}\] \[[^\]]*TheHandlerWrites[^\]]*:\d+\] 会议 \{"pwd":"\*\*\*"\}\r\n)"
        R"(\[\d\d:\d\d:\d\d\.\d{3}\] \[:0\] own line\r\n$)"));
    EXPECT_TRUE(lines.match(log).hasMatch()) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("5937")));
}
