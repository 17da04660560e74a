// The audience's work-type machine driven by the real channels and by
// scripted channel events: joining the room's page, catching up, following
// the presenter's switches (and only the presenter's), Restore.
#include "channels/channeltext.h"
#include "channels/timchannel.h"
#include "model/datacache.h"
#include "model/urlcache.h"
#include "roles/audiencehandler.h"
#include "sketchpad/sketchpadhostwnd.h"
#include "sketchpad/sketchpadhostwork.h"
#include "channelfixture.h"
#include <wire/cloudhttp.h>
#include "recordinghandler.h"
#include "worktablecheck.h"
#include "roleboardfixture.h"
#include "rolepartneraccess.h"

#include <Common/clockmeter.h>

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using channeltest::Clock;
using channeltest::OffscreenApplication;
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
        RolePartnerTestAccess::SetRoleBoard(*audience, board);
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

// A member with the edit right follows a switch to a page it has no data
// of: its board takes no strokes until that page's reply has replaced the
// page, then takes them again.
TEST_F(AudienceTest, TheBoardTakesNoStrokesWhileTheFollowedPageIsFetched)
{
    Joined();
    Seed(kB, 200, 2);
    ASSERT_FALSE(board->states.empty());
    ASSERT_EQ(board->states.back(), 2u);
    Follow(kB);
    ASSERT_EQ(audience->State(), AWT_SWITCHPAGE_GETSNAP);
    EXPECT_EQ(board->states.back(), 1u) << "the board takes strokes before their page is there";
    ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL; }));
    EXPECT_EQ(audience->GetCurrentSid(), kB);
    EXPECT_EQ(board->states.back(), 2u) << "the page came and the board still takes no strokes";
}

// A start in a room without a page shows none: the board takes no strokes
// (a press found no page, and the stroke began only where the presenter's
// first page came) until the presenter's first page is there.
TEST_F(AudienceTest, AStartInARoomWithoutAPageTakesNoStrokesUntilThePresentersFirstPage)
{
    audience->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL);
    ASSERT_EQ(audience->State(), AWT_INIT_GETSNAP);
    ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL; }));
    ASSERT_TRUE(audience->GetCurrentSid().IsZero()) << "the room had no page";
    EXPECT_TRUE(board->states.empty() || board->states.back() != 2u) << "the board takes strokes without a page";
    Seed(kA, 100, 1);
    Follow(kA);
    ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL && audience->GetCurrentSid() == kA; }));
    EXPECT_EQ(Objects(kA), 1u);
    ASSERT_FALSE(board->states.empty());
    EXPECT_EQ(board->states.back(), 2u) << "the presenter's first page came and the board still takes no strokes";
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

// The stroke ids of this user's records in the room's store for a page,
// which is what a late joiner reads.
std::set<uint64_t> StoredStrokes(localcloud::LocalCloudScript& script, const wid_t& sid, const std::string& user)
{
    std::set<uint64_t> out;
    auto stored = script.get("boardpage", "room-1|" + std::to_string(sid.board) + "|" + std::to_string(sid.page));
    if (!stored)
        return out;
    for (const auto& batch : (*stored)["batches"]) {
        Json::Value records;
        if (!localcloud::ParseJsonText(batch["content"].asString(), records))
            continue;
        for (const auto& r : records) {
            const std::string id = r["ID"].asString();
            if (id.rfind(user + "_", 0) == 0)
                out.insert(std::stoull(id.substr(user.size() + 1)));
        }
    }
    return out;
}

