// The hub, the engine behind it and the role handler base, with a test role
// standing in for the presenter and audience roles.
#include "engine/meetingimpl.h"
#include "model/datacache.h"
#include "model/qtclipboardhost.h"
#include "model/urlcache.h"
#include "roles/rolehandlerbase.h"
#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/threadcontext.h"
#include "recordinghandler.h"

#include <Common/kobj.h>
#include <Common/path.h>
#include <Common/threadpool.h>
#include <Service/serviceevent.h>
#include <platform/com_types.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// SetUp makes this the current user id, so SetPresenter(kMe) means the local user presents. It has
// to differ from kUserA and kUserB, which play the remote users.
constexpr uint32_t kMe = 7;
constexpr uint64_t kUserA = 100;
constexpr uint64_t kUserB = 200;
const wid_t kSid{9, 1};
// The value is made up and no window is created for it; the tests pass it along and compare it.
const HWND kParent = reinterpret_cast<HWND>(0x1234);

// The fixture owns this log, not the role, so the counts can still be read after the engine has
// dropped a role.
struct RoleLog {
    int created = 0;
    int destroyed = 0;
    int page_requests = 0;
    std::vector<bool> presenter_flags;
};

// Stands in for the presenter and audience roles: records what the engine
// asks of it and answers the base's Start.
class TestRole : public CRoleHandlerBase {
public:
    // A null log is allowed and turns the counting off; RoleBaseTest uses that.
    TestRole(bool presenter, RoleLog* log, CMeetingHandler* handler, const std::wstring& room,
             uint64_t presenter_id, std::shared_ptr<CCacheDataAccess> cache, std::shared_ptr<CCacheUrlAccess> urls)
        : CRoleHandlerBase(handler, room, std::move(cache), std::move(urls)), presenter(presenter), log(log)
    {
        // This member belongs to a base class, so it can't go in the initializer list and is set
        // in the body.
        _presenter_id = presenter_id;
        if (log)
            ++log->created;
    }
    ~TestRole() override
    {
        if (log)
            ++log->destroyed;
    }
    // The id is only recorded; _presenter_id keeps the value from the constructor. A test can
    // therefore tell a handler that was told of a new presenter from one that was made for that
    // presenter.
    int SetPresenter(const uint64_t& id) override
    {
        told_presenter.push_back(id);
        return 0;
    }
    int Start(const HWND& parent, const RECT& rect, const SketchpadQualityType& sqt) override
    {
        starts.push_back({parent, rect, sqt});
        // The base still does the real start after the call is recorded, which is why
        // GetHostWork() gives a worker in the tests below.
        return CRoleHandlerBase::Start(parent, rect, sqt);
    }
    void DumpCache(const wchar_t* path) override { DumpHelper(L"test role", path); }
    void SendPageGetRequest() override
    {
        if (log)
            ++log->page_requests;
    }
    long AddPage(const wid_t& sid, const uint64_t& tpl, const uint32_t& total, const wchar_t* url, const wchar_t*,
                 const MaterialFileType&, const uint32_t&, const uint32_t&) override
    {
        // The url is copied into a wstring, so the record doesn't depend on the caller's buffer,
        // and a null url is stored as empty text.
        pages.push_back({sid, tpl, total, url ? url : L""});
        return 0;
    }
    void SetStartBoardIdAndPageNo(int board, int page) override { start_pages.emplace_back(board, page); }
    void Undo() override {}
    void Redo() override {}
    // Lets a test choose the current page directly, without a board that switches to it.
    void SetCurrentSid(const wid_t& sid) { _current_sid = sid; }

    struct StartCall {
        HWND parent;
        RECT rect;
        SketchpadQualityType sqt;
    };
    struct PageCall {
        wid_t sid;
        uint64_t tpl;
        uint32_t total;
        std::wstring url;
    };
    bool presenter;
    RoleLog* log;
    std::vector<uint64_t> told_presenter;
    std::vector<StartCall> starts;
    std::vector<PageCall> pages;
    std::vector<std::pair<int, int>> start_pages;
};

// A hub whose engine is made with the given roles (the shipped hub's are the
// synchronising ones).
class HubWithRoles : public CMeetingHub {
public:
    HubWithRoles(const HWND& parent, const std::wstring& room, CMeetingHandler* handler, RoleHandlerFactory roles)
        : CMeetingHub(parent, room, handler)
    {
        // Whatever engine the base constructor left in _impl is deleted first, so replacing the
        // pointer leaks nothing. The new engine gets this hub as its last argument.
        delete _impl;
        _impl = new CMeetingImpl(parent, room, handler, std::move(roles), this);
    }
};

// Gives the engine tests a factory that makes TestRole objects and logs each call, so a test can
// see when a role is made, of which kind, and when it goes.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user id and the IM flag are static state shared by the whole test program, so they
        // are set again before each test.
        Util::Path::SetCurrentUIDInt(kMe);
        Util::Path::SetIsKoIMChannel(false);
        // The lambda captures the fixture and hands out the address of its log, so engines and
        // roles made with it must not outlive the fixture. The tests keep their engines as locals
        // for that reason.
        roles = [this](bool presenter, CMeetingHandler* handler, const std::wstring& room,
                       const uint64_t& presenter_id, std::shared_ptr<CCacheDataAccess> cache,
                       std::shared_ptr<CCacheUrlAccess> urls) -> std::shared_ptr<CRoleHandlerBase> {
            log.presenter_flags.push_back(presenter);
            return std::make_shared<TestRole>(presenter, &log, handler, room, presenter_id, std::move(cache),
                                              std::move(urls));
        };
    }
    void TearDown() override
    {
        // Some tests turn the IM flag on. Putting it back here, along with the static meeting
        // handler, keeps a later test from seeing this fixture's state.
        Util::Path::SetIsKoIMChannel(false);
        CMeetingHub::SetMeetingHandler(nullptr);
    }
    // The cast is unchecked and holds because the factory above makes nothing but TestRole. It
    // yields null when the engine has no role. The pointer doesn't own the role, so it dangles
    // once the engine replaces its handler.
    static TestRole* Role(const CMeetingImpl& impl) { return static_cast<TestRole*>(impl.GetRoleHandler().get()); }

    // Members are destroyed in reverse order, so the home, declared first, goes last.
    km::test::TempHome home;
    RecordingMeetingHandler handler;
    RoleLog log;
    // The test role, which the engines below are made with.
    RoleHandlerFactory roles;
};

