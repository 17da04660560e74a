// Start-up clean-up: version names, and deletions kept inside the own
// install root, older versions only, links never followed.

#include "cleanup.h"

#include <testsupport/temphome.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(Cleanup, VersionDirNames)
{
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"3.4.1.5", true}, {"3.4.1.5_12", true}, {"3.4.1_7", true}, {"3.4.1", false},
        {"3.4.1.5.6", false}, {"3.4.1.x", false}, {"user_data", false}, {"3..4.1.5", true},
        {"3.4.1.5_ab", false}, {"3.4.1.5.6_1", true}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsVersionDirName(QString::fromLatin1(c.name)), c.ok) << c.name;
    EXPECT_LT(CompareVersions(QStringLiteral("3.4.1.5"), QStringLiteral("3.10.0.0")), 0);
    EXPECT_EQ(CompareVersions(QStringLiteral("3.4.1.5_2"), QStringLiteral("3.4.1.5.2")), 0);
}

class InstallTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = QString::fromStdString(m_dir.path()) + QStringLiteral("/install");
        program = root + QStringLiteral("/3.4.1.5");
        for (const char* d : {"3.4.1.5/user_data", "3.4.1.4/sub", "3.9.0.0", "3.3.0.0", "data", "3.2.0.0"})
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(d));
        km::test::writeFile((root + QStringLiteral("/3.4.1.4/sub/KoMeeting.exe")).toStdString(), "x");
        km::test::writeFile((root + QStringLiteral("/data/keep.txt")).toStdString(), "x");
        // A link out of the tree inside an old version folder.
        outside = QString::fromStdString(m_dir.path()) + QStringLiteral("/outside");
        QDir().mkpath(outside);
        km::test::writeFile((outside + QStringLiteral("/precious.txt")).toStdString(), "x");
        ASSERT_EQ(::symlink(outside.toUtf8().constData(), (root + QStringLiteral("/3.3.0.0/link")).toUtf8().constData()), 0);
    }
    void Mark() { km::test::writeFile((root + QLatin1Char('/') + QLatin1String(kInstallMarker)).toStdString(), ""); }
    bool Exists(const char* rel) const { return QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(rel)); }

    km::test::TempDir m_dir;
    QString root, program, outside;
};

TEST_F(InstallTree, NothingIsDeletedWithoutTheMarker)
{
    ClearOldVerInSameDirIn(program, QStringLiteral("3.4.1.5"));
    EXPECT_TRUE(Exists("3.3.0.0"));
    EXPECT_TRUE(Exists("3.4.1.4"));
    EXPECT_FALSE(DeleteDirectory(root + QStringLiteral("/3.3.0.0"), QString(), InstallRootOf(program) + "/nowhere"));
}

TEST_F(InstallTree, OlderSiblingsGoLaterOnesAndDataStay)
{
    Mark();
    ClearOldVerInSameDirIn(program, QStringLiteral("3.4.1.5"));
    EXPECT_FALSE(Exists("3.4.1.4"));
    EXPECT_FALSE(Exists("3.3.0.0"));
    EXPECT_FALSE(Exists("3.2.0.0"));
    EXPECT_TRUE(Exists("3.9.0.0"));
    EXPECT_TRUE(Exists("3.4.1.5/user_data"));
    EXPECT_TRUE(Exists("data/keep.txt"));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/precious.txt"))); // the link was not followed
}

TEST_F(InstallTree, LastPackageOnlyInsideTheRootAndNeverTheOwnFolder)
{
    Mark();
    const struct {
        QString last;
        const char* gone;
    } cases[] = {
        {program, nullptr},
        {QString(program).replace(QLatin1Char('/'), QLatin1Char('\\')), nullptr},
        {outside, nullptr},
        {root + QStringLiteral("/3.9.0.0"), nullptr},
        {root + QStringLiteral("/3.4.1.4"), "3.4.1.4"},
    };
    for (const auto& c : cases) {
        {
            QSettings ini(program + QStringLiteral("/user_data/windows_only.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("install/last_version"), c.last);
            ini.setValue(QStringLiteral("version/last_version"), QStringLiteral("x"));
        }
        ClearLastPackageIn(program, QStringLiteral("3.4.1.5"));
        EXPECT_TRUE(Exists("3.4.1.5/user_data")) << c.last.toStdString();
        EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/precious.txt")));
        EXPECT_TRUE(Exists("3.9.0.0"));
        if (c.gone) {
            EXPECT_FALSE(Exists(c.gone));
        }
        QSettings ini(program + QStringLiteral("/user_data/windows_only.ini"), QSettings::IniFormat);
        EXPECT_EQ(ini.value(QStringLiteral("install/last_version")).toString(), QString()) << "the key read is blanked";
        EXPECT_EQ(ini.value(QStringLiteral("version/last_version")).toString(), QStringLiteral("x"))
            << "another key is left alone";
    }
}

TEST_F(InstallTree, OldInstallerPackages)
{
    Mark();
    const struct {
        const char* name;
        bool kept;
    } packages[] = {
        {"KoClass_3.4.1.5.exe", true},  {"KoClass_3.4.1.4.exe", false}, {"KoClass_3.5.0.0.exe", true},
        {"KoClass_9.9.exe", true},      // shorter text, newer version
        {"KoClass_3.10.0.0.exe", true}, // before "3.4" byte by byte, newer as numbers
        {"KoClass_3.4.1.15.exe", true}, {"KoClass_3.3.99.exe", false},
    };
    for (const auto& p : packages)
        km::test::writeFile((root + QLatin1Char('/') + QLatin1String(p.name)).toStdString(), "x");
    ClearOldInstallerIn(root, program, QStringLiteral("3.4.1.5"));
    for (const auto& p : packages)
        EXPECT_EQ(Exists(p.name), p.kept) << p.name;
    // A working folder outside the root is left alone.
    km::test::writeFile((outside + QStringLiteral("/KoClass_1.0.0.0.exe")).toStdString(), "x");
    ClearOldInstallerIn(outside, program, QStringLiteral("3.4.1.5"));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/KoClass_1.0.0.0.exe")));
}

} // namespace