TEST(AudienceWorkTable, AnAnswerForAnotherRequestNeverTakesTheWorkType)
{
    const struct {
        AudienceWorkType from;
        AudienceEvent event;
        AudienceWorkType to;
        AudienceAction action;
    } rows[] = {
        // Each wait ends with its own answer.
        {AWT_NORMAL, AE_REAL_TICK, AWT_TIMER_REALINC, AA_SEND_REAL},
        {AWT_NORMAL, AE_UPLOAD_TICK, AWT_TIMER_UPLOADINC, AA_SEND_UPLOAD},
        {AWT_TIMER_REALINC, AE_REAL_RESULT, AWT_NORMAL, AA_COMMIT_REAL},
        {AWT_TIMER_UPLOADINC, AE_UPLOAD_RESULT, AWT_NORMAL, AA_DROP_UPLOAD},
        {AWT_INIT_GETSNAP, AE_PAGE_REPLY, AWT_NORMAL, AA_APPLY_START_PAGE},
        {AWT_SWITCHPAGE_GETSNAP, AE_PAGE_REPLY, AWT_NORMAL, AA_APPLY_SWITCH_PAGE},
        {AWT_SWITCHPAGE_GETSNAP, AE_PAGE_REPLY_REPEATED, AWT_NORMAL, AA_READY},
        // A catch-up reply during an upload: the upload still waits.
        {AWT_TIMER_UPLOADINC, AE_VECTOR_REPLY, AWT_TIMER_UPLOADINC, AA_APPLY_VECTORS},
        {AWT_TIMER_REALINC, AE_VECTOR_REPLY, AWT_TIMER_REALINC, AA_APPLY_VECTORS},
        {AWT_SWITCHPAGE_GETSNAP, AE_VECTOR_REPLY, AWT_SWITCHPAGE_GETSNAP, AA_APPLY_VECTORS},
        // An IM result during a page fetch: the batch is confirmed, the
        // page reply still finds its fetch.
        {AWT_INIT_GETSNAP, AE_REAL_RESULT, AWT_INIT_GETSNAP, AA_COMMIT_REAL},
        {AWT_SWITCHPAGE_GETSNAP, AE_REAL_RESULT, AWT_SWITCHPAGE_GETSNAP, AA_COMMIT_REAL},
        {AWT_TIMER_UPLOADINC, AE_REAL_RESULT, AWT_TIMER_UPLOADINC, AA_COMMIT_REAL},
        // An upload's answer after a page request took its wait.
        {AWT_INIT_GETSNAP, AE_UPLOAD_RESULT, AWT_INIT_GETSNAP, AA_DROP_UPLOAD},
        {AWT_NORMAL, AE_UPLOAD_RESULT, AWT_NORMAL, AA_DROP_UPLOAD},
        // A repeated page reply or one nobody waits for changes nothing.
        {AWT_TIMER_UPLOADINC, AE_PAGE_REPLY_REPEATED, AWT_TIMER_UPLOADINC, AA_NONE},
        {AWT_TIMER_UPLOADINC, AE_PAGE_REPLY, AWT_TIMER_UPLOADINC, AA_NONE},
        {AWT_NORMAL, AE_PAGE_REPLY, AWT_NORMAL, AA_NONE},
        // Sends go out only from the normal work type.
        {AWT_TIMER_UPLOADINC, AE_REAL_TICK, AWT_TIMER_UPLOADINC, AA_NONE},
        {AWT_TIMER_UPLOADINC, AE_PAGE_REQUESTED, AWT_INIT_GETSNAP, AA_REQUEST_PAGE},
        {AWT_TIMER_UPLOADINC, AE_SWITCH_FETCH, AWT_TIMER_UPLOADINC, AA_NONE},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << AudienceWorkTypeWrap(r.from).Name().c_str() << " event " << r.event);
        const auto row = AudienceTransitions().Find(r.from, r.event);
        EXPECT_EQ(row.to, r.to);
        EXPECT_EQ(row.action, r.action);
    }
}