// Before Start there is no role. Calls that need one answer WB_E_NOT_READY, while those that only
// concern the hub's own settings or stopping answer 1.
TEST_F(EngineTest, HubAnswersBeforeStart)
{
    EXPECT_EQ(CMeetingHub::Instance(), nullptr);
    {
        HubWithRoles hub(kParent, L"room", &handler, roles);
        EXPECT_EQ(CMeetingHub::Instance(), &hub);
        EXPECT_EQ(CMeetingHub::GetMeetingHandler(), &handler);
        const wid_t sid{1, 1};
        const IntermediateObjectID ioi(1, 1);
        // The output variables start with values other than zero, so the zeros checked below prove
        // that the hub writes them even when it answers WB_E_NOT_READY.
        unsigned short count = 9;
        MediaSubType type = MST_MUSIC;
        PlayerMoiveStatus pms = PMS_ACTIVE;
        int exist = 9;
        // The calls run while this table is being built, in the order written, because a braced
        // list is evaluated from left to right. By the time the loop starts, the outputs are
        // already filled and only the results are left to compare.
        const struct {
            const char* name;
            long result;
            long expected;
        } cases[] = {
            {"AddPage", hub.AddPage(sid, 1, 2, L"u", L"t", MFT_PDF, 3, 4), WB_E_NOT_READY},
            {"AddImage", hub.AddImage(L"u", L"p"), WB_E_NOT_READY},
            {"AddText", hub.AddText(L"t", POINT{1, 2}), WB_E_NOT_READY},
            {"SetOpType", hub.SetOpType(WOT_PEN), WB_E_NOT_READY},
            {"SetLineColor", hub.SetLineColor(0xFF0000FFu), WB_E_NOT_READY},
            {"SetTextSize", hub.SetTextSize(12), WB_E_NOT_READY},
            {"ClearContent", hub.ClearContent(0), WB_E_NOT_READY},
            {"SetScaleScrollPos", hub.SetScaleScrollPos(1.5f, 1), WB_E_NOT_READY},
            {"AsyncGetScaleScrollMeta", hub.AsyncGetScaleScrollMeta(), WB_E_NOT_READY},
            {"EnableLayerWindow", hub.EnableLayerWindow(1), WB_E_NOT_READY},
            {"Undo", hub.Undo(), WB_E_NOT_READY},
            {"Redo", hub.Redo(), WB_E_NOT_READY},
            {"StopActivity", hub.StopActivity(), WB_E_NOT_READY},
            {"GetMoivesNum", hub.GetMoivesNum(sid, count), WB_E_NOT_READY},
            {"GetMoivesType", hub.GetMoivesType(sid, ioi, type), WB_E_NOT_READY},
            {"GetMoivesState", hub.GetMoivesState(sid, ioi, pms), WB_E_NOT_READY},
            {"ExistMoivesByUrl", hub.ExistMoivesByUrl(sid, L"u", exist), WB_E_NOT_READY},
            {"SetParentWnd", hub.SetParentWnd(reinterpret_cast<HWND>(0x99)), 1},
            {"SetWinRect", hub.SetWinRect(RECT{0, 0, 10, 10}, 0, 0), 1},
            {"MinimizeWnd", hub.MinimizeWnd(1), 1},
            {"EnableSnapCapture", hub.EnableSnapCapture(1), 1},
            {"DoCurrentThumbCapture", hub.DoCurrentThumbCapture(), 1},
            {"Stop", hub.Stop(), 1},
            {"Restore", hub.Restore(), 1},
            {"IsDataSending", hub.IsDataSending(), 0},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.result, c.expected) << c.name;
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(pms, 0);
        EXPECT_EQ(exist, 0);
        EXPECT_EQ(hub.SetParentWnd(reinterpret_cast<HWND>(0x99)), 1) << "the same parent again";
        const std::string jpeg = home.file("cap.jpg");
        // The path is widened character by character, which is enough only for a plain ASCII path.
        EXPECT_EQ(hub.CaptureCurpageImage(std::wstring(jpeg.begin(), jpeg.end()).c_str()), 0)
            << "no board runs on this thread";
        EXPECT_FALSE(std::ifstream(jpeg).good()) << "and no file is written";
        EXPECT_NE(hub.GetDataCache(), nullptr);
        EXPECT_FALSE(hub.OperateUnderlayDesktop(true));
        EXPECT_FALSE(hub.OperateUnderlayWindow(true));
        // The hub has had a working factory all along, so a zero here shows that none of the calls
        // above used it.
        EXPECT_EQ(log.created, 0) << "only SetPresenter and Start make role handlers";
    }
    // The hub's destructor has to clear the static instance, or Instance() would point to a
    // destroyed local.
    EXPECT_EQ(CMeetingHub::Instance(), nullptr);
}

