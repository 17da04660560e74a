// Two tests in a row each write the board's data and log folders: neither
// lands beside the real program, and the second sees nothing of the first.
#include <Common/path.h>
#include <platform/text.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string g_firstDataFolder;

std::string DataFolder()
{
    return platform::WideToUtf8(Util::Path::GetDataFolder(1).GetString());
}

bool Under(const std::string& path, const std::string& folder)
{
    return path.compare(0, folder.size() + 1, folder + "/") == 0;
}

} // namespace

TEST(OwnProgramFolder, AFirstTestWritesBesideItsOwnProgramFolder)
{
    const std::string data = DataFolder();
    const std::string log = platform::WideToUtf8(Util::Path::GetLogFolder(1).GetString());
    EXPECT_FALSE(Under(data, km::test::binDir())) << data;
    EXPECT_FALSE(Under(log, km::test::binDir())) << log;
    EXPECT_TRUE(std::filesystem::is_directory(log));
    std::ofstream(data + "/GloabConfig.ini") << "[GUID]\n";
    ASSERT_TRUE(std::filesystem::exists(data + "/GloabConfig.ini"));
    g_firstDataFolder = data;
}

TEST(OwnProgramFolder, TheNextTestSeesNothingOfIt)
{
    if (g_firstDataFolder.empty())
        GTEST_SKIP() << "runs after the first test";
    const std::string data = DataFolder();
    EXPECT_NE(data, g_firstDataFolder);
    EXPECT_FALSE(std::filesystem::exists(data + "/GloabConfig.ini"));
    EXPECT_FALSE(std::filesystem::exists(g_firstDataFolder)) << "removed after its test";
}