// Every work type with every event: each pair has its row, and the rows keep
// the machine's rules.
TEST(AudienceWorkTable, EveryWorkTypeAnswersEveryEvent)
{
    const auto& table = AudienceTransitions();
    worktablecheck::ExpectWhole(
        table, [](AudienceWorkType s) { return AudienceWorkTypeWrap(s).Name(); },
        [](AudienceEvent e) { return std::wstring(AudienceEventName(e)); },
        [](AudienceAction a) { return std::wstring(AudienceActionName(a)); },
        {
            {AE_REAL_RESULT, {AWT_TIMER_REALINC}},
            {AE_UPLOAD_RESULT, {AWT_TIMER_UPLOADINC}},
            {AE_VECTOR_REPLY, {}},
            {AE_PAGE_REPLY, {AWT_INIT_GETSNAP, AWT_SWITCHPAGE_GETSNAP}},
            {AE_PAGE_REPLY_REPEATED, {AWT_INIT_GETSNAP, AWT_SWITCHPAGE_GETSNAP}},
        },
        {AA_SEND_REAL, AA_SEND_UPLOAD, AA_FOLLOW_SWITCH}, AWT_NONE, AWT_FAILED, AWT_NORMAL, AE_START);
    EXPECT_EQ(table.States().size(), AudienceWorkTypeWrap::Names().size()) << "a work type outside the table";
    for (AudienceWorkType s : table.States()) {
        SCOPED_TRACE(worktablecheck::Narrow(AudienceWorkTypeWrap(s).Name()));
        // A page request takes whatever was waited for: its reply is the one applied.
        EXPECT_EQ(table.Find(s, AE_PAGE_REQUESTED).to, AWT_INIT_GETSNAP);
        EXPECT_EQ(table.Find(s, AE_UNDO_REDO).action, s == AWT_NORMAL ? AA_UNDO_REDO : AA_NONE);
    }
}

// Pairs of events from the normal work type: where the second leaves the
// audience.
TEST(AudienceWorkTable, TwoEventsFromNormal)
{
    const struct {
        AudienceEvent first;
        AudienceEvent second;
        AudienceWorkType after;
        AudienceAction second_action;
    } pairs[] = {
        {AE_REAL_TICK, AE_UPLOAD_TICK, AWT_TIMER_REALINC, AA_NONE},
        {AE_REAL_TICK, AE_SWITCH_FETCH, AWT_TIMER_REALINC, AA_NONE},
        {AE_REAL_TICK, AE_REAL_RESULT, AWT_NORMAL, AA_COMMIT_REAL},
        {AE_REAL_TICK, AE_UPLOAD_RESULT, AWT_TIMER_REALINC, AA_DROP_UPLOAD},
        {AE_REAL_TICK, AE_PAGE_REQUESTED, AWT_INIT_GETSNAP, AA_REQUEST_PAGE},
        {AE_REAL_TICK, AE_CATCHUP_TICK, AWT_TIMER_REALINC, AA_FETCH_VECTORS},
        {AE_UPLOAD_TICK, AE_UPLOAD_RESULT, AWT_NORMAL, AA_DROP_UPLOAD},
        {AE_UPLOAD_TICK, AE_VECTOR_REPLY, AWT_TIMER_UPLOADINC, AA_APPLY_VECTORS},
        {AE_SWITCH_FETCH, AE_PAGE_REPLY, AWT_NORMAL, AA_APPLY_SWITCH_PAGE},
        {AE_SWITCH_FETCH, AE_PAGE_REPLY_REPEATED, AWT_NORMAL, AA_READY},
        {AE_SWITCH_FETCH, AE_REAL_TICK, AWT_SWITCHPAGE_GETSNAP, AA_NONE},
        {AE_SWITCH_FETCH, AE_CATCHUP_TICK, AWT_SWITCHPAGE_GETSNAP, AA_NONE},
        {AE_SWITCH_FETCH, AE_UNDO_REDO, AWT_SWITCHPAGE_GETSNAP, AA_NONE},
        {AE_PAGE_REQUESTED, AE_PAGE_REPLY, AWT_NORMAL, AA_APPLY_START_PAGE},
        {AE_PAGE_REQUESTED, AE_SWITCH_FETCH, AWT_INIT_GETSNAP, AA_NONE},
        {AE_PAGE_REQUESTED, AE_PAGE_REQUESTED, AWT_INIT_GETSNAP, AA_REQUEST_PAGE},
        {AE_START_FAILED, AE_START, AWT_NORMAL, AA_START},
        {AE_START_FAILED, AE_PAGE_REQUESTED, AWT_INIT_GETSNAP, AA_REQUEST_PAGE},
        {AE_START, AE_REAL_TICK, AWT_TIMER_REALINC, AA_SEND_REAL},
    };
    const auto& table = AudienceTransitions();
    for (const auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << worktablecheck::Narrow(AudienceEventName(p.first)) << " then "
                                        << worktablecheck::Narrow(AudienceEventName(p.second)));
        const auto first = table.Find(AWT_NORMAL, p.first);
        const auto second = table.Find(first.to, p.second);
        EXPECT_EQ(second.to, p.after) << worktablecheck::Narrow(AudienceWorkTypeWrap(second.to).Name());
        EXPECT_EQ(second.action, p.second_action) << worktablecheck::Narrow(AudienceActionName(second.action));
    }
}