// The first row gives everything and starts; each later row takes away one thing and must be
// refused.
TEST_F(EngineTest, StartNeedsParentRoomPresenterAndRectangle)
{
    // The last rectangle goes from 10 to 10 across and from 10 to 600 down, so its width is 0 and
    // its height 590. One empty side is enough to refuse the start.
    const struct {
        const char* name;
        HWND parent;
        const wchar_t* room;
        uint64_t presenter;
        RECT rect;
        int expected;
    } cases[] = {
        {"all given", kParent, L"room", kUserA, RECT{0, 0, 800, 600}, 1},
        {"no parent", nullptr, L"room", kUserA, RECT{0, 0, 800, 600}, 0},
        {"no room", kParent, L"", kUserA, RECT{0, 0, 800, 600}, 0},
        {"no presenter", kParent, L"room", 0, RECT{0, 0, 800, 600}, 0},
        {"empty rectangle", kParent, L"room", kUserA, RECT{10, 10, 10, 600}, 0},
    };
    for (const auto& c : cases) {
        CMeetingImpl impl(c.parent, c.room, &handler, roles);
        impl.SetWinRect(c.rect, 0, 0);
        // For the row without a presenter the setter isn't called at all, so the engine keeps its
        // initial state.
        if (c.presenter)
            impl.SetPresenter(c.presenter);
        // The handle starts as a value other than null, so the null expected below shows that
        // Start writes it, on failure as well as on success.
        HWND out = reinterpret_cast<HWND>(0x1);
        EXPECT_EQ(impl.Start(SQT_NORMAL, out), c.expected) << c.name;
        EXPECT_EQ(out, nullptr) << c.name << ": no board window exists yet";
        // A refused start must leave no role behind, and a successful one must leave one.
        EXPECT_EQ(impl.GetRoleHandler() != nullptr, c.expected == 1) << c.name;
    }
}

TEST_F(EngineTest, WithoutARegisteredRoleNoBoardStarts)
{
    // The null becomes an empty std::function, which throws when called. A plain 0 from Start
    // shows that the engine copes without a factory even though parent, room, presenter and
    // rectangle are all given.
    CMeetingImpl impl(kParent, L"room", &handler, nullptr);
    impl.SetWinRect(RECT{0, 0, 800, 600}, 0, 0);
    impl.SetPresenter(kUserA);
    HWND out = nullptr;
    EXPECT_EQ(impl.Start(SQT_NORMAL, out), 0);
    EXPECT_EQ(impl.GetRoleHandler(), nullptr);
}

// Follows one engine through the changes of presenter. The role handler is replaced only when the
// local user gains or loses the presenter role; a change between two remote users keeps it.
TEST_F(EngineTest, RoleSwitchMatrix)
{
    CMeetingImpl impl(kParent, L"room", &handler, roles);
    const RECT rect{0, 0, 800, 600};
    impl.SetWinRect(rect, 0, 0);
    EXPECT_EQ(impl.SetPresenter(kUserA), 1);
    HWND out = nullptr;
    ASSERT_EQ(impl.Start(SQT_HIGH, out), 1);
    // This pointer is good only until the local user becomes presenter below, because the engine
    // then drops the audience handler.
    TestRole* audience = Role(impl);
    ASSERT_NE(audience, nullptr);
    EXPECT_FALSE(audience->presenter);

    // Presenter A → B, neither local: the same handler, told of B.
    EXPECT_EQ(impl.SetPresenter(kUserB), 1);
    EXPECT_EQ(Role(impl), audience);
    // Only B is in the list. A was known before the start and reached the handler through its
    // constructor, not through SetPresenter.
    EXPECT_EQ(audience->told_presenter, std::vector<uint64_t>{kUserB});
    EXPECT_EQ(impl.SetPresenter(kUserB), 1) << "the same presenter changes nothing";
    EXPECT_EQ(audience->told_presenter.size(), 1u);

    // The local user becomes presenter: a new presenter handler, started with
    // the stored rectangle and quality.
    EXPECT_EQ(impl.SetPresenter(kMe), 1);
    // The audience handler is gone at this point. The count comes from the fixture's log, since
    // the audience pointer may no longer be used.
    EXPECT_EQ(log.destroyed, 1);
    TestRole* presenter = Role(impl);
    ASSERT_NE(presenter, nullptr);
    EXPECT_TRUE(presenter->presenter);
    // The test doesn't call Start again; the engine started the new handler itself, as part of
    // SetPresenter.
    ASSERT_EQ(presenter->starts.size(), 1u);
    EXPECT_EQ(presenter->starts[0].parent, kParent);
    EXPECT_EQ(presenter->starts[0].rect.right, 800);
    EXPECT_EQ(presenter->starts[0].sqt, SQT_HIGH);
    EXPECT_NE(presenter->GetHostWork(), nullptr);

    // And back to a remote presenter: an audience handler again.
    EXPECT_EQ(impl.SetPresenter(kUserA), 1);
    EXPECT_FALSE(Role(impl)->presenter);
    // One factory call for each handler: audience at the start, presenter for the local user,
    // audience again. The change from A to B adds no entry.
    EXPECT_EQ(log.presenter_flags, (std::vector<bool>{false, true, false}));
}

