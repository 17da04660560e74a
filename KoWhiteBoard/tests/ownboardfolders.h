#pragma once
// A home and a program folder of the test's own for as long as it lives:
// the board's configuration beside the program goes to the temporary one.
#include <Common/path.h>
#include <Common/overrides.h>
#include <testsupport/temphome.h>

#include <string>

class OwnBoardFolders {
public:
    OwnBoardFolders()
    {
        Util::Path::OverrideModuleFolder(std::wstring(m_dir.path().begin(), m_dir.path().end()));
    }
    ~OwnBoardFolders() { Util::Path::OverrideModuleFolder(L""); }
    OwnBoardFolders(const OwnBoardFolders&) = delete;
    OwnBoardFolders& operator=(const OwnBoardFolders&) = delete;

private:
    km::test::TempHome m_home;
    km::test::TempDir m_dir;
};
