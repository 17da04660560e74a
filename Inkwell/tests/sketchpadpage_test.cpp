/*
 * Exercises a single sketchpad page: how it groups, stacks, hit-tests, focuses, clears, recovers
 * and moves its elements. Most tests fill the page with Probe elements, call the page directly and
 * then read what the probes, the fixture's recorders `work` and `wnd`, or the page's own counters
 * have noted. Probes of one fixture write to a common draw list, so its sequence is the stacking
 * order. The media tests add a factory that makes FakePlayback elements, so no player is needed.
 * User id, initiator right, real-action mark, factory and music mode lie outside the page, so
 * set-up and tear-down have to frame each test with them.
 */
#include "boardfixture.h"
#include "fakeplayback.h"

#include "model/boundshapes.h"
#include "model/linediagram.h"
#include "model/pictures.h"
#include "model/textbox.h"
#include "sketchpad/sketchpadpage.h"

#include <Common/path.h>
#include <Inkwell/meetinghub.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace modeltest;

namespace {

// Made the current user in SetUp, so elements added under this id are the user's own and those of
// 99 belong to someone else.
constexpr uint32_t kMe = 7;
const wid_t kSid{5, 2};

// A rectangular element that records what the page asks of it.
class Probe : public RectElem {
public:
    // The draw list is borrowed and may be null. It has to outlive the drawing, which holds
    // because the fixture owns the list and drops the page in TearDown.
    Probe(int32_t type, const IntermediateObjectID& ioi, const Rect3D& rect, std::vector<IntermediateObjectID>* draws)
        : RectElem(type, ioi, rect), _draws(draws)
    {
    }
    void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t&) override
    {
        // An element may be drawn in more than one pass. Noting the id in pass 1 alone keeps it to
        // one place in the order, while focus_states takes an entry for every call.
        if (_draws && param.pass == 1)
            _draws->push_back(GetId());
        focus_states.push_back(focus_state);
    }
    void SetActive(const int32_t& active) override { actives.push_back(active); }
    void KillFocus() override { ++kills; }
    // Accepts a press at whatever point, so the focus tests depend on the page's decisions and not
    // on the element's geometry.
    bool LButtonDown(const int32_t&, const PointOpt&) override { return true; }

    // The values in the order they came: {1, 0} reads as activated, then deactivated.
    std::vector<int32_t> actives;
    std::vector<int32_t> focus_states;
    int kills = 0;

private:
    std::vector<IntermediateObjectID>* _draws;
};

class PageTest : public BoardFixture {
protected:
    void SetUp() override
    {
        // The user comes first, so that everything built afterwards already sees the right owner.
        Util::Path::SetCurrentUIDInt(kMe);
        BoardFixture::SetUp();
        // With the initiator right on, the tests can act on other users' elements too; the one
        // test about missing rights switches it off.
        SetInitiator(true);
        // The number is far above those the tests use, so the placeholder's id does not collide
        // with an added element.
        border = std::make_shared<CThickBorder>(IntermediateObjectID(kMe, 900000));
        page = std::make_unique<CSketchpadPage>(kSid, border, nullptr);
    }
    void TearDown() override
    {
        // The page lets go of its elements while the fixture's environment still stands. The marks
        // outside the page are reset after that, so the next test does not inherit them.
        page.reset();
        SetApplyingRealActions(false);
        SetInitiator(false);
        BoardFixture::TearDown();
    }
    static void SetInitiator(bool on)
    {
        // Reads the current settings, changes the one flag and writes everything back, so the
        // other settings keep their values.
        _WhiteboardSettings_ settings = CMeetingHub::GetWhiteboardSettings();
        settings.bIsInitiator = on;
        CMeetingHub::SetWhiteboardSettings(settings);
    }
    // The expectation also holds for an id the page already has, since a duplicate counts as
    // added. Tests that use this helper therefore pick fresh sequence numbers.
    std::shared_ptr<Probe> Add(int32_t type, uint32_t uid, uint64_t seq, const Rect3D& rect)
    {
        auto probe = std::make_shared<Probe>(type, IntermediateObjectID(uid, seq), rect, &draws);
        EXPECT_EQ(page->AddElementHelper(probe), 1);
        return probe;
    }
    // The ids drawn by one RenderPre, bottom first.
    std::vector<IntermediateObjectID> DrawOrder(uint32_t op_type)
    {
        // The probes keep appending to the same list, so it must be emptied before each render, or
        // the order would still contain the previous one.
        draws.clear();
        EXPECT_EQ(page->RenderPre(op_type), 1);
        return draws;
    }
    static ElemActiveDesc Desc(const std::shared_ptr<CElementBase>& elem, int32_t state = 0)
    {
        ElemActiveDesc desc;
        desc.kind = elem->GetType();
        desc.key = elem->GetId();
        desc.state = state;
        return desc;
    }
    // The corners go through the fixture's P(). Expected positions therefore have to be written
    // with R() or P() as well, not as the bare numbers.
    Rect3D R(float l, float t, float r, float b) const
    {
        const Point3D a = P(l, t), z = P(r, b);
        return Rect3D(a.x, a.y, z.x, z.y);
    }