// The IM group's join asks for the page. A watcher whose board starts after
// that join gets it once its role has started: a layer's start makes no
// request of its own, and its board showed none of the strokes that came.
TEST_F(EngineTest, APageRequestBeforeTheStartIsSentOnceTheRoleHasStarted)
{
    Util::Path::SetIsKoIMChannel(true);
    HubWithRoles hub(kParent, L"room", &handler, roles);
    // The engine has no role yet, so the request has to be remembered rather than dropped.
    hub.SendPageGetRequest();
    hub.SetWinRect(RECT{0, 0, 800, 600}, 0, 0);
    EXPECT_EQ(hub.SetPresenter(kUserA), 1);
    // Setting a remote presenter before the start doesn't make a role either, so the request still
    // waits.
    EXPECT_EQ(log.page_requests, 0) << "no role to ask yet";
    HWND out = nullptr;
    ASSERT_EQ(hub.Start(SQT_HIGH, out), 1);
    EXPECT_EQ(log.page_requests, 1) << "the request that came first goes with the start";
    hub.SendPageGetRequest();
    EXPECT_EQ(log.page_requests, 2) << "a started role is asked at once";
    EXPECT_EQ(hub.Stop(), 1);
    ASSERT_EQ(hub.Start(SQT_HIGH, out), 1);
    // If the first start left the waiting request in place, this start would send it again and the
    // count would be 3.
    EXPECT_EQ(log.page_requests, 2) << "nothing waited, so the next start asks nothing more";
}

TEST_F(EngineTest, LocalPresenterBeforeStartWaitsForStart)
{
    CMeetingImpl impl(kParent, L"room", &handler, roles);
    impl.SetWinRect(RECT{0, 0, 800, 600}, 0, 0);
    // Once the engine runs, the same call makes a presenter handler at once. Here it only stores
    // the id, and Start picks the kind of role from it.
    EXPECT_EQ(impl.SetPresenter(kMe), 1);
    EXPECT_EQ(impl.GetRoleHandler(), nullptr);
    HWND out = nullptr;
    EXPECT_EQ(impl.Start(SQT_NORMAL, out), 1);
    ASSERT_NE(Role(impl), nullptr);
    EXPECT_TRUE(Role(impl)->presenter);
    EXPECT_EQ(impl.Start(SQT_NORMAL, out), 1) << "already started";
    // The second Start answers 1 without reaching the handler, so the role isn't started twice.
    EXPECT_EQ(Role(impl)->starts.size(), 1u);
    EXPECT_EQ(out, nullptr);
}

TEST_F(EngineTest, StopThenStartReplaysTheRememberedPageOverIm)
{
    Util::Path::SetIsKoIMChannel(true);
    CMeetingImpl impl(kParent, L"room", &handler, roles);
    impl.SetWinRect(RECT{0, 0, 800, 600}, 0, 0);
    std::wstring url = L"https://127.0.0.1/m.pdf";
    // The answer is WB_E_NOT_READY because no role exists, yet the engine keeps the page and hands
    // it to the role at the start.
    EXPECT_EQ(impl.AddPage(wid_t{5, 2}, 77, 12, url.c_str(), L"", MFT_PDF, 1920, 1080), WB_E_NOT_READY);
    // Overwriting the caller's string shows whether the engine kept a copy or only the pointer.
    url = L"changed";
    // The start board replaces the board 5 given to AddPage. As an unsigned 64-bit number, -3 is
    // 18446744073709551613, and that is the board id the role must receive.
    impl.SetStartBoardIdAndPageNo(-3, 2);
    impl.SetPresenter(kUserA);
    HWND out = nullptr;
    ASSERT_EQ(impl.Start(SQT_NORMAL, out), 1);
    TestRole* role = Role(impl);
    EXPECT_EQ(impl.Stop(), 1);
    ASSERT_EQ(impl.Start(SQT_NORMAL, out), 1);
    EXPECT_EQ(Role(impl), role) << "the handler stays for the next start";
    // One page comes from the first start and one from the start after Stop, both with the same
    // remembered values.
    ASSERT_EQ(role->pages.size(), 2u);
    for (const auto& page : role->pages) {
        EXPECT_EQ(page.sid.board, static_cast<uint64_t>(int64_t{-3}));
        EXPECT_EQ(page.sid.page, 2u);
        EXPECT_EQ(page.tpl, 77u);
        EXPECT_EQ(page.total, 12u);
        EXPECT_EQ(page.url, L"https://127.0.0.1/m.pdf") << "a copy of the caller's text";
    }
    EXPECT_EQ(role->start_pages.size(), 2u);
    EXPECT_EQ(role->starts.size(), 2u);
}

// Drives a role directly, with no hub or engine around it, so the tests see what the handler base
// itself does with the cache and the meeting handler.
class RoleBaseTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // No hub exists here to register the handler, so the fixture does it.
        CMeetingHub::SetMeetingHandler(&handler);
        // The url cache comes first because the data cache is built on it, and the role then
        // shares both.
        urls = std::make_shared<CCacheUrlAccess>();
        cache = std::make_shared<CCacheDataAccess>(urls);
        role = std::make_unique<TestRole>(false, nullptr, &handler, L"room", kUserA, cache, urls);
    }
    void TearDown() override
    {
        // The role goes before the base TearDown clears the static meeting handler, so the handler
        // is still registered while the role is being destroyed.
        role.reset();
        EngineTest::TearDown();
    }
    // Takes plain numbers so that the tests can step through types and states briefly. A pms of 0
    // reports that the movie is gone.
    void Status(const IntermediateObjectID& ioi, int type, int pms, const wchar_t* url = L"u")
    {
        role->OnMoiveStatus(kSid, ioi, static_cast<MediaSubType>(type), static_cast<PlayerMoiveStatus>(pms), url);
    }

    std::shared_ptr<CCacheUrlAccess> urls;
    std::shared_ptr<CCacheDataAccess> cache;
    std::unique_ptr<TestRole> role;
};

