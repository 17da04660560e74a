// The recurring series page: occurrence texts, month rows merged across
// pages, paging until the cursor ends, stale and failed answers, the header's
// wrapping, and the my-meetings frame showing the page and going back.
#include "controllerfixture.h"
#include "mainui_meeting_schedulemeetingwgt.h"
#include "mainuimymeetingmanagerfrm.h"
#include "meetingcyclewgt.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/sdksignal.h>
#include <wire/cloudhttp.h>
#include <localcloud/localcloudscript.h>

#include <KoMeetingApi/KoMeetingApi.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Builds the moment from local wall-clock time, as QDateTime does by default. At(2026, 3, 5, 9,
// 30) is half past nine in whatever zone the test runs, so texts formatted in local time match.
int64_t At(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch();
}

// The text is filled in only to show that the page does not use it: the expected rows are made
// from the two times alone. An end of 0 stands for no end time.
RelateAttendEntry Occurrence(int64_t start, int64_t end)
{
    RelateAttendEntry e;
    e.start_time = start;
    e.end_time = end;
    e.text = "ignored";
    return e;
}

// One answer as the cloud would give it. Cursor 0 marks the last page; a positive cursor is what
// the next request has to send. The result and error fields keep their defaults, which count as
// success.
RelateAttendListInfo Page(int64_t cursor, std::vector<RelateAttendEntry> entries)
{
    RelateAttendListInfo info;
    info.next_cursor = cursor;
    info.entries = std::move(entries);
    return info;
}

using Request = std::tuple<std::string, int64_t, int>;

// Runs the page without a network. The page's request callback only records what it would send,
// and Deliver plays the answer, so a test decides when and in which order answers arrive. The
// helpers then read the rows back from the page's list widget.
class CycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        // The callback holds this and writes to requests, so the page must not outlive the
        // fixture. TearDown drops it early, and requests is declared before page for the same
        // reason.
        page = std::make_unique<MeetingCycleWgt>(nullptr, [this](const std::string& id, int64_t cursor, int flag) {
            requests.emplace_back(id, cursor, flag);
        });
        list = page->findChild<QListWidget*>(QStringLiteral("listContent"));
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        page.reset();
        TipHook::Clear();
    }
    // As the frame opens a series.
    void Open(const QString& id, int64_t endTime = 0, const QString& rule = QStringLiteral("每周一"))
    {
        // The reset also ends a request that is still under way. Without it the page would refuse
        // the new series as busy, which is why opening s2 right after s1 works here.
        page->resetContent();
        page->queryRelateInfo(QStringLiteral("周会"), rule, endTime, id, 1000, false);
    }
    // The record is a local copy that dies when this call returns, so the page has to take over
    // what it needs before then.
    void Deliver(const QString& id, RelateAttendListInfo info) { page->onRecRelateInfoList(id, &info); }
    // Calls the slot directly, so the end of the list is reached even when the page is not shown
    // and has nothing to scroll.
    void ScrollToEnd() { page->onScrollChange(list->verticalScrollBar()->maximum()); }

    template <class T> T* RowWidget(int row) { return qobject_cast<T*>(list->itemWidget(list->item(row))); }
    QString MonthTitle(int row)
    {
        // A row that holds another kind of widget gives null here and an empty title, so a wrong
        // row fails the comparison instead of crashing the test.
        auto* w = RowWidget<MeetingCycleDetailWgt>(row);
        return w ? w->findChild<QLabel*>(QStringLiteral("lTitle"))->text() : QString();
    }
    // Reads one column of a month's table from top to bottom. Column 0 is the day and column 2 the
    // time; an empty list means the row is not a month row.
    QStringList Column(int row, int column)
    {
        QStringList out;
        auto* w = RowWidget<MeetingCycleDetailWgt>(row);
        if (!w)
            return out;
        auto* table = w->findChild<QTableWidget*>(QStringLiteral("twDetail"));
        for (int r = 0; r < table->rowCount(); ++r)
            out << table->item(r, column)->text();
        return out;
    }

    std::vector<Request> requests;
    std::unique_ptr<MeetingCycleWgt> page;
    QListWidget* list = nullptr;
};

