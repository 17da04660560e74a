// The room's windows that hold a camera preview, opened as a user opens
// them: each shows its camera's moving picture in its preview area on the X
// server, nothing else of the window is black, and it does so again once
// closed and opened a second time. Pictures go to build/e2e-artifacts/ as
// "preview-<window>-<round>-<client>-screen.png".

#include "meetingfixture.h"

#include <QPainter>

#include <iostream>
#include <set>
#include <string>
#include <vector>

using namespace e2e;

namespace {

const Account kAccount{"13800000041", "Ab123456", "孙立"};

class PreviewWindowTest;

// One window: how a user opens it from the room (its preview's place on the
// screen, empty when it never showed), and closes it.
struct PreviewWindow {
    const char* name;
    QRect (PreviewWindowTest::*open)(Seat&);
    bool (PreviewWindowTest::*close)(Seat&);
};

void PrintTo(const PreviewWindow& window, std::ostream* out) { *out << window.name; }

class PreviewWindowTest : public MeetingFixture, public ::testing::WithParamInterface<PreviewWindow> {
protected:
    std::vector<std::string> Labels() const override { return {"A"}; }
    std::vector<Account> Accounts() const override { return {kAccount}; }
    std::string EvidencePrefix() const override { return "preview"; }
    // Translucent windows show what lies below them, as on a desktop.
    bool WithCompositor() const override { return true; }
    // The meeting's camera and a capture card beside it (the capture source
    // settings pick a capture-like device, and the meeting's camera, in use,
    // cannot be previewed there).
    std::string Cameras() const override
    {
        return R"({"name":"Test Camera","id":"cam-1","caps":[[1280,720,30]]},)"
               R"({"name":"USB Capture","id":"vcd-1","caps":[[1280,720,30]]})";
    }

public:
    // The room's video settings: "更多" on the tool bar, then its "视频设置"
    // row, the last under "音频设置" (no "会控助手" below it: the room does
    // not take the host of a meeting started at once for its creator).
    QRect OpenVideoSettings(Seat& a)
    {
        if (!PressPopupRow(a, [&] { return PressToolBar(a, "更多", {}); }, -1))
            return {};
        // The preview lies 293 px above "视频输入", as wide as the window's rows.
        QRect preview;
        Eventually([&] {
            std::optional<A11yNode> window = a.windowWith(RoleAndName("label", "视频设置"));
            std::optional<A11yNode> input = window ? FindFirst(*window, RoleAndName("label", "视频输入")) : std::nullopt;
            preview = input ? QRect(a.place(*input).topLeft() + QPoint(0, 62 - 355), QSize(480, 270)) : QRect();
            return !preview.isEmpty();
        });
        return preview;
    }
    // Its close button, the window's only 20 x 20 one (no caption).
    bool CloseVideoSettings(Seat& a)
    {
        const auto window = [&] { return a.windowWith(RoleAndName("label", "视频设置")); };
        return ClickWhenReady(a,
                              [&]() -> std::optional<A11yNode> {
                                  std::optional<A11yNode> w = window();
                                  if (!w)
                                      return std::nullopt;
                                  return FindFirst(*w, [](const A11yNode& n) {
                                      return n.role() == "push button" && n.extents().size() == QSize(20, 20);
                                  });
                              }) &&
               Eventually([&] { return !window(); });
    }

    // The capture source settings: "共享屏幕", the "HDMI" source, then
    // "HDMI共享源设置" under the sources.
    QRect OpenCaptureSourceSettings(Seat& a)
    {
        if (!OpenShareSource(a) || !PressButton(a, "HDMI") || !PressButton(a, "HDMI共享源设置"))
            return {};
        // The preview lies 28 px under "效果预览".
        QRect preview;
        Eventually([&] {
            std::optional<A11yNode> window = a.windowWith(RoleAndName("label", "HDMI共享源设置"));
            std::optional<A11yNode> label = window ? FindFirst(*window, RoleAndName("label", "效果预览")) : std::nullopt;
            preview = label ? QRect(a.place(*label).topLeft() + QPoint(0, 28), QSize(480, 270)) : QRect();
            return !preview.isEmpty();
        });
        return preview;
    }
    bool CloseCaptureSourceSettings(Seat& a)
    {
        const auto marker = RoleAndName("label", "HDMI共享源设置");
        return PressInWindowWith(a, marker, "取消") && Eventually([&] { return !a.windowWith(marker); });
    }

    // The capture card's share: "共享屏幕", "HDMI", "确定"; the room goes
    // down and the capture's view covers the screen (inside a pixel's
    // margin).
    QRect OpenCaptureView(Seat& a)
    {
        std::set<unsigned long> before;
        for (const VirtualDisplay::Window& w : a.display->windowsOf(a.client->pid()))
            before.insert(w.id);
        if (!OpenShareSource(a) || !PressButton(a, "HDMI") || !PressButton(a, "确定"))
            return {};
        const QRect screen(0, 0, VirtualDisplay::kWidth, VirtualDisplay::kHeight);
        QRect view;
        Eventually([&] {
            for (const VirtualDisplay::Window& w : a.display->windowsOf(a.client->pid()))
                if (!before.count(w.id) && w.rect == screen)
                    view = w.rect.adjusted(1, 1, -1, -1);
            return !view.isEmpty();
        });
        return view;
    }
    bool CloseCaptureView(Seat& a) { return EndOwnShare(a); }

protected:
    bool OpenShareSource(Seat& a)
    {
        return PressToolBar(a, "共享屏幕", RoleAndName("push button", "HDMI"));
    }