    std::shared_ptr<CElementBase> border;
    std::unique_ptr<CSketchpadPage> page;
    std::vector<IntermediateObjectID> draws;
};

// An id that is not in the list gives order.size(), which is greater than every valid index and so
// compares as topmost.
size_t IndexOf(const std::vector<IntermediateObjectID>& order, const IntermediateObjectID& ioi)
{
    return static_cast<size_t>(std::find(order.begin(), order.end(), ioi) - order.begin());
}

} // namespace

TEST_F(PageTest, ANewPageHoldsThePlaceholderAndAnEmptyBackground)
{
    // The placeholder border and the background, two elements before anything is added. Other
    // tests add this 2 to their expected counts.
    EXPECT_EQ(page->GetObjCount(), 2u);
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_THICK_BORDER), 1u);
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_FIXED_IMAGE), 1u);
    // The background has an id from the start, although it has no picture path yet.
    EXPECT_FALSE(page->GetBkgId().IsZero());
    EXPECT_TRUE(page->GetBkgPath().empty());
    std::wstring dump;
    page->DoDump(dump);
    const size_t g1 = dump.find(L"\t\t group_type: 1\n");
    const size_t g19 = dump.find(L"\t\t group_type: 19\n");
    ASSERT_NE(g1, std::wstring::npos);
    ASSERT_NE(g19, std::wstring::npos);
    // Compares positions in the text only, so the dump must list group 1 before group 19 but may
    // change otherwise.
    EXPECT_LT(g1, g19);
}

TEST_F(PageTest, GroupsKeepOneEntryPerIdAndVanishWhenEmpty)
{
    auto text = Add(ELEM_TEXT, kMe, 1, R(10, 10, 50, 50));
    const uint64_t first = text->GetOrder();
    auto again = std::make_shared<Probe>(ELEM_TEXT, text->GetId(), R(0, 0, 1, 1), &draws);
    // The second element is dropped although the result is 1. A caller that goes on with its own
    // pointer would work on an element outside the page, which is why FindElem is checked next.
    EXPECT_EQ(page->AddElementHelper(again), 1) << "an id already held counts as added";
    EXPECT_EQ(page->FindElem(text->GetId()), text) << "the first element stays";
    EXPECT_EQ(text->GetOrder(), first);
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_TEXT), 1u);
    EXPECT_EQ(page->AddElementHelper(nullptr), 0);

    // Here 0 is success and 1 means not found, the reverse of AddElementHelper.
    ASSERT_EQ(page->RemoveElem(text->GetId(), &kMe), 0);
    EXPECT_EQ(page->FindGroup(ELEM_TEXT), nullptr) << "the last text box takes its group along";
    auto other = Add(ELEM_TEXT, kMe, 2, R(10, 10, 50, 50));
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_TEXT), 1u);
    // The order counter goes on when a group vanishes, so an element added later still ranks above
    // everything before it.
    EXPECT_GT(other->GetOrder(), first);
}

TEST_F(PageTest, BringToTopDrawsAboveTheRestOfTheGroupAndChecksTheGroup)
{
    auto a = Add(ELEM_DIAGRAM, kMe, 1, R(0, 0, 10, 10));
    auto b = Add(ELEM_DIAGRAM, kMe, 2, R(0, 0, 10, 10));
    auto c = Add(ELEM_DIAGRAM, kMe, 3, R(0, 0, 10, 10));
    auto order = DrawOrder(WOT_SELECT);
    ASSERT_LT(IndexOf(order, a->GetId()), IndexOf(order, c->GetId()));
    // a was added first and lies lowest. Raising it must put it above both others, not just swap
    // it with its neighbour.
    EXPECT_EQ(page->BringElement2TopInGroup(ELEM_DIAGRAM, a), 1);
    order = DrawOrder(WOT_SELECT);
    EXPECT_GT(IndexOf(order, a->GetId()), IndexOf(order, b->GetId()));
    EXPECT_GT(IndexOf(order, a->GetId()), IndexOf(order, c->GetId()));

    const uint64_t before = b->GetOrder();
    EXPECT_EQ(page->BringElement2TopInGroup(ELEM_LINE, b), 0) << "no group of that type";
    auto text = Add(ELEM_TEXT, kMe, 4, R(0, 0, 10, 10));
    EXPECT_EQ(page->BringElement2TopInGroup(ELEM_TEXT, b), 0) << "not in that group";
    // Both refused calls must leave b as it was. A new order value would already change the
    // drawing, even if the element stayed in its group.
    EXPECT_EQ(b->GetOrder(), before);
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_DIAGRAM), 3u);
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_TEXT), 1u);
}

