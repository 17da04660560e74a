/*
 * Drives the toast, the element menu and the text tool bar's widgets through their public calls
 * and synthetic Qt events, then checks the resulting state, geometry, callbacks and pixels. Timer
 * ticks are called by hand, so no toast test waits in real time. Pointer tests move first and then
 * press or release, because hover, press and click build on one another. Coordinates are worked
 * out from the layouts, so a change of padding, item height or button size moves the points used
 * here as well.
 */
#include "golden.h"
#include "popups/menuwindow.h"
#include "popups/sketchpadtoastwnd.h"
#include "popups/texttoolbarwidgets.h"

#include <Inkwell/meetinghub.h>

#include <platform/draw/drawwindow.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>
#include <QTest>

#include <gtest/gtest.h>

using namespace SketchpadTextToolBarDetail;

namespace {
// A pointer move as the window system delivers it (tracking is on).
void Move(QWidget* widget, const QPoint& pos)
{
    // A move has no button of its own, so the button is NoButton and the held ones come from Qt's
    // current state. sendEvent delivers before it returns, so the tests can check the result on
    // the next line.
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton,
                      QApplication::mouseButtons(), Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
} // namespace

TEST(Toast, TicksOf500Milliseconds)
{
    // The expected count is the duration in whole 500 ms ticks, with a minimum of one: 3000 / 500
    // = 6, 999 / 500 rounds down to 1, and 0 still takes 1.
    struct Case {
        int duration_ms, ticks_until_hidden;
    } cases[] = {{1000, 2}, {3000, 6}, {999, 1}, {0, 1}};
    for (const auto& c : cases) {
        CSketchpadToastWnd toast;
        ASSERT_TRUE(toast.Create(nullptr, QRect(0, 0, 144, 40)));
        toast.SetRoundRegion();
        toast.SetPeerName(L"peer");
        toast.Show(L"张三 正在书写", 10, 20, c.duration_ms);
        EXPECT_TRUE(toast.isVisible());
        EXPECT_EQ(toast.pos(), QPoint(10, 20));
        int ticks = 0;
        // The limit of 100 turns a toast that never hides into a failed count instead of an
        // endless loop.
        while (toast.isVisible() && ticks < 100) {
            toast.OnTimer();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks_until_hidden) << c.duration_ms;
        // Once the toast has hidden, the peer name is empty while the text is still there.
        EXPECT_TRUE(toast.GetPeerName().empty());
        EXPECT_EQ(toast.GetText(), L"张三 正在书写");
    }
}

TEST(Toast, ASecondShowRestartsTheCountdown)
{
    CSketchpadToastWnd toast;
    toast.Create(nullptr, QRect(0, 0, 144, 40));
    toast.Show(L"one", 0, 0, 3000);
    // This tick leaves 5 of the first 6. The second Show replaces them with 1000 / 500 = 2 and
    // does not add to them.
    toast.OnTimer();
    toast.Show(L"two", 5, 5, 1000);
    EXPECT_EQ(toast.TicksLeft(), 2);
    EXPECT_EQ(toast.GetText(), L"two");
}

TEST(Toast, PaintsATranslucentPillInTheThemeColour)
{
    // The golden picture contains Chinese text, so a substituted font would change its pixels. The
    // test stops here if the font is not installed.
    ASSERT_TRUE(FontIsInstalled("微软雅黑", "CJK"));
    CSketchpadToastWnd toast;
    toast.Create(nullptr, QRect(0, 0, 144, 40));
    toast.Show(L"一段很长很长的提示文字，一行放不下", 0, 0, 1000);
    QImage image = toast.Render();
    ASSERT_EQ(image.size(), QSize(144, 40));
    // Corners stay see-through; the body is the blue accent.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // x = 72 is the middle of the 144 pixel width and y = 2 is close to the top edge, so the point
    // samples the body colour.
    EXPECT_EQ(image.pixel(72, 2), qRgba(0x59, 0x98, 0xFF, 0xFF));
    EXPECT_TRUE(MatchesGolden(image, "toast"));
    _WhiteboardSettings_ settings = CMeetingHub::GetWhiteboardSettings();
    // The tint is read again at each Render, so the visible toast changes colour without another
    // Show. The setting is held by CMeetingHub and not by the toast, so it is put back below for
    // the tests that follow.
    settings.bThemeTint = true;
    CMeetingHub::SetWhiteboardSettings(settings);
    image = toast.Render();
    EXPECT_EQ(image.pixel(72, 2), qRgba(0xE8, 0x49, 0x6A, 0xFF));
    settings.bThemeTint = false;
    CMeetingHub::SetWhiteboardSettings(settings);
}

TEST(Menu, PlacementAndSize)
{
    QWidget parent;
    parent.setGeometry(0, 0, 800, 600);
    parent.show();
    // With an item mask of 0 there is nothing to show, and no window is made.
    EXPECT_EQ(PopupElemMenu(&parent, QPoint(20, 30), 0, IntermediateObjectID(1, 2), nullptr), nullptr);
    HWND one = PopupElemMenu(&parent, QPoint(20, 30), 4, IntermediateObjectID(1, 2), nullptr);
    ASSERT_NE(one, nullptr);
    QWidget* menu = kmdraw::WindowWidget(one);
    ASSERT_NE(menu, nullptr);
    // Near the top left corner the menu goes to the right of the point: x = 20 + 54, half the
    // width of 108, and y = 30 - 5.
    EXPECT_EQ(menu->geometry(), QRect(parent.mapToGlobal(QPoint(74, 25)), QSize(108, 62)));
    menu->close();
    HWND all = PopupElemMenu(&parent, QPoint(300, 400), 7, IntermediateObjectID(1, 2), nullptr);
    auto* full = dynamic_cast<SketchpadMenuDetail::CMenuWindow*>(kmdraw::WindowWidget(all));
    ASSERT_NE(full, nullptr);
    // Each item is 42 high, with 7 above the first and 13 below the last: 7 + 3 * 42 + 13 = 146,
    // and 62 for a single item.
    EXPECT_EQ(full->size(), QSize(108, 146));
    ASSERT_EQ(full->Items().size(), 3u);
    EXPECT_EQ(full->Items()[0]->label, L"复制");
    EXPECT_EQ(full->Items()[1]->label, L"粘贴");
    EXPECT_EQ(full->Items()[2]->label, L"删除");
    // A QRect made from two points includes both, so this is 88 by 42. The third item starts at 7
    // + 2 * 42 = 91.
    EXPECT_EQ(full->Items()[2]->rect, QRect(QPoint(10, 91), QPoint(97, 132)));
    // With room around it the menu is centred above the point: x = 300 - 54, and y = 400 less the
    // height of 146 and a gap of 5.
    EXPECT_EQ(full->pos(), parent.mapToGlobal(QPoint(246, 400 - 151)));
    full->close();
}

TEST(Menu, ClickOnAnItemCallsBackOnceReleaseOutsideDoesNot)
{
    QWidget parent;
    parent.setGeometry(0, 0, 800, 600);
    parent.show();
    std::vector<std::pair<int32_t, IntermediateObjectID>> calls;
    HWND hwnd = PopupElemMenu(&parent, QPoint(300, 300), 7, IntermediateObjectID(5, 6),
                              [&](int32_t id, IntermediateObjectID ioi) { calls.emplace_back(id, ioi); });
    auto* menu = dynamic_cast<SketchpadMenuDetail::CMenuWindow*>(kmdraw::WindowWidget(hwnd));
    ASSERT_NE(menu, nullptr);
    // The second item covers y 49 to 90, so 70 hits it. 140 is below the last item, which ends at
    // 132, but still inside the 146 high window.
    const QPoint paste(50, 70), elsewhere(50, 140);
    Move(menu, paste);
    ASSERT_TRUE(menu->Hovered());
    EXPECT_EQ(menu->Hovered()->id, 2);
    QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, paste);
    // Moving while pressed keeps the hovered item.
    Move(menu, QPoint(50, 20));
    EXPECT_EQ(menu->Hovered()->id, 2);
    QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, elsewhere);
    EXPECT_TRUE(calls.empty());
    // The move sets the hovered item afresh after the release outside, before the full click.
    Move(menu, paste);
    QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, paste);
    QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, paste);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 2);
    EXPECT_EQ(calls[0].second, IntermediateObjectID(5, 6));
    // It closes itself (and goes) once the queued close runs.
    QPointer<QWidget> alive(menu);
    QApplication::processEvents();
    // processEvents alone does not deliver a deferred delete posted outside a running event loop,
    // so it is sent explicitly. The QPointer turns null only when the widget is really destroyed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST(Menu, APressElsewhereClosesItWithoutACall)
{
    QWidget parent;
    parent.setGeometry(0, 0, 800, 600);
    parent.show();
    int calls = 0;
    HWND hwnd = PopupElemMenu(&parent, QPoint(300, 300), 4, IntermediateObjectID(5, 6),
                              [&](int32_t, IntermediateObjectID) { ++calls; });
    QPointer<QWidget> menu(kmdraw::WindowWidget(hwnd));
    ASSERT_FALSE(menu.isNull());
    // The press goes to the parent and not to the menu, so the menu has to notice presses outside
    // its own window.
    QTest::mousePress(&parent, Qt::LeftButton, Qt::NoModifier, QPoint(700, 500));
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(calls, 0);
}

