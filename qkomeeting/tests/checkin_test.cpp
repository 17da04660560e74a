// The meeting sign-in: the painted list, the status tag, the window's
// handlers of the middle layer's signals, and a sign-in between this client
// and another participant through the local cloud.
#include "meetingroomcheckin.h"

#include "cloudmeetingjoin.h"
#include "controllerfixture.h"
#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "signalattendee.h"
#include "testenv.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>
#include <komeetingdll/sdksignal.h>

#include <localcloud/localcloudscript.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Builds a row for the list tests. The nick doubles as the uuid, so rows with different nicks are
// also different people.
CheckInItemInfo* Entry(const QString& nick, int deviceType = 5, int type = 0)
{
    auto* e = new CheckInItemInfo;
    e->nick = nick;
    e->time = QStringLiteral("10:00:00");
    e->deviceType = deviceType;
    e->type = type;
    e->uuid = nick;
    return e;
}

// Builds the JSON of one entry. Extra members go in right before the closing brace, so they have
// to start with their own comma. The three values are filled in one pass, so a percent sign in one
// is not taken for a place mark.
QString EntryText(const char* uuid, const char* nick, const char* extra = "")
{
    return QString::fromUtf8(R"({"uuid":"%1","nick":"%2","contact":"c","time":1704412805000%3})")
        .arg(QString::fromUtf8(uuid), QString::fromUtf8(nick), QString::fromUtf8(extra));
}

} // namespace

TEST(CheckInRulesTest, DeviceIconsByTypeAndDevice)
{
    using checkin::DeviceIcon;
    // Type 1 decides before the device does: device 2 alone is a phone, but with type 1 it shows
    // the screen icon. Device numbers without an icon of their own, such as 0 and 9, fall to Web.
    const struct {
        int type, device;
        DeviceIcon icon;
    } cases[] = {
        {1, 5, DeviceIcon::Screen}, {1, 2, DeviceIcon::Screen}, {0, 1, DeviceIcon::TV},   {0, 8, DeviceIcon::TV},
        {0, 3, DeviceIcon::PC},     {0, 5, DeviceIcon::PC},     {0, 30, DeviceIcon::PC},  {0, 50, DeviceIcon::PC},
        {0, 2, DeviceIcon::Phone},  {0, 4, DeviceIcon::Phone},  {0, 40, DeviceIcon::Phone}, {0, 9, DeviceIcon::Web},
        {0, 0, DeviceIcon::Web},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkin::IconFor(c.type, c.device), c.icon) << c.type << "/" << c.device;
}

TEST(CheckInRulesTest, EntriesReadTheirKeysAndDefaults)
{
    // One item is reused for all the parses, so a value left over from an earlier entry would
    // show: the device type must go from 2 back to the default 5, and the nick must end up empty.
    CheckInItemInfo item;
    ASSERT_TRUE(checkin::ParseEntry(EntryText("u1", "甲", R"(,"device_type":2,"type":1)"), item, 5));
    EXPECT_EQ(item.nick, QString::fromUtf8("甲"));
    EXPECT_EQ(item.deviceType, 2);
    EXPECT_EQ(item.type, 1);
    // The time is shown in the local time zone, so the expected text is worked out the same way
    // instead of being written down.
    EXPECT_EQ(item.time, QDateTime::fromMSecsSinceEpoch(1704412805000).toString("hh:mm:ss"));
    ASSERT_TRUE(checkin::ParseEntry(EntryText("u1", "甲"), item, 5));
    EXPECT_EQ(item.deviceType, 5) << "the answer's entry defaults to a PC";
    EXPECT_FALSE(checkin::ParseEntry("{not json", item, 5));
    EXPECT_TRUE(checkin::ParseEntry("[1,2]", item, 5)) << "JSON that is no object reads as empty";
    EXPECT_TRUE(item.nick.isEmpty());

    // Roles 1 and 2 have fixed wordings that ignore the name; any other role, 3 here, puts the
    // name into the notice.
    EXPECT_EQ(checkin::FinishNotice(1, "x"), QString::fromUtf8("签到已被主持人结束"));
    EXPECT_EQ(checkin::FinishNotice(2, "x"), QString::fromUtf8("签到已被管理员结束"));
    EXPECT_EQ(checkin::FinishNotice(3, QString::fromUtf8("小王")), QString::fromUtf8("签到已被小王结束"));
}

