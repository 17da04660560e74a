// The movie element's layout and drawing: furniture sized in screen pixels
// (p: the board size of one pixel at the current zoom).

#include "playback/playbackmoive.h"

#include "graphics/geometryfuncs.h"
#include "playback/playbackdraw.h"
#include "graphics/graphcontext.h"
#include "sketchpad/threadcontext.h"

#include <Common/path.h>

#include <algorithm>
#include <cmath>

namespace {
// The 28-pixel buttons sit 3 pixels below the top edge, which leaves 3 below them, and
// LayoutCaption centres the title at 17, half of this height. Change the four numbers together.
constexpr float kCaptionPx = 34.0f;
// LayoutConsole puts the buttons 40 pixels above the bottom edge, so 12 pixels stay free above and
// below a 28-pixel button, and it centres the texts at 26, half of this height.
constexpr float kConsolePx = 52.0f;
constexpr float kButtonPx = 28.0f;
constexpr float kGapPx = 5.0f;
constexpr float kKnobPx = 14.0f;
constexpr uint32_t kTextFlags = 4;
constexpr uint32_t kEllipsisFlags = 0x8004;
constexpr uint32_t kAudioLine = 0x717171FFu;
constexpr uint32_t kHandleOutline = 0x516F9CFFu;
const wchar_t kPlaying[] = L"正在播放";
const wchar_t kPaused[] = L"暂停播放";
// Measured once for both time boxes, so their width doesn't change with the digits shown.
const wchar_t kTimeSample[] = L"00:00:000";

using namespace playbackdraw;

Rect3D Box(float left, float top, float width, float height) { return BoxAt(left, top, width, height); }

// Leaves out untouched when the key is missing, so callers read the rectangle only after a true
// result.
bool Exists(const std::map<uint32_t, Rect3D>& regions, uint32_t key, Rect3D* out = nullptr)
{
    auto it = regions.find(key);
    if (it == regions.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

float Scale(CGraphContext* context) { return ZoomScale(context); }

Rect3D Normalized(Rect3D r)
{
    r.Normalize();
    return r;
}
} // namespace

// With a unit of 0.01 and a zoom of 2 this gives 0.005, so a 28-pixel button becomes 0.14 board
// units. Without a context the result is 0, and every size multiplied by it collapses to nothing.
float CPlaybackMoive::PixelUnit()
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return 0.0f;
    return context->GetUnitSize().width / Scale(context);
}

Rect3D CPlaybackMoive::VisibleArea()
{
    CGraphContext* context = GetCurGraphContext();
    return context ? context->GetAxisRect(1) : Rect3D();
}

// For a movie this is the same rectangle as VisibleArea; audio gets the clip rectangle instead.
Rect3D CPlaybackMoive::PopupBound()
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return Rect3D();
    return IsViewBound() ? context->GetAxisRect(1) : context->GetClipRect();
}

// A 16:9 box, the least size a compact window is raised to.
Size3D CPlaybackMoive::GetMinSize(const float& p) const { return Size3D(96 * p, 54 * p); }

// Picks the font that fits the line at zoom 1, measures the text with it, then divides both by the
// zoom. A 26-pixel line with a unit of 0.01 is 0.26, or 0.13 board units at zoom 2, which equals
// 26 times PixelUnit. A null or empty sample or a failed measurement gives a default size and
// leaves font_size unwritten.
Size3D CPlaybackMoive::TextSize(const wchar_t* sample, const float& line_px, const uint32_t& flags,
                                AxisWidthValue* font_size)
{
    CGraphContext* context = GetCurGraphContext();
    if (!context || !sample || !*sample)
        return Size3D();
    const float unit = context->GetUnitSize().width;
    const float scale = Scale(context);
    AxisWidthValue fs(0.0f, 0);
    Size3D size;
    if (context->MeasureText(sample, flags, nullptr, line_px * unit, fs) < 0 ||
        context->MetricsText(sample, flags, nullptr, fs, size) < 0)
        return Size3D();
    if (font_size)
        *font_size = AxisWidthValue(fs.value / scale, fs.ps);
    return Size3D(size.width / scale, size.height / scale);
}

