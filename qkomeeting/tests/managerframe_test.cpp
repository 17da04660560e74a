// The my-meetings area: past meeting to its detail page and back, deletion
// from there, cancelling an appointment, the fresh fetch before an
// appointment's detail, the 2187 notice, and the edit form; through the
// real web API and the local cloud.
#include "ckosignallistener.h"
#include "controllerfixture.h"
#include "mainui_meeting_schedulemeetingwgt.h"
#include "mainuimeetingappointmeeting.h"
#include "mainuimeetinghistorydetailwgt.h"
#include "mainuimeetinghistorywgt.h"
#include "mainuimeetingmymeetingfrm.h"
#include "mainuimeetingplannedwgt.h"
#include "mainuimymeetingmanagerfrm.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <wire/cloudhttp.h>
#include <localcloud/localcloudscript.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace {

// Each test gets its own signed-in account in a local cloud and a frame built on top of it. The
// tests act through the frame's buttons, slots and signals, then compare three things: which page
// is visible, which tips were recorded, and what the cloud script still holds.
class ManagerFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
        // 100000000 + pid % 900000000 stays within 100000000 to 999999999, so it has nine digits
        // and the phone has eleven. Pid 4321 gives 19100004321. Taking the pid keeps test
        // processes running side by side on different accounts.
        const std::string phone = "19" + std::to_string(100000000 + getpid() % 900000000).substr(0, 9);
        ASSERT_TRUE(SignInForTests(*script, phone, "Framer"));
        // Valid only after the sign-in above. The tests use it as customer_id, so their records
        // belong to this account.
        self = CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
        frame = std::make_unique<MainUiMyMeetingManagerFrm>();
        frame->resize(646, 534);
    }
    void TearDown() override
    {
        // The frame goes first, so no page is alive while the account is signed out. After a
        // failed assertion in SetUp the pointer may still be null, and reset() accepts that.
        frame.reset();
        SignOutForTests();
        TipHook::Clear();
    }
    // An appointment starting tomorrow; its id.
    int AddAppointment(const std::string& theme)
    {
        Json::Value body, reply;
        body["customer_id"] = static_cast<Json::Int64>(self);
        body["theme"] = theme;
        const QDateTime start = QDateTime::currentDateTime().addDays(1);
        body["start_time"] = static_cast<Json::Int64>(start.toMSecsSinceEpoch());
        body["end_time"] = static_cast<Json::Int64>(start.addSecs(3600).toMSecsSinceEpoch());
        body["meeting_id_type"] = 1;
        // Any status but 200 ends in 0, which the callers rule out with ASSERT_GT(id, 0).
        if (localcloud::PostJson("/meeting/addAppointment", body, reply, 15000, localcloud::BearerHeader(CKoAccountHelper::GetInstance().GetAppToken())) != 200)
            return 0;
        // Accepts the answer both wrapped in "data" and bare. A missing appointment_id reads as 0,
        // the same result as a failed request.
        const Json::Value& data = reply.isMember("data") ? reply["data"] : reply;
        return data["appointment_id"].asInt();
    }
    MainUiMeetingMyMeetingFrm* Lists() const { return frame->Lists(); }

    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<localcloud::LocalCloudScript> script;
    std::unique_ptr<MainUiMyMeetingManagerFrm> frame;
    int64_t self = 0;
};

TEST_F(ManagerFrameTest, PastMeetingDetailAndBackAndDelete)
{
    Json::Value h;
    h["id"] = 5;
    h["customer_id"] = static_cast<Json::Int64>(self);
    h["meeting_id"] = "912000555";
    h["theme"] = "Retro";
    // Two hours ago to one hour ago, so the meeting is over by the time the lists are read.
    h["start_time"] = static_cast<Json::Int64>(QDateTime::currentDateTime().addSecs(-7200).toMSecsSinceEpoch());
    h["end_time"] = static_cast<Json::Int64>(QDateTime::currentDateTime().addSecs(-3600).toMSecsSinceEpoch());
    h["summary_url"] = "https://notes.example/5.xlsx";
    Json::Value member;
    member["nickname"] = "Framer";
    h["members"].append(member);
    // Has to be stored before the history page is opened, since the single row expected below
    // comes from it.
    ASSERT_TRUE(script->put("history", "5", h));
    frame->show();
    Lists()->findChild<QPushButton*>(QStringLiteral("meetingsHistoryButton"))->click();
    ASSERT_EQ(Lists()->HistoryRows().size(), 1);

    // The point is in the row's own coordinates. The row is a plain widget, so a real mouse event
    // is sent instead of calling click().
    QTest::mouseClick(Lists()->HistoryRows().at(0), Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    MainUiMeetingHistoryDetailWgt* detail = frame->HistoryDetail();
    EXPECT_TRUE(detail->isVisible());
    EXPECT_FALSE(Lists()->isVisible());
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), QStringLiteral("Retro"));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("typeLabel"))->text(), QStringLiteral("视频会议"));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("attendeeCountLabel"))->text(), QStringLiteral("1人"));
    EXPECT_TRUE(detail->findChild<QPushButton*>(QStringLiteral("pushButtonExport"))->isVisible()) << "its creator";

    detail->findChild<QPushButton*>(QStringLiteral("pushButtonBack"))->click();
    EXPECT_TRUE(Lists()->isVisible());
    EXPECT_FALSE(detail->isVisible());
    // Page 2 is the history page chosen above; going back must not fall to another list.
    EXPECT_EQ(Lists()->CurrentPage(), 2);

    QTest::mouseClick(Lists()->HistoryRows().at(0), Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    // Must exist before the click: click() runs its handler at once, and a modal dialog opened
    // there would hold this thread until something answers it.
    ModalAnswerer answerer("mainui_cancelappointment", 1);
    detail->findChild<QPushButton*>(QStringLiteral("pushButtonDelete"))->click();
    EXPECT_TRUE(Lists()->isVisible());
    EXPECT_TRUE(Lists()->HistoryRows().isEmpty());
    // The row has to vanish from the cloud as well as from the list.
    EXPECT_FALSE(script->get("history", "5").has_value());
}