namespace {

// The tool bar's frame: 470 × 70, padding 20, 17, 20, 23, eleven 30 × 30 buttons.
class ToolBar : public CWindow {
public:
    ToolBar()
    {
        Create(nullptr);
        auto* root = new CWidget;
        root->SetOwner(this);
        root->SetPadding(20, 17, 20, 23);
        for (int i = 0; i < 11; ++i) {
            auto* button = new CButton(root);
            button->SetOwner(this);
            button->SetFixedSize(30, 30);
            button->SetTooltip(L"tip " + std::to_wstring(i));
            buttons.push_back(button);
        }
        SetRoot(root);
        // The width leaves ten gaps of 10 between the buttons: 20 + 11 * 30 + 10 * 10 + 20 = 470.
        // The height is 17 + 30 + 23 = 70.
        resize(470, 70);
        Show(true);
    }
    // Records each report in order, so the tests can check which widget sent it and also that
    // nothing was sent.
    void OnWidgetEvent(CWidget* widget, int event) override { events.emplace_back(widget, event); }

    std::vector<CButton*> buttons;
    std::vector<std::pair<CWidget*, int>> events;
};

} // namespace

TEST(TextToolBar, HorizontalLayoutPlacesTheElevenButtons)
{
    ToolBar bar;
    for (int i = 0; i < 11; ++i) {
        const RECT g = bar.buttons[i]->GetGeometry();
        // Each step is a 30 wide button and a gap of 10, so the last button runs from 420 to 450
        // and leaves the right padding of 20 free.
        EXPECT_EQ(g.left, 20 + 40 * i) << i;
        EXPECT_EQ(g.top, 17);
        EXPECT_EQ(g.right - g.left, 30);
    }
}

