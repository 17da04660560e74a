/*
 * Runs one movie or audio element on the board: it applies received records, turns mouse input
 * into play, seek, volume, move and resize, and takes decoded frames for display. HitTest yields
 * the state code that the mouse methods act on, using the clickable areas in _regions; the volume
 * popup is open just while its entry is in that map. Frames come from a pool that OnFrameTimer
 * polls once OnMediaPlayer_AttachVideo has started the timer. The owner also announces the movie
 * to the others as a media list with a single item.
 */
#include "playback/playbackmoive.h"

#include "graphics/geometryfuncs.h"
#include "graphics/graphcontext.h"
#include "playback/playbackdraw.h"
#include "player/ffplaywnd.h"
#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/threadcontext.h"

#include <Common/clockmeter.h>
#include <Common/log.h>
#include <Common/path.h>
#include <Common/xdata/recordops.h>
#include <platform/text.h>

#include <Qt>

#include <algorithm>

namespace {
constexpr wchar_t kModule[] = L"CPlaybackMoive";
// The frame poll period: 50 ms means at most 20 new pictures a second, whatever the rate of the
// media.
constexpr unsigned kFrameMs = 50;
constexpr float kKnobPx = 14.0f;
constexpr float kMinWidthPx = 96.0f;
constexpr float kMinHeightPx = 54.0f;
constexpr float kAudioHeightPx = 86.0f; // caption 34 + control bar 52
constexpr float kEps = 1e-5f;

// Null when there is no current host work or it is of another type, so callers test the result.
CSketchpadHostWork* Worker() { return dynamic_cast<CSketchpadHostWork*>(GetCurHostWork()); }

// An entry with an empty rectangle counts as absent, and out is written only on success.
bool Has(const std::map<uint32_t, Rect3D>& regions, uint32_t key, Rect3D* out = nullptr)
{
    auto it = regions.find(key);
    if (it == regions.end() || it->second.IsEmpty())
        return false;
    if (out)
        *out = it->second;
    return true;
}
} // namespace

std::wstring FormatMoiveTime(const int64_t& ms)
{
    // Hours wrap at 100 so that they stay within two digits: 3725000 ms gives 01:02:05, and
    // 360000000 ms gives 00:00:00 again.
    const int64_t s = (ms / 1000) % 360000;
    wchar_t text[32];
    swprintf(text, 32, L"%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>((s % 3600) / 60),
             static_cast<int>(s % 60));
    return text;
}