// Returns the caption height that CalcWindowRect adds up. The title box has the full width of its
// text and isn't limited by the close button or the right edge, so it may stick out of r;
// DrawCaption cuts it.
float CPlaybackMoive::LayoutCaption(const Rect3D& r, const float& p, Rect3D& icon, Rect3D& title, Rect3D& close)
{
    icon = Box(r.left + kGapPx * p, r.top + 3 * p, kButtonPx * p, kButtonPx * p);
    close = Box(r.right - kButtonPx * p - kGapPx * p, r.top + 3 * p, kButtonPx * p, kButtonPx * p);
    const Size3D size = TextSize(_title.c_str(), 17.0f, kTextFlags);
    const float left = icon.right + kGapPx * p;
    const float centre = r.top + 17 * p;
    title = Rect3D(left, centre - size.height / 2, left + size.width, centre + size.height / 2);
    return kCaptionPx * p;
}

// Fills in the rectangles and returns the least size the console needs. Left-hand parts are placed
// from the left edge, right-hand parts from the right edge, and the progress bar takes what
// remains, which is negative in width when r is too narrow.
Size3D CPlaybackMoive::LayoutConsole(const Rect3D& r, const float& p, Rect3D& play, Rect3D& position,
                                     Rect3D& progress, Rect3D& duration, Rect3D& volume, Rect3D& no_device,
                                     Rect3D& state_text)
{
    const float button_top = r.bottom - 40 * p;
    const float text_centre = r.bottom - 26 * p;
    const float b = kButtonPx * p, gap = kGapPx * p;
    const Size3D time = TextSize(kTimeSample, 26.0f, kTextFlags);
    // A follower has no controls: only the state text and the position are set, and the other
    // output rectangles keep what the caller passed in.
    if (!IsOwner()) {
        const Size3D state = TextSize(kPlaying, 26.0f, kTextFlags);
        state_text = Rect3D(r.left + gap, text_centre - state.height / 2, r.left + gap + state.width,
                            text_centre + state.height / 2);
        position = Rect3D(state_text.right + gap, text_centre - time.height / 2, state_text.right + gap + time.width,
                          text_centre + time.height / 2);
        return Size3D(position.right - r.left + b, kConsolePx * p);
    }
    play = Box(r.left + gap, button_top, b, b);
    position = Rect3D(play.right + gap, text_centre - time.height / 2, play.right + gap + time.width,
                      text_centre + time.height / 2);
    // The left edge of the space already taken on the right. Each button placed there moves it,
    // and the duration text ends one gap before it.
    float x = r.right;
    const bool video = _kind != kMediaAudio;
    // Both bits must be set: flags of 5 pass, 1 or 4 alone don't. UpdateLayout repeats this test
    // before it publishes the rectangle, so the two must stay the same.
    if ((_meta_flags & 1) && (_meta_flags & 4)) {
        no_device = Box(r.right - b - gap, button_top, b, b);
        x = no_device.left;
        if (video) {
            volume = Box(no_device.left - b - gap, button_top, b, b);
            x = volume.left;
        }
    } else if (video) {
        volume = Box(r.right - b - gap, button_top, b, b);
        x = volume.left;
    }
    duration = Rect3D(x - gap - time.width, position.top, x - gap, position.bottom);
    progress = Rect3D(position.right + gap, button_top, duration.left - gap, button_top + b);
    // The width of r cancels out, so the result holds even for a window that is too narrow or
    // empty. With a time text of 60 pixels, audio without the extra button needs 103 on the left,
    // 84 (three buttons) for the bar and 70 on the right, 257 in all; a volume button adds 33.
    return Size3D((progress.left - r.left) + 3 * b + (r.right - progress.right), kConsolePx * p);
}

