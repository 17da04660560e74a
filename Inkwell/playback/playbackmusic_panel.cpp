// The music panel: geometry in screen pixels (u: the board size of one pixel
// at the current zoom), the input codes of a point, and the drawing.

#include "playback/playbackmusic.h"

#include "graphics/geometryfuncs.h"
#include "playback/playbackdraw.h"
#include "graphics/graphcontext.h"
#include "sketchpad/threadcontext.h"

#include <algorithm>
#include <cmath>

namespace {
// UpdateLayout, HitTest and DrawList each derive the list's geometry from this height: one heading
// row plus one row per item. A row height changed in just one of them would shift clicks off the
// drawn rows.
constexpr float kRowPx = 42.0f;
constexpr float kBandPx = 38.0f;
// The drawn bar and the seek hit test take the same knob width, so that a point on the bar and the
// fill under it use one scale.
constexpr float kSeekKnobPx = 12.0f;
constexpr uint32_t kDim = 0xFFFFFF80u;
constexpr uint32_t kCurrentText = 0x7F9EFFFFu;
constexpr uint32_t kCurrentRow = 0xFFFFFF1Au;

using namespace playbackdraw;

constexpr uint32_t kPanel = kPopup;
constexpr uint32_t kOutline = kBlack;
constexpr uint32_t kRest = kTrackRest;

Rect3D Box(float left, float top, float width, float height) { return BoxAt(left, top, width, height); }
Rect3D CentredOn(float cx, float cy, float width, float height) { return CentredBox(cx, cy, width, height); }
float Scale(CGraphContext* context) { return ZoomScale(context); }
void FillRect(CGraphContext* context, const Rect3D& r, const uint32_t& colour, const float& radius = 0.0f)
{
    FillBox(context, r, colour, radius);
}

// Minutes are reduced modulo the hour in both forms, so 3725 s gives "01:02:05" with hours and
// "02:05" without. The caller keeps seconds below 360000, which holds the hours to two digits.
std::wstring Clock(int64_t seconds, bool hours)
{
    wchar_t text[32];
    if (hours)
        swprintf(text, 32, L"%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>((seconds % 3600) / 60),
                 static_cast<int>(seconds % 60));
    else
        swprintf(text, 32, L"%02d:%02d", static_cast<int>((seconds % 3600) / 60), static_cast<int>(seconds % 60));
    return text;
}
} // namespace

// Both times share one format, chosen by the duration alone, so that the two halves match: 65000
// ms of 3725000 ms with kind 3 gives "00:01:05/01:02:05".
std::wstring FormatPlayTime(const int64_t& position_ms, const int64_t& duration_ms, const int& kind)
{
    const int64_t position = (position_ms / 1000) % 360000;
    const int64_t duration = (duration_ms / 1000) % 360000;
    // Taken from the unwrapped duration: one of exactly 100 hours wraps to 0 above but still shows
    // as "00:00:00", not "00:00".
    const bool hours = duration_ms / 1000 >= 3600;
    switch (kind) {
    case 1:
        return Clock(position, hours);
    case 2:
        return Clock(duration, hours);
    default:
        return Clock(position, hours) + L"/" + Clock(duration, hours);
    }
}

// Lengths given in pixels are multiplied by this to get board sizes, which keeps the panel the
// same size on screen at any zoom. It is 0 without a drawing context, so callers that need a real
// size check the context first.
float CPlaybackMusic::PixelUnit()
{
    CGraphContext* context = GetCurGraphContext();
    return context ? context->GetUnitSize().width / Scale(context) : 0.0f;
}

// The part of the page that is really visible: the axis rectangle cut down to the clip rectangle.
// UpdateLayout keeps the panel inside it.
Rect3D CPlaybackMusic::ViewRect()
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return Rect3D();
    Rect3D v = context->GetAxisRect(1);
    Intersect(v, context->GetClipRect());
    return v;
}

