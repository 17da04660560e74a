// The presenter's work-type machine driven by the answers of the real
// channels: the local cloud's board socket and IM socket answer, scripted
// where a case needs a delay or a failure.
#include "engine/meetingimpl.h"
#include "model/datacache.h"
#include "model/urlcache.h"
#include "roles/audiencehandler.h"
#include "roles/presenterhandler.h"
#include "roles/roleregistry.h"
#include "channelfixture.h"
#include "recordinghandler.h"
#include "roleboardfixture.h"
#include "worktablecheck.h"

#include <Common/clockmeter.h>
#include <Common/xdata/geometry.h>
#include <wire/cloudhttp.h>
#include <wire/jsonread.h>
#include <platform/draw/drawwindow.h>
#include "graphics/graphcontext.h"
#include "sketchpad/prensententry.h"
#include "sketchpad/sketchpadhostwork.h"
#include "rolepartneraccess.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace {

using channeltest::Clock;
using channeltest::OffscreenApplication;
using channeltest::Pump;
using channeltest::Stroke;

constexpr uint32_t kMe = 100001;
const wid_t kA{42, 1};
const wid_t kB{42, 2};
const wid_t kC{42, 3};
const wid_t kD{42, 4};

class PresenterTest : public channeltest::BoardCloudTest {
protected:
    void SetUp() override
    {
        BoardCloudTest::SetUp();
        ConnectBoard("100001");
        LogInIm("100001");
        UtilClockMeter::ServerTimeMeter::Reset(static_cast<int64_t>(Clock().now()));
        CMeetingHub::SetMeetingHandler(&handler);
        urls = std::make_shared<CCacheUrlAccess>();
        cache = std::make_shared<CCacheDataAccess>(urls);
        MakePresenter();
    }
    void TearDown() override
    {
        presenter.reset();
        CMeetingHub::SetMeetingHandler(nullptr);
        BoardCloudTest::TearDown();
    }
    void MakePresenter()
    {
        presenter = std::make_shared<CPresenterHandler>(nullptr, L"room-1", 0, 0, cache, urls);
        board = std::make_shared<RecordingBoard>();
        RolePartnerTestAccess::SetRoleBoard(*presenter, board);
    }
    bool PumpState(PresenterWorkType state, int limitMs = 5000)
    {
        return Pump([&] { return presenter->State() == state; }, limitMs);
    }
    // Runs the task while the driven clock moves on `stepMs` per round.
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
    // The board commands and IM sends the cloud received after `since`, as
    // "page.get", "vector.get", "op:<type>", "im:<message type>".
    std::vector<std::string> Exchanges(long long since)
    {
        std::vector<std::string> out;
        for (const auto& r : m_script->requests("", since)) {
            const std::string path = r["path"].asString();
            if (path == "board:room.board.page.get")
                out.push_back("page.get");
            else if (path == "board:room.board.vector.get")
                out.push_back("vector.get");
            else if (path == "board:room.board.operation")
                out.push_back("op:" + r["body"]["Type"].asString());
            else if (path == "im:send") {
                // The group session sends the text itself, the tunnel's
                // login wraps it with the message attributes.
                Json::Value wire;
                Json::Value message;
                if (!localcloud::ParseJsonText(r["body"]["text"].asString(), wire))
                    continue;
                if (wire.isMember("elems"))
                    localcloud::ParseJsonText(wire["elems"][0]["text"].asString(), message);
                else
                    message = wire;
                out.push_back("im:" + message["type"].asString());
            }
        }
        return out;
    }
    void StartOnEmptyRoom()
    {
        ASSERT_EQ(presenter->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL), 1);
        EXPECT_EQ(presenter->State(), PWT_INIT_GETSNAP);
        ASSERT_TRUE(PumpState(PWT_NORMAL));
    }
    // A page switch to `sid`, through to its end (and its page fetch).
    void SwitchTo(const wid_t& sid)
    {
        ASSERT_EQ(presenter->AddPage(sid, 0, 3, L"", L"", MFT_NONE, 0, 0), 0);
        ASSERT_TRUE(Pump([&] { return presenter->State() == PWT_NORMAL && presenter->GetCurrentSid() == sid; }));
    }

    RecordingMeetingHandler handler;
    std::shared_ptr<CCacheUrlAccess> urls;
    std::shared_ptr<CCacheDataAccess> cache;
    std::shared_ptr<CPresenterHandler> presenter;
    std::shared_ptr<RecordingBoard> board;
};

TEST_F(PresenterTest, StartOnAnEmptyRoomIsReadyWithoutCatchUp)
{
    const long long since = m_script->lastSeq();
    StartOnEmptyRoom();
    EXPECT_TRUE(presenter->GetCurrentSid().IsZero());
    EXPECT_FALSE(board->states.empty());
    EXPECT_EQ(board->states.back(), 2u);
    EXPECT_EQ(presenter->CatchUpPeriod(), 0u);
    EXPECT_EQ(Exchanges(since), std::vector<std::string>{"page.get"});
    // A second start changes nothing.
    EXPECT_EQ(presenter->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL), 1);
    EXPECT_EQ(presenter->State(), PWT_NORMAL);
}

TEST_F(PresenterTest, PageSwitchSendsVectorsThenSwitchesThenFetchesOnlyNewPages)
{
    StartOnEmptyRoom();
    long long since = m_script->lastSeq();
    SwitchTo(kA);
    ASSERT_TRUE(PumpState(PWT_NORMAL));
    // Nothing pending on the empty start page: the switch goes at once.
    EXPECT_EQ(Exchanges(since), (std::vector<std::string>{"op:switchpage", "im:switchPage", "page.get"}));

    // Draw on A, then switch to B: A's vectors go first.
    presenter->AppendLocalActions(kA, {Stroke(kMe, 1, 5, UtilClockMeter::ServerTimeMeter::GetCurrentClock())});
    since = m_script->lastSeq();
    SwitchTo(kB);
    const auto toB = Exchanges(since);
    ASSERT_GE(toB.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(toB.begin(), toB.begin() + 4),
              (std::vector<std::string>{"op:vector", "op:switchpage", "im:switchPage", "page.get"}));

    // Back to A, which holds its snapshot: no page fetch.
    ASSERT_TRUE(PumpState(PWT_NORMAL));
    since = m_script->lastSeq();
    SwitchTo(kA);
    for (const auto& e : Exchanges(since))
        EXPECT_NE(e, "page.get");
    EXPECT_EQ(presenter->GetCurrentSid(), kA);
    EXPECT_TRUE(handler.errors.empty());
}

