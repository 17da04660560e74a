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

namespace {

class SilentHandler final : public CMeetingHandler {
public:
    void OnErrorNotify(const long&, const wchar_t*) override {}
    void OnSwitchPage(const wid_t&, const unsigned int&) override {}
    void OnResetOpType() override {}
    void OnNotifyWindowMessage(unsigned int, unsigned long long, long long) override {}
    void OnScaleScrollRange(const float&, const float&) override {}
    void OnScaleScrollPos(const float&) override {}
    void OnHorzScrollRange(const float&, const float&) override {}
    void OnHorzScrollPos(const float&) override {}
    void OnVertScrollRange(const float&, const float&) override {}
    void OnVertScrollPos(const float&) override {}
    void OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t>) override {}
    void OnActionCmdAvailable(const unsigned int&) override {}
    void OnPageThumb(const wid_t&, std::shared_ptr<video_frame_image_t>) override {}
    void OnFocusTextFontSize(const float&) override {}
    void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t>) override {}
    void OnMoiveExistChanged(const wid_t&) override {}
    void OnMoiveStateChanged(const wid_t&, const IntermediateObjectID&) override {}
    void OnMoiveBitrate(const IntermediateObjectID&, const int&) override {}
    void OnAppendMusic(const wid_t&) override {}
    void OnPageSwitched(unsigned long long, unsigned int) override {}
};

} // namespace

// The window library's order of calls, through the shared library: with no
// role registered inside it, the board refuses to start and says so.
TEST(InkwellExports, HubDrivenThroughTheLibrary)
{
    SilentHandler handler;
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
    }
    EXPECT_EQ(CMeetingHub::Instance(), nullptr);
    CMeetingHub::SetMeetingHandler(nullptr);
}