TEST_F(PageTest, StackingOrderAndTheDeferredActiveElement)
{
    auto laser = Add(ELEM_LASER, kMe, 1, R(0, 0, 5, 5));
    auto line = Add(ELEM_LINE, kMe, 2, R(0, 0, 5, 5));
    auto movie = Add(ELEM_MOIVE, kMe, 3, R(0, 0, 5, 5));
    auto diagram = Add(ELEM_DIAGRAM, kMe, 4, R(0, 0, 5, 5));
    auto text = Add(ELEM_TEXT, kMe, 5, R(0, 0, 5, 5));
    auto picture = Add(ELEM_SCALE_IMAGE, kMe, 6, R(0, 0, 5, 5));
    auto sel = Add(ELEM_SEL, kMe, 7, R(0, 0, 5, 5));
    // Neither the order of adding nor its reverse: the layer comes from the element's type. A
    // laser added first still ends up on top, and the picture added last at the bottom.
    const std::vector<IntermediateObjectID> bottom_up = {picture->GetId(), text->GetId(), diagram->GetId(),
                                                         line->GetId(), movie->GetId(), laser->GetId()};
    EXPECT_EQ(DrawOrder(WOT_SELECT), bottom_up) << "selection marks and the placeholder are not drawn";

    page->SetActiveDesc(Desc(text, 3));
    // The active text box moves from second place to just above the line. Movie and laser stay
    // above it, so deferring does not mean topmost.
    const std::vector<IntermediateObjectID> text_last = {picture->GetId(), diagram->GetId(), line->GetId(),
                                                         text->GetId(), movie->GetId(), laser->GetId()};
    EXPECT_EQ(DrawOrder(WOT_ELEMENT), text_last) << "tool 7 draws the active text box above lines";
    EXPECT_EQ(text->focus_states.back(), 3) << "with the active state";
    EXPECT_EQ(DrawOrder(WOT_PEN), bottom_up) << "other tools draw it in its group's turn";

    page->SetActiveDesc(Desc(movie));
    EXPECT_EQ(DrawOrder(WOT_ELEMENT), bottom_up) << "a movie is never deferred";
    // None of the four renders above has touched the selection mark, not even in a pass that
    // leaves the draw list alone.
    EXPECT_EQ(sel->focus_states.size(), 0u);
}

TEST_F(PageTest, NothingIsDrawnWithoutAContext)
{
    auto text = Add(ELEM_TEXT, kMe, 1, R(0, 0, 5, 5));
    SetCurGraphContext(nullptr);
    EXPECT_EQ(page->RenderPre(WOT_SELECT), 0);
    EXPECT_EQ(page->RenderPost(WOT_SELECT), 0);
    // focus_states grows with every Draw call in whatever pass, so an empty list proves that the
    // page returned before it reached an element.
    EXPECT_TRUE(text->focus_states.empty());
}

TEST_F(PageTest, TypedGettersMakeOnlyTheirOwnClass)
{
    const IntermediateObjectID id(kMe, 11);
    auto line = page->GetStrokeLine(id, 1);
    ASSERT_NE(line, nullptr);
    // The create argument is 1 both times. It makes an element only where the id is still free, so
    // repeated calls are harmless.
    EXPECT_EQ(page->GetStrokeLine(id, 1), line) << "the second call finds the same line";
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_LINE), 1u);
    // The id is taken by another class, and creating must not replace it or add a second element
    // under the same id. The unchanged count of lines confirms this.
    EXPECT_EQ(page->GetMarkerPen(id, 1), nullptr) << "a stroke line is no marker";
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_LINE), 1u);
    EXPECT_EQ(page->GetTextBox(IntermediateObjectID(kMe, 12), 0), nullptr) << "nothing made without create";
    // Placeholder, background and the one line; the failed calls have left nothing behind.
    EXPECT_EQ(page->GetObjCount(), 3u);

    struct Case {
        int32_t kind;
        uint64_t seq;
        bool made;
    };
    // Kinds 1 and 3 can be made, 0 and 9 cannot. For those two the getter gives null even though
    // it was asked to create.
    for (const Case& c : {Case{0, 20, false}, Case{9, 21, false}, Case{3, 22, true}, Case{1, 23, true}}) {
        auto diagram = page->GetDiagram(IntermediateObjectID(kMe, c.seq), &c.kind, 1);
        EXPECT_EQ(diagram != nullptr, c.made) << "kind " << c.kind;
        if (diagram) {
            EXPECT_EQ(diagram->GetKind(), c.kind);
        }
    }
    EXPECT_NE(std::dynamic_pointer_cast<CSmoothLineDiagram>(page->FindElem(IntermediateObjectID(kMe, 22))), nullptr);
    const int32_t circle = 5;
    // Sequence number 23 was made above as kind 1. Asking for kind 5 under that id finds a
    // mismatch and gives null.
    EXPECT_EQ(page->GetDiagram(IntermediateObjectID(kMe, 23), &circle, 1), nullptr) << "a rectangle is no circle";
    const int32_t any = 0;
    // Kind 0 cannot be made but matches whatever kind an existing diagram has, so it serves for
    // looking one up.
    EXPECT_NE(page->GetDiagram(IntermediateObjectID(kMe, 23), &any, 0), nullptr);
}

