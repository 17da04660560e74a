/*
 * Converts between window pixels, surface pixels and board axis units, and keeps the view's zoom
 * and origin within limits. UpdateBasicParam derives the axis-unit sizes from the window and clip
 * sizes, and UpdateCoordAxis fits scale and origin to them, so after a size change the first must
 * run before the second. The conversions read the shared _axis_per_pixel and _scale_param without
 * changing them. A new clip ratio starts the view afresh, while a window resize tries to keep the
 * visible extent.
 */
#include "sketchpad/sketchpadaxispolicy.h"

#include <Common/log.h>

#include <algorithm>
#include <cmath>

namespace {
Rect3D CentredRect(const Size3D& size)
{
    return Rect3D(-size.width / 2, -size.height / 2, size.width / 2, size.height / 2);
}
} // namespace

CSketchpadAxisPolicy::CSketchpadAxisPolicy()
{
    // Without this _axis_per_pixel would stay 0, and the axis-to-pixel conversions divide by it.
    UpdateBasicParam();
}

void CSketchpadAxisPolicy::UpdateBasicParam()
{
    const float w = static_cast<float>(static_cast<uint32_t>(_wnd_width));
    const float h = static_cast<float>(static_cast<uint32_t>(_wnd_height));
    const float ratio = w / h;
    // The smaller ratio fits the whole clip into the window: a 1000 by 1000 clip in a 960 by 540
    // window gives m = 0.54 and a fitted size of 540 by 540.
    const float m = std::min(h / _clip_size.height, w / _clip_size.width);
    const Size3D fitted(m * _clip_size.width, m * _clip_size.height);
    // c is the height of the smallest box of the window's shape that holds the fitted clip, here
    // max(540 / 1.778, 540) = 540.
    const float c = std::max(fitted.width / ratio, fitted.height / 1.0f);
    _wnd_box = Size3D(c * ratio, c);
    _axis_box = Size3D(static_cast<float>(GetAxisWidth()) / _wnd_box.width,
                       static_cast<float>(GetAxisHeight()) / _wnd_box.height);
    // This comes down to one over the window height, 1/540 by default, so the world measures 1.778
    // by 1.
    _axis_per_pixel = ratio / _wnd_box.width;
    _proto_conv_factor = Size3D(ratio, 1.0f);
    _world_size_byworldaxis = Size3D(w * _axis_per_pixel, h * _axis_per_pixel);
    _clip_size_byworldaxis = Size3D(fitted.width * _axis_per_pixel, fitted.height * _axis_per_pixel);
    Changed();
    Util::Log::Info(L"CSketchpadAxisPolicy::UpdateBasicParam",
                    L"_world_size_byworldaxis(%.f, %.f), _clip_size_byworldaxis(%.f, %.f), _proto_conv_factor(%.f, %.f)",
                    _world_size_byworldaxis.width, _world_size_byworldaxis.height, _clip_size_byworldaxis.width,
                    _clip_size_byworldaxis.height, _proto_conv_factor.width, _proto_conv_factor.height);
}

void CSketchpadAxisPolicy::ResetScaleParam()
{
    float factor = 1.0f;
    if (_word_mode) {
        // The page is to fill 85% of the window's width: a page 1 unit wide in a world 1.778 wide
        // gives 1.511. A factor below 1 is raised later by UpdateCoordAxis.
        factor = _world_size_byworldaxis.width * 0.85f / _clip_size_byworldaxis.width;
        Util::Log::Info(L"CSketchpadAxisPolicy::ResetScaleParam", L"word_mode scale_factor: %.4f", factor);
    } else {
        Util::Log::Info(L"CSketchpadAxisPolicy::ResetScaleParam", L"non-word_mode scale_factor: %.4f", factor);
    }
    // Two passes are needed because _scroll_rect depends on the scale. The first settles the scale
    // and the rectangle, the second moves the origin to its left top corner, so a zoomed page
    // opens at its start.
    ScaleParam param = _scale_param;
    param.scale = factor;
    UpdateCoordAxis(param);
    param = _scale_param;
    param.origin.x = _scroll_rect.left;
    param.origin.y = _scroll_rect.top;
    UpdateCoordAxis(param);
}