TEST(CheckInListTest, ThumbAndScrollFollowTheRows)
{
    MeetingRoomCheckInList list(nullptr);
    list.resize(520, 371);
    for (int i = 0; i < 5; ++i)
        list.AddItem(Entry(QString("p%1").arg(i)));
    // The thumb's height is the view's height squared over the rows' height, with rows of 45
    // pixels. Five rows are 225 high, which gives 371 * 371 / 225 = 611. A value above the view's
    // own height means there is nothing to scroll.
    EXPECT_GT(list.ScrollbarHeight(), 371) << "five rows fit: no thumb";
    list.ScrollBy(-100);
    EXPECT_EQ(list.ScrollPos(), 0) << "a list shorter than the view cannot scroll";

    for (int i = 5; i < 20; ++i)
        list.AddItem(Entry(QString("p%1").arg(i)));
    // Twenty rows are 900 high: 371 * 371 / 900 = 152.9, cut to 152.
    EXPECT_EQ(list.ScrollbarHeight(), 152);
    // The thumb's rectangle is recorded while painting, so the list is painted before it is read.
    // The thumb is 6 wide and sits at the right edge, 520 - 6 = 514.
    list.grab();
    EXPECT_EQ(list.ScrollbarRect(), QRect(514, 0, 6, 152));
    list.ScrollTo(10000);
    // The last position puts the end of the rows at the bottom of the view: 20 * 45 - 371 = 529.
    EXPECT_EQ(list.ScrollPos(), 529);
    list.ScrollTo(-5);
    EXPECT_EQ(list.ScrollPos(), 0);
    QWheelEvent notch(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&list, &notch);
    EXPECT_EQ(list.ScrollPos(), 15) << "one notch moves 15 pixels";

    // Only the rows that meet the view are painted.
    list.ScrollTo(100);
    // Rows 0 and 1 end at 90, above the position of 100. Row 2 starts at 90 and so sticks out 10
    // pixels above the view. The view ends at 471, inside row 10, so nine rows meet it.
    list.grab();
    EXPECT_EQ(list.ShownItems().first()->nick, QStringLiteral("p2"));
    EXPECT_EQ(list.ShownItems().first()->rect.top(), 2 * 45 - 100);
    EXPECT_LE(list.ShownItems().size(), 10);

    // Emptying has to reset the position as well, or the next, shorter list would start scrolled
    // out of view. The thumb's rectangle goes with the next painting.
    list.ClearItems();
    EXPECT_EQ(list.ScrollPos(), 0);
    EXPECT_GT(list.ScrollbarHeight(), 371);
    list.grab();
    EXPECT_TRUE(list.ScrollbarRect().isNull());
}

TEST(CheckInListTest, LongNamesEndInDots)
{
    MeetingRoomCheckInList list(nullptr);
    // The limit comes from the list itself, so the short and the long name are measured against
    // the room a row really has.
    const int limit = list.NameLimit();
    EXPECT_EQ(list.ShownName(QStringLiteral("Ann"), limit), QStringLiteral("Ann"));
    const QString longName(200, QLatin1Char('W'));
    const QString shown = list.ShownName(longName, limit);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
    EXPECT_LT(shown.size(), longName.size());
}

TEST(CheckInTagTest, SigningInNarrowsTheTagOnce)
{
    km::test::TempHome home;
    QGlobalData* hub = QGlobalData::Instance();
    // Whether the local user has signed in is kept in the shared hub, so the test sets its own
    // start.
    hub->m_bLocalSignedIn = false;
    QWidget room;
    MeetingRoomScreenTag tag(&room);
    // The tag is a child, and isVisible is true for a child only while its parent is visible as
    // well.
    room.show();
    QSignalSpy width(hub, &QGlobalData::sigSignInTagWidthChange);
    QSignalSpy click(&tag, &MeetingRoomScreenTag::sigClickSignInTag);
    tag.show();
    tag.grab();
    EXPECT_EQ(tag.width(), 198);
    // The answer to the own sign-in sets the shared flag even with an empty text, and the next
    // painting uses the narrower width.
    emit SDKSignal::GetInstance()->sigSignInUpdateResp(QString());
    EXPECT_TRUE(hub->m_bLocalSignedIn);
    tag.grab();
    EXPECT_EQ(tag.width(), 185);
    // Painted once more in the same state: the width signal must come when the width changes and
    // not with every painting.
    tag.grab();
    EXPECT_EQ(width.count(), 1);
    // The tag reacts to the right button too.
    QTest::mouseClick(&tag, Qt::RightButton);
    EXPECT_EQ(click.count(), 1);
    emit SDKSignal::GetInstance()->sigFinishSignIn(3);
    EXPECT_TRUE(tag.isVisible()) << "a failed finish changes nothing";
    // Code 0 means the finish worked, so the tag hides and the flag is cleared for the next
    // sign-in.
    emit SDKSignal::GetInstance()->sigFinishSignIn(0);
    EXPECT_FALSE(tag.isVisible());
    EXPECT_FALSE(hub->m_bLocalSignedIn);
}

