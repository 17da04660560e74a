/*
 * Queues play, pause, stop and seek requests and carries them out against the player core once its
 * state allows them. What the core posts to the event window arrives in OnMessage, which passes
 * events back to the core, notifies the worker and picks the prompt. Pictures take another path:
 * the sink copies them on the session's thread, and paintEvent draws the latest copy. CreateWnd
 * has to succeed before OpenURL, which makes the core on first use. HandleAwaitCmd must be called
 * repeatedly, since one call carries out at most one command.
 */
#include "player/mediaplayer.h"

#include <Common/log.h>
#include <platform/draw/drawwindow.h>

#include <QMetaObject>
#include <QPainter>

namespace {
constexpr const wchar_t* kModule = L"CMediaPlayer";
// Keeps the low 32 bits to match the %x in the log lines, so on a 64-bit build the value is only a
// label and not a full address.
unsigned Ptr(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }
} // namespace

bool PrepareAwaitCmds(std::vector<AwaitCmd>& cmds, bool open, const wchar_t* module, const wchar_t* what)
{
    // Commands queued while there is no core are dropped here, not saved: a Play() made before
    // OpenURL is lost if a pass runs in between.
    if (!open) {
        cmds.clear();
        return false;
    }
    if (cmds.empty())
        return false;
    // A non-empty list comes back with one or two entries, the seek in front.
    cmds = CoalesceAwaitCmds(cmds);
    if (cmds.empty()) {
        Util::Log::Error(module, L"%s _await_cmd inner error", what);
        return false;
    }
    return true;
}

// Example: start, seek 5000, pause, seek 9000 becomes seek 9000, pause. The pointers refer into
// cmds, so the list must not change until the result has been built; a caller may then assign the
// result over its own list.
std::vector<AwaitCmd> CoalesceAwaitCmds(const std::vector<AwaitCmd>& cmds)
{
    const AwaitCmd* seek = nullptr;
    const AwaitCmd* other = nullptr;
    for (const auto& c : cmds) {
        if (c.type == PAT_SEEK)
            seek = &c;
        else
            other = &c;
    }
    std::vector<AwaitCmd> out;
    // The seek goes first even when it was requested after the other command, so the position is
    // set before the final play, pause or stop.
    if (seek)
        out.push_back(*seek);
    if (other)
        out.push_back(*other);
    return out;
}

// Takes the renderer's pictures on the session's thread and asks the widget
// to paint on its own thread. The queued call is tied to the widget, so Qt
// drops it when the widget is gone first; Detach stops new ones.
class CMediaPlayer::FrameSink final : public platform::media::VideoSink {
public:
    explicit FrameSink(CMediaPlayer* owner) : _owner(owner) {}
    void Present(const platform::media::VideoFrame& frame) override
    {
        // This QImage only wraps the frame's buffer, with rows of width * 4 bytes. The copy()
        // below gives _frame its own pixels, which stay valid after the renderer reuses or frees
        // the buffer.
        QImage image(frame.bgra.data(), frame.width, frame.height, frame.width * 4, QImage::Format_RGB32);
        std::lock_guard<std::mutex> lock(_mutex);
        _frame = image.copy();
        if (_owner)
            QMetaObject::invokeMethod(_owner, [owner = _owner] { owner->update(); }, Qt::QueuedConnection);
    }
    void Detach()
    {
        // Present holds the same lock while it uses _owner, so once Detach returns no further call
        // is queued for the widget.
        std::lock_guard<std::mutex> lock(_mutex);
        _owner = nullptr;
    }
    QImage Frame()
    {
        // The returned QImage shares its pixels with _frame. Present replaces _frame instead of
        // writing into it, so a picture being painted does not change underneath the painter.
        std::lock_guard<std::mutex> lock(_mutex);
        return _frame;
    }

private:
    CMediaPlayer* _owner;
    std::mutex _mutex;
    QImage _frame;
};

CMediaPlayer::CMediaPlayer(IMediaPlayerNotify* worker, QWidget* parent)
    : QWidget(parent), _worker(worker), _parent(parent)
{
    Util::Log::Info(kModule, L"CMediaPlayer this: 0x%x", Ptr(this));
    // Qt no longer clears the background, so paintEvent has to cover the whole widget each time;
    // it does so with black or with the stretched picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _device_timer.setSingleShot(true);
    QObject::connect(&_device_timer, &QTimer::timeout, this, [this] { OnAudioDeviceChangeTimer(); });
}

