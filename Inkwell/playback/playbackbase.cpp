/*
 * Drives one media element through a player bridge and keeps it in step with its owner's records.
 * The Do helpers command the bridge and then call DoRemoteSync, which caches a record if the
 * current user is the owner and reports the status to the host work. Records from others enter
 * through SetAttrFrom, and SetAttr applies newer ones by setting the position and calling the same
 * helpers. _spend_tick is the shared position in milliseconds, and _seek_seq ties progress reports
 * to the latest command.
 */
#include "playback/playbackbase.h"

#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/threadcontext.h"

#include <Common/clockmeter.h>
#include <Common/log.h>
#include <platform/text.h>

#include <algorithm>

namespace {
constexpr wchar_t kModule[] = L"CPlaybackBase";
constexpr unsigned kStateTimerMs = 10000;

// Null when the current host work is absent or of another type, so callers test the result.
CSketchpadHostWork* Worker() { return dynamic_cast<CSketchpadHostWork*>(GetCurHostWork()); }

unsigned long long Oid(const IntermediateObjectID& ioi)
{
    // Puts uid in the upper 32 bits and seq in the lower: uid 2 with seq 5 gives 8589934597. Used
    // for the log lines only.
    return (static_cast<unsigned long long>(ioi.uid) << 32) | static_cast<unsigned long long>(ioi.seq);
}
} // namespace

CPlaybackBase::CPlaybackBase(const wid_t& sid, const IntermediateObjectID& ioi)
    : CElemCacheBase<IntermediateActionMoive>(sid), _ioi(ioi), _bridge(this)
{
    // Unforced and silent: a tick sends the position only while playing and does not notify the
    // host work.
    _state_timer.SetCallBack([this](const uint64_t&) { DoRemoteSync(0, 1); });
}

CPlaybackBase::~CPlaybackBase()
{
    if (CSketchpadHostWork* work = Worker())
        work->NotifyMoiveStatus(_sid, _ioi, static_cast<MediaSubType>(_kind), static_cast<PlayerMoiveStatus>(kPmsGone),
                                _file_path.c_str());
    // The timer's callback holds this object's pointer, so it must not run once the members are
    // gone.
    _state_timer.Stop();
}

PlayerStateEx CPlaybackBase::GetPlayerState()
{
    // Preset so that a query that fills in nothing reads as PSE_NONE, as does any state other than
    // playing or paused.
    MediaPlayerState state = MPS_NONE;
    _bridge.GetState(state);
    if (state == MPS_PLAYING)
        return PSE_PLAYING;
    if (state == MPS_PAUSE)
        return PSE_PAUSE;
    return PSE_NONE;
}

const wchar_t* CPlaybackBase::GetPlayerStateName()
{
    switch (GetPlayerState()) {
    case PSE_NONE:
        return L"PSE_NONE";
    case PSE_PLAYING:
        return L"PSE_PLAYING";
    case PSE_PAUSE:
        return L"PSE_PAUSE";
    }
    return L"PSE_Unknown";
}

// ---- the player's callbacks -----------------------------------------------------------

void CPlaybackBase::OnMediaPlayer_ErrorNotify(const HRESULT& hr, const std::wstring& reason)
{
    Util::Log::Info(kModule, L"CPlaybackBase::OnMediaPlayer_ErrorNotify, hr: 0x%x", static_cast<unsigned>(hr));
    // Failure codes are negative as HRESULTs; success codes end here and do not stop the player.
    if (hr >= 0)
        return;
    // Stopping first means the stopped state is synced before the host work hears of the error.
    DoStopHelper();
    if (CSketchpadHostWork* work = Worker())
        work->NotifyError(hr, reason.c_str());
}

void CPlaybackBase::OnMediaPlayer_Duration(const std::wstring&, const int64_t& duration)
{
    if (duration == _duration)
        return;
    Util::Log::Info(kModule, L"CPlaybackBase::OnMediaPlayer_Duration, duration: %lld", static_cast<long long>(duration));
    _duration = duration;
    if (ISketchpadHostWnd* wnd = GetCurHostWnd())
        wnd->RequestRedraw(0);
}

