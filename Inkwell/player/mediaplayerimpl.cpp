/*
 * Turns the hub's calls into commands for a player thread that it starts on demand, and that
 * thread's events into handler calls from a timer. DoCheckTask must succeed before a command needs
 * the thread, and DoExitTask lets go of the thread and its queues together. _lrs is the facade's
 * own view: it changes when a command is queued, not when the engine has carried it out. Audio
 * gives up its thread on pause and stop, while video keeps it. CMediaPlayerHub only forwards to
 * this class.
 */
#include "player/mediaplayerimpl.h"

#include <Common/log.h>
#include <platform/media.h>
#include <platform/text.h>

namespace {
constexpr wchar_t kModule[] = L"CMediaPlayerImpl";
constexpr wchar_t kTaskClass[] = L"MediaPlayer";
constexpr unsigned kPumpMs = 50;

// Implementations are made and destroyed on one thread at a time.
int g_live_players = 0;

unsigned long long Id(uint64_t id) { return static_cast<unsigned long long>(id); }
} // namespace

CMediaPlayerImpl::CMediaPlayerImpl(CMediaPlayerHandler* h, ThreadPoolV4::managed_routine_fn routine)
    : handler(h), _routine(std::move(routine))
{
    std::string error;
    // SDL is started when no other player exists, so a player made after the last one has gone
    // starts it again. A failure is logged and construction goes on.
    if (g_live_players == 0 && !platform::media::InitPlayerSdl(&error))
        Util::Log::Error(kModule, L"SDL audio did not start: %s", platform::Utf8ToWide(error).c_str());
    ++g_live_players;
    ThreadPoolV4::SetManagedClsAttri(kTaskClass, 3, 0);
    _timer.SetCallBack([this](const uint64_t&) { PumpEvents(); });
}

CMediaPlayerImpl::~CMediaPlayerImpl()
{
    // The thread is told to leave but not waited for. That is enough because the worker shares the
    // payload and holds no pointer to this object.
    DoExitTask();
    // The timer's callback captures this, so it has to stop before the object goes.
    _timer.Stop();
    --g_live_players;
    InvalidCookie();
}

void CMediaPlayerImpl::SetState(MediaPlayerState state)
{
    // Setting the same state again makes no callback. The field is written before the handler is
    // called, so GetState inside the callback gives the new state.
    if (state == _lrs)
        return;
    _lrs = state;
    if (handler)
        handler->OnMediaPlayer_StateChange();
}

void CMediaPlayerImpl::StartReport()
{
    if (report_consume)
        _report.Start();
}

void CMediaPlayerImpl::StopReport()
{
    if (report_consume)
        _report.Stop();
}

// On S_OK both _thread_id and _payload are set, and callers use _payload without a check on the
// strength of that. On failure both stay empty, so the next call tries again.
HRESULT CMediaPlayerImpl::DoCheckTask()
{
    if (_thread_id == 0) {
        // This wait can block the caller. Because it comes before each new thread, one _leaving_id
        // is enough: there is no second thread still leaving.
        if (_leaving_id) {
            // The previous thread finishes before the next one starts.
            ThreadPoolV4::DelManagedTaskCalledByMainThread(_leaving_id, ThreadPoolV4::DelTaskWaitOnly);
            _leaving_id = 0;
        }
        auto payload = std::make_shared<CMediaPlayerThreadParam>();
        uint64_t id = 0;
        const auto code = ThreadPoolV4::AddManagedTask(kTaskClass, L"", payload, _routine, id);
        if (code != ThreadPoolV4::TaskErrorSuccess) {
            Util::Log::Error(kModule, L"DoCheckTask Failed: 0x%x", static_cast<unsigned>(code));
            return E_FAIL;
        }
        _thread_id = id;
        _payload = payload;
        // First in the fresh queue, so the worker knows its parent window and rectangle before a
        // move or start reaches it.
        _payload->l2p.PostInit(_parent, _rect);
    }
    // The timer is not stopped when a thread leaves. Until the next thread, PumpEvents finds no
    // payload and returns.
    if (!_timer.IsActive())
        _timer.Start(kPumpMs, 0, 0);
    return S_OK;
}

