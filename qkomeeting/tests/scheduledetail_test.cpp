// The scheduled meeting's detail page: rows and buttons by viewer and
// recurrence, the attendee grid, the texts, the invitation link and its
// short form (only the answer to the page's own request), the share record,
// the cancel question, copying the number and the page's requests.
#include "ckosignallistener.h"
#include "contactgrid.h"
#include "controllerfixture.h"
#include "mainui_cancelappointment.h"
#include "mainui_meeting_schedulemeetingwgt.h"
#include "mainuidlg.h"
#include "mainuiscrollareas.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Page = MainUi_Meeting_ScheduleMeetingWgt;

// Runs the detail page against records built in memory and reads the result back from its widgets,
// signals and links. Record makes the data, with the creator id deciding whose view it is; Open
// loads it into the page; the checks then look at the page directly. The signed-in user, the short
// link and the share signals live in process-wide objects, so a test that touches them has to
// leave nothing behind for the next one.
class ScheduleDetailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tips are collected outside the fixture, and the copy test compares the whole list, so a
        // tip left by an earlier test would fail it.
        TipHook::Clear();
        page = std::make_unique<Page>(nullptr, 0);
        self = CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
    }
    void TearDown() override
    {
        page.reset();
        // The short link sits in a singleton that outlives the page; left set, it would be carried
        // into the next test.
        CKoSignalHelper::GetInstance().m_strShortUrl.clear();
    }
    // Pass self as creator for the creator's view, or another id for a participant's. The password
    // and the settings keep their defaults, so a test sets just those it checks. Equal arguments
    // give equal times, which lets a test compare against a fresh record.
    AppointmentInfoAll Record(int attendees, int64_t creator) const
    {
        AppointmentInfoAll record;
        record.appointment_id = 42;
        record.meeting_id = "123456";
        record.theme = "Weekly";
        // Built from local time, so a page that formats in local time shows 09:30 whatever the
        // machine's time zone is. The day is a Thursday, matching the weekly text used in the
        // cases.
        record.start_time = QDateTime(QDate(2027, 3, 4), QTime(9, 30)).toMSecsSinceEpoch();
        record.end_time = QDateTime(QDate(2027, 3, 4), QTime(10, 30)).toMSecsSinceEpoch();
        record.detail.creator_id = creator;
        record.detail.theme = "Weekly";
        record.detail.appointment_code = "code-42";
        for (int i = 0; i < attendees; ++i) {
            AppointmentAttendee a;
            a.customer_id = 1000 + i;
            a.name = "P" + std::to_string(i);
            record.detail.attendees.push_back(a);
        }
        return record;
    }
    // An empty recurrence means a single meeting. With buildLink the page also builds its
    // invitation link and starts waiting for a short one.
    void Open(AppointmentInfoAll& record, const QString& recurrence = QString(), bool locked = false,
              int64_t recurrenceEnd = 0, bool buildLink = false)
    {
        // Tests open the same page several times, so it is emptied first; otherwise a value from
        // the previous record could pass for the new one.
        page->ClearInfo();
        page->SetCycleInfo(recurrence, "series-1", recurrenceEnd, locked);
        // Inside a helper a failed ASSERT leaves only the helper: the failure is recorded, but the
        // calling test carries on.
        ASSERT_TRUE(page->SetAppointInfo(&record, buildLink));
    }
    // Uses isHidden because most tests never show the page: isVisible would be false for its
    // children even where the page means them to be seen.
    static bool Shown(QWidget* w) { return !w->isHidden(); }
    static void PostShortUrl(const std::string& url)
    {
        // The message carries no link, just two zeros, so the link has to be stored before the
        // signal goes out.
        CKoSignalHelper::GetInstance().m_strShortUrl = url;
        emit CKoSignalListener::GetInstance()->PostMsg(KoMsgPayload::Adopt(WM_GET_SHORT_URL, 0, 0));
    }

    km::test::TempHome home;
    // Declared before the page and therefore destroyed after it, so the client is still there
    // while the page goes away.
    ClientFixture client;
    std::unique_ptr<Page> page;
    int64_t self = 0;
};

