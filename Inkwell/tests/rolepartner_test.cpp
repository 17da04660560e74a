// The partner machinery of the synchronising roles: the send caches and their
// merge rules, the ticks on a driven clock, halving and splitting for the IM
// tunnel's limit, the error path and Restore, received real-time actions.
// Sends go through the real channels to the local cloud.
#include "channels/timchannel.h"
#include "model/datacache.h"
#include "model/elementbase.h"
#include "model/urlcache.h"
#include "roles/rolepartnerhandler.h"
#include "channelfixture.h"
#include "recordinghandler.h"
#include "roleboardfixture.h"
#include "rolepartneraccess.h"

#include <Common/clockmeter.h>
#include <Common/xdata/recordjson.h>
#include <Service/conference.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <string>
#include <vector>

namespace {

using channeltest::Clock;
using channeltest::DotCount;
using channeltest::Pump;
using channeltest::Stroke;
using Entry = CRoleHandlerBase::SendActionCache;

// The same user as the "100001" that SetUp connects and LogInIm logs in, so records built with
// this id count as the local user's own.
constexpr uint32_t kMe = 100001;

// The partner with do-nothing role parts: ticks are counted, not acted on.
class TestPartner final : public CRolePartnerHandler {
public:
    // Both caches are taken by value and moved on, so the fixture keeps its own references and can
    // look into the caches while the partner works on them.
    TestPartner(std::shared_ptr<CCacheDataAccess> cache, std::shared_ptr<CCacheUrlAccess> urls)
        : CRolePartnerHandler(nullptr, L"room-1", std::move(cache), std::move(urls))
    {
    }
    int SetPresenter(const uint64_t& id) override
    {
        _presenter_id = id;
        return 0;
    }
    void DumpCache(const wchar_t*) override {}
    long AddPage(const wid_t&, const uint64_t&, const uint32_t&, const wchar_t*, const wchar_t*,
                 const MaterialFileType&, const uint32_t&, const uint32_t&) override
    {
        return 0;
    }
    // Makes the given page the current one without loading anything: board 7, page 9 becomes
    // _current_sid {7, 9}. Tests of received actions call it first, so that the page they deliver
    // to is the current one.
    void SetStartBoardIdAndPageNo(int board, int page) override
    {
        _current_sid = wid_t{static_cast<uint64_t>(board), static_cast<uint32_t>(page)};
    }
    // The two counters stand in place of the real tick work, so a test can compare the number of
    // ticks with the time it let pass on the driven clock.
    void OnRealIncTick(const uint64_t&) override { ++real_ticks; }
    void OnUploadIncTick(const uint64_t&) override { ++upload_ticks; }
    void OnWebSocketDownloadSnapshotSucceed(const long&, const uint32_t&, const uint64_t&, const wchar_t*,
                                            const wid_t&, const float&, const float&, const int32_t&,
                                            const uint64_t&, const IntermediateObjectList&,
                                            const IntermediateActionList&, const uint64_t&) override
    {
    }
    // Results are kept in the order they arrive, and 0 is the code of a confirmed batch. They come
    // in while the test pumps, so a test waits for the list to fill before it reads an element.
    void OnWebSocketUploadSnapshotResult(const long& hr, const wid_t&, const uint64_t&) override
    {
        upload_results.push_back(hr);
    }
    void OnWebSocketDownloadIncActionSucceed(const wid_t&, const IntermediateActionList&, const uint64_t&,
                                             const uint64_t&, const wchar_t*) override
    {
    }
    void OnWebSocketDownloadIncActionFail(const long&, const wid_t&, const uint64_t&) override {}
    void OnTimNotifySwitchPage(const wid_t&, const uint64_t&, const uint64_t&, const uint32_t&, const wchar_t*,
                               const float&, const float&, const int32_t&, const uint64_t&) override
    {
    }
    void OnTimUploadRealActionResult(const long& hr, const wid_t&, const uint64_t&) override
    {
        im_results.push_back(hr);
    }
    // Looks the page up without creating an entry and gives nullptr when nothing was appended for
    // it. The returned pointer shares the entry, so a test can hold it and watch pending and
    // sending change through later sends and Restore.
    std::shared_ptr<Entry> RealEntry(const wid_t& sid)
    {
        auto it = RolePartnerTestAccess::RealSendCache(*this).find(sid);
        return it == RolePartnerTestAccess::RealSendCache(*this).end() ? nullptr : it->second;
    }
    // The same lookup for the upload side. This cache can be reached from a derived class, while
    // the real-time one is read through RolePartnerTestAccess.
    std::shared_ptr<Entry> UploadEntry(const wid_t& sid)
    {
        auto it = UploadSendCache().find(sid);
        return it == UploadSendCache().end() ? nullptr : it->second;
    }
    int real_ticks = 0;
    int upload_ticks = 0;
    std::vector<long> upload_results;
    std::vector<long> im_results;
};

// Builds one record of the given kind under the id (kMe, seq). Two calls with the same arguments
// give separate records with equal ids, which is what the merge cases need: a remove with seq 4
// names 4 and 104 both times.
std::shared_ptr<IntermediateActionBase> Kind(uint32_t kind, uint64_t seq = 1)
{
    switch (kind) {
    case IT_CLEAR: return std::make_shared<IntermediateActionClear>(IntermediateObjectID(kMe, seq));
    case IT_REMOVE: return std::make_shared<IntermediateActionRemove>(IntermediateObjectID(kMe, seq), IntermediateObjectID(kMe, seq + 100));
    case IT_CURSOR: return std::make_shared<IntermediateActionCursor>(IntermediateObjectID(kMe, seq));
    case IT_MAGNIFIER: return std::make_shared<IntermediateActionMagnifier>(IntermediateObjectID(kMe, seq));
    case IT_TEXT: return std::make_shared<IntermediateActionText>(IntermediateObjectID(kMe, seq));
    // A plain base record is enough for the kinds that the cache is expected to skip, as the kind
    // number is the part of it under test.
    default: return std::make_shared<IntermediateActionBase>(kind, IntermediateObjectID(kMe, seq));
    }
}

TEST(SendCache, MergeRulesTable)
{
    const wid_t sid{1, 1};
    // `pending` is the number of records left after the whole list went through one Append. Three
    // strokes of 20 dots give 2: the first two join into 40 dots, and the third, which would make
    // 60, starts a record of its own.
    const struct {
        const char* what;
        IntermediateActionList actions;
        size_t pending;
    } cases[] = {
        {"20 + 20 dots of one stroke merge, 20 more do not",
         {Stroke(kMe, 1, 20, 1000), Stroke(kMe, 1, 20, 1020), Stroke(kMe, 1, 20, 1040)}, 2},
        {"strokes of two objects stay apart", {Stroke(kMe, 1, 5), Stroke(kMe, 2, 5)}, 2},
        {"two clears merge", {Kind(IT_CLEAR), Kind(IT_CLEAR)}, 1},
        {"a clear after a remove does not", {Kind(IT_REMOVE), Kind(IT_CLEAR)}, 2},
        {"removes of one object merge", {Kind(IT_REMOVE, 4), Kind(IT_REMOVE, 4)}, 1},
        {"removes of the zero id do not",
         {std::make_shared<IntermediateActionRemove>(IntermediateObjectID(), IntermediateObjectID(kMe, 5)),
          std::make_shared<IntermediateActionRemove>(IntermediateObjectID(), IntermediateObjectID(kMe, 5))},
         2},
        {"kinds 4, 6, 7, 9, 12, 18 and 20 never enter",
         {Kind(IT_ERASER), Kind(6), Kind(7), Kind(9), Kind(IT_SWITCHPAGE), Kind(IT_MOVE), Kind(20)}, 0},
        {"a skipped kind does not break a merge", {Stroke(kMe, 1, 5), Kind(IT_ERASER), Stroke(kMe, 1, 5, 1005)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new map for each case, so a record left by one case cannot merge with the first action
        // of the next.
        SendCacheMap cache;
        sendcache::Append(cache, sid, c.actions);
        // The entry is made even when the whole list is skipped, as in the case that expects 0.
        // Checking this first also matters for the next line, where operator[] on a missing page
        // would insert a null pointer and then follow it.
        ASSERT_EQ(cache.count(sid), 1u);
        EXPECT_EQ(cache[sid]->pending.size(), c.pending);
    }
    // Records the data cache has taken as they are grow no more.
    {
        SendCacheMap sealed;
        sendcache::Append(sealed, sid, {Stroke(kMe, 1, 5, 1000)});
        // Set by hand here. Of the two strokes that follow, the first may not extend the sealed
        // record and starts a new one, and the second merges into that: 5 dots stay 5, and 5 + 5
        // become 10.
        sealed[sid]->sealed = true;
        sendcache::Append(sealed, sid, {Stroke(kMe, 1, 5, 1005), Stroke(kMe, 1, 5, 1010)});
        ASSERT_EQ(sealed[sid]->pending.size(), 2u);
        EXPECT_EQ(DotCount({sealed[sid]->pending[0]}), 5u);
        EXPECT_EQ(DotCount({sealed[sid]->pending[1]}), 10u);
    }
    // The merged stroke holds both halves' dots, in its own record.
    SendCacheMap cache;
    auto first = Stroke(kMe, 1, 20, 1000);
    sendcache::Append(cache, sid, {first, Stroke(kMe, 1, 20, 1020)});
    // Merging works in place: the record first passed in is the one that grows, so whoever still
    // holds it sees 40 dots. That is why two caches must not be given the same records.
    EXPECT_EQ(cache[sid]->pending[0], first);
    EXPECT_EQ(first->path.size(), 40u);
    // After the merge first->end_tick is that of the second half, 20 later, hence the subtraction.
    // A batch's age counts from its oldest action, so further merging does not put off the send.
    EXPECT_EQ(cache[sid]->first_tick, first->end_tick - 20); // the first action's end tick
}

TEST(SendCache, ClonesNeverShareRecords)
{
    auto s = Stroke(kMe, 1, 3);
    const IntermediateActionList copies = sendcache::CloneActions({s, Kind(IT_ERASER), Kind(IT_CLEAR)});
    ASSERT_EQ(copies.size(), 2u); // the eraser does not travel
    EXPECT_NE(copies[0], s);
    EXPECT_EQ(DotCount({copies[0]}), 3u);
    // Different pointers alone would not rule out shared dots. Emptying the source after the copy
    // shows that the clone has a path of its own.
    s->path.clear();
    EXPECT_EQ(DotCount({copies[0]}), 3u);
}

// Joins a partner to the local cloud, with both caches, the meeting handler that collects errors
// and a recording board in place of the real one. The partner is not started: tests that need
// timers, the board or member signals call Start themselves.
class PartnerTest : public channeltest::BoardCloudTest {
protected:
    void SetUp() override
    {
        BoardCloudTest::SetUp();
        ConnectBoard("100001");
        // The server clock is set to the driven clock, so that Now(), the ticks in the records and
        // the age checks of the send caches begin on one time base.
        UtilClockMeter::ServerTimeMeter::Reset(static_cast<int64_t>(Clock().now()));
        // The hub is given the address of a fixture member, so TearDown has to take it back before
        // the fixture object goes away.
        CMeetingHub::SetMeetingHandler(&handler);
        urls = std::make_shared<CCacheUrlAccess>();
        // The data cache and the partner get the same url cache, so what one of them changes there
        // is seen by the other and by the test.
        cache = std::make_shared<CCacheDataAccess>(urls);
        partner = std::make_shared<TestPartner>(cache, urls);
        board = std::make_shared<RecordingBoard>();
        // Has to happen before Start, because Start already initialises the board it finds in the
        // role.
        RolePartnerTestAccess::SetRoleBoard(*partner, board);
    }
    void TearDown() override
    {
        // The partner goes first, while the handler is still registered and the cloud of the base
        // fixture is still up. The rest is then undone in the reverse order of SetUp.
        partner.reset();
        CMeetingHub::SetMeetingHandler(nullptr);
        BoardCloudTest::TearDown();
    }
    int64_t Now() { return UtilClockMeter::ServerTimeMeter::GetCurrentClock(); }
    // Strokes of distinct objects, each with `points` dots.
    IntermediateActionList Strokes(int n, int points)
    {
        // The ids run from 10 upwards, so the merge rules keep the strokes apart. Begin ticks are
        // `points` apart: with 40 dots the second stroke starts 40 ms after the first.
        IntermediateActionList out;
        for (int i = 0; i < n; ++i)
            out.push_back(Stroke(kMe, 10 + i, points, Now() + i * points));
        return out;
    }
    // Measures a batch with the channel's own JSON writer, so the sizes compared with
    // kMaxTextBytes are those of the message text and not an estimate.
    static size_t ImBytes(const IntermediateActionList& list)
    {
        std::string json;
        CTIMChannel::VectorMessageJson({1, 1}, list, json);
        return json.size();
    }

    RecordingMeetingHandler handler;
    std::shared_ptr<CCacheUrlAccess> urls;
    std::shared_ptr<CCacheDataAccess> cache;
    std::shared_ptr<TestPartner> partner;
    std::shared_ptr<RecordingBoard> board;
};

TEST_F(PartnerTest, TicksSendOnlyOnceTheOldestActionIsOldEnough)
{
    // The real-time batch travels through the IM tunnel and needs this login; the upload goes over
    // the WebSocket that SetUp has connected.
    LogInIm("100001");
    const wid_t sid{7, 1};
    const struct {
        bool real;
        int64_t threshold;
    } cases[] = {{true, CRolePartnerHandler::kRealThresholdMs}, {false, CRolePartnerHandler::kUploadThresholdMs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.real ? "real-time" : "upload");
        auto s = Stroke(kMe, c.real ? 1 : 2, 3, Now() - 2);
        const IntermediateActionList list{s};
        if (c.real)
            partner->AppendRealCache(sid, list);
        else
            partner->AppendUploadCache(sid, sendcache::CloneActions(list));
        // Taken once and reused below, since the send helpers work on the entry itself and not on
        // the page id.
        auto entry = c.real ? partner->RealEntry(sid) : partner->UploadEntry(sid);
        ASSERT_TRUE(entry);
        // Returns 1 when a batch went out and 0 when nothing was sent. With force 1 the age check
        // is skipped, but not the rule of one outstanding batch, as the last call in this loop
        // shows.
        auto send = [&](int force) {
            return c.real ? partner->DoRealActionHelper(entry, force) : partner->DoUploadActionHelper(entry, force);
        };
        // The server clock is set, the tick stays: first_tick + threshold not
        // below now is too young.
        UtilClockMeter::ServerTimeMeter::Reset(entry->first_tick + c.threshold - 20);
        EXPECT_EQ(send(0), 0);
        EXPECT_TRUE(entry->sending.empty());
        // At 20 ms under the threshold the batch stayed in pending. At 20 ms over it the same
        // call, still without force, moves it to sending.
        UtilClockMeter::ServerTimeMeter::Reset(entry->first_tick + c.threshold + 20);
        EXPECT_EQ(send(0), 1);
        EXPECT_EQ(entry->sending.size(), 1u);
        EXPECT_TRUE(entry->pending.empty());
        // One outstanding batch per page, however many actions arrive.
        if (c.real)
            partner->AppendRealCache(sid, {Stroke(kMe, 5, 3, Now())});
        else
            partner->AppendUploadCache(sid, {Stroke(kMe, 5, 3, Now())});
        // The test has not pumped since the first send, so its result is still open and sending is
        // not empty. Even a forced call must leave the new stroke in pending, or two batches of
        // one page could overtake each other.
        EXPECT_EQ(send(1), 0);
        EXPECT_EQ(entry->pending.size(), 1u);
    }
    // The batches really went out and came back confirmed.
    ASSERT_TRUE(Pump([&] { return !partner->im_results.empty() && !partner->upload_results.empty(); }));
    EXPECT_EQ(partner->im_results[0], 0);
    EXPECT_EQ(partner->upload_results[0], 0);
}

TEST_F(PartnerTest, TheTicksRunOnTheDrivenClock)
{
    ASSERT_EQ(partner->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL), 1);
    EXPECT_EQ(board->inits, 1);
    // Thirty steps of 100 ms make 3000 ms. Dispatching after each step lets the timers that fell
    // due run before the clock moves again.
    for (int i = 0; i < 30; ++i) {
        Clock().advance(100);
        int busy = 0;
        ThreadPoolV4::DispatchInternal(&busy);
    }
    // One real-time tick per 100 ms step gives 30, while the upload timer comes round once within
    // the same 3000 ms.
    EXPECT_EQ(partner->real_ticks, 30);
    EXPECT_EQ(partner->upload_ticks, 1);
}

TEST_F(PartnerTest, TooLongBatchesAreHalvedAndTracksSplitInOrder)
{
    LogInIm("100001");
    const wid_t sid{7, 2};
    // Five strokes that together pass the limit while two fit.
    int points = 40;
    // Finds a stroke length at which two strokes times 2.5 reach the limit plus 500 bytes. The
    // surplus is needed because the scaling also multiplies the fixed part of the message, which
    // five strokes carry once. The two asserts below confirm both sides of the condition.
    while (ImBytes(Strokes(2, points)) * 5 / 2 < Util::TIMSession::kMaxTextBytes + 500)
        points += 5;
    const IntermediateActionList five = Strokes(5, points);
    ASSERT_GT(ImBytes(five), Util::TIMSession::kMaxTextBytes);
    ASSERT_LT(ImBytes({five[0], five[1]}), Util::TIMSession::kMaxTextBytes);
    partner->AppendRealCache(sid, five);
    auto entry = partner->RealEntry(sid);
    // Forced, as the strokes are fresh and would fail the age check.
    ASSERT_EQ(partner->DoRealActionHelper(entry, 1), 1);
    // Five records are too long, so half of them are tried: 5 / 2 rounds down to 2, which fit. The
    // other three stay in pending in their old order, and as the same records rather than copies.
    ASSERT_EQ(entry->sending.size(), 2u);
    EXPECT_EQ(entry->sending[0], five[0]);
    EXPECT_EQ(entry->sending[1], five[1]);
    ASSERT_EQ(entry->pending.size(), 3u);
    EXPECT_EQ(entry->pending[0], five[2]);
    EXPECT_EQ(entry->pending[2], five[4]);

    // One track too long for one message: cut, earlier dots first.
    const wid_t other{7, 3};
    // Another page has its own entry, so the batch still outstanding on {7, 2} does not hold this
    // one back. With a single record in the list there is nothing to halve, and the cut has to go
    // through the dots.
    auto track = Stroke(kMe, 99, 1200, Now());
    partner->AppendRealCache(other, {track});
    auto one = partner->RealEntry(other);
    ASSERT_EQ(partner->DoRealActionHelper(one, 1), 1);
    ASSERT_EQ(one->sending.size(), 1u);
    ASSERT_FALSE(one->pending.empty());
    EXPECT_LT(ImBytes(one->sending), Util::TIMSession::kMaxTextBytes);
    // The dots of both parts are added up to show that the cut neither loses a dot nor sends one
    // twice.
    size_t dots = DotCount(one->sending) + DotCount(one->pending);
    EXPECT_EQ(dots, 1200u);
    auto* sent = dynamic_cast<IntermediateActionStroke*>(one->sending[0].get());
    auto* next = dynamic_cast<IntermediateActionStroke*>(one->pending[0].get());
    ASSERT_TRUE(sent && next);
    // The path is ordered by its key, so comparing the last key sent with the first key waiting
    // proves that the parts neither overlap nor change places.
    EXPECT_LT(sent->path.rbegin()->first, next->path.begin()->first);
    EXPECT_TRUE(handler.errors.empty());
}

TEST_F(PartnerTest, AnActionThatCannotBeSplitEndsInTheErrorPathAndRestoreResends)
{
    LogInIm("100001");
    const wid_t sid{7, 4};
    auto text = std::make_shared<IntermediateActionText>(IntermediateObjectID(kMe, 1));
    // One action with a 9000-byte field leaves no list to halve and no dots to divide, so the send
    // has to give up.
    text->font_name = std::string(9000, 'x');
    text->end_tick = Now();
    partner->AppendRealCache(sid, {text});
    auto entry = partner->RealEntry(sid);
    // 0 means that nothing went out. The handler hears of it once, with the code of the IM side.
    EXPECT_EQ(partner->DoRealActionHelper(entry, 1), 0);
    EXPECT_EQ(handler.errors, std::vector<long>{WB_E_IM_SEND_FAILED});
    // Nothing lost: the batch waits in `sending`, the channels are off.
    ASSERT_EQ(entry->sending.size(), 1u);
    EXPECT_EQ(partner->TimChannel()->IsEnabled(), 0);
    EXPECT_EQ(partner->WsChannel()->IsEnabled(), 0);
    // Appending goes on while the channels are off: the new stroke collects in pending and has to
    // end up behind the batch that failed.
    partner->AppendRealCache(sid, {Stroke(kMe, 2, 3, Now())});
    partner->Restore();
    EXPECT_EQ(partner->TimChannel()->IsEnabled(), 1);
    // The failed text and the later stroke. Restore rearranges the existing entry, so the pointer
    // taken before it still shows the current state.
    ASSERT_EQ(entry->pending.size(), 2u);
    EXPECT_EQ(entry->pending[0], text); // the sent batch goes back in front
    EXPECT_TRUE(entry->sending.empty());
}

TEST_F(PartnerTest, AnUploadThatDoesNotGoOutStopsWithTheRequestCode)
{
    const wid_t sid{7, 5};
    partner->AppendUploadCache(sid, {Stroke(kMe, 1, 3, Now())});
    auto entry = partner->UploadEntry(sid);
    // A disabled channel makes the request itself fail, so the error comes straight from the send
    // call and the test needs no pumping.
    partner->WsChannel()->Enable(0);
    EXPECT_EQ(partner->DoUploadActionHelper(entry, 1), 0);
    EXPECT_EQ(handler.errors, std::vector<long>{WB_E_WS_REQUEST_FAILED});
    // The batch remains in sending and is not dropped with the failed request.
    EXPECT_EQ(entry->sending.size(), 1u);
}

TEST_F(PartnerTest, LocalActionsFeedBothCachesWithTheirOwnRecords)
{
    const wid_t sid{7, 6};
    auto s = Stroke(kMe, 1, 3, Now());
    // One call fills both caches, and the eraser is skipped in both.
    partner->AppendLocalActions(sid, {s, Kind(IT_ERASER)});
    ASSERT_TRUE(partner->RealEntry(sid) && partner->UploadEntry(sid));
    ASSERT_EQ(partner->RealEntry(sid)->pending.size(), 1u);
    ASSERT_EQ(partner->UploadEntry(sid)->pending.size(), 1u);
    // The real-time cache keeps the caller's record and the upload cache a clone. Both merge in
    // place and send at different times, so with a shared record a merge on one side would also
    // change the batch of the other.
    EXPECT_EQ(partner->RealEntry(sid)->pending[0], s);
    EXPECT_NE(partner->UploadEntry(sid)->pending[0], s);
    // Nothing has been sent so far; records that wait in pending count as well.
    EXPECT_EQ(partner->IsDataSending(), 1);
}

TEST_F(PartnerTest, CursorsAndMagnifiersAloneAreNotUnsentData)
{
    partner->AppendRealCache({7, 7}, {Kind(IT_CURSOR), Kind(IT_MAGNIFIER, 2)});
    partner->AppendUploadCache({7, 7}, {Kind(IT_CURSOR, 3)});
    // The entries exist and are not empty in either cache, yet the answer is 0, as it depends on
    // the kinds of the waiting records.
    EXPECT_EQ(partner->IsDataSending(), 0);
    // Put on another page than the cursors, so the answer also shows that the check is not tied to
    // one page.
    partner->AppendUploadCache({7, 8}, {Kind(IT_CLEAR)});
    EXPECT_EQ(partner->IsDataSending(), 1);
}

TEST_F(PartnerTest, ReceivedActionsOfAnotherAuthorAreRefused)
{
    const wid_t sid{7, 9};
    partner->SetStartBoardIdAndPageNo(7, 9);
    partner->SetPresenterId(900);
    // The page's data must exist first: the cases read their result from its snapshot.
    cache->CreateSketchpadData(sid, 1);
    // Author and owner are set separately, because a media record is judged by both: its author is
    // in the id, its owner in a field.
    auto media = [](uint32_t author, uint64_t seq, uint32_t owner) {
        auto m = std::make_shared<IntermediateActionMoive>(IntermediateObjectID(author, seq));
        m->owner = owner;
        m->url = "http://127.0.0.1/clip.mp4";
        m->begin_tick = m->end_tick = 100;
        return m;
    };
    auto playList = [](uint32_t author, uint64_t seq, uint32_t owner) {
        auto l = std::make_shared<IntermediateActionMediaList>(IntermediateObjectID(author, seq));
        l->owner = owner;
        l->begin_tick = l->end_tick = 100;
        return l;
    };
    // Author 300, delivered by the presenter 900. The presenter's right over other people's
    // records does not extend to cursors.
    auto cursor = std::make_shared<IntermediateActionCursor>(IntermediateObjectID(300, 5));
    // The sender passes when it is the record's author, and for media and play lists also the
    // owner. The presenter may stand in for both, except for a cursor. For example, playList(200,
    // 8, 300) from 200 has the right author but owner 300 and is refused, while playList(300, 10,
    // 300) passes from 900.
    const struct {
        const char* what;
        uint32_t sender;
        std::shared_ptr<IntermediateActionBase> action;
        bool taken;
    } cases[] = {
        {"a peer's own stroke", 200, Stroke(200, 1, 4), true},
        {"a stroke claimed for someone else", 200, Stroke(300, 1, 4), false},
        {"the presenter's stroke of another's element", 900, Stroke(300, 2, 4), true},
        {"a cursor of someone else, even from the presenter", 900, cursor, false},
        {"media the sender owns", 200, media(200, 3, 200), true},
        {"media owned by another", 200, media(200, 4, 300), false},
        {"the presenter driving another's media", 900, media(300, 6, 300), true},
        {"a play list the sender owns", 200, playList(200, 7, 200), true},
        {"a play list owned by another", 200, playList(200, 8, 300), false},
        {"a play list claimed for someone else", 200, playList(300, 9, 300), false},
        {"the presenter changing another's play list", 900, playList(300, 10, 300), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases pile up on one page. No two of them share an id, so finding an id in the
        // snapshot cannot be the trace of an earlier case.
        partner->OnTimNotifyNonSwitchPage(c.sender, sid, {c.action});
        IntermediateObjectList objects;
        ASSERT_TRUE(cache->GetOverlyingSnap(sid, objects));
        const bool found = std::any_of(objects.begin(), objects.end(),
                                       [&](const auto& o) { return o->ioi == c.action->ioi; });
        EXPECT_EQ(found, c.taken);
    }
    ASSERT_EQ(board->appended.size(), 0u); // no board worker before Start
    // The mark for applying received actions must be down again after the last call, or later
    // local changes would be taken for received ones.
    EXPECT_FALSE(IsApplyingRealActions());
}

TEST_F(PartnerTest, TheBoardAppliesLiveRecordsWithTheirSenderAndItsRight)
{
    const wid_t sid{7, 9};
    partner->SetStartBoardIdAndPageNo(7, 9);
    partner->SetPresenterId(900);
    cache->CreateSketchpadData(sid, 1);
    ASSERT_EQ(partner->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL), 1);
    ASSERT_TRUE(partner->GetCurrentSid() == sid);
    // Counted after Start, so whatever the start itself hands to the board is left out.
    const size_t before = board->senders.size();
    partner->OnTimNotifyNonSwitchPage(200, sid, {Stroke(200, 1, 4)});
    partner->OnTimNotifyNonSwitchPage(900, sid, {Stroke(300, 2, 4)});
    ASSERT_EQ(board->senders.size(), before + 2);
    EXPECT_EQ(board->senders[before].uid, 200u);
    // Both strokes are accepted, but with different rights: 200 may act on its own records,
    // whereas 900 gets role_allows as the presenter, here for a stroke authored by 300.
    EXPECT_FALSE(board->senders[before].role_allows);
    EXPECT_EQ(board->senders[before + 1].uid, 900u);
    EXPECT_TRUE(board->senders[before + 1].role_allows) << "the presenter";
    EXPECT_EQ(GetRecordSender().uid, 0u) << "no sender outside the live records";
    partner->Stop();
}

// The role table is the room's members at the start, the host as the
// presenter (not the main speaker); when the presenter moves on, the one who
// handed over keeps no presenter's rights over others' records.
TEST_F(PartnerTest, TheRoleTableComesFromTheRoomAndFollowsThePresenter)
{
    AuxConference::OverallProperty room;
    room.login_text_1 = L"100001";
    room.login_text_2 = L"room-1";
    room.login_text_3 = L"svc";
    room.login_text_5 = L"board";
    // Host and main speaker differ on purpose, so the table shows which of them the role is taken
    // from.
    room.host_id = 900;
    room.main_speaker_id = 200;
    AuxConference::SetOverallProperty(room);
    AuxConference::MemberAttr::EnableOnline(900, 1);
    AuxConference::MemberAttr::EnableOnline(200, 1);
    // Naming 300 makes it a member without bringing it online.
    AuxConference::MemberAttr::SetName(300, L"offline");
    const wid_t sid{7, 9};
    partner->SetStartBoardIdAndPageNo(7, 9);
    partner->SetPresenterId(900);
    cache->CreateSketchpadData(sid, 1);
    ASSERT_EQ(partner->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL), 1);
    // Bit 0 is set for the two members brought online and clear for 300. The upper part is 0x20000
    // for the presenter and 0x10000 for the others, so the host 900 becomes 0x20001.
    const std::map<uint64_t, uint32_t> started{{200, 0x10001}, {300, 0x10000}, {900, 0x20001}};
    EXPECT_EQ(partner->MemberRoles(), started);

    partner->SetPresenterId(200);
    // The upper parts of 200 and 900 change places and the online bits stay, so 900 falls from
    // 0x20001 to 0x10001.
    const std::map<uint64_t, uint32_t> moved{{200, 0x20001}, {300, 0x10000}, {900, 0x10001}};
    EXPECT_EQ(partner->MemberRoles(), moved);
    const size_t before = board->senders.size();
    // Each stroke is its sender's own and would be accepted from an ordinary member too. What
    // differs between the two is the right that goes along with it.
    partner->OnTimNotifyNonSwitchPage(900, sid, {Stroke(900, 1, 4)});
    partner->OnTimNotifyNonSwitchPage(200, sid, {Stroke(200, 2, 4)});
    ASSERT_EQ(board->senders.size(), before + 2);
    EXPECT_FALSE(board->senders[before].role_allows) << "the presenter that was";
    EXPECT_TRUE(board->senders[before + 1].role_allows) << "the presenter now";
    partner->Stop();
    // The room was set through static calls and outlasts this fixture, so it has to be left here
    // for the tests that follow.
    AuxConference::QuitRoom();
}

TEST_F(PartnerTest, MemberSignalsHopHereAndRestoreListensAgain)
{
    ASSERT_EQ(partner->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL), 1);
    // Start already hands over at least one member table, so the later counts are taken relative
    // to this one.
    const int at_start = board->member_tables;
    EXPECT_GE(at_start, 1);
    // Raised on another thread: handled here, on this task.
    std::thread([] { ServiceEvent::ConferenceMemberListChangeEx()(); }).join();
    // The thread is joined, so the signal has surely been raised, but its handling waits for this
    // task to pump.
    EXPECT_EQ(board->member_tables, at_start);
    ASSERT_TRUE(Pump([&] { return board->member_tables == at_start + 1; }));
    partner->Stop();
    std::thread([] { ServiceEvent::ConferenceMemberListChangeEx()(); }).join();
    // The condition is never true, so this pumps for the full time and gives a handler that was
    // still connected the chance to run.
    Pump([] { return false; }, 50);
    EXPECT_EQ(board->member_tables, at_start + 1);
    // Stop has cut the connection to the signal. Without a new one made by Restore, the last
    // signal would not reach the board.
    partner->Restore();
    std::thread([] { ServiceEvent::ConferenceMemberListChangeEx()(); }).join();
    ASSERT_TRUE(Pump([&] { return board->member_tables == at_start + 2; }));
}