TEST_F(PageTest, HitTestPrefersMediaThenTheSmallestAreaForTheTool)
{
    auto movie = Add(ELEM_MOIVE, kMe, 1, R(0, 0, 200, 200));
    auto picture = Add(ELEM_SCALE_IMAGE, kMe, 2, R(50, 50, 100, 100));
    ElemActiveDesc desc;
    // The point lies in both. By area the picture would win, 50 x 50 against 200 x 200, so the
    // result shows that media are ranked before size is looked at.
    ASSERT_EQ(page->HitTest(WOT_SELECT, P(60, 60), desc), 1);
    EXPECT_TRUE(desc.key == movie->GetId()) << "a movie beats a smaller picture";

    auto text = Add(ELEM_TEXT, kMe, 3, R(300, 50, 320, 70));
    auto big_picture = Add(ELEM_SCALE_IMAGE, kMe, 4, R(250, 20, 390, 150));
    auto line = Add(ELEM_LINE, kMe, 5, R(250, 20, 390, 150));
    // The text box covers 20 x 20, while picture and line cover 140 x 130 each. The movie ends at
    // 200 and plays no part here.
    ASSERT_EQ(page->HitTest(WOT_SELECT, P(310, 60), desc), 1);
    EXPECT_TRUE(desc.key == text->GetId()) << "a smaller text box beats the picture";

    struct Case {
        uint32_t tool;
        IntermediateObjectID want;
    };
    // At one and the same point the answer changes with the tool: pen and marker see the line, the
    // text tool the text box. A zero id stands for tools that must find nothing.
    for (const Case& c : {Case{WOT_PEN, line->GetId()}, Case{WOT_MARKER, line->GetId()}, Case{WOT_TEXT, text->GetId()},
                          Case{WOT_ERASER, IntermediateObjectID()}, Case{WOT_RECTANGLE, IntermediateObjectID()}}) {
        // A new descriptor for each tool, so a hit from the previous one cannot be mistaken for
        // this one's.
        ElemActiveDesc hit;
        const int found = page->HitTest(c.tool, P(310, 60), hit);
        EXPECT_EQ(found, c.want.IsZero() ? 0 : 1) << "tool " << c.tool;
        if (found) {
            EXPECT_TRUE(hit.key == c.want) << "tool " << c.tool;
        }
    }
    // This call answers 0 for a hit and -1 for none, unlike HitTest with its 1 and 0. The -1 comes
    // both from a tool that does not fit and from a point outside.
    EXPECT_EQ(page->HitTestElem(WOT_PEN, text->GetId(), P(310, 60)), -1) << "the pen does not act on text";
    EXPECT_EQ(page->HitTestElem(WOT_TEXT, text->GetId(), P(310, 60)), 0);
    EXPECT_EQ(page->HitTestElem(WOT_TEXT, text->GetId(), P(10, 290)), -1);
    // HitTest found nothing for the eraser at this very point. HitTestEditable gives back the id
    // itself, zero for no hit, and again the smaller text box goes before the line.
    EXPECT_TRUE(page->HitTestEditable(WOT_ERASER, P(310, 60)) == text->GetId()) << "the eraser ignores the tool filter";
    EXPECT_TRUE(page->HitTestEditable(WOT_ERASER, P(60, 60)).IsZero()) << "pictures and movies are not erased";
    (void)big_picture;
}