void CSketchpadAxisPolicy::UpdateCoordAxis(const ScaleParam& param)
{
    _scale_param = param;
    ScaleParam& p = _scale_param;
    // The maximum is the policy's own, whatever the caller passed. A minimum above it falls back
    // to 1, so the range is not empty.
    if (p.min_scale < 1.0f)
        p.min_scale = 1.0f;
    p.max_scale = _max_scale;
    if (p.min_scale > p.max_scale)
        p.min_scale = 1.0f;
    if (p.scale < p.min_scale)
        p.scale = p.min_scale;
    else if (p.scale > p.max_scale)
        p.scale = p.max_scale;
    // At scale 1 the whole clip is in view and there is nothing to pan; the margin absorbs float
    // rounding.
    if (p.scale < 1.00001f)
        p.origin = Point3D(0, 0, 0);
    const Size3D visible(_world_size_byworldaxis.width / p.scale, _world_size_byworldaxis.height / p.scale);
    // This is where the view centre may go: the clip shrunk by half the view on each side. For a
    // clip and world of 1.778 by 1 at scale 2, x may run from -0.444 to 0.444 and y from -0.25 to
    // 0.25.
    _scroll_rect = CentredRect(_clip_size_byworldaxis);
    _scroll_rect.left += visible.width / 2;
    _scroll_rect.right -= visible.width / 2;
    _scroll_rect.top += visible.height / 2;
    _scroll_rect.bottom -= visible.height / 2;
    // Where the view is larger than the clip the edges cross, and that direction is pinned to the
    // centre.
    if (_scroll_rect.left > _scroll_rect.right)
        _scroll_rect.left = _scroll_rect.right = 0;
    if (_scroll_rect.top > _scroll_rect.bottom)
        _scroll_rect.top = _scroll_rect.bottom = 0;
    p.horz_lower = _scroll_rect.left;
    p.horz_upper = _scroll_rect.right;
    p.vert_lower = _scroll_rect.top;
    p.vert_upper = _scroll_rect.bottom;
    if (p.horz_lower > p.origin.x)
        p.origin.x = p.horz_lower;
    else if (p.origin.x > p.horz_upper)
        p.origin.x = p.horz_upper;
    if (p.vert_lower > p.origin.y)
        p.origin.y = p.vert_lower;
    else if (p.origin.y > p.vert_upper)
        p.origin.y = p.vert_upper;
    Changed();
    Util::Log::Info(L"CSketchpadAxisPolicy", L"UpdateCoordAxis, scale_rate_current: %.4f, origin(%.4f, %.4f)",
                    p.scale, p.origin.x, p.origin.y);
}

void CSketchpadAxisPolicy::Resize(const int32_t& width, const int32_t& height)
{
    // Negative sizes are refused too: the stored size is later cast to unsigned, which would make
    // -1 a huge width.
    if (width <= 0 || height <= 0) {
        Util::Log::Error(L"CSketchpadAxisPolicy::Resize", L"size ignored: width=%d, height=%d", width, height);
        return;
    }
    // Must be taken before UpdateBasicParam overwrites the world size.
    const Size3D old_visible(_world_size_byworldaxis.width / _scale_param.scale,
                             _world_size_byworldaxis.height / _scale_param.scale);
    _wnd_width = width;
    _wnd_height = height;
    if (_first_resize) {
        UpdateBasicParam();
        _first_resize = 0;
        return;
    }
    UpdateBasicParam();
    // The larger share is used so that the old extent, in axis units, fits both ways. From 960 by
    // 540 at scale 2 to 540 by 540, the old view of 0.889 by 0.5 in a world of 1 by 1 gives c =
    // 0.889 and scale 1.125.
    const float c = std::max(old_visible.width / _world_size_byworldaxis.width,
                             old_visible.height / _world_size_byworldaxis.height);
    ScaleParam param = _scale_param;
    param.scale = c > 0 ? 1.0f / c : 1.0f;
    UpdateCoordAxis(param);
}