// Rebuilds the panel rectangle and the region map that hit testing and drawing both read. The
// top-left corner survives from one layout to the next, while the size is computed anew from the
// owner state, the expanded flag and the item count.
int CPlaybackMusic::UpdateLayout()
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return 0;
    // This also drops the volume popup's region, which is not put back below, so a new layout
    // closes an open popup.
    _regions.clear();
    auto current = GetCurRelay();
    if (!current)
        return 0;
    const Rect3D v = ViewRect();
    const float u = PixelUnit();
    const bool owner = IsCurrentOwner();
    float width = 248 * u, height = 60 * u;
    if (owner) {
        width = 415 * u;
        height = 104 * u;
        // The extra row is the list heading: three items give 104 + 42 * 4 = 272 px.
        if (_list_expanded)
            height += kRowPx * u * static_cast<float>(_relays.size() + 1);
    } else if (current->GetPlayerState() == PSE_NONE) {
        // With nothing playing or paused, others see no panel. The emptied rectangle also forgets
        // the position, so the next visible layout starts again at the top right of the view.
        _rt = Rect3D();
        return 1;
    }
    // Only an empty rectangle gets the default place; otherwise the panel stays where it was and
    // grows or shrinks to the right and downwards.
    if (_rt.IsEmpty()) {
        _rt.left = v.right - width;
        _rt.top = v.top;
    }
    _rt.right = _rt.left + width;
    _rt.bottom = _rt.top + height;
    // Moves the panel back into view without resizing it. With u = 1, a view ending at 1000 and a
    // 415 wide panel at 900, the right edge is 1315, so it shifts by -315 to 585.
    if (v.left > _rt.left)
        _rt.Offset(v.left - _rt.left, 0.0f);
    else if (_rt.right > v.right)
        _rt.Offset(v.right - _rt.right, 0.0f);
    if (v.top > _rt.top)
        _rt.Offset(0.0f, v.top - _rt.top);
    else if (_rt.bottom > v.bottom)
        _rt.Offset(0.0f, v.bottom - _rt.bottom);
    // The small panel has no controls, so its region map stays empty and HitTest treats the whole
    // rectangle as one area.
    if (!owner)
        return 1;

    // The header band.
    const float band_centre = _rt.top + kBandPx * u / 2;
    const Rect3D header = CentredOn(_rt.left + 12 * u + 10 * u, band_centre, 20 * u, 20 * u);
    const Rect3D close = CentredOn(_rt.right - 12 * u - 10 * u, band_centre, 20 * u, 20 * u);
    float title_height = 0.0f;
    const std::wstring& title = current->GetTitle();
    // The title box is as high as the measured text, centred in the band. If the title is empty or
    // measuring fails, the height stays 0 and DrawTextIn later skips the text.
    if (!title.empty()) {
        AxisWidthValue fs(0.0f, 0);
        Size3D size;
        const float unit = context->GetUnitSize().width;
        if (context->MeasureText(title.c_str(), 4, nullptr, 0.4f * kBandPx * unit, fs) >= 0 &&
            context->MetricsText(title.c_str(), 4, nullptr, fs, size) >= 0)
            title_height = size.height / Scale(context);
    }
    const Rect3D title_box(header.right + 5 * u, band_centre - title_height / 2, close.left - 5 * u,
                           band_centre + title_height / 2);
    // The controls.
    const float cx = (_rt.left + _rt.right) / 2;
    // The buttons are chained outwards from the play button with gaps of 13 px. From the panel's
    // centre, previous and next lie at -48 and +48 px, volume at +89 and the no-device button at
    // +130.
    const Rect3D play = Box(cx - 21 * u, _rt.top + 42 * u, 42 * u, 42 * u);
    const float cy = (play.top + play.bottom) / 2;
    const Rect3D prev = CentredOn(play.left - 13 * u - 14 * u, cy, 28 * u, 28 * u);
    const Rect3D next = CentredOn(play.right + 13 * u + 14 * u, cy, 28 * u, 28 * u);
    const Rect3D volume = CentredOn(next.right + 13 * u + 14 * u, cy, 28 * u, 28 * u);
    const Rect3D no_device = CentredOn(volume.right + 13 * u + 14 * u, cy, 28 * u, 28 * u);
    // Measured from the fixed 104 px of the control part, not from the panel's bottom, which moves
    // down when the list is expanded.
    const Rect3D seek(_rt.left, _rt.top + 104 * u - 8 * u, _rt.right, _rt.top + 104 * u);
    Size3D time;
    {
        // The position does not matter for the sample: the duration alone decides whether hours
        // appear, so each position gives a text with the same number of characters.
        const std::wstring sample = FormatPlayTime(0, current->GetDuration(), 3);
        AxisWidthValue fs(0.0f, 0);
        const float unit = context->GetUnitSize().width;
        if (context->MeasureText(sample.c_str(), 4, nullptr, 16 * unit, fs) >= 0 &&
            context->MetricsText(sample.c_str(), 4, nullptr, fs, time) >= 0)
            time = Size3D(time.width / Scale(context), time.height / Scale(context));
    }
    const Rect3D time_box(seek.left + 12 * u, seek.top - 6 * u - time.height, seek.left + 12 * u + time.width,
                          seek.top - 6 * u);
    const Rect3D list = Box(_rt.right - 12 * u - 20 * u, seek.top - 10 * u - 20 * u, 20 * u, 20 * u);

    _regions[MUR_HEADER] = header;
    _regions[MUR_TITLE] = title_box;
    _regions[MUR_CLOSE] = close;
    _regions[MUR_TIME] = time_box;
    _regions[MUR_PREV] = prev;
    _regions[MUR_PLAY] = play;
    _regions[MUR_NEXT] = next;
    _regions[MUR_VOLUME] = volume;
    _regions[MUR_SEEK] = seek;
    _regions[MUR_LIST] = list;
    const uint16_t flags = current->GetMetaFlags();
    // Both bits are needed: flags of 5 create the button, 4 alone does not. Without the map entry
    // the button is neither drawn nor hit.
    if ((flags & 1) && (flags & 4) && !no_device.IsEmpty())
        _regions[MUR_NO_DEVICE] = no_device;
    return 1;
}

