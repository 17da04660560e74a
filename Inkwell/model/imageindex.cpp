/*
 * Registers a fixed table of numbered pictures with the current thread's drawing context, so that
 * drawing code can refer to a picture by id instead of by path. Constructing an object derived
 * from CImageIndexBase triggers the registration, guarded by a per-thread flag. The two animations
 * build on this: a timer callback advances a counter and asks the host window to redraw, and the
 * next draw turns the counter into an image id or a text offset. CornerHandleRects uses the
 * registered picture sizes to place handles around a box.
 */
#include "model/imageindex.h"

#include "graphics/geometryfuncs.h"
#include "sketchpad/threadcontext.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/tickcount.h>
#include <Common/wformat.h>

namespace {

// Thread-local because the pictures are registered with the calling thread's context, so each
// thread needs its own registration.
thread_local int init_common_alias_image = 0;

void RedrawLater()
{
    if (ISketchpadHostWnd* wnd = GetCurHostWnd())
        wnd->RequestRedraw(0);
}

} // namespace

// Builds a fresh map on each call from the static list plus two numbered series. Ids may share a
// picture, as 14 to 17 do, but an id must not repeat: emplace keeps the first entry and silently
// drops a later one.
std::map<uint32_t, std::wstring> CImageIndexBase::CommonAliasImages()
{
    static const std::pair<uint32_t, const wchar_t*> kFixed[] = {
        {10, L"/element/remove.png"}, {14, L"/element/box.png"}, {15, L"/element/box.png"},
        {16, L"/element/box.png"}, {17, L"/element/box.png"}, {100, L"/element/expand.png"},
        {101, L"/element/collapsed.png"}, {31, L"/skp_moive_player/zoom.png"},
        {32, L"/skp_moive_player/restore.png"}, {33, L"/skp_moive_player/caption_video.png"},
        {34, L"/skp_moive_player/caption_audio.png"}, {35, L"/skp_moive_player/caption_stop_show.png"},
        {36, L"/skp_moive_player/caption_stop_hover.png"}, {37, L"/skp_moive_player/caption_close.png"},
        {38, L"/skp_moive_player/video_playable_bk.png"}, {39, L"/skp_moive_player/video_nonplayable_bk.png"},
        {40, L"/skp_moive_player/console_start.png"}, {41, L"/skp_moive_player/console_pause.png"},
        {42, L"/skp_moive_player/console_volumn.png"}, {43, L"/skp_moive_player/console_mute.png"},
        {44, L"/skp_moive_player/console_sync_master.png"}, {45, L"/skp_moive_player/caption_gradient.png"},
        {46, L"/skp_moive_player/console_gradient.png"}, {47, L"/skp_moive_player/audio_nodevice.png"},
        {48, L"/skp_moive_player/video_pause_bk.png"}, {61, L"/skp_moive_player/caption_audio.png"},
        {62, L"/skp_music_player/close.png"}, {65, L"/skp_music_player/play.png"},
        {66, L"/skp_music_player/pause.png"}, {67, L"/skp_music_player/prev_enable.png"},
        {68, L"/skp_music_player/prev_disable.png"}, {70, L"/skp_music_player/next_enable.png"},
        {71, L"/skp_music_player/next_disable.png"}, {73, L"/skp_music_player/volumn.png"},
        {74, L"/skp_music_player/mute.png"}, {75, L"/skp_music_player/nodevice.png"},
        {76, L"/skp_music_player/expand.png"}, {77, L"/skp_music_player/collpase.png"},
        {78, L"/skp_music_player/delete_normal.png"}, {79, L"/skp_music_player/delete_hover.png"},
        {81, L"/skp_music_player/addnew_enable.png"}, {82, L"/skp_music_player/addnew_disable.png"},
        {83, L"/skp_music_player/quick_play_normal.png"}, {84, L"/skp_music_player/quick_play_hover.png"},
    };
    const std::wstring folder = static_cast<const wchar_t*>(Util::Path::GetResMatFolder());
    std::map<uint32_t, std::wstring> table;
    for (const auto& entry : kFixed)
        table.emplace(entry.first, folder + entry.second);
    // File numbers start at 1, so id 110 maps to loading_1.png and id 135 to loading_26.png.
    for (uint32_t id = 110; id <= 135; ++id)
        table.emplace(id, folder + Util::Format::FormatW(L"/loading/loading_%d.png", static_cast<int>(id - 109)));
    for (uint32_t id = 140; id <= 145; ++id)
        table.emplace(id, folder + Util::Format::FormatW(L"/skp_music_player/playing_%d.png", static_cast<int>(id - 139)));
    return table;
}

void CImageIndexBase::InitCommonAliasImage()
{
    const uint64_t start = Util::Tick::GetTickCount64();
    Util::Log::Info(L"CImageIndexBase", L"InitCommonAliasImage:Init");
    const auto table = CommonAliasImages();
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return;
    for (const auto& entry : table) {
        // A negative result means this picture was not registered; it is logged and the loop goes
        // on, so one bad file does not cost the others.
        if (context->AliasImage(entry.first, entry.second.c_str()) < 0)
            Util::Log::Info(L"CImageIndexBase", L"InitCommonAliasImage:Id = %u,Path = %s", entry.first,
                            entry.second.c_str());
    }
    Util::Log::Info(L"CImageIndexBase", L"InitCommonAliasImage, 1, Cost: %llu",
                    static_cast<unsigned long long>(Util::Tick::GetTickCount64() - start));
}

bool CImageIndexBase::IsCommonAliasImageInit() { return init_common_alias_image != 0; }

