// The shared library exports its interface and nothing of its insides.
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