// Follows two movies on one page from their first report to their removal. Appearing and going
// count as changes of existence, a new state for a known movie as a change of state, and a
// repeated report as nothing.
TEST_F(RoleBaseTest, MovieTableReportsOnlyChanges)
{
    const IntermediateObjectID m1(kMe, 1), m2(kMe, 2);
    Status(m1, 0, 0);
    EXPECT_TRUE(handler.exist_changes.empty()) << "gone for an unknown page: nothing";

    Status(m1, 0, 1, L"HTTPS://127.0.0.1/A.mp4");
    Status(m2, 1, 3);
    EXPECT_EQ(handler.exist_changes.size(), 2u);
    // Only the url differs from the first report. That isn't a change, and the new url isn't
    // stored, as the lookups below show.
    Status(m1, 0, 1, L"other");
    EXPECT_TRUE(handler.state_changes.empty()) << "same type and state";
    int exist = 0;
    EXPECT_EQ(role->ExistMoivesByUrl(kSid, L"https://127.0.0.1/a.MP4", exist), 0);
    EXPECT_EQ(exist, 1) << "the url is kept from the first report, compared ignoring case";
    EXPECT_EQ(role->ExistMoivesByUrl(kSid, L"other", exist), 0);
    EXPECT_EQ(exist, 0);
    // A page the table doesn't know gives S_FALSE, unlike a known page without that url, which
    // gives 0 and sets exist to 0.
    EXPECT_EQ(role->ExistMoivesByUrl(wid_t{1, 1}, L"other", exist), S_FALSE);

    MediaSubType type{};
    // The ids are 7_1 and 7_2, so the zero id picks m2, which was reported with type 1 and state
    // 3.
    EXPECT_EQ(role->GetMoivesType(kSid, IntermediateObjectID(), type), 0);
    EXPECT_EQ(type, 1) << "the zero id reads the largest";
    PlayerMoiveStatus pms{};
    EXPECT_EQ(role->GetMoivesState(kSid, IntermediateObjectID(), pms), 0);
    EXPECT_EQ(pms, 3);
    // An unknown id fails, and the output is still cleared: pms held 3 from the call before and
    // must now read 0.
    EXPECT_EQ(role->GetMoivesState(kSid, IntermediateObjectID(1, 99), pms), E_INVALIDARG);
    EXPECT_EQ(pms, 0);

    // Only the state moves, from 1 to 2, so this reaches the state list and not the existence
    // list.
    Status(m1, 0, 2);
    EXPECT_EQ(handler.state_changes, std::vector<IntermediateObjectID>{m1});

    Status(m1, 0, 0);
    Status(m2, 0, 0);
    // Two movies came and two went, which makes four changes. The type passed with the second
    // removal differs from the stored one, and that makes no difference.
    EXPECT_EQ(handler.exist_changes.size(), 4u);
    uint16_t count = 5;
    EXPECT_EQ(role->GetMoivesNum(kSid, count), E_INVALIDARG) << "the emptied page leaves the table";
    EXPECT_EQ(count, 0u);
}

// The role remembers which movie last sent a bitrate. When that movie stops or goes, it reports a
// bitrate of 0 once and forgets the movie.
TEST_F(RoleBaseTest, BitrateResetsOnceWhenTheTrackedMovieStopsOrGoes)
{
    const IntermediateObjectID m(kMe, 1);
    Status(m, 0, 3);
    // Makes m the tracked movie and passes 800 up as the first entry.
    role->OnMoiveBitrate(m, 800);
    Status(m, 0, 2);
    EXPECT_EQ(handler.bitrates.size(), 1u) << "a pause keeps the bitrate";
    // State 1 ends the playing and adds the second entry, m with 0, although no player sent a
    // bitrate.
    Status(m, 0, 1);
    ASSERT_EQ(handler.bitrates.size(), 2u);
    EXPECT_EQ(handler.bitrates.back(), std::make_pair(m, 0));
    Status(m, 0, 0);
    // The stop already ended the tracking, so the removal finds nothing to reset.
    EXPECT_EQ(handler.bitrates.size(), 2u) << "reset only once";

    // The movie has left the table by now, and the bitrate still starts the tracking again. This
    // is the third entry; the removal below, with no stop before it, adds the fourth.
    role->OnMoiveBitrate(m, 500);
    Status(m, 0, 3);
    Status(m, 0, 0);
    ASSERT_EQ(handler.bitrates.size(), 4u);
    EXPECT_EQ(handler.bitrates.back(), std::make_pair(m, 0)) << "the movie went away while tracked";
    EXPECT_TRUE(role->GetBitrateIoi().IsZero());
}

