// The shared library exports its interface and nothing of its insides.
#include "recordinghandler.h"

#include <Common/path.h>
#include <Inkwell/meetinghub.h>

#include <QWidget>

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

// The window library's order of calls, through the shared library: the hub
// makes its engine with the shipped roles, and a program that knows
// its canvas only by the native window id gets the board window inside it.
TEST(InkwellExports, HubDrivenThroughTheLibrary)
{
    RecordingMeetingHandler handler;
    QWidget canvas;
    canvas.resize(800, 600);
    canvas.show();
    const HWND native = reinterpret_cast<HWND>(static_cast<uintptr_t>(canvas.winId()));
    Util::Path::SetCurrentUIDInt(7);
    {
        CMeetingHub hub(native, L"room", &handler);
        EXPECT_EQ(CMeetingHub::Instance(), &hub);
        EXPECT_EQ(CMeetingHub::GetMeetingHandler(), &handler);
        EXPECT_EQ(hub.SetWinRect(RECT{0, 0, 800, 600}, 0, 0), 1);
        EXPECT_EQ(hub.SetPresenter(42), 1);
        HWND out = nullptr;
        hub.Start(SQT_NORMAL, out);
        ASSERT_NE(out, nullptr);
        QWidget* board = nullptr;
        for (QWidget* w : canvas.findChildren<QWidget*>())
            if (reinterpret_cast<HWND>(w) == out)
                board = w;
        ASSERT_NE(board, nullptr) << "the board window is not inside the canvas";
        EXPECT_EQ(board->windowTitle(), QStringLiteral("SketchpadWnd"));
        EXPECT_EQ(board->width(), 800); // a viewer keeps the board's aspect inside the canvas
        EXPECT_NE(hub.GetDataCache(), nullptr);
        hub.Stop();
    }
    EXPECT_EQ(CMeetingHub::Instance(), nullptr);
    CMeetingHub::SetMeetingHandler(nullptr);
}
