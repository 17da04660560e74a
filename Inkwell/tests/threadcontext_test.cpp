/*
 * Checks the per-thread slots through which board code finds its host, its caches and its
 * counters, and the free functions that work on them. A slot holds a plain pointer set by the
 * caller, so tests that install a local object clear the slot before that object dies. Fresh
 * threads are used to see the defaults, because the test thread may carry values from earlier
 * tests. The last part uses ContextFixture for a board whose world limits InsureInsideWorld can
 * apply.
 */
#include "contextfixture.h"

#include <Common/path.h>

#include <gmock/gmock.h>

#include <thread>

namespace {

class FakeHostWork : public ISketchpadHostWork {
public:
    MOCK_METHOD(void, AppendLocalActions, (const wid_t& sid, const IntermediateActionList& actions), (override));
    MOCK_METHOD(void, RequestUserName, (uint32_t uid), (override));
    MOCK_METHOD(void, NotifyScaleScrollMeta, (), (override));
    MOCK_METHOD(void, NotifyMagnifier, (), (override));
    MOCK_METHOD(void, NotifyPageCleared, (const uint32_t& op_uid, const int32_t& clear_type), (override));
};

class FakeHostWnd : public ISketchpadHostWnd {
public:
    MOCK_METHOD(HWND, GetHwnd, (), (const, override));
    MOCK_METHOD(void, RequestRedraw, (const int32_t at_once), (override));
    MOCK_METHOD(void, ScheduleRedraw, (), (override));
    MOCK_METHOD(void, ShowAuthorTip, (const Point3D& point, const IntermediateObjectID& ioi), (override));
};

// Only its address matters here: the registry tests compare pointers and never expect a callback.
class FakePlayer : public IMediaPlayerAudio {
public:
    void OnAudioEffectError(int32_t) override {}
    void OnAudioEffectDuration(int64_t) override {}
    void OnAudioEffectProgress(int64_t, uint32_t) override {}
};

} // namespace

TEST(ThreadContext, AFreshThreadAnswersNothing)
{
    // Runs on a new thread so that nothing set by another test can be seen; the defaults are null
    // or zero, except the music limit, which starts at 10.
    std::thread([] {
        EXPECT_EQ(GetCurHostWork(), nullptr);
        EXPECT_EQ(GetCurHostWnd(), nullptr);
        EXPECT_EQ(GetCurHostHwnd(), nullptr);
        EXPECT_EQ(GetCurPrensentEntry(), nullptr);
        EXPECT_EQ(GetCurSketchpadTable(), nullptr);
        EXPECT_EQ(GetCurGraphContext(), nullptr);
        EXPECT_EQ(GetCurNameCache(), nullptr);
        EXPECT_EQ(GetCurColorCache(), nullptr);
        EXPECT_EQ(GetCurRoleHandler(), nullptr);
        EXPECT_EQ(GetCurRefreshSeq(), 0u);
        EXPECT_EQ(GetCurMusicLimit(), 10u);
        EXPECT_EQ(IsTrtcMusicMode(), 0);
        EXPECT_EQ(FindPlayerAudio(1), nullptr);
    }).join();
}

TEST(ThreadContext, SlotsBelongToTheirThread)
{
    FakeHostWork work;
    SetCurHostWork(&work);
    IncCurRefreshSeq();
    SetCurMusicLimit(3);
    std::thread([] {
        EXPECT_EQ(GetCurHostWork(), nullptr);
        EXPECT_EQ(GetCurRefreshSeq(), 0u);
        EXPECT_EQ(GetCurMusicLimit(), 10u);
    }).join();
    EXPECT_EQ(GetCurHostWork(), &work);
    // Exactly 1 needs a counter still at 0 when the test starts, so nothing that runs earlier on
    // this thread may raise it.
    EXPECT_EQ(GetCurRefreshSeq(), 1u);
    EXPECT_EQ(GetCurMusicLimit(), 3u);
    SetCurHostWork(nullptr);
}

TEST(ThreadContext, RefreshKindsReportAndRedraw)
{
    struct Case {
        int kind;
        // Kind 1 reports both, 2 only the magnifier, 3 only the scale and scroll; 0 and 4 stand
        // for kinds that report nothing. The redraw is scheduled once whatever the kind. The mocks
        // are strict, so a report to the wrong method fails the test.
        int scale_reports, magnifier_reports;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 1}, {3, 1, 0}, {4, 0, 0}};
    for (const auto& c : cases) {
        ::testing::StrictMock<FakeHostWork> work;
        ::testing::StrictMock<FakeHostWnd> wnd;
        EXPECT_CALL(work, NotifyScaleScrollMeta()).Times(c.scale_reports);
        EXPECT_CALL(work, NotifyMagnifier()).Times(c.magnifier_reports);
        EXPECT_CALL(wnd, ScheduleRedraw()).Times(1);
        SetCurHostWork(&work);
        SetCurHostWnd(&wnd);
        RequestSketchpadRefresh(c.kind);
        // Both mocks end with this round of the loop, so the slots must not keep pointing at them.
        SetCurHostWork(nullptr);
        SetCurHostWnd(nullptr);
        ::testing::Mock::VerifyAndClearExpectations(&work);
        ::testing::Mock::VerifyAndClearExpectations(&wnd);
    }
    // A window without a worker still redraws; neither: nothing happens.
    ::testing::StrictMock<FakeHostWnd> alone;
    EXPECT_CALL(alone, ScheduleRedraw()).Times(1);
    // GetCurHostHwnd asks the window in the slot, so the null it returns below is the window's own
    // answer and not a sign of an empty slot.
    EXPECT_CALL(alone, GetHwnd()).WillOnce(::testing::Return(nullptr));
    SetCurHostWnd(&alone);
    RequestSketchpadRefresh(1);
    EXPECT_EQ(GetCurHostHwnd(), nullptr);
    SetCurHostWnd(nullptr);
    // Both slots are empty now. The single redraw allowed on the mock is already used up, so
    // another one would fail.
    RequestSketchpadRefresh(1);
}

