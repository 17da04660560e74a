#include "contextfixture.h"
#include "modelfixture.h"

#include <Common/path.h>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

const wid_t kSid{7, 2};

std::shared_ptr<IntermediateActionStroke> Segment(int64_t tick, float x)
{
    auto a = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(5, 9));
    a->begin_tick = a->end_tick = tick;
    a->path[tick] = PointOpt(x, x, 0.0f);
    return a;
}

class StrokeCache : public CElemCacheBase<IntermediateActionStroke> {
public:
    explicit StrokeCache(const wid_t& sid) : CElemCacheBase(sid) {}
};

std::vector<size_t> PathSizes(const RecordingHostWork& work)
{
    std::vector<size_t> sizes;
    for (const auto& call : work.calls) {
        EXPECT_EQ(call.second.size(), 1u);
        sizes.push_back(static_cast<const IntermediateActionStroke&>(*call.second.front()).path.size());
    }
    return sizes;
}

} // namespace

TEST(ElemActionCache, BatchesEditsWithinFourHundredMs)
{
    // Records at 0, 100 and 200 ms; the timer is given every chance to fire.
    struct Case {
        bool flush_first;
        std::vector<size_t> path_sizes; // one per hand-over, in order
    };
    const Case cases[] = {
        {false, {1, 2}}, // the first leaves at once; the 2nd and 3rd leave merged on the timer
        {true, {1, 1, 1}}, // the 3rd pushes the 2nd out first, then leaves alone
    };
    for (const Case& c : cases) {
        AsSketchpadThread([&] {
            RecordingHostWork work;
            SetCurHostWork(&work);
            {
                StrokeCache cache(kSid);
                cache.CacheAction(Segment(1, 1.0f), c.flush_first);
                EXPECT_EQ(work.calls.size(), 1u) << "the first record leaves at once";
                Clock().advance(100);
                cache.CacheAction(Segment(2, 2.0f), c.flush_first);
                ThreadPoolV4::DispatchInternal(nullptr);
                EXPECT_EQ(work.calls.size(), 1u) << "a second record within 400 ms waits";
                Clock().advance(100);
                cache.CacheAction(Segment(3, 3.0f), c.flush_first);
                Clock().advance(299); // the timer started with the second record
                ThreadPoolV4::DispatchInternal(nullptr);
                EXPECT_TRUE(cache.HasPendingAction());
                Clock().advance(1);
                ThreadPoolV4::DispatchInternal(nullptr);
                EXPECT_FALSE(cache.HasPendingAction());
                EXPECT_EQ(PathSizes(work), c.path_sizes) << "flush first " << c.flush_first;
                for (const auto& call : work.calls)
                    EXPECT_TRUE(call.first == kSid);
            }
            SetCurHostWork(nullptr);
        });
    }
}

TEST(ElemActionCache, KeepsRecordsWhileItCannotHandThemOver)
{
    AsSketchpadThread([] {
        RecordingHostWork work;
        SetCurHostWork(&work);
        {
            StrokeCache cache(wid_t{0, 0});
            cache.CacheAction(Segment(1, 1.0f), true);
            Clock().advance(1000);
            ThreadPoolV4::DispatchInternal(nullptr);
            cache.FlushActions();
            EXPECT_TRUE(work.calls.empty()) << "board 0 page 0 never hands a record over";
            EXPECT_TRUE(cache.HasPendingAction());
        }
        EXPECT_TRUE(work.calls.empty()) << "not even when the element goes";

        SetCurHostWork(nullptr);
        StrokeCache orphan(kSid);
        orphan.CacheAction(Segment(1, 1.0f), false);
        EXPECT_TRUE(orphan.HasPendingAction()) << "without a board worker the record stays";
        SetCurHostWork(&work);
        orphan.FlushActions();
        ASSERT_EQ(work.calls.size(), 1u);
        SetCurHostWork(nullptr);
    });
}

TEST(ElemActionCache, TheLastRecordLeavesWithTheElement)
{
    AsSketchpadThread([] {
        RecordingHostWork work;
        SetCurHostWork(&work);
        {
            StrokeCache cache(kSid);
            cache.CacheAction(Segment(1, 1.0f), false);
            Clock().advance(10);
            cache.CacheAction(Segment(2, 2.0f), false);
        }
        EXPECT_EQ(PathSizes(work), (std::vector<size_t>{1, 1}));
        SetCurHostWork(nullptr);
    });
}

