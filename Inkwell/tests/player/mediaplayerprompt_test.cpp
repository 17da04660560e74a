// The prompt's show/fade/hide cycle on a driven tick, its animation index and
// what its drawers paint.

#include "player/mediaplayerprompt.h"

#include <Common/tickcount.h>
#include <Common/overrides.h>

#include <gtest/gtest.h>

namespace {

uint64_t g_now = 0;
uint64_t Now() { return g_now; }

class Prompt : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 10000;
        Util::Tick::OverrideTickSource(&Now);
        parent.resize(640, 480);
        prompt = new CMediaPlayerPrompt(&parent);
    }
    void TearDown() override { Util::Tick::OverrideTickSource(nullptr); }
    QWidget parent;
    CMediaPlayerPrompt* prompt = nullptr; // owned by parent
};

TEST_F(Prompt, ShowsCentredFadesAndHidesTwoSecondsAfterNone)
{
    prompt->SetPromptKind(PROMPT_NONE); // idle: nothing starts
    EXPECT_FALSE(prompt->TimerRunning());
    EXPECT_TRUE(prompt->isHidden());

    prompt->SetPromptKind(PROMPT_OPEN_PENDING);
    EXPECT_FALSE(prompt->isHidden());
    EXPECT_EQ(prompt->geometry(), QRect(220, 140, 200, 200));
    EXPECT_TRUE(prompt->TimerRunning());
    EXPECT_NE(prompt->CurrentDrawer(), nullptr);

    parent.resize(800, 600); // a visible prompt is not moved on a new kind
    prompt->SetPromptKind(PROMPT_START_PENDING);
    EXPECT_EQ(prompt->geometry(), QRect(220, 140, 200, 200));

    g_now += 100;
    prompt->SetPromptKind(PROMPT_NONE);
    g_now += 1500;
    prompt->SetPromptKind(PROMPT_NONE); // the same kind keeps the first change time
    prompt->OnTimer();
    EXPECT_FALSE(prompt->isHidden()); // fading
    g_now += 500;
    prompt->OnTimer();
    EXPECT_FALSE(prompt->isHidden()); // exactly 2000 ms: still shown
    g_now += 1;
    prompt->OnTimer();
    EXPECT_TRUE(prompt->isHidden());
    EXPECT_FALSE(prompt->TimerRunning());
    EXPECT_EQ(prompt->CurrentDrawer(), nullptr);

    prompt->SetPromptKind(PROMPT_PLAY_END); // from idle it is placed anew
    EXPECT_EQ(prompt->geometry(), QRect(300, 200, 200, 200));
}

TEST_F(Prompt, AnimationIndexRunsThroughThePicturesAndWraps)
{
    ASSERT_EQ(prompt->PictureCount(), 26u); // missing files stay as empty pictures
    prompt->SetPromptKind(PROMPT_OPEN_PENDING);
    std::vector<int> seen;
    for (int i = 0; i < 27; ++i) {
        prompt->OnTimer();
        seen.push_back(prompt->FrameIndex());
    }
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[24], 25);
    EXPECT_EQ(seen[25], 0);
    EXPECT_EQ(seen[26], 1);
}

// Rows from `from` down holding red text pixels, as runs [first, last].
std::vector<std::pair<int, int>> RedRows(const QImage& img, int from = 0)
{
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    for (int y = from; y < img.height(); ++y) {
        bool red = false;
        for (int x = 0; x < img.width() && !red; ++x) {
            const QColor c = img.pixelColor(x, y);
            red = c.red() > 200 && c.green() < 120 && c.blue() < 120;
        }
        if (red && start < 0)
            start = y;
        if (!red && start >= 0) {
            runs.push_back({start, y - 1});
            start = -1;
        }
    }
    if (start >= 0)
        runs.push_back({start, img.height() - 1});
    return runs;
}

TEST_F(Prompt, DrawersPaintTwoCentredLinesOnTheGreyGround)
{
    struct Case {
        int kind;
        int areaTop; // the text block is centred in [areaTop, 200)
    } cases[] = {{PROMPT_OPEN_PENDING, 133}, {PROMPT_START_PENDING, 133}, {PROMPT_PLAY_END, 0}};
    for (const auto& c : cases) {
        prompt->SetPromptKind(c.kind);
        kmdraw::RenderTarget target;
        ASSERT_TRUE(target.Create(200, 200));
        prompt->Paint(target);
        const QImage img = target.Image().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(img.pixelColor(2, 2), QColor(176, 176, 176)) << c.kind;
        // Only the text area: an installed loading picture may hold red too.
        const auto runs = RedRows(img, c.areaTop);
        ASSERT_EQ(runs.size(), 2u) << c.kind; // the line break makes two lines
        const double middle = (runs.front().first + runs.back().second) / 2.0;
        EXPECT_NEAR(middle, (c.areaTop + 200) / 2.0, 6.0) << c.kind;
    }
    prompt->SetPromptKind(PROMPT_NONE);
    g_now += 3000;
    prompt->OnTimer(); // hidden, no drawer: only the ground
    kmdraw::RenderTarget target;
    ASSERT_TRUE(target.Create(200, 200));
    prompt->Paint(target);
    EXPECT_TRUE(RedRows(target.Image().convertToFormat(QImage::Format_RGB32)).empty());
}

} // namespace