TEST_F(PageTest, WithoutInitiatorRightsOnlyOwnElementsAreHit)
{
    SetInitiator(false);
    // A line of user 99 right under the point. It fits the pen, so the missing hit can only come
    // from the ownership rule.
    auto theirs = Add(ELEM_LINE, 99, 1, R(0, 0, 100, 100));
    ElemActiveDesc desc;
    EXPECT_EQ(page->HitTest(WOT_PEN, P(50, 50), desc), 0);
    EXPECT_TRUE(page->HitTestEditable(WOT_ERASER, P(50, 50)).IsZero());
    // Covers the same rectangle as the other line, so only the owner decides between them.
    auto mine = Add(ELEM_LINE, kMe, 2, R(0, 0, 100, 100));
    ASSERT_EQ(page->HitTest(WOT_PEN, P(50, 50), desc), 1);
    EXPECT_TRUE(desc.key == mine->GetId());
    (void)theirs;
}

TEST_F(PageTest, PointerInputMovesTheFocus)
{
    auto a = Add(ELEM_TEXT, kMe, 1, R(0, 0, 50, 50));
    auto b = Add(ELEM_TEXT, kMe, 2, R(100, 0, 150, 50));
    int32_t flags = 0;
    // A move does nothing before a press has made an element active. It is not passed on to the
    // element under the pointer either.
    EXPECT_EQ(page->MouseMove(Desc(a), &flags, P(1, 1), Size3D()), 0) << "no active element yet";
    EXPECT_TRUE(a->moves.empty());

    EXPECT_EQ(page->LButtonDown(Desc(a)), 1);
    EXPECT_TRUE(page->ActiveDesc().key == a->GetId());
    EXPECT_EQ(a->actives, std::vector<int32_t>({1}));
    // Moving the focus takes both steps on the old element, KillFocus and SetActive(0), before or
    // after the new one gets its SetActive(1).
    EXPECT_EQ(page->LButtonDown(Desc(b)), 1);
    EXPECT_EQ(a->kills, 1);
    EXPECT_EQ(a->actives, std::vector<int32_t>({1, 0}));
    EXPECT_EQ(b->actives, std::vector<int32_t>({1}));

    flags = 1;
    const uint64_t order = b->GetOrder();
    EXPECT_EQ(page->MouseMove(Desc(b), &flags, P(120, 20), Size3D(0.01f, 0, 0)), 1);
    EXPECT_GT(b->GetOrder(), order) << "flag bit 0 brings the element to the top";

    ElemActiveDesc nothing;
    // Pressing on empty space returns 0 but is not without effect: b loses the focus, and no
    // active descriptor remains.
    EXPECT_EQ(page->LButtonDown(nothing), 0) << "empty space";
    EXPECT_EQ(b->kills, 1);
    ElemActiveDesc out;
    EXPECT_EQ(page->GetActiveDesc(out, nullptr), 0);
}

TEST_F(PageTest, ClearTypesFollowTheOperatingUser)
{
    struct Case {
        int32_t clear_type;
        std::vector<uint32_t> left; // owners left besides background and placeholder
    };
    // Type 1 removes the operating user's own elements and leaves the one of 99, type 2 removes
    // those of the others and leaves the user's two, and type 0 removes both sorts.
    for (const Case& c : {Case{1, {99}}, Case{2, {kMe, kMe}}, Case{0, {}}}) {
        // A fresh page for each type, since the clear before has changed the contents. The
        // placeholder is shared between these pages.
        page = std::make_unique<CSketchpadPage>(kSid, border, nullptr);
        work.clears.clear();
        Add(ELEM_LINE, kMe, 1, R(0, 0, 5, 5));
        Add(ELEM_SCALE_IMAGE, kMe, 2, R(0, 0, 5, 5));
        Add(ELEM_TEXT, 99, 3, R(0, 0, 5, 5));
        auto clear = std::make_shared<IntermediateObjectClear>();
        clear->ioi = IntermediateObjectID(kMe, 50);
        clear->op_uid = kMe;
        clear->clearType = c.clear_type;
        clear->end_tick = 1000;
        EXPECT_EQ(page->ClearContent(clear), 0);
        std::vector<uint32_t> owners;
        for (const uint64_t seq : {1u, 2u, 3u}) {
            // Each sequence number belongs to one of the two users, so at most one lookup per
            // number succeeds and the list comes out in the order 1, 2, 3.
            for (const uint32_t uid : {kMe, 99u})
                if (page->FindElem(IntermediateObjectID(uid, seq)))
                    owners.push_back(uid);
        }
        EXPECT_EQ(owners, c.left) << "clear type " << c.clear_type;
        EXPECT_EQ(page->GetObjCount(), 2u + c.left.size());
        // What a clear takes away is kept under the clear's own id, so that it can be brought
        // back. With type 1 two of three are gone, which gives 3 - 1 = 2.
        EXPECT_EQ(page->GetClearedCount(clear->ioi), 3u - c.left.size());
        EXPECT_FALSE(page->GetBkgId().IsZero());
        ASSERT_EQ(work.clears.size(), 1u);
        EXPECT_EQ(work.clears[0], std::make_pair(kMe, c.clear_type));
    }
}