TEST_F(PartnerTest, AnOfflineAppraisalStopsAndMarksEveryPage)
{
    ASSERT_EQ(partner->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL), 1);
    const wid_t sid{7, 10};
    // The restore flag belongs to the page's data, so the page must exist before the signal comes.
    cache->CreateSketchpadData(sid, 1);
    std::thread([] { ServiceEvent::NetWsTimAppraiseChange()(NetAppraiseWeak); }).join();
    // Waiting for the flag makes sure the weak signal has been handled before the channel is
    // checked. Otherwise the check would pass simply because nothing had happened yet.
    ASSERT_TRUE(Pump([&] { return cache->GetRestoreFlag(sid) != 0; }));
    EXPECT_EQ(partner->TimChannel()->IsEnabled(), 1); // weak: only marked
    std::thread([] { ServiceEvent::NetWsTimAppraiseChange()(NetAppraiseOffline); }).join();
    ASSERT_TRUE(Pump([&] { return partner->TimChannel()->IsEnabled() == 0; }));
    EXPECT_EQ(partner->WsChannel()->IsEnabled(), 0);
    EXPECT_EQ(partner->DownloadChannel()->IsEnabled(), 0);
    EXPECT_TRUE(handler.errors.empty()); // a stop, not an error
}

// A server that takes one connection and never answers, so that a download
// from it is still running whenever the test looks.
class SilentServer {
public:
    // The port in the address is left at 0, so the system picks a free one, and getsockname reads
    // it back. The socket is already listening when the thread starts, so a client may connect as
    // soon as the constructor returns.
    SilentServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listener, 4);
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            const int client = ::accept(m_listener, nullptr, nullptr);
            char buf[512];
            // Reads and drops the request without answering. The loop ends when the client closes
            // the connection or the read fails.
            while (client >= 0 && ::recv(client, buf, sizeof buf, 0) > 0) {
            }
            if (client >= 0)
                ::close(client);
        });
    }
    // The shutdown wakes a thread that still waits in accept. Once a client has been accepted, the
    // join returns only after that client has closed, so the download must be over or cancelled by
    // then.
    ~SilentServer()
    {
        ::shutdown(m_listener, SHUT_RDWR); // wakes an accept still waiting
        m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(PartnerTest, DownloadsFollowThePageAndTheirResultsMarkTheUrls)
{
    ASSERT_TRUE(m_script->putFile("m2.jpg", "page-two"));
    ASSERT_TRUE(m_script->putFile("pic.png", "picture"));
    const std::string base = "http://127.0.0.1:" + std::to_string(m_server.port()) + "/files/";
    // Page 1's material never arrives before the page switch below.
    SilentServer silent;
    const std::string held = "http://127.0.0.1:" + std::to_string(silent.port()) + "/files/m1.jpg";
    // Copies character by character into the wide string, which is enough for a plain ASCII url.
    const std::wstring url1(held.begin(), held.end());
    const std::wstring url2(std::wstring(base.begin(), base.end()) + L"m2.jpg");
    const std::wstring pic(std::wstring(base.begin(), base.end()) + L"pic.png");
    sketchpad_meta meta;
    // The template number becomes part of the place where the material is stored; the last check
    // builds the same path from page {5, 2} and 77.
    meta.tpl = 77;
    urls->AddMaterialUrl(url1, meta, {5, 1}, 0, 0);
    urls->AddMaterialUrl(url2, meta, {5, 2}, 0, 0);
    urls->AddPictureUrl(pic, {5, 1}, IntermediateObjectID(kMe, 3));
    // Page 1's material and the picture start; page 2's material is marked
    // as not wanted now.
    partner->CheckMaterialFileDownload({5, 1});
    partner->CheckCommonFileDownload({5, 1});
    // The held material of page 1 and the picture. Page 2's material has only changed its state, 1
    // being a running download and 4 one that is not wanted now.
    EXPECT_EQ(partner->DownloadChannel()->Downloads().size(), 2u);
    EXPECT_EQ(urls->Materials().at(url1).state, 1);
    EXPECT_EQ(urls->Materials().at(url2).state, 4);
    // The board moves to page 2 before page 1's material arrives: that one is
    // no longer wanted, page 2's starts and is the one whose progress counts.
    partner->CheckMaterialFileDownload({5, 2});
    EXPECT_EQ(urls->Materials().at(url1).state, 4);
    // 0 is the answer for the material of the page shown, 1 for a file the board has moved away
    // from.
    EXPECT_EQ(partner->OnDownloadFileProgress(url2.c_str(), {5, 2}, 77, 0, 10), 0);
    EXPECT_EQ(partner->OnDownloadFileProgress(url1.c_str(), {5, 1}, 77, 0, 10), 1);
    // Finished files leave the url cache; the cancelled one stays cancelled.
    ASSERT_TRUE(Pump([&] { return partner->DownloadChannel()->Downloads().empty(); }));
    EXPECT_EQ(urls->Materials().count(url2), 0u);
    EXPECT_EQ(urls->Pictures().count(pic), 0u);
    // at() throws for a missing key, so this also shows that the cancelled url is still in the
    // cache, ready for a return to page 1.
    EXPECT_EQ(urls->Materials().at(url1).state, 4);
    EXPECT_TRUE(Util::Path::IsFileExist(CDownloadFileChannel::MaterialTarget({5, 2}, 77)));
}

} // namespace