TEST_F(CycleTest, OccurrenceTexts)
{
    struct Case {
        int64_t start, end;
        const char *month, *day, *weekday, *time;
    };
    // An end of 0 or below leaves only the start time. An end after midnight still shows as a
    // plain time, "23:00-00:30", and the start decides month and day. Together the cases cover all
    // seven day names.
    const Case cases[] = {
        {At(2026, 3, 5, 9, 30), At(2026, 3, 5, 10, 15), "2026年03月", "03月05日", "周四", "09:30-10:15"},
        {At(2026, 12, 31, 23, 0), At(2027, 1, 1, 0, 30), "2026年12月", "12月31日", "周四", "23:00-00:30"},
        {At(2027, 1, 2, 8, 5), 0, "2027年01月", "01月02日", "周六", "08:05"},
        {At(2027, 1, 2, 8, 5), -1, "2027年01月", "01月02日", "周六", "08:05"},
        {At(2027, 1, 3, 0, 0), 0, "2027年01月", "01月03日", "周日", "00:00"},
        {At(2027, 1, 4, 23, 59), 0, "2027年01月", "01月04日", "周一", "23:59"},
        {At(2026, 3, 3, 12, 0), 0, "2026年03月", "03月03日", "周二", "12:00"},
        {At(2026, 3, 4, 12, 0), 0, "2026年03月", "03月04日", "周三", "12:00"},
        {At(2026, 3, 6, 12, 0), 0, "2026年03月", "03月06日", "周五", "12:00"},
    };
    // The day names are the page's own whatever the system's locale (under
    // the C locale the system's abbreviation put "Thu" among Chinese texts).
    for (const Case& c : cases) {
        const CycleItemInfo item = MeetingCycleWgt::formatCycleItem(c.start, c.end);
        EXPECT_EQ(item.month, QString::fromUtf8(c.month));
        EXPECT_EQ(item.day, QString::fromUtf8(c.day));
        EXPECT_EQ(item.weekday, QString::fromUtf8(c.weekday)) << c.day;
        EXPECT_EQ(item.time, QString::fromUtf8(c.time));
    }
}

TEST_F(CycleTest, EmptySeriesShowsHeaderAndEndedRow)
{
    Open("s1");
    ASSERT_EQ(requests.size(), 1u);
    // A newly opened series asks with the cursor it was given and flag 1; the pages after it use
    // flag 0.
    EXPECT_EQ(requests[0], Request("s1", 1000, 1));
    Deliver("s1", Page(0, {}));
    ASSERT_EQ(list->count(), 2);
    auto* header = RowWidget<MeetingCycleHeaderWgt>(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("lEnd"))->text(), QStringLiteral("无截止时间"));
    EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("lCycle"))->text(), QStringLiteral("每周一"));
    // The closing row uses the same widget as a month row, so its text is found through the month
    // title.
    EXPECT_EQ(MonthTitle(1), QStringLiteral("本周期会议已结束"));
    EXPECT_EQ(list->item(1)->sizeHint(), QSize(592, 200));
    ScrollToEnd();
    EXPECT_EQ(requests.size(), 1u) << "no page after the last";
}

TEST_F(CycleTest, HeaderShowsTheEndDateAndWrapsALongRule)
{
    Open("s1", At(2027, 6, 30, 12, 0));
    // No entries but a cursor of 5: an empty page is not the end, only cursor 0 is.
    Deliver("s1", Page(5, {}));
    EXPECT_EQ(list->count(), 1) << "more may come: no ended row yet";
    auto* header = RowWidget<MeetingCycleHeaderWgt>(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("lEnd"))->text(), QStringLiteral("2027年06月30日"));

    MeetingCycleHeaderWgt shortHeader, longHeader;
    const int shortHeight = shortHeader.setCycleInfo(QStringLiteral("每天"), QStringLiteral("x"));
    // Eight repeats make the rule far too wide for one line. setCycleInfo returns the height the
    // header needs for it.
    const int longHeight = longHeader.setCycleInfo(QStringLiteral("每周一、周二、周三、周四、周五 ").repeated(8), "x");
    EXPECT_GT(longHeight, shortHeight);
    const int shortEnd = shortHeader.findChild<QLabel*>(QStringLiteral("lEnd"))->y();
    const int longEnd = longHeader.findChild<QLabel*>(QStringLiteral("lEnd"))->y();
    // Everything below the rule moves down by exactly the height gained, and the dividing line
    // stays 12 above the bottom.
    EXPECT_EQ(longEnd - shortEnd, longHeight - shortHeight);
    EXPECT_EQ(longHeader.findChild<QLabel*>(QStringLiteral("lLine"))->y(), longHeight - 12);
}

