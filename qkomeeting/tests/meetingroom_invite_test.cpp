// The invitation link and its short form, the contact picker's request, the
// tiles' microphone button and the hand-up button, in a real room over the
// recording signalling adapter.
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"

#include "cprocesshelper.h"
#include "mainui/mainuimeetingsharedlg.h"
#include "meetingroomdialog_form.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <platform/qt/textsegment.h>
#include <komeetingdll/sharemanager.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

#include <cstring>

namespace {

// The values are percent-encoded as UTF-8 one by one, so a separator inside a value can't split
// the link: "A & B" becomes A%20%26%20B and "x=y" becomes x%3Dy, while the characters - . _ ~ stay
// as they are. An empty password still leaves its "pwd=" in place.
TEST(MeetingRoomRulesTest, TheInvitationLinkEncodesItsValues)
{
    const struct {
        const char* number;
        const char* name;
        const char* password;
        const char* title;
        // Zero leaves the appointmentId parameter out altogether; 42 adds it at the end.
        int appointment;
        const char* link;
    } cases[] = {
        {"912345678", "Ann", "1234", "Daily", 0,
         "https://x/i?meetingId=912345678&nickname=Ann&pwd=1234&title=Daily"},
        {"912345678", "A & B", "", "周会 1", 0,
         "https://x/i?meetingId=912345678&nickname=A%20%26%20B&pwd=&title=%E5%91%A8%E4%BC%9A%201"},
        {"1", "a-b.c_d~e", "x=y", "t", 42, "https://x/i?meetingId=1&nickname=a-b.c_d~e&pwd=x%3Dy&title=t&appointmentId=42"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InviteLongUrl(QStringLiteral("https://x/i"), QString::fromUtf8(c.number), QString::fromUtf8(c.name),
                                QString::fromUtf8(c.password), QString::fromUtf8(c.title), c.appointment),
                  QString::fromUtf8(c.link))
            << c.name;
}

// The request is a fixed 20-character prefix followed by a JSON array of ids, the room's own id
// first. The array has to be built with JSON quoting, because an id is free text.
TEST(MeetingRoomRulesTest, TheContactPickerRequestQuotesOpenIdsSafely)
{
    // The second id holds a quote and a closing bracket. Joined in without escaping, it would end
    // the array early and leave ,"x","b"] behind it.
    const QString message = ContactPickerMessage(QStringLiteral("own"), {QStringLiteral("a\"],\"x"), QStringLiteral("b")});
    // The prefix is asserted first because mid(20) below cuts by length, not by content.
    ASSERT_TRUE(message.startsWith(QStringLiteral("kolo_select_persons;")));
    const QJsonDocument doc = QJsonDocument::fromJson(message.mid(20).toUtf8());
    ASSERT_TRUE(doc.isArray());
    const QJsonArray ids = doc.array();
    // One own id and two others make three, so a split or dropped id shows up here before the
    // values are compared.
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[0].toString(), QStringLiteral("own"));
    EXPECT_EQ(ids[1].toString(), QStringLiteral("a\"],\"x")) << "a quote cannot add ids";
    EXPECT_EQ(ids[2].toString(), QStringLiteral("b"));
}

// Adds nothing to RoomFocusTest but a suite name of its own for the invitation and button tests.
class RoomInviteTest : public RoomFocusTest {};

// Asking for the short link first builds the long one, which the dialog can show at once. The
// answer comes back later through the signalling callback and has to replace the link in the
// dialog that is already open.
TEST_F(RoomInviteTest, TheDialogShowsTheLongLinkUntilTheShortOneCame)
{
    room->GetShortInviteUrl();
    // Calling back() on an empty container is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(adapter.shortUrls.empty());
    EXPECT_EQ(adapter.shortUrls.back().first, MeetingRoomDialogTestAccess::Invite(*room).LongUrl().toStdString());
    EXPECT_EQ(adapter.shortUrls.back().second, 1);
    room->slotToolbarInviteClicked(false);
    ASSERT_NE(MeetingRoomDialogTestAccess::Invite(*room).Dialog(), nullptr);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Invite(*room).Dialog()->isVisible());
    EXPECT_EQ(MeetingRoomDialogTestAccess::Invite(*room).Url(), MeetingRoomDialogTestAccess::Invite(*room).LongUrl());

