// The audience's work-type machine driven by the real channels and by
// scripted channel events: joining the room's page, catching up, following
// the presenter's switches (and only the presenter's), Restore.
#include "channels/timchannel.h"
#include "model/datacache.h"
#include "model/urlcache.h"
#include "roles/audiencehandler.h"
#include "sketchpad/sketchpadhostwnd.h"
#include "sketchpad/sketchpadhostwork.h"
#include "channelfixture.h"
#include "recordinghandler.h"
#include "roleboardfixture.h"

#include <Common/clockmeter.h>

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include <string>
#include <vector>

namespace {

using channeltest::Clock;
using channeltest::Pump;
using channeltest::Stroke;

constexpr uint64_t kPresenter = 100002;
const wid_t kA{42, 1};
const wid_t kB{42, 2};
const wid_t kC{42, 3};

class AudienceTest : public channeltest::BoardCloudTest {
protected:
    void SetUp() override
    {
        BoardCloudTest::SetUp();
        ConnectBoard("100001");
        CMeetingHub::SetMeetingHandler(&handler);
        urls = std::make_shared<CCacheUrlAccess>();
        cache = std::make_shared<CCacheDataAccess>(urls);
        audience = std::make_shared<CAudienceHandler>(nullptr, L"room-1", 0, 0, cache, urls);
        audience->SetPresenter(kPresenter);
        board = std::make_shared<RecordingBoard>();
        audience->SetRoleBoard(board);
        writer = std::make_unique<CWebSocketChannel>(nullptr);
    }
    void TearDown() override
    {
        writer.reset();
        audience.reset();
        CMeetingHub::SetMeetingHandler(nullptr);
        BoardCloudTest::TearDown();
    }
    template <typename Pred>
    bool PumpDriven(Pred pred, uint64_t stepMs = 100, int rounds = 200)
    {
        for (int i = 0; i < rounds; ++i) {
            if (Pump(pred, 20))
                return true;
            Clock().advance(stepMs);
        }
        return pred();
    }
    // What the presenter leaves in the room: a switch to `sid` and vectors.
    void Seed(const wid_t& sid, int64_t ts, uint64_t seq)
    {
        const size_t before = m_script->requests("board:room.board.operation").size();
        ASSERT_NE(writer->UploadSwitchPage(sid, 0, 3, L"", 0, 0, 0, ts), 0);
        ASSERT_NE(writer->UploadNonSwitchPage(sid, ts + 1, {Stroke(static_cast<uint32_t>(kPresenter), seq, 4)}), 0);
        ASSERT_TRUE(Pump([&] { return m_script->requests("board:room.board.operation").size() == before + 2; }));
        Pump([] { return false; }, 50);
    }
    size_t Objects(const wid_t& sid)
    {
        IntermediateObjectList objects;
        cache->GetOverlyingSnap(sid, objects);
        return objects.size();
    }
    size_t PageGets(long long since) { return m_script->requests("board:room.board.page.get", since).size(); }
    void Follow(const wid_t& sid)
    {
        audience->OnTimNotifySwitchPage(sid, 1000, 0, 3, L"", 1920, 1080, 0, 0);
    }
    void Joined()
    {
        Seed(kA, 100, 1);
        audience->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL);
        ASSERT_EQ(audience->State(), AWT_INIT_GETSNAP);
        ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL; }));
        ASSERT_EQ(audience->GetCurrentSid(), kA);
    }

    RecordingMeetingHandler handler;
    std::shared_ptr<CCacheUrlAccess> urls;
    std::shared_ptr<CCacheDataAccess> cache;
    std::shared_ptr<CAudienceHandler> audience;
    std::shared_ptr<RecordingBoard> board;
    std::unique_ptr<CWebSocketChannel> writer;
};

TEST_F(AudienceTest, JoinsTheRoomsPageAndCatchesUpAt500Then5000)
{
    Joined();
    EXPECT_EQ(Objects(kA), 1u);
    EXPECT_EQ(audience->CatchUpPeriod(), 500u);
    ASSERT_TRUE(PumpDriven([&] { return audience->CatchUpPeriod() == 5000u; }, 500, 40));
    EXPECT_FALSE(board->states.empty());
    EXPECT_EQ(board->states.back(), 2u);
    EXPECT_EQ(audience->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL), 1); // a second start does nothing
    EXPECT_EQ(audience->State(), AWT_NORMAL);
}