TEST(ElemActionCache, DiagramsMergeByTheBoardsRule)
{
    AsSketchpadThread([] {
        RecordingHostWork work;
        SetCurHostWork(&work);
        {
            CElemCacheBase<IntermediateActionDiagram> cache(kSid);
            auto first = std::make_shared<IntermediateActionDiagram>(IntermediateObjectID(5, 1));
            first->begin_tick = first->end_tick = 10;
            cache.CacheAction(first, false);
            auto second = std::make_shared<IntermediateActionDiagram>(IntermediateObjectID(5, 1));
            second->points = {PointOpt(1, 1, 0), PointOpt(2, 2, 0)};
            second->color = "#FF0000";
            second->end_tick = 20;
            Clock().advance(50);
            cache.CacheAction(second, false);
            auto third = std::make_shared<IntermediateActionDiagram>(IntermediateObjectID(5, 1));
            third->end_tick = 30;
            cache.CacheAction(third, false);
        }
        ASSERT_EQ(work.calls.size(), 2u);
        const auto& merged = static_cast<const IntermediateActionDiagram&>(*work.calls[1].second.front());
        EXPECT_TRUE(merged.points.empty()) << "an empty newer corner list empties the corners";
        EXPECT_EQ(merged.color, "#FF0000") << "an unset colour keeps the older one";
        EXPECT_EQ(merged.end_tick, 30);
        SetCurHostWork(nullptr);
    });
}

TEST(ElementBase, AreaIsFlooredSoPointsStillRank)
{
    const struct {
        Rect3D rect;
        double area;
    } cases[] = {
        {Rect3D(0, 0, 0, 0), 9.9999994e-11f},
        {Rect3D(0, 0, 5, 0), 9.9999994e-11f},
        {Rect3D(4, 3, 0, 0), 12.0},  // drawn backwards
        {Rect3D(0.0f, 0.0f, 0.5f, 0.25f), 0.125},
    };
    for (const auto& c : cases) {
        RectElem e(ELEM_DIAGRAM, IntermediateObjectID(1, 1), c.rect);
        EXPECT_DOUBLE_EQ(e.GetArea(), c.area);
    }
    RectElem backwards(ELEM_DIAGRAM, IntermediateObjectID(1, 1), Rect3D(4, 3, 0, 0));
    Rect3D r;
    ASSERT_TRUE(backwards.GetRect(r));
    EXPECT_EQ(r.left, 0.0f);
    EXPECT_EQ(r.bottom, 3.0f);
}

TEST(ElementBase, OnlyAStaleLaserWashesOut)
{
    std::thread([] {
        IncCurRefreshSeq();
        IncCurRefreshSeq(); // current sequence 2
        const struct {
            int32_t type;
            uint64_t stamp;
            bool washes;
        } cases[] = {
            {ELEM_LASER, 1, true}, {ELEM_LASER, 2, false}, {ELEM_LINE, 0, false}, {ELEM_TEXT, 0, false},
        };
        for (const auto& c : cases) {
            RectElem e(c.type, IntermediateObjectID(1, 1), Rect3D());
            e.Stamp(c.stamp);
            EXPECT_EQ(e.IsWashout(), c.washes) << c.type << " stamped " << c.stamp;
        }
    }).join();
}

TEST(ElementBase, FreeRules)
{
    EXPECT_EQ(SelectionFrameColor(-1, -1), 0xFFFFFFFFu);
    EXPECT_EQ(SelectionFrameColor(0, 5), 0x737373FFu);
    EXPECT_EQ(SelectionFrameColor(-1, 2), 0x00D3FFFFu);

    const int32_t types[] = {1, 10, 11, 12, 14, 15, 17, 19, 24, 25};
    for (const int32_t type : types) {
        for (const uint32_t tool : {0u, 4u})
            EXPECT_FALSE(ToolMatchesElemType(type, tool)) << type << " " << tool;
        for (const uint32_t tool : {1u, 7u})
            EXPECT_TRUE(ToolMatchesElemType(type, tool));
        for (uint32_t tool = 8; tool <= 14; ++tool)
            EXPECT_EQ(ToolMatchesElemType(type, tool), type == 24);
        EXPECT_EQ(ToolMatchesElemType(type, 2), type == 10);
        EXPECT_EQ(ToolMatchesElemType(type, 3), type == 10);
        EXPECT_EQ(ToolMatchesElemType(type, 5), type == 11);
        EXPECT_EQ(ToolMatchesElemType(type, 6), type == 17);
        EXPECT_FALSE(ToolMatchesElemType(type, 15));
        const bool removable = type == 10 || type == 11 || type == 12 || type == 14 || type == 15 || type == 24;
        EXPECT_EQ(IsRemovableElemType(type), removable) << type;
    }

    const uint64_t a = NextElemOrder();
    EXPECT_GE(a, 1u);
    EXPECT_EQ(NextElemOrder(), a + 1);
    EXPECT_EQ(FormatObjID(IntermediateObjectID(4294967295u, 18446744073709551615ull)),
              L"4294967295_18446744073709551615");
}

TEST(ElementBase, DumpWritesTheFiveBaseLines)
{
    RectElem e(ELEM_DIAGRAM, IntermediateObjectID(12, 34), Rect3D(1.5f, -2.0f, 3.25f, 4.0f));
    e.SetDelOpUid(77);
    std::wstring text = L"x\n";
    e.Dump(text);
    EXPECT_EQ(text, L"x\n"
                    L"\t\t\t _id.ioi: 12_34\n"
                    L"\t\t\t _enable: 0\n"
                    L"\t\t\t _refresh_seq: 0\n"
                    L"\t\t\t _delop_uid: 77\n"
                    L"\t\t\t _rt: 1.5000, -2.0000, 3.2500, 4.0000\n");
}

