// The AI summary's file: the proposed name, names made safe, the write.
#include "aisummaryfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace aisummary;

namespace {

// Creates an empty file, truncating one that exists. The folder must be there already, as QFile
// does not make it. A failed assertion here returns only from this helper; the calling test is
// marked failed but runs on.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// The counter comes from what is on disk, not from earlier calls: the proposal moves on only
// because each proposed name is then created. The first name has no number and the second starts
// at (2).
TEST(AiSummaryFile, NameCountsOnWhileTheFileExists)
{
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    const QString folder = store.path() + "/chat/";
    const QDate day(2024, 1, 5);
    const QString first = ProposeFileName(folder, QString::fromUtf8("周会"), day);
    EXPECT_EQ(first, QString::fromUtf8("周会_AI总结20240105.txt"));
    // The temporary directory starts out empty, so it was the proposal that made the chat folder;
    // Touch depends on that.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    Touch(folder + first);
    const QString second = ProposeFileName(folder, QString::fromUtf8("周会"), day);
    EXPECT_EQ(second, QString::fromUtf8("周会_AI总结20240105(2).txt"));
    Touch(folder + second);
    EXPECT_EQ(ProposeFileName(folder, QString::fromUtf8("周会"), day),
              QString::fromUtf8("周会_AI总结20240105(3).txt"));
}

// A theme with placeholders of its own stays as typed in every name.
TEST(AiSummaryFile, PlaceholdersInTheThemeStayAsTyped)
{
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    const QString folder = store.path() + "/chat/";
    const QDate day(2024, 1, 5);
    // These are QString::arg markers, which a chained arg() would fill with the date or the
    // counter. The second proposal is checked too, because the counter enters the name only there.
    for (const char* theme : {"周会%1", "%3%2%1", "a%L1b"}) {
        SCOPED_TRACE(theme);
        const QString first = ProposeFileName(folder, QString::fromUtf8(theme), day);
        EXPECT_EQ(first, QString::fromUtf8(theme) + QString::fromUtf8("_AI总结20240105.txt"));
        Touch(folder + first);
        EXPECT_EQ(ProposeFileName(folder, QString::fromUtf8(theme), day),
                  QString::fromUtf8(theme) + QString::fromUtf8("_AI总结20240105(2).txt"));
    }
}

// The name becomes part of the gtest test name, so it has to be unique and made of letters, digits
// or underscores.
struct ThemeCase {
    const char* name;
    const char* theme;
    const char* part;
};

class AiSummaryTheme : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(AiSummaryTheme, StaysOnePlainName)
{
    const ThemeCase& c = GetParam();
    EXPECT_EQ(SafeFileNamePart(QString::fromUtf8(c.theme)), QString::fromUtf8(c.part));
}

// Separators, reserved and control characters each become an underscore, and leading dots go. So
// "../../etc/x" turns into ".._.._etc_x" and then "_.._etc_x"; dots further in are harmless
// without a separator and stay. A theme of dots alone leaves an empty part.
INSTANTIATE_TEST_SUITE_P(
    Table, AiSummaryTheme,
    ::testing::Values(ThemeCase{"Plain", "周会", "周会"}, ThemeCase{"ParentFolder", "../../etc/x", "_.._etc_x"},
                      ThemeCase{"Absolute", "/tmp/a", "_tmp_a"}, ThemeCase{"Backslash", "a\\b", "a_b"},
                      ThemeCase{"Reserved", "a:b*c?\"<>|", "a_b_c_____"}, ThemeCase{"Hidden", ".profile", "profile"},
                      ThemeCase{"Control", "a\nb\tc", "a_b_c"}, ThemeCase{"DotsOnly", "..", ""}),
    [](const ::testing::TestParamInfo<ThemeCase>& i) { return std::string(i.param.name); });

TEST(AiSummaryFile, ThemeWithParentFolderStaysInsideChat)
{
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    const QString folder = store.path() + "/chat/";
    const QString name = ProposeFileName(folder, "../../outside", QDate(2024, 1, 5));
    const QString path = QFileInfo(folder + name).absoluteFilePath();
    // Checked first on the path and then on disk after a real write: the file is in the chat
    // folder and the store's root holds no file. The folder itself is not counted, since only
    // files are listed.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder).absolutePath());
    ASSERT_TRUE(WriteSummary(path, "x"));
    EXPECT_TRUE(QFile::exists(folder + name));
    EXPECT_EQ(QDir(store.path()).entryList(QDir::Files).size(), 0);
}

TEST(AiSummaryFile, WrittenInUtf8WithOneLineEnd)
{
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    const QString path = store.path() + "/s.txt";
    // Puts a file at the path first, so the write has to cope with one that exists.
    Touch(path);
    ASSERT_TRUE(WriteSummary(path, QString::fromUtf8("要点：一\n要点：二")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is opened without text translation, so this compares the exact bytes, including the
    // line end that the given text lacked.
    EXPECT_EQ(f.readAll(), QByteArray("要点：一\n要点：二\n"));
}

TEST(AiSummaryFile, AFileThatCannotBeWrittenIsReported)
{
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    QString error;
    // WriteSummary does not create missing folders, whereas ProposeFileName does make the chat
    // folder.
    EXPECT_FALSE(WriteSummary(store.path() + "/missing/folder/s.txt", "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AiSummaryFile, FreeSpaceOfTheStoreVolume)
{
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    // Other programs write to the volume meanwhile: the figure lies between
    // the readings taken just before and after it, give or take a megabyte.
    const auto reading = [&] { return QStorageInfo(store.path()).bytesAvailable() / (1024 * 1024); };
    const qint64 before = reading();
    const qint64 free = FreeMegabytes(store.path());
    const qint64 after = reading();
    EXPECT_GE(free, 0);
    // Taking the smaller and larger reading covers space shrinking or growing meanwhile: with 500
    // before and 498 after, anything from 497 to 501 passes.
    EXPECT_GE(free, std::min(before, after) - 1) << before << " / " << after;
    EXPECT_LE(free, std::max(before, after) + 1) << before << " / " << after;
    // A path that does not exist gives -1, which stays distinct from 0 on a full volume.
    EXPECT_EQ(FreeMegabytes(store.path() + "/no/such/folder"), -1);
}

}  // namespace