TEST_F(ScheduleDetailTest, RowsAndButtonsFollowTheViewerAndTheRecurrence)
{
    // One row of the table: who is looking and at what kind of meeting, then the positions and
    // buttons expected. base is the y of the meeting number, from which the rows below are
    // measured.
    struct Case {
        bool creator;
        bool recurring;
        bool locked;
        int base;
        int attendeeY;
        bool editButtons;
        int shareX;
        int actionX; // start for the creator, join for others
        const char* title;
    };
    // A recurring meeting pushes everything down by 30 (90 to 120, 450 to 480) to make room for
    // its recurrence row. Edit and cancel appear only for the creator of a single, unlocked
    // meeting; without them share and start move 100 to the left, from 340 and 440 to 240 and 340.
    const Case cases[] = {
        {true, false, false, 90, 450, true, 340, 440, "会议详情"},
        {true, true, false, 120, 480, false, 240, 340, "周期会议详情"},
        {true, false, true, 90, 450, false, 240, 340, "会议详情"},
        {false, false, false, 90, 290, false, 240, 340, "会议详情"},
        {false, true, false, 120, 320, false, 240, 340, "周期会议详情"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.creator << c.recurring << c.locked);
        // Any id other than the signed-in user's gives the participant's view; self + 1 is enough.
        AppointmentInfoAll record = Record(3, c.creator ? self : self + 1);
        Open(record, c.recurring ? QStringLiteral("每周四") : QString(), c.locked);
        EXPECT_EQ(page->IsCreatorView(), c.creator);
        EXPECT_EQ(page->meetingNum->y(), c.base);
        EXPECT_EQ(page->pbCopy->y(), c.base + 2);
        EXPECT_EQ(page->passwordLabel->y(), c.base + 40);
        // Rows are 40 apart and hidden ones leave no gap. A participant lacks one row above this
        // one (120 becomes 80) and four above the screenshot row (320 becomes 160), the same 160
        // that separates attendee y 450 from 290.
        EXPECT_EQ(page->labelShareRightInfo->y(), c.base + (c.creator ? 120 : 80));
        EXPECT_EQ(page->labelForbidScreenShot->y(), c.base + (c.creator ? 320 : 160));
        EXPECT_EQ(page->labelForbidScreenShotInfo->y(), page->labelForbidScreenShot->y() + 3);
        EXPECT_EQ(page->attendeeCountLabel->y(), c.attendeeY);
        EXPECT_EQ(page->scrollArea->y(), c.attendeeY + 24);
        EXPECT_EQ(Shown(page->lbCycleInfo), c.recurring);
        EXPECT_EQ(Shown(page->pbOpenCycleInfo), c.recurring);
        EXPECT_EQ(page->pushButtonBack->text(), QString::fromUtf8(c.title));
        // The casts give the list a single element type, which the range-for needs in order to
        // deduce it.
        for (QWidget* row : {static_cast<QWidget*>(page->autoMuteLabel), static_cast<QWidget*>(page->labelMeetingScopeInfo),
                             static_cast<QWidget*>(page->labelMeetingCloseCamera), static_cast<QWidget*>(page->labelShareWater)})
            EXPECT_EQ(Shown(row), c.creator) << row->objectName().toStdString();
        EXPECT_EQ(Shown(page->pushButtonUpdate), c.editButtons);
        EXPECT_EQ(Shown(page->pushButtonCancel), c.editButtons);
        EXPECT_TRUE(Shown(page->pushButtonShare));
        EXPECT_EQ(page->pushButtonShare->pos(), QPoint(c.shareX, 514));
        // Start and join share one place, and exactly one of them shows.
        QPushButton* action = c.creator ? page->pushButtonStart : page->joinButton;
        EXPECT_TRUE(Shown(action));
        EXPECT_FALSE(Shown(c.creator ? page->joinButton : page->pushButtonStart));
        EXPECT_EQ(action->pos(), QPoint(c.actionX, 514));
    }
}