// Tests run from the topmost and smallest areas to the largest, and the first match wins. A point
// in the panel that meets no control still returns MIC_PANEL, so the panel takes it instead of
// what lies beneath.
bool CPlaybackMusic::HitTest(const uint32_t&, const Point3D& point, ElemActiveDesc& desc)
{
    auto current = GetCurRelay();
    if (!current)
        return false;
    const bool owner = IsCurrentOwner();
    if (!owner && current->GetPlayerState() == PSE_NONE)
        return false;
    // Tested before the panel rectangle because the popup is drawn last, over the panel, and a
    // point in it counts even where it reaches outside the panel.
    auto popup = _regions.find(MUR_VOLUME_POPUP);
    if (popup != _regions.end() && IsInRect(point, popup->second))
        return MakeActiveDesc(desc, MIC_VOLUME_POPUP, point);
    if (!IsInRect(point, _rt))
        return false;
    if (!owner)
        return MakeActiveDesc(desc, MIC_PANEL, point);
    for (const auto& region : _regions) {
        if (!IsInRect(point, region.second))
            continue;
        switch (region.first) {
        case MUR_CLOSE:
            return MakeActiveDesc(desc, MIC_CLOSE, point);
        case MUR_PREV:
            return MakeActiveDesc(desc, MIC_PREV, point);
        case MUR_PLAY:
            return MakeActiveDesc(desc, MIC_PLAY, point);
        case MUR_NEXT:
            return MakeActiveDesc(desc, MIC_NEXT, point);
        case MUR_VOLUME:
            // While the popup is open its button returns the popup's own code, so the two act as
            // one area.
            return MakeActiveDesc(desc, popup != _regions.end() ? MIC_VOLUME_POPUP : MIC_VOLUME, point);
        case MUR_SEEK:
            return MakeActiveDesc(desc, MIC_SEEK, point);
        case MUR_LIST:
            return MakeActiveDesc(desc, MIC_LIST, point);
        case MUR_NO_DEVICE:
            return MakeActiveDesc(desc, MIC_NO_DEVICE, point);
        default:
            // Header, title and time have no code of their own. This leaves just the switch; the
            // search goes on and can end in MIC_PANEL.
            break;
        }
    }
    if (_list_expanded && GetCurGraphContext()) {
        const float u = PixelUnit();
        const float row = kRowPx * u;
        // Counted up from the bottom edge, as in DrawList: with three items and u = 1, 272 - 42 *
        // 4 = 104, right below the controls.
        const float list_top = _rt.bottom - row * static_cast<float>(_relays.size() + 1);
        const Rect3D add = CentredOn(_rt.right - 12 * u - 10 * u, list_top + row / 2, 20 * u, 20 * u);
        // The item limit is not checked here; it only changes the picture DrawList shows for this
        // button.
        if (IsInRect(point, add))
            return MakeActiveDesc(desc, MIC_ADD, point);
        // The index follows the map's order, as the drawn rows do, so a code names a place in the
        // list, not an item, and goes stale when the list changes. The code bases lie 200 apart,
        // so they stay distinct for indices 0 to 199; deleting the third row is 302.
        int32_t i = 0;
        for (const auto& relay : _relays) {
            const Rect3D r(_rt.left, list_top + row * static_cast<float>(i + 1), _rt.right,
                           list_top + row * static_cast<float>(i + 2));
            const float rcy = (r.top + r.bottom) / 2;
            const Rect3D del = CentredOn(r.right - 12 * u - 6 * u, rcy, 12 * u, 12 * u);
            if (IsInRect(point, del))
                return MakeActiveDesc(desc, MIC_ROW_DELETE + i, point);
            // A playing row has no play area, so the same point falls through to the row itself.
            // Otherwise the area spans 54 to 34 px from the right edge, left of the delete area at
            // 24 to 12 px.
            if (relay.second->GetPlayerState() != PSE_PLAYING) {
                const Rect3D play = CentredOn(del.left - 10 * u - 10 * u, rcy, 20 * u, 20 * u);
                if (IsInRect(point, play))
                    return MakeActiveDesc(desc, MIC_ROW_PLAY + i, point);
            }
            if (IsInRect(point, r))
                return MakeActiveDesc(desc, MIC_ROW + i, point);
            ++i;
        }
    }
    return MakeActiveDesc(desc, MIC_PANEL, point);
}