// The order matters: first the sources of pictures and messages are cut off, then the queued
// messages are drained, then the event window goes, and the core is shut down last.
CMediaPlayer::~CMediaPlayer()
{
    Util::Log::Info(kModule, L"~CMediaPlayer DestroyWndHelper this: 0x%x", Ptr(this));
    if (_sink)
        _sink->Detach(); // the session may still hand over a picture
    if (_player)
        _player->DetachWindow();
    _prompt.reset();
    // Must be set before the pump below, because it switches OnMessage to releasing event
    // references instead of acting on messages while the widget is half torn down.
    _destroy_state = 1;
    if (_event_hwnd) {
        // Nothing is posted any more; what is queued still carries event
        // references, which the handler releases while destroying.
        platform::PumpMessages(0);
        DestroyWindow(_event_hwnd);
        _event_hwnd = nullptr;
    }
    if (_video_hwnd)
        platform::media::UnregisterVideoSink(_video_hwnd);
    _destroy_state = 2;
    Util::Log::Info(kModule, L"~CMediaPlayer PlayerShutdown this: 0x%x", Ptr(this));
    PlayerShutdown();
    _device_timer.stop();
    Util::Log::Info(kModule, L"~CMediaPlayer Leave this: 0x%x", Ptr(this));
}

// May be called again: once the window exists, rect is ignored and only a missing prompt is made.
// When the event window can't be registered, _created stays false and a later call tries again.
HRESULT CMediaPlayer::CreateWnd(const QRect& rect)
{
    if (!_worker || !_parent)
        return E_UNEXPECTED;
    if (!_created) {
        setGeometry(rect);
        // The handler captures this, so the window must not outlive the widget; the destructor
        // destroys it before the members go.
        _event_hwnd = platform::RegisterMessageWindow(L"ZelMediaPlayerWndCls", L"ZelMediaPlayerWnd",
                                                      [this](HWND, UINT msg, WPARAM w, LPARAM l) {
                                                          return OnMessage(msg, w, l);
                                                      });
        if (!_event_hwnd)
            return E_FAIL;
        _video_hwnd = kmdraw::WindowHandle(this);
        _sink = std::make_shared<FrameSink>(this);
        platform::media::RegisterVideoSink(_video_hwnd, _sink);
        show();
        _created = true;
        Util::Log::Info(kModule, L"OnCreate, m_hWnd: 0x%x", Ptr(_event_hwnd));
    }
    if (!_prompt)
        _prompt = std::make_shared<CMediaPlayerPrompt>(this);
    return S_OK;
}

HRESULT CMediaPlayer::CreateCore()
{
    if (!_created || !_event_hwnd) {
        Util::Log::Info(kModule, L"OpenURL invalid m_hWnd: 0x%x", Ptr(_event_hwnd));
        return E_UNEXPECTED;
    }
    HRESULT hr = CMFPlayerCore::CreateInstance(_video_hwnd, _event_hwnd, &_player);
    Util::Log::Info(kModule, L"OpenURL CreateInstance hr: 0x%x", static_cast<unsigned>(hr));
    if (FAILED(hr))
        return hr;
    // resizeEvent skips the core while there is none, so a new core has to be given the current
    // size here.
    const int w = width(), h = height();
    _player->ResizeVideo(w, h);
    return S_OK;
}

HRESULT CMediaPlayer::OpenURL(const std::wstring& uri)
{
    if (!_player) {
        HRESULT hr = CreateCore();
        if (FAILED(hr))
            return hr;
    }
    // Stored before the open and kept even if that fails, since WM_REOPEN_NOTIFY and the audio
    // device change open this address again.
    _uri = uri;
    HRESULT hr = _player->OpenURL(_uri.c_str());
    Util::Log::Info(kModule, L"OpenURL OpenURL hr: 0x%x, _uri: %s", static_cast<unsigned>(hr), _uri.c_str());
    return hr;
}

// Like Pause, Stop and Seek, this only queues. S_OK means that the request was taken, not that the
// core has acted on it.
HRESULT CMediaPlayer::Play()
{
    Util::Log::Info(kModule, L"Play");
    _await_cmd.push_back({PAT_START, 0});
    return S_OK;
}

HRESULT CMediaPlayer::Pause()
{
    Util::Log::Info(kModule, L"Pause");
    _await_cmd.push_back({PAT_PAUSE, 0});
    return S_OK;
}

HRESULT CMediaPlayer::Stop()
{
    Util::Log::Info(kModule, L"Stop");
    _await_cmd.push_back({PAT_STOP, 0});
    return S_OK;
}

HRESULT CMediaPlayer::Seek(const int64_t& positionMs)
{
    Util::Log::Info(kModule, L"Seek");
    _await_cmd.push_back({PAT_SEEK, positionMs});
    return S_OK;
}