TEST_F(PresenterTest, OneSwitchAtATimeAndNoZeroPage)
{
    StartOnEmptyRoom();
    Json::Value slow;
    slow["path"] = "board:room.board.operation";
    slow["delayMs"] = 300;
    ASSERT_TRUE(m_script->inject(slow));
    EXPECT_EQ(presenter->AddPage(wid_t(), 0, 1, L"", L"", MFT_NONE, 0, 0),
              static_cast<long>(static_cast<int32_t>(0x80070057u)));
    ASSERT_EQ(presenter->AddPage(kA, 0, 1, L"", L"", MFT_NONE, 0, 0), 0);
    EXPECT_EQ(presenter->State(), PWT_SWITCHPAGE_UPLOADSW);
    EXPECT_EQ(presenter->AddPage(kB, 0, 1, L"", L"", MFT_NONE, 0, 0),
              static_cast<long>(static_cast<int32_t>(0x8000FFFFu)));
    ASSERT_TRUE(Pump([&] { return presenter->GetCurrentSid() == kA && presenter->State() == PWT_NORMAL; }));
}

// While the page switched to is fetched the board takes no strokes (a press
// then found no page, and the stroke began only where the page came); the
// page's reply lets it take them again.
TEST_F(PresenterTest, TheBoardTakesNoStrokesWhileTheSwitchedToPageIsFetched)
{
    StartOnEmptyRoom();
    Json::Value slow;
    slow["path"] = "board:room.board.page.get";
    slow["delayMs"] = 1500;
    ASSERT_TRUE(m_script->inject(slow));
    ASSERT_EQ(presenter->AddPage(kA, 0, 3, L"", L"", MFT_NONE, 0, 0), 0);
    ASSERT_TRUE(PumpState(PWT_ORDINARY_GETSNAP));
    EXPECT_EQ(presenter->GetCurrentSid(), kA);
    ASSERT_FALSE(board->states.empty());
    EXPECT_EQ(board->states.back(), 1u) << "the board takes strokes before their page is there";
    ASSERT_TRUE(PumpState(PWT_NORMAL, 10000));
    EXPECT_EQ(board->states.back(), 2u) << "the page came and the board still takes no strokes";
    EXPECT_TRUE(handler.errors.empty());
}

TEST_F(PresenterTest, RestoreTakesUpEachWorkType)
{
    StartOnEmptyRoom();
    SwitchTo(kA);
    ASSERT_TRUE(PumpState(PWT_NORMAL));
    const struct {
        const char* what;
        std::string held;                // the command whose answer is held back
        std::function<void()> begin;     // leads into the work type
        PresenterWorkType held_state;    // the work type while it waits
        std::vector<std::string> resent; // what Restore sends
        PresenterWorkType after;
        int delay_ms = 0; // held by a delay instead of a lost socket
    } cases[] = {
        {"switch upload", "board:room.board.operation", [&] { presenter->AddPage(kB, 0, 1, L"", L"", MFT_NONE, 0, 0); },
         PWT_SWITCHPAGE_UPLOADSW, {"op:switchpage"}, PWT_SWITCHPAGE_UPLOADSW},
        {"vector upload", "board:room.board.operation",
         [&] {
             presenter->AppendLocalActions(presenter->GetCurrentSid(),
                                           {Stroke(kMe, 7, 3, UtilClockMeter::ServerTimeMeter::GetCurrentClock())});
         },
         PWT_TIMER_UPLOADINC, {}, PWT_NORMAL},
        {"page fetch", "board:room.board.page.get", [&] { presenter->SendPageGetRequest(); }, PWT_INIT_GETSNAP,
         {"page.get"}, PWT_INIT_GETSNAP},
        {"the switched-to page's fetch", "board:room.board.page.get",
         [&] { presenter->AddPage(kC, 0, 1, L"", L"", MFT_NONE, 0, 0); }, PWT_ORDINARY_GETSNAP, {"page.get"},
         PWT_ORDINARY_GETSNAP},
        {"IM switch", "im:send", [&] { presenter->AddPage(kD, 0, 1, L"", L"", MFT_NONE, 0, 0); },
         PWT_SWITCHPAGE_REALSW, {"im:switchPage"}, PWT_SWITCHPAGE_REALSW, 400},
        {"snapshot upload", "board:room.board.operation",
         [&] {
             IntermediateActionList many;
             for (int i = 0; i < CCacheDataAccess::kSnapUploadThreshold; ++i)
                 many.push_back(Stroke(500, 5000 + i, 2, 20000 + i * 2));
             cache->AppendReal(500, presenter->GetCurrentSid(), many, nullptr);
         },
         PWT_TIMER_UPLOADSNAP, {}, PWT_NORMAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PumpState(PWT_NORMAL));
        Json::Value silent;
        silent["path"] = c.held;
        if (c.delay_ms) {
            silent["delayMs"] = c.delay_ms;
        } else {
            silent["close"] = true;
            silent["lost"] = true;
        }
        ASSERT_TRUE(m_script->inject(silent));
        c.begin();
        ASSERT_TRUE(PumpDriven([&] { return presenter->State() == c.held_state; }))
            << "state " << static_cast<int>(presenter->State());
        // The cut shows as an error; the host then logs in again and restores.
        presenter->StopHelper(WB_E_WS_TIMEOUT, nullptr);
        ConnectBoard("100001");
        const long long since = m_script->lastSeq();
        presenter->Restore();
        EXPECT_EQ(presenter->State(), c.after);
        ASSERT_TRUE(PumpDriven([&] { return presenter->State() == PWT_NORMAL && presenter->TargetSid().IsZero(); }));
        // What went on the held command's own socket: the board's and the
        // IM's requests are logged by two connections, and a late answer on
        // one lets the next request on the other be logged first.
        const bool onIm = c.held.rfind("im:", 0) == 0;
        std::vector<std::string> sent;
        for (const std::string& e : Exchanges(since))
            if ((e.rfind("im:", 0) == 0) == onIm)
                sent.push_back(e);
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + std::min(sent.size(), c.resent.size())),
                  c.resent);
    }
    EXPECT_EQ(presenter->GetCurrentSid(), kD);
    // The snapshot whose answer was lost is offered again.
    ASSERT_TRUE(PumpDriven([&] { return presenter->State() == PWT_TIMER_UPLOADSNAP; }));
}

