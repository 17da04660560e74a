// The room's tiles as a user meets them: a page arrow beside a tile leaves
// its ••• button in sight, and the tile's ••• menu opens without a black
// block around it on a server without a compositing manager. Read back from
// the X server after real clicks. Pictures in build/screens/room-tiles-*.
#include "roomscreensfixture.h"

#include <QRect>

#include <json/json.h>
#include <cstdlib>
#include <QVariant>

#include <map>
#include <vector>

namespace {

using namespace screens;
using namespace roomscreens;

// A tile overlay's ••• button on the screen (empty when it draws none).
QRect MoreButtonOf(QWidget* overlay)
{
    const QRect more = overlay->property("moreRect").toRect();
    return more.isEmpty() ? QRect() : QRect(overlay->mapToGlobal(more.topLeft()), more.size());
}

std::vector<QWidget*> ShownOfClass(QWidget* window, const char* className)
{
    std::vector<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible() && QLatin1String(w->metaObject()->className()) == QLatin1String(className))
            out.push_back(w);
    return out;
}

// Pixels of two same-sized places of the screen that differ.
int Differing(const QImage& screen, const QRect& a, const QRect& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += (screen.pixel(a.x() + x, a.y() + y) & 0xffffffu) !=
                         (screen.pixel(b.x() + x, b.y() + y) & 0xffffffu);
    return differing;
}

// Nine in the room: the first page's six tiles and the page arrow on the
// right, at the middle of that side, where the upper right tile keeps its
// ••• button. Every tile's button shows as the others do.
TEST_F(RoomScreensTest, ThePageArrowLeavesEachTilesButtonInSight)
{
    ASSERT_TRUE(Participants(9));
    Present(room);
    Picture(room, QStringLiteral("room-tiles-arrow"), RoomShows(9));
    const QImage screen = Settle(room);
    ASSERT_FALSE(screen.isNull());
    const std::vector<QWidget*> arrows = ShownOfClass(room, "QMyPageCtrl");
    ASSERT_FALSE(arrows.empty()) << "no page arrow with nine in the room";
    std::vector<QRect> buttons;
    for (QWidget* overlay : ShownOfClass(room, "QDlgPlayInfo")) {
        const QRect button = MoreButtonOf(overlay);
        if (!button.isEmpty() && screen.rect().contains(button))
            buttons.push_back(button);
    }
    ASSERT_GE(buttons.size(), 6u) << "the tiles show no ••• buttons";
    // The buttons are drawn alike on the tiles' one background: any one
    // that differs from the most common picture is covered.
    std::map<int, int> alike;
    for (size_t i = 0; i < buttons.size(); ++i)
        for (size_t j = 0; j < buttons.size(); ++j)
            alike[int(i)] += Differing(screen, buttons[i], buttons[j]) * 20 < buttons[i].width() * buttons[i].height();
    size_t reference = 0;
    for (const auto& [i, count] : alike)
        if (count > alike[int(reference)])
            reference = size_t(i);
    for (size_t i = 0; i < buttons.size(); ++i) {
        const QRect& b = buttons[i];
        for (QWidget* arrow : arrows)
            EXPECT_FALSE(QRect(arrow->mapToGlobal(QPoint(0, 0)), arrow->size()).intersects(b))
                << "the page arrow lies over the ••• button at " << b.x() << "," << b.y();
        EXPECT_LT(Differing(screen, b, buttons[reference]) * 20, b.width() * b.height())
            << "the ••• button at " << b.x() << "," << b.y() << " does not show as the others";
    }
}

// The ••• of another's tile, clicked: its menu shows its items in its
// frame, nothing black around it where no compositing manager blends.
TEST_F(RoomScreensTest, ATilesMenuOpensWithoutABlackBlock)
{
    ASSERT_TRUE(Participants(2));
    Present(room);
    ASSERT_TRUE(ParkPointer());
    QWidget* other = nullptr;
    SpinUntil([&] {
        for (QWidget* overlay : ShownOfClass(room, "QDlgPlayInfo"))
            if (overlay->accessibleName() == QStringLiteral("参会者1") && !MoreButtonOf(overlay).isEmpty())
                other = overlay;
        return other != nullptr;
    });
    ASSERT_NE(other, nullptr) << "no tile of 参会者1 with a ••• button";
    ASSERT_TRUE(ClickAt(MoreButtonOf(other).center()));
    QWidget* menu = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->objectName() == QStringLiteral("MoreMenuWidget"))
                menu = top;
        return menu != nullptr;
    })) << "the ••• press opened no menu";
    Picture(menu, QStringLiteral("room-tiles-menu"),
            {{"toolButtonRename", "toolButtonExitMeeting"}, {QStringLiteral("改名")}});
    menu->hide();
}

// A member asks to share: the host's room shows its request notice over the
// tool bar's people button, the tool bar with it, for a few seconds.
TEST_F(RoomScreensTest, AShareRequestComesUpOverThePeopleButton)
{
    ASSERT_TRUE(Participants(2));
    Present(room);
    ASSERT_TRUE(ParkPointer());
    Json::Value application;
    application["request_id"] = others[0]->uuid();
    application["meeting_event"] = "040300";
    ASSERT_TRUE(others[0]->send("apply", application));
    QWidget* notice = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (notice = Shown<QWidget>(room, "pushButtonRequestNotice")) != nullptr; }, 5000))
        << "the share request shows nothing";
    const QImage screen = GrabScreen();
    SavePicture(room, screen, QStringLiteral("room-share-request"));
    const auto faults = CheckShows(room, screen, {{"pushButtonRequestNotice", "toolbarWidget", "toolButtonAttendee"}, {}});
    EXPECT_TRUE(faults.empty()) << Describe(faults).toStdString();
    QWidget* people = Bar("toolButtonAttendee");
    ASSERT_NE(people, nullptr);
    const int middle = people->mapToGlobal(people->rect().center()).x();
    const QRect at(notice->mapToGlobal(QPoint(0, 0)), notice->size());
    EXPECT_LE(std::abs(at.center().x() - middle), 2) << "the notice is not over the people button";
    EXPECT_LT(at.bottom(), people->mapToGlobal(QPoint(0, 0)).y() + people->height()) << "the notice is below the bar";
}

} // namespace
