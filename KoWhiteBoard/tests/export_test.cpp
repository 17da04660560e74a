// The shared library's surface: the class and the three C exports are
// there, the library's internals are not.

#include <KoWhiteBoard/kowhiteboard.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(KoWhiteBoardExports, InterfaceOnly)
{
    for (const char* name : {"toast_common_wb", "toast_common", "toast_with_peername", "_ZN12KoWhiteBoard8instanceEv",
                             "_ZN12KoWhiteBoard14snapshotResultEi"})
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    for (const char* name : {"_ZN7Startup8InstanceEv", "_ZN7Globals13GetStartParamEv", "_ZN4kowb8GuiLoop4PumpEv"})
        EXPECT_EQ(dlsym(RTLD_DEFAULT, name), nullptr) << name;
}

TEST(KoWhiteBoardExports, FrontAnswersBeforeAnyBoard)
{
    KoWhiteBoard& board = KoWhiteBoard::instance();
    EXPECT_EQ(&board, &KoWhiteBoard::instance());
    EXPECT_TRUE(board.IsMainControlEmpty());
    EXPECT_EQ(board.stop(KoBoardStopParm()), 0);
    std::string text = "x";
    toast_common_wb(text, 100); // no toast window yet: nothing happens
    EXPECT_EQ(board.getToastHandle(), 0);
    _WhiteboardSettings_ s{};
    s.nToolbarPos = 77;
    board.SetWhiteboardSettings(s, false);
    EXPECT_EQ(board.GetWhiteboardSettings().nToolbarPos, 77);
    board.snapshotResult(1); // no capture asked: nothing to announce
    EXPECT_EQ(board.getToastHandle(), 0);
}
