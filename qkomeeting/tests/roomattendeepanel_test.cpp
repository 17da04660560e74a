// The attendee panel's pages on their own: the form's page widgets made
// bare, a recording host, the participants in the client's hub.
#include "roomattendeepanel.h"

#include "attendeewidget.h"
#include "qglobaldata.h"
#include "resizeablewindowwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers the role and the floating state from its fields and counts the calls. Tests replace its
// content by assignment between cases, which resets all counters in one step.
class RecordingPanelHost : public RoomAttendeePanelHost {
public:
    int LocalRole() const override { return role; }
    bool PanelFloating() const override { return floating; }
    void SearchRequests(const QString& text) override { requestSearches << text; }
    void RefreshRequests() override { ++requestRefreshes; }
    void ListsRefreshed() override { ++listsRefreshed; }
    void UpdateLockIcons() override { ++lockUpdates; }

    int role = 3;
    bool floating = false;
    QStringList requestSearches;
    int requestRefreshes = 0;
    int listsRefreshed = 0;
    int lockUpdates = 0;
};

// The fixture stands in for the form: it makes the widgets the panel works on, and the tests then
// read those widgets and the host directly.
class RoomAttendeePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The start type is a process-wide value that changes what the second page is for, so it
        // is saved here and put back in TearDown.
        savedStartType = CGlobal::m_startType;
        CGlobal::m_startType = 0;
        QGlobalData::Instance()->CreateMyVideoCtrl();
        w.pages = new QStackedWidget(&room);
        w.allFrame = new ResizeableWindowWidget(w.pages);
        w.secondFrame = new ResizeableWindowWidget(w.pages);
        w.pages->addWidget(w.allFrame);
        w.pages->addWidget(w.secondFrame);
        // The third page is a bare widget: index 0 is everybody, 1 the second list and 2 the
        // requests. The order of these addWidget calls fixes the page numbers used below.
        w.pages->addWidget(new QWidget(w.pages));
        w.pageRow = new QWidget(&room);
        w.allButton = new QPushButton(QStringLiteral("全部"), w.pageRow);
        w.secondButton = new QPushButton(QStringLiteral("未静音"), w.pageRow);
        w.requestButton = new QPushButton(QStringLiteral("申请"), w.pageRow);
        // The buttons get separate places in the row, so the underline's x tells which button it
        // belongs to.
        w.allButton->setGeometry(0, 0, 90, 30);
        w.secondButton->setGeometry(100, 0, 90, 30);
        w.requestButton->setGeometry(200, 0, 90, 30);
        w.underline = new QFrame(w.pageRow);
        w.underline->setFixedSize(20, 2);
        w.search = new QLineEdit(&room);
        w.floatingTitleBar = new QWidget(&room);
        w.floatingTitleBar->resize(400, 40);
        w.floatingTitle = new QLabel(w.floatingTitleBar);
        w.tabButton = new QPushButton(&room);
        w.requestDot = new QLabel(w.requestButton);
        room.resize(500, 500);
        // The room must be shown, because isVisible() is true only when all the parents are
        // visible too.
        room.show();
        panel = std::make_unique<RoomAttendeePanel>(nullptr, host, w);
    }
    void TearDown() override
    {
        // The panel is destroyed while the widgets and the host it was given still exist.
        panel.reset();
        CGlobal::m_startType = savedStartType;
    }

    int savedStartType = 0;
    QWidget room;
    RoomAttendeePanel::Widgets w;
    RecordingPanelHost host;
    std::unique_ptr<RoomAttendeePanel> panel;
};