TEST(TextToolBar, BoxLayoutEdgeCases)
{
    // A single child has no gap to share the spare width, so it stays at the start: padding 5 plus
    // margin 3 gives 8, and 5 plus 2 gives 7 from the top.
    CWidget one;
    auto* only = new CButton(&one);
    only->SetFixedSize(10, 10);
    only->SetMargins(3, 2, 0, 0);
    one.SetPadding(5, 5, 5, 5);
    one.SetGeometry(0, 0, 100, 50);
    EXPECT_EQ(only->GetGeometry().left, 8);
    EXPECT_EQ(only->GetGeometry().top, 7);

    // Three children of 50 do not fit in 100. The gap stops at 0 instead of going negative, so
    // they keep their size and the last one runs past the edge to 150.
    CWidget tight;
    std::vector<CButton*> wide;
    for (int i = 0; i < 3; ++i) {
        wide.push_back(new CButton(&tight));
        wide.back()->SetFixedSize(50, 10);
    }
    tight.SetGeometry(0, 0, 100, 20);
    EXPECT_EQ(wide[1]->GetGeometry().left, 50);
    EXPECT_EQ(wide[2]->GetGeometry().right, 150);

    // A column divides its spare space by the number of children, while the tool bar's row divides
    // it by the gaps between them (100 / 10 = 10).
    CWidget column;
    column.SetLayout(Vertical);
    std::vector<CButton*> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(new CButton(&column));
        rows.back()->SetFixedSize(10, 20);
    }
    column.SetGeometry(0, 0, 10, 120);
    // (120 - 60) / 3 = 20: a gap stays below the last child.
    EXPECT_EQ(rows[1]->GetGeometry().top, 40);
    EXPECT_EQ(rows[2]->GetGeometry().top, 80);
    EXPECT_EQ(rows[2]->GetGeometry().bottom, 100);
    // Right and bottom edges are outside.
    EXPECT_EQ(column.HitTest(POINT{5, 19}), rows[0]);
    EXPECT_EQ(column.HitTest(POINT{10, 5}), nullptr);
    // y = 30 lies in the gap between the first row, which ends at 20, and the second, which starts
    // at 40, so the hit falls to the column itself.
    EXPECT_EQ(column.HitTest(POINT{5, 30}), &column);
}