// While playing, the button is 50 pixels square; otherwise it takes the pixel size of the image
// that Draw will show, so the image numbers here and there belong together.
Rect3D CPlaybackMoive::LayoutCenterButton(const float& p, const Rect3D& element)
{
    float width = 50 * p, height = 50 * p;
    const PlayerStateEx pse = GetPlayerState();
    if (pse != PSE_PLAYING) {
        uint32_t w = 0, h = 0;
        if (CGraphContext* context = GetCurGraphContext())
            context->GetImageMeta(pse == PSE_PAUSE ? 38u : 39u, w, h);
        width = static_cast<float>(w) * p;
        height = static_cast<float>(h) * p;
    }
    // At most half the element each way: in a window of 96 by 54 pixels a 50-pixel button shrinks
    // to 48 by 27. The absolute values allow for a rectangle whose edges are swapped.
    width = std::min(width, std::fabs(element.Width()) / 2);
    height = std::min(height, std::fabs(element.Height()) / 2);
    return CentredBox((element.left + element.right) / 2, (element.top + element.bottom) / 2, width, height);
}

// Starts from the remembered window, corrects its size for the current zoom and stores the result
// back in _wnd_rect. Sets compact when the caption and console don't fit.
Rect3D CPlaybackMoive::CalcWindowRect(int& compact)
{
    compact = 0;
    const float p = PixelUnit();
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return _wnd_rect;
    Rect3D box = context->GetClipRect();
    Intersect(box, context->GetAxisRect(1));
    Rect3D icon, title, close, play, position, progress, duration, volume, no_device, state;
    // Only the sizes returned by these two calls matter here; the rectangles are thrown away and
    // laid out again by UpdateLayout once _rt is known.
    const float caption = LayoutCaption(_rt, p, icon, title, close);
    const Size3D console = LayoutConsole(_rt, p, play, position, progress, duration, volume, no_device, state);
    const float w = console.width;
    const float h = caption + console.height;
    const bool audio = _kind == kMediaAudio;
    const Point3D centre((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    Rect3D r = _wnd_rect;
    // First placement: half the largest 16:9 box that fits the visible area, centred. An area of
    // 1600 by 800 allows 1422 by 800, so the window becomes 711 by 400, unless the console needs
    // more width.
    if (r.IsEmpty()) {
        float width = box.Width(), height = box.Width() * 9 / 16;
        if (height > box.Height()) {
            height = box.Height();
            width = height * 16 / 9;
        }
        width /= 2;
        height /= 2;
        if (width < w) {
            width = w;
            height = w * 9 / 16;
        }
        if (audio)
            height = h;
        r = CentredBox(centre.x, centre.y, width, height);
    }
    // Sets the height about the window's middle; despite its name it also shrinks, as for audio
    // below.
    auto grow_height = [&r](float to) {
        const float c = (r.top + r.bottom) / 2;
        r.top = c - to / 2;
        r.bottom = c + to / 2;
    };
    // Done before the compact test, so a window that is wide enough but too low is stretched
    // instead of losing its controls.
    if (w < r.Width() - kEps && r.Height() + kEps < h)
        grow_height(h);
    // Here the width is what usually falls short. A window of 200 by 40 pixels whose console needs
    // 257 stays 200 wide, is raised to 54 high and turns compact.
    if (r.Width() + kEps < w || r.Height() + kEps < h) {
        const Size3D min = GetMinSize(p);
        if (r.Width() < min.width) {
            const float c = (r.left + r.right) / 2;
            r.left = c - min.width / 2;
            r.right = c + min.width / 2;
        }
        if (r.Height() < min.height)
            grow_height(min.height);
        // Audio has no picture, so a full audio window is cut back to exactly caption plus
        // console; a movie window may be taller.
        compact = 1;
    } else if ((!audio && r.Height() < h) || (audio && r.Height() > h)) {
        grow_height(h);
    }
    _wnd_rect = r;
    return r;
}

int CPlaybackMoive::UpdateLayout()
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return 0;
    // Nothing below adds the volume popup again, so a new layout also closes an open popup.
    _regions.clear();
    _handles.clear();
    const bool owner = IsOwner();
    const bool audio = _kind == kMediaAudio;
    // No regions at all: a follower has nothing to see or use for audio in this mode.
    if (IsTrtcMusicMode() && audio && !owner)
        return 1;
    const Rect3D bound = PopupBound();
    const PlayerStateEx pse = GetPlayerState();
    int compact = 0;
    auto view_rect = [&] {
        Rect3D r = VisibleArea();
        Intersect(r, bound);
        return r;
    };
    if (!owner && pse == PSE_NONE)
        return 1;
    // Audio, and the owner's movie before it is loaded, live in a window of their own; otherwise
    // the element takes the visible area.
    if (audio || (owner && pse == PSE_NONE))
        _rt = CalcWindowRect(compact);
    else
        _rt = view_rect();

    const float p = PixelUnit();
    Rect3D icon, title, close, play, position, progress, duration, volume, no_device, state;
    LayoutCaption(_rt, p, icon, title, close);
    LayoutConsole(_rt, p, play, position, progress, duration, volume, no_device, state);

    _regions[MR_WHOLE] = _rt;
    // DrawCaption and DrawConsole paint their background strips only when the icon and position
    // regions exist, so leaving these out also hides the strips.
    if (!compact) {
        _regions[MR_CAPTION_ICON] = icon;
        _regions[MR_TITLE] = title;
        _regions[MR_POSITION] = position;
    }
    if (owner && _operate_enabled)
        _regions[MR_CLOSE] = close;
    // Only the key counts: DrawCaption checks that it exists and works out the line from the
    // caption strip.
    if (owner && audio && !compact)
        _regions[MR_AUDIO_CAPTION] = Rect3D();
    // A compact window has no play button below, so it keeps the centre button even while playing
    // or for audio.
    if (owner && ((!audio && pse != PSE_PLAYING) || compact))
        _regions[MR_CENTER] = LayoutCenterButton(p, _rt);
    if (owner && !compact) {
        _regions[MR_PLAY] = play;
        _regions[MR_PROGRESS] = progress;
        _regions[MR_DURATION] = duration;
        if (!audio)
            _regions[MR_VOLUME] = volume;
        if ((_meta_flags & 1) && (_meta_flags & 4))
            _regions[MR_NO_DEVICE] = no_device;
    }
    if (!owner && !compact)
        _regions[MR_STATE] = state;
    // Handles exist just where _rt comes from a window that can be resized; a loaded movie follows
    // the view. The edges are put in order first.
    if (pse == PSE_NONE || audio)
        _handles = CornerHandleRects(Normalized(_rt));
    return 1;
}

// ---- drawing --------------------------------------------------------------------------

void CPlaybackMoive::DrawTextIn(CGraphContext* context, const std::wstring& text, const Rect3D& box,
                                const uint32_t& flags)
{
    // The font comes from the height of the box. Multiplying by the zoom undoes the division in
    // TextSize (0.13 times 2 is 0.26 again), so the text is drawn in the size it was laid out for.
    if (text.empty() || box.Height() <= kEps)
        return;
    const float scale = Scale(context);
    AxisWidthValue fs(0.0f, 0);
    if (context->MeasureText(text.c_str(), flags, nullptr, box.Height() * scale, fs) < 0)
        return;
    context->DrawText(1, text.c_str(), flags, nullptr, AxisWidthValue(fs.value / scale, fs.ps), kWhite, box, nullptr);
}

void CPlaybackMoive::Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t&)
{
    CGraphContext* context = param.context;
    if (!context || IsHiddenFromMe())
        return;
    const float scale = Scale(context);
    const Size3D unit = context->GetUnitSize();
    // The regions hold board units for one zoom and unit, so a change of either makes them stale.
    bool relayout = std::fabs(scale - _last_scale_ratio) > kEps || std::fabs(unit.width - _last_unit.width) > kEps ||
                    std::fabs(unit.height - _last_unit.height) > kEps;
    // A loaded movie must also follow panning, which changes neither zoom nor unit; a window keeps
    // its place on the board.
    if (_kind != kMediaAudio && GetPlayerState() != PSE_NONE) {
        Rect3D view = VisibleArea();
        Intersect(view, PopupBound());
        relayout = relayout || std::fabs(view.left - _rt.left) > kEps || std::fabs(view.top - _rt.top) > kEps ||
                   std::fabs(view.right - _rt.right) > kEps || std::fabs(view.bottom - _rt.bottom) > kEps;
    }
    if (relayout) {
        _last_scale_ratio = scale;
        _last_unit = unit;
        UpdateLayout();
    }
    Rect3D whole;
    if (Exists(_regions, MR_WHOLE, &whole) && !whole.IsEmpty()) {
        const std::vector<Point3D> corners = RectCorners(whole);
        context->FillPolygon(1, Point3D(), corners.data(), corners.size(), kBlack, nullptr);
        bool has_frame = false;
        // A decoded frame wins over the cover, and the cover is used only if its local file
        // exists; failing both, the black box stays.
        if (_video_veins->GetIndex())
            context->HasVeins(_video_veins->GetIndex(), has_frame);
        if (has_frame) {
            context->DrawVeins(1, _video_veins->GetIndex(), whole, kFit, nullptr);
        } else if (!_cover.empty()) {
            const std::wstring cover = Util::Path::GetCommonFilePath(_cover);
            if (Util::Path::IsFileExist(cover))
                context->DrawImage(1, cover.c_str(), whole, kFit, nullptr);
        }
    }
    Rect3D centre;
    if (Exists(_regions, MR_CENTER, &centre) && !centre.IsEmpty()) {
        const PlayerStateEx pse = GetPlayerState();
        context->DrawImage2(1, pse == PSE_NONE ? 39u : pse == PSE_PLAYING ? 48u : 38u, centre, kFit, nullptr);
    }
    // A movie shows its caption and console only while the volume popup is open; audio shows them
    // at all times.
    if (Exists(_regions, MR_VOLUME_POPUP) || _kind == kMediaAudio) {
        DrawCaption(param);
        DrawConsole(param);
    }
    const std::vector<Point3D> outline = RectCorners(_rt);
    context->DrawLineStrip(1, Point3D(), outline.data(), outline.size(), kBlack,
                           AxisWidthValue(1.0f, static_cast<uint32_t>(GetCurrentScaleRatio(0))), 1);
    DrawFocus(param, focus_state);
    // Last, so that the popup lies over the console and the handles.
    DrawVolumePopup(param);
}