// The flags are a bit set: 1 means there is a step to undo and 2 a step to redo.
TEST_F(RoleBaseTest, UndoFlagsFollowTheLocalActions)
{
    role->UpdateActionCmdAvailable(kSid);
    ASSERT_EQ(handler.action_flags, std::vector<unsigned>{0u}) << "a page without actions";

    // The id carries kMe, the local user, since the undo steps belong to the local user's actions.
    auto stroke = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(kMe, 1));
    stroke->begin_tick = 10;
    stroke->end_tick = 20;
    // The path is keyed by tick, so its first and last points sit at the stroke's begin and end
    // ticks, 10 and 20.
    stroke->path[10] = PointOpt(0.1f, 0.1f, 0);
    stroke->path[20] = PointOpt(0.2f, 0.2f, 0);
    stroke->color = "#112233";
    stroke->state = 2;
    role->AppendLocalActions(kSid, {stroke});
    // AppendLocalActions reports the flags itself, so the count grows without a call to
    // UpdateActionCmdAvailable.
    ASSERT_EQ(handler.action_flags.size(), 2u);
    EXPECT_EQ(handler.action_flags.back(), 1u) << "one step to undo";
    IntermediateObjectList undone;
    // The undo goes straight to the cache, which tells the handler nothing, so the test has to ask
    // for the flags afterwards. The single stroke moved from undo to redo, which turns 1 into 2.
    cache->Undo(kSid, undone);
    role->UpdateActionCmdAvailable(kSid);
    EXPECT_EQ(handler.action_flags.back(), 2u) << "one step to redo";
}

TEST_F(RoleBaseTest, StopHelperReportsOnlyFailures)
{
    HWND out{};
    // The role accepts a null parent here; the check for a parent is made by the engine, not by
    // the handler base.
    role->Start(out, RECT{0, 0, 10, 10}, SQT_NORMAL);
    ASSERT_NE(role->GetHostWork(), nullptr);
    // Puts the board into state 2, so the state 1 read below must come from StopHelper.
    role->GetHostWork()->OnState(2);
    EXPECT_EQ(role->StopHelper(0, nullptr), 1);
    EXPECT_EQ(role->GetHostWork()->GetState(), 1u) << "the board leaves the ready state";
    EXPECT_TRUE(handler.errors.empty());

    cache->CreateSketchpadData(kSid, 1);
    // Marking the page as synced brings its restore flag to 0, so a later value other than zero
    // can only come from the failed stop.
    cache->MarkPageSynced(kSid);
    EXPECT_EQ(cache->GetRestoreFlag(kSid), 0u);
    // The result is 1 for a failure too. The error code reaches the user through the meeting
    // handler, not through the return value.
    EXPECT_EQ(role->StopHelper(WB_E_WS_REQUEST_FAILED, L"x"), 1);
    EXPECT_EQ(handler.errors, std::vector<long>{WB_E_WS_REQUEST_FAILED});
    EXPECT_NE(cache->GetRestoreFlag(kSid), 0u) << "every page is marked for restore";
}

// No test data is put into the cache first, so the page found afterwards is the one DoRreshUI had
// made.
TEST_F(RoleBaseTest, RebuildOfAPageTheCacheMakes)
{
    EXPECT_EQ(role->DoRreshUI(kSid), 1) << "a blank page is made";
    EXPECT_TRUE(handler.errors.empty());
    EXPECT_NE(cache->GetSketchpadData(kSid), nullptr);
}

// Before the start the answers differ by call: SetOpType needs the worker, while AddText and
// ClearContent fail already for want of a current page.
TEST_F(RoleBaseTest, DownSlotsNeedTheWorkerAndAPage)
{
    EXPECT_EQ(role->SetOpType(WOT_PEN), WB_E_NOT_READY);
    EXPECT_EQ(role->StopActivity(), 0) << "no worker: nothing to stop";
    EXPECT_EQ(role->AddText(L"t", POINT{1, 1}), E_UNEXPECTED) << "no current page";
    EXPECT_EQ(role->ClearContent(1), E_UNEXPECTED);
    HWND parent = kParent;
    EXPECT_EQ(role->Start(parent, RECT{0, 0, 10, 10}, SQT_NORMAL), 1);
    // Start also publishes the worker and the role for the code running on this thread, and both
    // have to be withdrawn when the role goes.
    EXPECT_EQ(GetCurHostWork(), role->GetHostWork().get());
    // The cast gives the address of the IRoleHandler part of the object, which is the type the
    // getter returns.
    EXPECT_EQ(GetCurRoleHandler(), static_cast<IRoleHandler*>(role.get()));
    // The worker is enough for a tool change. Text also needs a page, so the current sid is set
    // before AddText.
    EXPECT_EQ(role->SetOpType(WOT_PEN), 0);
    role->SetCurrentSid(kSid);
    EXPECT_EQ(role->AddText(L"t", POINT{1, 1}), 0);
    EXPECT_EQ(role->GetFocusTextFontSize(), 0);
    // The return value only says that the question was passed on; the size itself comes through
    // the meeting handler.
    EXPECT_EQ(handler.font_sizes, std::vector<float>{0.0f}) << "no focused text box";
    // Nothing captures yet: the captures fail instead of promising a frame.
    EXPECT_LT(role->EnableSnapCapture(1), 0);
    EXPECT_LT(role->DoCurrentThumbCapture(), 0);
    role.reset();
    EXPECT_EQ(GetCurHostWork(), nullptr);
    EXPECT_EQ(GetCurRoleHandler(), nullptr);
}

// Keeps plain vectors without a lock. That works only because the callbacks run where the queue is
// dispatched, which is the test's own thread.
class FakePlayer final : public IMediaPlayerAudio {
public:
    void OnAudioEffectError(int32_t code) override { errors.push_back(code); }
    void OnAudioEffectDuration(int64_t duration_ms) override { durations.push_back(duration_ms); }
    void OnAudioEffectProgress(int64_t position_ms, uint32_t seek_seq) override
    {
        progress.emplace_back(position_ms, seek_seq);
    }
    std::vector<int32_t> errors;
    std::vector<int64_t> durations;
    std::vector<std::pair<int64_t, uint32_t>> progress;
};