TEST_F(RoomAttendeePanelTest, ThePageButtonsOpenTheirPageWithItsUnderlineAndItsLastSearch)
{
    panel->CreateLists();
    const QString typed[] = {QStringLiteral("an"), QStringLiteral("bo"), QStringLiteral("ce")};
    // The page is opened before its text is typed, since a typed text is kept for the page that is
    // open at that moment.
    for (int page = 0; page < 3; ++page) {
        panel->ShowPage(page);
        w.search->setText(typed[page]);
    }
    QPushButton* buttons[] = {w.allButton, w.secondButton, w.requestButton};
    // The loop above left page 2 open, so in the order 1, 0, 2 each click really changes the page.
    for (int page : {1, 0, 2}) {
        SCOPED_TRACE(page);
        buttons[page]->click();
        EXPECT_EQ(w.pages->currentIndex(), page);
        EXPECT_TRUE(buttons[page]->isChecked());
        EXPECT_EQ(w.search->text(), typed[page]) << "each page keeps its own search";
        ASSERT_NE(panel->PageSearch(page), nullptr);
        EXPECT_EQ(*panel->PageSearch(page), typed[page]);
        // The underline sits under the button's text, 40 px down.
        EXPECT_EQ(w.underline->y(), 40);
        EXPECT_GE(w.underline->x(), buttons[page]->x());
        // The second button covers x 100 to 189, so its underline has to start between 100 and
        // 188.
        EXPECT_LT(w.underline->x(), buttons[page]->geometry().right());
    }
    // A page number outside 0 to 2 gives null, so callers have to check the pointer before they
    // read the text.
    EXPECT_EQ(panel->PageSearch(3), nullptr);
    EXPECT_EQ(panel->PageSearch(-1), nullptr);
}

TEST_F(RoomAttendeePanelTest, TheSearchGoesToTheListOfTheOpenPage)
{
    panel->CreateLists();
    QGlobalData* hub = QGlobalData::Instance();
    QSignalSpy all(hub, &QGlobalData::sigSearchAttendeeListByText);
    QSignalSpy unmuted(hub, &QGlobalData::sigSearchAttendeeMicOnListByText);
    QSignalSpy notJoined(hub, &QGlobalData::sigKoChatSearchUnJoinListByText);
    // The second page has two targets: the unmuted list with start type 0 and the not-joined list
    // with start type 1. A null spy stands for the request page, whose search goes to the host and
    // not through the hub.
    const struct {
        int page;
        int startType;
        QSignalSpy* spy;
    } cases[] = {{0, 0, &all}, {1, 0, &unmuted}, {1, 1, &notJoined}, {2, 0, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page * 10 + c.startType);
        CGlobal::m_startType = c.startType;
        panel->ShowPage(c.page);
        // The records are cleared after ShowPage, so only the explicit search below is counted.
        for (QSignalSpy* spy : {&all, &unmuted, &notJoined})
            spy->clear();
        host.requestSearches.clear();
        panel->SearchCurrentPage(QStringLiteral("x"));
        for (QSignalSpy* spy : {&all, &unmuted, &notJoined}) {
            // With a null c.spy no spy matches, so all three must have stayed silent.
            EXPECT_EQ(spy->size(), spy == c.spy ? 1 : 0);
            if (spy == c.spy && !spy->isEmpty()) {
                EXPECT_EQ(spy->first().first().toString(), QStringLiteral("x"));
            }
        }
        EXPECT_EQ(host.requestSearches, c.spy ? QStringList{} : QStringList{QStringLiteral("x")});
    }
}

// The wait restarts with each change, and the counts are written when it runs out. In the cases,
// role 3 sees the number of people while roles 1 and 2 see the bare word. The floating form writes
// it to its title and the docked form to the tab.
TEST_F(RoomAttendeePanelTest, OneRefreshAfterTheLastChangeWritesTheCountsByRoleAndPanelForm)
{
    panel->CreateLists();
    QGlobalData* hub = QGlobalData::Instance();
    // The count is read from the hub and not assumed, as the hub may hold participants that this
    // test did not add.
    const int n = hub->GetAttendeeCount();
    const struct {
        int role;
        bool floating;
        QString tab;
        QString title;
    } cases[] = {
        {3, false, QStringLiteral("  参会者(%1人)").arg(n), QString()},
        {1, false, QStringLiteral("  参会者"), QString()},
        {3, true, QString(), QStringLiteral("参会者(%1人)").arg(n)},
        {2, true, QString(), QStringLiteral("参会者")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role * 10 + c.floating);
        // The panel holds on to this very object, so assigning a blank value resets the counters
        // without building a new panel.
        host = RecordingPanelHost();
        host.role = c.role;
        host.floating = c.floating;
        // Both texts are emptied first. The one that the case expects to stay empty then proves
        // that it was not written.
        w.tabButton->setText(QString());
        w.floatingTitle->setText(QString());
        QSignalSpy updated(hub, &QGlobalData::sigUpdateAttendeeWidget);
        panel->RestartRefresh(30);
        EXPECT_TRUE(panel->IsRefreshPending());
        // The lock icons are updated at once, before the wait is over.
        EXPECT_EQ(host.lockUpdates, 1);
        // A second change restarts the wait: still one refresh.
        panel->RestartRefresh(30);
        ASSERT_TRUE(updated.wait(2000));
        // Lets events that are already queued run before the count, so a second refresh among them
        // would show up.
        QCoreApplication::processEvents();
        EXPECT_EQ(updated.size(), 1);
        EXPECT_EQ(host.listsRefreshed, 1);
        EXPECT_EQ(w.tabButton->text(), c.tab);
        EXPECT_EQ(w.floatingTitle->text(), c.title);
        // These two texts carry the number in all four cases, whatever the role or the form of the
        // panel.
        EXPECT_EQ(w.allButton->text(), QStringLiteral("全部(%1人)").arg(n));
        EXPECT_EQ(w.allFrame->windowTitle(), QStringLiteral("全部(%1人)").arg(n));
        EXPECT_EQ(w.secondButton->text(), QStringLiteral("未静音(%1人)").arg(hub->GetUserNotMuteCount()));
    }
}

