/*
 * Checks a MessageTip through its type number, which decides its size, the shape of its pointer,
 * whether a new text resizes it and which signal a click sends. Expected widths come from Measure,
 * so they follow the fonts of the machine that runs the tests. Painting is checked by letting
 * Render draw a tip into a transparent image and reading single pixels. The skin is process-wide
 * state, so tests whose pixels or geometry depend on it set it themselves and hold a SkinGuard
 * meanwhile.
 */
#include "common/messagetip.h"
#include "common/utility.h"

#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// Restores the process-wide skin after a test that switches it.
struct SkinGuard {
    bool was = IsNewSkin();
    ~SkinGuard() { SetIsNewSkin(was); }
};

// An empty text measures 0, which leaves just the fixed padding: a type 0 tip without text is 0 +
// 40 = 40 wide.
int Measure(const QString& text, int px)
{
    return QFontMetrics(GetYaHeiFont(px)).boundingRect(text).width();
}

QImage Render(MessageTip& tip)
{
    QImage img(tip.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Starting from transparent makes alpha 0 mean that the
    // tip painted nothing there.
    img.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out the window background, so the pixels come from the
    // tip's own painting.
    tip.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

} // namespace

// Types 3 and 7 have a fixed size whatever the text; the others add 40 or 48 px to the measured
// width. Type 9 is sized like type 0.
TEST(MessageTip, SizesByType)
{
    const QString text = QStringLiteral("会议号已复制 copied");
    struct Case {
        int type;
        int width;
        int height;
    } cases[] = {
        {0, Measure(text, 13) + 40, 52},
        {1, Measure(text, 14) + 48, 45},
        {2, Measure(text, 14) + 48, 45},
        {3, 410, 70},
        {4, Measure(text, 14) + 48, 45},
        {5, Measure(text, 13) + 40, 48},
        {6, Measure(text, 13) + 40, 52},
        {7, 326, 60},
        {9, Measure(text, 13) + 40, 52},
    };
    for (const Case& c : cases) {
        MessageTip tip(text, nullptr, c.type);
        EXPECT_EQ(tip.size(), QSize(c.width, c.height)) << "type " << c.type;
        EXPECT_TRUE(tip.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(tip.testAttribute(Qt::WA_TranslucentBackground));
        auto* close = tip.findChild<QWidget*>(QStringLiteral("pushClose"));
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->isHidden());
    }
}

// Types 0, 5 and 6 are measured again for the new text. Types 1, 2 and 4 keep the width that the
// constructor measured for "ab", and 3 and 7 keep their fixed size, yet Text() changes for all of
// them.
TEST(MessageTip, SetMessageResizesOnlyTheMeasuredTypes)
{
    const QString shortText = QStringLiteral("ab");
    const QString longText = QStringLiteral("a much longer text than before");
    struct Case {
        int type;
        QSize after;
    } cases[] = {
        {0, QSize(Measure(longText, 13) + 40, 52)},
        {5, QSize(Measure(longText, 13) + 40, 48)},
        {6, QSize(Measure(longText, 13) + 40, 52)},
        {1, QSize(Measure(shortText, 14) + 48, 45)},
        {2, QSize(Measure(shortText, 14) + 48, 45)},
        {4, QSize(Measure(shortText, 14) + 48, 45)},
        {3, QSize(410, 70)},
        {7, QSize(326, 60)},
    };
    for (const Case& c : cases) {
        MessageTip tip(shortText, nullptr, c.type);
        tip.SetMessage(longText);
        EXPECT_EQ(tip.size(), c.after) << "type " << c.type;
        EXPECT_EQ(tip.Text(), longText);
    }
}

TEST(MessageTip, EmptyTypeZeroTipGeometry)
{
    SkinGuard guard;
    SetIsNewSkin(false);
    MessageTip tip(QString(), nullptr, 0);
    EXPECT_EQ(tip.size(), QSize(40, 52));
    // 6 px stay free on the left and right, 40 - 12 = 28, and 5 px above and below, 52 - 10 = 42.
    // The pointer fills the lower 5.
    EXPECT_EQ(tip.DrawnBodyRect(), QRect(6, 5, 28, 42));
    // Pointer at the bottom centre: (cx+10, 47), (20, 52), (cx, 47), closed.
    EXPECT_EQ(tip.PointerPolygon(), QPolygon({QPoint(25, 47), QPoint(20, 52), QPoint(15, 47), QPoint(25, 47)}));

    const QImage img = Render(tip);
    EXPECT_EQ(tip.BodyRect(), QRect(0, 0, 40, 47));
    // (20, 25) lies in the drawn body, which is translucent in this skin. (1, 1) is inside
    // BodyRect but outside DrawnBodyRect, so it stays clear.
    EXPECT_EQ(img.pixelColor(20, 25).alpha(), 205);
    EXPECT_EQ(img.pixelColor(1, 1).alpha(), 0);
    EXPECT_GT(img.pixelColor(20, 49).alpha(), 0) << "the pointer is painted";
}

TEST(MessageTip, PointerPolygonsByTypeAndOffset)
{
    SkinGuard guard;
    SetIsNewSkin(false);
    // cx is half the width less 5: 410 / 2 - 5 = 200. An arrow offset is subtracted from it, so 20
    // moves the pointer left to 180..190 while the body stays put.
    MessageTip bottom(QString(), nullptr, 3); // 410 x 70, cx 200
    EXPECT_EQ(bottom.PointerPolygon(), QPolygon({QPoint(210, 65), QPoint(205, 70), QPoint(200, 65), QPoint(210, 65)}));
    const QRect bodyBefore = bottom.DrawnBodyRect();
    bottom.SetArrowOffset(20);
    EXPECT_EQ(bottom.PointerPolygon(), QPolygon({QPoint(190, 65), QPoint(185, 70), QPoint(180, 65), QPoint(190, 65)}));
    EXPECT_EQ(bottom.DrawnBodyRect(), bodyBefore);

    // Here the pointer is on the upper edge with its point at y 0: 326 / 2 - 5 = 158, less 8 gives
    // 150..160.
    MessageTip up(QString(), nullptr, 7); // 326 x 60, cx 158
    up.SetArrowOffset(8);
    EXPECT_EQ(up.PointerPolygon(), QPolygon({QPoint(160, 5), QPoint(155, 0), QPoint(150, 5), QPoint(160, 5)}));

    MessageTip left(QString(), nullptr, 5); // height 48
    EXPECT_EQ(left.PointerPolygon(), QPolygon({QPoint(0, 24), QPoint(6, 18), QPoint(6, 30), QPoint(0, 24)}));

    // The point is 5 px left of R and level with y0 + 5 = 26. The base runs from 26 - 7 to 26 + 7,
    // 2 px inside the body. Unlike the others this polygon doesn't repeat its first point.
    MessageTip side(QString(), nullptr, 6); // 40 x 52: R = (6, 5, 28, 42), y0 = 21
    EXPECT_EQ(side.PointerPolygon(), QPolygon({QPoint(1, 26), QPoint(8, 33), QPoint(8, 19)}));
}

TEST(MessageTip, ChatSkinPaintsWhiteInAShadow)
{
    SkinGuard guard;
    struct Case {
        bool light;
        QColor body;
    } cases[] = {{false, QColor(QStringLiteral("#FF2C2C2C"))}, {true, QColor(Qt::white)}};
    for (const Case& c : cases) {
        SetIsNewSkin(c.light);
        MessageTip tip(QString(), nullptr, 6);
        tip.resize(120, 60);
        const QImage img = Render(tip);
        const QRect r = tip.DrawnBodyRect();
        // rgb() drops the alpha, so a translucent body still compares equal to the opaque colour.
        EXPECT_EQ(img.pixelColor(r.center()).rgb(), c.body.rgb()) << "light " << c.light;
        // The shadow ring only exists in the chat skin.
        EXPECT_EQ(img.pixelColor(60, 2).alpha() > 0, c.light) << "light " << c.light;
        // The pointer stays at the body's left side.
        EXPECT_EQ(tip.PointerPolygon().first().x(), r.left() - 5);
    }
    SetIsNewSkin(true);
    MessageTip bottom(QString(), nullptr, 0);
    // The shadow takes more room than the plain margins do: 12 x 26 px are left for the body, and
    // the pointer starts at y 42 instead of 47.
    EXPECT_EQ(bottom.DrawnBodyRect(), QRect(14, 13, 40 - 28, 52 - 26));
    EXPECT_EQ(bottom.PointerPolygon().first().y(), 52 - 8 - 2);
}

// All three signals are watched for every type, so a click that sends the wrong one fails as well
// as a click that sends none.
TEST(MessageTip, ClicksSignalByType)
{
    struct Case {
        int type;
        int invite;
        int group;
        int help;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, 0, 0}, {4, 0, 0, 1}, {5, 0, 0, 0}, {6, 0, 0, 0}, {7, 0, 0, 0}};
    for (const Case& c : cases) {
        MessageTip tip(QStringLiteral("x"), nullptr, c.type);
        QSignalSpy invite(&tip, &MessageTip::sigClickMessageTip);
        QSignalSpy group(&tip, &MessageTip::SigClickGroupDiscussTip);
        QSignalSpy help(&tip, &MessageTip::sigClickDiscussHelpTip);
        QTest::mouseClick(&tip, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        EXPECT_EQ(invite.count(), c.invite) << "type " << c.type;
        EXPECT_EQ(group.count(), c.group) << "type " << c.type;
        EXPECT_EQ(help.count(), c.help) << "type " << c.type;
    }
}

TEST(MessageTip, ShowSignalsAndTimerOnlyReports)
{
    MessageTip tip(QStringLiteral("x"), nullptr, 1);
    QSignalSpy shown(&tip, &MessageTip::sigShowMsgTip);
    QSignalSpy closed(&tip, &MessageTip::sigCloseMessageTip);
    tip.show();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(tip.findChild<QTimer*>(), nullptr) << "no timer unless asked";

    // The timer becomes a child of the tip, which is how findChild can reach it.
    tip.StartCloseTimer();
    auto* timer = tip.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 10000);
    EXPECT_EQ(closed.count(), 0);

    // Run the same timer short: it reports once and leaves the tip open.
    timer->start(1);
    EXPECT_TRUE(SpinUntil([&] { return closed.count() == 1; }));
    // A repeating timer would fire again within these 10 ms and raise the count above 1.
    QTest::qWait(10);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(tip.isVisible());
}
