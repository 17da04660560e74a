/*
 * Checks which daily log files the clean-up deletes and what reaches the file in use. The clean-up
 * cases fill a temporary folder, hand CleanLogIn a fixed day and compare the names left over, so
 * the clock plays no part. The last case installs the client's message handler, logs numbers and
 * tokens, and waits for a marker line in the file before it searches the text. After that it
 * checks the access modes and, where a second user is available, that this user cannot read the
 * file.
 */
#include "threadapplog.h"
#include "testenv.h"

#include <testsupport/otheruser.h>
#include <testsupport/temphome.h>

#include <QDebug>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

QStringList Files(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("KoMeeting_*.txt")}, QDir::Files, QDir::Name);
}

TEST(AppLog, CleanLogKeepsRecentDaysAndAtLeastTwo)
{
    const QDate today(2026, 12, 18);
    const struct {
        // Age in days of each file, newest first. Files more than three days old go as long as two
        // remain: with {0, 10, 11} only the oldest is removed.
        std::vector<int> daysBack;
        std::vector<int> kept;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}},       // six files: the two oldest go
        {{0, 10, 11}, {0, 10}},                  // three: the oldest goes, two stay
        {{10, 11}, {10, 11}},                    // two or fewer: nothing
        {{0, 3, 4, 9, 20}, {0, 3}},              // the file of three days back stays
    };
    for (const auto& c : cases) {
        km::test::TempDir dir;
        const QString base = QString::fromStdString(dir.path());
        for (int d : c.daysBack)
            km::test::writeFile(dir.file(ThreadAppLog::DailyFileName(today.addDays(-d)).toStdString()), "x");
        ThreadAppLog::CleanLogIn(base, today);
        QStringList expected;
        for (int d : c.kept)
            expected << ThreadAppLog::DailyFileName(today.addDays(-d));
        // The names were collected newest first, while Files lists them by name and thus by date,
        // oldest first.
        expected.sort();
        EXPECT_EQ(Files(base), expected) << c.daysBack.size();
    }
}

TEST(AppLog, OddNamesAndFoldersFollowTheNameOrder)
{
    // Names are compared as text with that of the oldest day kept. "KoMeeting_.txt" sorts before
    // the digits and goes, "KoMeeting_abc.txt" sorts after them and stays.
    const QDate today(2026, 12, 18);
    km::test::TempDir dir;
    const QString base = QString::fromStdString(dir.path());
    for (const char* name : {"KoMeeting_.txt", "KoMeeting_20261201.txt", "KoMeeting_abc.txt", "KoMeeting_20261218.txt"})
        km::test::writeFile(dir.file(name), "x");
    // A folder with an old log's name must survive; Files lists plain files only, so it is checked
    // separately.
    QDir(base).mkdir(QStringLiteral("KoMeeting_20200101.txt"));
    ThreadAppLog::CleanLogIn(base, today);
    EXPECT_EQ(Files(base), (QStringList {QStringLiteral("KoMeeting_20261218.txt"), QStringLiteral("KoMeeting_abc.txt")}));
    EXPECT_TRUE(QDir(base + QStringLiteral("/KoMeeting_20200101.txt")).exists());
}

} // namespace

namespace {

mode_t ModeOf(const QString& path)
{
    struct stat st{};
    // A file that cannot be examined yields 07777, which matches neither expected mode, so a
    // missing file fails the check.
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Every line the process logs passes the client's handler into the daily
// file: masked, and in a file only the user can read.
TEST(AppLog, TheFileHoldsNoSecretsAndIsTheUsersAlone)
{
    ClientFixture client;
    const QtMessageHandler previous = qInstallMessageHandler(LogMessageHandler);
    qDebug() << "[ACC]GetAuthCodeV2 phone:" << QStringLiteral("13800138000");
    qDebug().noquote() << "[ACC]GetUserInfoV2 jsonData:"
                       << R"({"mobile":"13912345678","accessToken":"tok-secret-1","appKey":"key-secret-2"})";
    qWarning() << "[MID]verify" << QStringLiteral("13800138000") << "done";
    qDebug() << "applog-end-marker";
    // Put back before the first assertion, since a failing ASSERT leaves the test at once.
    qInstallMessageHandler(previous);

    const QString file = ThreadAppLog::LogDir() + QLatin1Char('/') + ThreadAppLog::DailyFileName(QDate::currentDate());
    QByteArray text;
    ASSERT_TRUE(SpinUntil([&] {
        QFile in(file);
        text = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        return text.contains("applog-end-marker");
    })) << file.toStdString();
    for (const char* secret : {"13800138000", "13912345678", "tok-secret-1", "key-secret-2"})
        EXPECT_FALSE(text.contains(secret)) << secret;
    EXPECT_TRUE(text.contains("138****8000"));
    EXPECT_TRUE(text.contains("GetUserInfoV2 jsonData"));
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(ThreadAppLog::LogDir()), 0700u);

    // Asked last, so the masking and mode checks have already run when the rest is skipped.
    const std::string why = km::test::whyNoSecondUser();
    if (!why.empty())
        GTEST_SKIP() << why;
    km::test::letOthersPass(client.ProgramDir().toStdString());
    const auto read = km::test::runAsSecondUser("/bin/cat", {file.toStdString()});
    EXPECT_NE(read.exitCode, 0);
    EXPECT_TRUE(read.output.empty()) << read.output;
}

} // namespace