TEST_F(AudienceTest, OtherQualityTypesStartWithoutAPageRequest)
{
    const long long since = m_script->lastSeq();
    EXPECT_EQ(audience->Start(nullptr, RECT{0, 0, 800, 600}, SQT_HIGH), 1);
    EXPECT_EQ(audience->State(), AWT_NORMAL);
    Pump([] { return false; }, 50);
    EXPECT_EQ(PageGets(since), 0u);
    EXPECT_EQ(audience->CatchUpPeriod(), 0u);
}

TEST_F(AudienceTest, FollowsSwitchesFetchingOnlyPagesWithoutData)
{
    Joined();
    Seed(kB, 200, 2);
    Seed(kA, 300, 3); // the room's page is A again; B keeps its data
    long long since = m_script->lastSeq();
    Follow(kB);
    EXPECT_EQ(audience->GetCurrentSid(), kB);
    EXPECT_EQ(audience->State(), AWT_SWITCHPAGE_GETSNAP);
    ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL; }));
    EXPECT_EQ(PageGets(since), 1u);
    EXPECT_EQ(Objects(kB), 1u);
    // Back to A, complete in the cache: shown with no request.
    since = m_script->lastSeq();
    Follow(kA);
    EXPECT_EQ(audience->GetCurrentSid(), kA);
    EXPECT_EQ(audience->State(), AWT_NORMAL);
    Pump([] { return false; }, 50);
    EXPECT_EQ(PageGets(since), 0u);
    // The page shown, or the zero page: nothing new.
    Follow(kA);
    Follow(wid_t());
    EXPECT_EQ(audience->GetCurrentSid(), kA);
    EXPECT_EQ(audience->AddPage(kC, 0, 1, L"", L"", MFT_NONE, 0, 0),
              static_cast<long>(static_cast<int32_t>(0x80070005u)));
}

TEST_F(AudienceTest, SwitchesWhileAPageIsAwaitedShowOnlyTheLast)
{
    Joined();
    Json::Value slow;
    slow["path"] = "board:room.board.page.get";
    slow["delayMs"] = 200;
    ASSERT_TRUE(m_script->inject(slow));
    Follow(kB);
    ASSERT_EQ(audience->State(), AWT_SWITCHPAGE_GETSNAP);
    Follow(kC);
    Follow(kA);
    Follow(kC);
    EXPECT_EQ(audience->GetCurrentSid(), kB);
    // The page reply returns to normal; the next tick takes up the last switch.
    ASSERT_TRUE(PumpDriven([&] { return audience->GetCurrentSid() == kC; }));
}

TEST_F(AudienceTest, AVectorReplyDuringAPageRequestLeavesTheWorkType)
{
    Joined();
    Json::Value slow;
    slow["path"] = "board:room.board.page.get";
    slow["delayMs"] = 200;
    ASSERT_TRUE(m_script->inject(slow));
    Seed(kB, 200, 2);
    Follow(kB);
    ASSERT_EQ(audience->State(), AWT_SWITCHPAGE_GETSNAP);
    // A catch-up reply sent before the switch arrives first.
    audience->OnWebSocketDownloadIncActionSucceed(kA, {}, 0, 150, L"earlier");
    EXPECT_EQ(audience->State(), AWT_SWITCHPAGE_GETSNAP);
    ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL; }));
    EXPECT_EQ(Objects(kB), 1u); // the switched-to page got its data
}

TEST_F(AudienceTest, RestoreRefetchesMarkedPagesAndRestartsCatchUp)
{
    Joined();
    ASSERT_TRUE(PumpDriven([&] { return audience->CatchUpPeriod() == 5000u; }, 500, 40));
    // More in the room while this participant is cut off.
    ASSERT_NE(writer->UploadNonSwitchPage(kA, 5000, {Stroke(static_cast<uint32_t>(kPresenter), 9, 4)}), 0);
    Pump([] { return false; }, 100);
    audience->StopHelper(WB_E_WS_TIMEOUT, nullptr);
    EXPECT_EQ(handler.errors, std::vector<long>{WB_E_WS_TIMEOUT});
    const long long since = m_script->lastSeq();
    audience->Restore();
    EXPECT_EQ(audience->State(), AWT_INIT_GETSNAP);
    ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL; }));
    EXPECT_EQ(PageGets(since), 1u);
    // The page was marked for restore: its fresh data were applied again.
    EXPECT_EQ(Objects(kA), 2u);
    EXPECT_EQ(audience->CatchUpPeriod(), 500u);
    ASSERT_TRUE(PumpDriven([&] { return !m_script->requests("board:room.board.vector.get", since).empty(); }));
}

