// The people area on its own: a plain widget for the room with the side
// panel's and the attendee pages' widgets made bare, hosts that answer
// plainly, participants in the client's hub.
#include "roompeoplearea.h"

#include "attendeewidget.h"
#include "chatrecord.h"
#include "chatwidget.h"
#include "comboboxforchatuserlist.h"
#include "moremenuattendee.h"
#include "moremenuwidget.h"
#include "paneltestsupport.h"
#include "qglobaldata.h"
#include "resizeablewindowwidget.h"
#include "sidepanelwidgets.h"
#include "testenv.h"
#include "thisclient.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gives the local user role 3 and a docked panel; the requests for a refresh or a search go
// nowhere.
class PlainPagesHost : public RoomAttendeePanelHost {
public:
    int LocalRole() const override { return 3; }
    bool PanelFloating() const override { return false; }
    void SearchRequests(const QString&) override {}
    void RefreshRequests() override {}
    void ListsRefreshed() override {}
    void UpdateLockIcons() override {}
};

// Fixed answers for an ordinary room: not maximised, not full screen, no share, and a 1900 by 1000
// screen that leaves space around the fixture's 1000 by 700 room. The caption panel is null, so
// code under test has to manage without one.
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

// Supplies a fixed meeting number and otherwise empty answers, enough for the invite part to be
// built.
class PlainInviteHost : public RoomInviteHost {
public:
    QString MeetingNumber() const override { return QStringLiteral("123456789"); }
    QString ChangedTheme() const override { return {}; }
    void AttachPopupToShare(QWidget*) override {}
    void HideToolTip() override {}
    void UncheckInviteButton() override {}
    void MakeRoomForPicker() override {}
    std::string DiscussionGroupId() const override { return {}; }
};

// The fixture holds this one by value and lends it to the area, while the other hosts are handed
// over for good.
class PlainRenameHost : public RoomRenameHost {
public:
    void AttachPopupToShare(QWidget*) override {}
};

// Answers null for both the chat view and the tool bar, so role changes run without those widgets.
class PlainRolesHost : public RoomRolesHost {
public:
    void ParticipantChanged(CVideoCtrl*, int) override {}
    ChatWidget* ChatView() const override { return nullptr; }
    ToolBarWidget* ToolBar() const override { return nullptr; }
    void CloseLocalMic() override {}
    bool InRunningDiscussion(const std::string&) const override { return false; }
};

// Calls go into one list so that their order can be compared. Tips, whiteboard names and menus
// have lists of their own, which the tests check apart from that order. The tests set hold and
// handRaised to choose the answers.
class RecordingRosterHost : public RoomRosterHost {
public:
    bool HoldJoin(const FullCustomerInfo&) override
    {
        // Noted before the answer is given, so a held join leaves this one entry and whatever the
        // roster does next comes after it.
        calls.push_back("hold?");
        return hold;
    }
    void UserVideoAvailable(const std::string& userId) override { calls.push_back("video " + userId); }
    void UserAudioAvailable(const std::string& userId) override { calls.push_back("audio " + userId); }
    void UserStreamAvailable(const std::string& userId, bool audio, bool video) override
    {
        // The flags become suffixes: user "5" with both streams is written "stream 5 a v", with
        // video only "stream 5 v".
        calls.push_back("stream " + userId + (audio ? " a" : "") + (video ? " v" : ""));
    }
    bool AnyHandRaised() const override { return handRaised; }
    void HideRaiseHandTip() override { calls.push_back("hide hand tip"); }
    void RefreshQos() override { calls.push_back("qos"); }
    void RefreshQosView() override { calls.push_back("qos view"); }
    void UpdateHostOnlyItems(int role) override { calls.push_back("host items " + std::to_string(role)); }
    ToolBarWidget* ToolBar() const override { return nullptr; }
    bool TellBoardNickname(const QString& nickname) override
    {
        boardNames << nickname;
        return true;
    }
    void Tip(const QString& text) override { tips << text; }
    void PollingPeriodEnded() override { calls.push_back("polling ended"); }
    // Keeps a copy, since the struct belongs to the caller; the control pointer inside it still
    // points to the caller's control.
    void ShowMoreMenu(MORE_MENU_CONTACT_INFO& info) override { menus.push_back(info); }

