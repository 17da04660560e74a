// Toasts: tick counts, peer-name shortening, placement and the peer slots of
// KoWhiteBoard's toast exports.

#include "qtoast.h"

#include "globals.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {
// Calls the timer's slot directly, so no event loop runs and no real time passes. The cap of 1000
// makes a toast that stays visible fail the comparison instead of hanging the test.
int TicksUntilHidden(QToast& t)
{
    int ticks = 0;
    while (t.isVisible() && ticks < 1000) {
        t.slTimerHide();
        ++ticks;
    }
    return ticks;
}
} // namespace

TEST(QToast, HidesAtTheFirstTickAtOrAfterTheDuration)
{
    // The expected count is the duration divided by 200, rounded up, and at least one: 201 gives
    // 2, 3000 gives 15, 3001 gives 16, and 0 still takes one tick.
    const struct {
        int ms;
        int ticks;
    } cases[] = {{0, 1}, {1, 1}, {200, 1}, {201, 2}, {3000, 15}, {3001, 16}};
    // One toast serves all the cases, so each showToast must also restart the count the previous
    // case left behind.
    QToast t(nullptr);
    for (const auto& c : cases) {
        t.showToast("x", 500, 10, c.ms);
        EXPECT_EQ(TicksUntilHidden(t), c.ticks) << c.ms;
    }
}

TEST(QToast, PeerNameShortening)
{
    // A name may be ten columns wide, and a Chinese character takes two. Five of them fit exactly
    // and a sixth is cut; "ab_cdefgh" is 2 + 2 + 6 = 10.
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("abcdefghij"), QStringLiteral("abcdefghij")},
        {QStringLiteral("abcdefghijk"), QStringLiteral("abcdefghij...")},
        {QStringLiteral("白板白板白板"), QStringLiteral("白板白板白...")},
        {QStringLiteral("白板白板白"), QStringLiteral("白板白板白")},
        {QStringLiteral("ab_cdefghij"), QStringLiteral("ab_cdefgh...")}, // "_" counts two
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QToast::ShortPeerName(c.name), c.shown) << c.name.toStdString();
}

TEST(QToast, PeerToastTextAndPlacement)
{
    QToast t(nullptr);
    t.showPeerToast("abcdefghijk", "", 40, 50, 1000);
    EXPECT_EQ(t.text(), QStringLiteral("abcdefghij..."));
    // The slot keeps the full name; only the text shown is shortened.
    EXPECT_EQ(t.peerName(), "abcdefghijk");
    EXPECT_EQ(t.pos(), QPoint(40, 50)); // left edge at x
    t.showPeerToast("张三", "正在批注", 40, 50, 1000);
    EXPECT_EQ(t.text(), QStringLiteral("张三正在批注"));
    // A plain toast is centred on x and frees the peer slot.
    t.showToast("保存成功", 400, 60, 1000);
    EXPECT_EQ(t.peerName(), "");
    EXPECT_EQ(t.pos().x(), 400 - t.width() / 2);
    EXPECT_EQ(t.height(), 36);
    // Running out frees the peer as well.
    t.showPeerToast("p", "", 0, 0, 200);
    TicksUntilHidden(t);
    EXPECT_EQ(t.peerName(), "");
}

TEST(QToast, EmptyTextIsNoWiderThanItsMargins)
{
    QToast t(nullptr);
    t.showToast("", 100, 0, 200);
    EXPECT_EQ(t.text(), QString());
    EXPECT_LE(t.width(), 24 + 2);
}
