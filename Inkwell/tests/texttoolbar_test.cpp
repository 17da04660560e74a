/*
 * Drives the text tool bar through its host interface and its inner window, and watches the two
 * events it raises. The fixture creates a bar with sizes 8 to 72 and a SignalLog that collects
 * what the font-size and colour events carry. Clicks are mostly fed straight to OnWidgetEvent, and
 * one test sends real mouse events to prove that the hit testing leads to the same place. The free
 * tests cover the palette lookup, the placement arithmetic and the message that layer mode sends
 * to the meeting window.
 */
#include "popups/texttoolbar.h"

#include <Inkwell/meetinghub.h>
#include <platform/msgbus.h>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace SketchpadTextToolBarDetail;

namespace {

// Records the bar's two signals while it lives.
struct SignalLog {
    SignalLog()
    {
        GetTextFontSizeEvent().connect(this, &SignalLog::OnSize);
        GetTextColorEvent().connect(this, &SignalLog::OnColor);
    }
    // The events live outside the log, so a log that stayed connected would be called after its
    // destruction.
    ~SignalLog()
    {
        GetTextFontSizeEvent().disconnect(this);
        GetTextColorEvent().disconnect(this);
    }
    void OnSize(uint32_t size) { sizes.push_back(size); }
    void OnColor(uint32_t background, uint32_t text) { colors.emplace_back(background, text); }
    std::vector<uint32_t> sizes;
    std::vector<std::pair<uint32_t, uint32_t>> colors;
};

bool IsDisabled(CWidget* w) { return (w->GetState() & SketchpadTextToolBarDetail::Disabled) != 0; }
bool IsChecked(CWidget* w) { return (w->GetState() & SketchpadTextToolBarDetail::Checked) != 0; }

class ToolBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar.Create(nullptr);
        ASSERT_NE(bar.Window(), nullptr);
        // Most expectations below rest on this range, such as 100 being cut to 72 and 3 being
        // raised to 8.
        bar.SetFontSizeRange(8, 72);
    }
    CTextToolBarWindow* W() const { return bar.Window(); }
    CSketchpadTextToolBar bar;
    // Declared after the bar, so it is destroyed first and has disconnected by the time the bar
    // goes. It is also connected before SetUp runs, so it would catch an event raised by Create.
    SignalLog log;
};

} // namespace

TEST_F(ToolBarTest, FontSizeIsClampedAndTheEndButtonsLookDisabled)
{
    struct Case {
        int set;
        int shown;
        bool dec_disabled, inc_disabled;
    };
    for (const Case& c : {Case{72, 72, false, true}, Case{8, 8, true, false}, Case{100, 72, false, true},
                          Case{3, 8, true, false}, Case{30, 30, false, false}}) {
        bar.SetFontSize(c.set);
        EXPECT_EQ(bar.GetFontSize(), c.shown) << c.set;
        EXPECT_EQ(W()->SizeLabel()->GetText(), std::to_wstring(c.shown));
        EXPECT_EQ(IsDisabled(W()->DecreaseButton()), c.dec_disabled) << c.set;
        EXPECT_EQ(IsDisabled(W()->IncreaseButton()), c.inc_disabled) << c.set;
    }
    EXPECT_TRUE(log.sizes.empty()) << "the host's own settings raise no event";
    // The second argument asks for the event, which the host's setter above does not raise.
    W()->SetFontSize(100, true);
    EXPECT_EQ(log.sizes, std::vector<uint32_t>{72}) << "the event carries the clamped size";

    // Bounds given the wrong way round are put in order, not refused.
    bar.SetFontSizeRange(72, 8);
    EXPECT_EQ(bar.GetMinFontSize(), 8);
    EXPECT_EQ(bar.GetMaxFontSize(), 72);
    // The size is still 72 from the call above, so the new range pulls it down to 20; the next
    // range, 30 to 40, then pulls that 20 up to 30.
    bar.SetFontSizeRange(10, 20);
    EXPECT_EQ(bar.GetFontSize(), 20) << "a size above the new range takes its top";
    bar.SetFontSizeRange(30, 40);
    EXPECT_EQ(bar.GetFontSize(), 30);
}