TEST_F(PresenterTest, AHandOverJustAfterAStrokeKeepsItForTheGroupTheStoreAndTheDrawer)
{
    channeltest::ImPeer peer(m_server.port(), "100002", ImSignature("100002"), "room-1");
    ASSERT_TRUE(peer.ok());
    // The shipped roles, each on a recording board.
    const RoleHandlerFactory shipped = BoardRoles();
    const RoleHandlerFactory roles = [shipped](bool is_presenter, CMeetingHandler* up, const std::wstring& room,
                                               const uint64_t& presenter_id,
                                               std::shared_ptr<CCacheDataAccess> shared_cache,
                                               std::shared_ptr<CCacheUrlAccess> shared_urls)
        -> std::shared_ptr<CRoleHandlerBase> {
        auto role = std::dynamic_pointer_cast<CRolePartnerHandler>(
            shipped(is_presenter, up, room, presenter_id, std::move(shared_cache), std::move(shared_urls)));
        if (role)
            RolePartnerTestAccess::SetRoleBoard(*role, std::make_shared<RecordingBoard>());
        return role;
    };
    const HWND parent = reinterpret_cast<HWND>(0x1234);
    CMeetingImpl impl(parent, L"room-1", &handler, roles);
    impl.SetWinRect(RECT{0, 0, 800, 600}, 0, 0);
    impl.SetPresenter(kMe);
    HWND out = nullptr;
    ASSERT_EQ(impl.Start(SQT_NORMAL, out), 1);
    auto* before = dynamic_cast<CPresenterHandler*>(impl.GetRoleHandler().get());
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(Pump([&] { return before->State() == PWT_NORMAL; }));
    ASSERT_EQ(before->AddPage(kA, 0, 3, L"", L"", MFT_NONE, 0, 0), 0);
    ASSERT_TRUE(Pump([&] { return before->State() == PWT_NORMAL && before->GetCurrentSid() == kA; }));
    // A stroke, and 20 ms later the presenter is someone else.
    before->AppendLocalActions(kA, {Stroke(kMe, 5, 4, UtilClockMeter::ServerTimeMeter::GetCurrentClock())});
    Clock().advance(20);
    Pump([] { return false; }, 20);
    impl.SetPresenter(100002);
    auto* after = dynamic_cast<CAudienceHandler*>(impl.GetRoleHandler().get());
    ASSERT_NE(after, nullptr);
    // The group got it over IM, the room's store (what a late joiner reads)
    // holds it, and the drawer's page still shows it.
    auto in_group = [&] {
        for (const auto& m : peer.messages())
            if (localcloud::ToJsonText(m).find("100001_5") != std::string::npos)
                return true;
        return false;
    };
    auto stored = [&] {
        auto doc = m_script->get("boardpage", "room-1|42|1");
        return doc && localcloud::ToJsonText(*doc).find("100001_5") != std::string::npos;
    };
    ASSERT_TRUE(PumpDriven([&] { return in_group() && stored() && after->State() == AWT_NORMAL; }, 500, 40));
    IntermediateObjectList objects;
    impl.GetDataCache()->GetOverlyingSnap(kA, objects);
    std::set<uint64_t> mine;
    for (const auto& o : objects)
        if (o->ioi.uid == kMe)
            mine.insert(o->ioi.seq);
    EXPECT_EQ(mine, std::set<uint64_t>{5});
    EXPECT_TRUE(handler.errors.empty());
}

// The distinct dots of one stroke in whatever a record list holds, texts of
// JSON within JSON included (the IM messages carry their records so).
void CollectDots(const Json::Value& v, const std::string& id, std::set<int64_t>& out, int depth = 0)
{
    if (depth > 12)
        return;
    if (v.isString()) {
        const std::string text = localcloud::jsonread::AsText(v);
        Json::Value inner;
        if (!text.empty() && (text[0] == '{' || text[0] == '[') && localcloud::ParseJsonText(text, inner))
            CollectDots(inner, id, out, depth + 1);
        return;
    }
    if (localcloud::jsonread::Text(v, "ID") == id && localcloud::jsonread::IsArray(v, "path")) {
        for (const auto& dot : localcloud::jsonread::Array(v, "path"))
            if (dot.size() == 3 && localcloud::jsonread::Element(dot, 2).isInt64())
                out.insert(localcloud::jsonread::AsInt(localcloud::jsonread::Element(dot, 2)));
        return;
    }
    if (v.isObject() || v.isArray())
        for (const auto& child : v)
            CollectDots(child, id, out, depth + 1);
}

// The distinct dots (by their time) the room's store holds of one stroke:
// what a late joiner and every catch-up reads.
std::set<int64_t> StoredDots(localcloud::LocalCloudScript& script, const wid_t& sid, const std::string& id)
{
    std::set<int64_t> out;
    auto stored = script.get("boardpage", "room-1|" + std::to_string(sid.board) + "|" + std::to_string(sid.page));
    if (!stored)
        return out;
    for (const auto& batch : localcloud::jsonread::Array(*stored, "batches")) {
        Json::Value records;
        if (!localcloud::ParseJsonText(localcloud::jsonread::Text(batch, "content"), records) || !records.isArray())
            continue;
        for (const auto& r : records)
            CollectDots(r, id, out);
    }
    return out;
}

