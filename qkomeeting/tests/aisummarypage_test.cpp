// The AI summary's painted page: pieces joined by their times, the end
// notices, the waiting mark and its reports, the whole-text box, and pieces
// pushed by the cloud's assistant reaching the page through the controller.
#include "meetingroomsidewndaisummary.h"

#include "assistantattendee.h"
#include "ckosignallistener.h"
#include "dlgaisummary.h"
#include "dlgtormsgbox.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>

#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <wire/cloudhttp.h>
#include <localcloud/localcloudscript.h>

#include <QFile>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>

#include "qglobalfunc.h"

#include <gtest/gtest.h>

namespace {

// Replaces all stored pieces under the mutex that guards the shared map. The map is keyed by time,
// so the order given here does not matter. The lock ends with the function and is not held when a
// test then emits the signal that makes the page read the pieces.
void SetPieces(std::initializer_list<std::pair<qint64, const char*>> pieces)
{
    QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
    CGlobalSubtitleData::mapAISummaryInfo.clear();
    for (const auto& [time, text] : pieces)
        CGlobalSubtitleData::mapAISummaryInfo.insert(time, QString::fromUtf8(text));
}

// Builds a page inside a running meeting. The summary text, the pieces and the hub are
// process-wide, so the order in SetUp matters and TearDown has to put them back for the next test.
class AISummaryPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = QGlobalData::Instance();
        hub->m_pAppManager = &app;
        app.OnMeetingStarted();
        DlgTORMsgBox::EdnDlgCheckInTip();
        // A text that must not survive: the page is created next, and the first test expects the
        // request for more content in its place.
        aisummary::SetText(QStringLiteral("earlier"));
        page = std::make_unique<MeetingRoomSideWndAISummary>();
        page->resize(300, 200);
    }
    void TearDown() override
    {
        page.reset();
        DlgTORMsgBox::EdnDlgCheckInTip();
        // The hub outlives this fixture while app is one of its members, so the pointer is cleared
        // before app is destroyed; the page has gone by then.
        hub->m_pAppManager = nullptr;
        SetPieces({});
        aisummary::SetText(QString());
    }
    km::test::TempHome home;
    ClientFixture client;
    VelmoraAppManager app;
    QGlobalData* hub = nullptr;
    std::unique_ptr<MeetingRoomSideWndAISummary> page;
};

} // namespace

// In a 300 wide window the text starts at 16 and is 272 wide, leaving 12 on the right; a scroll
// bar takes 4 more, giving 268. In the panel at 520 it starts at 20 with 486, leaving 14, and the
// scroll bar takes 6, giving 480.
TEST(AISummaryRulesTest, TheSummaryIsMeasuredInsideThePagesMargins)
{
    const struct {
        int width;
        bool panel, scroll;
        int x, textWidth;
    } cases[] = {
        {300, false, false, 16, 272},
        {300, false, true, 16, 268},
        {520, true, false, 20, 486},
        {520, true, true, 20, 480},
    };
    for (const auto& c : cases) {
        const aisummary::TextArea a = aisummary::SummaryArea(c.width, c.panel, c.scroll);
        EXPECT_EQ(a.x, c.x) << c.width << c.panel << c.scroll;
        EXPECT_EQ(a.width, c.textWidth) << c.width << c.panel << c.scroll;
    }
}

TEST_F(AISummaryPageTest, ACreatedPageInAMeetingAsksForMoreContent)
{
    EXPECT_EQ(aisummary::Text(), aisummary::TooLittleText());
    ASSERT_NE(DlgTORMsgBox::SingleBox(), nullptr);
    EXPECT_EQ(DlgTORMsgBox::SingleBox()->findChild<QLabel*>("labelTORMsgBoxInfo")->text(), aisummary::TooLittleText());
    ASSERT_EQ(page->Frames().size(), 16);
    EXPECT_EQ(page->Frames()[0].size(), QSize(32, 32));

    // Outside a meeting a whole empty text is ignored.
    app.OnMeetingEnded(0, QString());
    aisummary::SetText(QStringLiteral("kept"));
    // After the text come the streamed flag, the end flag and the result code: this is an empty
    // answer that arrived whole and without error.
    emit hub->sigShowAISummary(QString(), false, true, 0);
    EXPECT_EQ(aisummary::Text(), QStringLiteral("kept"));
}

