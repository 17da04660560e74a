// The picture-in-picture window: sizes, states, pages and tile clicks.

#include "cplaywidget.h"
#include "personinfo.h"
#include "qdlgpicinpic.h"
#include "screenfixture.h"

#include <QPushButton>
#include <QTest>

#include <QMouseEvent>
#include <QSignalSpy>

TEST(PicInPicSize, HeightsPerFilledSmallTile)
{
    // The index is the number of filled small tiles; 0 gives the 211 px of the one-person window.
    const int heights[] = {211, 346, 482, 618};
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(QDlgPicInPic::multiHeight(n), heights[n]) << n;
}

TEST_F(ScreenTest, PictureInPictureOneMultiAndMinimisedStates)
{
    KOScreen_JoinMeetingFinish(screen);
    for (int i = 0; i < 8; ++i)
        add(("p" + std::to_string(i)).c_str(), 10 + i);
    // Emptied just before the switch, so the shown notice found below comes from entering mode 4.
    notes().clear();
    KOScreen_SetCurMode(screen, 4);
    QDlgPicInPic* pip = dlg->picInPic();
    ASSERT_TRUE(pip->isVisible());
    EXPECT_FALSE(notesWithCode(SCREEN_NOTIFY_PICINPIC_SHOWN).empty());
    EXPECT_EQ(pip->size(), QSize(240, 211));

    // Multi-person: three small tiles (the large tile and three more), and a
    // page button because seven persons stand beside the focus.
    QTest::mouseClick(pip->findChildren<QPushButton*>().at(2), Qt::LeftButton);
    ASSERT_TRUE(pip->isMutilMode());
    KOScreen_SetCurMode(screen, 4);
    int filled = 0;
    // Maps each tile widget to its person; a tile counts only when it has a person and is visible.
    for (auto it = pip->smallTiles().cbegin(); it != pip->smallTiles().cend(); ++it)
        filled += it.value() && it.key()->isVisible() ? 1 : 0;
    EXPECT_EQ(filled, 3);
    ASSERT_TRUE(pip->pageButton()->isVisible());
    // 618 for three filled small tiles plus 34 for the page button row, 652 in all. On the first
    // page only the next button is enabled.
    EXPECT_EQ(pip->height(), 618 + 34);
    EXPECT_FALSE(pip->pageButton()->preEnabled());
    EXPECT_TRUE(pip->pageButton()->nextEnabled());

    // Minimised: title and speaking label only; restoring gives one person.
    pip->on_pushButton_min_clicked();
    EXPECT_EQ(pip->size(), QSize(240, 76));
    // Minimising also drops multi-person mode, which is why the second call of the same slot
    // returns to 211 px and not to 652.
    EXPECT_FALSE(pip->isMutilMode());
    pip->on_pushButton_min_clicked();
    EXPECT_EQ(pip->size(), QSize(240, 211));
}

TEST_F(ScreenTest, PictureInPictureHiddenForOnePerson)
{
    KOScreen_JoinMeetingFinish(screen);
    add("a", 10);
    // Mode 4 alone does not show the window: with one person there is nobody to put beside the
    // focus.
    KOScreen_SetCurMode(screen, 4);
    EXPECT_FALSE(dlg->picInPic()->isVisible());
    add("b", 20);
    KOScreen_SetCurMode(screen, 4);
    EXPECT_TRUE(dlg->picInPic()->isVisible());
    // Hides the window although two persons are still present and the mode is unchanged.
    KOScreen_ShowPicInPic(screen, false);
    EXPECT_FALSE(dlg->picInPic()->isVisible());
}

TEST_F(ScreenTest, ClickOnThePictureInPictureTileSwapsTheFocus)
{
    KOScreen_JoinMeetingFinish(screen);
    add("a", 10, 0xA);
    add("b", 20, 0xB);
    KOScreen_SetCurMode(screen, 4);
    tagPersonInfo* focus = QDlgScreenTestAccess::focusPerson(dlg);
    ASSERT_NE(focus, nullptr);
    CPlayWidget* big = dlg->picInPic()->getOnePlayWidget();
    // Read before the click, because the click exchanges the persons of this tile and the focus.
    tagPersonInfo* shown = big->getPersonData();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown, focus);
    QSignalSpy switched(dlg, &QDlgScreen::dlgScreenSwitFocus);
    emit big->mouseLClick(big);
    EXPECT_EQ(QDlgScreenTestAccess::focusPerson(dlg), shown);
    EXPECT_EQ(big->getPersonData(), focus);
    ASSERT_EQ(switched.count(), 1);
    // The signal carries the host's own user data, not the address of the person record.
    EXPECT_EQ(switched.at(0).at(0).value<void*>(), shown->pUserData);
}

TEST_F(ScreenTest, PictureInPictureFollowsTheRoomUntilTheUserMovesIt)
{
    KOScreen_JoinMeetingFinish(screen);
    add("a", 10);
    add("b", 20);
    KOScreen_SetCurMode(screen, 4);
    QDlgPicInPic* pip = dlg->picInPic();
    ASSERT_TRUE(pip->isVisible());
    // 40 px in from the room's right and top edges; for a room 1280 wide and a window 240 wide, x
    // is 1000.
    const QPoint expected = dlg->mapToGlobal(QPoint(dlg->width() - 40 - pip->width(), 40));
    // Moved away first, so only the room's move signal can bring it back to the expected place.
    pip->move(0, 0);
    emit dlg->sigMeetingRoomHadMove();
    EXPECT_EQ(pip->pos(), expected);
    // Dragged by the user: the room's moves leave it where it was put.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(pip->mapToGlobal(QPoint(5, 5))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(pip->mapToGlobal(QPoint(5, 5))),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // A press and release without any movement between them is enough to mark the window as moved.
    pip->handleDragEvent(&press);
    pip->handleDragEvent(&release);
    ASSERT_TRUE(pip->isMoved());
    pip->move(7, 9);
    emit dlg->sigMeetingRoomHadMove();
    EXPECT_EQ(pip->pos(), QPoint(7, 9));
}
