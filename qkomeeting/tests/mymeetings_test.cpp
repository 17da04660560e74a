// The my-meetings page's planned list: empty and failed views, "call again"
// answers, rows sorted by start with their day titles on an injected clock,
// start or join by creator, merging by appointment id, one next page at a
// time, a failed later page, and removing rows; fetched through the real
// web API from the local cloud.
#include "ckosignallistener.h"
#include "mainuimeetinghistorywgt.h"
#include "mainuimeetingmymeetingfrm.h"
#include "mainuimeetingplannedwgt.h"
#include "meetingcontroller.h"
#include "mainuimeetingtoattendblankwgt.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <wire/cloudhttp.h>
#include <localcloud/localcloudscript.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include "cloudlogin.h"

namespace {

QDateTime At(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

class MyMeetingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
        const std::string phone = "13" + std::to_string(100000000 + getpid() % 900000000).substr(0, 9);
        ASSERT_TRUE(SignInForTests(*script, phone, "Lister"));
        CKoAccountHelper& account = CKoAccountHelper::GetInstance();
        self = account.GetLoginUserIntCustomerID();
        page = std::make_unique<MainUiMeetingMyMeetingFrm>();
        page->SetClock([this] { return now; });
        page->resize(670, 570);
    }
    void TearDown() override
    {
        page.reset();
        SignOutForTests();
        TipHook::Clear();
    }
    // An appointment in the cloud, made by this user or (`byOther`) by
    // another account that invites this user; each signed in for real.
    void Add(const QDateTime& start, const std::string& theme, bool byOther = false)
    {
        const CloudLogin other = byOther ? SignInForReal("13900008888", "他人") : CloudLogin();
        const int64_t creator = other.customer;
        Json::Value body, reply;
        body["customer_id"] = static_cast<Json::Int64>(creator ? creator : self);
        body["theme"] = theme;
        body["start_time"] = static_cast<Json::Int64>(start.toMSecsSinceEpoch());
        body["end_time"] = static_cast<Json::Int64>(start.addSecs(3600).toMSecsSinceEpoch());
        body["meeting_id_type"] = 1;
        if (creator) {
            Json::Value me;
            me["customer_id"] = static_cast<Json::Int64>(self);
            body["attendees"].append(me);
        }
        const localcloud::HttpHeaders caller =
            byOther ? localcloud::BearerHeader(other.token) : localcloud::BearerHeader(CKoAccountHelper::GetInstance().GetAppToken());
        ASSERT_EQ(localcloud::PostJson("/meeting/addAppointment", body, reply, 15000, caller), 200);
    }
    QString BlankText() const
    {
        auto* blank = qobject_cast<MainUIMeetingToAttendBlankWgt*>(page->ScrollArea()->widget());
        return blank ? blank->Text() : QString();
    }
    size_t ListRequests() { return script->requests("/meeting/getAttendList").size(); }
    QStringList Themes() const
    {
        QStringList themes;
        for (MainUiMeetingPlannedWgt* row : page->PlannedRows())
            themes << row->findChild<QLabel*>(QStringLiteral("titleLabel"))->text();
        return themes;
    }
    static QString Day(MainUiMeetingPlannedWgt* row)
    {
        return row->IsShowTitleDate() ? row->findChild<QLabel*>(QStringLiteral("lbTitleDay"))->text() : QString();
    }

    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<localcloud::LocalCloudScript> script;
    std::unique_ptr<MainUiMeetingMyMeetingFrm> page;
    int64_t self = 0;
    // A Thursday.
    QDateTime now = At(2031, 5, 15, 8, 0);
};