TEST_F(ManagerFrameTest, CancellingAnAppointmentRemovesItsRow)
{
    const int id = AddAppointment("To cancel");
    ASSERT_GT(id, 0);
    frame->show();
    ASSERT_EQ(Lists()->PlannedRows().size(), 1);
    // Calls the slot that the detail page's delete leads to, without opening that page.
    frame->on_deleteFromScheduleDetail_click(id);
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("取消成功")});
    EXPECT_TRUE(Lists()->PlannedRows().isEmpty());
    EXPECT_FALSE(script->get("appointment", std::to_string(id)).has_value());
    // Tips add up, so the first one is cleared for the second call to be compared alone.
    TipHook::Clear();
    // The same id again: its record is gone, so this call must end in the failure tip.
    frame->on_deleteFromScheduleDetail_click(id);
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("取消失败")});
}

TEST_F(ManagerFrameTest, AppointmentRecordIsFetchedFreshOrTheUserIsTold)
{
    const int id = AddAppointment("Fresh");
    ASSERT_GT(id, 0);
    frame->show();
    // The lists must already hold the entry, because the fresh record is written into it.
    ASSERT_NE(Lists()->GetAppointInfo(id), nullptr);
    struct Case {
        int code;
        QString tip; // empty: fetched
    };
    // The two failures come first and the success last: the checks after the loop rely on the
    // record and the open page that the success leaves behind.
    const Case cases[] = {{10207, QStringLiteral("会议不存在")},
                          {10001, QStringLiteral("获取会议数据失败，请重试")},
                          {0, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TipHook::Clear();
        // Code 0 injects nothing and lets the cloud answer by itself.
        if (c.code) {
            ASSERT_TRUE(script->injectCode("/meeting/getAppointInfoByUnicode", c.code));
        }
        frame->on_showScheduleDetail(id, true);
        EXPECT_EQ(TipTexts(), c.tip.isEmpty() ? QStringList() : QStringList{c.tip});
    }
    EXPECT_FALSE(Lists()->GetAppointInfo(id)->detail.short_url.empty()) << "the entry holds the fresh record";
    EXPECT_TRUE(frame->ScheduleDetail()->isVisible()) << "the detail page opens";
    EXPECT_FALSE(Lists()->isVisible());
    EXPECT_EQ(frame->ScheduleDetail()->ShareUrl(),
              QString::fromStdString(Lists()->GetAppointInfo(id)->detail.short_url))
        << "the stored link is the one shared";
    frame->ScheduleDetail()->pbBack->click();
    EXPECT_TRUE(Lists()->isVisible());
    EXPECT_FALSE(frame->ScheduleDetail()->isVisible());
    TipHook::Clear();
    // Only one appointment was made here, so id + 999 is not in the lists.
    frame->on_showScheduleDetail(id + 999, true);
    EXPECT_TRUE(TipTexts().isEmpty()) << "an unknown id is ignored";
}

TEST_F(ManagerFrameTest, DeletedElsewhereNoticeOnlyWhileShown)
{
    frame->hide();
    emit CKoSignalListener::GetInstance()->PostMsg(KoMsgPayload::Adopt(WM_SIGNAL_APPOINTMENT_DELETED, 0, 0));
    EXPECT_TRUE(TipTexts().isEmpty());
    frame->show();
    // Counted after show(), so that list requests caused by showing the frame are not taken for
    // the notice's own.
    const size_t before = script->requests("/meeting/getAttendList").size();
    // The checks follow with no event loop in between, so the tip and the new request must both
    // happen during the emit.
    emit CKoSignalListener::GetInstance()->PostMsg(KoMsgPayload::Adopt(WM_SIGNAL_APPOINTMENT_DELETED, 0, 0));
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("取消成功")});
    EXPECT_EQ(script->requests("/meeting/getAttendList").size(), before + 1) << "pulled again from the start";
}

TEST_F(ManagerFrameTest, EditShowsTheFormInEditMode)
{
    frame->show();
    AppointmentInfoAll record;
    record.theme = "Edit me";
    record.start_time = QDateTime::currentDateTime().addDays(2).toMSecsSinceEpoch();
    // Times are in milliseconds; 3600000 makes the meeting one hour long.
    record.end_time = record.start_time + 3600000;
    // The form is filled from the record passed in; no appointment 12 was made in the cloud. The
    // record lives on this test's stack.
    frame->on_updateFromScheduleDetail_click(12, &record);
    EXPECT_TRUE(frame->EditForm()->isVisible());
    EXPECT_TRUE(frame->EditForm()->IsModifyMode());
    EXPECT_FALSE(Lists()->isVisible());
    // Brings the frame back to the lists from whatever page is open, here the edit form.
    frame->IninFrame();
    EXPECT_TRUE(Lists()->isVisible());
    EXPECT_FALSE(frame->EditForm()->isVisible());
}

} // namespace