class CheckInDialogTest : public ::testing::Test {
protected:
    // The dialog is a member and already exists here. The hub's state is shared between tests, so
    // both flags and the own id are set anew for each.
    void SetUp() override
    {
        TipHook::Clear();
        hub = QGlobalData::Instance();
        hub->CreateMyVideoCtrl();
        hub->GetMyVideoCtrl()->SetUserId("me-id");
        hub->m_bLocalSignedIn = false;
        hub->m_bStartCheckIn = true;
    }
    void TearDown() override
    {
        // A box left open by a test would be found by SingleBox in the next one, so it is closed
        // first.
        DlgTORMsgBox::EdnDlgCheckInTip();
        hub->DeleteAllVideoCtrls();
        hub->m_strAStartSignInUserID.clear();
        TipHook::Clear();
    }
    QStringList Nicks() const
    {
        QStringList out;
        for (const CheckInItemInfo* i : dlg.widgetCheckInList->Items())
            out << i->nick;
        return out;
    }
    km::test::TempHome home;
    ClientFixture client;
    QGlobalData* hub = nullptr;
    MeetingRoomCheckInDialog dlg;
};

TEST_F(CheckInDialogTest, EachSignalChangesTheListAsItShould)
{
    SDKSignal* sig = SDKSignal::GetInstance();
    // The launcher counts as signed in, so the notice adds one row, updates the count in the title
    // and tells the local user about the automatic sign-in.
    emit sig->sigLaunchSignIn(EntryText("launcher", "甲"));
    EXPECT_EQ(Nicks(), QStringList{QString::fromUtf8("甲")});
    EXPECT_TRUE(TipTexts().contains(QString::fromUtf8("您已自动签到")));
    EXPECT_EQ(dlg.labelCheckInTitle->text(), QString::fromUtf8("签到 (1人)"));

    emit sig->sigLaunchSignIn("{broken");
    EXPECT_EQ(Nicks().size(), 1) << "a broken text changes nothing";

    emit sig->sigSignInUpdateBroadcast(EntryText("me-id", "me"));
    EXPECT_EQ(Nicks().size(), 1) << "the own entry comes with the answer";
    emit sig->sigSignInUpdateBroadcast(EntryText("other", "乙", R"(,"device_type":2)"));
    // The own entry was skipped in the broadcast and comes in here. Adding it in both places would
    // list the user twice.
    emit sig->sigSignInUpdateResp(EntryText("me-id", "me"));
    // The text says type 0 and device 5, which would be a PC; the handler has to override the type
    // with 1.
    emit sig->sigSignInUpdateEventBroadcast(EntryText("screen", "屏", R"(,"type":0,"device_type":5)"));
    ASSERT_EQ(Nicks().size(), 4);
    const QList<CheckInItemInfo*>& items = dlg.widgetCheckInList->Items();
    EXPECT_EQ(items[2]->deviceType, 5) << "the answer without a device type is a PC";
    EXPECT_EQ(items[3]->type, 1) << "an event notice always shows the screen icon";
    EXPECT_EQ(dlg.labelCheckInTitle->text(), QString::fromUtf8("签到 (4人)"));

    // The whole list replaces what was there and sets the shared state.
    const std::string own = CKoAccountHelper::GetInstance().GetMeetingUserId();
    QSignalSpy tag(hub, &QGlobalData::sigSignInTagWidthChange);
    // The start time is written with a decimal point, as a JSON real, and still has to arrive as
    // the exact 64-bit number of milliseconds.
    const QString list = QString::fromUtf8(R"({"creator_uuid":"%1","sign_code":"123456","sign_short_url":"u",)"
                                           R"("sign_start_time":1704412800000.0,"sign_list":[%2,%3]})")
                             .arg(QString::fromStdString(own), EntryText(own.c_str(), "甲"), EntryText("x", "乙"));
    emit sig->sigSignInListBroadcast(list);
    // Two rows instead of six: the whole list replaces the four that were there.
    EXPECT_EQ(Nicks(), (QStringList{QString::fromUtf8("甲"), QString::fromUtf8("乙")}));
    EXPECT_EQ(hub->m_strSignCode, "123456");
    EXPECT_EQ(hub->m_i64SignStartTime, 1704412800000);
    EXPECT_FALSE(hub->m_bStartCheckIn) << "the local user launched it";
    EXPECT_TRUE(hub->m_bLocalSignedIn);
    EXPECT_EQ(tag.count(), 1);
}