TEST(TextToolBar, ButtonStatesAndClicks)
{
    ToolBar bar;
    CButton* b = bar.buttons[0];
    // The first button covers x 20 to 50 and y 17 to 47, so (35, 32) is its centre. (5, 5) is in
    // the root's padding.
    const QPoint inside(35, 32), outside(5, 5);
    Move(&bar, inside);
    EXPECT_EQ(bar.HotWidget(), b);
    EXPECT_EQ(b->GetState(), Hover | Unchecked);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(b->GetState(), Pressed | Unchecked);
    // Captured: moving away keeps the pressed button hot; the release outside
    // is no click.
    Move(&bar, outside);
    EXPECT_EQ(bar.HotWidget(), b);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, outside);
    // The pointer is outside at the release, so the button returns to Normal. After the click
    // below it stays in Hover, because the pointer is still over it.
    EXPECT_EQ(b->GetState(), Normal | Unchecked);
    EXPECT_TRUE(bar.events.empty());
    Move(&bar, inside);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, inside);
    ASSERT_EQ(bar.events.size(), 1u);
    EXPECT_EQ(bar.events[0].first, b);
    EXPECT_EQ(bar.events[0].second, 1);
    EXPECT_EQ(b->GetState(), Hover | Unchecked);
    // A press on the root takes the capture and reports nothing.
    Move(&bar, outside);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, outside);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, outside);
    EXPECT_EQ(bar.events.size(), 1u);
}

TEST(TextToolBar, TooltipFollowsTheHoveredWidget)
{
    ToolBar bar;
    const QPoint inside(35, 32);
    Move(&bar, inside);
    QHelpEvent rest(QEvent::ToolTip, inside, bar.mapToGlobal(inside));
    // The help event is sent directly, so the test does not wait for Qt's own hover delay.
    QApplication::sendEvent(&bar, &rest);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("tip 0"));
    // Changing the text of the hovered widget changes the tip at once.
    bar.buttons[0]->SetTooltip(L"新提示");
    EXPECT_EQ(QToolTip::text(), QStringLiteral("新提示"));
    // An empty text hides the tip instead of showing it empty (Qt fades a
    // tip out over 300 ms).
    bar.buttons[0]->SetTooltip(L"");
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
}

TEST(TextToolBar, DisabledButtonsIgnoreThePointer)
{
    ToolBar bar;
    CButton* b = bar.buttons[1];
    // The pointer state and the checked state are combined in one value, so both are given when
    // the button is disabled.
    b->SetState(Disabled | Unchecked);
    const QPoint inside(75, 32);
    Move(&bar, inside);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(b->GetState(), Disabled | Unchecked);
    EXPECT_TRUE(bar.events.empty());
    // Leaving is checked as well as entering: a leave that reset the button to Normal would enable
    // it again.
    Move(&bar, QPoint(5, 5));
    EXPECT_EQ(b->GetState(), Disabled | Unchecked);
}

TEST(TextToolBar, StylesDrawOnlyInTheirStates)
{
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QImage blue(4, 4, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    const std::string dir = TestOutputDir();
    // The render elements take their picture by path, so both images are written to the test
    // output directory first.
    const std::wstring redPath = QString::fromStdString(dir + "/red.png").toStdWString();
    const std::wstring bluePath = QString::fromStdString(dir + "/blue.png").toStdWString();
    red.save(QString::fromStdWString(redPath));
    blue.save(QString::fromStdWString(bluePath));

    ToolBar bar;
    auto style = std::make_shared<Style>();
    auto normal = std::make_shared<CImageRenderElement>();
    normal->SetImage(redPath)->SetStateMask(Normal);
    auto hover = std::make_shared<CImageRenderElement>();
    hover->SetImage(bluePath)->SetStateMask(Hover);
    // A mask of 0 matches no state. This element has the blue picture too, so drawing it over the
    // red one would show in the first pixel check.
    auto never = std::make_shared<CImageRenderElement>();
    never->SetImage(bluePath)->SetStateMask(0);
    style->elements = {normal, hover, never};
    bar.buttons[0]->SetStyle(style);
    QImage image = bar.Render();
    EXPECT_EQ(image.pixel(35, 32), qRgba(255, 0, 0, 255));
    // Pixels no element covers stay transparent.
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    // Hovering swaps the elements: the red one no longer matches and the blue one does, so the
    // same pixel changes from red to blue.
    Move(&bar, QPoint(35, 32));
    image = bar.Render();
    EXPECT_EQ(image.pixel(35, 32), qRgba(0, 0, 255, 255));
}