// The popup counts as open while its region is in the map. Without a context the pixel unit would
// be 0 and the popup could not be measured, so that case is refused as well.
bool CPlaybackMusic::VolumeFromPoint(const Point3D& point, float& volume)
{
    auto popup = _regions.find(MUR_VOLUME_POPUP);
    if (popup == _regions.end() || popup->second.IsEmpty() || !GetCurGraphContext())
        return false;
    return VolumeOnPopup(popup->second, PixelUnit(), point.y, volume);
}

bool CPlaybackMusic::SeekPositionFromPoint(const Point3D& point, int64_t& position)
{
    auto current = GetCurRelay();
    auto bar = _regions.find(MUR_SEEK);
    // An unknown or zero duration gives the bar no scale, so no position can be derived from a
    // point on it.
    if (!current || bar == _regions.end() || current->GetDuration() <= 0)
        return false;
    return PositionOnBar(bar->second, kSeekKnobPx * PixelUnit(), current->GetDuration(), point.x, position);
}

// ---- drawing --------------------------------------------------------------------------

void CPlaybackMusic::DrawTextIn(CGraphContext* context, const std::wstring& text, const Rect3D& box,
                                const uint32_t& flags, const uint32_t& color, const float& font_line)
{
    // A zero line height is expected here: it comes from boxes whose text could not be measured.
    if (text.empty() || font_line <= kEps)
        return;
    const float scale = Scale(context);
    AxisWidthValue fs(0.0f, 0);
    // font_line is a board size. It is measured multiplied by the zoom scale, and the resulting
    // font size is divided by the same scale again for drawing.
    if (context->MeasureText(text.c_str(), flags, nullptr, font_line * scale, fs) < 0)
        return;
    context->DrawText(1, text.c_str(), flags, nullptr, AxisWidthValue(fs.value / scale, fs.ps), color, box, nullptr);
}