TEST_F(PageTest, RecoverBringsBackAClearOrOneRemovedElement)
{
    auto a = Add(ELEM_DIAGRAM, 99, 1, R(0, 0, 50, 50));
    auto b = Add(ELEM_DIAGRAM, 99, 2, R(0, 0, 50, 50));
    auto clear = std::make_shared<IntermediateObjectClear>();
    clear->ioi = IntermediateObjectID(99, 60);
    clear->op_uid = 99;
    clear->clearType = 0;
    page->ClearContent(clear);
    ASSERT_EQ(page->GetObjCountByGroup(ELEM_DIAGRAM), 0u);
    // Added after the clear, to have something that the recovered elements must rise above.
    auto later = Add(ELEM_DIAGRAM, kMe, 3, R(0, 0, 50, 50));

    wnd.tips.clear();
    // The recover names the clear by its id and the kind IT_CLEAR, and so brings back everything
    // that clear took: two diagrams plus the later one make 3.
    auto undo_clear = std::make_shared<IntermediateObjectRecover>(clear->ioi, IT_CLEAR);
    undo_clear->op_uid = kMe;
    EXPECT_EQ(page->RecoverElem(undo_clear), 0);
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_DIAGRAM), 3u);
    EXPECT_GT(a->GetOrder(), later->GetOrder()) << "brought back above what came since";
    EXPECT_GT(b->GetOrder(), later->GetOrder());
    EXPECT_EQ(page->GetClearedCount(clear->ioi), 0u);
    EXPECT_TRUE(wnd.tips.empty()) << "my own recover shows no tip";

    EXPECT_EQ(page->RemoveElem(later->GetId(), &kMe), 0);
    EXPECT_EQ(page->GetRemovedCount(), 1u);
    // Here the recover names the element itself. It returns as the same object, not as a rebuilt
    // copy.
    auto recover = std::make_shared<IntermediateObjectRecover>(later->GetId(), IT_DIAGRAM);
    recover->op_uid = 99;
    EXPECT_EQ(page->RecoverElem(recover), 0);
    EXPECT_EQ(page->FindElem(later->GetId()), later);
    EXPECT_EQ(page->GetRemovedCount(), 0u);
    ASSERT_EQ(wnd.tips.size(), 1u) << "another user's recover shows a tip";
    EXPECT_EQ(wnd.tips[0].second.uid, 99u);
    EXPECT_FLOAT_EQ(wnd.tips[0].first.x, R(0, 0, 50, 50).right) << "at the element's top-right corner";

    // The element was taken out of the removed store by the first recover, so repeating the same
    // record finds nothing and answers 1.
    EXPECT_EQ(page->RecoverElem(recover), 1) << "nothing left to bring back";
}

TEST_F(PageTest, RemovingClearsTheDescriptorsAndShowsOthersTips)
{
    auto a = Add(ELEM_TEXT, kMe, 1, R(0, 0, 50, 50));
    auto b = Add(ELEM_TEXT, kMe, 2, R(100, 0, 150, 50));
    page->SetActiveDesc(Desc(a));
    // Active and hover descriptor point to different elements, so each removal shows that its own
    // descriptor is reset and does not keep the id of an element that is gone.
    page->SetHoverDesc(Desc(b));
    wnd.tips.clear();
    EXPECT_EQ(page->RemoveElem(a->GetId(), &kMe), 0);
    EXPECT_TRUE(page->ActiveDesc().key.IsZero());
    EXPECT_TRUE(wnd.tips.empty()) << "my own remove shows no tip";
    const uint32_t other = 99;
    EXPECT_EQ(page->RemoveElem(b->GetId(), &other), 0);
    EXPECT_TRUE(page->HoverDesc().key.IsZero());
    ASSERT_EQ(wnd.tips.size(), 1u);
    EXPECT_FLOAT_EQ(wnd.tips[0].first.x, R(100, 0, 150, 50).right);
    EXPECT_FLOAT_EQ(wnd.tips[0].first.y, R(100, 0, 150, 50).top);
    // The test still holds b after the page gave it up, and the element remembers who removed it.
    EXPECT_EQ(b->GetDelOpUid(), other);

    EXPECT_EQ(page->RemoveElem(IntermediateObjectID(kMe, 77), &kMe), 1);
    const IntermediateObjectID bkg = page->GetBkgId();
    // The answer is 0 as for a real removal, so a caller cannot tell from the result that the
    // background was kept.
    EXPECT_EQ(page->RemoveElem(bkg, &kMe), 0);
    EXPECT_NE(page->FindElem(bkg), nullptr) << "the background is never removed";
}

