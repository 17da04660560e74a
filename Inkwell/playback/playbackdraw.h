#pragma once
// What the movie and the music panel share: their colours, the zoom of the
// drawing context, box helpers, and the geometry of a seek bar and of a
// volume popup (30 × 150 px with a 110 px track between 20 px margins).

#include <Common/xdata/geometry.h>

#include <cstdint>

class CGraphContext;

namespace playbackdraw {

constexpr uint32_t kBlack = 0x000000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlue = 0x6C8BEEFFu;      // played part, filled volume
constexpr uint32_t kTrackRest = 0xFFFFFF66u; // the rest of a track
constexpr uint32_t kPopup = 0x2E2E30FFu;     // volume popup (and the music panel)
constexpr uint32_t kFit = 1;
constexpr uint32_t kStretch = 3;
constexpr float kEps = 1e-5f;

// The context's zoom scale (1 when it has none).
float ZoomScale(CGraphContext* context);
Rect3D BoxAt(float left, float top, float width, float height);
Rect3D CentredBox(float cx, float cy, float width, float height);
// A rectangle filled with a colour and a corner radius; nothing when empty.
void FillBox(CGraphContext* context, const Rect3D& r, const uint32_t& colour, const float& radius = 0.0f);

// The position under x on a bar narrowed by half the knob at both ends; false
// without a duration or for a bar not wider than the knob.
bool PositionOnBar(const Rect3D& bar, const float& knob, const int64_t& duration, const float& x, int64_t& position);
// The popup next to a volume button: above it when bound_top leaves room.
Rect3D VolumePopupRect(const Rect3D& button, const float& px, const float& bound_top);
// 0..100 from y on the popup's track; false above or below it.
bool VolumeOnPopup(const Rect3D& popup, const float& px, const float& y, float& volume);
// The popup, its pointer towards the button, the track filled to volume and
// the knob where the two parts meet.
void DrawVolumePopup(CGraphContext* context, const Rect3D& popup, const Rect3D& button, const float& px,
                     const uint16_t& volume, const float& corner, const float& knob);

} // namespace playbackdraw