TEST(ThreadContext, AudioPlayersGetFreshIds)
{
    FakePlayer a, b;
    const uint32_t ia = RegisterPlayerAudio(&a);
    const uint32_t ib = RegisterPlayerAudio(&b);
    EXPECT_EQ(ib, ia + 1);
    EXPECT_EQ(FindPlayerAudio(ia), &a);
    // The result is the number of entries removed, so a second call for the same id gives 0.
    EXPECT_EQ(UnregisterPlayerAudio(ia), 1u);
    EXPECT_EQ(UnregisterPlayerAudio(ia), 0u);
    EXPECT_EQ(FindPlayerAudio(ia), nullptr);
    EXPECT_EQ(FindPlayerAudio(ib), &b);
    // A freed id is not handed out again: the same player returns under the next number, so an old
    // id cannot find a newer player.
    EXPECT_EQ(RegisterPlayerAudio(&a), ib + 1);
}

TEST(ThreadContext, UserIdsAndLayeredWindows)
{
    const uint32_t me = Util::Path::GetCurrentUID();
    EXPECT_TRUE(IsCurrentUid(me));
    EXPECT_FALSE(IsCurrentUid(me + 1));
    const IntermediateObjectID view = GetCurUserViewID();
    EXPECT_EQ(view.uid, me);
    EXPECT_EQ(view.seq, 1u);
    const IntermediateObjectID a = GetAutoObjectID(), b = CMeetingHub::GetAutoIncrID();
    EXPECT_EQ(a.uid, me);
    // Two ways of drawing an id must not give the same number, or two objects of one user would
    // share an identity.
    EXPECT_NE(a.seq, b.seq);
    QWidget plain, layered;
    layered.setAttribute(Qt::WA_TranslucentBackground);
    EXPECT_FALSE(IsLayeredWnd(kmdraw::WindowHandle(&plain)));
    EXPECT_TRUE(IsLayeredWnd(kmdraw::WindowHandle(&layered)));
    EXPECT_FALSE(IsLayeredWnd(nullptr));
}

using InsureInside = ContextFixture;

TEST_F(InsureInside, OneSidePerCall)
{
    // World of a 400 × 300 board: ±0.6667 × ±0.5.
    Rect3D rect(-1.0f, -0.7f, -0.8f, -0.6f);
    // Filled with 9 so that the zero height checked below proves that the call writes both
    // members, including the side it did not move.
    Size3D shift(9, 9);
    // The rectangle is outside on the left and at the top, but one call mends only the horizontal
    // side: left goes from -1 to -0.6667, a shift of 0.3333, and the width of 0.2 is kept. The
    // second call moves the top from -0.7 to -0.5.
    InsureInsideWorld(rect, &shift);
    EXPECT_NEAR(rect.left, -2.0f / 3, 1e-6);
    EXPECT_NEAR(rect.right, -2.0f / 3 + 0.2f, 1e-6);
    EXPECT_NEAR(shift.width, 1.0f - 2.0f / 3, 1e-6);
    EXPECT_FLOAT_EQ(shift.height, 0.0f);
    EXPECT_FLOAT_EQ(rect.top, -0.7f);
    InsureInsideWorld(rect, &shift);
    EXPECT_FLOAT_EQ(rect.top, -0.5f);
    EXPECT_NEAR(shift.height, 0.2f, 1e-6);
    Rect3D inside(-0.1f, -0.1f, 0.1f, 0.1f);
    InsureInsideWorld(inside, &shift);
    EXPECT_FLOAT_EQ(inside.left, -0.1f);
    EXPECT_FLOAT_EQ(shift.width, 0.0f);
    EXPECT_FLOAT_EQ(shift.height, 0.0f);
    Rect3D low(0.0f, 0.4f, 0.1f, 0.7f);
    // The shift is signed: bottom 0.7 must come back to 0.5, which gives -0.2.
    InsureInsideWorld(low, &shift);
    EXPECT_FLOAT_EQ(low.bottom, 0.5f);
    EXPECT_NEAR(shift.height, -0.2f, 1e-6);

    // Without a graph context there is no world to fit into, so neither the rectangle nor the
    // shift is written; the shift is not even zeroed.
    SetCurGraphContext(nullptr);
    Rect3D untouched(-5, -5, -4, -4);
    Size3D kept(7, 7);
    InsureInsideWorld(untouched, &kept);
    EXPECT_FLOAT_EQ(untouched.left, -5.0f);
    EXPECT_FLOAT_EQ(kept.width, 7.0f);
}
