/*
 * Gives a media element one set of playback calls and routes each to the hub or to the audio
 * proxy. The proxy plays nothing itself: it passes requests to the board worker under its audio id
 * and keeps the state, position and seek number locally. Results come back through the
 * OnAudioEffect methods, which update that record and tell the handler. The seek number ties
 * progress to the latest request, so late reports from before a seek are ignored.
 */
#include "player/mediaplayerbridge.h"

#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/threadcontext.h"

#include <Common/log.h>

namespace {
constexpr wchar_t kModule[] = L"CMediaPlayerAudio";

unsigned Bits(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// Null when there is no current host work or it is of another type. It is looked up anew for each
// request and every caller tests it; without a worker the request is skipped, but the proxy's own
// state still changes.
CSketchpadHostWork* Worker() { return dynamic_cast<CSketchpadHostWork*>(GetCurHostWork()); }
} // namespace

CMediaPlayerAudio::CMediaPlayerAudio(CMediaPlayerHandler* handler) : _call_back(handler)
{
    // The registry is given this object's address, so the object has to stay in place until the
    // destructor unregisters the id.
    _audio_id = RegisterPlayerAudio(this);
}

CMediaPlayerAudio::~CMediaPlayerAudio()
{
    // The worker is told to let go of the audio while the id is still registered; only then is the
    // id given up.
    if (CSketchpadHostWork* work = Worker())
        work->NotifyAudioRelease(_audio_id);
    UnregisterPlayerAudio(_audio_id);
}

// The handler is told only about real changes, and _lrs is set first, so a GetState call from
// inside the callback already sees the new state.
void CMediaPlayerAudio::SetState(MediaPlayerState state)
{
    if (state == _lrs)
        return;
    _lrs = state;
    if (_call_back)
        _call_back->OnMediaPlayer_StateChange();
}

// The proxy has no window and keeps no environment, so Init, SetEnv and MoveWnd ignore their
// arguments.
long CMediaPlayerAudio::Init(const int&, const wchar_t*, const int&, HWND, const RECT&) { return 1; }

long CMediaPlayerAudio::SetEnv(const wchar_t*, const int64_t&) { return 1; }

long CMediaPlayerAudio::MoveWnd(const RECT&, const int&) { return 1; }

long CMediaPlayerAudio::Start(const wchar_t* uri, const uint32_t& seek_seq)
{
    Util::Log::Info(kModule, L"Start _lrs: %d, seek_seq: %u, _audio_id: %u", _lrs, seek_seq, _audio_id);
    _uri = uri ? uri : L"";
    // Set before the worker is notified, so that progress reported for this start already matches
    // the number.
    _seek_seq = seek_seq;
    if (CSketchpadHostWork* work = Worker())
        work->NotifyAudioStart(_audio_id, _uri.c_str(), 0, _seek_seq);
    SetState(MPS_PLAYING);
    if (_call_back)
        _call_back->OnMediaPlayer_MetaCap(_uri, 3);
    return 0;
}

long CMediaPlayerAudio::Stop()
{
    Util::Log::Info(kModule, L"Stop _lrs: %d, _audio_id: %u", _lrs, _audio_id);
    if (CSketchpadHostWork* work = Worker())
        work->NotifyAudioStop(_audio_id);
    SetState(MPS_NONE);
    return 0;
}

long CMediaPlayerAudio::Pause()
{
    Util::Log::Info(kModule, L"Pause _lrs: %d, _audio_id: %u", _lrs, _audio_id);
    // The worker gets the same stop request as in Stop; the difference between paused and stopped
    // exists only in _lrs.
    if (CSketchpadHostWork* work = Worker())
        work->NotifyAudioStop(_audio_id);
    SetState(MPS_PAUSE);
    return 0;
}

long CMediaPlayerAudio::Resume(const uint32_t& seek_seq)
{
    Util::Log::Info(kModule, L"Resume _lrs: %d, seek_seq: %u, _position: %lld", _lrs, seek_seq,
                    static_cast<long long>(_position));
    _seek_seq = seek_seq;
    // A negative position is the end mark left by OnPlayerProgress, and it must not survive into
    // the resumed playback.
    if (_position < 0)
        _position = 0;
    if (CSketchpadHostWork* work = Worker())
        work->NotifyAudioResume(_audio_id, _seek_seq);
    SetState(MPS_PLAYING);
    return 0;
}

long CMediaPlayerAudio::Volumn(const uint16_t& volume)
{
    Util::Log::Info(kModule, L"Volumn _lrs: %d, volume: %u", _lrs, volume);
    if (CSketchpadHostWork* work = Worker())
        work->NotifyAudioVolume(_audio_id, volume);
    return 0;
}

long CMediaPlayerAudio::GetState(MediaPlayerState& state)
{
    state = _lrs;
    return 0;
}

// While playing, the worker does the seek and progress follows from there. Otherwise nothing is
// running that could report, so the handler is given the new position directly; with no handler
// the call fails and leaves position and number unchanged.
long CMediaPlayerAudio::Seek(const int64_t& position, const uint32_t& seek_seq)
{
    Util::Log::Info(kModule, L"Seek _lrs: %d, seek_seq: %u, position: %lld, _call_back: 0x%x", _lrs, seek_seq,
                    static_cast<long long>(position), Bits(_call_back));
    if (_lrs == MPS_PLAYING) {
        if (CSketchpadHostWork* work = Worker())
            work->NotifyAudioSeek(_audio_id, position, seek_seq);
    } else {
        if (!_call_back)
            return E_FAIL;
        _call_back->OnMediaPlayer_Progress(_uri, position, seek_seq);
    }
    // From here on progress with another number is dropped: after a seek numbered 8, a late report
    // tagged 7 no longer moves the position.
    _seek_seq = seek_seq;
    _position = position;
    return 1;
}

long CMediaPlayerAudio::Inactive()
{
    Util::Log::Info(kModule, L"Inactive _lrs: %d, _audio_id: %u", _lrs, _audio_id);
    if (CSketchpadHostWork* work = Worker())
        work->NotifyAudioRelease(_audio_id);
    SetState(MPS_PAUSE);
    return 0;
}

long CMediaPlayerAudio::IsInactive(int& inactive)
{
    inactive = 1;
    return 0;
}

void CMediaPlayerAudio::OnAudioEffectError(int32_t code) { OnPlayerErrorNotify(code, kAudioEffectFailedText); }

void CMediaPlayerAudio::OnAudioEffectDuration(int64_t duration_ms) { OnPlayerDuration(duration_ms); }

void CMediaPlayerAudio::OnAudioEffectProgress(int64_t position_ms, uint32_t seek_seq)
{
    OnPlayerProgress(position_ms, seek_seq);
}

void CMediaPlayerAudio::OnPlayerErrorNotify(const HRESULT& code, const std::wstring& reason)
{
    Util::Log::Info(kModule, L"OnPlayerErrorNotify _lrs: %d, hr: 0x%x", _lrs, static_cast<unsigned>(code));
    // Only a negative code, a failed HRESULT, stops the audio and pauses the state. Other codes
    // are just passed on to the handler.
    if (code < 0) {
        if (CSketchpadHostWork* work = Worker())
            work->NotifyAudioStop(_audio_id);
        SetState(MPS_PAUSE);
    }
    if (_call_back)
        _call_back->OnMediaPlayer_ErrorNotify(code, reason);
}

void CMediaPlayerAudio::OnPlayerDuration(const int64_t& duration)
{
    Util::Log::Info(kModule, L"OnPlayerDuration _lrs: %d, duration: %lld", _lrs, static_cast<long long>(duration));
    _duration = duration;
    if (_call_back)
        _call_back->OnMediaPlayer_Duration(_uri, _duration);
}

void CMediaPlayerAudio::OnPlayerProgress(const int64_t& position, const uint32_t& seek_seq)
{
    Util::Log::Info(kModule, L"OnPlayerProgress _lrs: %d, position: %lld, seek_seq: %u, _seek_seq: %u", _lrs,
                    static_cast<long long>(position), seek_seq, _seek_seq);
    // Both checks come before any change, so a stale report can neither move the position nor end
    // the playback.
    if (!_call_back || seek_seq != _seek_seq)
        return;
    _position = position;
    // A negative position means the end was reached. The state becomes paused before the handler
    // receives the negative progress, so it hears of the state change first.
    if (position < 0) {
        if (CSketchpadHostWork* work = Worker())
            work->NotifyAudioStop(_audio_id);
        SetState(MPS_PAUSE);
    }
    _call_back->OnMediaPlayer_Progress(_uri, _position, _seek_seq);
}

// ---- the bridge -----------------------------------------------------------------------

CMediaPlayerBridge::CMediaPlayerBridge(CMediaPlayerHandler* handler) : _hub(handler), _audio(handler) {}

// Both conditions must hold: an item not marked through SetAudioItem goes to the hub even in music
// mode, and a marked one does so outside it.
bool CMediaPlayerBridge::UseAudio() const { return IsTrtcMusicMode() && _is_audio_item == 1; }

// Contains the return itself, so it has to be the last statement of a method. Only the chosen side
// is called, and both classes must offer the method with matching parameters.
#define KM_BRIDGE_ROUTE(call) return UseAudio() ? _audio.call : _hub.call

long CMediaPlayerBridge::Init(const int& is_audio, const wchar_t* uri, const int& report_consume, HWND parent,
                              const RECT& rect)
{
    KM_BRIDGE_ROUTE(Init(is_audio, uri, report_consume, parent, rect));
}
long CMediaPlayerBridge::SetEnv(const wchar_t* room_code, const int64_t& version)
{
    KM_BRIDGE_ROUTE(SetEnv(room_code, version));
}
long CMediaPlayerBridge::MoveWnd(const RECT& rect, const int& show) { KM_BRIDGE_ROUTE(MoveWnd(rect, show)); }
long CMediaPlayerBridge::Start(const wchar_t* uri, const uint32_t& seek_seq) { KM_BRIDGE_ROUTE(Start(uri, seek_seq)); }
long CMediaPlayerBridge::Stop() { KM_BRIDGE_ROUTE(Stop()); }
long CMediaPlayerBridge::Pause() { KM_BRIDGE_ROUTE(Pause()); }
long CMediaPlayerBridge::Resume(const uint32_t& seek_seq) { KM_BRIDGE_ROUTE(Resume(seek_seq)); }
long CMediaPlayerBridge::Volumn(const uint16_t& volume) { KM_BRIDGE_ROUTE(Volumn(volume)); }
long CMediaPlayerBridge::GetState(MediaPlayerState& state) { KM_BRIDGE_ROUTE(GetState(state)); }
long CMediaPlayerBridge::Seek(const int64_t& position, const uint32_t& seek_seq)
{
    KM_BRIDGE_ROUTE(Seek(position, seek_seq));
}
long CMediaPlayerBridge::Inactive() { KM_BRIDGE_ROUTE(Inactive()); }
long CMediaPlayerBridge::IsInactive(int& inactive) { KM_BRIDGE_ROUTE(IsInactive(inactive)); }

#undef KM_BRIDGE_ROUTE