// Both roles on the real board, in an engine whose presenter changes; the
// user draws with the board's own input. With the IM-channel flag off and on.
class HandOverTest : public PresenterTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        PresenterTest::SetUp();
        app = OffscreenApplication();
        if (GetParam()) {
            Util::Path::SetIsKoIMChannel(true);
            JoinGroupSession("100001");
        }
        canvas = std::make_unique<QWidget>();
        canvas->resize(800, 600);
        canvas->show();
        impl = std::make_unique<CMeetingImpl>(kmdraw::WindowHandle(canvas.get()), L"room-1", &handler, BoardRoles());
        impl->SetWinRect(RECT{0, 0, 800, 600}, 0, 0);
        // In IM-channel mode the board opens on its start page.
        impl->SetStartBoardIdAndPageNo(int(kA.board), int(kA.page));
    }
    void TearDown() override
    {
        impl.reset();
        canvas.reset();
        app.reset();
        Util::Path::SetIsKoIMChannel(false);
        PresenterTest::TearDown();
    }
    CPresenterHandler* Presenter() { return dynamic_cast<CPresenterHandler*>(impl->GetRoleHandler().get()); }
    CAudienceHandler* Audience() { return dynamic_cast<CAudienceHandler*>(impl->GetRoleHandler().get()); }
    // The presenter's board on page A, ready for strokes.
    void PresentOnA()
    {
        impl->SetPresenter(kMe);
        HWND out = nullptr;
        ASSERT_EQ(impl->Start(SQT_NORMAL, out), 1);
        ASSERT_NE(Presenter(), nullptr);
        ASSERT_TRUE(PumpDriven([&] { return Presenter()->State() == PWT_NORMAL; }));
        if (!GetParam()) {
            ASSERT_EQ(Presenter()->AddPage(kA, 0, 3, L"", L"", MFT_NONE, 0, 0), 0);
        }
        ASSERT_TRUE(PumpDriven([&] {
            return Presenter()->State() == PWT_NORMAL && Presenter()->GetCurrentSid() == kA &&
                   Presenter()->TargetSid().IsZero();
        }));
        impl->GetRoleHandler()->SetOpType(WOT_PEN);
    }
    // The pen pressed at (x, 200) on the current role's board, or moved on.
    void Press(int x)
    {
        CSketchpadHostWork* work = impl->GetRoleHandler()->GetHostWork().get();
        ASSERT_TRUE(work && work->GetEntry() && work->GetContext());
        work->GetEntry()->LButtonDown(work->GetContext()->PixelToAxisPoint(POINT{x, 200}));
        last_x = x;
    }
    void MoveTo(int x)
    {
        CSketchpadHostWork* work = impl->GetRoleHandler()->GetHostWork().get();
        ASSERT_TRUE(work && work->GetEntry() && work->GetContext());
        Clock().advance(10);
        work->GetEntry()->MouseMove(1, work->GetContext()->PixelToAxisPoint(POINT{last_x, 200}),
                                    work->GetContext()->PixelToAxisPoint(POINT{x, 200}), nullptr);
        last_x = x;
    }
    void Release()
    {
        CSketchpadHostWork* work = impl->GetRoleHandler()->GetHostWork().get();
        ASSERT_TRUE(work && work->GetEntry() && work->GetContext());
        work->GetEntry()->LButtonUp(work->GetContext()->PixelToAxisPoint(POINT{last_x, 200}));
    }
    // The dots of one stroke of this user in the drawer's own data cache.
    size_t CachedDots(const wid_t& sid, uint64_t seq)
    {
        IntermediateObjectList objects;
        impl->GetDataCache()->GetOverlyingSnap(sid, objects);
        for (const auto& o : objects)
            if (o->ioi.uid == kMe && o->ioi.seq == seq)
                if (auto* stroke = dynamic_cast<IntermediateObjectStroke*>(o.get()))
                    return stroke->path.size();
        return 0;
    }
    // The stroke the pen draws now, by its id.
    uint64_t CurrentStroke()
    {
        return impl->GetRoleHandler()->GetHostWork()->GetEntry()->GetCurrentId().seq;
    }

    std::unique_ptr<QApplication> app;
    std::unique_ptr<QWidget> canvas;
    std::unique_ptr<CMeetingImpl> impl;
    int last_x = 0;
};

// The presenter hands over while the pen is down: what was drawn of the
// stroke goes out whole (the stroke ends there, as at a page switch), to the
// room's store and on the drawer's own board; no dot stays behind in the old
// role's board.
TEST_P(HandOverTest, AHandOverInTheMiddleOfAStrokeSendsAllOfItOnce)
{
    channeltest::ImPeer peer(m_server.port(), "100002", ImSignature("100002"), "room-1");
    ASSERT_TRUE(peer.ok());
    auto in_group = [&](const std::string& id) {
        std::set<int64_t> dots;
        for (const auto& m : peer.messages())
            CollectDots(m, id, dots);
        return dots.size();
    };
    PresentOnA();
    Press(100);
    const uint64_t seq = CurrentStroke();
    ASSERT_NE(seq, 0u);
    for (int x = 120; x <= 200; x += 20)
        MoveTo(x);
    // The first part has gone out and is stored.
    ASSERT_TRUE(PumpDriven([&] { return StoredDots(*m_script, kA, "100001_" + std::to_string(seq)).size() >= 6; }));
    // More of it within the board's batching time, then the hand-over.
    for (int x = 220; x <= 400; x += 20)
        MoveTo(x);
    impl->SetPresenter(100002);
    ASSERT_NE(Audience(), nullptr);
    // A press and 15 moves: 16 dots.
    const std::string id = "100001_" + std::to_string(seq);
    EXPECT_TRUE(PumpDriven(
        [&] { return Audience()->State() == AWT_NORMAL && StoredDots(*m_script, kA, id).size() >= 16; }, 100, 100))
        << "stored " << StoredDots(*m_script, kA, id).size() << " of the stroke's 16 dots";
    PumpDriven([] { return false; }, 100, 40); // nothing more comes later
    EXPECT_EQ(StoredDots(*m_script, kA, id).size(), 16u);
    EXPECT_EQ(in_group(id), 16u) << "the group got part of the stroke";
    EXPECT_EQ(CachedDots(kA, seq), 16u) << "the drawer's own board lost part of its stroke";
    const SendCacheMap& real = RolePartnerTestAccess::RealSendCache(*Audience());
    EXPECT_TRUE(real.empty() || real.begin()->second->pending.empty());
    EXPECT_TRUE(handler.errors.empty());
}