Size3D CSketchpadAxisPolicy::PixelSizeToAxis(const SIZE& size)
{
    const float f = _axis_per_pixel / _scale_param.scale;
    return Size3D(static_cast<float>(size.cx) * f, static_cast<float>(size.cy) * f);
}

Point3D CSketchpadAxisPolicy::PixelPointToAxis(const POINT& point)
{
    const float hw = static_cast<float>(static_cast<uint32_t>(_wnd_width)) / 2.0f;
    const float hh = static_cast<float>(static_cast<uint32_t>(_wnd_height)) / 2.0f;
    const float f = _axis_per_pixel / _scale_param.scale;
    // Pixels count from the window's corner and axis units from the board's centre. Pixel x 960 in
    // a 960 by 540 window at scale 2 and origin 0 is (960 - 480) / 540 / 2 = 0.444.
    return Point3D((static_cast<float>(point.x) - hw) * f + _scale_param.origin.x,
                   (static_cast<float>(point.y) - hh) * f + _scale_param.origin.y, 0.0f);
}

Rect3D CSketchpadAxisPolicy::PixelRectToAxis(const RECT& rect)
{
    const Point3D lt = PixelPointToAxis(POINT{rect.left, rect.top});
    const Point3D rb = PixelPointToAxis(POINT{rect.right, rect.bottom});
    return Rect3D(lt.x, lt.y, rb.x, rb.y, 0.0f);
}

SIZE CSketchpadAxisPolicy::AxisSizeToPixel(const Size3D& size)
{
    const float g = _scale_param.scale / _axis_per_pixel;
    // The cast drops the fraction, so a trip to pixels and back can lose part of a pixel.
    return SIZE{static_cast<LONG>(size.width * g), static_cast<LONG>(size.height * g)};
}

POINT CSketchpadAxisPolicy::AxisPointToPixel(const Point3D& point)
{
    const float hw = static_cast<float>(static_cast<uint32_t>(_wnd_width)) / 2.0f;
    const float hh = static_cast<float>(static_cast<uint32_t>(_wnd_height)) / 2.0f;
    const float g = _scale_param.scale / _axis_per_pixel;
    return POINT{static_cast<LONG>((point.x - _scale_param.origin.x) * g + hw),
                 static_cast<LONG>((point.y - _scale_param.origin.y) * g + hh)};
}

RECT CSketchpadAxisPolicy::AxisRectToPixel(const Rect3D& rect)
{
    const POINT lt = AxisPointToPixel(Point3D(rect.left, rect.top));
    const POINT rb = AxisPointToPixel(Point3D(rect.right, rect.bottom));
    return RECT{lt.x, lt.y, rb.x, rb.y};
}

Size3D CSketchpadAxisPolicy::AxisSizeToSurface(const Size3D& size, const float& k)
{
    return Size3D(k * size.width / _axis_per_pixel, k * size.height / _axis_per_pixel);
}

Point3D CSketchpadAxisPolicy::AxisPointToSurface(const Point3D& point, const float& k)
{
    const float hw = static_cast<float>(static_cast<uint32_t>(_wnd_width)) / 2.0f;
    const float hh = static_cast<float>(static_cast<uint32_t>(_wnd_height)) / 2.0f;
    // The origin is taken off but the scale is left out, so the view centre lands in the middle of
    // the surface at any zoom.
    return Point3D(k * (point.x - _scale_param.origin.x) / _axis_per_pixel + k * hw,
                   k * (point.y - _scale_param.origin.y) / _axis_per_pixel + k * hh, 0.0f);
}

Rect3D CSketchpadAxisPolicy::AxisRectToSurface(const Rect3D& rect, const float& k)
{
    const Point3D lt = AxisPointToSurface(Point3D(rect.left, rect.top), k);
    const Point3D rb = AxisPointToSurface(Point3D(rect.right, rect.bottom), k);
    return Rect3D(lt.x, lt.y, rb.x, rb.y, 0.0f);
}