void CPlaybackBase::OnMediaPlayer_Progress(const std::wstring&, const int64_t& position, const uint32_t& seek_seq)
{
    if (seek_seq != _seek_seq)
        return; // a report of an earlier command
    // A negative position is taken as the end of the media. The position is set to the full
    // length, which makes the next DoPlayHelper begin at 0.
    if (position < 0) {
        Util::Log::Info(kModule, L"OnMediaPlayer_Progress, position: %lld", static_cast<long long>(position));
        _spend_tick = _duration;
        DoRemoteSync(1, 0);
        return;
    }
    _spend_tick = position;
}

void CPlaybackBase::OnMediaPlayer_MetaCap(const std::wstring&, const uint16_t& flags)
{
    // 2 and 4 tell the audio output's state: the newer replaces the older.
    if (flags & (2 | 4))
        _meta_flags = static_cast<uint16_t>(_meta_flags & ~(2 | 4));
    // Other bits are kept: 3 stored with 4 arriving is cut to 1 and becomes 5, while 1 arriving
    // leaves 3.
    _meta_flags = static_cast<uint16_t>(_meta_flags | flags);
}

void CPlaybackBase::OnMediaPlayer_Bitrate(const std::wstring&, const int32_t&) {}

void CPlaybackBase::OnMediaPlayer_AttachVideo(const std::wstring&, std::shared_ptr<video_frame_pool_t>,
                                              std::shared_ptr<video_frame_pool_t>, std::shared_ptr<audio_frame_pool_t>)
{
}

void CPlaybackBase::OnMediaPlayer_StateChange() {}

// ---- received records -----------------------------------------------------------------

int CPlaybackBase::SetAttrFrom(IntermediateObjectMoive* record, const int& operation, const uint32_t& sender,
                               const bool& role_allows)
{
    if (!record)
        return 0;
    // Without the role, a sender may speak only for itself and only as the known owner. With owner
    // 7 known, sender 9 is refused whether the record names 7 or 9. An owner of 0 means none is
    // known yet.
    if (!role_allows && (record->owner != sender || (_owner_id != 0 && record->owner != _owner_id))) {
        Util::Log::Error(kModule, L"SetAttr refused, oid: %llu, sender: %u, owner: %u, record owner: %u", Oid(_ioi),
                         sender, _owner_id, record->owner);
        return 0;
    }
    return SetAttr(record, operation);
}

int CPlaybackBase::SetAttr(IntermediateObjectMoive* record, const int& operation)
{
    // Older and repeated records are dropped by their tick. DoRemoteSync sets the same field, so
    // the owner's own record coming back is dropped too.
    if (!record || _last_tick >= record->end_tick)
        return 0;
    Util::Log::Info(L"CPlaybackBase::SetAttr", L"eot: %d, oid: %llu, iom->pms: %d, iom->manualPlayTs: %lld, end_tick: %lld",
                    operation, Oid(_ioi), static_cast<int>(record->status),
                    static_cast<long long>(record->manualPlayTs), static_cast<long long>(record->end_tick));
    _last_tick = record->end_tick;
    _owner_id = record->owner;
    // The record counts seconds and the player milliseconds: 90 becomes 90000. A length that is
    // already known is kept.
    if (_duration == 0)
        _duration = static_cast<int64_t>(record->duration) * 1000;
    // The owner's own record does not start playback here: playing is turned into ready, in the
    // caller's record itself.
    if (IsCurrentUid(_owner_id) && record->status == kPmsPlaying)
        record->status = kPmsReady;
    // Must be read before _kind is assigned, because an unknown kind is what marks the first
    // accepted record.
    const bool first = _kind == kMediaUnknown;
    _kind = record->kind;
    if (IsTrtcMusicMode() && _kind == kMediaAudio && !IsCurrentUid(_owner_id))
        return 1; // the owner plays it as a meeting audio effect
    if (_kind == kMediaAudio)
        _bridge.SetAudioItem();
    if (!record->title.empty())
        _title = platform::Utf8ToWide(record->title);
    if (!record->cover.empty())
        _cover = platform::Utf8ToWide(record->cover);
    if (!record->url.empty()) {
        const std::wstring url = platform::Utf8ToWide(record->url);
        // The bridge is set up again only for a changed URL, so the periodic records do not reload
        // the media.
        if (platform::CompareNoCase(url, _file_path) != 0) {
            _file_path = url;
            _bridge.Init(_kind == kMediaAudio ? 1 : 0, _file_path.c_str(), 0, nullptr, RECT{});
        }
    }
    if (_file_path.empty())
        return 1;

    // A forced sync sends autoPlayTs as -1, a periodic one sends a position. A command may
    // therefore always start the player, while a periodic report starts it only on the first
    // record or when it is not playing.
    const bool may_start = record->autoPlayTs < 0 || first || GetPlayerState() != PSE_PLAYING;
    // Picks whichever field is set; if both are negative, the old position stays.
    const int64_t position = std::max(record->manualPlayTs, record->autoPlayTs);
    if (position >= 0) {
        _spend_tick = position;
        // Adds the time since the record was stamped: position 30000 with a stamp 1200 behind the
        // clock starts at 31200.
        if (record->status == kPmsPlaying && may_start)
            _spend_tick = position + (UtilClockMeter::ServerTimeMeter::GetCurrentClock() - record->end_tick);
    }
    // The position must be set by now, since play and pause seek to it. These helpers also end in
    // DoRemoteSync, but it sends only for the owner, so viewers do not answer a record with
    // another.
    switch (record->status) {
    case kPmsReady:
        DoStopHelper();
        break;
    case kPmsPaused:
        DoPauseHelper();
        break;
    case kPmsPlaying:
        if (may_start)
            DoPlayHelper();
        break;
    default:
        break;
    }
    return 1;
}

