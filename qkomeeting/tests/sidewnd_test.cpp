// The room's side window: tabs added, removed and selected through the
// hub, the tab menus and their actions, the scroll-handle test and the
// summary buttons.
#include "meetingroomsidewnd.h"
#include "meetingroomdialogaccess.h"

#include "controllerfixture.h"
#include "dlgaisummary.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "meetingroomsidewndaisummary.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <komeetingdll/globalsubtitledata.h>

#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the side window as the program does, by signals on the shared hub, and reads back its
// tabs, stacked pages and buttons. Type 0 is the captions tab and type 1 the summary tab, and the
// same numbers index the pages. The first fixture shows the window bare with no parent; the second
// puts it inside a whole meeting room to see the room change its width. The hub and the caption
// and summary data outlive each test, so a test that changes them must leave them fit for the
// next.
class SideWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wnd = std::make_unique<MeetingRoomSideWnd>(nullptr);
        wnd->resize(301, 505);
        wnd->show();
        // The bar's width is fixed here because the tab widths expected below come from it: 301
        // for one tab, 301 / 2 = 150 for each of two.
        wnd->widgetTopTab->resize(301, 40);
    }
    void TearDown() override
    {
        wnd.reset();
        // Objects given to deleteLater() go only when their event is delivered, and no event loop
        // runs here. Delivering those events now keeps them from living on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MeetingRoomSideWndTop* Bar() const { return wnd->widgetTopTab; }
    QStringList TabTexts() const
    {
        QStringList out;
        for (const auto* t : Bar()->Tabs())
            out << t->Text();
        return out;
    }
    // The argument picks the action: 2 opens the captions tab, while 1 asks for the caption
    // settings.
    void OpenCaptions() { emit hub->sigClickSubtitleItemBtn(2); }
    void OpenSummary() { emit hub->sigClickAISummary(true); }

    km::test::TempHome home;
    QGlobalData* hub = QGlobalData::Instance();
    std::unique_ptr<MeetingRoomSideWnd> wnd;
};

} // namespace