    // Value-initialised, so the fields that the test doesn't fill are zero.
    MTGShortUrl answer{};
    std::strcpy(answer.short_url, "https://s/abc");
    // The singleton's listener takes the answer only for this one callback; the fixture's own
    // listener is kept to be put back.
    IKoMsgListener* saved = signal->GetListener();
    signal->SetListener(CKoSignalListener::GetInstance()->Listener());
    static_cast<IMTGSignalCallback*>(signal)->OnGetShortUrl(&answer);
    // The new link isn't expected on return from the callback, so the test waits until the room
    // reports it or the wait runs out. The result is kept in a variable because the listener must
    // be restored first.
    const bool arrived = SpinUntil([this] { return MeetingRoomDialogTestAccess::Invite(*room).Url() == QStringLiteral("https://s/abc"); });
    // Restored before the assertion: a failed ASSERT leaves the function and would skip this line.
    signal->SetListener(saved);
    ASSERT_TRUE(arrived);
    // The text to be shared must follow as well, without another click on the invite button.
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Invite(*room).Dialog()->ShareContent().contains(QStringLiteral("https://s/abc")));
}

// In the room the invitation takes its taller form once it has a link, the
// copy button 56 px above its bottom; without a link it keeps its own.
TEST_F(RoomPeopleTest, TheRoomsInvitationGrowsOnceItHasALink)
{
    // The first row needs a room that has built no link yet; with one, the dialog would open in
    // the taller form straight away.
    ASSERT_TRUE(MeetingRoomDialogTestAccess::Invite(*room).LongUrl().isEmpty());
    room->slotToolbarInviteClicked(false);
    QPointer<MainUIMeetingShareDlg> dialog = MeetingRoomDialogTestAccess::Invite(*room).Dialog();
    ASSERT_NE(dialog, nullptr);
    // Found by object name, so renaming the button in the form breaks this lookup at run time and
    // not at compile time.
    auto* copy = dialog->findChild<QPushButton*>(QStringLiteral("pbCopyMeetingInfo"));
    ASSERT_NE(copy, nullptr);
    // Both heights keep the same distance: 368 - 312 = 56 and 390 - 334 = 56. The dialog grows by
    // 22 px and the button moves down by the same 22. The last row repeats the second to show that
    // opening again doesn't add the 22 px twice.
    const struct {
        const char* what;
        bool link;
        QSize size;
        QPoint copyAt;
    } cases[] = {{"no link yet", false, {480, 368}, {176, 312}},
                 {"the link built", true, {480, 390}, {176, 334}},
                 {"opened again", true, {480, 390}, {176, 334}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.link)
            room->GetShortInviteUrl();
        // Hidden first, so that being visible afterwards is the work of this click and not left
        // over from the row before.
        dialog->hide();
        room->slotToolbarInviteClicked(false);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->size(), c.size);
        EXPECT_EQ(copy->pos(), c.copyAt);
    }
}

// The click acts on the tile's current microphone state: an open one sends 020200, a closed one
// 020201. Of the two clicks only the invitation gives a tip, and only while the local user's role
// allows it.
TEST_F(RoomInviteTest, ATilesMicrophoneMutesOrInvitesAndOnlyAManagerIsTold)
{
    Ctrl(2)->SetOpenMic(true);
    room->slotLayoutMicClick(Ctrl(2));
    Ctrl(3)->SetOpenMic(false);
    room->slotLayoutMicClick(Ctrl(3));
    EXPECT_EQ(Events("020200"), 1);
    EXPECT_EQ(Events("020201"), 1);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("已发出邀请发言请求")});

    // The tip of the first half is dropped here, otherwise the empty check below would find it.
    // The event counts are not reset, which is why 020201 is expected to reach 2.
    TipHook::Clear();
    // The role is changed on the local user's own tile; tile 3 stays muted, so the same click
    // takes the same branch as before.
    hub->GetMyVideoCtrl()->SetRole(3);
    room->slotLayoutMicClick(Ctrl(3));
    EXPECT_EQ(Events("020201"), 2);
    EXPECT_TRUE(Tips().isEmpty()) << "an attendee's request goes without a tip";
}

TEST_F(RoomInviteTest, TheHandUpButtonLeadsToTheRequests)
{
    // Shown by hand, since no raised hand arrives in this test and the check below needs a visible
    // button to see it go.
    MeetingRoomDialogTestAccess::HandUpNotice(*room)->show();
    MeetingRoomDialogTestAccess::HandUpNotice(*room)->click();
    EXPECT_FALSE(MeetingRoomDialogTestAccess::HandUpNotice(*room)->isVisible());
    // The stored style, the visible page and the checked tab have to agree on the requests;
    // changing one alone would leave the panel contradicting itself.
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 2);
    EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).stackedWidgetAllAttendee->currentIndex(), 2);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).pushButtonApply->isChecked());
}

} // namespace