    // The window the preview lies in: the smallest of the client's X
    // windows that holds it.
    QRect WindowOf(Seat& a, const QRect& preview) const
    {
        QRect best;
        for (const VirtualDisplay::Window& w : a.display->windowsOf(a.client->pid()))
            if (w.rect.contains(preview) && (best.isEmpty() || w.rect.width() * w.rect.height() <
                                                                  best.width() * best.height()))
                best = w.rect;
        return best;
    }

    // The window's content beside the preview in a look at the screen,
    // the preview's place filled with one colour.
    static QImage Beside(const QImage& screen, const QRect& content, const QRect& preview)
    {
        QImage around = screen.copy(content);
        QPainter(&around).fillRect(preview.translated(-content.topLeft()), Qt::magenta);
        return around;
    }

    // The preview shows the camera moving, every quarter of it drawn, and
    // the rest of its window is its own: painted (not black) and still while
    // the preview moves. A window that does not draw itself shows black, or
    // through a compositor what lies beneath it: the room's own moving tile.
    void ExpectLivePreview(Seat& a, const QRect& preview, const std::string& step)
    {
        ASSERT_TRUE(QRect(0, 0, VirtualDisplay::kWidth, VirtualDisplay::kHeight).contains(preview))
            << "the preview lies off the screen at " << Describe(preview);
        ASSERT_TRUE(Eventually([&] { return a.reaches(preview); })) << "the preview is covered: " << a.at(preview);
        const QRect window = WindowOf(a, preview);
        ASSERT_FALSE(window.isEmpty()) << "no window of the client holds the preview";
        // A preview that is the whole window (inside a pixel's margin) has
        // nothing beside it; a dialog's content lies inside its 16 pixel
        // shadow ring, which darkens what lies below it.
        const bool alone = window.adjusted(1, 1, -1, -1) == preview;
        const QRect content = window.adjusted(16, 16, -16, -16);
        const double area = double(content.width()) * content.height();
        const double previewArea = double(preview.width()) * preview.height();
        // Two looks half a second apart (a window still being painted
        // settles within the step's time).
        QImage early, late;
        double changed = 0, black = 0, beside = 0;
        const bool live = Eventually([&] {
            early = a.screen();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            late = a.screen();
            changed = ChangedShare(early.copy(preview), late.copy(preview));
            if (!alone) {
                black = BlackShare(late.copy(content), preview.translated(-content.topLeft()));
                beside = ChangedShare(Beside(early, content, preview), Beside(late, content, preview)) * area /
                         (area - previewArea);
            }
            return NotBlank(early.copy(preview)) && NotBlank(late.copy(preview)) && changed > 0.05 &&
                   EveryBandDrawn(late.copy(preview)) && black < 0.02 && beside < 0.01;
        });
        SavePicture(late, ArtifactFolder(), "preview-" + step, a.client->label(), "screen");
        const QImage shown = late.copy(preview);
        EXPECT_TRUE(live) << "no two looks showed the preview moving in its own painted, still window; the last: "
                          << "the preview's largest colour " << LargestColourShare(shown) << ", " << 100 * changed
                          << " % of it changed; beside it in the window at " << Describe(window) << " " << 100 * black
                          << " % black, " << 100 * beside << " % changed";
        for (int band = 0; band < 4; ++band)
            EXPECT_TRUE(NotBlank(Band(shown, band))) << "band " << band << " of the preview is one colour";
    }

    // The whole surface is drawn: a picture copied or uploaded short leaves
    // a band of it one colour (and a screen-wide view that shows no picture
    // yet is one colour but for the room's windows over it).
    static QImage Band(const QImage& preview, int band)
    {
        return preview.copy(0, band * preview.height() / 4, preview.width(), preview.height() / 4);
    }
    static bool EveryBandDrawn(const QImage& preview)
    {
        for (int band = 0; band < 4; ++band)
            if (!NotBlank(Band(preview, band)))
                return false;
        return true;
    }
};

TEST_P(PreviewWindowTest, ShowsTheCameraMovingAndAgainWhenOpenedOnceMore)
{
    const PreviewWindow& window = GetParam();
    Seat& a = m_seats[0];
    StartAndSignIn();
    if (HasFatalFailure())
        return;
    StartMeeting(a, true);
    if (HasFatalFailure())
        return;
    FindRoom(a, Everybody());
    if (HasFatalFailure())
        return;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(std::string(window.name) + ", opening " + std::to_string(round));
        const QRect preview = (this->*window.open)(a);
        ASSERT_FALSE(preview.isEmpty()) << "the window did not show";
        ExpectLivePreview(a, preview, std::string(window.name) + "-" + std::to_string(round));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE((this->*window.close)(a)) << "the window did not close";
    }
}

const PreviewWindow kWindows[] = {
    {"VideoSettings", &PreviewWindowTest::OpenVideoSettings, &PreviewWindowTest::CloseVideoSettings},
    {"CaptureSourceSettings", &PreviewWindowTest::OpenCaptureSourceSettings,
     &PreviewWindowTest::CloseCaptureSourceSettings},
    {"CaptureView", &PreviewWindowTest::OpenCaptureView, &PreviewWindowTest::CloseCaptureView},
};

INSTANTIATE_TEST_SUITE_P(RoomWindows, PreviewWindowTest, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<PreviewWindow>& info) { return info.param.name; });

} // namespace