    bool hold = false;
    bool handRaised = false;
    std::vector<std::string> calls;
    QStringList tips;
    QStringList boardNames;
    std::vector<MORE_MENU_CONTACT_INFO> menus;
};

class RoomPeopleAreaTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        // The start type is a static shared by the whole process and some tests change it, so it
        // is saved here and put back in TearDown.
        savedStartType = CGlobal::m_startType;
        CGlobal::m_startType = 0;
        QGlobalData* hub = QGlobalData::Instance();
        hub->CreateMyVideoCtrl();
        // A fixed id for the local user, set before the area is built. With Bob added next, the
        // hub holds two participants at the start of a test.
        hub->GetMyVideoCtrl()->m_strUserId = "1_me";
        AddHubParticipant("2_bob", "Bob");
        room.setGeometry(100, 100, 1000, 700);
        MakeWidgets();
        auto roster = std::make_unique<RecordingRosterHost>();
        // Taken before the move below: the area owns the host afterwards, and this pointer is the
        // tests' only way to it.
        rosterHost = roster.get();
        area = new RoomPeopleArea(&room, {std::make_unique<PlainPagesHost>(), std::make_unique<PlainPanelHost>(),
                                          std::make_unique<PlainInviteHost>(), renameHost,
                                          std::make_unique<PlainRolesHost>(), std::move(roster)});
        room.show();
    }
    void TearDown() override
    {
        // Empties the hub, which outlives the fixture; otherwise the next test would start with
        // this one's participants.
        QGlobalData::Instance()->DeleteAllVideoCtrls();
        CGlobal::m_startType = savedStartType;
    }
    // Fills the two widget structs that CreateSidePanels takes. Both point to the same buttons,
    // tabs and title bar, so the side panel and the attendee pages act on the same widgets, as a
    // change in one must be seen by the other.
    void MakeWidgets()
    {
        panel = BareSidePanel(&room);
        // Tab 1 holds the chat and tab 0 the attendee search field below.
        chatHolder = panel.tabs->widget(1);
        pages.pages = panel.attendeePages;
        pages.allFrame = new ResizeableWindowWidget(pages.pages);
        pages.secondFrame = new ResizeableWindowWidget(pages.pages);
        // The order gives the page numbers: the list of all first, the second list next, then a
        // plain widget in the place after them.
        pages.pages->addWidget(pages.allFrame);
        pages.pages->addWidget(pages.secondFrame);
        pages.pages->addWidget(new QWidget(pages.pages));
        pages.pageRow = panel.pageRow;
        pages.allButton = panel.allButton;
        pages.secondButton = panel.secondButton;
        pages.requestButton = panel.requestButton;
        pages.requestDot = panel.requestDot;
        pages.underline = new QFrame(pages.pageRow);
        pages.search = new QLineEdit(panel.tabs->widget(0));
        pages.floatingTitleBar = panel.floatingTitleBar;
        pages.floatingTitle = panel.floatingTitle;
        pages.tabButton = panel.attendeeTab;
    }

    int savedStartType = 0;
    PlainRenameHost renameHost;
    QWidget room;
    RoomSidePanels::Widgets panel;
    RoomAttendeePanel::Widgets pages;
    QWidget* chatHolder = nullptr;
    RoomPeopleArea* area = nullptr;
    RecordingRosterHost* rosterHost = nullptr;
};