TEST_F(AudienceTest, OnlyThePresentersSwitchesAreFollowedOverTheTunnel)
{
    LogInIm("100001");
    Joined();
    Seed(kB, 200, 2);
    channeltest::ImPeer forger(m_server.port(), "100003", ImSignature("100003"), "room-1");
    channeltest::ImPeer presenter(m_server.port(), "100002", ImSignature("100002"), "room-1");
    ASSERT_TRUE(forger.ok() && presenter.ok());
    const std::string toB = CTIMChannel::SwitchPageMessageJson(kB, 1000, 0, 3, L"", 0);
    forger.sendBoardText(toB);
    Pump([] { return false; }, 200);
    EXPECT_EQ(audience->GetCurrentSid(), kA);
    presenter.sendBoardText(toB);
    ASSERT_TRUE(Pump([&] { return audience->GetCurrentSid() == kB && audience->State() == AWT_NORMAL; }));
    ASSERT_EQ(Objects(kB), 1u);
    // A forged author: strokes under the presenter's id sent by someone else.
    std::string forged;
    ASSERT_TRUE(CTIMChannel::VectorMessageJson(kB, {Stroke(static_cast<uint32_t>(kPresenter), 77, 5)}, forged));
    forger.sendBoardText(forged);
    std::string own;
    ASSERT_TRUE(CTIMChannel::VectorMessageJson(kB, {Stroke(100003, 78, 5)}, own));
    forger.sendBoardText(own);
    ASSERT_TRUE(Pump([&] { return Objects(kB) == 2; }));
    IntermediateObjectList objects;
    cache->GetOverlyingSnap(kB, objects);
    for (const auto& o : objects)
        EXPECT_NE(o->ioi, IntermediateObjectID(static_cast<uint32_t>(kPresenter), 77));
}

// In IM-channel mode the facade names the start page before the start; a
// board started without a page request (quality type 1) holds it as its
// current page before it was ever shown. The presenter's announcement of
// that page (its size) shows it. (Taken for the page already shown, it was
// never shown: the board had no page and dropped every stroke that came.)
class RefreshProbe final : public CAudienceHandler {
public:
    using CAudienceHandler::CAudienceHandler;
    int DoRreshUI(const wid_t& sid) override
    {
        refreshed.push_back(sid);
        return CAudienceHandler::DoRreshUI(sid);
    }
    std::vector<wid_t> refreshed;
};

TEST_F(AudienceTest, AnImStartWithoutAPageRequestShowsTheStartPageWhenItIsAnnounced)
{
    Util::Path::SetIsKoIMChannel(true);
    JoinGroupSession("100001");
    auto probe = std::make_shared<RefreshProbe>(nullptr, L"room-1", 0, 0, cache, urls);
    probe->SetPresenter(kPresenter);
    probe->SetRoleBoard(board);
    probe->SetStartBoardIdAndPageNo(int(kA.board), int(kA.page));
    ASSERT_EQ(probe->Start(nullptr, RECT{0, 0, 800, 600}, SQT_HIGH), 1);
    EXPECT_EQ(probe->State(), AWT_NORMAL);
    EXPECT_EQ(probe->GetCurrentSid(), kA);
    PumpDriven([] { return false; }, 100, 5); // ticks before any announcement
    EXPECT_TRUE(probe->refreshed.empty()) << "shown before its size was known";
    probe->OnTimNotifySwitchPage(kA, 1000, 0, 3, L"", 1920, 1080, 0, 0);
    ASSERT_FALSE(probe->refreshed.empty()) << "the start page was never shown";
    EXPECT_EQ(probe->refreshed.front(), kA);
}