void CPlaybackMoive::DrawCaption(const ElemDrawParam& param)
{
    CGraphContext* context = param.context;
    const float p = PixelUnit();
    const Rect3D strip(_rt.left, _rt.top, _rt.right, _rt.top + kCaptionPx * p);
    Rect3D r;
    if (Exists(_regions, MR_CAPTION_ICON, &r)) {
        context->DrawImage2(1, 45, strip, kStretch, nullptr);
        context->DrawImage2(1, _kind == kMediaAudio ? 34u : 33u, r, kFit, nullptr);
    }
    if (Exists(_regions, MR_AUDIO_CAPTION) && _kind == kMediaAudio)
        context->DrawLine(1, Point3D(), Point3D(strip.left, strip.bottom), Point3D(strip.right, strip.bottom),
                          kAudioLine, AxisWidthValue(1.0f, static_cast<uint32_t>(GetCurrentScaleRatio(0))));
    if (Exists(_regions, MR_TITLE, &r)) {
        r.right = std::min(r.right, _rt.right);
        DrawTextIn(context, _title, r, kEllipsisFlags);
    }
    // The close region can exist without this image, for audio and for a movie not yet loaded.
    if (Exists(_regions, MR_CLOSE, &r) && _kind != kMediaAudio && GetPlayerState() != PSE_NONE)
        context->DrawImage2(1, 35, r, kFit, nullptr);
}

