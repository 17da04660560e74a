// The invitation on its own: a plain widget in place of the room, a
// recording host, the real signalling over its recording adapter.
#include "roominvite.h"

#include "controllerfixture.h"
#include "dlgtormsgbox.h"
#include "mainui/mainuimeetingsharedlg.h"
#include "qglobaldata.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the room that RoomInvite talks to. The getters answer from public fields, which a
// test may change between two calls, and the actions add a word to one shared list, so a test can
// compare their order as well as their presence.
class RecordingInviteHost : public RoomInviteHost {
public:
    QString MeetingNumber() const override { return number; }
    QString ChangedTheme() const override { return theme; }
    void AttachPopupToShare(QWidget* popup) override
    {
        calls.push_back("attach");
        attached = popup;
    }
    void HideToolTip() override { calls.push_back("hide tip"); }
    void UncheckInviteButton() override { calls.push_back("uncheck"); }
    void MakeRoomForPicker() override { calls.push_back("make room"); }
    std::string DiscussionGroupId() const override { return groupId; }

    QString number = QStringLiteral("987000001");
    QString theme;
    std::string groupId;
    QWidget* attached = nullptr;
    std::vector<std::string> calls;
};

// Builds one RoomInvite over a bare widget for each test. The base fixture's SetUp has to run
// first, because signal is used right after it.
class RoomInviteConcernTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        TipHook::Clear();
        // "Weekly" is the theme the signalling knows. The link and the dialog use it as long as
        // the host's ChangedTheme() is empty, which is how the fixture starts.
        signal->Guarded([this] {
            signal->m_strMeetingPwd = "1234";
            signal->m_cur_meeting_info.meeting_theme = "Weekly";
        });
        // RoomInvite takes ownership of the host, so the raw pointer is taken before the move. The
        // tests reach the host through it only while the invitation still holds it.
        auto owned = std::make_unique<RecordingInviteHost>();
        host = owned.get();
        room = std::make_unique<QWidget>();
        invite = new RoomInvite(room.get(), std::move(owned));
    }
    void TearDown() override
    {
        room.reset();
        TipHook::Clear();
        ControllerTest::TearDown();
    }
    // Plays the short link's arrival in two steps. The callback hands the URL to the signalling,
    // then the row for WM_GET_SHORT_URL is run directly, with no event loop. The payload carries
    // two zeros, so the handler has to get the URL from the signalling and not from the message.
    void AnswerShortUrl(const char* url)
    {
        MTGShortUrl answer{};
        std::strcpy(answer.short_url, url);
        static_cast<IMTGSignalCallback*>(signal)->OnGetShortUrl(&answer);
        for (const RoomInvite::Row& row : RoomInvite::MessageRows())
            if (row.first == WM_GET_SHORT_URL)
                row.second(*invite, KoMsgPayload::Adopt(WM_GET_SHORT_URL, 0, 0));
    }

    std::unique_ptr<QWidget> room;
    RecordingInviteHost* host = nullptr;
    RoomInvite* invite = nullptr;
};