// Asks the thread to leave and forgets it without waiting; DoCheckTask does the waiting later.
// Events still queued are dropped, and what the old thread posts from now on, its end notice
// included, goes to a queue that is no longer read here. The state is left to the caller.
long CMediaPlayerImpl::DoExitTask()
{
    if (_thread_id == 0)
        return 0;
    const uint64_t id = _thread_id;
    _thread_id = 0;
    if (_payload)
        _payload->p2l.ClearAll();
    _payload.reset(); // the old thread keeps its queues to itself
    ThreadPoolV4::DelManagedTaskCalledByMainThread(id, ThreadPoolV4::DelTaskForceOnly);
    _leaving_id = id;
    Util::Log::Info(kModule, L"DoExitTask, thread: %llu", Id(id));
    return 0;
}

// Stores values and starts no thread. The parent and rectangle reach the worker when DoCheckTask
// starts the next thread, so a call made while one runs does not change that one.
long CMediaPlayerImpl::Init(const int& audio, const wchar_t* u, const int& consume, HWND parent, const RECT& rect)
{
    is_audio = audio;
    uri = u ? u : L"";
    report_consume = consume;
    _parent = parent;
    _rect = rect;
    Util::Log::Info(kModule, L"Init, thread: %llu, state: %d, is_audio: %d, report_consume: %d", Id(_thread_id),
                    _lrs, is_audio, report_consume);
    return 0;
}

long CMediaPlayerImpl::SetEnv(const wchar_t* room_code, const int64_t& version)
{
    _report.Init(room_code, version);
    Util::Log::Info(kModule, L"SetEnv, thread: %llu, state: %d, version: %lld", Id(_thread_id), _lrs,
                    static_cast<long long>(version));
    return 0;
}

long CMediaPlayerImpl::MoveWnd(const RECT& rect, const int& show)
{
    Util::Log::Info(kModule, L"MoveWnd, thread: %llu, state: %d, rt: (%d, %d, %d, %d), show: %d", Id(_thread_id),
                    _lrs, rect.left, rect.top, rect.right, rect.bottom, show);
    // Audio has no window to move: 1 counts as success, as results from 0 up do here, and no
    // thread is started for it.
    if (is_audio)
        return 1;
    if (const HRESULT hr = DoCheckTask(); hr < 0)
        return hr;
    const HRESULT hr = _payload->l2p.PostMoveWnd(rect, show);
    if (hr >= 0) {
        // Kept after the command is queued, so that a later thread is initialised with the latest
        // rectangle.
        _rect = rect;
        _show = show;
    }
    return hr;
}

long CMediaPlayerImpl::Start(const wchar_t* u, const uint32_t& seq)
{
    Util::Log::Info(kModule, L"Start, thread: %llu, state: %d, seek_seq: %u", Id(_thread_id), _lrs, seq);
    if (const HRESULT hr = DoCheckTask(); hr < 0)
        return hr;
    // Comes after DoCheckTask, so a start refused here may still have created the thread.
    if (_lrs == MPS_PLAYING)
        return E_INVALIDARG;
    const HRESULT hr = _payload->l2p.PostStart(u, seq);
    if (hr >= 0) {
        uri = u ? u : L"";
        position = 0;
        // From here on, progress with another number is ignored: after a start with 7, a position
        // stamped 6 that still waits in the queue cannot overwrite the 0 set above.
        seek_seq = seq;
        StartReport();
        SetState(MPS_PLAYING);
    }
    Util::Log::Info(kModule, L"Start, hr: %d", hr);
    return hr;
}

long CMediaPlayerImpl::Stop()
{
    Util::Log::Info(kModule, L"Stop, thread: %llu, state: %d", Id(_thread_id), _lrs);
    if (is_audio)
        DoExitTask();
    if (_lrs == MPS_NONE)
        return 0;
    // Without a thread there is no stream to stop. The 1 counts as success, so the report and
    // state are still updated; an audio stop takes this way, its thread having just been let go.
    const HRESULT hr = _thread_id ? _payload->l2p.PostStop() : 1;
    if (hr >= 0) {
        StopReport();
        SetState(MPS_NONE);
    }
    return hr;
}

long CMediaPlayerImpl::Pause()
{
    Util::Log::Info(kModule, L"Pause, thread: %llu, state: %d", Id(_thread_id), _lrs);
    // Audio gives up its thread here, and with it the open stream. uri and position stay in this
    // object for Resume to continue from.
    if (is_audio) {
        DoExitTask();
    } else {
        if (const HRESULT hr = DoCheckTask(); hr < 0)
            return hr;
        if (_lrs != MPS_PLAYING)
            return E_INVALIDARG;
    }
    const HRESULT hr = _thread_id ? _payload->l2p.PostPause() : 0;
    if (hr >= 0) {
        StopReport();
        SetState(MPS_PAUSE);
    }
    return hr;
}