void CPlaybackMusic::Draw(const ElemDrawParam& param, const int32_t&, const int32_t&)
{
    CGraphContext* context = param.context;
    auto current = GetCurRelay();
    if (!context || !current)
        return;
    const bool owner = IsCurrentOwner();
    if (!owner && current->GetPlayerState() == PSE_NONE)
        return;
    const float scale = Scale(context);
    const Size3D unit = context->GetUnitSize();
    // Region sizes depend on the pixel unit, so a new zoom or unit size makes them stale. Other
    // changes, such as expanding the list or adding an item, are not noticed here and need their
    // own UpdateLayout call.
    if (std::fabs(scale - _last_scale_ratio) > kEps || std::fabs(unit.width - _last_unit.width) > kEps ||
        std::fabs(unit.height - _last_unit.height) > kEps) {
        _last_scale_ratio = scale;
        _last_unit = unit;
        UpdateLayout();
    }
    FillRect(context, _rt, kPanel);
    if (owner) {
        DrawOwnerPanel(context);
        if (_list_expanded)
            DrawList(context);
    } else {
        DrawSmallPanel(context);
    }
    std::vector<Point3D> outline = RectCorners(_rt);
    // The strip is open by itself; repeating the first corner draws the fourth side.
    outline.push_back(outline.front());
    context->DrawLineStrip(1, Point3D(), outline.data(), outline.size(), kOutline,
                           AxisWidthValue(1.0f, static_cast<uint32_t>(GetCurrentScaleRatio(0))), 0);
    DrawVolumePopup(context);
}

// Relies on Draw having checked that there is a current item; the pointer is not tested again.
void CPlaybackMusic::DrawOwnerPanel(CGraphContext* context)
{
    auto current = GetCurRelay();
    const float u = PixelUnit();
    // Returns false and leaves r as it was when the region is missing, so each part is drawn only
    // if the layout made it.
    auto region = [this](uint32_t key, Rect3D& r) {
        auto it = _regions.find(key);
        if (it == _regions.end())
            return false;
        r = it->second;
        return true;
    };
    Rect3D r;
    if (region(MUR_HEADER, r))
        context->DrawImage2(1, 61, r, kFit, nullptr);
    if (region(MUR_TITLE, r)) {
        r.right = std::min(r.right, _rt.right);
        DrawTextIn(context, current->GetTitle(), r, 0x8004, kWhite, r.Height());
    }
    if (region(MUR_TIME, r))
        DrawTextIn(context, FormatPlayTime(current->GetSpendTick(), current->GetDuration(), 3), r, 4, kDim,
                   r.Height());
    if (region(MUR_SEEK, r)) {
        const int64_t duration = current->GetDuration();
        // During a drag the bar follows the dragged position instead of the player's; -1 means no
        // drag. The time text keeps showing the player's position.
        int64_t shown = _drag_position >= 0 ? _drag_position : current->GetSpendTick();
        shown = std::min(shown, duration);
        const float k = kSeekKnobPx * u;
        // The travel is the bar's width less the knob: at half the duration on a 415 px bar x is
        // 201.5, so the blue part is 213.5 px wide. Without a duration just the knob's 12 px are
        // blue.
        const float x = duration > 0 ? (r.Width() - k) * static_cast<float>(shown) / static_cast<float>(duration)
                                     : 0.0f;
        // Only the lower 4 px of the 8 px region are painted, which leaves a taller target for the
        // mouse than the visible line.
        const float top = r.bottom - 4 * u;
        FillRect(context, Rect3D(r.left, top, r.left + k + x, r.bottom), kBlue);
        FillRect(context, Rect3D(r.left + k + x, top, r.right, r.bottom), kRest);
    }
    const PlayerStateEx pse = current->GetPlayerState();
    const struct {
        uint32_t key, image;
    } pictures[] = {
        {MUR_CLOSE, 62},
        {MUR_PREV, GetPrevRelay() ? 67u : 68u},
        {MUR_PLAY, pse == PSE_PLAYING ? 66u : 65u},
        {MUR_NEXT, GetNextRelay() ? 70u : 71u},
        {MUR_VOLUME, current->GetVolume() > 0 ? 73u : 74u},
        {MUR_NO_DEVICE, 75},
        {MUR_LIST, _list_expanded ? 76u : 77u},
    };
    for (const auto& picture : pictures)
        if (region(picture.key, r))
            context->DrawImage2(1, picture.image, r, kFit, nullptr);
}