CPlaybackMoive::CPlaybackMoive(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
    : CElementBase(ObjTypeKey(ELEM_MOIVE, ioi), tips), CPlaybackBase(sid, ioi),
      _video_veins(std::make_unique<CVeinsIndex>())
{
    _rt = Rect3D();
    _meta_flags = 0;
    _last_tick = 0;
    // The callback captures this, which ties the timer's life to the element; the destructor stops
    // it.
    _frame_timer.SetCallBack([this](const uint64_t&) { OnFrameTimer(); });
    Util::Log::Info(kModule, L"CPlaybackMoive oid: %s", FormatObjID(ioi).c_str());
}

CPlaybackMoive::~CPlaybackMoive()
{
    Util::Log::Info(kModule, L"~CPlaybackMoive oid: %s", FormatObjID(_ioi).c_str());
    _frame_timer.Stop();
}

bool CPlaybackMoive::IsOwner() { return IsCurrentUid(_owner_id); }

bool CPlaybackMoive::IsOwnedBySelf() { return IsOwner(); }

uint32_t CPlaybackMoive::GetOwnerUid() { return _owner_id; }

// A stopped video can be moved and resized, a playing or paused one cannot. Audio can be moved in
// every state.
bool CPlaybackMoive::IsMovable() { return GetPlayerState() == PSE_NONE || _kind == kMediaAudio; }

// The owner sees the element in every state. Others see it only while it plays or is paused, and
// in the TRTC music mode they do not see audio at all.
bool CPlaybackMoive::IsHiddenFromMe()
{
    if (IsOwner())
        return false;
    return (IsTrtcMusicMode() && _kind == kMediaAudio) || GetPlayerState() == PSE_NONE;
}

int CPlaybackMoive::IsViewBound() { return _kind == kMediaAudio ? 0 : 1; }

void CPlaybackMoive::Redraw()
{
    if (ISketchpadHostWnd* wnd = GetCurHostWnd())
        wnd->RequestRedraw(0);
}

void CPlaybackMoive::Dump(std::wstring& text)
{
    CElementBase::Dump(text);
    wchar_t line[512];
    swprintf(line, 512, L"\t\t\t CPlaybackMoive _file_path: %ls\n", _file_path.c_str());
    text += line;
    swprintf(line, 512, L"\t\t\t CPlaybackMoive _duration: %lld\n", static_cast<long long>(_duration));
    text += line;
    swprintf(line, 512, L"\t\t\t CPlaybackMoive _spend_tick: %lld\n", static_cast<long long>(_spend_tick));
    text += line;
    swprintf(line, 512, L"\t\t\t CPlaybackMoive _owner_id: %d\n", static_cast<int>(_owner_id));
    text += line;
    swprintf(line, 512, L"\t\t\t CPlaybackMoive _last_tick: %lld\n", static_cast<long long>(_last_tick));
    text += line;
    swprintf(line, 512, L"\t\t\t CPlaybackMoive _last_scale_ratio: %.5f\n", static_cast<double>(_last_scale_ratio));
    text += line;
}

// ---- records --------------------------------------------------------------------------

int32_t CPlaybackMoive::SetMediaAttr(IntermediateObjectMoive* record, const int32_t& operation,
                                     const IntermediateObjectID* media_list_id)
{
    _refresh_seq = GetCurRefreshSeq();
    // An id of 0/0 means no list and leaves the stored id as it is.
    if (media_list_id && !(media_list_id->uid == 0 && media_list_id->seq == 0))
        SetMediaListId(*media_list_id);
    const RecordSender sender = GetRecordSender();
    // With a known sender the ownership rules of SetAttrFrom apply; a sender uid of 0 goes
    // straight to SetAttr. A result of 0 ends the method before any activity, list or layout is
    // touched.
    const int applied = sender.uid ? SetAttrFrom(record, operation, sender.uid, sender.role_allows)
                                   : SetAttr(record, operation);
    if (!applied)
        return 0;
    // A movie that plays or pauses takes the page's activity from any other element.
    if (record->status == kPmsPaused || record->status == kPmsPlaying)
        if (ISketchpadTable* table = GetCurSketchpadTable()) {
            // The status is read after the record was applied, since SetAttr may have changed it
            // in place. The activity is cleared only when another element holds it, so a movie
            // that is active already stays so.
            ElemActiveDesc active;
            if (table->GetActiveElem(active, nullptr) && active.key != _ioi)
                table->SetActiveElem(ElemActiveDesc(), 0);
        }
    // Does nothing unless this user owns the movie, so receivers do not send the list back.
    DoSyncSendList(0);
    if (operation == 1)
        if (std::shared_ptr<IntermediateActionMoive> added = IntermediateAssign(record))
            CacheAction(added, false);
    UpdateLayout();
    return 1;
}

int CPlaybackMoive::SetMediaAttr(const IntermediateObjectMoive& record, const int32_t& eot,
                                 const IntermediateObjectID* extra)
{
    // The other overload may rewrite the record's status, so it gets a copy and the caller's
    // record stays unchanged.
    IntermediateObjectMoive copy = record;
    return SetMediaAttr(&copy, eot, extra);
}

// A movie has no list of its own to fill: SetList and AddMusic only log the call, and AddMusic
// reports 0.
void CPlaybackMoive::SetList(const IntermediateObjectMediaList& list, const int32_t&)
{
    Util::Log::Warn(kModule, L"SetList, list: %s is not a movie's", FormatObjID(list.ioi).c_str());
}

int CPlaybackMoive::AddMusic(const IntermediateObjectID& item_id, const IntermediateMediaItem&)
{
    Util::Log::Warn(kModule, L"AddMusic, item: %s is not a movie's", FormatObjID(item_id).c_str());
    return 0;
}

void CPlaybackMoive::SetMediaListId(const IntermediateObjectID& id) { _media_list_id = id; }

void CPlaybackMoive::GetMediaListId(IntermediateObjectID& id) const { id = _media_list_id; }

void CPlaybackMoive::ClearMediaList() { DoSyncSendList(1); }

// Sends the owner's media list with this movie as its one item, or with no items when is_clear is
// set. Without a list id there is nothing to address, so nothing is sent.
void CPlaybackMoive::DoSyncSendList(const int32_t& is_clear)
{
    if (!IsOwner())
        return;
    const int64_t tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    Util::Log::Info(kModule, L"DoSyncSendList, is_clear: %d, _media_list_id: : %s, _ioi: %s", is_clear,
                    FormatObjID(_media_list_id).c_str(), FormatObjID(_ioi).c_str());
    if (_media_list_id.uid == 0 && _media_list_id.seq == 0)
        return;
    auto list = std::make_shared<IntermediateActionMediaList>(_media_list_id);
    // One clock value serves as both begin and end, which makes the list an action of a single
    // moment.
    list->begin_tick = list->end_tick = tick;
    list->owner = _owner_id;
    list->op_uid = Util::Path::GetCurrentUID();
    if (!is_clear) {
        IntermediateMediaItem item;
        item.url = platform::WideToUtf8(_file_path);
        item.cover = platform::WideToUtf8(_cover);
        item.title = platform::WideToUtf8(_title);
        item.category = kMediaVideo;
        // The list carries whole seconds while _duration is in milliseconds: 90500 becomes 90.
        item.duration = static_cast<uint32_t>(_duration / 1000);
        list->list[_ioi] = item;
    }
    if (ISketchpadHostWork* work = GetCurHostWork())
        work->AppendLocalActions(_sid, IntermediateActionList{list});
}

void CPlaybackMoive::FlushActions() { CElemCacheBase<IntermediateActionMoive>::FlushActions(); }

// Leads to the same cache as FlushActions, so either call drains the same pending records.
void CPlaybackMoive::FlushRecords() { CElemCacheBase<IntermediateActionMoive>::FlushActions(); }

// ---- input ----------------------------------------------------------------------------

bool CPlaybackMoive::HitTest(const uint32_t&, const Point3D& point, ElemActiveDesc& desc)
{
    // The popup comes first because it can reach outside _rt and lie over other regions; it must
    // win before the bounds are checked.
    Rect3D popup;
    if (Has(_regions, MR_VOLUME_POPUP, &popup) && IsInRect(point, popup))
        return MakeActiveDesc(desc, EST_MOIVE_VOLUME_POPUP, point);
    if (IsHiddenFromMe())
        return false;
    if (!IsInRect(point, _rt)) {
        if (!GetCurGraphContext() || !IsMovable())
            return false;
        // Outside the box only the resize handles can be hit, and they are tested on enlarged
        // rectangles so that they are easier to grab.
        for (const auto& handle : _handles) {
            Rect3D grown = handle.second;
            grown.Inflate(grown.Width() / 2, grown.Height() / 2);
            // Handle key 14 maps to EST_MOIVE_SIZE_LT and each following key to the following
            // state, so key 16 gives EST_MOIVE_SIZE_LT + 2. The keys and the state codes must keep
            // the same order.
            if (IsInRect(point, grown))
                return MakeActiveDesc(desc, EST_MOIVE_SIZE_LT + static_cast<int32_t>(handle.first - 14), point);
        }
        return false;
    }
    // The map is walked in ascending key order, so where regions overlap the lowest key with a
    // case below wins. Regions without a case are passed over and the search goes on.
    for (const auto& region : _regions) {
        if (!IsInRect(point, region.second))
            continue;
        switch (region.first) {
        case MR_CLOSE_ALT:
        case MR_CLOSE:
            return MakeActiveDesc(desc, EST_MOIVE_CAPTION_MINIMIZED, point);
        case MR_CENTER:
        case MR_PLAY:
            return MakeActiveDesc(desc, EST_MOIVE_PLAY, point);
        case MR_PROGRESS:
            return MakeActiveDesc(desc, EST_MOIVE_PROGRESS, point);
        case MR_VOLUME:
            // While the popup is open its button reports the popup's state too, so both are
            // handled alike on press and release.
            return MakeActiveDesc(desc, Has(_regions, MR_VOLUME_POPUP) ? EST_MOIVE_VOLUME_POPUP : EST_MOIVE_VOLUME,
                                  point);
        case MR_NO_DEVICE:
            return MakeActiveDesc(desc, EST_MOIVE_NO_DEVICE, point);
        default:
            break;
        }
    }
    // A point in the box that hits no control drags the whole element.
    return MakeActiveDesc(desc, EST_MOIVE_MOVE, point);
}

// Opens the volume popup on a press on its button, or places it anew if it is open; a press
// anywhere else closes it. The rectangle is computed from the button's current place and zoom.
bool CPlaybackMoive::LButtonDown(const int32_t& state, const PointOpt&)
{
    Rect3D volume;
    if ((state == EST_MOIVE_VOLUME || state == EST_MOIVE_VOLUME_POPUP) && Has(_regions, MR_VOLUME, &volume) &&
        GetCurGraphContext()) {
        _regions[MR_VOLUME_POPUP] = playbackdraw::VolumePopupRect(volume, PixelUnit(), PopupBound().top);
    } else {
        _regions.erase(MR_VOLUME_POPUP);
    }
    return false;
}

// Fails without a drawing context or a laid-out progress bar; the position is then left untouched,
// so callers use it only on true.
bool CPlaybackMoive::SeekPositionFromPoint(const Point3D& point, int64_t& position)
{
    Rect3D bar;
    if (!GetCurGraphContext() || !Has(_regions, MR_PROGRESS, &bar))
        return false;
    return playbackdraw::PositionOnBar(bar, kKnobPx * PixelUnit(), _duration, point.x, position);
}

bool CPlaybackMoive::VolumeFromPoint(const Point3D& point, float& volume)
{
    Rect3D popup;
    if (!Has(_regions, MR_VOLUME_POPUP, &popup) || !GetCurGraphContext())
        return false;
    return playbackdraw::VolumeOnPopup(popup, PixelUnit(), point.y, volume);
}

// The media list is a separate element that names this movie, so it is removed along with it when
// one is known.
void CPlaybackMoive::RemoveSelf()
{
    IPrensentEntry* entry = GetCurPrensentEntry();
    if (!entry)
        return;
    entry->RemoveElem(ELEM_MOIVE, _ioi, _owner_id);
    if (!(_media_list_id.uid == 0 && _media_list_id.seq == 0))
        entry->RemoveElem(ELEM_MUSIC, _media_list_id, _owner_id);
}

void CPlaybackMoive::LButtonUp(const int32_t& state, const PointOpt& point)
{
    // -1 means that no seek drag is going on. The release commits the seek from its own point
    // below, not from the dragged value.
    _drag_position = -1;
    if (state != EST_MOIVE_VOLUME && state != EST_MOIVE_VOLUME_POPUP)
        _regions.erase(MR_VOLUME_POPUP);
    switch (state) {
    case EST_MOIVE_CAPTION_MINIMIZED:
        // Closing works in two steps for a video: while it plays or is paused the first click only
        // stops it, and the next one removes it. Audio is removed at once.
        if (_kind != kMediaAudio && GetPlayerState() != PSE_NONE) {
            Util::Log::Info(kModule, L"LButtonUp, EST_MOIVE_CAPTION_MINIMIZED oid: %s, _player_state: %d",
                            FormatObjID(_ioi).c_str(), GetPlayerState());
            DoStopHelper();
            UpdateLayout();
        } else {
            RemoveSelf();
        }
        Redraw();
        break;
    case EST_MOIVE_PLAY:
        if (GetPlayerState() == PSE_PLAYING)
            DoPauseHelper();
        else
            DoPlayHelper();
        break;
    case EST_MOIVE_PROGRESS: {
        int64_t position = 0;
        // A release may come without a valid point, marked by a not-available x; then no seek is
        // made.
        if (!IsFloatNA(point.x) && SeekPositionFromPoint(point, position)) {
            // Stored as well as sent, since the next play starts from _spend_tick.
            _spend_tick = position;
            DoSeekHelper(position, 1);
        }
        break;
    }
    case EST_MOIVE_VOLUME_POPUP: {
        float volume = 0;
        if (!IsFloatNA(point.x) && VolumeFromPoint(point, volume)) {
            // The cast drops the fraction, so 49.9 becomes 49. VolumeFromPoint yields 0 to 100,
            // which fits the type.
            SetVolume(static_cast<uint16_t>(volume));
        }
        break;
    }
    default:
        break;
    }
}

bool CPlaybackMoive::MouseMove_Focus(const int32_t& flags, const Point3D& point, const int32_t& state,
                                     const Size3D& delta)
{
    if (_rt.IsEmpty())
        return false;
    (void)flags;
    // The range test relies on the four size states being consecutive, from EST_MOIVE_SIZE_LT to
    // EST_MOIVE_SIZE_LB.
    if (IsMovable() && (state == EST_MOIVE_MOVE || (state >= EST_MOIVE_SIZE_LT && state <= EST_MOIVE_SIZE_LB))) {
        const float p = PixelUnit();
        // The edits go to a copy, so a rejected result leaves the element's box as it was.
        Rect3D r = _rt;
        bool changed = false;
        const bool audio = _kind == kMediaAudio;
        // The sign tells how the edge affects the width: -1 for the left edge, 1 for the right. At
        // p = 1 and width 100, moving the left edge by 3 gives 97 and passes, while 4 gives 96 and
        // is refused. A refused step is dropped whole, not clamped, and the other axis can still
        // change.
        auto move_x = [&](float& edge, float sign) {
            const float width = r.Width() + sign * delta.width;
            if (width > kMinWidthPx * p) {
                edge += delta.width;
                changed = changed || delta.width != 0;
            }
        };
        // The same scheme for the top (-1) and bottom (1) edges, with a separate rule for audio,
        // whose height is fixed by its caption and control bar.
        auto move_y = [&](float& edge, float sign) {
            const float height = r.Height() + sign * delta.height;
            if (audio) {
                // Only outward, and only while lower than caption and bar.
                if (sign * delta.height > 0 && r.Height() < kAudioHeightPx * p) {
                    edge += delta.height;
                    changed = changed || delta.height != 0;
                }
            } else if (height > kMinHeightPx * p) {
                edge += delta.height;
                changed = changed || delta.height != 0;
            }
        };
        switch (state) {
        case EST_MOIVE_MOVE:
            r.Offset(delta.width, delta.height);
            changed = delta.width != 0 || delta.height != 0;
            break;
        case EST_MOIVE_SIZE_LT:
            move_x(r.left, -1);
            move_y(r.top, -1);
            break;
        case EST_MOIVE_SIZE_RT:
            move_x(r.right, 1);
            move_y(r.top, -1);
            break;
        case EST_MOIVE_SIZE_RB:
            move_x(r.right, 1);
            move_y(r.bottom, 1);
            break;
        case EST_MOIVE_SIZE_LB:
            move_x(r.left, -1);
            move_y(r.bottom, 1);
            break;
        default:
            break;
        }
        if (changed) {
            if (r.Width() <= kEps || r.Height() < kEps)
                return false;
            // The new box is stored in _wnd_rect, not in _rt, and UpdateLayout has to follow for
            // the regions and handles to match it.
            _wnd_rect = r;
            UpdateLayout();
            Util::Log::Info(kModule, L"MouseMove_Focus2, _rt(%.4f, %.4f, %.4f, %.4f)", _rt.left, _rt.top, _rt.right,
                            _rt.bottom);
        }
    } else if (state == EST_MOIVE_PROGRESS) {
        // Dragging along the bar only records a preview position; the player is not asked to seek
        // until the button is released.
        int64_t position = 0;
        if (SeekPositionFromPoint(point, position))
            _drag_position = position;
    } else if (state == EST_MOIVE_VOLUME_POPUP) {
        float volume = 0;
        if (VolumeFromPoint(point, volume)) {
            // Unlike a seek, the volume is applied at once on each move, so the user hears it
            // change during the drag.
            SetVolume(static_cast<uint16_t>(volume));
        }
    }
    // True even when nothing changed; false is kept for an empty element or a box that would
    // collapse.
    return true;
}

void CPlaybackMoive::SetCursor(const uint32_t&, const int32_t& state)
{
    if (state == EST_MOIVE_SIZE_LT || state == EST_MOIVE_SIZE_RB)
        SetHostCursor(Qt::SizeFDiagCursor);
    else if (state == EST_MOIVE_SIZE_RT || state == EST_MOIVE_SIZE_LB)
        SetHostCursor(Qt::SizeBDiagCursor);
    Redraw();
}

void CPlaybackMoive::MouseLeave() { Redraw(); }

void CPlaybackMoive::MouseWheel(const float&)
{
    // Relayout is needed only for a video that plays or is paused; stopped media, audio and an
    // empty box are left alone.
    if (_rt.IsEmpty() || GetPlayerState() == PSE_NONE || _kind == kMediaAudio)
        return;
    UpdateLayout();
}

void CPlaybackMoive::KillFocus()
{
    // Drops the preview without seeking, so a drag cut short by the loss of focus leaves the
    // playback position alone.
    _drag_position = -1;
    _regions.erase(MR_VOLUME_POPUP);
}

void CPlaybackMoive::StartActivity()
{
    Util::Log::Info(kModule, L"CPlaybackMoive::StartActivity, oid: %llu, _player_state: %ls",
                    static_cast<unsigned long long>(_ioi.seq), GetPlayerStateName());
    // Any half-finished drag and open popup belong to the former activity, so both are dropped
    // before the layout is rebuilt.
    _drag_position = -1;
    DoActiveHelper(1);
    _regions.erase(MR_VOLUME_POPUP);
    UpdateLayout();
}

void CPlaybackMoive::StopActivity()
{
    Util::Log::Info(kModule, L"CPlaybackMoive::StopActivity, oid: %llu, _player_state: %ls",
                    static_cast<unsigned long long>(_ioi.seq), GetPlayerStateName());
    _drag_position = -1;
    DoActiveHelper(0);
    _regions.erase(MR_VOLUME_POPUP);
    UpdateLayout();
}

// Tells whether the given file is this movie's cover, comparing it without case to the path
// derived from _cover. A null path or a movie without a cover gives false.
bool CPlaybackMoive::UpdateFileState(const wchar_t* path, const int32_t&)
{
    if (!path || _cover.empty())
        return false;
    return platform::CompareNoCase(Util::Path::GetCommonFilePath(_cover), path) == 0;
}

void CPlaybackMoive::EnableOperate(const int32_t& enable)
{
    _operate_enabled = enable;
    UpdateLayout();
}

// ---- the player's callbacks -----------------------------------------------------------

void CPlaybackMoive::OnMediaPlayer_ErrorNotify(const HRESULT& hr, const std::wstring& reason)
{
    // The base handles the error first, so the layout is built from the state it leaves behind.
    CPlaybackBase::OnMediaPlayer_ErrorNotify(hr, reason);
    UpdateLayout();
    Redraw();
}

void CPlaybackMoive::OnMediaPlayer_Progress(const std::wstring& uri, const int64_t& position, const uint32_t& seek_seq)
{
    // A report with another sequence number belongs to a different seek. With _seek_seq at 5, a
    // late report numbered 4 is dropped, or the shown position would jump back.
    if (seek_seq != _seek_seq)
        return;
    CPlaybackBase::OnMediaPlayer_Progress(uri, position, seek_seq);
    Redraw();
}

void CPlaybackMoive::OnMediaPlayer_MetaCap(const std::wstring& uri, const uint16_t& flags)
{
    Util::Log::Info(kModule, L"CPlaybackMoive::OnMediaPlayer_MetaCap, flags: 0x%x", flags);
    CPlaybackBase::OnMediaPlayer_MetaCap(uri, flags);
    UpdateLayout();
    Redraw();
}

void CPlaybackMoive::OnMediaPlayer_Bitrate(const std::wstring&, const int32_t& bitrate)
{
    // The bitrate is not kept here; it is passed on under the movie's id, or dropped when there is
    // no worker.
    if (CSketchpadHostWork* work = Worker())
        work->NotifyMoiveBitrate(_ioi, bitrate);
}

void CPlaybackMoive::OnMediaPlayer_AttachVideo(const std::wstring&, std::shared_ptr<video_frame_pool_t> video,
                                               std::shared_ptr<video_frame_pool_t>,
                                               std::shared_ptr<audio_frame_pool_t> audio)
{
    // The pool and the image are set before the timer starts, because OnFrameTimer returns early
    // while either is missing.
    _video_pool = std::move(video);
    // The object's address in the name keeps the images of movies that exist at the same time
    // apart.
    _frame_image = MakeSharedVideoFrameImage(L"CPlaybackMoive_0x%x",
                                             static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    _frame_timer.Start(kFrameMs, 0, 0);
    // Copied before the move below empties the parameter: the element keeps its share and the
    // worker gets another.
    _audio_pool = audio;
    if (CSketchpadHostWork* work = Worker())
        work->NotifyMoiveAudio(std::move(audio));
}

void CPlaybackMoive::OnMediaPlayer_StateChange()
{
    Util::Log::Info(kModule, L"CPlaybackMoive::OnMediaPlayer_StateChange, _player_state: %ls", GetPlayerStateName());
    UpdateLayout();
}

// ---- frames ---------------------------------------------------------------------------

int CPlaybackMoive::FillVeins(CGraphContext* context, CVeinsIndex& veins, video_frame_image_t* image)
{
    return CVideoSite::PreDraw(context, veins, image);
}

void CPlaybackMoive::OnFrameTimer()
{
    CGraphContext* context = GetCurGraphContext();
    // Leaves cheaply when there is nothing to draw on or the pool has no change relative to
    // _video_seq.
    if (!context || !_video_pool || !_frame_image || !_video_pool->IsChanged(_video_seq))
        return;
    bool taken = false;
    {
        // The lock lasts only for this block. The newest frame is swapped with the element's own
        // image, so the slower preparation for drawing runs without holding up the pool's writer.
        int cancel = 0;
        video_frame_pool_autolock lock(_video_pool.get(), &cancel);
        if (video_frame_image_t* frame = lock.GetFrame(LockReadNewest, nullptr)) {
            frame->Swap(_frame_image.get());
            taken = true;
        }
    }
    // A redraw is requested only when a frame was taken and prepared, so a still picture causes no
    // repainting from here.
    if (taken && FillVeins(context, *_video_veins, _frame_image.get()))
        Redraw();
}
