/*
 * Checks the bridge's log at two levels: the functions that name, clean and mask get fixed values,
 * while the last two tests install the real message handler and read back what reached today's
 * file. Those two share the process-wide handler and the log folder of the private home, so each
 * installs the handler, empties the folder, logs, and takes the handler out again before it reads.
 */
#include "kochatlog.h"

#include "meetingmanagerfixture.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

QString folderOf(const km::test::TempDir& dir) { return QString::fromStdString(dir.path()); }

} // namespace

TEST(KoChatLog, TheFolderIsUnderRoamingAppData)
{
    const auto& home = kochat::test::ProcessHome::get().home();
    EXPECT_EQ(kochat::LogFolder(), QString::fromStdString(home.file(".config/KoChatMeeting/log")));
    // Month and day keep their leading zeros, 7 March giving 0307, so the names have one length.
    EXPECT_EQ(kochat::LogFileName(QDate(2026, 3, 7)), QStringLiteral("KoChatComm_20260307.txt"));
}

TEST(KoChatLog, CleanLogKeepsThreeDaysBeforeToday)
{
    km::test::TempDir dir;
    // Three days before 2 March 2026 is 27 February, which stays; four days before is 26 February,
    // which goes.
    const QDate today(2026, 3, 2); // across a month end
    struct Case {
        int daysAgo;
        bool kept;
    };
    // A negative age is a file dated in the future, here 3 March; it has to stay too.
    const Case cases[] = {{-1, true}, {0, true}, {1, true}, {3, true}, {4, false}, {30, false}, {400, false}};
    for (const Case& c : cases)
        km::test::writeFile(dir.file(kochat::LogFileName(today.addDays(-c.daysAgo)).toStdString()), "x");
    // Files of other names are never touched.
    km::test::writeFile(dir.file("KoChatComm_old.log"), "x");
    // This date is far past the limit, so the file survives only when the prefix is checked as
    // well as the date.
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
    // A masked number turns into a quoted string, 12345 giving "***", so the text stays valid
    // JSON. The key keeps its spelling and blanks, and a value that merely reads pwd or token is
    // left alone.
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
    // Removed after the handler is installed, so the next message has to create folder and file
    // anew, and the file holds just this test's lines.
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

TEST(KoChatLog, LongTextsAreLoggedCutWithTheirLengthIntoAFileOnlyTheUserReads)
{
    kochat::InstallLogHandler();
    QDir(kochat::LogFolder()).removeRecursively();
    const int sizes[] = {10, 1019, 1020, 4 * 1024 * 1024}; // "text:" and these: 15, 1024, 1025, ...
    for (int size : sizes)
        kochat::Log(QStringLiteral("text:") + QString(size, QLatin1Char('m')));
    // A secret at the cut is masked before it is cut.
    kochat::Log(QString(1000, QLatin1Char('s')) + QStringLiteral("{\"token\":\"") + QString(100, QLatin1Char('7')) +
                QStringLiteral("\"}"));
    qInstallMessageHandler(nullptr);

    const QString log = kochat::test::todaysLog();
    EXPECT_LT(log.size(), 8 * 1024) << "every line is at most a screenful";
    // The text ends with a line break, which leaves an empty last piece; dropping it gives five
    // lines for five messages.
    const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("text:mmmmmmmmmm")));
    EXPECT_FALSE(lines[1].contains(QStringLiteral("(cut")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("...(cut, 1025 chars)"))) << lines[2].right(40).toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("...(cut, 4194309 chars)")));
    // Cut first, the line would keep 1024 - 1010 = 14 of the sevens. Masked first, it is 1015
    // characters long and needs no cut.
    EXPECT_FALSE(log.contains(QStringLiteral("7777")));

    struct stat st{};
    const QByteArray path = QFile::encodeName(kochat::LogFolder() + QLatin1Char('/') +
                                              kochat::LogFileName(QDate::currentDate()));
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    // st_mode also holds the file type, which the mask removes before the permissions are
    // compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