TEST(SideWndRulesTest, TheScrollHandleIsFoundByItsPosition)
{
    // A 100 px bar at (200, 50) over range 0..300 with page 100: the handle
    // is 25 px long; at value 150 it starts at 50 + 150 * 75 / 300 = 87.
    const QRect bar(200, 50, 26, 100);
    // The handle's length is 100 * 100 / (300 + 100) = 25, so at value 150 it covers y 87 to 111
    // and 112 is already off it. At 300 it starts at 50 + 75 = 125. The bar's right edge is
    // exclusive: x 225 is on it, 226 is not.
    const struct {
        int value;
        QPoint cursor;
        bool on;
    } cases[] = {
        {150, {203, 87}, true},   {150, {203, 111}, true}, {150, {203, 112}, false}, {150, {203, 86}, false},
        {150, {225, 90}, true},   {150, {226, 90}, false}, {0, {203, 50}, true},     {300, {203, 149}, true},
        {300, {203, 120}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sidewnd::CursorOnHandle(bar, 0, 300, 100, c.value, c.cursor), c.on)
            << c.value << " " << c.cursor.x() << "," << c.cursor.y();
    // An empty range has to be answered before the position is worked out, since that divides by
    // the range.
    EXPECT_FALSE(sidewnd::CursorOnHandle(bar, 0, 0, 100, 0, {203, 60})) << "nothing to scroll";
}

TEST_F(SideWndTest, TabsAreAddedOnceSelectedAndLaidOut)
{
    OpenCaptions();
    OpenCaptions();
    EXPECT_EQ(TabTexts(), QStringList{QString::fromUtf8("字幕")}) << "one tab of each type";
    EXPECT_EQ(wnd->GetCurrentTabType(), 0);
    EXPECT_EQ(wnd->stackedWidget->currentIndex(), 0);
    OpenSummary();
    EXPECT_EQ(wnd->GetTabCount(), 2);
    EXPECT_EQ(wnd->GetCurrentTabType(), 1);
    EXPECT_EQ(wnd->stackedWidget->currentIndex(), 1);
    // State 1 marks the current tab and 0 the others.
    EXPECT_EQ(Bar()->Tabs()[0]->State(), 0);
    EXPECT_EQ(Bar()->Tabs()[1]->State(), 1);
    EXPECT_EQ(Bar()->Tabs()[0]->geometry(), QRect(0, 0, 150, 40));
    EXPECT_EQ(Bar()->Tabs()[1]->geometry(), QRect(150, 0, 150, 40)) << "the last pixel stays uncovered";
    OpenSummary();
    EXPECT_EQ(wnd->GetCurrentTabType(), 1) << "a second request changes nothing";

    // A press on a tab that is not current makes it current, without its menu.
    QTest::mouseClick(Bar()->Tabs()[0], Qt::LeftButton, {}, QPoint(140, 20));
    EXPECT_EQ(wnd->GetCurrentTabType(), 0);
    // The menu is null until ShowTabMenu() is first called, so null proves that the press only
    // selected the tab.
    EXPECT_EQ(Bar()->Tabs()[0]->Menu(), nullptr);
    // A press on the current tab outside the menu icon does nothing.
    QTest::mouseClick(Bar()->Tabs()[0], Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(Bar()->Tabs()[0]->Menu(), nullptr);
}

TEST_F(SideWndTest, RemovingTabsMovesTheSelectionAndTheLastClosesAll)
{
    QSignalSpy closeAll(hub, &QGlobalData::sigSideWndCloseAllTab);
    OpenCaptions();
    OpenSummary();
    // The current tab goes: the first remaining one becomes current.
    Bar()->RemoveTab(1);
    EXPECT_EQ(wnd->GetCurrentTabType(), 0);
    EXPECT_EQ(wnd->stackedWidget->currentIndex(), 0);
    EXPECT_EQ(Bar()->Tabs()[0]->width(), 301) << "the remaining tab takes the full width";
    EXPECT_EQ(closeAll.count(), 0);

    OpenSummary();
    // Opening the summary made it current. Without this press the removal below would take the
    // current tab and repeat the case above.
    QTest::mouseClick(Bar()->Tabs()[0], Qt::LeftButton, {}, QPoint(20, 20));
    Bar()->RemoveTab(1);
    EXPECT_EQ(wnd->GetCurrentTabType(), 0) << "a tab that is not current leaves the selection";

    Bar()->RemoveTab(0);
    EXPECT_EQ(closeAll.count(), 1);
    // -1 is the current type when no tab is left.
    EXPECT_EQ(wnd->GetCurrentTabType(), -1);
    Bar()->RemoveTab(0);
    EXPECT_EQ(closeAll.count(), 2) << "asked again on an empty bar, told again";

    // The bar is empty by now; without a captions tab to remove, the count of 0 below would prove
    // nothing.
    OpenCaptions();
    emit hub->sigOpenV2Subtitle(false, false);
    EXPECT_EQ(wnd->GetTabCount(), 0) << "captions switched off take their tab";
}

TEST_F(SideWndTest, TabMenusAndTheirActions)
{
    OpenCaptions();
    OpenSummary();
    // The bar owns its buttons. The captions button goes with its tab when that is popped out
    // below, so this pointer must not be used after that.
    MeetingRoomSideWndTopTabButton* captions = Bar()->Tabs()[0];
    MeetingRoomSideWndTopTabButton* summary = Bar()->Tabs()[1];
    summary->ShowTabMenu();
    ASSERT_NE(summary->Menu(), nullptr);
    // Each item adds 32 px to a fixed 24: 2 * 32 + 24 = 88 here and 3 * 32 + 24 = 120 for the
    // captions menu.
    EXPECT_EQ(summary->Menu()->height(), 88);
    EXPECT_EQ(summary->Menu()->Items().size(), 2);
    summary->Menu()->hide();
    QTest::mouseClick(captions, Qt::LeftButton, {}, QPoint(20, 20));
    captions->ShowTabMenu();
    EXPECT_EQ(captions->Menu()->height(), 120);
    ASSERT_EQ(captions->Menu()->Items().size(), 3);
    EXPECT_EQ(captions->Menu()->Items()[1].text, QString::fromUtf8("设置"));

    // Pressing "设置" in the painted menu asks for the caption settings.
    QSignalSpy item(hub, &QGlobalData::sigClickTabMenuItem);
    QSignalSpy settings(hub, &QGlobalData::sigClickSubtitleItemBtn);
    // Renders the menu at once, without waiting for the event loop, before the item's rectangle is
    // read for the press.
    captions->Menu()->grab();
    QTest::mouseClick(captions->Menu(), Qt::LeftButton, {}, captions->Menu()->Items()[1].rect.center());
    EXPECT_FALSE(captions->Menu()->isVisible());
    ASSERT_EQ(item.count(), 1);
    // The signal carries the tab's type, then the action's number. The press travels on from it as
    // a second signal, the settings request checked below.
    EXPECT_EQ(item[0][0].toInt(), 0);
    EXPECT_EQ(item[0][1].toInt(), 1);
    ASSERT_EQ(settings.count(), 1);
    EXPECT_EQ(settings[0][0].toInt(), 1);

    // "弹出" on captions: position 0 first, then the floating bar opens.
    CGlobalSubtitleData::iPosition = 1;
    // Stays -1 if the opening signal never comes. The position starts at 1 and is copied while the
    // signal is being sent, so a 0 here proves that it was reset before the bar opened and not
    // after.
    int positionWhenOpened = -1;
    QMetaObject::Connection c = QObject::connect(hub, &QGlobalData::sigOpenV2Subtitle, [&](bool open, bool) {
        if (open)
            positionWhenOpened = CGlobalSubtitleData::iPosition;
    });
    emit hub->sigClickTabMenuItem(0, 0);
    // The lambda holds references to locals of this test, and the hub lives longer than they do.
    QObject::disconnect(c);
    EXPECT_EQ(positionWhenOpened, 0);
    EXPECT_FALSE(Bar()->HasTab(0));

    // "弹出" and "关闭" on the summary.
    QSignalSpy dialog(hub, &QGlobalData::sigShowDlgAISummary);
    QSignalSpy closeSummary(hub, &QGlobalData::sigCloseAISummary);
    emit hub->sigClickTabMenuItem(1, 0);
    EXPECT_EQ(dialog.count(), 1);
    EXPECT_FALSE(Bar()->HasTab(1));
    OpenSummary();
    // The second argument is an action number, not a row: the summary's menu has only two rows,
    // yet closing is 2.
    emit hub->sigClickTabMenuItem(1, 2);
    EXPECT_EQ(closeSummary.count(), 1);
    EXPECT_FALSE(Bar()->HasTab(1));
}

TEST_F(SideWndTest, SummaryButtonsFollowTheRequest)
{
    {
        // The block frees the mutex before the window is hidden and shown, so code run by those
        // calls can take it.
        QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
        CGlobalSubtitleData::bAISummaryFlowEnd = false;
    }
    // SetUp() has already shown the window, so it must be shown afresh for the buttons to follow
    // the flag just cleared.
    wnd->hide();
    wnd->show();
    EXPECT_FALSE(wnd->pushButton_copy->isEnabled());
    aisummary::SetText(QStringLiteral("some text"));
    // The signal's argument doesn't settle the state by itself: false with usable text enables the
    // button, and true with the too-little text below disables the others.
    emit hub->sigUpdateAiSummaryBtnsState(false);
    EXPECT_TRUE(wnd->pushButton_copy->isEnabled()) << "the side window enables them once text is there";
    aisummary::SetText(aisummary::TooLittleText());
    emit hub->sigUpdateAiSummaryBtnsState(true);
    EXPECT_FALSE(wnd->pushButton_save->isEnabled());
    EXPECT_FALSE(wnd->pushButton_sumarryAgain->isEnabled());
    wnd->hide();
    EXPECT_TRUE(wnd->pushButton_save->isEnabled()) << "hiding enables all three";
    {
        // The flag and the text are static data, so they are set to finished and empty for
        // whatever test runs next.
        QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
        CGlobalSubtitleData::bAISummaryFlowEnd = true;
    }
    aisummary::SetText(QString());
}

// The same side window inside a real room. The controller and the session are set up before the
// dialog is built, and the dialog goes before the base fixture is torn down.
class RoomSideWndTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        room = std::make_unique<MeetingRoomDialog>();
        room->resize(1100, 700);
        room->show();
    }
    void TearDown() override
    {
        room.reset();
        ControllerTest::TearDown();
    }
    std::unique_ptr<MeetingRoomDialog> room;
};

