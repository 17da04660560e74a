#include "threadapplog.h"

#include <testsupport/temphome.h>

#include <QDir>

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
        expected.sort();
        EXPECT_EQ(Files(base), expected) << c.daysBack.size();
    }
}

TEST(AppLog, OddNamesAndFoldersFollowTheNameOrder)
{
    const QDate today(2026, 12, 18);
    km::test::TempDir dir;
    const QString base = QString::fromStdString(dir.path());
    for (const char* name : {"KoMeeting_.txt", "KoMeeting_20261201.txt", "KoMeeting_abc.txt", "KoMeeting_20261218.txt"})
        km::test::writeFile(dir.file(name), "x");
    QDir(base).mkdir(QStringLiteral("KoMeeting_20200101.txt"));
    ThreadAppLog::CleanLogIn(base, today);
    EXPECT_EQ(Files(base), (QStringList {QStringLiteral("KoMeeting_20261218.txt"), QStringLiteral("KoMeeting_abc.txt")}));
    EXPECT_TRUE(QDir(base + QStringLiteral("/KoMeeting_20200101.txt")).exists());
}

} // namespace