TEST_F(CheckInDialogTest, FinishNoticesFollowTheRoles)
{
    auto* admin = new CVideoCtrl();
    CCustomerInfo who;
    who.customer_id = 42;
    who.device_id = "dev-admin";
    who.device_type = 5;
    // The hub must hold the participant under the id worked out from the customer data, since the
    // finish notice carries that data and no ready id.
    const std::string adminId = CKoAccountHelper::GetInstance().GetMeetingUserId(who);
    admin->SetUserId(adminId);
    admin->SetName(QStringLiteral("Ada"));
    admin->SetRole(2);
    hub->InsertVideoCtrl(adminId, admin);
    // Takes who by reference, so a change to it further down alters who ends the sign-in in the
    // next call.
    auto finish = [&] {
        auto record = std::make_shared<stMsgContent>();
        record->acting = who;
        emit SDKSignal::GetInstance()->sigFinishSignInBroadcast(record);
    };

    // An attendee who did not launch: a tip, and the reminder box closes.
    hub->GetMyVideoCtrl()->SetRole(3);
    // The reminder box is opened first, so that the finish has something to close.
    DlgTORMsgBox::ShowSingleMsgBox("签到提醒", "x", {}, true, "签到", "取消");
    dlg.widgetCheckInList->AddItem(Entry("a"));
    // Shown so that the later check proves the notice hid the window, and not that it was hidden
    // all along.
    dlg.show();
    finish();
    EXPECT_TRUE(TipTexts().contains(QString::fromUtf8("签到已被管理员结束")));
    EXPECT_EQ(DlgTORMsgBox::SingleBox(), nullptr);
    EXPECT_EQ(dlg.widgetCheckInList->Count(), 0);
    EXPECT_FALSE(dlg.isVisible());

    // A host: the box with the same text.
    TipHook::Clear();
    // For role 1 the same notice comes as a box, while the attendee above got a tip.
    hub->GetMyVideoCtrl()->SetRole(1);
    finish();
    ASSERT_NE(DlgTORMsgBox::SingleBox(), nullptr);
    EXPECT_EQ(DlgTORMsgBox::SingleBox()->findChild<QLabel*>("labelTORMsgBoxInfo")->text(),
              QString::fromUtf8("签到已被管理员结束"));
    for (const TipRecord& r : TipHook::Records())
        EXPECT_NE(r.opener, QStringLiteral("showTipMeetingRoom")) << "a box, not a tip";

    // Someone unknown: no notice, the state still cleared.
    DlgTORMsgBox::EdnDlgCheckInTip();
    // Given a value first, so that finding it empty afterwards proves the state was cleared.
    hub->m_strAStartSignInUserID = "someone";
    // No participant in the hub has the id made from customer 43, so there is no role to word a
    // notice with.
    who.customer_id = 43;
    finish();
    EXPECT_EQ(DlgTORMsgBox::SingleBox(), nullptr);
    EXPECT_TRUE(hub->m_strAStartSignInUserID.empty());
}