TEST_F(ToolBarTest, ClicksStepTheSizeAndPickColours)
{
    bar.SetFontSize(20);
    // The second argument is the event kind: 1 is a click and steps the size by one, so 20 goes to
    // 21, 22 and back to 21.
    W()->OnWidgetEvent(W()->IncreaseButton(), 1);
    W()->OnWidgetEvent(W()->IncreaseButton(), 1);
    W()->OnWidgetEvent(W()->DecreaseButton(), 1);
    EXPECT_EQ(log.sizes, (std::vector<uint32_t>{21, 22, 21}));
    W()->OnWidgetEvent(W()->IncreaseButton(), 2);
    EXPECT_EQ(log.sizes.size(), 3u) << "only clicks count";

    struct Case {
        int background, text;
        int clicked;
        std::pair<uint32_t, uint32_t> raised;
    };
    // With background 0 and text 1, a click on swatch 3 changes the text and raises {0, 3}. With
    // background 6 and text 8 the same click changes the background and raises {3, 8}, leaving the
    // text alone.
    for (const Case& c : {Case{0, 1, 3, {0, 3}}, Case{6, 8, 3, {3, 8}}}) {
        log.colors.clear();
        bar.SetColorIndexes(c.background, c.text);
        W()->OnWidgetEvent(W()->Swatch(c.clicked), 1);
        // Fatal on purpose, because the next line reads the first element.
        ASSERT_EQ(log.colors.size(), 1u);
        EXPECT_EQ(log.colors[0], c.raised);
        EXPECT_TRUE(IsChecked(W()->Swatch(3)));
        // In the second case swatch 6 was the background before the click, so this shows that the
        // mark moved and was not added.
        EXPECT_FALSE(IsChecked(W()->Swatch(6)));
    }
    for (const int text : {8, 9, 42}) {
        // With background 0 and a text index outside 1 to 7 no swatch matches, so none may stay
        // checked from the colours set before.
        bar.SetColorIndexes(0, text);
        for (int i = 1; i <= 7; ++i)
            EXPECT_FALSE(IsChecked(W()->Swatch(i))) << "text " << text << " swatch " << i;
    }
    EXPECT_EQ(bar.GetTextColorIndex(), 9) << "outside 0..8 reads back as 9";
}

TEST_F(ToolBarTest, AClickOnTheScreenReachesTheButton)
{
    bar.SetFontSize(20);
    bar.UpdateState(true);
    bar.SetPosition(QRect(300, 300, 200, 40), QRect(0, 0, 1200, 900));
    ASSERT_TRUE(bar.IsVisible());
    // The increase button is the third of eleven: x = 100 … 130, y = 17 … 47.
    const QPoint increase(115, 32);
    // The pointer moves onto the button first, as it would on a screen, and the click then lands
    // on the same point, the middle of the button's square.
    QMouseEvent move(QEvent::MouseMove, increase, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W(), &move);
    QTest::mouseClick(W(), Qt::LeftButton, Qt::NoModifier, increase);
    EXPECT_EQ(log.sizes, std::vector<uint32_t>{21});
    bar.UpdateState(false);
    EXPECT_FALSE(bar.IsVisible());
}

TEST(TextToolBarColour, PaletteIndexes)
{
    struct Case {
        uint32_t color;
        int index;
    };
    // The match is exact: 0xFF3C36FF is one step away from entry 3, 0xFF3C37FF, and already gives
    // 9, the answer for a colour outside the palette. The low byte counts too, since 0x000000FF
    // gives 1 and 0x00000000 gives 0.
    for (const Case& c : {Case{0x000000FFu, 1}, Case{0x00000000u, 0}, Case{0xA5A6A980u, 2}, Case{0xFF3C37FFu, 3},
                          Case{0xF7B501FFu, 4}, Case{0x00BF50FFu, 5}, Case{0x0578FFFFu, 6}, Case{0x782DFAFFu, 7},
                          Case{0xFFFFFFFFu, 8}, Case{0x010000FFu, 9}, Case{0xFF3C36FFu, 9}}) {
        EXPECT_EQ(TextToolBarColorIndex(c.color), c.index) << std::hex << c.color;
    }
}