// The roster's tests: members named by their signalling records.
class RoomRosterTest : public RoomPeopleAreaTest {
protected:
    // The side panels come before the panels, the same order as in the other tests. Calls recorded
    // while they were being built are dropped, so that a test compares only its own.
    void SetUp() override
    {
        RoomPeopleAreaTest::SetUp();
        area->CreateSidePanels(pages, panel);
        area->CreatePanels(chatHolder);
        rosterHost->calls.clear();
    }
    void TearDown() override
    {
        // The figures live in the shared hub beside the participants and are cleared separately,
        // before the base class removes the controls.
        QGlobalData::Instance()->m_mapRemoteStats.clear();
        RoomPeopleAreaTest::TearDown();
    }
    // The same number gives the same client, and so the same meeting id: Who(1) is user 831 on
    // "roster-1".
    static CCustomerInfo Who(int n)
    {
        return DesktopClient(830 + n, "roster-" + std::to_string(n));
    }
    // A join report as the signalling would bring it. Joining(1) is named "M1" and has join time
    // 2001; role 3 and identity 1 unless the test asks for others.
    static FullCustomerInfo Joining(int n, int role = 3, int identity = 1)
    {
        FullCustomerInfo p;
        p.customer = Who(n);
        p.userName = "M" + std::to_string(n);
        p.role = role;
        p.identity = identity;
        p.join_time = 2000 + n;
        return p;
    }
    QString AllText() const { return pages.allButton->text(); }
    // The list button's full text for a count: AllOf(3) is "全部(3人)".
    static QString AllOf(int n) { return QStringLiteral("全部(%1人)").arg(n); }
};

// Runs the handlers registered for the message as the room's dispatch would, in the table's order.
// More than one row may match, and a message without a row does nothing.
void Deliver(RoomPeopleArea& area, int msg, const KoMsgPayload& payload)
{
    for (const RoomPeopleArea::Row& row : RoomPeopleArea::MessageRows())
        if (row.first == msg)
            row.second(area, payload);
}

// The pointer travels as a plain integer, so the message number is what tells the receiver its
// type; the two must agree. The text is encoded first because the record carries the encoded form,
// not the bare words.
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
    // The record is lost, not stored for later: the history is still empty after the chat has been
    // made below.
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
    // Bob is the hub's only participant besides the local user and stands at row 1, after the
    // chooser's first row.
    ASSERT_EQ(chat->comboBoxName()->count(), 2);
    EXPECT_EQ(chat->comboBoxName()->itemText(1), QStringLiteral("Bob"));

    Deliver(*area, WM_RTC_RECEIVED_MESSAGE, ChatRecord(QStringLiteral("hello")));
    // One record makes two history entries, and the message text is the second of them. The count
    // of 2 also shows that the early record did not come back.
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
        // The signal is sent from the list itself, so the test covers the connection made by
        // CreatePanels and not just the menu.
        emit list->sigShowMoreMenuAttendee(button, height);
        // The search goes through the room's whole widget tree, so a second menu made by the other
        // list would be found wherever it hangs.
        const QList<MoreMenuAttendee*> menus = room.findChildren<MoreMenuAttendee*>();
        ASSERT_EQ(menus.size(), 1) << "the menu is reused";
        MoreMenuAttendee* menu = menus.first();
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->height(), height);
        // The expected place is worked out from the menu's present size, so the height must have
        // been applied before the menu was moved.
        EXPECT_EQ(menu->pos(), AttendeeWidget::MoreMenuPos(button, menu->size()));
        // Another height for the next list, 90 and then 130, so a reused menu that kept its old
        // size would fail.
        height += 40;
    }
}

} // namespace