// The audience becomes the presenter while its pen is down: what it drew
// goes out through the new role, and the new presenter draws at once.
TEST_P(HandOverTest, AnAudienceMadePresenterMidStrokeKeepsItAndDrawsAtOnce)
{
    PresentOnA();
    impl->SetPresenter(100002);
    ASSERT_NE(Audience(), nullptr);
    ASSERT_TRUE(PumpDriven([&] { return Audience()->State() == AWT_NORMAL && Audience()->GetCurrentSid() == kA; }));
    impl->GetRoleHandler()->SetOpType(WOT_PEN);
    Press(100);
    const uint64_t first = CurrentStroke();
    ASSERT_NE(first, 0u);
    for (int x = 120; x <= 300; x += 20)
        MoveTo(x);
    impl->SetPresenter(kMe);
    ASSERT_NE(Presenter(), nullptr);
    // The new presenter's board takes the pen as soon as its page is back.
    ASSERT_TRUE(PumpDriven([&] { return Presenter()->State() == PWT_NORMAL; }));
    impl->GetRoleHandler()->SetOpType(WOT_PEN);
    Press(100);
    const uint64_t second = CurrentStroke();
    ASSERT_NE(second, 0u);
    ASSERT_NE(second, first);
    for (int x = 120; x <= 200; x += 20)
        MoveTo(x);
    Release();
    const std::string a = "100001_" + std::to_string(first);
    const std::string b = "100001_" + std::to_string(second);
    // The audience's stroke: a press and 10 moves. The store may have the
    // new stroke before the drawer's cache: the start page's own switch
    // uploads it, while its real-time batch waits for that switch to end:
    // the cache gets it some rounds later.
    EXPECT_TRUE(PumpDriven(
        [&] {
            return StoredDots(*m_script, kA, a).size() == 11 && StoredDots(*m_script, kA, b).size() >= 6 &&
                   CachedDots(kA, first) == 11 && CachedDots(kA, second) >= 6;
        },
        100, 100))
        << "stored " << StoredDots(*m_script, kA, a).size() << " dots of the audience's stroke and "
        << StoredDots(*m_script, kA, b).size() << " of the new presenter's; the cache holds " << CachedDots(kA, first)
        << " and " << CachedDots(kA, second);
    EXPECT_EQ(CachedDots(kA, first), 11u);
    EXPECT_GE(CachedDots(kA, second), 6u);
    EXPECT_TRUE(handler.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(ImChannel, HandOverTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "On" : "Off"; });

TEST(PresenterWorkTable, EachAnswerEndsOnlyItsOwnWait)
{
    const struct {
        PresenterWorkType from;
        PresenterEvent event;
        PresenterWorkType to;
        PresenterAction action;
    } rows[] = {
        {PWT_NORMAL, PE_REAL_TICK, PWT_TIMER_REALINC, PA_SEND_REAL},
        {PWT_NORMAL, PE_UPLOAD_TICK, PWT_TIMER_UPLOADINC, PA_SEND_UPLOAD},
        {PWT_TIMER_REALINC, PE_REAL_RESULT, PWT_NORMAL, PA_COMMIT_REAL_NEXT},
        {PWT_SWITCHPAGE_REALSW, PE_REAL_RESULT, PWT_NORMAL, PA_FINISH_SWITCH},
        {PWT_TIMER_UPLOADINC, PE_UPLOAD_RESULT, PWT_NORMAL, PA_DROP_UPLOAD},
        {PWT_TIMER_UPLOADSNAP, PE_UPLOAD_RESULT, PWT_NORMAL, PA_UNLOCK_SNAP},
        {PWT_SWITCHPAGE_UPLOADINC, PE_UPLOAD_RESULT, PWT_SWITCHPAGE_UPLOADSW, PA_UPLOAD_SWITCH},
        {PWT_SWITCHPAGE_UPLOADSW, PE_UPLOAD_RESULT, PWT_SWITCHPAGE_REALSW, PA_SEND_SWITCH_IM},
        {PWT_FIRST_SWITCH, PE_UPLOAD_RESULT, PWT_INIT_GETSNAP, PA_FETCH_START_PAGE},
        {PWT_INIT_GETSNAP, PE_PAGE_REPLY, PWT_NORMAL, PA_APPLY_START_PAGE},
        {PWT_ORDINARY_GETSNAP, PE_PAGE_REPLY, PWT_NORMAL, PA_APPLY_PAGE},
        {PWT_ORDINARY_GETSNAP, PE_PAGE_REPLY_REPEATED, PWT_NORMAL, PA_READY},
        // Answers nobody in this work type waits for keep it.
        {PWT_TIMER_UPLOADINC, PE_PAGE_REPLY_REPEATED, PWT_TIMER_UPLOADINC, PA_NONE},
        {PWT_TIMER_UPLOADSNAP, PE_PAGE_REPLY, PWT_TIMER_UPLOADSNAP, PA_NONE},
        {PWT_TIMER_UPLOADINC, PE_VECTOR_REPLY, PWT_TIMER_UPLOADINC, PA_APPLY_VECTORS},
        {PWT_INIT_GETSNAP, PE_REAL_RESULT, PWT_INIT_GETSNAP, PA_COMMIT_REAL},
        {PWT_SWITCHPAGE_UPLOADSW, PE_REAL_RESULT, PWT_SWITCHPAGE_UPLOADSW, PA_COMMIT_REAL},
        {PWT_NORMAL, PE_UPLOAD_RESULT, PWT_NORMAL, PA_NONE},
        {PWT_SWITCHPAGE_REALSW, PE_UPLOAD_RESULT, PWT_SWITCHPAGE_REALSW, PA_NONE},
        {PWT_SWITCHPAGE_UIRES, PE_REAL_TICK, PWT_SWITCHPAGE_UIRES, PA_NONE},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << PresenterWorkTypeWrap(r.from).Name().c_str() << " event " << r.event);
        const auto row = PresenterTransitions().Find(r.from, r.event);
        EXPECT_EQ(row.to, r.to);
        EXPECT_EQ(row.action, r.action);
    }
}

// Every work type with every event: each pair has its row, and the rows keep
// the machine's rules (one own exchange at a time, an answer moves only the
// work type waiting for it, no work type out of reach or without a way back).
TEST(PresenterWorkTable, EveryWorkTypeAnswersEveryEvent)
{
    const auto& table = PresenterTransitions();
    worktablecheck::ExpectWhole(
        table, [](PresenterWorkType s) { return PresenterWorkTypeWrap(s).Name(); },
        [](PresenterEvent e) { return std::wstring(PresenterEventName(e)); },
        [](PresenterAction a) { return std::wstring(PresenterActionName(a)); },
        {
            {PE_REAL_RESULT, {PWT_TIMER_REALINC, PWT_SWITCHPAGE_REALSW}},
            {PE_UPLOAD_RESULT,
             {PWT_TIMER_UPLOADINC, PWT_TIMER_UPLOADSNAP, PWT_SWITCHPAGE_UPLOADINC, PWT_SWITCHPAGE_UPLOADSW,
              PWT_FIRST_SWITCH}},
            {PE_VECTOR_REPLY, {}},
            {PE_PAGE_REPLY, {PWT_INIT_GETSNAP, PWT_ORDINARY_GETSNAP}},
            {PE_PAGE_REPLY_REPEATED, {PWT_INIT_GETSNAP, PWT_ORDINARY_GETSNAP}},
            {PE_SWITCH_ECHO, {PWT_SWITCHPAGE_UIRES}},
            {PE_OLD_PAGE_CLEAN, {PWT_SWITCHPAGE_UIRES}},
        },
        {PA_SEND_REAL, PA_SEND_UPLOAD, PA_UPLOAD_SNAP, PA_NOTIFY_SWITCH, PA_UPLOAD_FIRST_SWITCH,
         PA_FETCH_SWITCHED_PAGE},
        PWT_NONE, PWT_FAILED, PWT_NORMAL, PE_START);
    EXPECT_EQ(table.States().size(), PresenterWorkTypeWrap::Names().size()) << "a work type outside the table";
    for (PresenterWorkType s : table.States()) {
        SCOPED_TRACE(worktablecheck::Narrow(PresenterWorkTypeWrap(s).Name()));
        // Restore never leaves a wait for an answer that will not come.
        const auto restored = table.Find(s, PE_RESTORE).to;
        EXPECT_NE(restored, PWT_TIMER_REALINC);
        EXPECT_NE(restored, PWT_TIMER_UPLOADINC);
        EXPECT_NE(restored, PWT_TIMER_UPLOADSNAP);
        // Undo and redo only while nothing is under way.
        EXPECT_EQ(table.Find(s, PE_UNDO_REDO).action, s == PWT_NORMAL ? PA_UNDO_REDO : PA_NONE);
    }
}

