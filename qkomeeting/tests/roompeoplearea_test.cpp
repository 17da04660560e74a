// The people area on its own: a plain widget for the room with the side
// panel's and the attendee pages' widgets made bare, hosts that answer
// plainly, participants in the client's hub.
#include "roompeoplearea.h"

#include "attendeewidget.h"
#include "chatrecord.h"
#include "chatwidget.h"
#include "comboboxforchatuserlist.h"
#include "moremenuattendee.h"
#include "paneltestsupport.h"
#include "qglobaldata.h"
#include "resizeablewindowwidget.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PlainPagesHost : public RoomAttendeePanelHost {
public:
    int LocalRole() const override { return 3; }
    bool PanelFloating() const override { return false; }
    void SearchRequests(const QString&) override {}
    void RefreshRequests() override {}
    void ListsRefreshed() override {}
    void UpdateLockIcons() override {}
};

class PlainPanelHost : public RoomSidePanelsHost {
public:
    int MinRoomWidth() const override { return 600; }
    bool RoomMaximized() const override { return false; }
    bool RoomFullScreen() const override { return false; }
    bool ShareRunning() const override { return false; }
    bool OtherShareBoard() const override { return false; }
    QRect AvailableRect() const override { return {0, 0, 1900, 1000}; }
    QRect DesktopRect() const override { return {0, 0, 1900, 1000}; }
    int LocalRole() const override { return 3; }
    bool ChatAppMeeting() const override { return false; }
    int AttendeeCount() const override { return 2; }
    bool MeetingLocked() const override { return false; }
    QWidget* CaptionPanel() const override { return nullptr; }
    void ShowCaptionPanel(bool) override {}
    bool SideWndShown() const override { return false; }
    void TabChanging(QWidget*, bool) override {}
    void RoomWidening() override {}
    void SetToolBarChecks(bool, bool) override {}
    void ToolBarAttendeeUnchecked() override {}
    void HideInviteTip() override {}
    void UpdateToolBarAttendeeCount() override {}
    void HideToolTip() override {}
    void AttendeePageShown(int) override {}
    void RefreshRequests() override {}
    void RestartAttendeeRefresh() override {}
    void ChatPlaced(bool) override {}
    void ChatFollowsPanel(QWidget*) override {}
    void RefreshChatTargets() override {}
    void RestorePopupAfterShare(QWidget*) override {}
};

class PlainInviteHost : public RoomInviteHost {
public:
    QString MeetingNumber() const override { return QStringLiteral("123456789"); }
    QString ChangedTheme() const override { return {}; }
    void AttachPopupToShare(QWidget*) override {}
    void HideToolTip() override {}
    void UncheckInviteButton() override {}
    void MakeRoomForPicker() override {}
};

class PlainRenameHost : public RoomRenameHost {
public:
    void AttachPopupToShare(QWidget*) override {}
};

class RoomPeopleAreaTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        savedStartType = CGlobal::m_startType;
        CGlobal::m_startType = 0;
        QGlobalData* hub = QGlobalData::Instance();
        hub->CreateMyVideoCtrl();
        hub->GetMyVideoCtrl()->m_strUserId = "1_me";
        AddHubParticipant("2_bob", "Bob");
        room.setGeometry(100, 100, 1000, 700);
        MakeWidgets();
        area = new RoomPeopleArea(&room, {std::make_unique<PlainPagesHost>(), std::make_unique<PlainPanelHost>(),
                                          std::make_unique<PlainInviteHost>(), std::make_unique<PlainRenameHost>()});
        room.show();
    }
    void TearDown() override
    {
        QGlobalData::Instance()->DeleteAllVideoCtrls();
        CGlobal::m_startType = savedStartType;
    }
    void MakeWidgets()
    {
        panel.room = &room;
        panel.videoFrame = new QFrame(&room);
        panel.videoFrame->setGeometry(0, 0, 1000, 700);
        panel.column = new QFrame(&room);
        panel.column->setGeometry(1000, 0, 319, 700);
        panel.tabRow = new QWidget(panel.column);
        panel.attendeeTab = new QPushButton(panel.tabRow);
        panel.chatTab = new QPushButton(panel.tabRow);
        panel.dropButton = new QPushButton(panel.tabRow);
        panel.panel = new QWidget(panel.column);
        panel.floatingTitleBar = new QWidget(panel.panel);
        panel.floatingTitle = new QLabel(panel.floatingTitleBar);
        panel.closeButton = new QPushButton(panel.floatingTitleBar);
        panel.tabs = new QStackedWidget(panel.panel);
        panel.tabs->addWidget(new QWidget(panel.tabs));
        chatHolder = new QWidget(panel.tabs);
        panel.tabs->addWidget(chatHolder);
        panel.attendeePages = new QStackedWidget(panel.tabs->widget(0));
        pages.pages = panel.attendeePages;
        pages.allFrame = new ResizeableWindowWidget(pages.pages);
        pages.secondFrame = new ResizeableWindowWidget(pages.pages);
        pages.pages->addWidget(pages.allFrame);
        pages.pages->addWidget(pages.secondFrame);
        pages.pages->addWidget(new QWidget(pages.pages));
        panel.pageRow = pages.pageRow = new QWidget(panel.tabs->widget(0));
        panel.allButton = pages.allButton = new QPushButton(pages.pageRow);
        panel.secondButton = pages.secondButton = new QPushButton(pages.pageRow);
        panel.requestButton = pages.requestButton = new QPushButton(pages.pageRow);
        panel.requestDot = pages.requestDot = new QLabel(pages.requestButton);
        pages.underline = new QFrame(pages.pageRow);
        pages.search = new QLineEdit(panel.tabs->widget(0));
        pages.floatingTitleBar = panel.floatingTitleBar;
        pages.floatingTitle = panel.floatingTitle;
        pages.tabButton = panel.attendeeTab;
    }

    int savedStartType = 0;
    QWidget room;
    RoomSidePanels::Widgets panel;
    RoomAttendeePanel::Widgets pages;
    QWidget* chatHolder = nullptr;
    RoomPeopleArea* area = nullptr;
};

