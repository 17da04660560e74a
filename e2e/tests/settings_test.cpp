// The settings window as a user opens it from the main window: its video
// page shows what the camera sees (the engine stand-in's moving pattern from
// the client's device table), as the X server has it on the screen. Pictures
// go to build/e2e-artifacts/ as "settings-<step>-<client>-screen.png".

#include "meetingfixture.h"

#include <algorithm>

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

TEST_F(SettingsTest, TheVideoPageShowsTheCameraMovingOnTheScreen)
{
    Seat& a = m_seats[0];
    StartClients();
    if (HasFatalFailure())
        return;
    SignIn(a);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Eventually([&] { return a.windowWith(RoleAndName("label", "发起会议")).has_value(); }))
        << "A shows no main window";
    ASSERT_TRUE(ClickWhenReady(a, [&] { return SettingsButton(a); })) << "no settings button in the navigation column";
    ASSERT_TRUE(Press(a, [](const A11yNode& n) {
        return n.role() == "label" && n.name() == "视频" && n.extents().width() <= 80;
    })) << "the settings show no 视频 page in their list";
    QRect preview;
    ASSERT_TRUE(Eventually([&] { return !(preview = PreviewPlace(a)).isEmpty(); })) << "the video page does not show";
    ASSERT_TRUE(QRect(0, 0, VirtualDisplay::kWidth, VirtualDisplay::kHeight).contains(preview));
    ASSERT_TRUE(a.reaches(preview)) << "the preview is covered: " << a.at(preview);

    // The camera's picture fills the preview (a black or stale surface is one
    // colour) and moves: two looks a moment apart differ over much of it.
    QImage first, second;
    double changed = 0;
    const bool moving = Eventually([&] {
        first = a.screen().copy(preview);
        if (!NotBlank(first))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        second = a.screen().copy(preview);
        changed = ChangedShare(first, second);
        return NotBlank(second) && changed > 0.05;
    });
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

} // namespace