TEST(ElementHitFinder, MediaFirstThenSmallestArea)
{
    Util::Path::SetCurrentUIDInt(100);
    auto big_media = std::make_shared<RectElem>(ELEM_MOIVE, IntermediateObjectID(100, 2), Rect3D(0, 0, 10, 10));
    auto small_shape = std::make_shared<RectElem>(ELEM_DIAGRAM, IntermediateObjectID(100, 3), Rect3D(0, 0, 1, 1));
    auto mid_text = std::make_shared<RectElem>(ELEM_TEXT, IntermediateObjectID(100, 4), Rect3D(0, 0, 2, 2));
    auto line_lower = std::make_shared<RectElem>(ELEM_LINE, IntermediateObjectID(100, 5), Rect3D(0, 0, 1, 1));
    auto line_upper = std::make_shared<RectElem>(ELEM_LINE, IntermediateObjectID(100, 6), Rect3D(0, 0, 1, 1));
    auto others_dot = std::make_shared<RectElem>(ELEM_DIAGRAM, IntermediateObjectID(200, 7), Rect3D(0.5f, 0.5f, 0.5f, 0.5f));

    const struct {
        const char* what;
        ElemGroups groups;
        uint32_t tool;
        bool edit_others;
        std::shared_ptr<CElementBase> winner;
    } cases[] = {
        {"media wins over a smaller shape", {{14, {big_media}}, {24, {small_shape}}}, 1, false, big_media},
        {"smallest area", {{24, {small_shape}}, {11, {mid_text}}}, 1, false, small_shape},
        {"the top of equal areas", {{10, {line_lower, line_upper}}}, 1, false, line_upper},
        {"the first group of equal areas", {{24, {small_shape}}, {10, {line_upper}}}, 1, false, small_shape},
        {"the tool picks the groups", {{24, {small_shape}}, {11, {mid_text}}}, 5, false, mid_text},
        {"other users' elements only when editable", {{24, {others_dot, small_shape}}}, 1, false, small_shape},
        {"a point-sized element is still ranked", {{24, {others_dot, small_shape}}}, 1, true, others_dot},
        {"nothing for the eraser tool", {{24, {small_shape}}}, 4, true, nullptr},
    };
    for (const auto& c : cases) {
        ElemActiveDesc desc;
        const auto hit = FindHitElem(c.groups, c.tool, Point3D(0.5f, 0.5f, 0), c.edit_others, desc);
        EXPECT_EQ(hit, c.winner) << c.what;
        if (hit) {
            EXPECT_EQ(desc.kind, hit->GetType()) << c.what;
            EXPECT_TRUE(desc.key == hit->GetId()) << c.what;
            EXPECT_EQ(desc.state, 0);
        } else {
            EXPECT_EQ(desc.state, -1) << c.what;
        }
    }
    // The eraser's finder has no media preference and no tool check.
    ElemGroups groups{{14, {big_media}}, {11, {mid_text}}, {10, {line_upper}}};
    EXPECT_EQ(FindEraseElem(groups, Point3D(0.5f, 0.5f, 0), false), line_upper);
}

class ElementInsureInside : public ContextFixture {};

TEST_F(ElementInsureInside, CorrectsOneSidePerCall)
{
    const Rect3D board = context->GetAxisRect(0);
    ASSERT_LT(board.left, board.right);
    const float w = (board.right - board.left) / 10, h = (board.bottom - board.top) / 10;
    // Out on the left and at the bottom.
    RectElem e(ELEM_DIAGRAM, IntermediateObjectID(1, 1),
               Rect3D(board.left - w / 2, board.bottom - h / 2, board.left + w / 2, board.bottom + h / 2));
    EXPECT_TRUE(e.InsureInside());
    ASSERT_EQ(e.moves.size(), 1u);
    EXPECT_FLOAT_EQ(e.moves[0].width, w / 2);
    EXPECT_EQ(e.moves[0].height, 0.0f) << "only the left side in the first call";
    EXPECT_TRUE(e.InsureInside());
    ASSERT_EQ(e.moves.size(), 2u);
    EXPECT_EQ(e.moves[1].width, 0.0f);
    EXPECT_FLOAT_EQ(e.moves[1].height, -h / 2);
    EXPECT_FALSE(e.InsureInside()) << "inside now";
    EXPECT_EQ(e.moves.size(), 2u);

    SetCurGraphContext(nullptr);
    RectElem outside(ELEM_DIAGRAM, IntermediateObjectID(1, 1), Rect3D(board.left - w, 0.0f, board.left, h));
    EXPECT_FALSE(outside.InsureInside()) << "nothing moves without a drawing context";
    EXPECT_TRUE(outside.moves.empty());
}