TEST_F(ScheduleDetailTest, AttendeesFillRowsOfTenWithEmptyCellsInAShortRow)
{
    struct Case {
        int attendees;
        QList<int> rows;
        int fillers;
        QMargins margins;
    };
    // A lone row is filled up to ten cells: 7 attendees get 3 empty ones. With several rows the
    // last stays short, so 23 gives 10, 10 and 3 with no fillers, and wider right and bottom
    // margins. The empty case comes last, so it also proves that the previous grid is gone.
    const Case cases[] = {{7, {7}, 3, QMargins(6, 6, 0, 5)},
                          {10, {10}, 0, QMargins(6, 6, 0, 5)},
                          {23, {10, 10, 3}, 0, QMargins(6, 6, 16, 12)},
                          {0, {}, 0, QMargins()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attendees);
        AppointmentInfoAll record = Record(c.attendees, self);
        Open(record);
        int fillers = 0;
        EXPECT_EQ(ContactGridRows(page->scrollArea, &fillers), c.rows);
        EXPECT_EQ(fillers, c.fillers);
        EXPECT_EQ(page->attendeeCountLabel->text(), QStringLiteral("%1人").arg(c.attendees));
        // Without attendees the scroll area holds no widget at all, so looking up the grid there
        // would dereference null.
        if (c.attendees) {
            auto* grid = page->scrollArea->widget()->findChild<QWidget*>(QStringLiteral("contactContainer"))->layout();
            EXPECT_EQ(grid->contentsMargins(), c.margins);
        } else {
            EXPECT_EQ(page->scrollArea->widget(), nullptr);
        }
    }
}

TEST_F(ScheduleDetailTest, TextsOfTimesPasswordAndSettings)
{
    AppointmentInfoAll record = Record(2, self);
    // These values differ from the second half's, so each text has to change between the two
    // openings and a stale one is noticed.
    record.detail.mute_mode = 2;
    record.detail.meeting_scope = 1;
    record.detail.share_right = 0;
    record.detail.video_mute = 2;
    Open(record);
    EXPECT_EQ(page->startTimeLabel->text(), QStringLiteral("2027年03月04日 09:30 - 10:30")) << "same day: hours only";
    EXPECT_EQ(page->passwordLabel->text(), QStringLiteral("无"));
    EXPECT_EQ(page->autoMuteLabel->text(), QStringLiteral("超过6人后自动静音"));
    EXPECT_EQ(page->labelMeetingScopeInfo->text(), QStringLiteral("组织内成员"));
    EXPECT_EQ(page->labelShareRightInfo->text(), QStringLiteral("主持人和管理员"));
    EXPECT_TRUE(page->labelMeetingCloseCameraInfo->property("checked").toBool());
    EXPECT_EQ(page->meetingNum->text(), QStringLiteral("123 456"));

    // Ending on the next day makes the page write the date on both sides of the dash.
    record.end_time = QDateTime(QDate(2027, 3, 5), QTime(10, 30)).toMSecsSinceEpoch();
    record.password = "2468";
    record.detail.mute_mode = 7;
    record.detail.share_right = 1;
    record.detail.meeting_scope = 0;
    record.detail.video_mute = 1;
    Open(record);
    EXPECT_EQ(page->startTimeLabel->text(), QStringLiteral("2027年03月04日 09:30 - 2027年03月05日 10:30"));
    EXPECT_EQ(page->passwordLabel->text(), QStringLiteral("2468"));
    EXPECT_EQ(page->autoMuteLabel->text(), QStringLiteral("不静音")) << "an unknown mode keeps the cleared text";
    EXPECT_EQ(page->labelShareRightInfo->text(), QStringLiteral("所有人"));
    EXPECT_EQ(page->labelMeetingScopeInfo->text(), QStringLiteral("所有人"));
    EXPECT_FALSE(page->labelMeetingCloseCameraInfo->property("checked").toBool());

    AppointmentInfoAll* none = nullptr;
    // Called directly, not through Open, which would clear the page first and hide whether the
    // refused call itself left the texts alone.
    EXPECT_FALSE(page->SetAppointInfo(none, false));
    EXPECT_EQ(page->passwordLabel->text(), QStringLiteral("2468")) << "a missing record changes nothing";
}

TEST_F(ScheduleDetailTest, TheInvitationLinkEncodesEveryValue)
{
    // Set before Open, because the link is built while the record is loaded.
    CGlobal::Instance().SetSignalSysCfgInvitationUrl("https://meet.example.test/invite");
    AppointmentInfoAll record = Record(0, self);
    // Each of these characters would break a raw query: & would start a new parameter and # would
    // cut off the rest as a fragment. Encoded, they become %26, %3D, %20 and %23.
    record.theme = "Q&A=yes #1";
    Open(record, QString(), false, 0, true);
    const QString link = page->LongInviteUrl();
    // The check stops at the nickname's name, since its value comes from the signed-in user.
    EXPECT_TRUE(link.startsWith(QStringLiteral("https://meet.example.test/invite?meetingId=123456&nickname=")))
        << link.toStdString();
    EXPECT_TRUE(link.contains(QStringLiteral("&pwd=&title=Q%26A%3Dyes%20%231&appointmentId=42"))) << link.toStdString();
    EXPECT_EQ(page->ShareUrl(), link) << "without a short or stored link the long one is shared";
}

