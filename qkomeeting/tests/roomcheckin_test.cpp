// The room's sign-in on its own: a plain video area and a recording host in
// place of the meeting.
#include "roomcheckin.h"

#include "dlgtormsgbox.h"
#include "meetingroomcheckin.h"
#include "qglobaldata.h"

#include <komeetingdll/sdksignal.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks when the sign-in tag shows, how it is placed over the video and what a press on it leads
// to. A recording host supplies the sign-in state and notes each code sent, window opened and
// layout asked for; RoomCheckIn takes it over while the fixture keeps a raw pointer. Signals and
// question boxes are process-wide, so boxes are closed before and after each test.
class RecordingHost : public RoomCheckInHost {
public:
    // Hands out a copy of the state as it is at the call, so a test can change `state` between a
    // press and its answer.
    State CheckInState() const override { return state; }
    void SendCheckIn(const std::string& code, const std::string& name) override { sent.emplace_back(code, name); }
    void OpenCheckInWindow() override { ++windows; }
    void LayOutTags() override { ++layouts; }

    State state;
    std::vector<std::pair<std::string, std::string>> sent;
    int windows = 0;
    int layouts = 0;
};

class RoomCheckInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DlgTORMsgBox::CloseAll();
        area.resize(640, 360);
        // The area has to be shown, since a tag inside a hidden parent would report itself as not
        // visible whatever RoomCheckIn did.
        area.show();
        auto owned = std::make_unique<RecordingHost>();
        host = owned.get();
        checkIn = std::make_unique<RoomCheckIn>(&area, std::move(owned));
    }
    void TearDown() override
    {
        checkIn.reset();
        DlgTORMsgBox::CloseAll();
    }
    // Clicks the centre of whichever tag is set, the made one or one handed in; there has to be
    // one.
    void Press() { QTest::mouseClick(checkIn->Tag(), Qt::LeftButton); }

    QWidget area;
    RecordingHost* host = nullptr;
    std::unique_ptr<RoomCheckIn> checkIn;
};

TEST_F(RoomCheckInTest, TheTagWaitsHiddenInTheVideoAreaUntilASignInStarts)
{
    MeetingRoomScreenTag* tag = checkIn->SignInTag();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->parentWidget(), &area);
    EXPECT_FALSE(tag->isVisible());

    // Until the room listens, a launch says nothing to the tag.
    emit SDKSignal::GetInstance()->sigLanuchSignInBroadcast(QStringLiteral("{}"));
    EXPECT_FALSE(tag->isVisible());
    EXPECT_EQ(host->layouts, 0);

    checkIn->ListenToSignIn();
    checkIn->ListenToSignIn(); // made once: one answer per signal
    emit SDKSignal::GetInstance()->sigLanuchSignInBroadcast(QStringLiteral("{}"));
    EXPECT_TRUE(tag->isVisible());
    // Still 1 after two ListenToSignIn calls: a second connection would have made it 2.
    EXPECT_EQ(host->layouts, 1);
    emit QGlobalData::Instance()->sigSigninStatusChange();
    // A status change alone also asks for a new layout.
    EXPECT_EQ(host->layouts, 2);

    checkIn->HideTag();
    EXPECT_FALSE(tag->isVisible());
    // The list of a sign-in running at the join brings it up without listening.
    emit SDKSignal::GetInstance()->sigSignInListBroadcast(QStringLiteral("[]"));
    EXPECT_TRUE(tag->isVisible());
    // From 2 to 3: the hide and the list together ask for one layout.
    EXPECT_EQ(host->layouts, 3);
}