TEST(TextToolBarPlacement, AboveBelowOrClamped)
{
    CTextToolBarWindow bar;
    bar.Create(nullptr);
    const QRect bounds(0, 0, 1000, 600);
    struct Case {
        QRect anchor;
        QPoint at;
        const char* why;
    };
    // Above means 70 over the anchor's top, so 300 gives 230. An anchor at 20 would give -50, so
    // the bar goes below, at 20 + 50 = 70. With a height of 560 there is no room below either, and
    // -50 is clamped to 0. At the right edge x is held to 1000 - 470 = 530.
    for (const Case& c : {Case{QRect(100, 300, 200, 50), QPoint(100, 230), "room above"},
                          Case{QRect(100, 20, 200, 50), QPoint(100, 70), "no room above: below"},
                          Case{QRect(100, 20, 200, 560), QPoint(100, 0), "room nowhere: above, clamped to the top"},
                          Case{QRect(800, 300, 100, 50), QPoint(530, 230), "clamped to the right edge"},
                          Case{QRect(-50, 300, 100, 50), QPoint(0, 230), "clamped to the left edge"}}) {
        bar.SetPosition(c.anchor, bounds);
        EXPECT_EQ(bar.PlacedAt(), c.at) << c.why;
    }
    // With empty rectangles the same sums give 0 - 470 and 0 - 70.
    bar.SetPosition(QRect(), QRect());
    EXPECT_EQ(bar.PlacedAt(), QPoint(-470, -70)) << "before the host places it: off the screen";
}

TEST(TextToolBarUnshare, LayerModeAsksTheMeetingClientOnce)
{
    std::vector<std::pair<WPARAM, LPARAM>> got;
    platform::SetMessagePumpThread();
    HWND meeting = platform::RegisterMessageWindow(L"KmTextToolBarTest", L"", [&](HWND, UINT msg, WPARAM w, LPARAM l) {
        if (msg == MSG_WB2MT)
            got.emplace_back(w, l);
        return LRESULT(0);
    });
    ASSERT_NE(meeting, nullptr);
    // The settings are shared through CMeetingHub, so a copy is kept and put back at the end for
    // the tests that follow.
    const _WhiteboardSettings_ saved = CMeetingHub::GetWhiteboardSettings();
    _WhiteboardSettings_ settings = saved;
    settings.hWndMeeting = meeting;
    settings.bIsLayer = false;
    CMeetingHub::SetWhiteboardSettings(settings);
    {
        CSketchpadTextToolBar board_bar;
        board_bar.Create(nullptr);
        // Gives a message sent by mistake the time to arrive before the list is checked.
        platform::PumpMessages(50);
        EXPECT_TRUE(got.empty()) << "a board outside layer mode shares nothing";
    }
    settings.bIsLayer = true;
    CMeetingHub::SetWhiteboardSettings(settings);
    CSketchpadTextToolBar bar;
    bar.Create(nullptr);
    // The second Create must not ask again for the same window.
    bar.Create(nullptr);
    // Waits at most 20 rounds for the first message; the extra round after the loop lets a
    // duplicate show up before the count is checked.
    for (int i = 0; i < 20 && got.empty(); ++i)
        platform::PumpMessages(50);
    platform::PumpMessages(50);
    ASSERT_EQ(got.size(), 1u) << "once per window";
    EXPECT_EQ(got[0].first, WB2MT_UNSHARE_WND);
    EXPECT_EQ(static_cast<WId>(got[0].second), bar.Window()->winId());
    CMeetingHub::SetWhiteboardSettings(saved);
    DestroyWindow(meeting);
}