// ---- play operations ------------------------------------------------------------------

int CPlaybackBase::DoPlayHelper()
{
    const PlayerStateEx pse = GetPlayerState();
    Util::Log::Info(kModule, L"DoPlayHelper, pse: %d", pse);
    // Taken before the command, so progress reports still arriving for the previous one no longer
    // match and are ignored.
    const uint32_t seq = NextSeq();
    long hr = 0;
    // A player already playing gets neither call and is only moved by the seek below.
    if (pse == PSE_NONE)
        hr = _bridge.Start(_file_path.c_str(), seq);
    else if (pse == PSE_PAUSE)
        hr = _bridge.Resume(seq);
    if (hr >= 0) {
        // A position at or past the end starts over. While the length is still 0, any position
        // becomes 0.
        if (_spend_tick < 0 || _spend_tick >= _duration)
            _spend_tick = 0;
        Util::Log::Info(kModule, L"CPlaybackBase::DoPlayHelper, _spend_tick: %lld", static_cast<long long>(_spend_tick));
        hr = _bridge.Seek(_spend_tick, seq);
    }
    if (hr < 0) {
        --_seek_seq;
        return 0;
    }
    if (_audio_pool)
        if (CSketchpadHostWork* work = Worker())
            work->NotifyMoiveAudio(_audio_pool);
    DoRemoteSync(1, 0);
    return 1;
}

int CPlaybackBase::DoPauseHelper()
{
    Util::Log::Info(kModule, L"DoPauseHelper, pse: %d", GetPlayerState());
    const uint32_t seq = NextSeq();
    long hr = 0;
    // Audio is paused directly. A video with no player running is started first, so that it ends
    // up paused at the position instead of stopped.
    if (_kind == kMediaAudio) {
        hr = _bridge.Pause();
    } else {
        if (GetPlayerState() == PSE_NONE)
            hr = _bridge.Start(_file_path.c_str(), seq);
        // The state is read again because Start may have changed it.
        if (hr >= 0 && GetPlayerState() == PSE_PLAYING)
            hr = _bridge.Pause();
    }
    if (hr >= 0) {
        const int64_t position = (_spend_tick < 0 || _spend_tick >= _duration) ? 0 : _spend_tick;
        Util::Log::Info(kModule, L"CPlaybackBase::DoPauseHelper, _spend_tick: %lld", static_cast<long long>(_spend_tick));
        hr = _bridge.Seek(position, seq);
    }
    if (hr < 0) {
        // Taken back like the others, so later reports of the running
        // command are not dropped.
        --_seek_seq;
        return 0;
    }
    DoRemoteSync(1, 0);
    return 1;
}

int CPlaybackBase::DoSeekHelper(const int64_t& position, const int& forced)
{
    Util::Log::Info(kModule, L"CPlaybackBase::DoSeekHelper, _spend_tick: %lld, position: %lld",
                    static_cast<long long>(_spend_tick), static_cast<long long>(position));
    const uint32_t seq = NextSeq();
    if (_bridge.Seek(position, seq) < 0) {
        --_seek_seq;
        return 0;
    }
    DoRemoteSync(forced, 0);
    return 1;
}

