// The shared library exports its interface and nothing of its insides.
#include "recordinghandler.h"

#include <Inkwell/meetinghub.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

TEST(InkwellExports, InterfaceOutInsidesHidden)
{
    EXPECT_TRUE(CMeetingHub::GetWhiteboardSettings().bShowNickname);
    EXPECT_EQ(CMeetingHub::Instance(), nullptr);
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    EXPECT_NE(dlsym(self, "_ZN11CMeetingHub17GetMeetingHandlerEv"), nullptr);
    EXPECT_NE(dlsym(self, "_Z14LogElapsedInfoPKwS0_z"), nullptr);
    // Engine internals and the drawing layer stay inside.
    EXPECT_EQ(dlsym(self, "_Z18GetCurGraphContextv"), nullptr);
    EXPECT_EQ(dlsym(self, "_Z23RequestSketchpadRefreshRKi"), nullptr);
    EXPECT_EQ(dlsym(self, "_ZN6kmdraw13ColorFromRgbaEj"), nullptr);
    dlclose(self);
}

// The window library's order of calls, through the shared library: with no
// role registered inside it, the board refuses to start and says so.
TEST(InkwellExports, HubDrivenThroughTheLibrary)
{
    RecordingMeetingHandler handler;
    {
        CMeetingHub hub(reinterpret_cast<HWND>(0x10), L"room", &handler);
        EXPECT_EQ(CMeetingHub::Instance(), &hub);
        EXPECT_EQ(CMeetingHub::GetMeetingHandler(), &handler);
        EXPECT_EQ(hub.SetWinRect(RECT{0, 0, 800, 600}, 0, 0), 1);
        EXPECT_EQ(hub.SetPresenter(42), 1);
        HWND out = reinterpret_cast<HWND>(0x1);
        EXPECT_EQ(hub.Start(SQT_NORMAL, out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(hub.SetOpType(WOT_PEN), WB_E_NOT_READY);
        EXPECT_EQ(hub.Undo(), WB_E_NOT_READY);
        EXPECT_NE(hub.GetDataCache(), nullptr);
        EXPECT_TRUE(handler.errors.empty());
    }
    EXPECT_EQ(CMeetingHub::Instance(), nullptr);
    CMeetingHub::SetMeetingHandler(nullptr);
}