// Pairs of events from the normal work type, as a switch, a send and a
// restore overlap: where the second leaves the presenter.
TEST(PresenterWorkTable, TwoEventsFromNormal)
{
    const struct {
        PresenterEvent first;
        PresenterEvent second;
        PresenterWorkType after;
        PresenterAction second_action;
    } pairs[] = {
        {PE_REAL_TICK, PE_UPLOAD_TICK, PWT_TIMER_REALINC, PA_NONE},
        {PE_REAL_TICK, PE_SWITCH_WANTED, PWT_TIMER_REALINC, PA_NONE},
        {PE_REAL_TICK, PE_REAL_RESULT, PWT_NORMAL, PA_COMMIT_REAL_NEXT},
        {PE_REAL_TICK, PE_UPLOAD_RESULT, PWT_TIMER_REALINC, PA_NONE},
        {PE_REAL_TICK, PE_RESTORE, PWT_NORMAL, PA_READY},
        {PE_REAL_TICK, PE_PAGE_ASKED, PWT_TIMER_REALINC, PA_NONE},
        {PE_UPLOAD_TICK, PE_UPLOAD_RESULT, PWT_NORMAL, PA_DROP_UPLOAD},
        {PE_UPLOAD_TICK, PE_REAL_RESULT, PWT_TIMER_UPLOADINC, PA_COMMIT_REAL},
        {PE_SNAP_TICK, PE_UPLOAD_RESULT, PWT_NORMAL, PA_UNLOCK_SNAP},
        {PE_SNAP_TICK, PE_RESTORE, PWT_NORMAL, PA_DROP_SNAP_WAIT},
        {PE_SWITCH_WANTED, PE_SWITCH_ECHO, PWT_SWITCHPAGE_UPLOADINC, PA_UPLOAD_OLD_PAGE},
        {PE_SWITCH_WANTED, PE_OLD_PAGE_CLEAN, PWT_SWITCHPAGE_UPLOADSW, PA_UPLOAD_SWITCH},
        {PE_SWITCH_WANTED, PE_UPLOAD_RESULT, PWT_SWITCHPAGE_UIRES, PA_NONE},
        {PE_SWITCH_WANTED, PE_RESTORE, PWT_SWITCHPAGE_UIRES, PA_ECHO_AGAIN},
        {PE_SWITCH_WANTED, PE_SWITCH_WANTED, PWT_SWITCHPAGE_UIRES, PA_NONE},
        {PE_PAGE_ASKED, PE_PAGE_REPLY, PWT_NORMAL, PA_APPLY_START_PAGE},
        {PE_PAGE_ASKED, PE_PAGE_REPLY_REPEATED, PWT_NORMAL, PA_NONE},
        {PE_PAGE_ASKED, PE_REAL_RESULT, PWT_INIT_GETSNAP, PA_COMMIT_REAL},
        {PE_PAGE_ASKED, PE_CATCHUP_TICK, PWT_INIT_GETSNAP, PA_NONE},
        {PE_SWITCHED_PAGE_FETCH, PE_PAGE_REPLY_REPEATED, PWT_NORMAL, PA_READY},
        {PE_SWITCHED_PAGE_FETCH, PE_RESTORE, PWT_ORDINARY_GETSNAP, PA_REQUEST_PAGE},
        {PE_FIRST_SWITCH, PE_UPLOAD_RESULT, PWT_INIT_GETSNAP, PA_FETCH_START_PAGE},
        {PE_FIRST_SWITCH, PE_RESTORE, PWT_FIRST_SWITCH, PA_RESEND_FIRST_SWITCH},
        {PE_START_FAILED, PE_START, PWT_NORMAL, PA_START},
        {PE_START_FAILED, PE_RESTORE, PWT_FAILED, PA_NONE},
        {PE_RESTORE, PE_PAGE_REPLY, PWT_NORMAL, PA_APPLY_START_PAGE},
    };
    const auto& table = PresenterTransitions();
    for (const auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << worktablecheck::Narrow(PresenterEventName(p.first)) << " then "
                                        << worktablecheck::Narrow(PresenterEventName(p.second)));
        const auto first = table.Find(PWT_NORMAL, p.first);
        const auto second = table.Find(first.to, p.second);
        EXPECT_EQ(second.to, p.after) << worktablecheck::Narrow(PresenterWorkTypeWrap(second.to).Name());
        EXPECT_EQ(second.action, p.second_action) << worktablecheck::Narrow(PresenterActionName(second.action));
    }
}

TEST_F(PresenterTest, CatchUpRunsAt500UntilAnEmptyReplyThenAt5000)
{
    // An earlier presenter left a page with vectors in the room.
    {
        CWebSocketChannel writer(nullptr);
        ASSERT_NE(writer.UploadSwitchPage(kA, 0, 1, L"", 0, 0, 0, 10), 0);
        ASSERT_NE(writer.UploadNonSwitchPage(kA, 100, {Stroke(500, 1, 4)}), 0);
        ASSERT_TRUE(Pump([&] { return m_script->requests("board:room.board.operation").size() == 2; }));
    }
    ASSERT_EQ(presenter->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL), 1);
    ASSERT_TRUE(PumpState(PWT_NORMAL));
    EXPECT_EQ(presenter->GetCurrentSid(), kA);
    EXPECT_EQ(presenter->CatchUpPeriod(), 500u);
    // The first fetch at once; the page's own vectors are already there, so
    // the reply is empty: caught up.
    ASSERT_TRUE(PumpDriven([&] { return presenter->CatchUpPeriod() == 5000u; }, 500, 40));
    long long since = m_script->lastSeq();
    // A newer vector appears in the room: it arrives at the next 5000 ms fetch.
    {
        CWebSocketChannel writer(nullptr);
        ASSERT_NE(writer.UploadNonSwitchPage(kA, 1'000'000'000'000, {Stroke(500, 2, 6)}), 0);
        ASSERT_TRUE(Pump([&] { return m_script->requests("board:room.board.operation").size() == 3; }));
    }
    since = m_script->lastSeq();
    Clock().advance(4999);
    Pump([] { return false; }, 100);
    EXPECT_TRUE(Exchanges(since).empty());
    Clock().advance(1);
    ASSERT_TRUE(Pump([&] { return !Exchanges(since).empty(); }));
    EXPECT_EQ(Exchanges(since), std::vector<std::string>{"vector.get"});
    IntermediateObjectList objects;
    ASSERT_TRUE(Pump([&] {
        objects.clear();
        cache->GetOverlyingSnap(kA, objects);
        return objects.size() == 2;
    }));
}

} // namespace

