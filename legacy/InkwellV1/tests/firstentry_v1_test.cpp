// The older audience's first-entry timer: a page waiting over 60 s is merged
// from what the cache holds; otherwise, with the work type normal and the
// page synchronised, the gap between the newest websocket time stamp and the
// oldest real-time action decides whether actions are fetched.
#include "model/datacache.h"
#include "model/pagedata.h"
#include "model/urlcache.h"
#include "roles/audiencehandler.h"
#include "roles/sendcache.h"
#include "tests/recordinghandler.h"
#include "tests/worktablecheck.h"

#include <Inkwell/meetinghub.h>

#include <Common/path.h>
#include <Common/tickcount.h>
#include <Common/overrides.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

uint64_t g_now = 0;
uint64_t Now() { return g_now; }

class FirstEntryProbe : public CAudienceHandler {
public:
    using CAudienceHandler::CAudienceHandler;
    // Into the work type through the table's own events.
    void Enter(AudienceWorkType state)
    {
        Step(AE_START);
        if (state == AWT_INIT_GETSNAP)
            Step(AE_PAGE_REQUESTED);
        ASSERT_EQ(State(), state);
    }
    void Waiting(const wid_t& sid, uint64_t since)
    {
        _current_sid = sid;
        _begin_tick = since;
    }
    void Fire() { OnFirstEntryTimer(0); }
};

const wid_t kPage{42, 1};

class FirstEntryV1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        Util::Path::SetCurrentUIDInt(100001);
        Util::Tick::OverrideTickSource(&Now);
        g_now = 1000000;
        urls = std::make_shared<CCacheUrlAccess>();
        cache = std::make_shared<CCacheDataAccess>(urls);
        audience = std::make_unique<FirstEntryProbe>(nullptr, L"room-1", 0, 0, cache, urls);
        handler = std::make_unique<RecordingMeetingHandler>();
        hub = std::make_unique<CMeetingHub>(nullptr, L"room-1", handler.get());
    }
    void TearDown() override
    {
        hub.reset();
        handler.reset();
        audience.reset();
        Util::Tick::OverrideTickSource(nullptr);
    }
    // A synchronised page (state 2) with one waiting real-time stroke.
    void PageWithWaitingStroke(int64_t snapshot_ts, int64_t stroke_ts)
    {
        auto page = cache->CreateSketchpadData(kPage, 1);
        page->state = 2;
        page->origin_ts = snapshot_ts;
        auto stroke = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(100002, 9));
        stroke->path[0] = PointOpt(0.1f, 0.1f, 0.0f);
        stroke->begin_tick = stroke->end_tick = stroke_ts;
        stroke->op_uid = 100002;
        page->gap_real.push_back(stroke);
    }
    size_t Shown()
    {
        IntermediateObjectList objects;
        cache->GetOverlyingSnap(kPage, objects);
        return objects.size();
    }

    std::shared_ptr<CCacheUrlAccess> urls;
    std::shared_ptr<CCacheDataAccess> cache;
    std::unique_ptr<FirstEntryProbe> audience;
    std::unique_ptr<RecordingMeetingHandler> handler;
    std::unique_ptr<CMeetingHub> hub; // the engine's reports reach its handler
};

} // namespace

TEST_F(FirstEntryV1, APageWaitingOverAMinuteIsMergedFromTheCache)
{
    PageWithWaitingStroke(500, 700);
    audience->Enter(AWT_INIT_GETSNAP); // still waiting for the page
    audience->Waiting(kPage, g_now - 60000);
    audience->Fire();
    EXPECT_EQ(Shown(), 0u) << "60 s exactly is not over a minute";
    EXPECT_FALSE(hub->IsPullDataFinished());
    g_now += 1;
    audience->Fire();
    EXPECT_EQ(Shown(), 1u) << "the waiting stroke is merged into the page";
    EXPECT_EQ(audience->State(), AWT_INIT_GETSNAP) << "the work type is left alone";
    EXPECT_TRUE(hub->IsPullDataFinished()) << "the board shows from now on";
}

