#pragma once
// A free-hand line: time-stamped dots (in any arrival order) kept relative to
// the earliest one, smoothed into quadratic segments, hit-tested along the
// polyline, moved as a whole. Local edits become action records through
// RecordAction, which each line class implements.

#include "graphics/graphcontext.h"
#include "model/elementbase.h"
#include "model/imageindex.h"

#include <map>
#include <vector>

// Where a dot or an offset comes from.
enum ElemOpSource : int32_t {
    EOT_LOCAL = 1,  // the local user's input
    EOT_APPLIED = 2, // another participant's record or the page data
    EOT_REPLAY = 3,  // an undo or redo
};

class CLineBase : public CElementBase, public CImageIndexBase {
public:
    CLineBase(const IntermediateObjectID& ioi, CAuthorTips* tips);
    ~CLineBase() override;

    void Dump(std::wstring& text) override;
    bool GetRect(Rect3D& rect) override;
    bool GetBoundRect(Rect3D& rect) override;
    bool MouseMove_Focus(const int32_t& button, const Point3D& point, const int32_t& state, const Size3D& delta) override;
    void SetCursor(const uint32_t& op_type, const int32_t& state) override;
    bool HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc) override;
    // What a line's hit test reads of the view, the same for every line a
    // search asks: taken once per search. False without a drawing context.
    struct HitView {
        CGraphContext* context = nullptr;
        Size3D unit;
        float scale_ratio = 1.0f; // GetCurrentScaleRatio(0)
        Rect3D clip;
    };
    static bool TakeHitView(HitView& view);
    // HitTest in a view TakeHitView took.
    bool HitTestIn(const HitView& view, const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc);
    // Boxes of runs of kHitChunk segments of the path: the test skips the
    // runs far away. detour: how far beyond its box a run's segments still
    // count a point as on them (see HitTest); the box is kept grown by it.
    static constexpr size_t kHitChunk = 8;
    struct HitRun {
        double left, top, right, bottom; // grown by detour
        double detour;
    };
    // What HitTestIn reads of the line and the view, taken once, so that a
    // search asking the line many times reads neither again. It holds while
    // neither the view nor the line changes (every change of the line is
    // notified to its observer); the pointers reach into the line.
    struct HitPrep {
        float left, top, right, bottom; // no hit outside (board units)
        Point3D pos;
        double tolerance;
        const Point3D* path;
        const HitRun* runs;
        uint32_t dots;
        uint32_t run_count;
        uint32_t owner; // the owner's uid
    };
    // False without dots or drawing context: then nothing hits.
    bool PrepareHit(const HitView& view, HitPrep& prep);
    // The state HitTestIn gives a point for every tool but the element tool
    // (0: on the line), or -1 for none.
    static int PreparedHit(const HitPrep& prep, const Point3D& point);
    // The board box outside which HitTestIn in this view answers no for
    // every tool but the element tool (its remove button may lie outside),
    // held a little wide against rounding: an index can pass over the line
    // without reading it. False without dots.
    bool HitReachBox(const HitView& view, Rect3D& box);
    void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state) override;
    double GetArea() override;

    virtual void RecordAction(const int64_t& tick, const PointOpt& point, const PointOpt& offset, const int32_t& end,
                              const bool is_undoredo, const bool is_move, const PointOpt& offset_old) = 0;

    void SetAttr(const PixelRational& width, const char* color);
    void AddDot(const int64_t& tick, const Point3D& point, const int32_t& end, const int32_t& eot);
    void Offset(const uint32_t& op_uid, const int64_t& tick, const Point3D& offset, const int32_t& end,
                const int32_t& eot);
    Point3D GetPosition() const;
    void RebuildSegments(bool all);
    bool GetBoundRectWith(CGraphContext* context, Rect3D& rect);
    void UpdateAuthorTip(bool finish);
    // What Draw hands the context: the segments, or one tiny segment for a single dot.
    std::vector<QuadSegment> DrawSegments() const;

    const std::map<int64_t, Point3D>& GetDots() const { return _dots; }
    const std::vector<QuadSegment>& GetSegments() const { return _segments; }
    const Point3D& GetOrigin() const { return _origin; }
    const Rect3D& GetDotBounds() const { return _bounds; }
    uint32_t GetColor() const { return _color; }
    const PixelRational& GetWidth() const { return _width; }
    uint32_t GetOpUid() const { return _op_uid; }

protected:
    void DrawSelectionBox(const ElemDrawParam& param, const int32_t& focus_state);
    void DrawRemoveButton(const ElemDrawParam& param);
    bool RemoveButtonBox(Rect3D& box);

    // What a hit test reads of a line sits together, first: a test of a
    // line far from the point reads one or two cache lines of it.
    PixelRational _width{1, 0};
    bool _chunks_stale = true;
    Point3D _origin;
    Point3D _offset;
    Rect3D _bounds;
    double _bounds_detour = 0; // how far beyond _bounds a point still counts as on the line
    // The same dots in tick order, side by side: the hit test walks every
    // candidate line, and a tree walk per dot costs more than the distances.
    std::vector<Point3D> _path;
    // The runs of _path, made again on the first hit test after the path
    // changed (and only then, so a HitPrep's pointer stays good).
    std::vector<HitRun> _path_chunks;
    void RebuildChunks();
    uint32_t _color = 0xFF000000u;
    uint32_t _op_uid = 0;
    std::map<int64_t, Point3D> _dots;
    std::vector<QuadSegment> _segments;
    int64_t _offset_tick = 0;
};

// A width as the drawing calls take it: the same measure on the same board.
AxisWidthValue LineWidthValue(const PixelRational& width);