long CMediaPlayerImpl::Resume(const uint32_t& seq)
{
    Util::Log::Info(kModule, L"Resume, thread: %llu, state: %d, seek_seq: %u", Id(_thread_id), _lrs, seq);
    if (_lrs != MPS_PAUSE)
        return E_INVALIDARG;
    // Read before DoCheckTask, which may create a thread and hide the difference.
    const bool had_thread = _thread_id != 0;
    if (const HRESULT hr = DoCheckTask(); hr < 0)
        return hr;
    // The start carries the old number on purpose. Paused at 42000 with number 5, Resume(6) queues
    // a start with 5, a seek to 42000 with 6 and a resume with 6. The worker's progress 0 for the
    // start is stamped 5 and is dropped once seek_seq is 6, so the kept position is not set back
    // to 0.
    if (!had_thread && is_audio) {
        // Its thread ended with the pause: open the item again first.
        _payload->l2p.PostStart(uri.c_str(), seek_seq);
        StartReport();
        SetState(MPS_PLAYING);
    }
    if (const HRESULT hr = _payload->l2p.PostSeek(position, seq); hr < 0)
        return hr;
    const HRESULT hr = _payload->l2p.PostResume(seq);
    if (hr >= 0) {
        StartReport();
        seek_seq = seq;
        SetState(MPS_PLAYING);
    }
    return hr;
}

long CMediaPlayerImpl::Volumn(const uint16_t& v)
{
    Util::Log::Info(kModule, L"Volumn, thread: %llu, state: %d, volume: %u", Id(_thread_id), _lrs, v);
    if (const HRESULT hr = DoCheckTask(); hr < 0)
        return hr;
    const HRESULT hr = _payload->l2p.PostVolumn(v);
    if (hr >= 0)
        volume = v;
    return hr;
}

long CMediaPlayerImpl::GetState(MediaPlayerState& state)
{
    state = _lrs;
    return 0;
}

long CMediaPlayerImpl::Seek(const int64_t& pos, const uint32_t& seq)
{
    Util::Log::Info(kModule, L"Seek, thread: %llu, state: %d, position: %lld, seek_seq: %u", Id(_thread_id), _lrs,
                    static_cast<long long>(pos), seq);
    // Without a thread the seek is only remembered, and a paused player sends it along with its
    // next Resume.
    const HRESULT hr = _thread_id ? _payload->l2p.PostSeek(pos, seq) : 0;
    if (hr >= 0) {
        position = pos;
        seek_seq = seq;
        // In this state the handler is told the position directly, as no playing stream would
        // report it.
        if (_lrs == MPS_NONE)
            OnPlayerProgress(uri, position, seek_seq);
    }
    return hr;
}

// Lets go of the thread but keeps the state, uri, position and sequence number.
long CMediaPlayerImpl::Inactive()
{
    Util::Log::Info(kModule, L"Inactive, thread: %llu, state: %d", Id(_thread_id), _lrs);
    return DoExitTask();
}

long CMediaPlayerImpl::IsInactive(int& inactive)
{
    // 1 while a player thread exists.
    inactive = _thread_id ? 1 : 0;
    return 0;
}

void CMediaPlayerImpl::PumpEvents()
{
    // A handler call may destroy this object or end its thread in the middle of the loop. The
    // wrapper tells the first, and the local payload both keeps the queue alive and shows the
    // second by comparison.
    const CObjectValidWrapper alive(this);
    const std::shared_ptr<CMediaPlayerThreadParam> payload = _payload;
    if (!payload)
        return;
    std::vector<std::shared_ptr<P2L_MediaPlayerNode>> events;
    payload->p2l.TakeAll(events);
    for (const auto& event : events) {
        // Validity is tested first, because _payload may not be read once the object is gone. The
        // remaining events are dropped.
        if (!alive.IsObjValid() || _payload != payload)
            return; // the hub is gone, or these events' thread was ended
        if (event)
            Handle(*event);
    }
}

