/*
 * Sets up a common frame for closed shapes: CBoundShape handles records, drags, moves, hit tests,
 * drawing and outgoing records, and calls protected hooks where shapes differ. A concrete shape
 * has to supply its class name, outline points and record geometry; the other hooks have defaults.
 * One that returns no outline points must also replace HitOutline and DrawOutline, which otherwise
 * work from those points. Rectangles passed to the outline and record hooks are already
 * normalised, while the other hooks deal with _rt as it stands.
 */
#pragma once
// The five closed shapes: rectangle, triangle, circle, ellipse, rhombus. The
// geometry is the bounding rectangle _rt; the outline is derived from it
// (the triangle also keeps its vertices, fitted into it).

#include "model/diagrambase.h"

#include <vector>

// What the five shapes share; each shape supplies its outline and record geometry.
class CBoundShape : public CBoundDiagramBase {
public:
    CBoundShape(const wid_t& sid, const IntermediateObjectID& ioi, const int32_t& kind, CAuthorTips* tips);

    void Dump(std::wstring& text) override;
    void KillFocus() override;
    // True when the drag was taken and a record built.
    bool MouseMove_Focus(const int32_t& button, const Point3D& point, const int32_t& state, const Size3D& delta) override;
    void SetCursor(const uint32_t& op_type, const int32_t& state) override;
    void MouseWheel(const float& delta) override;
    bool HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc) override;
    void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state) override;
    void SetAttr(const IntermediateObjectDiagram& record, const int32_t& eot) override;
    void UpdateEndpoint(const int64_t& tick, const uint32_t& op_uid, const PointOpt& point, const int32_t& final) override;
    void Offset(const uint32_t& op_uid, const int64_t& tick, const Point3D& offset, const int32_t& reserved,
                const int32_t& eot) override;

    // May be inverted in the middle of a drag, with right less than left or bottom less than top;
    // a caller that needs ordered edges must normalise a copy.
    const Rect3D& GetRawRect() const { return _rt; }
    void BuildAction(const bool& is_undoredo, const bool& is_move, const PointOpt& offset_old);

protected:
    // Names the shape in the log tag and the dump text.
    virtual const wchar_t* ClassName() const = 0;
    // The closed outline of a normalised rectangle; empty for round shapes.
    virtual std::vector<Point3D> OutlinePoints(const Rect3D& r) const = 0;
    // unit is the context's unit width, which scales the pick distance.
    virtual bool HitOutline(const Point3D& point, const Rect3D& r, const float& unit);
    virtual void DrawOutline(CGraphContext* context, const Rect3D& r);
    // Points, radii and, for the circle, the record's square.
    virtual void FillRecord(IntermediateActionDiagram& action, Rect3D& r) const = 0;
    virtual void OnRecord(const IntermediateObjectDiagram&) {}
    // Sets right and bottom as they come, so left and top stay put as the start corner.
    virtual void MoveEndpoint(const PointOpt& point, const int32_t& final);
    // Called after _rt has shifted; a shape with points of its own must shift them by the same
    // amounts.
    virtual void OnMoved(const float&, const float&) {}
    // Called after every accepted drag, body moves included, and before the handles are refreshed.
    virtual void OnReshaped() {}
    virtual void Tidy();
    // Circle, ellipse and rhombus ignore drags while they have no size.
    virtual bool DragNeedsSize() const { return true; }
};

