// Linked into a test program, this gives each of its tests a program folder
// of its own for as long as the test runs: the board writes its data folder
// ("user_data/WhiteBoard") and its log folder ("Log/WhiteBoard") beside its
// program, and the test programs of one build folder share that folder.
// Only the module folder's path is taken from Common, so the older builds'
// tests link it as well (their BasisV1 answers).
#include <Common/path.h>
#include <Common/overrides.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class OwnProgramFolder final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_dir = std::make_unique<km::test::TempDir>();
        Util::Path::OverrideModuleFolder(std::wstring(m_dir->path().begin(), m_dir->path().end()));
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        Util::Path::OverrideModuleFolder(L"");
        m_dir.reset();
    }

private:
    std::unique_ptr<km::test::TempDir> m_dir;
};

const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new OwnProgramFolder);
    return true;
}();

} // namespace