namespace {

TEST_F(RoomRosterTest, AJoinMakesTheMembersControlCountsItAndReplaysItsEarlyStreams)
{
    QGlobalData* hub = QGlobalData::Instance();
    const std::string id = MeetingIdOf(Who(1));
    area->People().NoteVideo(id, true);
    // Kind 3 stands for audio and video together and is expected below as " a v".
    area->People().NoteEarlyStream(id, 3);
    // The chat application's meeting, where invitees have places of their own.
    CGlobal::m_startType = 1;
    // An invitee's key is "unjoined_" with the open id after it. The joining member gets the same
    // open id below, and that is how the two are matched.
    AddHubParticipant("unjoined_open-1", "Invitee");
    ASSERT_NE(hub->GetVideoCtrlByUserID("unjoined_open-1"), nullptr);
    // Role 2 and identity 0 differ from the helper's defaults, so the checks below show that the
    // values come from the report.
    FullCustomerInfo joined = Joining(1, 2, 0);
    joined.open_id = "open-1";
    // Counted while the invitee is still in the hub. If invitees were counted, its removal would
    // cancel out the new member and the number would not rise by 1.
    const int before = hub->GetAttendeeCount();

    area->Roster().OnJoined(joined);

    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(id);
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->GetName(), QStringLiteral("M1"));
    EXPECT_EQ(ctrl->GetRole(), 2);
    EXPECT_EQ(ctrl->GetIdentity(), 0);
    EXPECT_EQ(ctrl->GetJoinTime(), 2001);
    EXPECT_EQ(hub->GetVideoCtrlByUserID("unjoined_open-1"), nullptr) << "the invitee's place gives way";
    EXPECT_EQ(AllText(), AllOf(hub->GetAttendeeCount()));
    EXPECT_EQ(hub->GetAttendeeCount(), before + 1) << "the invitee was never counted";
    EXPECT_TRUE(area->Attendees().IsRefreshPending());
    // The host is asked about holding first, and the replays come after the control exists. No
    // microphone was noted, so there is no "audio" entry.
    EXPECT_EQ(rosterHost->calls, (std::vector<std::string>{"hold?", "video " + id, "stream " + id + " a v"}));

    // A second report of the same member makes no second control; the taken
    // camera is replayed again, the early report was used up.
    rosterHost->calls.clear();
    // This report says role 3, yet the control keeps role 2: a repeated join does not overwrite
    // what the first one set.
    area->Roster().OnJoined(Joining(1));
    EXPECT_EQ(hub->GetVideoCtrlByUserID(id), ctrl);
    EXPECT_EQ(ctrl->GetRole(), 2);
    EXPECT_EQ(rosterHost->calls, (std::vector<std::string>{"hold?", "video " + id}));
}

TEST_F(RoomRosterTest, AHeldJoinWaitsAndChangesNothing)
{
    // With the host holding, OnJoined stops right after the question: no control, no list refresh,
    // no replay.
    rosterHost->hold = true;
    area->Roster().OnJoined(Joining(2));
    EXPECT_EQ(QGlobalData::Instance()->GetVideoCtrlByUserID(MeetingIdOf(Who(2))), nullptr);
    EXPECT_FALSE(area->Attendees().IsRefreshPending());
    EXPECT_EQ(rosterHost->calls, std::vector<std::string>{"hold?"});
}

TEST_F(RoomRosterTest, ALeaverTakesItsTilesItsFiguresAndTheLastHandTipWithIt)
{
    QGlobalData* hub = QGlobalData::Instance();
    // The same member is added and removed twice; only the host's answer about raised hands
    // differs.
    for (const bool handRaised : {false, true}) {
        SCOPED_TRACE(handRaised);
        rosterHost->calls.clear();
        rosterHost->handRaised = handRaised;
        const std::string id = MeetingIdOf(Who(3));
        AddHubParticipant(id, "M3");
        // A shared screen has a control of its own, keyed "sharescreen_" and the member's id,
        // which has to go together with the member.
        AddHubParticipant("sharescreen_" + id, "M3's share");
        area->People().NoteAudio(id, true);
        // Naming the key is enough to create an empty entry in the map, which gives the leave
        // something to remove.
        hub->m_mapRemoteStats[id];

        area->Roster().OnLeft(Who(3));

        EXPECT_EQ(hub->GetVideoCtrlByUserID(id), nullptr);
        EXPECT_EQ(hub->GetVideoCtrlByUserID("sharescreen_" + id), nullptr);
        EXPECT_EQ(hub->m_mapRemoteStats.count(id), 0u);
        EXPECT_EQ(AllText(), AllOf(hub->GetAttendeeCount()));
        EXPECT_FALSE(area->People().Take(id).audio) << "a later join replays nothing of the leaver";
        std::vector<std::string> want;
        // The tip goes only when no raised hand is left: false expects the tip hidden and then
        // "qos", true expects "qos" alone.
        if (!handRaised)
            want.push_back("hide hand tip");
        want.push_back("qos");
        EXPECT_EQ(rosterHost->calls, want);
    }
    // The local user never leaves through the roster.
    rosterHost->calls.clear();
    // Asks for the local user's own leave: its control stays and the host hears nothing.
    area->Roster().OnLeft(ThisClient());
    EXPECT_NE(hub->GetMyVideoCtrl(), nullptr);
    EXPECT_TRUE(rosterHost->calls.empty());
}