namespace {

TEST_F(RoomInviteTest, ABoardShareOfAKnownParticipantIsToldAndAnUnknownOneIgnored)
{
    // The share status lives in a singleton that outlasts the test, so it is set at the start and
    // put back at the end.
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    auto post = [this](const CCustomerInfo& sharer) {
        auto* record = new stMsgContent;
        // The record travels as an integer in the message's first parameter, so it has to live on
        // the heap: the handler may read it after this lambda's locals are gone. The test keeps no
        // pointer to it after Post.
        record->acting = sharer;
        Post(WM_SHARE_BOARD_BROADCAST, reinterpret_cast<uintptr_t>(record), 0);
    };
    // The unknown sharer goes first, while the status is still NoShare; after the known one, an
    // ignored message could not be told from a handled one.
    post(Other(9).customer);
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_TRUE(Tips().isEmpty());
    post(Other(2).customer);
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::ShareWhiteboard);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("P2 正在共享白板")});
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
}

TEST_F(RoomInviteTest, TheDiscussionAuthorityIsKeptFromAnObjectOnly)
{
    room->OnGroupDiscussionAuth(QStringLiteral(R"({"auth":"VIEWER","discuss_status":2,"max_grs":8})"));
    EXPECT_EQ(MeetingRoomDialogTestAccess::DiscussAuthRecord(*room).auth, QStringLiteral("VIEWER"));
    EXPECT_EQ(MeetingRoomDialogTestAccess::DiscussAuthRecord(*room).discuss_status, 2);
    EXPECT_EQ(MeetingRoomDialogTestAccess::DiscussAuthRecord(*room).max_grs, 8);
    // Two different refusals: the first text doesn't parse at all, the second is valid JSON but an
    // array. Neither may touch the record kept from the first call.
    room->OnGroupDiscussionAuth(QStringLiteral("not json"));
    room->OnGroupDiscussionAuth(QStringLiteral("[1]"));
    EXPECT_EQ(MeetingRoomDialogTestAccess::DiscussAuthRecord(*room).auth, QStringLiteral("VIEWER"));
    // A later object replaces the fields it carries and leaves the others, so the 8 from the first
    // call is still there.
    room->OnGroupDiscussionAuth(QStringLiteral(R"({"auth":"HOST","discuss_status":1})"));
    EXPECT_EQ(MeetingRoomDialogTestAccess::DiscussAuthRecord(*room).auth, QStringLiteral("HOST"));
    EXPECT_EQ(MeetingRoomDialogTestAccess::DiscussAuthRecord(*room).max_grs, 8) << "no max_grs keeps the number";
}

} // namespace

namespace {

// The room's invitation is the in-meeting text (no meeting time line), stands
// above a running share like the room's other pop-ups, and goes with the room.
TEST_F(RoomInviteTest, TheInvitationIsTheMeetingsTextAndStandsAboveAShare)
{
    room->GetShortInviteUrl();
    room->slotToolbarInviteClicked(false);
    QPointer<MainUIMeetingShareDlg> dialog = MeetingRoomDialogTestAccess::Invite(*room).Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->ShareContent().contains(QStringLiteral("会议时间"))) << "the main window's text";
    EXPECT_EQ(dialog->parentWidget(), room.get());

    // With a share the dialog loses its parent and gains the stay-on-top flag; without one both
    // are undone. The second row runs on the dialog the first one detached, so it tests the way
    // back.
    const struct {
        ShareManager::ShareStatus status;
        bool aboveShare;
    } cases[] = {{ShareManager::ShareWhiteboard, true}, {ShareManager::NoShare, false}};
    for (const auto& c : cases) {
        ShareManager::GetInstance().SetShareStatus(c.status);
        // The dialog is already open here. Each click places it anew for the current share status.
        room->slotToolbarInviteClicked(false);
        EXPECT_TRUE(dialog->isVisible()) << c.status;
        EXPECT_EQ(dialog->parentWidget() == nullptr, c.aboveShare) << c.status;
        EXPECT_EQ(bool(dialog->windowFlags() & Qt::WindowStaysOnTopHint), c.aboveShare) << c.status;
    }

    // The loop ended without a share and so with the room as parent; the dialog has to be detached
    // again for the next check.
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
    room->slotToolbarInviteClicked(false);
    // This is what gives the check below its meaning: Qt deletes child widgets with their parent,
    // but a dialog without one has to be deleted by the room itself.
    ASSERT_EQ(dialog->parentWidget(), nullptr);
    room.reset();
    // QPointer turns null when its object is destroyed, so it can be asked after the room is gone.
    EXPECT_TRUE(dialog.isNull()) << "a dialog set above a share outlives the room";
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
}

} // namespace