TEST(CheckInRoadTest, ALaunchedCheckInListsTheOthersSignIn)
{
    km::test::TempHome home;
    ClientFixture client;
    TipHook::Clear();
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000294";
    CloudMeetingJoin meeting(script, number, "签到会");
    ASSERT_TRUE(meeting.ok());
    // The other attendee signs in for real and hosts the meeting.
    SignalAttendee other(script.port(), 9002, "dev-other", "丙");
    auto record = script.get("meeting", number);
    ASSERT_TRUE(record);
    (*record)["host_customer_id"] = static_cast<Json::Int64>(other.customer);
    // The changed record is stored before the other attendee joins, so the meeting already names
    // it as host by then.
    ASSERT_TRUE(script.put("meeting", number, *record));
    const std::string gid = "g-" + number;
    other.meetingKey = (*record)["meeting_key"].asString(); // as its lookup hands it
    ASSERT_EQ(other.join(gid), "0");
    QString qnumber = QString::fromStdString(number), name = QString::fromUtf8("甲");
    meeting.Controller()->JoinMeeting(name, qnumber, false, true, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return meeting.Room() && meeting.Room()->inits > 0; }, 15000));
    const std::string customer = CKoAccountHelper::GetInstance().GetCustomerId();
    // The host role can only be handed to a member, so the test waits until the cloud lists this
    // client. Ids are compared as text because the account helper returns a string.
    ASSERT_TRUE(SpinUntil([&] {
        for (const auto& m : script.members(gid))
            if (std::to_string(m["customer_id"].asInt64()) == customer)
                return true;
        return false;
    }, 10000));

    // The other participant hands this client the host role.
    Json::Value hand;
    hand["customer_event"] = "020100";
    hand["target_customer_id"] = static_cast<Json::Int64>(std::stoll(customer));
    hand["target_device_id"] = CKoAccountHelper::GetInstance().DeviceId();
    ASSERT_TRUE(other.send("customer_event", hand));
    // Sending the hand-over does not mean it has taken effect. The launch waits until the cloud's
    // own member list says HOST.
    ASSERT_TRUE(SpinUntil([&] {
        for (const auto& m : script.members(gid))
            if (std::to_string(m["customer_id"].asInt64()) == customer)
                return m["role"].asString() == "HOST";
        return false;
    }, 10000));

    // Built before the launch, so it is there to hear the signals that the launch sets off.
    MeetingRoomCheckInDialog dlg;
    QGlobalData::Instance()->CreateMyVideoCtrl();
    // Marks the place in the other's received events. Taken before the launch, it makes sure that
    // the event is neither missed nor mixed up with an earlier one.
    size_t from = other.mark();
    ASSERT_EQ(CKoSignalHelper::GetInstance().LaunchCheckIn(true, "甲"), 0);
    const Json::Value launched = other.waitEvent("011901", from);
    const std::string code = launched["sign_code"].asString();
    ASSERT_FALSE(code.empty());
    // The launch answer, then the whole list naming the sign code.
    ASSERT_TRUE(SpinUntil([&] { return QGlobalData::Instance()->m_strSignCode == code; }, 10000));
    ASSERT_EQ(dlg.widgetCheckInList->Count(), 1);
    EXPECT_EQ(dlg.widgetCheckInList->Items()[0]->nick, QString::fromUtf8("甲"));

    Json::Value sign;
    sign["nick"] = "丙";
    sign["contact"] = "13800000003";
    sign["time"] = static_cast<Json::Int64>(1704412805000);
    // The other signs in under the code from its own launch event, which ties the entry to this
    // sign-in.
    sign["sign_code"] = code;
    ASSERT_EQ(other.info("032000", sign), "0");
    ASSERT_TRUE(SpinUntil([&] { return dlg.widgetCheckInList->Count() == 2; }, 10000));
    EXPECT_EQ(dlg.widgetCheckInList->Items()[1]->nick, QString::fromUtf8("丙"));
    EXPECT_EQ(dlg.labelCheckInTitle->text(), QString::fromUtf8("签到 (2人)"));

    // Ending it: the cloud tells the other, the list empties.
    from = other.mark();
    // Finishing opens a modal box, which would hold up the test while it waits for an answer. The
    // answerer has to be in place before the call; it also keeps the texts it saw.
    ModalAnswerer answer("DlgTORMsgBox", 1);
    ASSERT_EQ(CKoSignalHelper::GetInstance().FinishCheckIn(), 0);
    other.waitEvent("011900", from);
    ASSERT_TRUE(SpinUntil([&] { return dlg.widgetCheckInList->Count() == 0; }, 10000));
    EXPECT_TRUE(answer.texts.contains(QString::fromUtf8("签到已结束")));
    TipHook::Clear();
}

// The dialog's form lives inside the dialog: building it shows no window.
TEST_F(CheckInDialogTest, FormStaysInsideTheDialog)
{
    // window() gives the top-level window a widget belongs to. A form built without its parent
    // would be its own window and could appear separately.
    EXPECT_EQ(dlg.frameCheckIn->window(), &dlg);
    EXPECT_FALSE(dlg.frameCheckIn->isVisible());
}

namespace {

// Over a shared desktop the window stays on top; without one it has its own
// flags back, and shows either way.
TEST_F(CheckInDialogTest, StaysOnTopOnlyOverADesktopLikeShare)
{
    // Whole-screen and capture-device shares put the window on top, the others do not. The first
    // three rows alternate, so the flag is seen to be set, cleared and set again on the same
    // window.
    const struct {
        ShareManager::ShareStatus status;
        bool onTop;
    } cases[] = {
        {ShareManager::ShareScreen, true},      {ShareManager::NoShare, false},
        {ShareManager::ShareCaptureDevice, true}, {ShareManager::ShareWindow, false},
        {ShareManager::ShareWhiteboard, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status));
        ShareManager::GetInstance().SetShareStatus(c.status);
        // The flag is chosen when the window is shown, so it is hidden and shown again for each
        // status.
        dlg.hide();
        dlg.show();
        QCoreApplication::processEvents();
        // Qt hides a widget when its window flags change, so the dialog has to show itself again
        // after switching them.
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.onTop);
    }
    // The share status belongs to the whole process and would otherwise carry over into later
    // tests.
    ShareManager::GetInstance().Reset();
}

} // namespace