// Audio signals may be raised on any thread, while the players belong to the board thread. The
// role queues each signal, and the player hears of it when that thread runs its queue.
TEST_F(RoleBaseTest, AudioEffectsHopToTheBoardThread)
{
    HWND parent = kParent;
    role->Start(parent, RECT{0, 0, 10, 10}, SQT_NORMAL);
    FakePlayer player;
    // The returned id is what the signals carry, and the player is found by it.
    const uint32_t id = RegisterPlayerAudio(&player);
    // The thread is joined before anything is checked, so all three signals have been raised by
    // then and the vectors are never touched from two threads.
    std::thread([id] {
        ServiceEvent::ConferenceAudioEffectError()(static_cast<int>(id), -5);
        ServiceEvent::ConferenceAudioEffectDuration()(static_cast<int>(id), int64_t{9000});
        ServiceEvent::ConferenceAudioEffectProgress()(static_cast<int>(id), int64_t{1200}, 4u);
    }).join();
    EXPECT_TRUE(player.errors.empty()) << "nothing runs on the signal's thread";
    int busy = 0;
    // Runs the waiting calls on this thread, so the results can be checked right after it returns.
    ThreadPoolV4::DispatchInternal(&busy);
    EXPECT_EQ(player.errors, std::vector<int32_t>{-5});
    EXPECT_EQ(player.durations, std::vector<int64_t>{9000});
    ASSERT_EQ(player.progress.size(), 1u);
    EXPECT_EQ(player.progress[0], std::make_pair(int64_t{1200}, 4u));

    // A hop still queued when its handler goes reaches nothing.
    std::thread([id] { ServiceEvent::ConferenceAudioEffectError()(static_cast<int>(id), -6); }).join();
    // The role goes after the signal was queued and before the queue runs. The player is still
    // registered, so the -6 fails to arrive only because the role is gone.
    role.reset();
    ThreadPoolV4::DispatchInternal(&busy);
    EXPECT_EQ(player.errors.size(), 1u);
    // The player is a local, so its pointer has to leave the registry before the test returns.
    UnregisterPlayerAudio(id);
}

// Records each upward notice that reaches the role, as a line of text.
class NoticeRole final : public TestRole {
public:
    using TestRole::TestRole;
    void OnNotifyWindowMessage(uint32_t msg, uint64_t wParam, int64_t lParam) override
    {
        // The message number is written in decimal, so 0x401 shows as 1025.
        Add(L"window " + std::to_wstring(msg) + L" " + std::to_wstring(wParam) + L" " + std::to_wstring(lParam));
    }
    void OnRetryDownBkg(const wid_t& sid) override { Add(L"retry " + Sid(sid)); }
    void OnErrorNotify(const long& code, const wchar_t* reason) override
    {
        // The reason is appended as it is and must not be null. An empty one leaves a space at the
        // end of the line.
        Add(L"error " + std::to_wstring(code) + L" " + reason);
    }
    void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t> frames) override
    {
        Add(frames ? L"audio frames" : L"audio none");
    }
    void OnMoiveBitrate(const IntermediateObjectID& ioi, const int& bitrate) override
    {
        Add(L"bitrate " + Ioi(ioi) + L" " + std::to_wstring(bitrate));
    }
    void OnMoiveStatus(const wid_t& sid, const IntermediateObjectID& ioi, const MediaSubType& type,
                       const PlayerMoiveStatus& pms, const wchar_t* url) override
    {
        // The type and the state are written as their numbers, so MST_MUSIC and PMS_ACTIVE show as
        // 1 and 2.
        Add(L"status " + Sid(sid) + L" " + Ioi(ioi) + L" " + std::to_wstring(type) + L" " + std::to_wstring(pms) +
            L" " + url);
    }
    void OnAppendMusic(const wid_t& sid) override { Add(L"music " + Sid(sid)); }
    void OnAudioStart(const uint32_t& id, const wchar_t* url, const int& start_flag, const uint64_t& seek_seq) override
    {
        Add(L"start " + std::to_wstring(id) + L" " + url + L" " + std::to_wstring(start_flag) + L" " +
            std::to_wstring(seek_seq));
    }
    void OnAudioRelease(const uint32_t& id) override { Add(L"release " + std::to_wstring(id)); }
    void OnAudioStop(const uint32_t& id) override { Add(L"stop " + std::to_wstring(id)); }
    void OnAudioResume(const uint32_t& id, const uint32_t& seek_seq) override
    {
        Add(L"resume " + std::to_wstring(id) + L" " + std::to_wstring(seek_seq));
    }
    void OnAudioVolume(const uint32_t& id, const uint16_t& volume) override
    {
        Add(L"volume " + std::to_wstring(id) + L" " + std::to_wstring(volume));
    }
    void OnAudioSeek(const uint32_t& id, const int64_t& position, const uint32_t& seek_seq) override
    {
        Add(L"seek " + std::to_wstring(id) + L" " + std::to_wstring(position) + L" " + std::to_wstring(seek_seq));
    }
    void OnUISwitchPageEcho() override { Add(L"echo"); }
    void OnFtechUserName(const uint32_t& uid) override { Add(L"name " + std::to_wstring(uid)); }

    std::vector<std::wstring> notices;

private:
    void Add(const std::wstring& line) { notices.push_back(line); }
    // Writes board and page with an underscore between them, so kSid becomes 9_1.
    static std::wstring Sid(const wid_t& sid) { return std::to_wstring(sid.board) + L"_" + std::to_wstring(sid.page); }
    static std::wstring Ioi(const IntermediateObjectID& ioi)
    {
        return std::to_wstring(ioi.uid) + L"_" + std::to_wstring(ioi.seq);
    }
};