TEST_F(AudienceTest, ACatchUpReplyDuringAnUploadLeavesTheUploadItsAnswer)
{
    LogInIm("100001");
    Joined();
    Json::Value slow;
    slow["path"] = "board:room.board.operation";
    slow["delayMs"] = 400;
    ASSERT_TRUE(m_script->inject(slow));
    // Drawn a while ago: the next tick's threshold has passed.
    const int64_t now = UtilClockMeter::ServerTimeMeter::GetCurrentClock();
    audience->AppendLocalActions(kA, {Stroke(100001, 1, 4, now - 5000)});
    ASSERT_TRUE(PumpDriven([&] { return audience->State() == AWT_TIMER_UPLOADINC; }, 500, 40))
        << "state " << audience->State() << ", errors " << handler.errors.size();
    // The catch-up's reply lands while the upload is outstanding.
    audience->OnWebSocketDownloadIncActionSucceed(kA, {}, 0, static_cast<uint64_t>(now), L"caught up");
    EXPECT_EQ(audience->State(), AWT_TIMER_UPLOADINC);
    ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL; }));
    ASSERT_TRUE(audience->UploadSendCache().count(kA));
    EXPECT_TRUE(audience->UploadSendCache().at(kA)->sending.empty());
    // The next stroke still goes up: the store a late joiner reads holds both.
    audience->AppendLocalActions(kA, {Stroke(100001, 2, 4, UtilClockMeter::ServerTimeMeter::GetCurrentClock() - 5000)});
    ASSERT_TRUE(PumpDriven([&] { return StoredStrokes(*m_script, kA, "100001").size() == 2; }, 500, 40));
    EXPECT_TRUE(handler.errors.empty());
}

TEST_F(AudienceTest, AnImResultDuringAPageFetchKeepsTheFetchAndTheBatch)
{
    LogInIm("100001");
    Joined();
    Json::Value slow_im;
    slow_im["path"] = "im:send";
    slow_im["delayMs"] = 1200;
    ASSERT_TRUE(m_script->inject(slow_im));
    Json::Value slow_page;
    slow_page["path"] = "board:room.board.page.get";
    slow_page["delayMs"] = 2500;
    ASSERT_TRUE(m_script->inject(slow_page));
    audience->AppendLocalActions(kA, {Stroke(100001, 1, 4, UtilClockMeter::ServerTimeMeter::GetCurrentClock() - 5000)});
    ASSERT_TRUE(PumpDriven([&] { return audience->State() == AWT_TIMER_REALINC; }, 150, 40))
        << "state " << audience->State() << ", errors " << handler.errors.size();
    audience->SendPageGetRequest();
    ASSERT_EQ(audience->State(), AWT_INIT_GETSNAP);
    // The IM answer comes first: the batch is confirmed, the fetch still waits.
    ASSERT_TRUE(Pump([&] { return RolePartnerTestAccess::RealSendCache(*audience).at(kA)->sending.empty(); }));
    EXPECT_EQ(audience->State(), AWT_INIT_GETSNAP);
    ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL; }));
    // The page reply was applied and the own stroke is on the page with it.
    IntermediateObjectList objects;
    cache->GetOverlyingSnap(kA, objects);
    std::set<uint64_t> mine;
    for (const auto& o : objects)
        if (o->ioi.uid == 100001)
            mine.insert(o->ioi.seq);
    EXPECT_EQ(mine, std::set<uint64_t>{1});
    // The next stroke flows over the IM channel again.
    const long long since = m_script->lastSeq();
    audience->AppendLocalActions(kA, {Stroke(100001, 2, 4, UtilClockMeter::ServerTimeMeter::GetCurrentClock() - 5000)});
    ASSERT_TRUE(PumpDriven([&] { return !m_script->requests("im:send", since).empty(); }, 150, 40));
    ASSERT_TRUE(PumpDriven([&] { return StoredStrokes(*m_script, kA, "100001").size() == 2; }, 500, 40));
    EXPECT_TRUE(handler.errors.empty());
}

