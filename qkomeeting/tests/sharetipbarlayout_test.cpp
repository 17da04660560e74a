// The local share tip bar's measures: counter texts and segment widths,
// click against drag at 8 px and the hit areas, the drag bounds.
#include "sharetipbarlayout.h"

#include <gtest/gtest.h>

namespace {

// Ten pixels a character keeps the expected widths readable.
int TenPerCharacter(const QString& text)
{
    return int(text.size()) * 10;
}

TEST(ShareTipBarLayoutTest, CounterTexts)
{
    const std::pair<int, const char*> cases[] = {{1, "申请1"}, {99, "申请99"}, {100, "申请99+"}, {12345, "申请99+"}};
    for (const auto& c : cases)
        EXPECT_EQ(ShareTipCounterText(QStringLiteral("申请"), c.first), QString::fromUtf8(c.second)) << c.first;
}

TEST(ShareTipBarLayoutTest, SegmentsAndWidths)
{
    struct Case {
        int tipText, apply, msg;
        int tip, applyW, msgW, bar;
        QRect applyRect, msgRect;
    };
    const Case cases[] = {
        {-1, 0, 0, 130, 0, 0, 130, QRect(), QRect()},
        {-1, 3, 0, 130, 86, 0, 216, QRect(130, 0, 86, 28), QRect()},
        {-1, 0, 120, 130, 0, 106, 236, QRect(), QRect(130, 0, 106, 28)},
        {-1, 3, 120, 130, 86, 106, 322, QRect(130, 0, 86, 28), QRect(216, 0, 106, 28)},
        {200, 0, 0, 232, 0, 0, 232, QRect(), QRect()}, // watching another's share
        {200, 100, 99, 232, 106, 96, 434, QRect(232, 0, 106, 28), QRect(338, 0, 96, 28)},
    };
    for (const Case& c : cases) {
        const ShareTipSegments s = ComputeShareTipSegments(c.tipText, c.apply, c.msg, TenPerCharacter);
        EXPECT_EQ(s.tipWidth, c.tip);
        EXPECT_EQ(s.applyWidth, c.applyW);
        EXPECT_EQ(s.msgWidth, c.msgW);
        EXPECT_EQ(s.barWidth, c.bar);
        EXPECT_EQ(s.applyRect, c.applyRect);
        EXPECT_EQ(s.msgRect, c.msgRect);
    }
}

TEST(ShareTipBarLayoutTest, ReleaseIsAClickWithin8Pixels)
{
    const ShareTipSegments both = ComputeShareTipSegments(-1, 3, 4, TenPerCharacter); // request 130..215, message 216..
    const QPoint press(500, 300);
    struct Case {
        QPoint release;
        QPoint local;
        int apply, msg;
        ShareTipRelease action;
    };
    const Case cases[] = {
        {{507, 307}, {140, 10}, 3, 4, ShareTipRelease::ApplyTip},
        {{493, 293}, {220, 10}, 3, 4, ShareTipRelease::MsgTip},
        {{500, 300}, {20, 10}, 3, 4, ShareTipRelease::ShowToolBar}, // on the tip itself
        {{508, 300}, {140, 10}, 3, 4, ShareTipRelease::EndDrag},
        {{500, 292}, {140, 10}, 3, 4, ShareTipRelease::EndDrag},
        {{500, 300}, {140, 10}, 0, 0, ShareTipRelease::ShowToolBar}, // no counters: any click
        {{500, 300}, {140, 10}, -1, 0, ShareTipRelease::ShowToolBar},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(ShareTipReleaseAction(press, c.release, c.local, both, c.apply, c.msg), c.action) << i;
    }
}

TEST(ShareTipBarLayoutTest, DragKeepsTheBarAndItsToolBarOnTheDesktop)
{
    // Bar 130 wide under a 500 x 60 tool bar: the tool bar starts 185 px left of the bar.
    struct Case {
        QRect desktop;
        QPoint target, place;
    };
    const Case cases[] = {
        {QRect(0, 0, 1920, 1080), {800, 500}, {800, 500}},
        {QRect(0, 0, 1920, 1080), {100, 10}, {185, 60}},
        {QRect(0, 0, 1920, 1080), {1800, 1070}, {1604, 991}},
        {QRect(-1920, 0, 3840, 1080), {-1900, 500}, {-1735, 500}},
        {QRect(100, 100, 800, 600), {10, 10}, {185, 60}}, // the origin always counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampShareTipDrag(c.target, c.desktop, 130, 500, 60), c.place) << c.target.x() << "," << c.target.y();
}

} // namespace
