#pragma once
// The coordinate policy a drawing context holds: window pixels, board axis
// units and drawing-surface pixels, the page clip and the view transform.

#include <Common/xdata/geometry.h>
#include <platform/types.h>

#include <atomic>
#include <cstdint>

// The view transform: zoom, its limits, the scroll ranges of the view centre
// and the view centre itself (axis units).
struct ScaleParam {
    float scale = 1.0f;
    float min_scale = 0.0f;
    float max_scale = 0.0f;
    float horz_lower = 0.0f;
    float horz_upper = 0.0f;
    float vert_lower = 0.0f;
    float vert_upper = 0.0f;
    Point3D origin;
};

class CAxisPolicyBase {
public:
    virtual ~CAxisPolicyBase() = default;
    virtual void Resize(const int32_t& width, const int32_t& height) = 0;
    virtual Size3D PixelSizeToAxis(const SIZE& size) = 0;
    virtual Rect3D PixelRectToAxis(const RECT& rect) = 0;
    virtual Point3D PixelPointToAxis(const POINT& point) = 0;
    virtual SIZE AxisSizeToPixel(const Size3D& size) = 0;
    virtual RECT AxisRectToPixel(const Rect3D& rect) = 0;
    virtual POINT AxisPointToPixel(const Point3D& point) = 0;
    // Surface: the drawing surface, k surface pixels per window pixel.
    virtual Size3D AxisSizeToSurface(const Size3D& size, const float& k) = 0;
    virtual Rect3D AxisRectToSurface(const Rect3D& rect, const float& k) = 0;
    virtual Point3D AxisPointToSurface(const Point3D& point, const float& k) = 0;
    virtual float AxisWidthValueToAxis(const AxisWidthValue& value, const float& k) = 0;
    virtual float PixelRationalToAxis(const PixelRational& value, const float& k) = 0;
    virtual Rect3D SurfaceRectToAxis(const Rect3D& rect, const float& k) = 0;
    virtual Size3D SurfaceSizeToAxis(const Size3D& size, const float& k) = 0;
    virtual Point3D SurfacePointToAxis(const Point3D& point, const float& k) = 0;
    virtual Rect3D GetClipRect() = 0;
    virtual Rect3D GetAxisRect(const int32_t& kind) = 0;
    virtual Size3D GetAxisPerPixel() = 0;
    virtual void SetClipRatio(int32_t word_mode, float clip_width, float clip_height) = 0;
    virtual void SetScaleParam(const ScaleParam& param) = 0;
    virtual int GetScaleParam(ScaleParam& param) = 0;

    // Renewed at every change of what the policy answers, and unique in the
    // process (no two policies, and no policy before and after a change,
    // share one): a caller may keep answers while it holds. 0 for a policy
    // that never renews it, whose answers are not to be kept.
    uint64_t ChangeStamp() const { return _change_stamp; }

protected:
    void Changed()
    {
        static std::atomic<uint64_t> last{0};
        _change_stamp = last.fetch_add(1, std::memory_order_relaxed) + 1;
    }

private:
    uint64_t _change_stamp = 0;
};