// The room's store as the cloud keeps it, with the sender it authenticated:
// the last batch stored for a page (or its page description) is said to come
// from `sender`.
void StampStored(localcloud::LocalCloudScript& script, const wid_t& sid, const std::string& sender, bool batch,
                 bool desc)
{
    const std::string key = "room-1|" + std::to_string(sid.board) + "|" + std::to_string(sid.page);
    auto stored = script.get("boardpage", key);
    ASSERT_TRUE(stored.has_value());
    Json::Value doc = *stored;
    if (batch)
        doc["batches"][doc["batches"].size() - 1]["sender"] = sender;
    if (desc)
        doc["descSender"] = sender;
    ASSERT_TRUE(script.put("boardpage", key, doc));
}

// A batch in the room's store from `sender`, as the cloud stores a batch it
// took (one the cloud itself would refuse, to try the receivers' own check).
void StoreBatch(localcloud::LocalCloudScript& script, const wid_t& sid, int64_t ts,
                const IntermediateActionList& actions, const std::string& sender)
{
    const std::string key = "room-1|" + std::to_string(sid.board) + "|" + std::to_string(sid.page);
    auto stored = script.get("boardpage", key);
    ASSERT_TRUE(stored.has_value());
    Json::Value doc = *stored;
    channeltext::JsonWriterBuffer buffer;
    IntermediateJsonWriter json(buffer);
    ASSERT_NE(Action2Json(actions, json), 0);
    Json::Value entry;
    entry["ts"] = static_cast<Json::Int64>(ts);
    entry["content"] = buffer.GetString();
    entry["sender"] = sender;
    doc["batches"].append(entry);
    ASSERT_TRUE(script.put("boardpage", key, doc));
}

TEST_F(AudienceTest, StoredRecordsAreAppliedOnlyAsTheirStampedSenderMayMakeThem)
{
    Joined();
    constexpr uint32_t kMember = 100003;
    auto clear_all = [](uint32_t by, uint32_t claimed) {
        auto c = std::make_shared<IntermediateActionClear>(IntermediateObjectID(by, 77));
        c->clearType = -1;
        c->op_uid = claimed;
        c->begin_tick = c->end_tick = 2000;
        return std::shared_ptr<IntermediateActionBase>(c);
    };
    auto remove_seed = [](uint32_t by, uint64_t seed) {
        auto r = std::make_shared<IntermediateActionRemove>(IntermediateObjectID(by, 78),
                                                            IntermediateObjectID(static_cast<uint32_t>(kPresenter), seed));
        r->begin_tick = r->end_tick = 2000;
        return std::shared_ptr<IntermediateActionBase>(r);
    };
    const struct {
        const char* what;
        std::shared_ptr<IntermediateActionBase> record;
        std::string stamp;
        size_t objects; // on the page afterwards: the presenter's stroke, and what the record adds
    } cases[] = {
        {"a plain member's clear-all", clear_all(kMember, kMember), "100003", 1},
        {"a clear-all naming the presenter, sent by a plain member", clear_all(kPresenter, kPresenter), "100003", 1},
        {"a plain member's remove of the presenter's stroke", nullptr, "100003", 1},
        {"a stroke under the presenter's id, sent by a plain member",
         Stroke(static_cast<uint32_t>(kPresenter), 99, 3, 700), "100003", 1},
        {"a plain member's own stroke", Stroke(kMember, 98, 3, 700), "100003", 2},
        {"the presenter's clear-all", clear_all(kPresenter, kPresenter), "100002", 0},
    };
    uint32_t page = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wid_t sid{42, page};
        const uint64_t seed = page++;
        Seed(sid, 100 + static_cast<int64_t>(seed), seed);
        auto record = c.record ? c.record : remove_seed(kMember, seed);
        StoreBatch(*m_script, sid, 500, {record}, c.stamp);
        Follow(sid);
        ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL; }));
        EXPECT_EQ(Objects(sid), c.objects);
    }
}