// The board's window needs an application; this program has none of its own.
std::unique_ptr<QApplication> OffscreenApplication()
{
    static int argc = 1;
    static char name[] = "audience_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return nullptr;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

// The same start on the real board: an announced start page that no page
// reply ever caught up must still be painted, or the presenter's strokes land
// on a page nobody sees.
TEST_F(AudienceTest, AnImStartWithoutAPageRequestPaintsTheAnnouncedStartPage)
{
    auto app = OffscreenApplication();
    Util::Path::SetIsKoIMChannel(true);
    JoinGroupSession("100001");
    auto real = std::make_shared<CAudienceHandler>(nullptr, L"room-1", 0, 0, cache, urls);
    real->SetPresenter(kPresenter);
    real->SetStartBoardIdAndPageNo(int(kA.board), int(kA.page));
    ASSERT_EQ(real->Start(nullptr, RECT{0, 0, 800, 600}, SQT_HIGH), 1);
    ASSERT_TRUE(real->GetHostWork());
    CSketchpadHostWnd* wnd = real->GetHostWork()->GetHostWnd();
    ASSERT_NE(wnd, nullptr);
    PumpDriven([] { return false; }, 100, 5);
    EXPECT_FALSE(wnd->IsPaintEnabled()) << "painted before the page was known";
    real->OnTimNotifySwitchPage(kA, 1000, 0, 3, L"", 1920, 1080, 0, 0);
    EXPECT_TRUE(wnd->IsPaintEnabled()) << "the shown start page is never painted";
    real->Stop();
    real.reset();
}

// On the board websocket an attendee whose board starts before the room has
// a page gets an empty start reply: nothing to catch up then. The page the
// presenter switches to next is the board's first: it is caught up and, once
// caught up, painted, like a page the start reply had named.
TEST_F(AudienceTest, AStartInARoomWithoutAPageCatchesUpAndPaintsThePresentersFirstPage)
{
    auto app = OffscreenApplication();
    Util::Path::SetIsKoIMChannel(false);
    auto real = std::make_shared<CAudienceHandler>(nullptr, L"room-1", 0, 0, cache, urls);
    real->SetPresenter(kPresenter);
    ASSERT_EQ(real->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL), 1);
    ASSERT_EQ(real->State(), AWT_INIT_GETSNAP);
    ASSERT_TRUE(Pump([&] { return real->State() == AWT_NORMAL; }));
    EXPECT_TRUE(real->GetCurrentSid().IsZero()) << "the room had no page";
    EXPECT_EQ(real->CatchUpPeriod(), 0u);
    ASSERT_TRUE(real->GetHostWork());
    CSketchpadHostWnd* wnd = real->GetHostWork()->GetHostWnd();
    ASSERT_NE(wnd, nullptr);
    EXPECT_FALSE(wnd->IsPaintEnabled());

    // The presenter starts: its first page, a stroke on it, the announcement.
    Seed(kA, 100, 1);
    const long long since = m_script->lastSeq();
    real->OnTimNotifySwitchPage(kA, 1000, 0, 3, L"", 1920, 1080, 0, 0);
    EXPECT_EQ(real->State(), AWT_SWITCHPAGE_GETSNAP);
    ASSERT_TRUE(Pump([&] { return real->State() == AWT_NORMAL; }));
    EXPECT_EQ(real->GetCurrentSid(), kA);
    EXPECT_EQ(Objects(kA), 1u);
    // A stroke the presenter uploads after the page reply comes by catch-up.
    ASSERT_NE(writer->UploadNonSwitchPage(kA, 5000, {Stroke(static_cast<uint32_t>(kPresenter), 2, 4)}), 0);
    ASSERT_TRUE(PumpDriven([&] { return Objects(kA) == 2u && wnd->IsPaintEnabled(); }, 500, 40))
        << "objects " << Objects(kA) << ", catch-up period " << real->CatchUpPeriod() << ", painted "
        << wnd->IsPaintEnabled();
    EXPECT_FALSE(m_script->requests("board:room.board.vector.get", since).empty());
    EXPECT_EQ(real->CatchUpPeriod(), 5000u);
    real->Stop();
    real.reset();
}

} // namespace