namespace {

// The companion's contact picker gets the companion's own open id and every
// other participant's, through the segment the companion reads; a full meeting
// only tells.
TEST_F(RoomInviteTest, TheCompanionsPickerGetsEveryOpenIdUnlessTheMeetingIsFull)
{
    CGlobal::Instance().m_strKochatOpenId = "own";
    for (int i = 1; i <= 3; ++i)
        Ctrl(i)->m_strOpenId = "o" + std::to_string(i);
    // The test plays the companion. Its receiver and event exist before the first click, so a
    // request sent by mistake in the full meeting would be noticed.
    platform::TextSegmentReceiver companion(g_qstrShmKolo2Meeting,
                                            QLatin1String(CProcessHelper::kOutEvent), [](const QString&) {});
    ASSERT_TRUE(companion.createEvent());

    // Capacity equal to the number of attendees already counts as full.
    signal->m_iRightCapacity = hub->GetAttendeeCount();
    // With true the click asks the companion's picker, where false opens the room's own dialog.
    room->slotToolbarInviteClicked(true);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("当前会议已达到最大会议容量")});
    // Nothing may arrive: a short bounded look.
    EXPECT_FALSE(companion.wait(300)) << "a full meeting still asked the companion";

    TipHook::Clear();
    signal->m_iRightCapacity = 300;
    room->slotToolbarInviteClicked(true);
    EXPECT_TRUE(Tips().isEmpty());
    // Asserted, since the read below needs a request to have arrived.
    ASSERT_TRUE(companion.wait(5000));
    QString text;
    ASSERT_EQ(companion.read(text), platform::TextSegmentReceiver::Read::Text);
    ASSERT_TRUE(text.startsWith(QStringLiteral("kolo_select_persons;"))) << text.toStdString();
    const QJsonArray ids = QJsonDocument::fromJson(text.mid(20).toUtf8()).array();
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(ids[0].toString(), QStringLiteral("own")) << "the companion's own id first";
    QStringList rest;
    for (int i = 1; i < ids.size(); ++i)
        rest << ids[i].toString();
    // Only the own id has a fixed place; the order of the others is left open, so they are sorted
    // before comparing.
    rest.sort();
    EXPECT_EQ(rest, (QStringList{"o1", "o2", "o3"}));
    // The open id belongs to a process-wide object and would reach later tests.
    CGlobal::Instance().m_strKochatOpenId.clear();
    signal->m_iRightCapacity = 0;
}

} // namespace

namespace {

// The invitation link carries the meeting's password: a change or a cancel
// rebuilds it and asks for its short form again.
TEST_F(RoomInviteTest, APasswordChangeRebuildsTheInvitationLink)
{
    signal->Guarded([this] { signal->m_strMeetingPwd = "1234"; });
    room->GetShortInviteUrl();
    // The closing & pins the whole value, since the title follows the password: 1234 can't match a
    // longer password, and the cancelled one is looked for as "&pwd=&".
    ASSERT_TRUE(MeetingRoomDialogTestAccess::Invite(*room).LongUrl().contains(QStringLiteral("&pwd=1234&")));
    const struct {
        int msg;
        const char* password;
    } cases[] = {{WM_SINGAL_MODIFY_MEETING_PWD, "5678"}, {WM_SINGAL_CANCEL_MEETING_PWD, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        // The signalling side holds the new password before the message is posted, and the record
        // carries the same value.
        signal->Guarded([&] { signal->m_strMeetingPwd = c.password; });
        // Counted before each message, so that exactly one new request per change is proved, not
        // just that some request exists.
        const size_t asked = adapter.shortUrls.size();
        auto* record = new stMsgContent;
        record->acting = Other(1).customer;
        record->new_password = c.password;
        Post(c.msg, reinterpret_cast<uintptr_t>(record), 0);
        EXPECT_TRUE(MeetingRoomDialogTestAccess::Invite(*room).LongUrl().contains(QStringLiteral("&pwd=%1&").arg(QString::fromUtf8(c.password))))
            << MeetingRoomDialogTestAccess::Invite(*room).LongUrl().toStdString();
        ASSERT_EQ(adapter.shortUrls.size(), asked + 1) << "the short link is not asked again";
        EXPECT_EQ(adapter.shortUrls.back().first, MeetingRoomDialogTestAccess::Invite(*room).LongUrl().toStdString());
    }
}

} // namespace