TEST_F(PageTest, MovesByKind)
{
    IntermediateObjectImage record(IntermediateObjectID(99, 1));
    record.begin_tick = record.end_tick = 10;
    record.xy = PointOpt(0.1f, 0.1f, 0);
    record.wh = SizeOpt(0.2f, 0.2f, 0);
    page->SetImageAttr(record, 2);
    // With create 0 the getter only looks, so a result proves that SetImageAttr has made the
    // picture.
    auto image = page->GetScaleImage(record.ioi, 0);
    ASSERT_NE(image, nullptr);
    // A second picture added later lies above the first, so coming on top is a real change for it.
    Add(ELEM_SCALE_IMAGE, kMe, 2, R(0, 0, 5, 5));
    const float left = image->GetRawRect().left;

    auto move = std::make_shared<IntermediateObjectMove>(record.ioi, IT_IMAGE);
    // Later than the record's end tick of 10, so the move counts as newer than the state it
    // changes.
    move->end_tick = 20;
    move->offset = PointOpt(0.05f, 0.0f, 0);
    // While this mark is set, the page takes the move as received from another participant, which
    // is the case that raises the element.
    SetApplyingRealActions(true);
    const uint64_t order = image->GetOrder();
    EXPECT_EQ(page->MoveElem(move), 0);
    EXPECT_FLOAT_EQ(image->GetRawRect().left, left + 0.05f);
    EXPECT_GT(image->GetOrder(), order) << "another participant's move comes on top";

    auto eraser = std::make_shared<IntermediateObjectMove>(record.ioi, IT_ERASER);
    eraser->end_tick = 30;
    eraser->offset = PointOpt(0.5f, 0.0f, 0);
    // The answer is again 0, as the element was found. Only the unchanged position shows that this
    // kind was ignored; an unknown id is what gives 1.
    EXPECT_EQ(page->MoveElem(eraser), 0);
    EXPECT_FLOAT_EQ(image->GetRawRect().left, left + 0.05f) << "an unsupported kind changes nothing";
    EXPECT_EQ(page->MoveElem(std::make_shared<IntermediateObjectMove>(IntermediateObjectID(1, 1), IT_IMAGE)), 1);
}

TEST_F(PageTest, BackgroundDownloadIsClaimedOnce)
{
    EXPECT_EQ(page->TryMarkBkgDownload(), 0) << "no path yet";
    // The path is accepted and stored although no such file exists, and that is exactly the state
    // in which a download is wanted.
    EXPECT_EQ(page->SetBkgImage(L"/nonexistent/km-bkg.png", L""), 1);
    EXPECT_EQ(page->GetBkgPath(), L"/nonexistent/km-bkg.png");
    EXPECT_EQ(page->TryMarkBkgDownload(), 1);
    // The first caller gets the claim and a second one is turned away, so the same background is
    // not fetched twice. ResetBkgDownload gives the claim back for another try.
    EXPECT_EQ(page->TryMarkBkgDownload(), 0);
    page->ResetBkgDownload();
    EXPECT_EQ(page->TryMarkBkgDownload(), 1);
}

namespace {

// Adds fake players to the page tests. The factory is set after the page exists, which is early
// enough because it is used when a media element is made.
class MediaPageTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        SetPlaybackElementFactory([](const int32_t& type, const wid_t&, const IntermediateObjectID& ioi, CAuthorTips*) {
            return std::make_shared<FakePlayback>(type, ioi);
        });
    }
    void TearDown() override
    {
        // Factory and music mode are set through free functions and would otherwise reach into the
        // next test.
        SetPlaybackElementFactory(nullptr);
        SetTrtcMusicMode(0);
        PageTest::TearDown();
    }
    // The kind decides which element takes the record: in these tests 1 is audio and 2 is video.
    static IntermediateObjectMoive Media(const IntermediateObjectID& ioi, uint32_t kind)
    {
        IntermediateObjectMoive record(ioi);
        record.kind = kind;
        return record;
    }
    // Gives nullptr when the element is not a fake player. The pointer is borrowed and stays valid
    // as long as the page or the test holds the element.
    FakePlayback* As(const std::shared_ptr<CElementBase>& elem) { return dynamic_cast<FakePlayback*>(elem.get()); }
};

} // namespace