TEST_F(ScheduleDetailTest, OnlyTheAnswerToItsOwnRequestGivesTheShortLink)
{
    AppointmentInfoAll record = Record(0, self);
    page->show();
    // Arrives before the page has any record; the second one below arrives after an opening that
    // asked for no link. Both must be ignored.
    PostShortUrl("https://s.test/other");
    Open(record, QString(), false, 0, false);
    PostShortUrl("https://s.test/other");
    EXPECT_TRUE(page->ShortInviteUrl().isEmpty()) << "nobody asked for it";

    // Opening with buildLink leaves one request pending. The next answer uses it up, so the later
    // link is ignored although the singleton already holds it.
    Open(record, QString(), false, 0, true);
    PostShortUrl("https://s.test/mine");
    EXPECT_EQ(page->ShortInviteUrl(), QStringLiteral("https://s.test/mine"));
    EXPECT_EQ(page->ShareUrl(), QStringLiteral("https://s.test/mine"));
    PostShortUrl("https://s.test/later");
    EXPECT_EQ(page->ShortInviteUrl(), QStringLiteral("https://s.test/mine")) << "one answer per request";

    // A stored link wins over the short one, which in turn wins over the long one.
    page->SetStoredInviteUrl(QStringLiteral("https://s.test/stored"));
    EXPECT_EQ(page->ShareUrl(), QStringLiteral("https://s.test/stored"));
}

TEST_F(ScheduleDetailTest, TheShareRecordCarriesTheSeriesEnd)
{
    struct Case {
        QString recurrence;
        int64_t end;
        QString expected;
    };
    const int64_t may = QDateTime(QDate(2027, 5, 1), QTime(12, 0)).toMSecsSinceEpoch();
    // An end of zero or below means the series never ends. A real end is written as a date only,
    // so noon on 1 May becomes 2027-05-01. A single meeting gets no recurrence text.
    const Case cases[] = {{QString(), 0, QString()},
                          {QStringLiteral("每天"), 0, QStringLiteral("无截止时间，每天")},
                          {QStringLiteral("每天"), -5, QStringLiteral("无截止时间，每天")},
                          {QStringLiteral("每周四"), may, QStringLiteral("截止到2027-05-01，每周四")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        AppointmentInfoAll record = Record(0, self);
        record.password = "2468";
        Open(record, c.recurrence, false, c.end);
        MeetingInviteInfo seen;
        int emissions = 0;
        // The sender outlives this loop while the lambda refers to the loop's own variables, so
        // the connection must be cut before the round ends.
        QMetaObject::Connection link = QObject::connect(QGlobalData::Instance(), &QGlobalData::sigShareMeetingInviteInfo,
                                                        [&](void* info) {
                                                            // Copied during the signal, as the checks run after
                                                            // the emission and should not depend on the sender's
                                                            // object.
                                                            seen = *static_cast<MeetingInviteInfo*>(info);
                                                            ++emissions;
                                                        });
        page->pushButtonShare->click();
        // Stands for the series page's share button; the open detail page answers it with the same
        // record as its own button.
        emit QGlobalData::Instance()->sigShowShareScheduleMeetingDlg();
        QObject::disconnect(link);
        EXPECT_EQ(emissions, 2) << "the button and the series page both share";
        EXPECT_EQ(seen.recurrence, c.expected);
        EXPECT_EQ(seen.meetingNumber, QStringLiteral("123456")) << "without grouping";
        EXPECT_EQ(seen.password, QStringLiteral("2468"));
        EXPECT_EQ(seen.theme, QStringLiteral("Weekly"));
        EXPECT_EQ(seen.start.toMSecsSinceEpoch(), record.start_time);
        EXPECT_EQ(seen.end.toMSecsSinceEpoch(), record.end_time);
    }
}

TEST_F(ScheduleDetailTest, CancellingAsksFirst)
{
    struct Case {
        const char* button;
        int cancels;
    };
    // The first button declines and sends nothing; the second confirms and sends one cancel
    // request.
    for (const Case& c : {Case{"pushButtonQuit", 0}, Case{"pushButtonBind", 1}}) {
        SCOPED_TRACE(c.button);
        AppointmentInfoAll record = Record(0, self);
        Open(record);
        QSignalSpy cancel(page.get(), &Page::scheduleMeetingSignalCancel);
        QSignalSpy grey(page.get(), &Page::showGrayWindow);
        QSignalSpy ungrey(page.get(), &Page::hideGrayWindow);
        bool asked = false;
        // The click on cancel returns only after the question is answered, so the answer has to
        // come from a timer that fires while the question is open.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = page->findChild<mainui_cancelappointment*>();
            // The timer may fire before the dialog is up, or again after it was answered; only the
            // first tick that finds it visible clicks.
            if (!dialog || !dialog->isVisible() || asked)
                return;
            asked = true;
            dialog->findChild<QPushButton*>(QLatin1String(c.button))->click();
        });
        answer.start(5);
        page->pushButtonCancel->click();
        answer.stop();
        EXPECT_TRUE(asked);
        // Has to be an ASSERT: the line below reads the first emission, which must exist.
        ASSERT_EQ(cancel.count(), c.cancels);
        if (c.cancels) {
            EXPECT_EQ(cancel.at(0).at(0).toInt(), 42);
        }
        // The grey cover goes up once and comes down once, whichever answer is given.
        EXPECT_EQ(grey.count(), 1);
        EXPECT_EQ(ungrey.count(), 1);
        EXPECT_EQ(page->findChild<mainui_cancelappointment*>(), nullptr) << "the question is deleted";
    }
}