// What one participant's refresh reaches, by kind, for the local user and another.
TEST_F(RoomRosterTest, EachRefreshKindReachesItsOwnPartsOnly)
{
    QGlobalData* hub = QGlobalData::Instance();
    // Role 2 is what "host items 2" in the table shows; the host rows get the local role, even
    // when the refreshed member is Bob.
    hub->GetMyVideoCtrl()->SetRole(2);
    CVideoCtrl* other = hub->GetVideoCtrlByUserID("2_bob");
    ASSERT_NE(other, nullptr);
    struct Case {
        int kind;
        bool local;
        std::vector<std::string> calls;
        bool refreshPending;
        bool titleCentred;
    };
    // Kinds 4 and 5 reach the figures' view for the local user only. Kind 6 asks for a list
    // refresh, and kind 7 does that as well as the host rows and the title. Kinds 2 and 3 show
    // nothing here.
    const std::vector<Case> cases = {
        {1, false, {"host items 2"}, false, false}, {2, false, {}, false, false},
        {4, true, {"qos view"}, false, false},      {4, false, {}, false, false},
        {5, true, {"qos view"}, false, false},      {5, false, {}, false, false},
        {6, false, {}, true, false},                {7, false, {"host items 2"}, true, true},
        {3, true, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.local ? " local" : " other"));
        rosterHost->calls.clear();
        // A refresh left pending by an earlier case is run off first; after kind 7, for one, the
        // next case would otherwise seem to have asked for it.
        area->Attendees().RestartRefresh(0);
        SpinUntil([this] { return !area->Attendees().IsRefreshPending(); }, 500);
        pages.floatingTitle->setText(QStringLiteral("参会者(12)"));
        // Moved off its place so that a centred title can come only from this case's refresh, not
        // from an earlier one.
        pages.floatingTitle->move(0, 0);

        area->Roster().Refresh(c.local ? hub->GetMyVideoCtrl() : other, c.kind);

        EXPECT_EQ(rosterHost->calls, c.calls);
        EXPECT_EQ(area->Attendees().IsRefreshPending(), c.refreshPending);
        QLabel* title = pages.floatingTitle;
        // A title 100 wide in a bar of 300 stands at x 100; the height is fixed at 16.
        const QPoint centred((title->parentWidget()->width() - title->width()) / 2, 16);
        EXPECT_EQ(title->pos() == centred, c.titleCentred);
    }
    rosterHost->calls.clear();
    // A null control is ignored even with kind 7, the one that reaches the most parts.
    area->Roster().Refresh(nullptr, 7);
    EXPECT_TRUE(rosterHost->calls.empty());
}

TEST_F(RoomRosterTest, AnothersNewNameIsShownAndTheLocalOneIsToldWhoGaveIt)
{
    QGlobalData* hub = QGlobalData::Instance();
    const std::string id = MeetingIdOf(Who(4));
    // Role 2 makes this member an administrator, which decides the wording of the first tip below.
    AddHubParticipant(id, "M4", 2);
    hub->GetMyVideoCtrl()->SetRole(3);
    // The first client gives the name and the second receives it. Here they are the same member,
    // so the new name is taken over without a tip to the local user.
    area->Roster().OnNicknameChanged(Who(4), Who(4), QStringLiteral("Renamed"), true);
    EXPECT_EQ(hub->GetVideoCtrlByUserID(id)->GetName(), QStringLiteral("Renamed"));
    EXPECT_TRUE(rosterHost->tips.isEmpty());
    EXPECT_EQ(rosterHost->calls, (std::vector<std::string>{"host items 3", "host items 3"}))
        << "panels, then marks: the host rows follow the local role";

    struct Case {
        CCustomerInfo renamer;
        QString tip;
    };
    // The member known to the hub is named by its role. Who(9) is not in the hub, so the tip falls
    // back to the general "会议管理员". The space at the end belongs to the text.
    const std::vector<Case> cases = {
        {Who(4), QStringLiteral("管理员将您改名为 Mine ")},
        {Who(9), QStringLiteral("会议管理员将您改名为 Mine ")},
    };
    for (const Case& c : cases) {
        rosterHost->tips.clear();
        area->Roster().OnNicknameChanged(c.renamer, ThisClient(), QStringLiteral("Mine"), false);
        EXPECT_EQ(rosterHost->tips, QStringList{c.tip});
        EXPECT_EQ(hub->GetMyVideoCtrl()->GetName(), QStringLiteral("Mine"));
    }
    EXPECT_TRUE(rosterHost->boardNames.isEmpty()) << "only the own rename reaches the whiteboard host";
}