TEST_F(CycleTest, MonthsMergeAcrossPagesAndPagingStopsAtTheLastCursor)
{
    Open("s1");
    // Out of order on purpose: the page sorts by start.
    Deliver("s1", Page(77, {Occurrence(At(2026, 1, 19, 9, 0), At(2026, 1, 19, 10, 0)),
                            Occurrence(At(2026, 1, 5, 9, 0), At(2026, 1, 5, 10, 0)),
                            Occurrence(At(2026, 1, 12, 9, 0), 0)}));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(MonthTitle(1), QStringLiteral("2026年01月"));
    EXPECT_EQ(Column(1, 0), QStringList({"01月05日", "01月12日", "01月19日"}));
    EXPECT_EQ(Column(1, 2), QStringList({"09:00-10:00", "09:00", "09:00-10:00"}));
    // 32 for each occurrence plus 48 for the title: three give 144, and five after the next page
    // give 208.
    EXPECT_EQ(list->item(1)->sizeHint(), QSize(592, 3 * 32 + 48));

    ScrollToEnd();
    ASSERT_EQ(requests.size(), 2u);
    // The cursor from the first answer, 77, goes back unchanged.
    EXPECT_EQ(requests[1], Request("s1", 77, 0));
    EXPECT_EQ(list->count(), 3) << "the loading row";
    // Scrolling is locked until the answer arrives, and a further scroll to the end must not ask
    // for the same page twice.
    EXPECT_FALSE(list->verticalScrollBar()->isEnabled());
    ScrollToEnd();
    EXPECT_EQ(requests.size(), 2u) << "one page at a time";

    // The second page brings two more January dates, behind one of February. The January row has
    // to grow instead of appearing a second time, and the loading row has to go, which leaves
    // three rows again.
    Deliver("s1", Page(0, {Occurrence(At(2026, 2, 2, 9, 0), 0), Occurrence(At(2026, 1, 26, 9, 0), 0),
                           Occurrence(At(2026, 1, 29, 9, 0), 0)}));
    ASSERT_EQ(list->count(), 3) << "header, January once, February";
    EXPECT_EQ(MonthTitle(1), QStringLiteral("2026年01月"));
    EXPECT_EQ(Column(1, 0), QStringList({"01月05日", "01月12日", "01月19日", "01月26日", "01月29日"}));
    EXPECT_EQ(list->item(1)->sizeHint().height(), 5 * 32 + 48);
    EXPECT_EQ(MonthTitle(2), QStringLiteral("2026年02月"));
    EXPECT_EQ(Column(2, 0), QStringList({"02月02日"}));
    EXPECT_TRUE(list->verticalScrollBar()->isEnabled());

    ScrollToEnd();
    EXPECT_EQ(requests.size(), 2u) << "cursor 0 ends the paging";
}

TEST_F(CycleTest, NegativeCursorOrBusySendsNothing)
{
    // A negative cursor sends no request at all.
    page->queryRelateInfo("t", "r", 0, "s1", -1, false);
    EXPECT_TRUE(requests.empty());
    Open("s1");
    // Called without the reset that Open makes, so the request for s1 is still waiting and s2 is
    // turned away.
    page->queryRelateInfo("t", "r", 0, "s2", 5, false);
    EXPECT_EQ(requests.size(), 1u) << "a request is under way";
}

TEST_F(CycleTest, AnswerOfAnEarlierSeriesIsDropped)
{
    Open("s1");
    Open("s2");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], Request("s2", 1000, 1));
    // Answers are matched by series id. This one is dropped whole, without even a header, and the
    // page must go on waiting for s2.
    Deliver("s1", Page(0, {Occurrence(At(2026, 5, 4, 9, 0), 0)}));
    EXPECT_EQ(list->count(), 0) << "nothing shown from the earlier series";
    Deliver("s2", Page(0, {Occurrence(At(2026, 7, 4, 9, 0), 0)}));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(MonthTitle(1), QStringLiteral("2026年07月"));
}