TEST_F(AISummaryPageTest, StreamedPiecesAreJoinedByTheirTimes)
{
    aisummary::SetText(QString());
    // Inserted out of order on purpose; the joined text has to follow the times 10, 20, 30.
    SetPieces({{30, "三"}, {10, "一"}, {20, "二"}});
    QSignalSpy buttons(hub, &QGlobalData::sigUpdateAiSummaryBtnsState);
    // For a streamed answer the signal only says that pieces changed: its own text is ignored and
    // the page rebuilds the summary from the shared map.
    emit hub->sigShowAISummary(QStringLiteral("ignored"), true, false, 0);
    EXPECT_EQ(aisummary::Text(), QString::fromUtf8("一二三"));
    EXPECT_EQ(buttons.count(), 0) << "not the end yet";
    emit hub->sigShowAISummary(QString(), true, true, 0);
    EXPECT_EQ(aisummary::Text(), QString::fromUtf8("一二三"));
    ASSERT_GE(buttons.count(), 1);
    // The reported value means loading, so false at the end of the stream tells the buttons that
    // the waiting is over.
    EXPECT_FALSE(buttons.last()[0].toBool());

    QSignalSpy height(page.get(), &MeetingRoomSideWndAISummary::sigUpdateAISummaryHeight);
    // Grabbing renders the page at once without showing it. The height is reported as a result of
    // that, which is why the spy is set up beforehand; one line of 24 plus 14 of padding gives at
    // least 38.
    page->grab();
    ASSERT_EQ(height.count(), 1);
    EXPECT_GE(height[0][0].toInt(), 24 + 14) << "one line and the padding";
}

TEST_F(AISummaryPageTest, TheEndOfAStreamGivesItsNotices)
{
    const struct {
        const char* what;
        std::initializer_list<std::pair<qint64, const char*>> pieces;
        int result;
        QString shown;
    } cases[] = {
        {"failed", {{1, "部分"}}, 1, aisummary::FailureText()},
        {"nothing said", {}, 0, aisummary::TooLittleText()},
    };
    // A non-zero result wins over what has arrived: the partial piece is replaced by the failure
    // notice. With result 0 and no pieces the stream ended properly but had nothing to tell, which
    // gets the other notice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        aisummary::SetText(QString());
        SetPieces(c.pieces);
        emit hub->sigShowAISummary(QString(), true, true, c.result);
        EXPECT_EQ(aisummary::Text(), c.shown);
    }
}

TEST_F(AISummaryPageTest, WaitingReportsLoadingUntilTheTextComes)
{
    aisummary::SetText(QString());
    QSignalSpy buttons(hub, &QGlobalData::sigUpdateAiSummaryBtnsState);
    // Showing the page while the text is empty starts the waiting.
    page->show();
    EXPECT_TRUE(page->IsLoading());
    // Two reports are needed to see that they repeat with the animation's ticks and do not come
    // just once from the start.
    ASSERT_TRUE(SpinUntil([&] { return buttons.count() >= 2; }, 2000));
    for (const QList<QVariant>& b : buttons)
        EXPECT_TRUE(b[0].toBool()) << "loading on every tick";
    EXPECT_GT(page->FrameIndex(), 0);
    // Dropped so that the report caused by hiding can be counted alone: hiding stops the waiting
    // and sends a single false.
    buttons.clear();
    page->hide();
    EXPECT_FALSE(page->IsLoading());
    ASSERT_EQ(buttons.count(), 1);
    EXPECT_FALSE(buttons[0][0].toBool());
    // Asking again starts the waiting even though the page is hidden at this point.
    emit hub->sigAISummaryAgain();
    EXPECT_TRUE(page->IsLoading());

    // A refused request ends the waiting, whatever its code.
    for (int code : {100149, 5}) {
        aisummary::SetText(QString());
        page->StartLoading();
        emit SDKSignal::GetInstance()->sigGetAISummaryError(code);
        EXPECT_EQ(aisummary::Text(), aisummary::TooLittleText()) << code;
        EXPECT_FALSE(page->IsLoading());
    }
    aisummary::SetText(QStringLiteral("x"));
    // Code 0 is no refusal, so a text already shown must stay.
    emit SDKSignal::GetInstance()->sigGetAISummaryError(0);
    EXPECT_EQ(aisummary::Text(), QStringLiteral("x"));
}