TEST_F(RoomAttendeePanelTest, ThePageRowFollowsTheLocalRole)
{
    // Role 3 loses the whole row with start type 0. With start type 1 it keeps the row but not the
    // request button.
    const struct {
        int role;
        int startType;
        bool rowShown;
        bool requestShown;
        bool requestsRefreshed;
    } cases[] = {
        {1, 0, true, true, false},
        {2, 0, true, true, false},
        {3, 0, false, false, true},
        {3, 1, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role * 10 + c.startType);
        CGlobal::m_startType = c.startType;
        host = RecordingPanelHost();
        // Everything is shown and the request page opened before each case, so a hidden widget or
        // a changed page is the doing of the call below.
        w.pageRow->show();
        w.requestButton->show();
        w.requestDot->show();
        w.pages->setCurrentIndex(2);
        panel->ShowPagesForRole(c.role);
        EXPECT_EQ(w.pageRow->isVisible(), c.rowShown);
        EXPECT_EQ(w.requestButton->isVisible(), c.requestShown);
        EXPECT_EQ(host.requestRefreshes, c.requestsRefreshed ? 1 : 0);
        if (c.role >= 3) {
            EXPECT_EQ(w.pages->currentIndex(), 0);
            EXPECT_TRUE(w.allButton->isChecked());
        } else {
            EXPECT_EQ(w.pages->currentIndex(), 2) << "a host keeps the open page";
        }
        if (!c.rowShown) {
            // isHidden() asks about the dot itself. isVisible() would be false merely because the
            // row around it is hidden.
            EXPECT_TRUE(w.requestDot->isHidden());
        }
    }
}

TEST_F(RoomAttendeePanelTest, TheListsFillTheirFramesOnce)
{
    // There is no list until CreateLists() has run, so the accessor has to be allowed to give
    // null.
    EXPECT_EQ(panel->AllList(), nullptr);
    panel->CreateLists();
    AttendeeWidget* all = panel->AllList();
    ASSERT_NE(all, nullptr);
    ASSERT_NE(panel->SecondList(), nullptr);
    EXPECT_TRUE(w.allFrame->isAncestorOf(all));
    EXPECT_TRUE(w.secondFrame->isAncestorOf(panel->SecondList()));
    EXPECT_EQ(w.pages->currentIndex(), 0);
    // A second call keeps the lists: the pointer stays the same, and nothing is built twice into
    // the frames.
    panel->CreateLists();
    EXPECT_EQ(panel->AllList(), all);
    // Typing searches the open page and keeps the text for it.
    QSignalSpy searched(QGlobalData::Instance(), &QGlobalData::sigSearchAttendeeListByText);
    w.search->setText(QStringLiteral("zed"));
    EXPECT_EQ(searched.size(), 1);
    EXPECT_EQ(*panel->PageSearch(0), QStringLiteral("zed"));
    // Return repeats the search for the unchanged text, which raises the count from 1 to 2.
    emit w.search->returnPressed();
    EXPECT_EQ(searched.size(), 2);
}

} // namespace