TEST_F(CycleTest, FailureTellsTheUserAndLeaves)
{
    struct Case {
        int32_t result;
        int64_t error;
    };
    // Two shapes of failure: result 0 with error code 5, and result 1000 with error code 0. An
    // error code of 0 is therefore not enough to accept an answer.
    for (const Case c : {Case{0, 5}, Case{1000, 0}}) {
        TipHook::Clear();
        QSignalSpy back(QGlobalData::Instance(), &QGlobalData::sigBackFromMeetingCycle);
        Open("s1");
        // Carries a valid occurrence on purpose, so the check below proves that a failed answer's
        // entries are ignored. The one row left is the header.
        RelateAttendListInfo info = Page(9, {Occurrence(At(2026, 5, 4, 9, 0), 0)});
        info.result = c.result;
        info.error_code = c.error;
        Deliver("s1", info);
        EXPECT_EQ(back.count(), 1);
        const auto tips = TipHook::Records();
        ASSERT_EQ(tips.size(), 1);
        EXPECT_EQ(tips[0].text, QStringLiteral("获取会议数据失败，请重试"));
        EXPECT_EQ(tips[0].timeoutMs, 3000);
        EXPECT_EQ(list->count(), 1) << "no rows from a failed answer";
        // Returns the page to its empty state for the next case. The spy is created inside the
        // loop, so its count starts from 0 as well.
        page->resetContent();
        requests.clear();
    }
}

TEST_F(CycleTest, NullRecordKeepsPaging)
{
    Open("s1");
    // A null record shows the header without the ended row and frees the page for the next
    // request, which the query below proves.
    page->onRecRelateInfoList("s1", nullptr);
    EXPECT_EQ(list->count(), 1);
    page->queryRelateInfo("", "", 0, "", 1000, false);
    EXPECT_EQ(requests.size(), 2u) << "more pages are still expected";
}

// The controller hands over its one record from a worker thread and writes it
// again as soon as the emission returns: the page shows what was handed over.
TEST_F(CycleTest, RecordIsCopiedWhileHandedOver)
{
    Open("s1");
    RelateAttendListInfo shared = Page(0, {Occurrence(At(2026, 8, 3, 9, 0), 0)});
    // The emit comes from another thread, and the record is overwritten as soon as it returns. The
    // page must therefore copy the record during the emit; a pointer kept for later would show
    // November.
    std::thread worker([&shared] {
        emit SDKSignal::GetInstance()->sigRelateAttendListInfo(QStringLiteral("s1"), &shared);
        shared = Page(0, {Occurrence(At(2026, 11, 3, 9, 0), 0)});
    });
    // Joined before any event is processed, so the overwriting is certain to be over when the page
    // builds its rows.
    worker.join();
    QElapsedTimer t;
    t.start();
    // The rows appear only once this thread handles its events. Five seconds bound the wait, and
    // the assertion after it reports a timeout.
    while (list->count() < 2 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(MonthTitle(1), QStringLiteral("2026年08月"));
}

TEST_F(CycleTest, ButtonsAskToLeaveOrShare)
{
    QSignalSpy back(QGlobalData::Instance(), &QGlobalData::sigBackFromMeetingCycle);
    QSignalSpy share(QGlobalData::Instance(), &QGlobalData::sigShowShareScheduleMeetingDlg);
    // The theme text is a button too and leads back just like the arrow, so two clicks give two
    // signals.
    for (const char* name : {"pbBack", "lTheme"})
        page->findChild<QPushButton*>(QLatin1String(name))->click();
    EXPECT_EQ(back.count(), 2);
    page->findChild<QPushButton*>(QStringLiteral("pbShare"))->click();
    EXPECT_EQ(share.count(), 1);
}

TEST_F(CycleTest, FrameShowsTheSeriesAndGoesBackToTheDetail)
{
    // The frame passes this callback on to its series page, so the request can be checked without
    // a network.
    MainUiMyMeetingManagerFrm frame(nullptr, [this](const std::string& id, int64_t cursor, int flag) {
        requests.emplace_back(id, cursor, flag);
    });
    frame.resize(646, 534);
    frame.ScheduleDetail()->show();
    emit QGlobalData::Instance()->sigShowMeetingCycle("周会", "每周一", 0, "series-9", 123456);
    // The frame itself is never shown, so isVisible() would be false for each page. isHidden()
    // looks only at the page's own state.
    EXPECT_FALSE(frame.CyclePage()->isHidden());
    EXPECT_TRUE(frame.ScheduleDetail()->isHidden());
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), Request("series-9", 123456, 1));
    EXPECT_EQ(frame.CyclePage()->findChild<QPushButton*>(QStringLiteral("lTheme"))->text(), QStringLiteral("周会"));
    // Going back leads to the appointment's detail page, from which the series was opened, and not
    // to the lists.
    emit QGlobalData::Instance()->sigBackFromMeetingCycle();
    EXPECT_TRUE(frame.CyclePage()->isHidden());
    EXPECT_FALSE(frame.ScheduleDetail()->isHidden());
}