// Duration, position, volume and state bypass the queue and go straight to the core, so they don't
// reflect commands that are still waiting.
HRESULT CMediaPlayer::GetDuration(int64_t* durationMs)
{
    if (!_player) {
        Util::Log::Info(kModule, L"GetDuration _player nullptr");
        return E_UNEXPECTED;
    }
    return _player->GetDuration(durationMs);
}

HRESULT CMediaPlayer::GetPosition(int64_t* positionMs)
{
    return _player ? _player->GetPosition(positionMs) : E_UNEXPECTED;
}

HRESULT CMediaPlayer::SetVolume(const float& level)
{
    if (!_player) {
        Util::Log::Info(kModule, L"SetVolume _player nullptr");
        return E_UNEXPECTED;
    }
    return _player->SetVolume(level);
}

HRESULT CMediaPlayer::GetVolume(float* level)
{
    if (!_player) {
        Util::Log::Info(kModule, L"GetVolume _player nullptr");
        return E_UNEXPECTED;
    }
    return _player->GetVolume(level);
}

CoreState CMediaPlayer::GetState()
{
    if (!_player) {
        Util::Log::Info(kModule, L"GetState _player nullptr");
        return Closed;
    }
    return _player->GetState();
}

void CMediaPlayer::HandleAwaitCmd()
{
    if (!PrepareAwaitCmds(_await_cmd, _player != nullptr, kModule, L"HandleAwaitCmd"))
        return;
    // Copied, because the entry is erased before its data is used.
    const AwaitCmd acd = _await_cmd.front();
    const CoreState ps = _player->GetState();
    // The sign decides: positive keeps the command for a later pass, negative drops it, and zero
    // carries it out.
    const HRESULT hr = CheckActionInState(acd.type, ps);
    if (hr > 0)
        return; // not yet: kept for a later pass
    Util::Log::Info(kModule, L"HandleAwaitCmd _player acd.type: %s, acd.data: %lld, ps: %s, hr: 0x%x",
                    PlaybackActionName(acd.type), static_cast<long long>(acd.data), CoreStateName(ps),
                    static_cast<unsigned>(hr));
    // Removed before it runs, so a command that fails is logged but not retried. With seek 9000,
    // pause in the list, this pass does the seek and a later one the pause.
    _await_cmd.erase(_await_cmd.begin());
    if (hr < 0)
        return;
    HRESULT real = S_OK;
    switch (acd.type) {
    case PAT_START: real = _player->Play(); break;
    case PAT_PAUSE: real = _player->Pause(); break;
    case PAT_STOP: real = _player->Stop(); break;
    default: real = _player->Seek(acd.data); break;
    }
    Util::Log::Info(kModule, L"HandleAwaitCmd real hr: 0x%x", static_cast<unsigned>(real));
}

LRESULT CMediaPlayer::OnMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (_destroy_state != 0) {
        // Going away: only the references that events carry are let go.
        if (msg == WM_ASYNC_INVOKE_NOTIFY && wParam) {
            Util::Log::Info(kModule, L"~CMediaPlayer this: 0x%x, WM_ASYNC_INVOKE_NOTIFY", Ptr(this));
            reinterpret_cast<IMFMediaEvent*>(wParam)->Release();
        }
        return 0;
    }
    switch (msg) {
    case WM_ASYNC_ERROR_NOTIFY:
        // Commands still waiting were meant for the playback that just failed, so they are dropped
        // before the worker hears of the error.
        _await_cmd.clear();
        if (_worker)
            _worker->PostErrorNotify(static_cast<HRESULT>(static_cast<uint32_t>(wParam)), L"");
        return 0;
    case WM_ASYNC_INVOKE_NOTIFY:
        // wParam carries a counted event reference. With a core it is handed over to HandleEvent;
        // without one it must be released here or the event would leak.
        if (_player) {
            _player->HandleEvent(reinterpret_cast<IMFMediaEvent*>(wParam));
        } else {
            Util::Log::Info(kModule, L"OnAsyncInvokeNotify _player nullptr");
            if (wParam)
                reinterpret_cast<IMFMediaEvent*>(wParam)->Release();
        }
        return 0;
    case WM_ASYNC_END_NOTIFY:
        Util::Log::Info(kModule, L"PostEndNotify uri: %s", _uri.c_str());
        if (_worker)
            _worker->PostEndNotify();
        return 0;
    case WM_ASYNC_STATE_CHANGE_NOTIFY:
        OnAsyncStateChangeNotify();
        return 0;
    case WM_AUDIO_DEVICE_CHANGE_NOTIFY:
        // Starting a running timer restarts it, so a burst of notifications leads to one check,
        // 2000 ms after the last of them.
        _device_timer.start(2000);
        return 0;
    case WM_REOPEN_NOTIFY:
        if (_player && !_uri.empty()) {
            HRESULT hr = _player->OpenURL(_uri.c_str());
            Util::Log::Info(kModule, L"OnReOpenNotify _uri: %s, hr: 0x%x", _uri.c_str(), static_cast<unsigned>(hr));
        }
        return 0;
    default:
        return 0;
    }
}

