#pragma once
// The board's coordinate policy. One axis unit is the window height at scale
// 1; axis (0, 0) is the centre of the page clip and of the world. The drawing
// surface holds the world at scale 1 around the view centre; presenting crops
// the visible view out of it.

#include "graphics/axispolicybase.h"

class CSketchpadAxisPolicy final : public CAxisPolicyBase {
public:
    CSketchpadAxisPolicy();

    // A size of 0 keeps the previous size: nothing is ever divided by it.
    void Resize(const int32_t& width, const int32_t& height) override;
    Size3D PixelSizeToAxis(const SIZE& size) override;
    Rect3D PixelRectToAxis(const RECT& rect) override;
    Point3D PixelPointToAxis(const POINT& point) override;
    SIZE AxisSizeToPixel(const Size3D& size) override;
    RECT AxisRectToPixel(const Rect3D& rect) override;
    POINT AxisPointToPixel(const Point3D& point) override;
    Size3D AxisSizeToSurface(const Size3D& size, const float& k) override;
    Rect3D AxisRectToSurface(const Rect3D& rect, const float& k) override;
    Point3D AxisPointToSurface(const Point3D& point, const float& k) override;
    float AxisWidthValueToAxis(const AxisWidthValue& value, const float& k) override;
    float PixelRationalToAxis(const PixelRational& value, const float& k) override;
    Rect3D SurfaceRectToAxis(const Rect3D& rect, const float& k) override;
    Size3D SurfaceSizeToAxis(const Size3D& size, const float& k) override;
    Point3D SurfacePointToAxis(const Point3D& point, const float& k) override;
    Rect3D GetClipRect() override;
    Rect3D GetAxisRect(const int32_t& kind) override;
    Size3D GetAxisPerPixel() override;
    void SetClipRatio(int32_t word_mode, float clip_width, float clip_height) override;
    void SetScaleParam(const ScaleParam& param) override;
    int GetScaleParam(ScaleParam& param) override;

private:
    void UpdateBasicParam();
    void ResetScaleParam();
    void UpdateCoordAxis(const ScaleParam& param);

    int32_t _wnd_width = 960;
    int32_t _wnd_height = 540;
    Size3D _clip_size{960.0f, 540.0f};
    int32_t _word_mode = 0;
    Size3D _proto_conv_factor;
    Size3D _world_size_byworldaxis;
    Size3D _wnd_box;
    Size3D _axis_box;
    Size3D _clip_size_byworldaxis;
    float _axis_per_pixel = 0.0f;
    float _max_scale = 6.0f;
    Rect3D _scroll_rect;
    ScaleParam _scale_param;
    int32_t _first_resize = 1;
};