// Through the real controller and the local cloud: a series of three
// occurrences over two months, scheduled and then listed.
class CycleCloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
        // Nine digits taken from the pid, behind a prefix that the my-meetings tests do not use,
        // so both can run at once without sharing an account.
        const std::string phone = "18" + std::to_string(100000000 + getpid() % 900000000).substr(0, 9);
        ASSERT_TRUE(SignInForTests(*script, phone, "Cycler"));
        self = CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
    }
    void TearDown() override
    {
        SignOutForTests();
        TipHook::Clear();
    }
    bool Schedule(const std::string& series, int64_t start)
    {
        Json::Value body, reply;
        body["customer_id"] = static_cast<Json::Int64>(self);
        body["theme"] = "series";
        // The series id travels in extra_text; it is the id the page later asks for.
        body["extra_text"] = series;
        body["start_time"] = static_cast<Json::Int64>(start);
        // One hour in milliseconds, which gives the "09:00-10:00" checked below.
        body["end_time"] = static_cast<Json::Int64>(start + 3600 * 1000);
        body["meeting_id_type"] = 1;
        return localcloud::PostJson("/meeting/addAppointment", body, reply, 15000, localcloud::BearerHeader(CKoAccountHelper::GetInstance().GetAppToken())) == 200;
    }

    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<localcloud::LocalCloudScript> script;
    int64_t self = 0;
};

TEST_F(CycleCloudTest, ScheduledOccurrencesAreListedByMonth)
{
    // The pid keeps occurrences of different runs from being counted into one series.
    const std::string series = "series-" + std::to_string(getpid());
    // Scheduled out of order, with a foreign series in the same month, so the result shows both
    // the sorting and the filtering.
    ASSERT_TRUE(Schedule(series, At(2030, 4, 22, 9, 0)));
    ASSERT_TRUE(Schedule(series, At(2030, 4, 8, 9, 0)));
    ASSERT_TRUE(Schedule(series, At(2030, 5, 6, 9, 0)));
    ASSERT_TRUE(Schedule("another-series", At(2030, 4, 15, 9, 0)));

    // Built without a request callback, so the query goes through the real controller to the local
    // cloud.
    MeetingCycleWgt page;
    auto* list = page.findChild<QListWidget*>(QStringLiteral("listContent"));
    page.resetContent();
    // The cursor is the start of the earliest occurrence, April 8, which must itself be listed.
    page.queryRelateInfo("周会", "每两周", 0, QString::fromStdString(series), At(2030, 4, 8, 9, 0), false);
    QElapsedTimer t;
    t.start();
    // The answer arrives through the event loop. Three rows are the header and two months; after
    // ten seconds the wait gives up and the assertion fails.
    while (list->count() < 3 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(list->count(), 3) << "header, April, May";
    auto title = [list](int row) {
        return list->itemWidget(list->item(row))->findChild<QLabel*>(QStringLiteral("lTitle"))->text();
    };
    EXPECT_EQ(title(1), QStringLiteral("2030年04月"));
    EXPECT_EQ(title(2), QStringLiteral("2030年05月"));
    auto* april = list->itemWidget(list->item(1))->findChild<QTableWidget*>(QStringLiteral("twDetail"));
    // April 8 and 22 only: the 15th belongs to the other series.
    ASSERT_EQ(april->rowCount(), 2);
    EXPECT_EQ(april->item(0, 0)->text(), QStringLiteral("04月08日"));
    EXPECT_EQ(april->item(1, 0)->text(), QStringLiteral("04月22日"));
    EXPECT_EQ(april->item(0, 2)->text(), QStringLiteral("09:00-10:00"));
    EXPECT_TRUE(TipHook::Records().isEmpty());
}

} // namespace