int CPlaybackBase::DoActiveHelper(const int& enable)
{
    Util::Log::Info(kModule, L"DoActiveHelper, enable: %d", enable);
    // Both directions stop the player first; enabling does not start playback.
    _bridge.Stop();
    if (!enable) {
        _state_timer.Stop();
        if (_bridge.Inactive() < 0)
            return 0;
    }
    DoRemoteSync(1, 0);
    return 1;
}

int CPlaybackBase::DoStopHelper()
{
    Util::Log::Info(kModule, L"DoStopHelper");
    // _spend_tick is left alone, so a later play starts the player afresh and seeks back to where
    // it was.
    if (_bridge.Stop() < 0)
        return 0;
    DoRemoteSync(1, 0);
    return 1;
}

// ---- sending the state ----------------------------------------------------------------

void CPlaybackBase::DoRemoteSync(const int& forced, const int& silent)
{
    uint32_t pms = kPmsReady;
    // Audio in music mode is reported as ready whatever the bridge says, so only forced syncs send
    // a record for it.
    if (!(IsTrtcMusicMode() && _kind == kMediaAudio)) {
        const PlayerStateEx pse = GetPlayerState();
        pms = pse == PSE_PLAYING ? kPmsPlaying : pse == PSE_PAUSE ? kPmsPaused : kPmsReady;
    }
    // Unforced syncs send only while playing, and a list member does not send at all.
    const bool send = _list_member == 0 && (forced || pms == kPmsPlaying);
    if (send && IsCurrentUid(_owner_id)) {
        auto record = std::make_shared<IntermediateActionMoive>(_ioi);
        record->url = platform::WideToUtf8(_file_path);
        // Stored as the last tick as well, so SetAttr accepts only records stamped after this one.
        _last_tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
        record->begin_tick = record->end_tick = _last_tick;
        record->status = pms;
        Util::Log::Info(kModule, L"CPlaybackBase::DoRemoteSync, oid: %llu, ia->pms: %d, ia->end_tick: %lld, _spend_tick: %lld",
                        Oid(_ioi), static_cast<int>(pms), static_cast<long long>(record->end_tick),
                        static_cast<long long>(_spend_tick));
        record->owner = _owner_id;
        record->manualPlayTs = _spend_tick;
        // The -1 marks a command for the receiving SetAttr; a position here marks a periodic
        // report.
        record->autoPlayTs = forced ? -1 : _spend_tick;
        // Whole seconds are sent, so 90500 goes out as 90.
        record->duration = static_cast<uint32_t>(_duration / 1000);
        record->kind = _kind;
        record->title = platform::WideToUtf8(_title);
        record->cover = platform::WideToUtf8(_cover);
        // The record only waits in the cache here; FlushRecords passes it on.
        CacheAction(record, false);
    }
    // Runs even when nothing was sent, so the timer follows each change of the player's state.
    CheckStateTimer();
    if (!silent)
        if (CSketchpadHostWork* work = Worker())
            work->NotifyMoiveStatus(_sid, _ioi, static_cast<MediaSubType>(_kind), static_cast<PlayerMoiveStatus>(pms),
                                    _file_path.c_str());
}

void CPlaybackBase::CheckStateTimer()
{
    if (GetPlayerState() == PSE_PLAYING && _list_member == 0) {
        // A timer already running is left alone, so repeated syncs do not start it again.
        if (!_state_timer.IsActive())
            _state_timer.Start(kStateTimerMs, 0, 0);
    } else if (_state_timer.IsActive()) {
        _state_timer.Stop();
    }
}

void CPlaybackBase::FlushRecords()
{
    if (_list_member == 0)
        FlushActions();
}

// Only the flag changes here; a running timer is stopped at the next sync, which its own tick
// brings about.
void CPlaybackBase::SetListMember(const int& flag) { _list_member = flag; }

void CPlaybackBase::SetVolume(const uint16_t& volume)
{
    // Capped at 100, so 250 becomes 100; the type is unsigned and needs no lower bound.
    _volume = std::min<uint16_t>(volume, 100);
    _bridge.Volumn(_volume);
}
