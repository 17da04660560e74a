// The settings window as a user opens it from the main window: its video
// page shows what the camera sees (the engine stand-in's moving pattern from
// the client's device table), as the X server has it on the screen. Pictures
// go to build/e2e-artifacts/ as "settings-<step>-<client>-screen.png".

#include "meetingfixture.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace e2e;

namespace {

class SettingsTest : public MeetingFixture {
protected:
    std::vector<std::string> Labels() const override { return {"A"}; }
    std::vector<Account> Accounts() const override { return {{"13800000031", "Ab123456", "钱进"}}; }
    std::string EvidencePrefix() const override { return "settings"; }

    QImage Keep(Seat& seat, const std::string& step)
    {
        const QImage shot = seat.screen();
        SavePicture(shot, ArtifactFolder(), "settings-" + step, seat.client->label(), "screen");
        return shot;
    }
    // Opens the settings from the main window's navigation column and picks
    // the video page; its preview's place on the screen, or empty.
    QRect OpenVideoPage(Seat& a);
};

// The navigation column's buttons draw their captions themselves and have no
// accessible name (they stay down while their page shows: check boxes to a
// screen reader): "设置" is the lower of the column's two page buttons.
std::optional<A11yNode> SettingsButton(const Seat& seat)
{
    std::optional<A11yNode> main = seat.windowWith(RoleAndName("label", "发起会议"));
    if (!main)
        return std::nullopt;
    std::optional<A11yNode> lowest;
    for (const A11yNode& b : FindAll(*main, [](const A11yNode& n) {
             return n.role() == "check box" && n.name().empty() && n.extents().size() == QSize(63, 58);
         }))
        if (!lowest || b.extents().top() > lowest->extents().top())
            lowest = b;
    return lowest;
}

// The video page's preview: as wide as the page's rows, above "视频输入"
// (592 x 333 from the page's left, 42 px under its title, as the page lays
// it out).
QRect PreviewPlace(const Seat& seat)
{
    std::optional<A11yNode> input = seat.find(RoleAndName("label", "视频输入"));
    if (!input || input->extents().isEmpty())
        return {};
    const QRect label = seat.place(*input);
    return QRect(label.left(), label.top() - (439 - 64), 592, 333);
}

// The lines of /proc/<pid>/maps that map a GL driver: Mesa's DRI drivers
// and the LLVM they compile shaders with (the bulk of a software driver).
std::vector<std::string> GlDriverMaps(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    std::string line;
    while (std::getline(maps, line))
        if (line.find("_dri.so") != std::string::npos || line.find("/dri/") != std::string::npos ||
            line.find("libLLVM") != std::string::npos || line.find("libgallium") != std::string::npos)
            found.push_back(line);
    return found;
}

QRect SettingsTest::OpenVideoPage(Seat& a)
{
    if (!Eventually([&] { return a.windowWith(RoleAndName("label", "发起会议")).has_value(); })) {
        ADD_FAILURE() << "A shows no main window";
        return {};
    }
    if (!ClickWhenReady(a, [&] { return SettingsButton(a); })) {
        ADD_FAILURE() << "no settings button in the navigation column";
        return {};
    }
    if (!Press(a, [](const A11yNode& n) {
            return n.role() == "label" && n.name() == "视频" && n.extents().width() <= 80;
        })) {
        ADD_FAILURE() << "the settings show no 视频 page in their list";
        return {};
    }
    QRect preview;
    if (!Eventually([&] { return !(preview = PreviewPlace(a)).isEmpty(); }))
        ADD_FAILURE() << "the video page does not show";
    return preview;
}

// Two looks at the preview a moment apart: drawn and moving.
bool PreviewMoves(Seat& a, const QRect& preview, QImage& first, QImage& second, double& changed)
{
    return Eventually([&] {
        first = a.screen().copy(preview);
        if (!NotBlank(first))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        second = a.screen().copy(preview);
        changed = ChangedShare(first, second);
        return NotBlank(second) && changed > 0.05;
    });
}

TEST_F(SettingsTest, TheVideoPageShowsTheCameraMovingOnTheScreen)
{
    Seat& a = m_seats[0];
    StartAndSignIn();
    if (HasFatalFailure())
        return;
    const QRect preview = OpenVideoPage(a);
    if (HasFailure())
        return;
    ASSERT_TRUE(QRect(0, 0, VirtualDisplay::kWidth, VirtualDisplay::kHeight).contains(preview));
    ASSERT_TRUE(a.reaches(preview)) << "the preview is covered: " << a.at(preview);

    // The camera's picture fills the preview (a black or stale surface is one
    // colour) and moves: two looks a moment apart differ over much of it.
    QImage first, second;
    double changed = 0;
    const bool moving = PreviewMoves(a, preview, first, second, changed);
    Keep(a, "01-video-page");
    EXPECT_TRUE(moving) << "the preview does not show the camera moving (largest colour "
                        << LargestColourShare(second) << ", changed " << changed << ")";
    // The whole surface is drawn: no band of the preview stays one colour
    // (a picture copied or uploaded short leaves its lower rows empty).
    for (int band = 0; band < 4; ++band) {
        const QRect rows(0, band * preview.height() / 4, preview.width(), preview.height() / 4);
        EXPECT_TRUE(NotBlank(second.copy(rows))) << "band " << band << " of the preview is one colour";
    }
}

// The GL driver (tens of MB) is loaded for the camera preview only: the
// signed-in client with its main window up has none mapped; the video page's
// preview, an OpenGL view, still shows the camera once opened, with the
// driver loaded then.
TEST_F(SettingsTest, TheGlDriverLoadsOnlyWhenThePreviewFirstShows)
{
    Seat& a = m_seats[0];
    StartAndSignIn();
    if (HasFatalFailure())
        return;
    // The main window is on the screen and painted.
    ASSERT_TRUE(Eventually([&] { return NotBlank(a.screen()); }));
    const std::vector<std::string> early = GlDriverMaps(a.client->pid());
    EXPECT_TRUE(early.empty()) << "a GL driver is mapped before any preview shows: " << early.front();

    const QRect preview = OpenVideoPage(a);
    if (HasFailure())
        return;
    ASSERT_TRUE(a.reaches(preview)) << "the preview is covered: " << a.at(preview);
    QImage first, second;
    double changed = 0;
    const bool moving = PreviewMoves(a, preview, first, second, changed);
    Keep(a, "02-preview-with-gl");
    EXPECT_TRUE(moving) << "the preview does not show the camera moving (largest colour "
                        << LargestColourShare(second) << ", changed " << changed << ")";
    EXPECT_FALSE(GlDriverMaps(a.client->pid()).empty()) << "the preview shows without a GL driver mapped";
}

} // namespace