TEST_F(RoomCheckInTest, ATagHandedInStandsOverTheVideoAsTheAreasChild)
{
    EXPECT_TRUE(checkIn->Tag()->testAttribute(Qt::WA_TranslucentBackground)) << "the made tag too";
    // A tag that stood as a window of its own (the tags float during a share).
    QWidget tag(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    tag.resize(198, 32);
    checkIn->SetTag(&tag);
    EXPECT_EQ(checkIn->Tag(), &tag);
    EXPECT_EQ(tag.parentWidget(), &area);
    // The Dialog flag made it a window; as a child of the area it must lose that while the
    // frameless and on-top flags checked below remain.
    EXPECT_FALSE(tag.isWindow());
    EXPECT_TRUE(tag.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(tag.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(tag.testAttribute(Qt::WA_TranslucentBackground));
    // Tag() returns any widget that was set, SignInTag() only one of the sign-in type.
    EXPECT_EQ(checkIn->SignInTag(), nullptr) << "a stand-in is no sign-in tag";

    // Having no tag is a valid state. It also makes checkIn let go of a tag that lives on this
    // test's stack.
    checkIn->SetTag(nullptr);
    EXPECT_EQ(checkIn->Tag(), nullptr);
    // A Qt parent deletes its children, so the stack object is taken out of the area before it
    // goes.
    tag.setParent(nullptr);
}

TEST_F(RoomCheckInTest, APressOnTheTagSignsInOrOpensTheWindowByTheState)
{
    struct Case {
        const char* name;
        bool signedIn;
        bool mayOpen;
        const char* button; // the reminder's button pressed, or none
        int sent;
        int windows;
    };
    // The first row may open the window but is not signed in, and still expects one sign-in and no
    // window: being signed in is decided before the right to open. The last row has neither
    // outcome, as an attendee who signed in has nothing left to do.
    const Case cases[] = {
        {"not signed in, signs in", false, true, "pushButtonOK", 1, 0},
        {"not signed in, cancels", false, false, "pushButtonCancel", 0, 0},
        {"not signed in, closes", false, false, "pushButtonClose", 0, 0},
        {"signed in, may open", true, true, nullptr, 0, 1},
        {"signed in, an attendee", true, false, nullptr, 0, 0},
    };
    // The host is reset by assignment, not replaced, because checkIn keeps using that same object.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *host = RecordingHost();
        host->state.signedIn = c.signedIn;
        host->state.mayOpenWindow = c.mayOpen;
        host->state.code = "code-1";
        host->state.name = "Lin";
        Press();
        // The press returns while the reminder is still open, so the test can look at it and
        // answer it here.
        DlgTORMsgBox* reminder = DlgTORMsgBox::SingleBox();
        if (c.button) {
            ASSERT_NE(reminder, nullptr);
            EXPECT_TRUE(reminder->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"))
                            ->text()
                            .contains(QString::fromUtf8("请点击下方按钮完成签到")));
            EXPECT_TRUE(host->sent.empty()) << "nothing goes before the answer";
            reminder->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
            // Lets anything the click queued arrive before the counts are read.
            QCoreApplication::processEvents();
        } else {
            // A closed box may still be returned for a while, so a hidden one counts as none.
            EXPECT_TRUE(reminder == nullptr || !reminder->isVisible());
        }
        // Has to stop the test on a mismatch, because sent[0] is read next.
        ASSERT_EQ(static_cast<int>(host->sent.size()), c.sent);
        if (c.sent) {
            EXPECT_EQ(host->sent[0].first, "code-1");
            EXPECT_EQ(host->sent[0].second, "Lin");
        }
        EXPECT_EQ(host->windows, c.windows);
        DlgTORMsgBox::CloseAll();
    }
}

TEST_F(RoomCheckInTest, TheReminderSignsInWithTheCodeRunningWhenItIsAnswered)
{
    host->state.code = "old";
    host->state.name = "Lin";
    Press();
    DlgTORMsgBox* reminder = DlgTORMsgBox::SingleBox();
    ASSERT_NE(reminder, nullptr);
    // A new sign-in started while the box stood open.
    host->state.code = "new";
    // The press saw "old" and the answer comes under "new". Sending "new" shows that the state is
    // read again at the answer and not kept from the press.
    reminder->findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(host->sent.size(), 1u);
    EXPECT_EQ(host->sent[0].first, "new");
}

} // namespace