TEST_F(RoomInviteConcernTest, TheLinkTakesTheRoomsNumberAndAThemeChangedInTheMeeting)
{
    // An empty changed theme falls back to the signalling's "Weekly". "New plan" wins over it and
    // is percent-encoded, so its space appears as %20 in the link.
    const struct {
        const char* changed;
        const char* title;
    } cases[] = {{"", "&title=Weekly"}, {"New plan", "&title=New%20plan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changed);
        host->theme = QString::fromUtf8(c.changed);
        // The adapter keeps its requests from case to case, so the check counts from here: the
        // second case still finds the first one's request in the list.
        const size_t asked = adapter.shortUrls.size();
        invite->BuildLinks();
        const QString link = invite->LongUrl();
        // The closing & belongs to the check: without it a longer number that merely begins with
        // 987000001 would pass too.
        EXPECT_TRUE(link.contains(QStringLiteral("?meetingId=987000001&"))) << link.toStdString();
        EXPECT_TRUE(link.contains(QStringLiteral("&pwd=1234&"))) << link.toStdString();
        EXPECT_TRUE(link.endsWith(QString::fromUtf8(c.title))) << link.toStdString();
        ASSERT_EQ(adapter.shortUrls.size(), asked + 1) << "every build asks for the short form";
        EXPECT_EQ(adapter.shortUrls.back().first, link.toStdString());
        EXPECT_EQ(invite->Url(), link) << "no short link yet";
    }
}

TEST_F(RoomInviteConcernTest, TheShortLinkReplacesTheLongOneAlsoInAnOpenDialog)
{
    invite->BuildLinks();
    invite->ShowDialog();
    ASSERT_NE(invite->Dialog(), nullptr);
    EXPECT_EQ(invite->Url(), invite->LongUrl());
    EXPECT_FALSE(invite->Dialog()->ShareContent().contains(QStringLiteral("https://s/abc")));

    // ShowDialog is not called again after this, so the new text can only come from the message
    // handler updating the dialog that is already open.
    AnswerShortUrl("https://s/abc");
    EXPECT_EQ(invite->Url(), QStringLiteral("https://s/abc"));
    EXPECT_TRUE(invite->Dialog()->ShareContent().contains(QStringLiteral("https://s/abc")));
    EXPECT_FALSE(invite->LongUrl().isEmpty()) << "the long link is kept";
}

TEST_F(RoomInviteConcernTest, TheDialogIsMadeOnceOverTheRoomAndGoesWhenTheRoomLeaves)
{
    invite->ShowDialog();
    // A QPointer turns null when its object is destroyed. That lets the checks below tell a dialog
    // that is only hidden, still non-null after HideDialog, from one that is gone after
    // DeleteDialog.
    QPointer<MainUIMeetingShareDlg> dialog = invite->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), room.get());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(host->attached, dialog.data());
    EXPECT_EQ(host->calls, (std::vector<std::string>{"hide tip", "attach", "uncheck"}));
    EXPECT_TRUE(dialog->ShareContent().contains(QStringLiteral("Weekly")));

    // Cleared so that the next comparison sees the second show alone. It expects the same three
    // calls again: reusing the dialog does not skip the steps towards the room.
    host->calls.clear();
    invite->ShowDialog();
    EXPECT_EQ(invite->Dialog(), dialog.data()) << "one dialog per room";
    EXPECT_EQ(host->calls, (std::vector<std::string>{"hide tip", "attach", "uncheck"}));

    invite->HideDialog();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_FALSE(dialog.isNull()) << "hidden at the leave, kept until the RTC room is left";
    invite->DeleteDialog();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(invite->Dialog(), nullptr);
    invite->HideDialog(); // nothing left to hide
}

TEST_F(RoomInviteConcernTest, ANewPasswordReachesTheOpenDialogAndTheLink)
{
    invite->ShowDialog();
    // Looks for the password together with its label and the closing tag, so "1234" has to be the
    // whole value and not the start of a longer one.
    const auto shown = [this](const char* password) {
        // The dialog names a meeting without a password "无".
        const QString text = *password ? QString::fromUtf8(password) : QStringLiteral("无");
        return invite->Dialog()->ShareContent().contains(QStringLiteral("入会密码：%1</p>").arg(text));
    };
    ASSERT_TRUE(shown("1234"));
    const struct {
        const char* password;
    } cases[] = {{"5678"}, {""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        // The signalling gets the new password before ApplyPassword is called with the same value,
        // so both sources agree while the link and the dialog are rebuilt. For the empty password
        // the link keeps its parameter with no value, "&pwd=&".
        signal->Guarded([&] { signal->m_strMeetingPwd = c.password; });
        const size_t asked = adapter.shortUrls.size();
        invite->ApplyPassword(QString::fromUtf8(c.password));
        EXPECT_EQ(invite->Password(), QString::fromUtf8(c.password));
        EXPECT_TRUE(invite->LongUrl().contains(QStringLiteral("&pwd=%1&").arg(QString::fromUtf8(c.password))));
        EXPECT_EQ(adapter.shortUrls.size(), asked + 1);
        EXPECT_TRUE(shown(c.password)) << "the open dialog shows a password the meeting no longer has";
    }
}

// A picker that goes out is read back from the companion's segment by the
// room's own test; the segment is one per build tree, so this one sends
// nothing into it.
TEST_F(RoomInviteConcernTest, AFullMeetingOnlyTellsAndTheRoomStaysAsItIs)
{
    QGlobalData* hub = QGlobalData::Instance();
    for (int over : {0, 1}) {
        SCOPED_TRACE(over);
        TipHook::Clear();
        host->calls.clear();
        // Tries both sides of the limit. With N attendees the capacity is N for over 0 and N - 1
        // for over 1, so a meeting that is exactly full is refused just like one already beyond
        // its capacity.
        signal->m_iRightCapacity = hub->GetAttendeeCount() - over;
        invite->PickContacts();
        EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("当前会议已达到最大会议容量")});
        EXPECT_TRUE(host->calls.empty()) << "the room steps aside only for a picker that opens";
    }
    // The capacity lives in the signalling object, so it is put back to 0 for whatever uses that
    // object next.
    signal->m_iRightCapacity = 0;
}

} // namespace

