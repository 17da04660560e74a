/*
 * Checks how author tips appear, age, finish and get their names, and how the colour and name
 * caches answer for a user. The CAuthorTips tests share a fixture that installs a recording worker
 * and window, so name requests and redraws can be read back afterwards. Time comes from a fake
 * clock that Pass moves while running the thread's pending work, so ageing needs no real waiting.
 * The two caches are tested without the fixture, on threads of their own.
 */
#include "contextfixture.h"
#include "modelfixture.h"

#include "model/authortips.h"
#include "model/freehandlines.h"

#include <Common/path.h>
#include <Common/overrides.h>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

constexpr uint32_t kMe = 100;

// Tips on a board with a drawing context, a worker that records name
// requests and a window that records redraws; the tick is driven.
class AuthorTipsTest : public ContextFixture {
protected:
    void SetUp() override
    {
        ContextFixture::SetUp();
        Util::Path::SetCurrentUIDInt(kMe);
        Util::Tick::OverrideTickSource(&FakeTick);
        SetCurHostWork(&work);
        SetCurHostWnd(&wnd);
        // Built last, once the uid, clock, worker and window are in place; TearDown destroys it
        // first, so it never outlives what it was set up with.
        tips = std::make_unique<CAuthorTips>();
    }
    void TearDown() override
    {
        tips.reset();
        SetCurHostWnd(nullptr);
        SetCurHostWork(nullptr);
        Util::Tick::OverrideTickSource(nullptr);
        ContextFixture::TearDown();
    }
    void Pass(uint64_t ms)
    {
        // Each 100 ms step is followed by a dispatch, so timed work can run along the way and not
        // just at the end. A span that is no multiple of 100 rounds up: 150 advances the clock by
        // 200.
        for (uint64_t t = 0; t < ms; t += 100) {
            Clock().advance(100);
            ThreadPoolV4::DispatchInternal(nullptr);
        }
    }
    static ObjTypeKey Key(int32_t type, uint32_t uid, uint64_t seq) { return ObjTypeKey(type, IntermediateObjectID(uid, seq)); }

    RecordingHostWork work;
    RecordingHostWnd wnd;
    std::unique_ptr<CAuthorTips> tips;
};

} // namespace

TEST_F(AuthorTipsTest, OnePerRemoteUserAndNoneForMe)
{
    const Rect3D r(0.0f, 0.0f, 0.1f, 0.1f);
    tips->UpdateTip(Key(10, 200, 1), 200, r, 2);
    tips->UpdateTip(Key(24, 300, 2), 300, r, 2);
    EXPECT_EQ(tips->GetTipCount(), 2u);
    tips->UpdateTip(Key(24, 200, 3), 200, r, 2); // user 200 moves on to a shape
    EXPECT_EQ(tips->GetTipCount(), 2u);
    EXPECT_EQ(tips->FindTip(Key(10, 200, 1), false), nullptr);
    ASSERT_NE(tips->FindTip(Key(24, 200, 3), false), nullptr);
    tips->UpdateTip(Key(24, kMe, 4), kMe, r, 2);
    tips->UpdateTip(Key(24, 0, 5), 0, r, 2);
    EXPECT_EQ(tips->GetTipCount(), 2u);
    // Three reports for remote users lead to two requests: the second one for user 200 asks
    // nothing new, and the reports for kMe and 0 ask nothing at all.
    EXPECT_EQ(work.names, (std::vector<uint32_t>{200, 300})) << "each name is asked for once";
    EXPECT_EQ(tips->GetTipText(), L"正在获取参与者名称...");
}

TEST_F(AuthorTipsTest, AgedOutTwoSecondsAfterFirstShown)
{
    const Rect3D r(0.0f, 0.0f, 0.1f, 0.1f);
    const ObjTypeKey key = Key(10, 200, 1);
    tips->UpdateTip(key, 200, r, 2);
    // Nineteen rounds bring the clock to 1900 ms with a report after each, to show that repeating
    // a key does not restart the two seconds. The next Pass reaches exactly 2000 and the tip
    // stays; 200 ms more make 2200, past the limit.
    for (int i = 0; i < 19; ++i) {
        Pass(100);
        tips->UpdateTip(key, 200, r, 2); // reported all along
    }
    Pass(100); // 2000 ms: not yet past
    EXPECT_EQ(tips->GetTipCount(), 1u);
    Pass(200);
    EXPECT_EQ(tips->GetTipCount(), 0u) << "gone 2 s after it first appeared";
    EXPECT_FALSE(wnd.redraws.empty());
    tips->UpdateTip(key, 200, r, 2);
    EXPECT_EQ(tips->GetTipCount(), 1u) << "the next report makes it anew";
}

