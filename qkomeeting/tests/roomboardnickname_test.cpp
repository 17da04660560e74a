// Renaming oneself while the older whiteboard host runs: the host is sent
// the new name as its nickname record (a real host process, the tests'
// small one, writes what it receives to its report).
#include "boardhostroomfixture.h"
#include "koboardhelper.h"
#include "meetingroomdialog.h"
#include "testenv.h"
#include "thisclient.h"
#include "whiteboardhostlink.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class RoomBoardNicknameTest : public BoardHostRoomFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseTestHost("a-board-key-for-nicknames")); }
    void TearDown() override { StopUsingTestHost(); }
    // This client as the signalling names it.
    static CCustomerInfo Self() { return ThisClient(); }
};

TEST_F(RoomBoardNicknameTest, RenamingOneselfTellsTheOlderWhiteboardHostTheNewName)
{
    MeetingRoomDialog r(nullptr, host);
    // Without a host the rename goes on; nothing is sent anywhere.
    r.OnModifyOtherNickName(Self(), Self(), QStringLiteral("张三"), 1);
    EXPECT_EQ(r.Board().Link(), nullptr);

    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    r.OnClickOpenComments();
    ASSERT_TRUE(SpinUntil([&] { return r.Board().Link() && r.Board().Link()->HostWindow() != nullptr; }));
    ASSERT_TRUE(CKoSignalHelper::GetInstance().IsBoadSDKTor());
    const std::string name = "李四 x";
    r.OnModifyOtherNickName(Self(), Self(), QString::fromStdString(name), 1);
    const std::string want = "copydata 3 " + std::to_string(name.size()) + " " + name + "\n";
    EXPECT_TRUE(SpinUntil([&] { return Report().find(want) != std::string::npos; })) << Report();
    r.Board().TerminateProcessShareBoard();
}

} // namespace