// The older audience's table is whole too, its first-entry download included:
// only its own vector reply ends that wait.
TEST(AudienceWorkTableV1, EveryWorkTypeAnswersEveryEvent)
{
    const auto& table = AudienceTransitions();
    worktablecheck::ExpectWhole(
        table, [](AudienceWorkType s) { return AudienceWorkTypeWrap(s).Name(); },
        [](AudienceEvent e) { return std::wstring(AudienceEventName(e)); },
        [](AudienceAction a) { return std::wstring(AudienceActionName(a)); },
        {
            {AE_REAL_RESULT, {AWT_TIMER_REALINC}},
            {AE_UPLOAD_RESULT, {AWT_TIMER_UPLOADINC}},
            {AE_VECTOR_REPLY, {AWT_FIRSTENTRY_INC}},
            {AE_PAGE_REPLY, {AWT_INIT_GETSNAP, AWT_SWITCHPAGE_GETSNAP}},
            {AE_PAGE_REPLY_REPEATED, {AWT_INIT_GETSNAP, AWT_SWITCHPAGE_GETSNAP}},
        },
        {AA_SEND_REAL, AA_SEND_UPLOAD, AA_FOLLOW_SWITCH, AA_FETCH_FIRST_ENTRY}, AWT_NONE, AWT_FAILED, AWT_NORMAL,
        AE_START);
    EXPECT_EQ(table.States().size(), AudienceWorkTypeWrap::Names().size());
    EXPECT_EQ(table.Find(AWT_FIRSTENTRY_INC, AE_VECTOR_REPLY).to, AWT_NORMAL);
    EXPECT_EQ(table.Find(AWT_FIRSTENTRY_INC, AE_CATCHUP_TICK).action, AA_NONE);
}

TEST_F(FirstEntryV1, WithinTheMinuteTheGapDecides)
{
    const struct {
        const char* what;
        AudienceWorkType state;
        bool page;
        int64_t snapshot_ts;
        int64_t stroke_ts;
        std::vector<long> errors;
        bool shows; // the first entry is over: the board paints from now on
    } cases[] = {
        {"not normal yet: wait", AWT_INIT_GETSNAP, true, 500, 700, {}, false},
        {"no such page: nothing to fetch", AWT_NORMAL, false, 0, 0, {}, true},
        {"websocket data as new as the oldest real-time action: no fetch", AWT_NORMAL, true, 700, 700, {}, true},
        // The websocket channel is not connected here, so the fetch cannot go
        // out: the handler stops with the request failure.
        {"a gap: fetched, and a fetch that fails stops the handler", AWT_NORMAL, true, 500, 700,
         {static_cast<long>(WB_E_WS_REQUEST_FAILED)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.page)
            PageWithWaitingStroke(c.snapshot_ts, c.stroke_ts);
        audience->Enter(c.state);
        audience->Waiting(kPage, g_now - 1000);
        audience->Fire();
        EXPECT_EQ(Shown(), 0u) << "nothing merged within the minute";
        EXPECT_EQ(audience->State(), c.state) << "no fetch went out";
        EXPECT_EQ(handler->errors, c.errors);
        EXPECT_EQ(hub->IsPullDataFinished(), c.shows);
    }
}

namespace {

// The partner queues of an audience, filled by hand.
class QueueProbe : public CAudienceHandler {
public:
    using CAudienceHandler::CAudienceHandler;
    void Queue(const std::shared_ptr<IntermediateActionBase>& action)
    {
        sendcache::Append(_real_send_cache, kPage, {action});
    }
};

} // namespace

TEST_F(FirstEntryV1, AnyWaitingActionCountsAsDataBeingSent)
{
    const struct {
        const char* what;
        std::shared_ptr<IntermediateActionBase> action;
        int sending;
    } cases[] = {
        {"nothing queued, nothing held by the websocket library", nullptr, 0},
        {"a laser cursor", std::make_shared<IntermediateActionCursor>(IntermediateObjectID(100001, 3)), 1},
        {"a magnifier", std::make_shared<IntermediateActionMagnifier>(IntermediateObjectID(100001, 4)), 1},
        {"a stroke", std::make_shared<IntermediateActionStroke>(IntermediateObjectID(100001, 5)), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QueueProbe probe(nullptr, L"room-1", 0, 0, cache, urls);
        if (c.action)
            probe.Queue(c.action);
        EXPECT_EQ(probe.IsDataSending(), c.sending);
    }
}
