/*
 * Runs on the player thread and moves data both ways between the facade's queues and the stream
 * engine. Each pass of OnUserLoop carries out the queued commands, polls the engine and turns what
 * it finds into events. Start, stop and volume act at once, while pause, resume and seek wait in
 * _await_cmd and are tried at most one per pass while a stream is open. A null _ticket means no
 * open stream. _seek_seq is stamped on progress events, so the facade can tell late ones from
 * current ones.
 */
#include "player/mediaplayerhostwork.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Inkwell/meetinghub.h>
#include <platform/com_registry.h>
#include <platform/text.h>

#include <thread>

namespace {
constexpr wchar_t kModule[] = L"CMediaPlayerHostWork";
constexpr uint32_t kCoInitMultithreaded = 4;

// Cuts the pointer to 32 bits to match the %x in the log formats. On a 64-bit build that is the
// low half: a label for log lines, not an address to turn back into a pointer.
unsigned Bits(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// Log lines show only the end of a uri.
std::wstring Tail(const std::wstring& s, size_t n = 10) { return s.size() > n ? s.substr(s.size() - n) : s; }
} // namespace

// A payload of another type makes the cast give null. The uses of _payload check for that: no
// commands are read, and the Post methods return E_FAIL.
CMediaPlayerHostWork::CMediaPlayerHostWork(const ThreadPoolV4::task_data_ptr& payload, const FfplayEngine& engine)
    : _engine(engine), _payload(std::dynamic_pointer_cast<CMediaPlayerThreadParam>(payload))
{
    CoInitializeEx(nullptr, kCoInitMultithreaded);
}

CMediaPlayerHostWork::~CMediaPlayerHostWork()
{
    Util::Log::Info(kModule, L"~CMediaPlayerHostWork this: 0x%x Enter", Bits(this));
    // The window goes before the engine closes the stream, and the end notice is queued after
    // that, so it follows the other events of this worker.
    _wnd.reset();
    _engine.Close(_ticket);
    _ticket = nullptr;
    if (_payload)
        _payload->p2l.PostThreadEnd();
    Util::Log::Info(kModule, L"~CMediaPlayerHostWork this: 0x%x Leave", Bits(this));
    _audio_render.reset();
    _payload.reset();
}

int CMediaPlayerHostWork::OnUserLoop()
{
    if (_payload) {
        std::vector<std::shared_ptr<L2P_MediaPlayerNode>> cmds;
        // Commands run before the poll, so a start or stop in this batch decides which ticket is
        // polled below.
        _payload->l2p.TakeAll(cmds);
        for (const auto& cmd : cmds)
            if (cmd)
                Handle(*cmd);
    }

    int64_t duration = 0;
    uint16_t flags = 0;
    int32_t bitrate = 0;
    const int status = _engine.Poll(_ticket, &duration, &flags, &bitrate);
    if (flags)
        PostMetaCap(flags);
    // Other negative results, and negative ones without a ticket, match neither branch and leave
    // the stream and its fields as they are.
    if (status < 0 && status >= -5 && _ticket) {
        Util::Log::Info(kModule, L"OnUserLoop ret: %d, _rtmp_url: %s", status, Tail(_rtmp_url).c_str());
        switch (status) {
        case -1:
            // Position -1 is the end mark: the facade stops its report and goes to the paused
            // state on it.
            PostProgress(-1);
            OnStop();
            break;
        case -2:
            QueueError(WB_E_PLAYER_FAILED, kPlayerFailedText);
            OnStop();
            break;
        case -3:
            QueueError(WB_E_NO_AUDIO_DEVICE, kNoStreamText);
            OnStop();
            break;
        case -4:
            OnStop();
            QueueError(WB_E_PLAYER_NETWORK, kNetworkText);
            break;
        case -5:
            // The ticket stays open here. -2 fails the _second >= -1 test below, so no position
            // follows the end mark until a seek sets -1 or a start or stop sets 0.
            _second = -2;
            PostProgress(-1);
            break;
        }
    } else if (status >= 0) {
        // A duration is queued once per stream, since OnStart sets _duration back to 0.
        if (duration > 0 && _duration == 0) {
            _duration = duration;
            PostDuration(_rtmp_url, duration);
        }
        if (flags && _meta_flags == 0) {
            _meta_flags = flags;
            PostMetaCap(flags);
        }
        // Positions are queued once per changed second, in milliseconds: second 12 goes out as
        // 12000. OnStart has already reported 0 and set _second to 0, so the first one after a
        // start is usually 1000. After a seek _second is -1, so landing on second 12 again is
        // still reported.
        if (_second >= -1) {
            const int second = _engine.GetSecond(_ticket);
            if (second >= 0 && second != _second) {
                _second = second;
                PostProgress(static_cast<int64_t>(second) * 1000);
                PostBitrate(bitrate);
                Util::Log::Info(kModule, L"OnUserLoop _second: %d", _second);
            }
        }
    }

    // OnStop leaves _audio_render in place, so this check goes on after a stream has stopped.
    if (_audio_render) {
        int works = 0;
        if (_audio_render->CheckAudioStatus(works))
            PostMetaCap(works ? 2 : 4);
    }

    // One waiting command is tried per pass. Without a stream there is none to try, and the short
    // sleep keeps the loop from spinning.
    if (_ticket)
        DoAwaitCmd();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

void CMediaPlayerHostWork::Handle(const L2P_MediaPlayerNode& cmd)
{
    switch (cmd.type) {
    case MPC_INIT:
        OnInit(cmd.parent, cmd.rect);
        break;
    case MPC_MOVE_WND:
        OnMoveWnd(cmd.rect, cmd.show);
        break;
    case MPC_START:
        OnStart(cmd.uri, cmd.seek_seq);
        break;
    case MPC_STOP:
        OnStop();
        break;
    case MPC_PAUSE:
        OnPause();
        break;
    case MPC_RESUME:
        OnResume(cmd.seek_seq);
        break;
    case MPC_VOLUMN:
        OnVolumn(cmd.volume);
        break;
    case MPC_SEEK:
        OnSeek(cmd.position, cmd.seek_seq);
        break;
    default:
        break;
    }
}

// DoCheckTask queues this as the first command of a new thread. It creates no window: the parent
// and rectangle are kept for OnStart.
void CMediaPlayerHostWork::OnInit(HWND parent, const RECT& rect)
{
    _parent = parent;
    _rect = rect;
    const std::wstring path = std::wstring(Util::Path::GetLogFolder(1).GetString()) + L"/av_log.txt";
    const int ret = _engine.LogInit(path.c_str());
    Util::Log::Info(kModule, L"OnInit parent_hwnd: 0x%x, rt: (%d, %d, %d, %d), ret: %d", Bits(parent), rect.left,
                    rect.top, rect.right, rect.bottom, ret);
}

// With no window yet, the rectangle is kept for the one OnStart creates.
void CMediaPlayerHostWork::OnMoveWnd(const RECT& rect, int show)
{
    _rect = rect;
    _show = show;
    if (_wnd)
        _wnd->Move(rect, show);
}

void CMediaPlayerHostWork::OnStart(const std::wstring& uri, uint32_t seek_seq)
{
    Util::Log::Info(kModule, L"OnStart rtmp_url: %s, _seek_seq: %u, seek_seq: %u", Tail(uri).c_str(), _seek_seq,
                    seek_seq);
    // Must be set before PostProgress(0) below, or that event would carry the previous number and
    // the facade would drop it.
    _seek_seq = seek_seq;
    OnStop();
    _rtmp_url = uri;
    _second = 0;
    PostProgress(0);
    // The old window was built on the old pools, so it goes before they are replaced.
    _wnd.reset();

    _video_pool = MakeSharedVideoFramePool(3, L"ffplay_video_pool_0x%x", Bits(this));
    _subtitle_pool = MakeSharedVideoFramePool(3, L"ffplay_subtitle_pool_0x%x", Bits(this));
    _audio_pool = std::make_shared<audio_frame_pool_t>(500);
    _audio_render = std::make_shared<CAudioRenderThread>();
    _audio_render->Start(_audio_pool);

    // With a parent the worker shows the video in a window of its own. Without one it hands the
    // pools to the facade's handler, and does so before the engine opens the stream, so the pools
    // arrive ahead of the events that polling it brings.
    if (_parent) {
        _wnd = std::make_shared<CFfplayWnd>(_payload, _video_pool, _subtitle_pool);
        _wnd->CreateOrMove(_parent, _rect);
    } else {
        PostAttachVideo();
    }

    _ticket = _engine.Open(platform::WideToUtf8(_rtmp_url).c_str(), _video_pool, _subtitle_pool, _audio_pool);
    // Zero lets OnUserLoop report the new stream's values, and commands left waiting for the
    // previous stream must not reach this one.
    _duration = 0;
    _meta_flags = 0;
    _await_cmd.clear();
    if (!_ticket) {
        OnStop();
        QueueError(WB_E_PLAYER_FAILED, kPlayerFailedText);
    }
    Util::Log::Info(kModule, L"OnStart rtmp_url: %s, _ticket: 0x%x", Tail(_rtmp_url).c_str(), Bits(_ticket));
}

// Does nothing but log when no stream is open, so callers need not check. The window, pools and
// render task stay until the next start or the destructor. _rtmp_url must stay too: OnResume
// passes it by reference to OnStart, which calls this before it reads the uri.
void CMediaPlayerHostWork::OnStop()
{
    Util::Log::Info(kModule, L"OnStop this: 0x%x, rtmp_url: %s", Bits(this), Tail(_rtmp_url).c_str());
    if (!_ticket)
        return;
    _engine.Stop(_ticket);
    _ticket = nullptr;
    _await_cmd.clear();
    _second = 0;
}

void CMediaPlayerHostWork::OnPause()
{
    if (_ticket)
        _await_cmd.push_back(AwaitCmd{PAT_PAUSE, 0});
}

void CMediaPlayerHostWork::OnResume(uint32_t seek_seq)
{
    _seek_seq = seek_seq;
    if (!_ticket)
        return;
    // In state 1 the stream is opened again from the kept uri. In other states the resume waits
    // its turn behind earlier commands.
    if (_engine.GetState(_ticket) == 1)
        OnStart(_rtmp_url, seek_seq);
    else
        _await_cmd.push_back(AwaitCmd{PAT_START, 0});
}

void CMediaPlayerHostWork::OnVolumn(uint16_t volume)
{
    if (_ticket)
        _engine.Volume(_ticket, volume);
}

void CMediaPlayerHostWork::OnSeek(int64_t position, uint32_t seek_seq)
{
    _seek_seq = seek_seq;
    if (_ticket)
        _await_cmd.push_back(AwaitCmd{PAT_SEEK, position});
    else
        _second = -1;
}

// Works on the front entry alone, which keeps the commands in order. A resume or seek stays in
// front until the engine returns more than 0, so it is tried again on later passes and holds back
// what follows: with a seek and then a resume waiting, the resume is not tried while the seek is
// refused. A pause is removed first and sent once, whatever comes of it.
void CMediaPlayerHostWork::DoAwaitCmd()
{
    // A true result has to leave at least one entry, because front() is read next.
    if (!PrepareAwaitCmds(_await_cmd, _ticket != nullptr, kModule, L"DoAwaitCmd"))
        return;
    // A copy, as the branches erase the entry it comes from.
    const AwaitCmd cmd = _await_cmd.front();
    switch (cmd.type) {
    case PAT_START:
        if (_engine.Resume(_ticket) > 0)
            _await_cmd.erase(_await_cmd.begin());
        break;
    case PAT_PAUSE:
    case PAT_STOP:
        _await_cmd.erase(_await_cmd.begin());
        _engine.Pause(_ticket);
        break;
    case PAT_SEEK:
        if (_engine.Seek(_ticket, cmd.data) > 0) {
            // Makes the next second read differ from _second, so the new position is reported even
            // if it equals the old one.
            _second = -1;
            _await_cmd.erase(_await_cmd.begin());
        }
        break;
    default:
        break;
    }
}

HRESULT CMediaPlayerHostWork::QueueError(HRESULT code, const wchar_t* reason)
{
    Util::Log::Info(kModule, L"PostErrorNotify hr: 0x%x, reason: %s", static_cast<unsigned>(code), reason);
    return _payload ? _payload->p2l.PostError(code, reason) : E_FAIL;
}

void CMediaPlayerHostWork::PostErrorNotify(HRESULT code, const std::wstring& reason)
{
    QueueError(code, reason.c_str());
}

void CMediaPlayerHostWork::PostEndNotify() { PostProgress(-1); }

HRESULT CMediaPlayerHostWork::PostDuration(const std::wstring& uri, int64_t duration)
{
    return _payload ? _payload->p2l.PostDuration(uri.c_str(), duration) : E_FAIL;
}

HRESULT CMediaPlayerHostWork::PostProgress(int64_t position)
{
    return _payload ? _payload->p2l.PostProgress(_rtmp_url.c_str(), position, _seek_seq) : E_FAIL;
}

HRESULT CMediaPlayerHostWork::PostMetaCap(uint16_t flags)
{
    return _payload ? _payload->p2l.PostMetaCap(_rtmp_url.c_str(), flags) : E_FAIL;
}

HRESULT CMediaPlayerHostWork::PostBitrate(int32_t bitrate)
{
    return _payload ? _payload->p2l.PostBitrate(_rtmp_url.c_str(), bitrate) : E_FAIL;
}

HRESULT CMediaPlayerHostWork::PostAttachVideo()
{
    return _payload ? _payload->p2l.PostAttachVideo(_rtmp_url.c_str(), _video_pool, _subtitle_pool, _audio_pool)
                    : E_FAIL;
}

void MediaPlayerThreadRoutinue(const uint64_t& task_id, const ThreadPoolV4::task_data_ptr& payload)
{
    Util::Log::Info(kModule, L"Enter Thread, thread_id: %llu", static_cast<unsigned long long>(task_id));
    {
        // The inner scope destroys the worker, and so queues its end notice, before the routine
        // returns. The loop's lambda refers to this local, which outlives the loop.
        CMediaPlayerHostWork work(payload);
        ThreadPoolV4::RunBaseLoop({}, [&work] { return work.OnUserLoop(); }, 20);
        Util::Log::Info(kModule, L"Leave Thread, thread_id: %llu", static_cast<unsigned long long>(task_id));
    }
}
