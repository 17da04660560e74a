// The invite tip beside the open side panel, as a user sees it: three
// participants fill the narrowed video area down to the tool bar, and the
// tip must leave every tile in sight while it still points at the invite
// button. Read back from the X server after real clicks.
#include "roomscreensfixture.h"

#include "attendeevideolayout.h"
#include "messagetip.h"

#include <QRegion>

#include <climits>

namespace {

using namespace screens;
using namespace roomscreens;

class InviteTipScreenTest : public RoomScreensTest {
protected:
    bool ChatAppSkin() const override { return true; }

    // The tiles the video area shows, where they are on the screen; the
    // same two looks in a row once the module has laid them out.
    QVector<QRect> SettledTiles()
    {
        auto look = [this] {
            QVector<QRect> tiles;
            AttendeeVideoLayout* video = MeetingRoomDialogTestAccess::form(*room).widgetAttendeeVideoLayout;
            for (QWidget* w : video->findChildren<QWidget*>())
                if (qstrcmp(w->metaObject()->className(), "CPlayWidget") == 0 && w->isVisible() &&
                    !w->size().isEmpty())
                    tiles << QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
            return tiles;
        };
        QVector<QRect> last = look();
        SpinUntil([&] {
            QVector<QRect> now = look();
            const bool same = now == last && now.size() >= 3;
            last = now;
            return same;
        });
        return last;
    }
};

// Pixels of exactly `colour` in `r` of the picture.
int CountColour(const QImage& shot, const QRect& r, QRgb colour)
{
    int n = 0;
    const QRect in = r.intersected(shot.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            n += (shot.pixel(x, y) & 0xffffffu) == (colour & 0xffffffu) ? 1 : 0;
    return n;
}

TEST_F(InviteTipScreenTest, BesideTheOpenPanelTheInviteTipCoversNoTileAndPointsAtItsButton)
{
    ASSERT_TRUE(Participants(3));
    ShowBar();
    ASSERT_TRUE(Click(Bar("toolButtonAttendee")));
    ASSERT_TRUE(SpinUntil([&] { return MeetingRoomDialogTestAccess::form(*room).frameAttendeeAndChat->isVisible(); }));
    const QVector<QRect> tiles = SettledTiles();
    ASSERT_GE(tiles.size(), 3) << "the room does not show three tiles";

    // What the invite button's arrow asks for.
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
    bar->showInvateTip(true);
    QPointer<MessageTip> tip = bar->InviteTip();
    ASSERT_TRUE(tip);
    const QRect body(tip->mapToGlobal(tip->DrawnBodyRect().topLeft()), tip->DrawnBodyRect().size());
    const QRgb fill = qRgb(255, 255, 255); // the chat-app skin's tip
    QImage shot;
    // Drawn: most of its body shows the body's colour on the screen.
    ASSERT_TRUE(SpinUntil([&] {
        shot = GrabScreen();
        return tip && tip->isVisible() && CountColour(shot, body, fill) * 2 > body.width() * body.height();
    })) << "the tip is not drawn at " << body.x() << "," << body.y();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens/");
    QDir().mkpath(folder);
    shot.save(folder + QStringLiteral("room-invite-tip.png"));

    for (const QRect& tile : tiles)
        EXPECT_FALSE(tile.intersects(body)) << "the tip at " << body.x() << "," << body.y() << " " << body.width()
                                            << "x" << body.height() << " covers the tile at " << tile.x() << ","
                                            << tile.y() << " " << tile.width() << "x" << tile.height();

    // Its pointer, the body's colour below the body, is the tip's end that
    // lies nearest the button, and the tip stays just above the tool bar.
    ToolbarButton* invite = Bar("toolButtonInvite");
    ASSERT_NE(invite, nullptr);
    const QRect button(invite->mapToGlobal(QPoint(0, 0)), invite->size());
    // Column by column, how far the body's colour reaches below the body:
    // furthest in the pointer's columns.
    const QRect below(body.left(), body.bottom() + 1, body.width(), 10);
    int deepest = 0, left = INT_MAX, right = INT_MIN;
    for (int x = below.left(); x <= below.right(); ++x) {
        int depth = 0;
        while (depth < below.height() && (shot.pixel(x, below.top() + depth) & 0xffffffu) == (fill & 0xffffffu))
            ++depth;
        if (depth > deepest) {
            deepest = depth;
            left = right = x;
        } else if (depth == deepest && depth > 0) {
            right = x;
        }
    }
    ASSERT_LE(left, right) << "the tip shows no pointer";
    const int pointer = (left + right) / 2;
    const int centre = button.center().x();
    if (centre >= body.left() && centre <= body.right())
        EXPECT_TRUE(pointer >= button.left() && pointer <= button.right())
            << "the pointer at x " << pointer << " is not over the button " << button.left() << "-" << button.right();
    else
        EXPECT_LE(std::abs(pointer - centre), std::abs(body.center().x() - centre) - body.width() / 4)
            << "the pointer at x " << pointer << " leans away from the button at " << centre;
    EXPECT_LE(button.top() - body.bottom(), 60) << "the tip left the tool bar";
    EXPECT_GE(button.top() - body.bottom(), 0) << "the tip covers the button";
}

} // namespace