namespace {

size_t StrokeDots(CCacheDataAccess& cache, const wid_t& sid, const IntermediateObjectID& id)
{
    IntermediateObjectList objects;
    cache.GetOverlyingSnap(sid, objects);
    for (const auto& o : objects)
        if (o->ioi == id)
            if (auto* s = dynamic_cast<IntermediateObjectStroke*>(o.get()))
                return s->path.size();
    return 0;
}

TEST_F(PresenterTest, AnImAnswerThatDoesNotComeEndsInTheErrorPathAndTheNextStrokesFlow)
{
    StartOnEmptyRoom();
    SwitchTo(kA);
    ASSERT_TRUE(PumpState(PWT_NORMAL));
    // The IM service holds this send's answer far beyond the tunnel's wait.
    Json::Value slow;
    slow["path"] = "im:send";
    slow["delayMs"] = 12000;
    ASSERT_TRUE(m_script->inject(slow));
    const auto started = std::chrono::steady_clock::now();
    presenter->AppendLocalActions(kA, {Stroke(kMe, 1, 4, UtilClockMeter::ServerTimeMeter::GetCurrentClock() - 5000)});
    ASSERT_TRUE(PumpDriven([&] { return presenter->State() == PWT_TIMER_REALINC; }, 100, 20));
    ASSERT_TRUE(Pump([&] { return !handler.errors.empty(); }, 20000));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(handler.errors.front(), WB_E_IM_SEND_FAILED);
    // The host logs in again and restores: the held stroke and the next go out.
    Util::TIMLogin::Logout();
    LogInIm("100001");
    presenter->Restore();
    const long long since = m_script->lastSeq();
    presenter->AppendLocalActions(kA, {Stroke(kMe, 2, 4, UtilClockMeter::ServerTimeMeter::GetCurrentClock())});
    auto sent_over_im = [&](const std::string& id) {
        for (const auto& r : m_script->requests("im:send", since))
            if (localcloud::ToJsonText(r).find(id) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(PumpDriven([&] { return sent_over_im("100001_1") && sent_over_im("100001_2"); }, 100, 60));
    ASSERT_TRUE(PumpDriven(
        [&] {
            return presenter->State() == PWT_NORMAL &&
                   RolePartnerTestAccess::RealSendCache(*presenter).at(kA)->sending.empty();
        },
        100, 60));
    EXPECT_EQ(handler.errors.size(), 1u);
}

TEST_F(PresenterTest, AStrokeCutByALostImSocketIsWholeAfterRestore)
{
    StartOnEmptyRoom();
    SwitchTo(kA);
    ASSERT_TRUE(PumpState(PWT_NORMAL));
    const IntermediateObjectID id(kMe, 1);
    auto dot = [&](int i) {
        auto d = std::make_shared<IntermediateActionStroke>(id);
        const int64_t now = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
        d->state = 1;
        d->color = "#0000FF";
        d->pixel_width = PixelRational(4, 0);
        d->path[now] = PointOpt(20.0f + static_cast<float>(i), 30.0f);
        d->begin_tick = d->end_tick = now;
        presenter->AppendLocalActions(kA, {d});
        Clock().advance(40);
        Pump([] { return false; }, 5);
    };
    for (int i = 0; i < 20; ++i)
        dot(i);
    ASSERT_TRUE(PumpDriven([&] { return StrokeDots(*cache, kA, id) == 20; }));
    Json::Value body;
    body["channel"] = "im";
    body["user_id"] = "100001";
    body["requested"] = false;
    Json::Value reply;
    ASSERT_EQ(localcloud::PostJson("/_script/disconnect", body, reply), 200);
    for (int i = 20; i < 25; ++i)
        dot(i);
    ASSERT_TRUE(PumpDriven([&] { return !handler.errors.empty(); }));
    for (int i = 25; i < 30; ++i)
        dot(i);
    Util::TIMLogin::Logout();
    LogInIm("100001");
    presenter->Restore();
    // Drawing goes on while the page comes again.
    for (int i = 30; i < 40; ++i)
        dot(i);
    ASSERT_TRUE(PumpDriven([&] { return presenter->State() == PWT_NORMAL; }));
    EXPECT_TRUE(PumpDriven([&] { return StrokeDots(*cache, kA, id) == 40; }, 100, 100))
        << StrokeDots(*cache, kA, id);
}

} // namespace

namespace {

class PresenterImStartTest : public PresenterTest {
protected:
    void SetUp() override
    {
        PresenterTest::SetUp();
        Util::Path::SetIsKoIMChannel(true);
        JoinGroupSession("100001");
        // As the facade does in IM-channel mode: the page, then the start.
        presenter->SetStartBoardIdAndPageNo(42, 1);
        ASSERT_EQ(presenter->AddPage(kA, 0, 3, L"", L"", MFT_NONE, 0, 0), 0);
    }
};

TEST_F(PresenterImStartTest, TheFirstSwitchLeadsToThePageAndAnnouncesIt)
{
    const long long since = m_script->lastSeq();
    ASSERT_EQ(presenter->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL), 1);
    EXPECT_EQ(presenter->State(), PWT_FIRST_SWITCH);
    // The switch goes up, then the page; the next tick runs the switch to the
    // same page, which also announces it over the IM channel.
    ASSERT_TRUE(PumpDriven([&] { return presenter->State() == PWT_NORMAL && presenter->TargetSid().IsZero(); }));
    auto sent = Exchanges(since);
    // The catch-up's fetches run beside the switch steps.
    sent.erase(std::remove(sent.begin(), sent.end(), "vector.get"), sent.end());
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
              (std::vector<std::string>{"op:switchpage", "page.get", "op:switchpage", "im:switchPage"}));
    EXPECT_EQ(presenter->GetCurrentSid(), kA);
}

TEST_F(PresenterImStartTest, AFailedFirstSwitchIsSentAgainByRestore)
{
    ASSERT_TRUE(m_script->injectCode("board:room.board.operation", 5));
    ASSERT_EQ(presenter->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL), 1);
    ASSERT_TRUE(Pump([&] { return !handler.errors.empty(); }));
    EXPECT_EQ(handler.errors[0], WB_E_WS_REQUEST_FAILED);
    EXPECT_EQ(presenter->State(), PWT_FIRST_SWITCH);
    const long long since = m_script->lastSeq();
    presenter->Restore();
    ASSERT_TRUE(PumpDriven([&] { return presenter->State() == PWT_NORMAL && presenter->TargetSid().IsZero(); }));
    const auto sent = Exchanges(since);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "op:switchpage");
    EXPECT_EQ(sent[1], "page.get");
}