void Deliver(RoomPeopleArea& area, int msg, const KoMsgPayload& payload)
{
    for (const RoomPeopleArea::Row& row : RoomPeopleArea::MessageRows())
        if (row.first == msg)
            row.second(area, payload);
}

KoMsgPayload ChatRecord(const QString& text)
{
    auto* record = new RTCReceivedMessageRecord;
    record->qstrMessage = QString::fromStdString(chatrecord::Encode(1, "2_bob", "0", text, 2));
    record->qstrSender = QStringLiteral("2_bob");
    record->qstrReceiver = QStringLiteral("0");
    return KoMsgPayload::Adopt(WM_RTC_RECEIVED_MESSAGE, reinterpret_cast<uintptr_t>(record), 0);
}

TEST_F(RoomPeopleAreaTest, TheChatComesLastIntoItsHolderAndTakesTheRecordsAndTheHubsRows)
{
    EXPECT_EQ(area->parent(), &room);
    EXPECT_EQ(area->Invite().parent(), &room);
    EXPECT_EQ(area->Rename().parent(), &room);
    EXPECT_EQ(area->Chat(), nullptr);
    EXPECT_EQ(area->ChatView(), nullptr);
    // Before the chat is made neither a refresh nor a record reaches it.
    area->RefreshChatTargets();
    Deliver(*area, WM_RTC_RECEIVED_MESSAGE, ChatRecord(QStringLiteral("too early")));

    area->CreateSidePanels(pages, panel);
    area->CreatePanels(chatHolder);
    ChatWidget* chat = area->ChatView();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->parentWidget(), chatHolder);
    EXPECT_TRUE(chat->History().isEmpty());
    ASSERT_NE(area->Attendees().AllList(), nullptr);
    ASSERT_NE(area->Attendees().SecondList(), nullptr);

    area->RefreshChatTargets();
    ASSERT_EQ(chat->comboBoxName()->count(), 2);
    EXPECT_EQ(chat->comboBoxName()->itemText(1), QStringLiteral("Bob"));

    Deliver(*area, WM_RTC_RECEIVED_MESSAGE, ChatRecord(QStringLiteral("hello")));
    ASSERT_EQ(chat->History().size(), 2);
    EXPECT_EQ(chat->History()[1], QStringLiteral("hello"));
}

TEST_F(RoomPeopleAreaTest, EitherListsMoreButtonOpensOneAttendeeMenuOverTheRoom)
{
    area->CreateSidePanels(pages, panel);
    area->CreatePanels(chatHolder);
    const QRect button(300, 200, 24, 24);
    int height = 90;
    for (AttendeeWidget* list : area->Attendees().Lists()) {
        emit list->sigShowMoreMenuAttendee(button, height);
        const QList<MoreMenuAttendee*> menus = room.findChildren<MoreMenuAttendee*>();
        ASSERT_EQ(menus.size(), 1) << "the menu is reused";
        MoreMenuAttendee* menu = menus.first();
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->height(), height);
        EXPECT_EQ(menu->pos(), AttendeeWidget::MoreMenuPos(button, menu->size()));
        height += 40;
    }
}

} // namespace