TEST_F(AuthorTipsTest, NoneWhileDisabled)
{
    tips->SetDisabled(1);
    tips->UpdateTip(Key(10, 200, 1), 200, Rect3D(), 2);
    tips->FinishTip(Key(10, 200, 1), 200, Rect3D());
    EXPECT_EQ(tips->GetTipCount(), 0u);
    tips->SetDisabled(0);
    // FinishTip alone is enough to create a tip, already marked finished, with no UpdateTip before
    // it while tips are enabled.
    tips->FinishTip(Key(10, 200, 1), 200, Rect3D());
    ASSERT_NE(tips->FindTip(Key(10, 200, 1), false), nullptr);
    EXPECT_EQ(tips->FindTip(Key(10, 200, 1), false)->finished, 1);
}

TEST_F(AuthorTipsTest, TheNameReplacesThePlaceholder)
{
    tips->UpdateTip(Key(10, 200, 1), 200, Rect3D(), 2);
    tips->GetNameCache().SetName(200, L"张三");
    EXPECT_EQ(tips->GetTipText(), L"张三");
    std::wstring name;
    EXPECT_EQ(tips->GetNameCache().GetName(200, name), 1);
    // An empty answer makes the next lookup ask again.
    tips->GetNameCache().SetName(300, L"");
    EXPECT_EQ(tips->GetNameCache().GetName(300, name), 0);
    EXPECT_EQ(work.names.back(), 300u);
}

TEST_F(AuthorTipsTest, ARemoteLineReportsItsAuthorAndADeletedOneFinishes)
{
    {
        // The line is given a plain pointer to the tips, so it must go before they do. The block
        // ends its life, and the tip is then looked up afresh instead of reusing the earlier
        // pointer.
        CStrokeLine line(wid_t{1, 1}, IntermediateObjectID(200, 7), tips.get());
        line.AddDot(10, P(10, 10), 1, EOT_APPLIED);
        EXPECT_EQ(tips->GetTipCount(), 0u) << "a single dot reports nothing";
        line.AddDot(20, P(20, 20), 1, EOT_APPLIED);
        const AuthorTip* tip = tips->FindTip(ObjTypeKey(ELEM_LINE, IntermediateObjectID(200, 7)), false);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->uid, 200u);
        EXPECT_EQ(tip->kind, 2);
        line.SetDelOpUid(300);
    }
    const AuthorTip* tip = tips->FindTip(ObjTypeKey(ELEM_LINE, IntermediateObjectID(200, 7)), false);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->uid, 300u) << "the deleter's tip";
    EXPECT_EQ(tip->finished, 1);
}

TEST(ColorCache, PaletteForNewcomersAndTheLastColourSeen)
{
    std::thread([] {
        {
            CColorCache colors;
            EXPECT_EQ(GetCurColorCache(), &colors);
            const uint32_t palette[] = {0xFF0098FFu, 0x00E9F1FFu, 0xFFE600FFu, 0x0BFF00FFu, 0x8547FFFFu, 0x585858FFu};
            const uint32_t first = colors.GetColor(5);
            EXPECT_NE(std::find(std::begin(palette), std::end(palette), first), std::end(palette));
            EXPECT_EQ(colors.GetColor(5), first) << "kept";
            colors.SetColor(5, 0x11223344u);
            EXPECT_EQ(colors.GetColor(5), 0x11223344u);
            // The text form carries no alpha, so FF fills the lowest byte: #AABBCC becomes
            // 0xAABBCCFF.
            colors.SetColor(6, "#AABBCC");
            EXPECT_EQ(colors.GetColor(6), 0xAABBCCFFu);
            colors.SetColor(6, "red");
            EXPECT_EQ(colors.GetColor(6), 0xAABBCCFFu) << "an unreadable colour changes nothing";
            colors.SetColor(0, 0x01020304u);
            EXPECT_NE(colors.GetColor(0), 0x01020304u) << "user 0 is never stored";
        }
        EXPECT_EQ(GetCurColorCache(), nullptr);
    }).join();
}

TEST(NameCache, WithoutAWorkerNothingIsAskedAndNothingMarked)
{
    std::thread([] {
        std::vector<uint32_t> arrived;
        CNameCache names([&](uint32_t uid) { arrived.push_back(uid); });
        std::wstring name;
        // With no worker set, the lookup fails without marking user 9 as asked; a mark here would
        // keep the request from going out once a worker appears.
        EXPECT_EQ(names.GetName(9, name), 0);
        RecordingHostWork work;
        SetCurHostWork(&work);
        EXPECT_EQ(names.GetName(9, name), 0);
        EXPECT_EQ(names.GetName(9, name), 0);
        EXPECT_EQ(work.names, std::vector<uint32_t>{9}) << "asked once, after a worker appeared";
        names.SetName(9, L"Li");
        EXPECT_EQ(arrived, std::vector<uint32_t>{9});
        EXPECT_EQ(names.GetName(9, name), 1);
        EXPECT_EQ(name, L"Li");
        // The worker is a local, so the current pointer is cleared before it goes out of scope.
        SetCurHostWork(nullptr);
    }).join();
}