TEST_F(MediaPageTest, OneMusicElementPerPageAndMoviesByTheirId)
{
    const auto music = page->GetMusic(IntermediateObjectID(), 1);
    // A zero id is a valid request for music: the page makes the element under an id of its own
    // and returns the same one from then on.
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(music->GetId().IsZero()) << "under a fresh id";
    EXPECT_EQ(page->GetMusic(IntermediateObjectID(), 1), music);
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_MUSIC), 1u);

    // The answer is the id of the element that took the record, not that of the record: (99, 5)
    // ends up in the music element and gets no element of its own.
    EXPECT_TRUE(page->SetMediaAttr(Media(IntermediateObjectID(99, 5), 1), 2, nullptr) == music->GetId())
        << "audio outside music mode reaches the music element";
    EXPECT_EQ(As(music)->attrs.size(), 1u);
    const IntermediateObjectID video(99, 6);
    EXPECT_TRUE(page->SetMediaAttr(Media(video, 2), 2, nullptr) == video);
    ASSERT_NE(page->GetMoive(video, 0), nullptr);
    SetTrtcMusicMode(1);
    const IntermediateObjectID audio_movie(99, 7);
    // The same audio kind as before, but in music mode it is treated like a video and gets an
    // element under its own id, the second movie on the page.
    EXPECT_TRUE(page->SetMediaAttr(Media(audio_movie, 1), 2, nullptr) == audio_movie) << "music mode: a movie";
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_MOIVE), 2u);

    SetPlaybackElementFactory(nullptr);
    EXPECT_TRUE(page->SetMediaAttr(Media(IntermediateObjectID(99, 8), 2), 2, nullptr).IsZero())
        << "without the media player nothing is made";
}

TEST_F(MediaPageTest, MediaListsNameTheirMoviesAndFeedTheMusic)
{
    const IntermediateObjectID movie_id(99, 6);
    // The movie has to be on the page before the list arrives, as the list only names it.
    page->SetMediaAttr(Media(movie_id, 2), 2, nullptr);
    IntermediateObjectMediaList videos(IntermediateObjectID(99, 30));
    IntermediateMediaItem video_item;
    video_item.category = 2;
    videos.list[movie_id] = video_item;
    // A zero id says that no music element took part; the list's id went to the movie it names
    // instead.
    EXPECT_TRUE(page->SetMediaList(videos, 2).IsZero());
    EXPECT_EQ(As(page->GetMoive(movie_id, 0))->list_ids, std::vector<IntermediateObjectID>{videos.ioi});
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_MUSIC), 0u) << "a list led by a video makes no music";

    IntermediateObjectMediaList songs(IntermediateObjectID(99, 31));
    IntermediateMediaItem song;
    song.category = 1;
    songs.list[IntermediateObjectID(99, 40)] = song;
    // The item's category 1 makes this a list of songs, so the page creates its music element and
    // returns that element's id rather than the list's.
    const IntermediateObjectID music_id = page->SetMediaList(songs, 2);
    ASSERT_FALSE(music_id.IsZero());
    EXPECT_EQ(As(page->FindElem(music_id))->lists, std::vector<IntermediateObjectID>{songs.ioi});
    // A further song goes to the music element already there, while a zero song id is refused with
    // a zero answer.
    EXPECT_TRUE(page->AddMusic(IntermediateObjectID(kMe, 41), song) == music_id);
    EXPECT_TRUE(page->AddMusic(IntermediateObjectID(), song).IsZero());

    page->CheckMediaSync();
    EXPECT_EQ(As(page->FindElem(music_id))->sync_checks, 1);
    EXPECT_EQ(As(page->GetMoive(movie_id, 0))->sync_checks, 1);
}

TEST_F(MediaPageTest, AClearTellsEveryMovieToLeaveTheSyncedList)
{
    const IntermediateObjectID mine(kMe, 6), theirs(99, 7);
    page->SetMediaAttr(Media(mine, 2), 2, nullptr);
    page->SetMediaAttr(Media(theirs, 2), 2, nullptr);
    // A bare pointer is enough because the page is expected to keep this movie. The comparison
    // after the clear confirms that before the pointer is used.
    auto* kept = As(page->GetMoive(theirs, 0));
    auto clear = std::make_shared<IntermediateObjectClear>();
    clear->ioi = IntermediateObjectID(kMe, 50);
    clear->op_uid = kMe;
    // Type 1 removes the operating user's own elements, so one movie goes and one stays. The one
    // that stays must still hear of the clear.
    clear->clearType = 1;
    page->ClearContent(clear);
    EXPECT_EQ(page->GetMoive(theirs, 0).get(), static_cast<CElementBase*>(kept)) << "another user's movie stays";
    EXPECT_EQ(kept->clear_syncs, 1) << "and is told all the same";
    EXPECT_EQ(page->GetMoive(mine, 0), nullptr);
}