TEST_F(AISummaryPageTest, PiecesPushedByTheAssistantReachThePageInOrderAndAreSaved)
{
    // Runs the whole road against the local cloud: connect, join the summary group, request a
    // round, push pieces, then save. The script is declared first, so it is destroyed after the
    // controller and the dialog.
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const AssistantAttendee attendee(200);
    ASSERT_TRUE(attendee.ok());
    CKoSignalListener* listener = CKoSignalListener::GetInstance();
    CKoSignalHelper::GetInstance().SetListener(listener->Listener());
    MeetingController::Surroundings quiet;
    quiet.tickTimer = false;
    MeetingController controller(quiet);
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    assistant.Connect();
    ASSERT_TRUE(SpinUntil([&] { return assistant.IsConnected(); }, 15000));
    // The summary group, as the meeting's signalling has the client join it:
    // a push reaches the groups a client joined.
    assistant.m_bSummaryJoined = false;
    // The joined flag was reset just before, so the wait below proves this join and not one left
    // from earlier.
    QGlobalFunc::AssistJoinGroup(QStringLiteral("sum-1"), 4);
    ASSERT_TRUE(SpinUntil([&] { return assistant.m_bSummaryJoined.load(); }, 10000));
    // The room made its dialog (and its page) with the meeting; a save goes
    // to the proposed file.
    QString saved;
    // The callback stands in for the file chooser: it records the proposed path and returns it
    // unchanged, as if the user had accepted it.
    DlgAISummary dlg(nullptr, [&](QWidget*, const QString& proposal) { return saved = proposal; });
    // A request: a new round, nothing shown yet.
    CKoSignalHelper::GetInstance().UpdateGetAISummary();
    // Read only after the request, so the pushes carry the id of the round just started. The
    // lambda limits the lock to this read; holding it during the waits below would block the
    // threads that store pieces.
    const qint64 round = [] {
        QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
        return CGlobalSubtitleData::nAISummaryRoundId;
    }();
    EXPECT_TRUE(aisummary::Text().isEmpty());
    // Succeeds only if the cloud accepted the push and sent it to at least one client. The message
    // travels as JSON text inside the body, not as a nested object.
    auto push = [&](qint64 time, const char* text, int end) {
        Json::Value body, reply, message;
        message["stream"] = 1;
        message["end"] = end;
        message["roundId"] = Json::Int64(round);
        message["msgTime"] = Json::Int64(time);
        message["msgCtx"] = text;
        message["result"] = 0;
        body["global_meeting_id"] = attendee.meeting;
        body["api"] = "summary.msg.push";
        body["groupId"] = "sum-1";
        body["message"] = localcloud::ToJsonText(message);
        return localcloud::PostJson("/_script/assistantPush", body, reply) == 200 && reply["sent"].asInt() >= 1;
    };
    // Time 2000 is sent before 1000, yet the page must show 1000 first and without the bold marks.
    // The last push has no text and only carries the end flag.
    ASSERT_TRUE(push(2000, "**第二点**", 0));
    ASSERT_TRUE(push(1000, "第一点，", 0));
    ASSERT_TRUE(push(3000, "", 1));
    ASSERT_TRUE(SpinUntil([&] { return aisummary::Text() == QString::fromUtf8("第一点，第二点"); }, 10000))
        << aisummary::Text().toStdString();

    // Saved from the dialog's page to the proposed file.
    CGlobal::Instance().SetStoreMinFreeSpace(0);
    dlg.pushButton_save->click();
    ASSERT_FALSE(saved.isEmpty());
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved file holds the text as displayed, already in order and free of marks, plus a
    // closing line end.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QString::fromUtf8("第一点，第二点\n"));
    // The assistant and the signal helper are singletons that outlast this test, so both are
    // detached before the local controller and script are destroyed.
    assistant.Disconnect();
    CKoSignalHelper::GetInstance().SetListener(nullptr);
}