TEST_F(ScheduleDetailTest, CopyPutsTheGroupedNumberOnTheClipboard)
{
    AppointmentInfoAll record = Record(0, self);
    Open(record);
    // Emptied first, so text left from before cannot satisfy the check.
    QApplication::clipboard()->clear();
    page->pbCopy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("123 456"));
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("复制成功")});
}

TEST_F(ScheduleDetailTest, BackEditAndSeriesRequestsCarryTheAppointment)
{
    AppointmentInfoAll record = Record(0, self);
    // 99 is no realistic time, just a value easy to recognise when the series request hands it
    // back.
    Open(record, QStringLiteral("每天"), false, 99);
    QSignalSpy back(page.get(), &Page::scheduleMeetingSignalBack);
    QSignalSpy edit(page.get(), &Page::sigScheduleMeetingSignalUpdate);
    QStringList series;
    int64_t seriesStart = 0;
    int64_t seriesEnd = 0;
    QMetaObject::Connection link = QObject::connect(
        QGlobalData::Instance(), &QGlobalData::sigShowMeetingCycle,
        [&](QString theme, QString recurrence, int64_t end, QString id, int64_t start) {
            series << theme << recurrence << id;
            seriesEnd = end;
            seriesStart = start;
        });
    page->pbBack->click();
    page->pushButtonBack->click();
    // Both back buttons must send the request, one emission each.
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.at(1).at(0).toInt(), 42);
    QString editedTheme;
    // Reads the theme during the emission, as the spy would keep only the pointer and not what it
    // pointed to at that moment.
    QObject::connect(page.get(), &Page::sigScheduleMeetingSignalUpdate,
                     [&](int, AppointmentInfoAll* copy) { editedTheme = QString::fromStdString(copy->theme); });
    // Changes the test's record after the page took it over; the edit request must still say
    // Weekly.
    record.theme = "changed after handing over";
    // The page hides its edit button for a recurring meeting, so the test shows it by hand before
    // clicking.
    page->pushButtonUpdate->show();
    page->pushButtonUpdate->click();
    ASSERT_EQ(edit.count(), 1);
    EXPECT_EQ(edit.at(0).at(0).toInt(), 42);
    EXPECT_EQ(editedTheme, QStringLiteral("Weekly")) << "the page's own copy";
    page->pbOpenCycleInfo->click();
    QObject::disconnect(link);
    EXPECT_EQ(series, (QStringList{QStringLiteral("Weekly"), QStringLiteral("每天"), QStringLiteral("series-1")}));
    EXPECT_EQ(seriesEnd, 99);
    EXPECT_EQ(seriesStart, Record(0, self).start_time);
}

} // namespace