namespace {

// The help box inside a discussion group: the answer decides whether the
// request goes, and it goes with the group the room sits in.
TEST_F(RoomInviteConcernTest, TheHelpBoxSendsTheRequestForTheRoomsGroupOnlyWhenTheHostIsInvited)
{
    QGlobalData* hub = QGlobalData::Instance();
    hub->CreateMyVideoCtrl();
    hub->GetMyVideoCtrl()->SetUserId("me-help");
    host->groupId = "group-7";
    room->show();
    // The order matters: cancel goes first and OK last, so the check after the loop finds the
    // group of the request that was really sent.
    const struct {
        const char* button;
        int requests;
    } cases[] = {{"pushButtonCancel", 0}, {"pushButtonOK", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        adapter.events.clear();
        TipHook::Clear();
        // The box waits for its answer: it is given from the event loop.
        QPointer<QWidget> parent;
        // The timer has to be set before AskForHelp, which returns only once the box is answered.
        // The callback finds the box by its text, notes its parent and clicks the button. It runs
        // inside that call, so capturing parent and c by reference holds. If no box came up,
        // parent stays null and the check after the call fails.
        QTimer::singleShot(0, room.get(), [&parent, &c] {
            for (const TipRecord& r : TipHook::Records())
                if (r.text == QStringLiteral("您可邀请主持人加入讨论组为您提供帮助") && r.tip) {
                    parent = r.tip->parentWidget();
                    r.tip->findChild<QAbstractButton*>(QString::fromLatin1(c.button))->click();
                }
        });
        invite->AskForHelp(true);
        EXPECT_EQ(parent.data(), room.get());
        int sent = 0;
        for (const RecordingAdapter::EventCall& e : adapter.events)
            if (e.op == "discuss" && e.code == "050101") {
                ++sent;
                EXPECT_NE(e.param.find("group-7"), std::string::npos) << e.param;
            }
        EXPECT_EQ(sent, c.requests);
        EXPECT_EQ(TipHook::Texts().contains(QStringLiteral("已发送请求帮助")), c.requests == 1);
    }
    EXPECT_EQ(hub->m_qstrHelpGroupID, QStringLiteral("group-7")) << "the request is kept with its group";

    // Withdrawing: the pending request's id goes, no box.
    adapter.events.clear();
    TipHook::Clear();
    // Relies on the request left pending by the OK case above. The single event with code 050100
    // is the withdrawal.
    invite->AskForHelp(false);
    ASSERT_EQ(adapter.events.size(), 1u);
    EXPECT_EQ(adapter.events[0].code, "050100");
    EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("已发送取消请求")});
    // The hub is a shared instance, so the help request is emptied here and does not reach later
    // tests.
    hub->SetHelpRequest(QString(), QString());
}

TEST_F(RoomInviteConcernTest, TheInviteButtonOpensThePickerOrTheDialog)
{
    // With false the dialog is there as soon as the call returns, without the event loop running.
    invite->Open(false);
    EXPECT_NE(invite->Dialog(), nullptr);
}

} // namespace