void CMediaPlayerImpl::Handle(const P2L_MediaPlayerNode& e)
{
    if (!handler)
        return;
    switch (e.type) {
    case MPE_ERROR:
        Util::Log::Info(kModule, L"OnPlayerErrorNotify, thread: %llu, state: %d, hr: 0x%x", Id(_thread_id), _lrs,
                        static_cast<unsigned>(e.code));
        // Set before the error call, so the handler already finds the player paused when it asks
        // for the state. Codes from 0 up leave the state alone.
        if (e.code < 0)
            SetState(MPS_PAUSE);
        handler->OnMediaPlayer_ErrorNotify(e.code, e.reason);
        break;
    case MPE_DURATION:
        handler->OnMediaPlayer_Duration(e.uri, e.duration);
        break;
    case MPE_PROGRESS:
        OnPlayerProgress(e.uri, e.position, e.seek_seq);
        break;
    case MPE_META_CAP:
        handler->OnMediaPlayer_MetaCap(e.uri, e.flags);
        break;
    case MPE_ATTACH_VIDEO:
        handler->OnMediaPlayer_AttachVideo(e.uri, e.video, e.subtitle, e.audio);
        break;
    case MPE_BITRATE:
        handler->OnMediaPlayer_Bitrate(e.uri, e.bitrate);
        break;
    case MPE_THREAD_END:
        // Reached when the thread ended without being told to by this object, since DoExitTask
        // would have dropped the queue. Clearing the id lets the next command start a new thread.
        DoExitTask();
        break;
    default:
        break;
    }
}

// Takes a position only if its number equals the latest one sent, which filters out reports from
// before a start, seek or resume. A negative position is the end mark: the report stops and the
// state becomes paused, and the handler still receives the negative value.
void CMediaPlayerImpl::OnPlayerProgress(const std::wstring& u, const int64_t& pos, const uint32_t& seq)
{
    if (seq != seek_seq || !handler)
        return;
    position = pos;
    if (pos < 0) {
        StopReport();
        SetState(MPS_PAUSE);
    }
    handler->OnMediaPlayer_Progress(u, pos, seq);
}

// ---- the exported classes -------------------------------------------------------------

CMediaPlayerHandler::CMediaPlayerHandler() = default;
CMediaPlayerHandler::CMediaPlayerHandler(const CMediaPlayerHandler&) = default;
CMediaPlayerHandler& CMediaPlayerHandler::operator=(const CMediaPlayerHandler&) = default;
CMediaPlayerHandler::~CMediaPlayerHandler() = default;

// The handler is kept as a plain pointer and is not deleted here, so it must outlive the hub.
CMediaPlayerHub::CMediaPlayerHub(CMediaPlayerHandler* handler) : _impl(new CMediaPlayerImpl(handler)) {}

CMediaPlayerHub::~CMediaPlayerHub()
{
    delete _impl;
    _impl = nullptr;
}

// Expands to a whole return statement, so it has to be the last thing in a method.
#define KM_HUB_FORWARD(call) return _impl ? _impl->call : WB_E_NOT_READY

long CMediaPlayerHub::Init(const int& is_audio, const wchar_t* uri, const int& report_consume, HWND parent,
                           const RECT& rect)
{
    KM_HUB_FORWARD(Init(is_audio, uri, report_consume, parent, rect));
}
long CMediaPlayerHub::SetEnv(const wchar_t* room_code, const int64_t& version) { KM_HUB_FORWARD(SetEnv(room_code, version)); }
long CMediaPlayerHub::MoveWnd(const RECT& rect, const int& show) { KM_HUB_FORWARD(MoveWnd(rect, show)); }
long CMediaPlayerHub::Start(const wchar_t* uri, const uint32_t& seek_seq) { KM_HUB_FORWARD(Start(uri, seek_seq)); }
long CMediaPlayerHub::Stop() { KM_HUB_FORWARD(Stop()); }
long CMediaPlayerHub::Pause() { KM_HUB_FORWARD(Pause()); }
long CMediaPlayerHub::Resume(const uint32_t& seek_seq) { KM_HUB_FORWARD(Resume(seek_seq)); }
long CMediaPlayerHub::Volumn(const uint16_t& volume) { KM_HUB_FORWARD(Volumn(volume)); }
long CMediaPlayerHub::GetState(MediaPlayerState& state) { KM_HUB_FORWARD(GetState(state)); }
long CMediaPlayerHub::Seek(const int64_t& position, const uint32_t& seek_seq) { KM_HUB_FORWARD(Seek(position, seek_seq)); }
long CMediaPlayerHub::Inactive() { KM_HUB_FORWARD(Inactive()); }
long CMediaPlayerHub::IsInactive(int& inactive) { KM_HUB_FORWARD(IsInactive(inactive)); }

#undef KM_HUB_FORWARD