TEST_F(RoomRosterTest, TheMoreMenuShowsTheMembersRecordFromItsRowOrItsTile)
{
    QGlobalData* hub = QGlobalData::Instance();
    // The local role 1 differs from Bob's role 2, so a mix-up of the two fields in the record
    // would show.
    hub->GetMyVideoCtrl()->SetRole(1);
    CVideoCtrl* bob = hub->GetVideoCtrlByUserID("2_bob");
    bob->SetRole(2);
    bob->SetIdentity(1);
    bob->SetOpenMic(true);
    bob->m_bHandUp = true;
    area->Roster().OpenMoreMenu(bob);
    ASSERT_EQ(rosterHost->menus.size(), 1u);
    // Refers into the list, which may move when the next menu is added; it is read only before
    // that, and the later checks index the list afresh.
    const MORE_MENU_CONTACT_INFO& info = rosterHost->menus[0];
    EXPECT_EQ(info.strUserId, "2_bob");
    EXPECT_TRUE(info.bMicOn);
    EXPECT_TRUE(info.bHandUp);
    EXPECT_EQ(info.nSelfRole, 1);
    EXPECT_EQ(info.nUserRole, 2);
    EXPECT_FALSE(info.bIsSelf);
    EXPECT_EQ(info.nIdentity, 1);
    EXPECT_EQ(info.pVideoCtrl, bob);

    // A viewer's open microphone is no microphone on; a tile's copy is looked up again.
    bob->SetIdentity(0);
    // Carries nothing but the user id, so the record's control pointer can be Bob's real one only
    // if it was looked up in the hub.
    CVideoCtrl copy;
    copy.SetUserId("2_bob");
    area->Roster().OpenMoreMenuOfTile(&copy, 3);
    ASSERT_EQ(rosterHost->menus.size(), 2u);
    EXPECT_FALSE(rosterHost->menus[1].bMicOn);
    EXPECT_EQ(rosterHost->menus[1].pVideoCtrl, bob);

    CVideoCtrl stranger;
    stranger.SetUserId("gone");
    // An id the hub does not know, a null tile and a null member: in these three cases no menu is
    // asked for and the count stays at 2.
    area->Roster().OpenMoreMenuOfTile(&stranger, 0);
    area->Roster().OpenMoreMenuOfTile(nullptr, 0);
    area->Roster().OpenMoreMenu(nullptr);
    EXPECT_EQ(rosterHost->menus.size(), 2u);
}