void CMediaPlayer::OnAsyncStateChangeNotify()
{
    if (!_player)
        return;
    const CoreState ps = _player->GetState();
    Util::Log::Info(kModule, L"OnAsyncStateChangeNotify ps: %s, _prompt: 0x%x", CoreStateName(ps),
                    Ptr(_prompt.get()));
    if (!_prompt)
        return;
    // Closed and Ready count as still opening, and a pending seek shows the same prompt as a
    // pending start. A state not listed leaves the current prompt as it is.
    int kind;
    switch (ps) {
    case Closed:
    case Ready:
    case OpenPending: kind = PROMPT_OPEN_PENDING; break;
    case StartPending:
    case SeekPending: kind = PROMPT_START_PENDING; break;
    case Stopped: kind = PROMPT_PLAY_END; break;
    case Playing:
    case PausePending:
    case Paused:
    case StopPending:
    case Closing: kind = PROMPT_NONE; break;
    default: return;
    }
    _prompt->SetPromptKind(kind);
}

void CMediaPlayer::OnAudioDeviceChangeTimer()
{
    _device_timer.stop();
    if (!_player || !_player->IsAudioDeviceChanged())
        return;
    // State, position and volume must be read before PlayerShutdown, because the core that holds
    // them is released there. A failed read falls back to position 0 or volume 1.0.
    const CoreState ps = _player->GetState();
    int64_t pos = 0;
    if (FAILED(_player->GetPosition(&pos)))
        pos = 0;
    float vol = 1.0f;
    if (FAILED(_player->GetVolume(&vol)))
        vol = 1.0f;
    Util::Log::Info(kModule, L"OnAsyncAudioDeviceChangeNotify player prev state, ps: %s, pos: %lld, vol: %.3f",
                    CoreStateName(ps), static_cast<long long>(pos), static_cast<double>(vol));
    PlayerShutdown();
    // _player is null after the shutdown, so this makes a new core before opening the address.
    HRESULT hr = OpenURL(_uri);
    Util::Log::Info(kModule, L"OnAsyncAudioDeviceChangeNotify OpenURL hr: 0x%x", static_cast<unsigned>(hr));
    if (FAILED(hr))
        return;
    // Example: paused at 42000 queues seek 42000 and then pause, while playing at 42000 queues
    // just the seek from the switch below.
    if (ps == Paused || ps == Stopped)
        _await_cmd.push_back({PAT_SEEK, pos});
    AwaitCmd op;
    hr = S_OK;
    switch (ps) {
    case PausePending:
    case Paused: op = {PAT_PAUSE, 0}; break;
    case StopPending:
    case Stopped: op = {PAT_STOP, 0}; break;
    case StartPending:
    case Playing:
    case SeekPending: op = {PAT_SEEK, pos}; break;
    // Closed, Ready, OpenPending and Closing have no action to restore, so nothing is queued for
    // them and only the volume is set.
    default: hr = E_UNEXPECTED; break;
    }
    Util::Log::Info(kModule, L"OnAsyncAudioDeviceChangeNotify State2Action hr: 0x%x, op.type: %s",
                    static_cast<unsigned>(hr), PlaybackActionName(op.type));
    if (SUCCEEDED(hr))
        _await_cmd.push_back(op);
    _player->SetVolume(vol);
}

// Clearing the pointer sends later calls into their branches for a missing core, lets OpenURL make
// a new one, and turns a second shutdown into a no-op.
void CMediaPlayer::PlayerShutdown()
{
    Util::Log::Info(kModule, L"PlayerShutdown _player: 0x%x", Ptr(_player));
    if (_player) {
        _player->Shutdown();
        _player->Release();
        _player = nullptr;
    }
}

// Null until CreateWnd has made the sink and a first picture has arrived; paintEvent then fills
// with black.
QImage CMediaPlayer::LastFrame() { return _sink ? _sink->Frame() : QImage(); }

void CMediaPlayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage frame = LastFrame();
    if (frame.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), frame);
    if (_player)
        _player->Repaint();
}

void CMediaPlayer::resizeEvent(QResizeEvent*)
{
    // An empty size is not passed on, so the core keeps the last size that had an area.
    if (width() > 0 && height() > 0 && _player)
        _player->ResizeVideo(width(), height());
}