TEST_F(PresenterTest, ASnapshotThatCannotGoOutLeavesItsPageFreeForTheNext)
{
    StartOnEmptyRoom();
    SwitchTo(kA);
    ASSERT_TRUE(PumpState(PWT_NORMAL));
    // Enough changes for a snapshot, as others' drawing brings them.
    IntermediateActionList many;
    for (int i = 0; i < CCacheDataAccess::kSnapUploadThreshold; ++i)
        many.push_back(Stroke(500, 1000 + i, 2, 10000 + i * 2));
    cache->AppendReal(500, kA, many, nullptr);
    // The websocket refuses: the snapshot does not go out, the page stays free.
    presenter->WsChannel()->Enable(0);
    Clock().advance(100);
    Pump([] { return false; }, 50);
    EXPECT_EQ(presenter->State(), PWT_NORMAL);
    presenter->WsChannel()->Enable(1);
    const long long since = m_script->lastSeq();
    ASSERT_TRUE(PumpDriven([&] { return presenter->State() == PWT_TIMER_UPLOADSNAP; }));
    ASSERT_TRUE(PumpDriven([&] { return presenter->State() == PWT_NORMAL; }));
    const auto sent = Exchanges(since);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "op:snapshot"), sent.end());
    // The page now serves its snapshot.
    CWebSocketChannel reader(nullptr);
    auto stored = m_script->get("boardpage", "room-1|42|1");
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE((*stored)["snapshot"].asString().empty());
}

} // namespace

namespace {

TEST_F(PresenterTest, AddPageClipSizeRules)
{
    StartOnEmptyRoom();
    const struct {
        const char* what;
        wid_t sid;
        uint64_t tpl;
        uint32_t bkg_w;
        uint32_t bkg_h;
        float w;
        float h;
        int32_t image_mode;
    } cases[] = {
        {"a blank page takes the axis size", {50, 1}, 0, 640, 480, static_cast<float>(GetAxisWidth()),
         static_cast<float>(GetAxisHeight()), 0},
        {"a material page takes its background size", {50, 2}, 9, 640, 480, 640, 480, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(presenter->AddPage(c.sid, c.tpl, 4, L"", L"", MFT_NONE, c.bkg_w, c.bkg_h), 0);
        sketchpad_meta meta;
        ASSERT_TRUE(cache->GetMeta(c.sid, meta));
        EXPECT_EQ(meta.clip_width, c.w);
        EXPECT_EQ(meta.clip_height, c.h);
        EXPECT_EQ(meta.image_mode, c.image_mode);
        ASSERT_TRUE(Pump([&] { return presenter->State() == PWT_NORMAL && presenter->TargetSid().IsZero(); }));
    }
    // A known page keeps the size it holds, whatever background is given.
    sketchpad_meta before;
    ASSERT_TRUE(cache->GetMeta({50, 2}, before));
    ASSERT_GT(before.clip_width, 0.001f);
    ASSERT_EQ(presenter->AddPage({50, 2}, 9, 4, L"", L"", MFT_NONE, 800, 600), 0);
    sketchpad_meta after;
    ASSERT_TRUE(cache->GetMeta({50, 2}, after));
    EXPECT_EQ(after.clip_width, before.clip_width);
    EXPECT_EQ(after.clip_height, before.clip_height);
}

TEST_F(PresenterTest, APageRequestDuringASwitchLeavesTheSwitchToFinishAndSendsGoOn)
{
    // The IM group's join may end while the first switch still uploads: its
    // page request must not take the switch's place.
    StartOnEmptyRoom();
    SwitchTo(kA);
    ASSERT_TRUE(PumpState(PWT_NORMAL));
    presenter->AppendLocalActions(kA, {Stroke(kMe, 1, 5, UtilClockMeter::ServerTimeMeter::GetCurrentClock())});
    Json::Value slow;
    slow["path"] = "board:room.board.operation";
    slow["delayMs"] = 300;
    ASSERT_TRUE(m_script->inject(slow));
    ASSERT_EQ(presenter->AddPage(kB, 0, 3, L"", L"", MFT_NONE, 0, 0), 0);
    ASSERT_EQ(presenter->State(), PWT_SWITCHPAGE_UPLOADINC);
    presenter->SendPageGetRequest();
    ASSERT_TRUE(PumpDriven([&] {
        return presenter->State() == PWT_NORMAL && presenter->TargetSid().IsZero() && presenter->GetCurrentSid() == kB;
    })) << "state " << static_cast<int>(presenter->State());
    // Later strokes still go out.
    const long long since = m_script->lastSeq();
    presenter->AppendLocalActions(kB, {Stroke(kMe, 2, 5, UtilClockMeter::ServerTimeMeter::GetCurrentClock())});
    EXPECT_TRUE(PumpDriven([&] {
        const auto sent = Exchanges(since);
        return std::find(sent.begin(), sent.end(), "op:vector") != sent.end();
    })) << "the stroke drawn after the switch was never sent";
    EXPECT_TRUE(handler.errors.empty());
}

} // namespace

TEST(WorkTypeNames, ValuesAreNamedFromTheirRolesTable)
{
    EXPECT_EQ(PresenterWorkTypeWrap(PWT_FIRST_SWITCH).Name(), L"PWT_FIRST_SWITCH");
    EXPECT_EQ(PresenterWorkTypeWrap(static_cast<PresenterWorkType>(7)).Name(), L"");
    EXPECT_TRUE(PWT_NORMAL == PresenterWorkTypeWrap(PWT_NORMAL));
    EXPECT_EQ(AudienceWorkTypeWrap(AWT_SWITCHPAGE_GETSNAP).Name(), L"AWT_SWITCHPAGE_GETSNAP");
    EXPECT_EQ(AudienceWorkTypeWrap(static_cast<AudienceWorkType>(3)).Name(), L"");
}