TEST_F(RoomRosterTest, TheChatApplicationsInviteesBecomeTilesOnceAndOnlyInItsMeetings)
{
    QGlobalData* hub = QGlobalData::Instance();
    // The test owns this entry and the hub's list only points to it, so the list is cleared before
    // the entry is deleted at the end.
    auto* person = new ST_KoChatUnJoinPerson();
    person->qstrName = QStringLiteral("Invitee");
    person->qstrOpenID = QStringLiteral("open-9");
    person->iStatus = 2;
    hub->m_listKoChatUnJoin.append(person);
    // The order matters: 0 comes first, while no control exists yet. The first 1 makes the
    // control, and the second 1 must find it again and not make another.
    for (const int startType : {0, 1, 1}) {
        SCOPED_TRACE(startType);
        CGlobal::m_startType = startType;
        area->Roster().ShowChatInvitees();
        CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID("unjoined_open-9");
        if (startType == 0) {
            EXPECT_EQ(ctrl, nullptr);
            EXPECT_EQ(person->pVideoCtrl, nullptr) << "no control is made outside its meetings";
        } else {
            ASSERT_NE(ctrl, nullptr);
            EXPECT_EQ(person->pVideoCtrl, ctrl) << "one control, made once";
            EXPECT_EQ(ctrl->GetName(), QStringLiteral("Invitee"));
            EXPECT_EQ(ctrl->GetRole(), 3);
            EXPECT_EQ(ctrl->GetIdentity(), 1);
            // Taken from the entry's iStatus of 2, while role 3 and identity 1 are what an invitee
            // gets without the entry saying so.
            EXPECT_EQ(ctrl->m_iJoinState, 2);
            EXPECT_EQ(ctrl->m_strOpenId, "open-9");
        }
        // The button's text follows the hub's count in the three rounds, also in the one that
        // makes no control, and the frame's window title repeats it.
        EXPECT_EQ(AllText(), AllOf(hub->GetAttendeeCount()));
        EXPECT_EQ(pages.allFrame->windowTitle(), AllText());
    }
    hub->m_listKoChatUnJoin.clear();
    delete person;
}

TEST_F(RoomRosterTest, TheMoreMenusMessageOpensTheChatWithTheMemberChosen)
{
    ChatWidget* chat = area->ChatView();
    ASSERT_NE(chat, nullptr);
    // Fills the chooser from the hub first, so that Bob has a row that can be chosen.
    area->RefreshChatTargets();
    EXPECT_FALSE(chat->isVisible());
    area->MessageTo("2_bob");
    EXPECT_TRUE(chat->isVisible()) << "the chat tab opens";
    EXPECT_EQ(chat->comboBoxName()->currentText(), QStringLiteral("Bob"));
    // Set back to the first row, since Bob's row would otherwise still be chosen and the check for
    // the unknown id could not hold.
    chat->comboBoxName()->setCurrentIndex(0);
    area->MessageTo("gone");
    EXPECT_EQ(chat->comboBoxName()->currentIndex(), 0) << "nobody unknown is chosen";
}

TEST_F(RoomRosterTest, OnlyAViewerAskedByValidJsonPublishesForThePeriodAsked)
{
    QGlobalData* hub = QGlobalData::Instance();
    struct Case {
        const char* json;
        int identity;
        bool self;
        int periods;
    };
    // The first row meets the conditions, and each row after it breaks one: identity 1 in place of
    // 0, another client asked, text that is not JSON. A duration of 0 lets the period end as soon
    // as the event loop runs, yet it is still counted right after the call.
    const std::vector<Case> cases = {
        {R"({"polling_duration":0})", 0, true, 1},
        {R"({"polling_duration":0})", 1, true, 0},
        {R"({"polling_duration":0})", 0, false, 0},
        {"not json", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        rosterHost->calls.clear();
        hub->GetMyVideoCtrl()->SetIdentity(c.identity);
        stMsgContent record;
        // The acting client is the one asked to publish, so another client here means that the
        // request is not for this one.
        record.acting = c.self ? ThisClient() : Who(5);
        record.publisher_param = c.json;
        area->Roster().OnSetPublisher(&record);
        EXPECT_EQ(area->People().PollingPeriods(), c.periods);
        const std::vector<std::string> ended =
            c.periods ? std::vector<std::string>{"polling ended"} : std::vector<std::string>{};
        // The period's end comes from the event loop; a wrong one would within the moment waited.
        SpinUntil([&] { return !rosterHost->calls.empty(); }, c.periods ? 2000 : 50);
        EXPECT_EQ(rosterHost->calls, ended);
        // The recording host only notes the end and leaves the count at 1, so the test ends the
        // period itself; the next case expects 0.
        if (c.periods)
            area->People().PollingEnded();
    }
    // A null record is ignored: the list, empty after the last case, stays so.
    area->Roster().OnSetPublisher(nullptr);
    EXPECT_TRUE(rosterHost->calls.empty());
}

} // namespace