TEST_F(MyMeetingsTest, EmptyFailedAndCallAgainViews)
{
    struct Case {
        int code;
        int times;
        bool expire; // the user's access token ran out in the cloud
        QString text;
        size_t requests;
    };
    // A refused token is refreshed and each call made once more.
    const Case cases[] = {
        {0, 0, false, QStringLiteral("没有要参加的会议"), 1},
        {10001, 1, false, QStringLiteral("数据加载失败"), 1},
        {20001, -1, false, QStringLiteral("数据加载失败"), 2 * size_t(MainUiMeetingMyMeetingFrm::kRepullTries)},
        {20001, 2, false, QStringLiteral("没有要参加的会议"), 3},
        {0, 0, true, QStringLiteral("没有要参加的会议"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code * 10 + c.times + (c.expire ? 1000000 : 0));
        script->reset();
        if (c.code) {
            ASSERT_TRUE(script->injectCode("/meeting/getAttendList", c.code, 0, c.times));
        }
        if (c.expire) {
            const std::string token = CKoAccountHelper::GetInstance().GetLoginUserToken();
            auto doc = script->get("token", token);
            ASSERT_TRUE(doc && doc->isObject());
            (*doc)["expires"] = 1;
            ASSERT_TRUE(script->put("token", token, *doc));
        }
        page->hide();
        page->ResetToPlannedTab();
        page->show();
        EXPECT_EQ(BlankText(), c.text);
        EXPECT_EQ(ListRequests(), c.requests) << "the re-pull is bounded";
    }
}

TEST_F(MyMeetingsTest, RowsBySortedStartWithTheirDayTitles)
{
    Add(At(2031, 5, 15, 15, 0), "Late");
    Add(At(2031, 5, 15, 9, 0), "Early");
    Add(At(2031, 5, 16, 10, 0), "Tomorrow", true);
    Add(At(2031, 5, 15, 11, 0), "Mid");
    Add(At(2031, 5, 19, 10, 0), "Monday");
    page->show();
    const QList<MainUiMeetingPlannedWgt*> rows = page->PlannedRows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(Themes(), (QStringList{"Early", "Mid", "Late", "Tomorrow", "Monday"}));
    struct Expect {
        QString day;
        int action;
    };
    const Expect expected[] = {{QStringLiteral("今天"), 1}, {QString(), 1},  {QString(), 1},
                               {QStringLiteral("明天"), 2}, {QStringLiteral("周一"), 1}};
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Day(rows[i]), expected[i].day);
        EXPECT_EQ(rows[i]->ActionType(), expected[i].action);
        EXPECT_EQ(rows[i]->findChild<QPushButton*>(QStringLiteral("actionButton"))->text(),
                  expected[i].action == 1 ? QStringLiteral("开始") : QStringLiteral("加入"));
    }
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("lbTitleDate"))->text(), QStringLiteral("|  05月15日"));
    EXPECT_TRUE(rows[0]->findChild<QFrame*>(QStringLiteral("line"))->isHidden()) << "the first row has no line";
    EXPECT_FALSE(rows[3]->findChild<QFrame*>(QStringLiteral("line"))->isHidden());
    EXPECT_EQ(page->AppointCursor(), QString::number(At(2031, 5, 19, 10, 0).toMSecsSinceEpoch()))
        << "the latest start laid out";
    EXPECT_TRUE(rows[0]->findChild<QLabel*>(QStringLiteral("dateTimeLabel"))->text().startsWith(QStringLiteral("09:00-10:00  ")));
}

TEST_F(MyMeetingsTest, LaterAnswersMergeByAppointmentId)
{
    Add(At(2031, 5, 15, 9, 0), "First");
    page->show();
    ASSERT_EQ(page->PlannedRows().size(), 1);
    const int id = page->PlannedRows().at(0)->GetAppointID();

    // A later page brings the same appointment again and a new one.
    AttendListInfo info;
    AttendListEntry again;
    again.appointment_id = id;
    again.theme = "Renamed";
    again.start_time = At(2031, 5, 15, 9, 0).toMSecsSinceEpoch();
    again.end_time = again.start_time + 3600000;
    again.meeting_id = "812345678";
    AttendListEntry other = again;
    other.appointment_id = id + 500;
    other.theme = "Other";
    other.start_time += 3600000;
    info.entries = {again, other};
    // Posted as the middle layer does: a copy that the payload frees.
    emit CKoSignalListener::GetInstance()->PostMsg(KoMsgPayload::Adopt(
        WM_SIGNAL_APPOINTMENT_LIST, reinterpret_cast<uintptr_t>(new AttendListInfo(info)), 0));
    EXPECT_EQ(Themes(), (QStringList{"Renamed", "Other"}));
    ASSERT_NE(page->GetAppointInfo(id), nullptr);
    EXPECT_EQ(page->GetAppointInfo(id)->theme, "Renamed");
    EXPECT_EQ(page->GetAppointInfo(id + 500)->theme, "Other");
}

TEST_F(MyMeetingsTest, OneNextPageAtATimeAndAFailedOneKeepsTheRows)
{
    Add(At(2031, 5, 15, 9, 0), "One");
    Add(At(2031, 5, 15, 10, 0), "Two");
    page->show();
    ASSERT_EQ(page->PlannedRows().size(), 2);
    const size_t before = ListRequests();
    ASSERT_TRUE(script->injectCode("/meeting/getAttendList", 10001, 300, 1));
    const int bottom = page->ScrollArea()->verticalScrollBar()->maximum();
    QMetaObject::invokeMethod(page.get(), "verticalScrollBarValueChanged", Q_ARG(int, bottom));
    EXPECT_TRUE(page->IsAppointRequestInFlight());
    QMetaObject::invokeMethod(page.get(), "verticalScrollBarValueChanged", Q_ARG(int, bottom));
    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(ListRequests(), before + 1) << "the second waits for the first";

    // The failed page keeps the rows; the waiting request follows it.
    ASSERT_TRUE(SpinUntil([&] { return ListRequests() == before + 2; }));
    ASSERT_TRUE(SpinUntil([&] { return !page->IsAppointRequestInFlight(); }));
    EXPECT_EQ(Themes(), (QStringList{"One", "Two"}));
    const Json::Value last = script->requests("/meeting/getAttendList").back()["body"];
    EXPECT_EQ(last["cursor"].asInt64(), At(2031, 5, 15, 10, 0).toMSecsSinceEpoch());
}