TEST_F(RoomSideWndTest, TheRoomWidensForTheSideWindowAndNarrowsWhenItsTabsAreGone)
{
    QGlobalData* hub = QGlobalData::Instance();
    ASSERT_NE(MeetingRoomDialogTestAccess::SideWnd(*room), nullptr);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::SideWnd(*room)->isVisible());
    emit hub->sigClickSubtitleItemBtn(2);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::SideWnd(*room)->isVisible());
    EXPECT_EQ(MeetingRoomDialogTestAccess::SideWnd(*room)->GetTabCount(), 1);
    EXPECT_EQ(MeetingRoomDialogTestAccess::SideWnd(*room)->width(), 319);
    // The minimum width grows by the panel's whole 319 px, so the rest of the room can't be
    // squeezed below its own minimum while the panel is docked.
    EXPECT_EQ(room->minimumWidth(), MeetingRoomDialogTestAccess::MinRoomWidth(*room) + 319)
        << "room made for the panel";
    EXPECT_EQ(MeetingRoomDialogTestAccess::SideWnd(*room)->parentWidget(), MeetingRoomDialogTestAccess::form(*room).widgetMeetingRoom) << "in the room's row";

    // Two tabs: closing one keeps the panel; closing the last takes it away.
    emit hub->sigClickAISummary(true);
    EXPECT_EQ(MeetingRoomDialogTestAccess::SideWnd(*room)->GetTabCount(), 2);
    // False although the summary is open: it is docked as a tab, and this asks about the floating
    // dialog.
    EXPECT_FALSE(room->IsAISummaryVisible());
    emit hub->sigClickTabMenuItem(1, 2);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::SideWnd(*room)->isVisible());
    // Captions are the last tab left, so switching them off empties the bar; the panel must hide
    // and give back the width it had claimed.
    emit hub->sigOpenV2Subtitle(false, false);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::SideWnd(*room)->isVisible());
    EXPECT_EQ(room->minimumWidth(), MeetingRoomDialogTestAccess::MinRoomWidth(*room));
}

// Being maximised sends the summary to the floating dialog with no share running. The side window
// must stay hidden and also get no tab, or an unseen second copy would wait there.
TEST_F(RoomSideWndTest, AMaximisedRoomFloatsTheSummaryInItsDialog)
{
    QGlobalData* hub = QGlobalData::Instance();
    room->slotShowMaximized();
    emit hub->sigClickAISummary(true);
    EXPECT_TRUE(room->IsAISummaryVisible());
    EXPECT_FALSE(MeetingRoomDialogTestAccess::SideWnd(*room)->isVisible());
    EXPECT_EQ(MeetingRoomDialogTestAccess::SideWnd(*room)->GetTabCount(), 0) << "no tab while maximised";
    emit hub->sigClickAISummary(true);
    EXPECT_TRUE(room->IsAISummaryVisible()) << "raised, not doubled";
    MeetingRoomDialogTestAccess::AISummaryDialog(*room)->pushButton_closeX->click();
    EXPECT_FALSE(room->IsAISummaryVisible());
}