float CSketchpadAxisPolicy::AxisWidthValueToAxis(const AxisWidthValue& value, const float&)
{
    // A ps of 0 means the value is used as it is, and keeps 0 out of the division. Otherwise it is
    // a share of the axis width: 5 with ps 1000 and a width of 2000 gives 10.
    if (value.ps == 0)
        return value.value;
    return value.value / static_cast<float>(value.ps) * static_cast<float>(GetAxisWidth());
}

float CSketchpadAxisPolicy::PixelRationalToAxis(const PixelRational& value, const float& k)
{
    return pixel_rescale2(value, _wnd_box.width) * k;
}

Rect3D CSketchpadAxisPolicy::SurfaceRectToAxis(const Rect3D& rect, const float& k)
{
    // k must not be 0. Neither the half window nor the origin enters here, so results are measured
    // from the surface's corner.
    const float f = _axis_per_pixel / _scale_param.scale / k;
    return Rect3D(rect.left * f, rect.top * f, rect.right * f, rect.bottom * f, 0.0f);
}

Size3D CSketchpadAxisPolicy::SurfaceSizeToAxis(const Size3D& size, const float& k)
{
    const float f = _axis_per_pixel / _scale_param.scale / k;
    return Size3D(size.width * f, size.height * f);
}

Point3D CSketchpadAxisPolicy::SurfacePointToAxis(const Point3D& point, const float& k)
{
    const float f = _axis_per_pixel / _scale_param.scale / k;
    return Point3D(point.x * f, point.y * f, 0.0f);
}

Rect3D CSketchpadAxisPolicy::GetClipRect()
{
    return CentredRect(_clip_size_byworldaxis);
}

Rect3D CSketchpadAxisPolicy::GetAxisRect(const int32_t& kind)
{
    switch (kind) {
    case 0:
        return CentredRect(_world_size_byworldaxis);
    case 1: {
        const Size3D visible(_world_size_byworldaxis.width / _scale_param.scale,
                             _world_size_byworldaxis.height / _scale_param.scale);
        Rect3D r = CentredRect(visible);
        r.Offset(_scale_param.origin.x, _scale_param.origin.y);
        return r;
    }
    case 2:
        return CentredRect(_proto_conv_factor);
    case 3:
        return CentredRect(_axis_box);
    case 4:
        return CentredRect(_wnd_box);
    default:
        return Rect3D();
    }
}

Size3D CSketchpadAxisPolicy::GetAxisPerPixel()
{
    return Size3D(_axis_per_pixel, _axis_per_pixel, 0.0f);
}

void CSketchpadAxisPolicy::SetClipRatio(int32_t word_mode, float clip_width, float clip_height)
{
    // Set back first, so that an earlier large clip does not leave its higher limit behind.
    _max_scale = 6.0f;
    _word_mode = word_mode;
    if (IsFloatNA(clip_width) || IsFloatNA(clip_height) || clip_width < 1e-5f || clip_height < 1e-5f) {
        // The axis size, or the window before any axis size is known.
        const uint32_t aw = GetAxisWidth(), ah = GetAxisHeight();
        _clip_size = aw && ah ? Size3D(static_cast<float>(aw), static_cast<float>(ah))
                              : Size3D(static_cast<float>(_wnd_width), static_cast<float>(_wnd_height));
    } else {
        _clip_size = Size3D(clip_width, clip_height);
        // Clips over 6144 in either direction may be zoomed further: 8192 allows a scale of 8.
        _max_scale = std::max({_max_scale, clip_width / 1024.0f, clip_height / 1024.0f});
    }
    UpdateBasicParam();
    ResetScaleParam();
}

void CSketchpadAxisPolicy::SetScaleParam(const ScaleParam& param)
{
    // A scale of about 0 asks for a reset; other values, negative ones too, are clamped by
    // UpdateCoordAxis.
    if (std::fabs(param.scale) < 1e-5f) {
        UpdateBasicParam();
        ResetScaleParam();
        return;
    }
    UpdateCoordAxis(param);
}

int CSketchpadAxisPolicy::GetScaleParam(ScaleParam& param)
{
    // These are the values after clamping, with the current scroll limits, and can differ from
    // those passed to SetScaleParam.
    param = _scale_param;
    return 1;
}