CImageIndexBase::CImageIndexBase()
{
    Util::Log::Info(L"CImageIndexBase", L"InitCommonAliasImage:init_common_alias_image=%d", init_common_alias_image);
    if (!init_common_alias_image) {
        InitCommonAliasImage();
        init_common_alias_image = 1;
    }
}

// Clearing the flag makes the next construction on this thread register the pictures again.
CImageIndexBase::~CImageIndexBase() { init_common_alias_image = 0; }

std::map<uint32_t, Rect3D> CornerHandleRects(const Rect3D& r)
{
    std::map<uint32_t, Rect3D> handles;
    if (!GetCurGraphContext())
        return handles;
    // Each centre lies half a picture outside its corner. With left 100, top 50 and a 20 by 10
    // picture, handle 14 is centred on (90, 45) and covers 80 to 100 by 40 to 50, meeting the box
    // at (100, 50).
    for (uint32_t id = 14; id <= 17; ++id) {
        const Size3D s = AliasImageAxisSize(id);
        const float hw = s.width / 2, hh = s.height / 2;
        Point3D centre;
        switch (id) {
        case 14: centre = Point3D(r.left - hw, r.top - hh, 0.0f); break;
        case 15: centre = Point3D(r.right + hw, r.top - hh, 0.0f); break;
        case 16: centre = Point3D(r.right + hw, r.bottom + hh, 0.0f); break;
        default: centre = Point3D(r.left - hw, r.bottom + hh, 0.0f); break;
        }
        handles[id].MakeByOrigin(centre, s);
    }
    return handles;
}

CImageAnimation::CImageAnimation(const int& interval, const int& first_id, const int& end_id)
    : _interval(static_cast<uint32_t>(interval)), _first_id(static_cast<uint32_t>(first_id)),
      _end_id(static_cast<uint32_t>(end_id))
{
    _timer.SetCallBack([this](const uint64_t&) {
        // The end id is exclusive: first 110 and end 136 give 26 frames, ids 110 to 135. An end at
        // or below the first id counts as one frame, which avoids both the unsigned wrap and a
        // modulo by zero.
        const uint32_t count = _end_id > _first_id ? _end_id - _first_id : 1;
        _frame = (_frame + 1) % count;
        RedrawLater();
    });
}

// The callback captures this, so the timer is stopped before the members it uses go away.
CImageAnimation::~CImageAnimation() { _timer.Stop(); }

void CImageAnimation::SetRunning(const int& on)
{
    _running = on ? 1 : 0;
    if (on) {
        // A repeated start leaves an active timer alone, so the animation keeps its pace and
        // frame.
        if (!_timer.IsActive())
            _timer.Start(_interval, 0, 0);
    } else if (_timer.IsActive()) {
        // Rewinding here makes the next run begin with the first picture, which is also what
        // DrawIn shows while stopped.
        _frame = 0;
        _timer.Stop();
    }
}

void CImageAnimation::Draw(CGraphContext* context, const uint32_t& target, const Point3D& centre)
{
    if (!_running || !context)
        return;
    uint32_t w = 0, h = 0;
    // The first frame's size serves the whole series, so the box does not change between frames. A
    // zero size means there is nothing to measure, and drawing is skipped.
    context->GetImageMeta(_first_id, w, h);
    if (!w || !h)
        return;
    Rect3D box;
    box.MakeByOrigin(centre, context->PixelToAxisSize(SIZE{static_cast<int32_t>(w), static_cast<int32_t>(h)}));
    context->DrawImage2(target, CurrentImage(), box, 3, nullptr);
}

// Unlike Draw, this ignores the running state and stretches the current frame to the caller's box.
void CImageAnimation::DrawIn(CGraphContext* context, const uint32_t& target, const Rect3D& box)
{
    if (context)
        context->DrawImage2(target, CurrentImage(), box, 3, nullptr);
}

CTextAnimation::CTextAnimation(const int& interval) : _interval(static_cast<uint32_t>(interval))
{
    _timer.SetCallBack([this](const uint64_t&) {
        ++_offset;
        RedrawLater();
    });
}

CTextAnimation::~CTextAnimation() { _timer.Stop(); }

void CTextAnimation::SetRunning(const int& on)
{
    _running = on ? 1 : 0;
    if (on) {
        if (!_timer.IsActive())
            _timer.Start(_interval, 0, 0);
    } else if (_timer.IsActive()) {
        _offset = 0;
        _timer.Stop();
    }
}

std::wstring CTextAnimation::VisibleText(const std::wstring& text)
{
    if (text.empty())
        return text;
    // Without an active timer the text does not loop. The offset is clamped because substr throws
    // when the start lies beyond the end.
    if (!_timer.IsActive())
        return text.substr(std::min<size_t>(_offset, text.size()));
    // One cycle is the text plus the four-space gap. For "abc" that is 7: offset 5 shows two
    // spaces and "abc", and offset 7 wraps to 0, the full loop string. The wrapped offset is
    // always shorter than the looped string, so substr stays in range.
    _offset %= text.size() + 4;
    const std::wstring looped = text + L"    " + text;
    return looped.substr(_offset);
}

void CTextAnimation::Draw(CGraphContext* context, const uint32_t& target, const std::wstring& text,
                          const uint32_t& flags, const void* reserved, const AxisWidthValue& font_size,
                          const uint32_t& color, const Rect3D& box, const RoundClip* clip)
{
    if (!context || text.empty())
        return;
    const std::wstring shown = VisibleText(text);
    context->DrawText(target, shown.c_str(), flags, reserved, font_size, color, box, clip);
}