void CPlaybackMoive::DrawConsole(const ElemDrawParam& param)
{
    CGraphContext* context = param.context;
    const float p = PixelUnit();
    const Rect3D strip(_rt.left, _rt.bottom - 50 * p, _rt.right, _rt.bottom);
    const PlayerStateEx pse = GetPlayerState();
    Rect3D r;
    if (Exists(_regions, MR_POSITION, &r)) {
        context->DrawImage2(1, 46, strip, kStretch, nullptr);
        DrawTextIn(context, FormatMoiveTime(_spend_tick), r, kTextFlags);
    }
    if (Exists(_regions, MR_PLAY, &r))
        context->DrawImage2(1, pse == PSE_PLAYING ? 41u : 40u, r, kFit, nullptr);
    if (Exists(_regions, MR_STATE, &r))
        DrawTextIn(context, pse == PSE_PLAYING ? kPlaying : kPaused, r, kTextFlags);
    if (Exists(_regions, MR_PROGRESS, &r)) {
        const float knob = kKnobPx * p;
        // -1 means no drag, so a drag to 0 still counts. Only the knob follows the drag; the
        // position text above keeps showing the playing time.
        int64_t shown = _drag_position >= 0 ? _drag_position : _spend_tick;
        shown = std::min(shown, _duration);
        // The knob's left edge travels the bar's width less the knob, so it stays inside. With a
        // bar of 214, a knob of 14 and 30 of 120 seconds played, the offset is 50 and both bars
        // meet at 57, the knob's centre. An unknown duration leaves it at the left.
        const float offset = _duration > 0 ? (r.Width() - knob) * static_cast<float>(shown) /
                                                 static_cast<float>(_duration)
                                           : 0.0f;
        const float cy = (r.top + r.bottom) / 2, track = 4 * p;
        const Rect3D played(r.left, cy - track / 2, r.left + offset + knob / 2, cy + track / 2);
        const Rect3D rest(r.left + knob / 2 + offset, cy - track / 2, r.right, cy + track / 2);
        FillBox(context, played, kBlue, 2 * p);
        FillBox(context, rest, kTrackRest, 2 * p);
        context->FillRoundRect2(1, Point3D(r.left + knob / 2 + offset, cy), Size3D(knob, knob), 0.0f, knob / 2, kWhite,
                               nullptr);
    }
    if (Exists(_regions, MR_DURATION, &r))
        DrawTextIn(context, FormatMoiveTime(_duration), r, kTextFlags);
    if (Exists(_regions, MR_VOLUME, &r))
        context->DrawImage2(1, _volume == 0 ? 43u : 42u, r, kFit, nullptr);
    if (Exists(_regions, MR_NO_DEVICE, &r))
        context->DrawImage2(1, 47, r, kFit, nullptr);
}

void CPlaybackMoive::DrawVolumePopup(const ElemDrawParam& param)
{
    Rect3D popup, button;
    if (!Exists(_regions, MR_VOLUME_POPUP, &popup) || popup.IsEmpty() || !Exists(_regions, MR_VOLUME, &button) ||
        button.IsEmpty())
        return;
    const float p = PixelUnit();
    // The namespace must be named, since the method of the same name would hide the function.
    playbackdraw::DrawVolumePopup(param.context, popup, button, p, _volume, 4 * p, kKnobPx * p);
}

void CPlaybackMoive::DrawFocus(const ElemDrawParam& param, const int32_t& focus_state)
{
    if (focus_state == -1 || param.op_type == 7)
        return;
    const AxisWidthValue width(1.0f, static_cast<uint32_t>(GetCurrentScaleRatio(0)));
    for (const auto& handle : _handles) {
        // The key of a handle is also the number of its image.
        param.context->DrawImage2(1, handle.first, handle.second, kStretch, nullptr);
        const std::vector<Point3D> outline = RectCorners(handle.second);
        param.context->DrawLineStrip(1, Point3D(), outline.data(), outline.size(), kHandleOutline, width, 0);
    }
}