TEST_F(AudienceTest, AStoredSnapshotOfAPlainMemberKeepsOnlyItsOwnElements)
{
    Joined();
    auto object = [](uint32_t uid, uint64_t seq) {
        auto o = std::make_shared<IntermediateObjectStroke>(IntermediateObjectID(uid, seq));
        o->state = 2;
        o->color = "#FF0000";
        o->pixel_width = PixelRational(3, 0);
        for (int i = 0; i < 3; ++i)
            o->path[1000 + i] = PointOpt(10.0f + static_cast<float>(i), 10.0f);
        o->begin_tick = 1000;
        o->end_tick = 1002;
        return std::shared_ptr<IntermediateObjectBase>(o);
    };
    const struct {
        const char* stamp;
        std::set<uint64_t> seqs; // the snapshot's objects on the page afterwards
    } cases[] = {
        {"100003", {2}},
        {"100002", {1, 2}},
    };
    uint32_t page = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        const wid_t sid{42, page++};
        ASSERT_NE(writer->UploadSwitchPage(sid, 0, 3, L"", 0, 0, 0, 10), 0);
        ASSERT_NE(writer->UploadSnap(sid, 20, {object(static_cast<uint32_t>(kPresenter), 1), object(100003, 2)}), 0);
        ASSERT_TRUE(Pump([&] {
            auto doc = m_script->get("boardpage", "room-1|42|" + std::to_string(sid.page));
            return doc && (*doc).isMember("snapshot");
        }));
        const std::string key = "room-1|42|" + std::to_string(sid.page);
        Json::Value doc = *m_script->get("boardpage", key);
        doc["snapSender"] = c.stamp;
        ASSERT_TRUE(m_script->put("boardpage", key, doc));
        Follow(sid);
        ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL; }));
        IntermediateObjectList objects;
        cache->GetOverlyingSnap(sid, objects);
        std::set<uint64_t> seqs;
        for (const auto& o : objects)
            seqs.insert(o->ioi.seq);
        EXPECT_EQ(seqs, c.seqs);
    }
}

// The cloud takes a page switch only from who may make it then; a board
// starting later takes the stored page whoever presents now, and never a
// page the store names nobody for.
TEST_F(AudienceTest, AStoredPageIsTheLateJoinersWhoeverSwitchedToItAndOnlyWithItsSender)
{
    Seed(kA, 100, 1);
    // Switched by 100003, who held the board then and is a plain member now.
    StampStored(*m_script, kA, "100003", false, true);
    audience->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL);
    ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL; }));
    EXPECT_EQ(audience->GetCurrentSid(), kA);
    EXPECT_EQ(Objects(kA), 1u) << "the page's strokes come with it";
    // A description that names no sender is nobody's page.
    audience.reset();
    cache = std::make_shared<CCacheDataAccess>(urls);
    audience = std::make_shared<CAudienceHandler>(nullptr, L"room-1", 0, 0, cache, urls);
    audience->SetPresenter(kPresenter);
    RolePartnerTestAccess::SetRoleBoard(*audience, board);
    StampStored(*m_script, kA, "", false, true);
    audience->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL);
    ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL; }));
    EXPECT_TRUE(audience->GetCurrentSid().IsZero());
    EXPECT_EQ(Objects(kA), 0u);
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
    RolePartnerTestAccess::SetRoleBoard(*probe, board);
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

// The same start on the real board: an announced start page that no page
// reply ever caught up must still be painted, or the presenter's strokes land
// on a page nobody sees, and take strokes, or a watcher's pen draws nothing.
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
    EXPECT_TRUE(wnd->IsOperateEnabled()) << "the shown start page never takes strokes";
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