void CPlaybackMusic::DrawList(CGraphContext* context)
{
    const float u = PixelUnit();
    const float row = kRowPx * u;
    const float list_top = _rt.bottom - row * static_cast<float>(_relays.size() + 1);
    const float font = 0.4f * row;
    wchar_t heading[64];
    swprintf(heading, 64, L"播放列表: %u首", static_cast<unsigned>(_relays.size()));
    DrawTextIn(context, heading, Rect3D(_rt.left + 12 * u, list_top, _rt.right, list_top + row), 4, kDim, font);
    const Rect3D add = CentredOn(_rt.right - 12 * u - 10 * u, list_top + row / 2, 20 * u, 20 * u);
    context->DrawImage2(1, static_cast<uint64_t>(_relays.size()) < GetCurMusicLimit() ? 81u : 82u, add, kFit,
                        nullptr);
    int i = 0;
    for (const auto& relay : _relays) {
        const Rect3D r(_rt.left, list_top + row * static_cast<float>(i + 1), _rt.right,
                       list_top + row * static_cast<float>(i + 2));
        const bool is_current = relay.first == _current;
        // A row counts as playing only if it is also the current one, so at most one row uses the
        // shared animation and title marquee.
        const bool playing = is_current && relay.second->GetPlayerState() == PSE_PLAYING;
        FillRect(context, r, is_current ? kCurrentRow : kPanel);
        const uint32_t colour = is_current ? kCurrentText : kWhite;
        float text_left = r.left + 12 * u;
        if (playing) {
            _playing_animation.DrawIn(context, 1, CentredOn(r.left + 12 * u + 13 * u, (r.top + r.bottom) / 2,
                                                            26 * u, 26 * u));
            text_left += 26 * u + 10 * u;
        }
        const std::wstring duration = FormatPlayTime(0, relay.second->GetDuration(), 2);
        const Rect3D duration_box(r.left, r.top, r.right - 12 * u, r.bottom);
        DrawTextIn(context, duration, duration_box, 2 | 4, colour, font);
        // The title ends 12 px before the duration text starts.
        float duration_width = 0.0f;
        AxisWidthValue fs(0.0f, 0);
        Size3D size;
        // If measuring fails the width stays 0, and the title may run up to 24 px from the row's
        // right edge.
        if (context->MeasureText(duration.c_str(), 4, nullptr, font * Scale(context), fs) >= 0 &&
            context->MetricsText(duration.c_str(), 4, nullptr, fs, size) >= 0)
            duration_width = size.width / Scale(context);
        const Rect3D title_box(text_left, r.top, duration_box.right - duration_width - 12 * u, r.bottom);
        const std::wstring& title = relay.second->GetTitle();
        if (playing)
            DrawTextIn(context, _title_marquee.VisibleText(title), title_box, 4, colour, font);
        else
            DrawTextIn(context, title, title_box, 4, colour, font);
        ++i;
    }
}

// Places its parts straight from the panel rectangle, as the layout makes no regions for it. The
// two text lines take 6 to 26 and 34 to 54 of the 60 px.
void CPlaybackMusic::DrawSmallPanel(CGraphContext* context)
{
    auto current = GetCurRelay();
    const float u = PixelUnit();
    _playing_animation.DrawIn(context, 1, CentredOn(_rt.left + 12 * u + 13 * u, (_rt.top + _rt.bottom) / 2, 26 * u,
                                                    26 * u));
    const float left = _rt.left + 12 * u + 26 * u + 10 * u;
    DrawTextIn(context, _title_marquee.VisibleText(current->GetTitle()),
               Rect3D(left, _rt.top + 6 * u, _rt.right, _rt.top + 26 * u), 4, kWhite, 20 * u);
    DrawTextIn(context, FormatPlayTime(current->GetSpendTick(), current->GetDuration(), 3),
               Rect3D(left, _rt.top + 34 * u, _rt.right, _rt.top + 54 * u), 0, kDim, 20 * u);
}

void CPlaybackMusic::DrawVolumePopup(CGraphContext* context)
{
    auto popup = _regions.find(MUR_VOLUME_POPUP);
    auto button = _regions.find(MUR_VOLUME);
    auto current = GetCurRelay();
    // The button's region is needed too, since the popup is drawn in relation to it.
    if (popup == _regions.end() || button == _regions.end() || !current)
        return;
    const float u = PixelUnit();
    // The qualified name is required: inside this method the plain name finds the member function,
    // not the shared drawing helper.
    playbackdraw::DrawVolumePopup(context, popup->second, button->second, u, current->GetVolume(), 2 * u, 12 * u);
}