TEST_F(MyMeetingsTest, RemovingADaysFirstRowMovesItsTitle)
{
    Add(At(2031, 5, 15, 9, 0), "A");
    Add(At(2031, 5, 15, 10, 0), "B");
    Add(At(2031, 5, 16, 9, 0), "C");
    page->show();
    QList<MainUiMeetingPlannedWgt*> rows = page->PlannedRows();
    ASSERT_EQ(rows.size(), 3);
    const int a = rows[0]->GetAppointID(), b = rows[1]->GetAppointID(), c = rows[2]->GetAppointID();
    EXPECT_EQ(Day(rows[1]), QString());
    page->DeletePlantAppoint(a);
    rows = page->PlannedRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(Day(rows[0]), QStringLiteral("今天"));
    EXPECT_EQ(page->GetAppointInfo(a), nullptr);
    page->DeletePlantAppoint(c);
    page->DeletePlantAppoint(b);
    EXPECT_EQ(BlankText(), QStringLiteral("没有要参加的会议"));
}

// ---- past meetings -----------------------------------------------------------

class PastMeetingsTest : public MyMeetingsTest {
protected:
    void Held(int id, const QDateTime& start, const std::string& theme, const std::string& summary = "s",
              int mediaType = 0)
    {
        Json::Value h;
        h["id"] = id;
        h["customer_id"] = static_cast<Json::Int64>(self);
        h["meeting_id"] = "912000" + std::to_string(100 + id);
        h["theme"] = theme;
        h["start_time"] = static_cast<Json::Int64>(start.toMSecsSinceEpoch());
        h["end_time"] = static_cast<Json::Int64>(start.addSecs(1800).toMSecsSinceEpoch());
        h["media_type"] = mediaType;
        h["summary_url"] = summary;
        Json::Value member;
        member["customer_id"] = static_cast<Json::Int64>(self);
        member["nickname"] = "Lister";
        h["members"].append(member);
        ASSERT_TRUE(script->put("history", std::to_string(id), h));
    }
    void ShowPast()
    {
        page->show();
        page->findChild<QPushButton*>(QStringLiteral("meetingsHistoryButton"))->click();
    }
    QStringList PastThemes() const
    {
        QStringList themes;
        for (MainUiMeetingHistoryWgt* row : page->HistoryRows())
            themes << row->Theme();
        return themes;
    }
    QString PastBlank() const
    {
        auto* blank = qobject_cast<MainUIMeetingHistoryBlankWgt*>(page->ScrollArea()->widget());
        return blank ? blank->Text() : QString();
    }
};

TEST_F(PastMeetingsTest, EmptyAndFailedViews)
{
    struct Case {
        int code;
        QString text;
    };
    for (const Case& c : {Case{0, QStringLiteral("没有历史会议")}, Case{10001, QStringLiteral("数据加载失败")}}) {
        SCOPED_TRACE(c.code);
        if (c.code) {
            ASSERT_TRUE(script->injectCode("/meeting/getHistory", c.code));
        }
        page->ResetToPlannedTab();
        page->hide();
        ShowPast();
        EXPECT_EQ(PastBlank(), c.text);
    }
}

TEST_F(PastMeetingsTest, NewestFirstUnderADateTitlePerDay)
{
    Held(1, At(2031, 5, 13, 9, 0), "Older");
    Held(2, At(2031, 5, 15, 7, 0), "Today early");
    Held(3, At(2031, 5, 14, 16, 0), "Yesterday");
    Held(4, At(2031, 5, 15, 7, 30), "Today late", "", 1);
    ShowPast();
    EXPECT_EQ(PastThemes(), (QStringList{"Today late", "Today early", "Yesterday", "Older"}));
    EXPECT_EQ(page->HistoryDayTitles(), (QStringList{"今天", "昨天", "05月13日"}));

    // A click hands the row's entry on; an empty summary marks the list for a re-pull.
    QSignalSpy detail(page.get(), &MainUiMeetingMyMeetingFrm::myMeetingSignalShowHistoryDetail);
    MainUiMeetingHistoryWgt* row = page->HistoryRows().at(0);
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    ASSERT_EQ(detail.count(), 1);
    EXPECT_EQ(page->CurrentPage(), 3);
    EXPECT_EQ(page->HistoryCursor(), QStringLiteral("0"));
}

