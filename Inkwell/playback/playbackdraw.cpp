/*
 * Turns mouse points into playback positions and volumes, and draws filled boxes and the volume
 * popup, with free functions that keep no state between calls. VolumePopupRect makes the rectangle
 * that VolumeOnPopup and DrawVolumePopup then read, so all three need the same px factor for the
 * track to be hit where it is drawn.
 */
#include "playback/playbackdraw.h"

#include "graphics/axispolicybase.h"
#include "graphics/graphcontext.h"

#include <algorithm>

namespace playbackdraw {

namespace {
constexpr float kPopupWidthPx = 30.0f;
constexpr float kPopupHeightPx = 150.0f;
constexpr float kTrackMarginPx = 20.0f;
constexpr float kTrackPx = kPopupHeightPx - 2 * kTrackMarginPx;
} // namespace

float ZoomScale(CGraphContext* context)
{
    ScaleParam sp;
    context->GetScaleParam(sp);
    return sp.scale > kEps ? sp.scale : 1.0f;
}

Rect3D BoxAt(float left, float top, float width, float height) { return Rect3D(left, top, left + width, top + height); }

Rect3D CentredBox(float cx, float cy, float width, float height)
{
    return Rect3D(cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2);
}

void FillBox(CGraphContext* context, const Rect3D& r, const uint32_t& colour, const float& radius)
{
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    context->FillRoundRect2(1, Point3D((r.left + r.right) / 2, (r.top + r.bottom) / 2), Size3D(r.Width(), r.Height()),
                           0.0f, radius, colour, nullptr);
}

bool PositionOnBar(const Rect3D& bar, const float& knob, const int64_t& duration, const float& x, int64_t& position)
{
    if (duration <= 0 || bar.Width() <= knob)
        return false;
    // The knob's centre travels only between these two ends. With a bar from 0 to 214, a knob of
    // 14 and 60000 ms, x = 107 lies halfway between 7 and 207 and gives 30000. The width check
    // above keeps the divisor positive.
    const float left = bar.left + knob / 2, right = bar.right - knob / 2;
    const float at = std::min(std::max(x, left), right);
    position = static_cast<int64_t>(static_cast<double>(at - left) * static_cast<double>(duration) /
                                    static_cast<double>(right - left));
    return true;
}

Rect3D VolumePopupRect(const Rect3D& button, const float& px, const float& bound_top)
{
    const float cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    // Above the button the popup spans cy - 170 to cy - 20 and needs 20 px more free over it;
    // otherwise it spans cy + 40 to cy + 190.
    const float top = bound_top <= cy - 190 * px ? cy - 170 * px : cy + 40 * px;
    return BoxAt(cx - kPopupWidthPx / 2 * px, top, kPopupWidthPx * px, kPopupHeightPx * px);
}

bool VolumeOnPopup(const Rect3D& popup, const float& px, const float& y, float& volume)
{
    const float top = popup.top + kTrackMarginPx * px, bottom = popup.bottom - kTrackMarginPx * px;
    if (y < top || y > bottom)
        return false;
    // With px = 1 and a popup from 100 to 250 the track runs from 120 to 230, so y = 175 gives 55
    // * 100 / 110 = 50.
    volume = (bottom - y) * 100.0f / (kTrackPx * px);
    return true;
}

void DrawVolumePopup(CGraphContext* context, const Rect3D& popup, const Rect3D& button, const float& px,
                     const uint16_t& volume, const float& corner, const float& knob)
{
    const float cx = (popup.left + popup.right) / 2;
    FillBox(context, popup, kPopup, corner);
    const bool button_below = (button.top + button.bottom) / 2 > popup.bottom;
    // A square turned by 45 degrees and centred on the popup's edge, so only its outer half stands
    // out as the pointer.
    context->FillRoundRect2(1, Point3D(cx, button_below ? popup.bottom : popup.top), Size3D(9 * px, 9 * px),
                           0.7853982f, 2 * px, kPopup, nullptr);
    const float top = popup.top + kTrackMarginPx * px, track = kTrackPx * px;
    const float filled = static_cast<float>(volume) * track / 100.0f;
    FillBox(context, Rect3D(cx - 2 * px, top, cx + 2 * px, top + track - filled), kTrackRest, 2 * px);
    FillBox(context, Rect3D(cx - 2 * px, top + track - filled, cx + 2 * px, top + track), kBlue, 2 * px);
    context->FillRoundRect2(1, Point3D(cx, top + track - filled), Size3D(knob, knob), 0.0f, knob / 2, kWhite, nullptr);
}

} // namespace playbackdraw
