#pragma once
// Shapes (element type 24): the common diagram attributes and action cache,
// and the base of the five shapes bounded by a rectangle (corner handles,
// remove button, selection frame).

#include "model/elementbase.h"
#include "model/imageindex.h"

#include <map>

enum DiagramKind : int32_t {
    DPT_RECTANGLE = 1,
    DPT_TRIANGLE = 2,
    DPT_SMOOTHLINE = 3,
    DPT_ARROWLINE = 4,
    DPT_CIRCLE = 5,
    DPT_ELLIPSE = 6,
    DPT_RHOMBUS = 7,
};

// Hit states of shapes.
enum DiagramHitState : int32_t {
    DHS_BODY = 0,
    DHS_REMOVE = 1,
    DHS_LEFT_TOP = 10,
    DHS_RIGHT_TOP = 11,
    DHS_RIGHT_BOTTOM = 12,
    DHS_LEFT_BOTTOM = 13,
};

class CDiagramBase : public CElementBase, public CImageIndexBase, public CElemCacheBase<IntermediateActionDiagram> {
public:
    CDiagramBase(const wid_t& sid, const IntermediateObjectID& ioi, const int32_t& kind, CAuthorTips* tips);
    ~CDiagramBase() override;

    void FlushActions() override { CElemCacheBase<IntermediateActionDiagram>::FlushActions(); }

    virtual void SetAttr(const IntermediateObjectDiagram& record, const int32_t& eot) = 0;
    virtual void UpdateEndpoint(const int64_t& tick, const uint32_t& op_uid, const PointOpt& point,
                                const int32_t& final) = 0;
    virtual void Offset(const uint32_t& op_uid, const int64_t& tick, const Point3D& offset, const int32_t& reserved,
                        const int32_t& eot) = 0;

    int32_t GetKind() const { return _kind; }
    uint32_t GetColor() const { return _color; }
    const PixelRational& GetWidth() const { return _width; }
    int64_t GetLastTick() const { return _last_tick; }

protected:
    // Whether a record or move of this tick applies: newer than the last, or
    // any while live actions are applied; the last tick only grows.
    bool AcceptTick(const int64_t& tick);
    // Width and colour of a record; the colour goes to the colour cache.
    void TakeStyle(const IntermediateObjectDiagram& record);
    // A fresh action with the common fields of a shape's record.
    std::shared_ptr<IntermediateActionDiagram> NewAction(const bool& is_undoredo, const bool& is_move,
                                                         const PointOpt& offset_old) const;

    int32_t _kind;
    PixelRational _width;
    uint32_t _color = 0xFF000000u;
    int64_t _last_tick = 0;
};

// The rectangle grown by half the stroke plus extra window pixels; empty
// without a drawing context or with a stroke thinner than 1e-5 pixels.
Rect3D InflateByStroke(const Rect3D& rect, const PixelRational& width, const uint32_t& extra);
float PixelsToAxisWidth(const uint32_t& pixels);
double CornerDistanceSum(const Point3D& point, const Rect3D& rect);

class CBoundDiagramBase : public CDiagramBase {
public:
    CBoundDiagramBase(const wid_t& sid, const IntermediateObjectID& ioi, const int32_t& kind, CAuthorTips* tips);

    void Dump(std::wstring& text) override;
    bool GetBoundRect(Rect3D& rect) override;
    bool HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc) override;
    void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state) override;

    void UpdateHandles();
    void DrawFrame(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state);
    void DrawRemoveButton(const ElemDrawParam& param);
    const std::map<uint32_t, Rect3D>& GetHandles() const { return _handles; }

protected:
    bool RemoveButton(const Rect3D& bound, Rect3D* frame, Rect3D* button) const;

    std::map<uint32_t, Rect3D> _handles;
    float _zoom = 1.0f;
    Size3D _unit_size;
};