// Calls each notice on the worker and compares the line the role wrote, so swapped, shortened or
// lost arguments show up as different text.
TEST_F(RoleBaseTest, WorkerPassesTheBoardsNoticesUpAsTheyAre)
{
    // A second role over the same caches; the fixture's own role is never started here and has no
    // worker.
    auto noticed = std::make_unique<NoticeRole>(false, nullptr, &handler, L"room", kUserA, cache, urls);
    HWND parent = kParent;
    ASSERT_EQ(noticed->Start(parent, RECT{0, 0, 10, 10}, SQT_NORMAL), 1);
    CSketchpadHostWork* work = noticed->GetHostWork().get();
    ASSERT_NE(work, nullptr);
    const IntermediateObjectID m(kMe, 42);
    // Some values are chosen for their range: 65535 is the largest 16-bit volume, 123456789012
    // doesn't fit in 32 bits, and -2147467259 is E_FAIL as a signed number. The graph notice has
    // no reason text, so its line ends with a space.
    const struct {
        std::function<void(CSketchpadHostWork&)> call;
        std::wstring line;
    } cases[] = {
        {[](CSketchpadHostWork& w) { w.NotifyWindowMessage(0x401, 5, -3); }, L"window 1025 5 -3"},
        {[](CSketchpadHostWork& w) { w.RetryDownBkg(wid_t{9, 4}); }, L"retry 9_4"},
        {[](CSketchpadHostWork& w) { w.NotifyError(-2147467259L, L"播放音频异常"); },
         L"error -2147467259 播放音频异常"},
        {[](CSketchpadHostWork& w) { w.NotifyNotSupportGraph(); }, L"error -530186210 "},
        {[](CSketchpadHostWork& w) { w.NotifyMoiveAudio(nullptr); }, L"audio none"},
        {[&](CSketchpadHostWork& w) { w.NotifyMoiveBitrate(m, 800); }, L"bitrate 7_42 800"},
        {[&](CSketchpadHostWork& w) { w.NotifyMoiveStatus(kSid, m, MST_MUSIC, PMS_ACTIVE, L"a.mp3"); },
         L"status 9_1 7_42 1 2 a.mp3"},
        {[](CSketchpadHostWork& w) { w.NotifyAppendMusic(wid_t{3, 2}); }, L"music 3_2"},
        {[](CSketchpadHostWork& w) { w.NotifyAudioStart(11, L"b.mp3", 1, 6); }, L"start 11 b.mp3 1 6"},
        {[](CSketchpadHostWork& w) { w.NotifyAudioRelease(11); }, L"release 11"},
        {[](CSketchpadHostWork& w) { w.NotifyAudioStop(12); }, L"stop 12"},
        {[](CSketchpadHostWork& w) { w.NotifyAudioResume(13, 8); }, L"resume 13 8"},
        {[](CSketchpadHostWork& w) { w.NotifyAudioVolume(14, 65535); }, L"volume 14 65535"},
        {[](CSketchpadHostWork& w) { w.NotifyAudioSeek(15, 123456789012LL, 9); }, L"seek 15 123456789012 9"},
        {[](CSketchpadHostWork& w) { w.PostSwitchPageEcho(); }, L"echo"},
        {[](CSketchpadHostWork& w) { w.RequestUserName(77); }, L"name 77"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Clearing before each call lets the size check prove that one call gives exactly one
        // notice.
        noticed->notices.clear();
        cases[i].call(*work);
        ASSERT_EQ(noticed->notices.size(), 1u) << "case " << i;
        EXPECT_EQ(noticed->notices[0], cases[i].line) << "case " << i;
    }

    // The worker goes with the role, so the work pointer must not be used after this.
    noticed.reset();
    EXPECT_EQ(GetCurHostWork(), nullptr) << "the worker leaves with its role";
}

} // namespace

TEST_F(EngineTest, StartGivesTheBoardAClipboardUnlessTheProgramHasOne)
{
    // A minimal host that stands for the program's own clipboard; only its address matters to the
    // test.
    struct OwnClipboard final : ClipboardHost {
        bool Open() override { return true; }
        void Close() override {}
        bool Empty() override { return true; }
        bool HasText() override { return false; }
        std::wstring GetText() override { return L""; }
        bool SetText(const std::wstring&) override { return true; }
    } own;
    // The first round has a host in place before the start, the second has none. The casts give
    // both entries the same pointer type, which the list needs.
    for (ClipboardHost* before : {static_cast<ClipboardHost*>(&own), static_cast<ClipboardHost*>(nullptr)}) {
        Util::Clipboard::SetHost(before);
        CMeetingImpl impl(kParent, L"room", &handler, roles);
        impl.SetWinRect(RECT{0, 0, 800, 600}, 0, 0);
        impl.SetPresenter(kUserA);
        HWND out = nullptr;
        ASSERT_EQ(impl.Start(SQT_NORMAL, out), 1);
        if (before) {
            EXPECT_EQ(Util::Clipboard::GetHost(), before) << "the program's own clipboard stays";
        } else {
            // The cast gives null both for a host of another type and for no host at all, so this
            // one check covers both.
            EXPECT_NE(dynamic_cast<CQtClipboardHost*>(Util::Clipboard::GetHost()), nullptr);
        }
    }
    // The host is a global pointer and own is a local, so it is cleared before own goes out of
    // scope.
    Util::Clipboard::SetHost(nullptr);
}
