/*
 * Elements find their worker, window and table through per-thread pointers, which InstalledSeams
 * sets and clears again; what they report piles up in call order in the recorders' public vectors,
 * for the test to read. The seams have to be installed on the thread that runs the elements, and
 * the recorders must outlive them.
 */
#pragma once
// Helpers of the board-model tests: a board worker that records what the
// elements hand over, a plain rectangular element, and a driven tick.

#include "model/elementbase.h"
#include "sketchpad/threadcontext.h"

#include <Common/tickcount.h>
#include <Common/overrides.h>
#include <testsupport/fakeclock.h>

#include <thread>
#include <utility>
#include <vector>

namespace modeltest {

class RecordingHostWork final : public ISketchpadHostWork {
public:
    void AppendLocalActions(const wid_t& sid, const IntermediateActionList& actions) override
    {
        // Copies the list, but its entries are shared pointers: an action altered later changes in
        // the record as well.
        calls.emplace_back(sid, actions);
    }
    void RequestUserName(uint32_t uid) override { names.push_back(uid); }
    void NotifyScaleScrollMeta() override {}
    void NotifyMagnifier() override {}
    void NotifyPageCleared(const uint32_t& op_uid, const int32_t& clear_type) override
    {
        clears.emplace_back(op_uid, clear_type);
    }

    std::vector<std::pair<wid_t, IntermediateActionList>> calls;
    std::vector<uint32_t> names;
    std::vector<std::pair<uint32_t, int32_t>> clears;
};

class RecordingHostWnd final : public ISketchpadHostWnd {
public:
    HWND GetHwnd() const override { return nullptr; }
    void RequestRedraw(const int32_t at_once) override { redraws.push_back(at_once); }
    void ScheduleRedraw() override {}
    void ShowAuthorTip(const Point3D& point, const IntermediateObjectID& ioi) override { tips.emplace_back(point, ioi); }

    std::vector<int32_t> redraws;
    std::vector<std::pair<Point3D, IntermediateObjectID>> tips;
};

// An element whose body is its rectangle; drags move it.
class RectElem : public CElementBase {
public:
    RectElem(int32_t type, const IntermediateObjectID& ioi, const Rect3D& rect) : CElementBase(ObjTypeKey(type, ioi), nullptr)
    {
        _rt = rect;
    }
    bool HitTest(const uint32_t&, const Point3D& p, ElemActiveDesc& desc) override
    {
        Rect3D r;
        GetRect(r);
        // The borders belong to the element: for x from 0 to 10, a point at 10 hits and one at
        // 10.5 misses. The z value plays no part.
        if (p.x < r.left || p.x > r.right || p.y < r.top || p.y > r.bottom)
            return false;
        return MakeActiveDesc(desc, 0, p);
    }
    bool MouseMove_Focus(const int32_t&, const Point3D&, const int32_t& state, const Size3D& delta) override
    {
        moves.push_back(delta);
        // With another state the delta is recorded and true returned, but the rectangle stays.
        if (state == 0)
            _rt.Offset(delta.width, delta.height);
        return true;
    }
    void Stamp(uint64_t seq) { _refresh_seq = seq; }

    std::vector<Size3D> moves;
};

// Installs recording neighbours as the calling thread's for its lifetime.
class InstalledSeams final {
public:
    explicit InstalledSeams(ISketchpadHostWork* work, ISketchpadHostWnd* wnd = nullptr, ISketchpadTable* table = nullptr)
    {
        SetCurHostWork(work);
        SetCurHostWnd(wnd);
        SetCurSketchpadTable(table);
    }
    ~InstalledSeams()
    {
        // Sets null instead of restoring what was there before, so once a nested instance ends,
        // the outer one's recorders are no longer installed.
        SetCurSketchpadTable(nullptr);
        SetCurHostWnd(nullptr);
        SetCurHostWork(nullptr);
    }
    InstalledSeams(const InstalledSeams&) = delete;
    InstalledSeams& operator=(const InstalledSeams&) = delete;
};

inline km::test::FakeClock& Clock()
{
    // One clock for the whole program: it starts at 1000000 and is not set back between tests.
    static km::test::FakeClock clock(1000000);
    return clock;
}
inline uint64_t FakeTick() { return Clock().now(); }

// Runs body as a fresh sketchpad thread with the driven tick.
template <typename Fn>
void AsSketchpadThread(Fn body)
{
    Util::Tick::OverrideTickSource(&FakeTick);
    // Joining before the tick is put back keeps the whole body on fake time. The thread works on a
    // copy of body, and an exception leaving it ends the process.
    std::thread(body).join();
    Util::Tick::OverrideTickSource(nullptr);
}

} // namespace modeltest
