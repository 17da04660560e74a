/*
 * The base class carries editing, hit testing, drawing and recording for both shapes; the derived
 * classes decide whether the end handle is drawn, and the arrow puts a head under the base
 * drawing. Any new code that changes an end point has to call UpdateRect before BuildAction, which
 * takes the record's corner from the box.
 */
#pragma once
// The two straight line shapes: the line (kind 3) and the arrow line (kind 4),
// kept as a start and an end point with _rt derived from them.

#include "model/diagrambase.h"

#include <vector>

// Reported by HitTest and handed back as the state to MouseMove_Focus and SetCursor. They share a
// switch with DHS_BODY, so the values must stay distinct.
enum LineDiagramHitState : int32_t {
    LHS_START = 50,
    LHS_END = 51,
};

class CLineDiagramBase : public CDiagramBase {
public:
    CLineDiagramBase(const wid_t& sid, const IntermediateObjectID& ioi, const int32_t& kind, CAuthorTips* tips);

    void Dump(std::wstring& text) override;
    // Nothing is pending when focus goes: each drag step has already built its action.
    void KillFocus() override {}
    bool MouseMove_Focus(const int32_t& button, const Point3D& point, const int32_t& state, const Size3D& delta) override;
    void SetCursor(const uint32_t& op_type, const int32_t& state) override;
    bool HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc) override;
    void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state) override;
    void SetAttr(const IntermediateObjectDiagram& record, const int32_t& eot) override;
    void UpdateEndpoint(const int64_t& tick, const uint32_t& op_uid, const PointOpt& point, const int32_t& final) override;
    void Offset(const uint32_t& op_uid, const int64_t& tick, const Point3D& offset, const int32_t& reserved,
                const int32_t& eot) override;
    // Governs drawing only; HitTest reports LHS_END whatever this returns.
    virtual bool ShowsEndHandle() const = 0;

    // Gives four corners per square, not closed. On false, with a point or the drawing context
    // lacking, both vectors are left as they were.
    bool HandleSquares(std::vector<Point3D>& start, std::vector<Point3D>& end) const;
    const PointOpt& GetStart() const { return _start; }
    const PointOpt& GetEnd() const { return _end; }

protected:
    void UpdateRect();
    void BuildAction(const bool& is_undoredo, const bool& is_move, const PointOpt& offset_old);
    void DrawFrame(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state);
    void DrawHandles(const ElemDrawParam& param, const int32_t& focus_state);
    void DrawRemoveButton(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state);
    // False while only the start is known, as before the first UpdateEndpoint; such a shape is
    // neither drawn nor hit.
    bool HasBothPoints() const { return !_start.IsNan() && !_end.IsNan(); }

    PointOpt _start;
    PointOpt _end;
};

class CArrowLineDiagram final : public CLineDiagramBase {
public:
    CArrowLineDiagram(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
        : CLineDiagramBase(sid, ioi, DPT_ARROWLINE, tips)
    {
    }
    void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state) override;
    // The end square would fall on the head: with a 4 pixel stroke it spans 2 to 12 pixels past
    // the end, the head reaches 13.
    bool ShowsEndHandle() const override { return false; }
    // Tip, back corner, middle of the back, other back corner.
    bool ArrowHead(std::vector<Point3D>& points) const;
};

class CSmoothLineDiagram final : public CLineDiagramBase {
public:
    CSmoothLineDiagram(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
        : CLineDiagramBase(sid, ioi, DPT_SMOOTHLINE, tips)
    {
    }
    bool ShowsEndHandle() const override { return true; }
};