TEST_F(PastMeetingsTest, RowCarriesTheEntry)
{
    Held(7, At(2031, 5, 15, 7, 0), "Voice", "https://notes.example/7", 1);
    ShowPast();
    ASSERT_EQ(page->HistoryRows().size(), 1);
    MeetingDetailInfo got;
    QObject::connect(page.get(), &MainUiMeetingMyMeetingFrm::myMeetingSignalShowHistoryDetail,
                     [&](MeetingDetailInfo& info) { got = info; });
    QTest::mouseClick(page->HistoryRows().at(0), Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    EXPECT_EQ(got.GetId(), 7);
    EXPECT_EQ(got.GetMeetingType(), QStringLiteral("语音会议"));
    EXPECT_EQ(got.GetSummaryUrl(), QStringLiteral("https://notes.example/7"));
    EXPECT_EQ(got.GetAttendeeList(), QList<QString>{QStringLiteral("Lister")});
    EXPECT_EQ(got.GetMeetingNumber(), "912 000 107");
    EXPECT_EQ(page->CurrentPage(), 2) << "a ready summary keeps the list";
}

TEST_F(PastMeetingsTest, DeletingTheOnlyMeetingOfADayTakesItsTitle)
{
    Held(1, At(2031, 5, 15, 7, 0), "Today");
    Held(2, At(2031, 5, 14, 16, 0), "Yesterday A");
    Held(3, At(2031, 5, 14, 15, 0), "Yesterday B");
    ShowPast();
    ASSERT_EQ(page->HistoryDayTitles(), (QStringList{"今天", "昨天"}));
    page->DeleteHistoryItem(1);
    EXPECT_EQ(PastThemes(), (QStringList{"Yesterday A", "Yesterday B"}));
    EXPECT_EQ(page->HistoryDayTitles(), (QStringList{"昨天"}));
    page->DeleteHistoryItem(3);
    EXPECT_EQ(page->HistoryDayTitles(), (QStringList{"昨天"})) << "its day keeps a row";
    page->DeleteHistoryItem(2);
    EXPECT_EQ(PastBlank(), QStringLiteral("没有历史会议"));
}

TEST_F(PastMeetingsTest, ChoosingATabDropsTheOtherTabsData)
{
    Add(At(2031, 5, 16, 9, 0), "Planned");
    Held(1, At(2031, 5, 15, 7, 0), "Held");
    page->show();
    ASSERT_EQ(page->PlannedRows().size(), 1);
    const int planned = page->PlannedRows().at(0)->GetAppointID();
    ASSERT_NE(page->GetAppointInfo(planned), nullptr);
    page->findChild<QPushButton*>(QStringLiteral("meetingsHistoryButton"))->click();
    EXPECT_EQ(PastThemes(), QStringList{"Held"});
    EXPECT_EQ(page->GetAppointInfo(planned), nullptr) << "the appointments are dropped";
    const size_t before = ListRequests();
    page->findChild<QPushButton*>(QStringLiteral("plannedMeetingsButton"))->click();
    EXPECT_EQ(ListRequests(), before + 1) << "fetched again from the start";
    EXPECT_EQ(Themes(), QStringList{"Planned"});
}

TEST_F(PastMeetingsTest, AnEndedMeetingRebuildsThePastListFromTheStart)
{
    Held(1, At(2031, 5, 15, 7, 0), "First");
    ShowPast();
    ASSERT_EQ(PastThemes(), QStringList{"First"});
    Held(2, At(2031, 5, 15, 7, 45), "Just ended");
    const size_t before = script->requests("/meeting/getHistory").size();
    emit MeetingController::GetInstance()->sigEndMeeting(65561, QString());
    EXPECT_EQ(script->requests("/meeting/getHistory").size(), before + 1);
    EXPECT_EQ(page->CurrentPage(), 2);
    EXPECT_EQ(PastThemes(), (QStringList{"Just ended", "First"}));
}

TEST(ListRowsTest, RowsLightUpWhileThePointerIsOverThem)
{
    km::test::TempHome home;
    ClientFixture client;
    MainUiMeetingPlannedWgt planned(nullptr, 1);
    MainUiMeetingHistoryWgt past(nullptr, 2);
    for (QWidget* row : {static_cast<QWidget*>(&planned), static_cast<QWidget*>(&past)}) {
        SCOPED_TRACE(row->objectName().toStdString());
        QWidget* part = row->findChild<QWidget*>(QStringLiteral("infoWidget"));
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(part, &enter);
        EXPECT_TRUE(row->property("hover").toBool());
        EXPECT_TRUE(row->styleSheet().contains(QStringLiteral("#64E6E9ED")));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(part, &leave);
        EXPECT_FALSE(row->property("hover").toBool());
        EXPECT_TRUE(row->styleSheet().contains(QStringLiteral("white")));
    }
}

} // namespace