// Takes drags even at zero size, so an empty rectangle can be pulled open by a corner.
class CRectangleDiagram final : public CBoundShape {
public:
    CRectangleDiagram(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
        : CBoundShape(sid, ioi, DPT_RECTANGLE, tips)
    {
    }

protected:
    const wchar_t* ClassName() const override { return L"CRectangleDiagram"; }
    std::vector<Point3D> OutlinePoints(const Rect3D& r) const override;
    void FillRecord(IntermediateActionDiagram& action, Rect3D& r) const override;
    bool DragNeedsSize() const override { return false; }
};

// Its corners are the middles of the rectangle's edges: (0, 0, 100, 60) gives (50, 0), (100, 30),
// (50, 60) and (0, 30).
class CRhombusDiagram final : public CBoundShape {
public:
    CRhombusDiagram(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
        : CBoundShape(sid, ioi, DPT_RHOMBUS, tips)
    {
    }

protected:
    const wchar_t* ClassName() const override { return L"CRhombusDiagram"; }
    std::vector<Point3D> OutlinePoints(const Rect3D& r) const override;
    void FillRecord(IntermediateActionDiagram& action, Rect3D& r) const override;
};

// The shorter side is the diameter. The rectangle may be longer during a drag; the final endpoint
// step and Tidy make it square, and the record gets a square in any case.
class CCircleDiagram final : public CBoundShape {
public:
    CCircleDiagram(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
        : CBoundShape(sid, ioi, DPT_CIRCLE, tips)
    {
    }

protected:
    const wchar_t* ClassName() const override { return L"CCircleDiagram"; }
    std::vector<Point3D> OutlinePoints(const Rect3D&) const override { return {}; }
    bool HitOutline(const Point3D& point, const Rect3D& r, const float& unit) override;
    void DrawOutline(CGraphContext* context, const Rect3D& r) override;
    void FillRecord(IntermediateActionDiagram& action, Rect3D& r) const override;
    void MoveEndpoint(const PointOpt& point, const int32_t& final) override;
    void Tidy() override;
};

// Fills the whole rectangle, with half its width and half its height as radii, so it needs no
// squaring.
class CEllipseDiagram final : public CBoundShape {
public:
    CEllipseDiagram(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
        : CBoundShape(sid, ioi, DPT_ELLIPSE, tips)
    {
    }

protected:
    const wchar_t* ClassName() const override { return L"CEllipseDiagram"; }
    std::vector<Point3D> OutlinePoints(const Rect3D&) const override { return {}; }
    bool HitOutline(const Point3D& point, const Rect3D& r, const float& unit) override;
    void DrawOutline(CGraphContext* context, const Rect3D& r) override;
    void FillRecord(IntermediateActionDiagram& action, Rect3D& r) const override;
};

// Which way the triangle points is held only in its vertices, not in _rt, so a change of the
// rectangle has to carry them along.
class CTriangleDiagram final : public CBoundShape {
public:
    CTriangleDiagram(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
        : CBoundShape(sid, ioi, DPT_TRIANGLE, tips)
    {
    }

    // Call it after a change of the rectangle, while the vertices still show the old direction; it
    // also works with no vertices yet.
    void FitVertices(const Rect3D& r);
    const std::vector<Point3D>& GetVertices() const { return _vertices; }

protected:
    const wchar_t* ClassName() const override { return L"CTriangleDiagram"; }
    std::vector<Point3D> OutlinePoints(const Rect3D& r) const override;
    void FillRecord(IntermediateActionDiagram& action, Rect3D& r) const override;
    void OnRecord(const IntermediateObjectDiagram& record) override;
    void MoveEndpoint(const PointOpt& point, const int32_t& final) override;
    void OnMoved(const float& dx, const float& dy) override;
    void OnReshaped() override;
    void Tidy() override;
    bool DragNeedsSize() const override { return false; }

private:
    // First point of the latest record, and the fixed corner from which MoveEndpoint spans _rt.
    Point3D _start;
    // Empty until the first fit. Afterwards the apex is at index 0 when it lies on the top edge
    // and at index 2 when it lies on the bottom edge.
    std::vector<Point3D> _vertices;
};

// The vertex opposite the first horizontal edge of three; -1 when none.
int32_t FindApexIndex(const std::vector<Point3D>& vertices);
// The shape class of a record's kind; null for the line shapes and unknown kinds.
std::shared_ptr<CBoundShape> MakeBoundShape(const int32_t& kind, const wid_t& sid, const IntermediateObjectID& ioi,
                                            CAuthorTips* tips);
