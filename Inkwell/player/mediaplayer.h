#pragma once
// The player window: a child widget that hosts the player core, lays the
// prompt over the picture, turns the core's messages into the owning
// worker's events and reopens the media after a change of the audio output,
// restoring state, position and volume.
//
// The core posts to a message window of the bus that this widget registers;
// the thread that owns the widget (the GUI thread) must pump the bus (the Qt
// message pump of KmPlatformQt, or platform::PumpMessages). The picture comes
// from the media layer's video renderer through a sink for the widget's
// handle and is painted on the GUI thread.

#include "player/mediaplayerprompt.h"
#include "player/mfplayercore.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The events the window raises on the worker that owns it.
class IMediaPlayerNotify {
public:
    virtual ~IMediaPlayerNotify() = default;
    virtual void PostErrorNotify(HRESULT code, const std::wstring& reason) = 0;
    virtual void PostEndNotify() = 0; // progress with position -1
};

struct AwaitCmd {
    int32_t type = 0; // PlaybackActionType
    int64_t data = 0;
};

// Keeps the newest seek followed by the newest command of another type.
std::vector<AwaitCmd> CoalesceAwaitCmds(const std::vector<AwaitCmd>& cmds);
// Before carrying out the first pending command: empties cmds when nothing is
// open, else coalesces them. False when nothing is left to carry out (an
// empty result of a non-empty list is logged under module as "<what>
// _await_cmd inner error").
bool PrepareAwaitCmds(std::vector<AwaitCmd>& cmds, bool open, const wchar_t* module, const wchar_t* what);

class CMediaPlayer : public QWidget {
public:
    CMediaPlayer(IMediaPlayerNotify* worker, QWidget* parent);
    ~CMediaPlayer() override;

    HRESULT CreateWnd(const QRect& rect);
    HRESULT OpenURL(const std::wstring& uri);
    HRESULT Play();
    HRESULT Pause();
    HRESULT Stop();
    HRESULT Seek(const int64_t& positionMs);
    HRESULT GetDuration(int64_t* durationMs);
    HRESULT GetPosition(int64_t* positionMs);
    HRESULT SetVolume(const float& level);
    HRESULT GetVolume(float* level);
    CoreState GetState();
    void HandleAwaitCmd();

    HWND EventWindow() const { return _event_hwnd; }
    CMediaPlayerPrompt* Prompt() const { return _prompt.get(); }
    const std::vector<AwaitCmd>& PendingCmds() const { return _await_cmd; }
    // The last picture the video renderer handed over.
    QImage LastFrame();
    // The timer's handler: a change of the audio output settled.
    void OnAudioDeviceChangeTimer();
    bool DeviceTimerActive() const { return _device_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class FrameSink;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnAsyncStateChangeNotify();
    void PlayerShutdown();
    HRESULT CreateCore();

    IMediaPlayerNotify* _worker;
    QWidget* _parent;
    CMFPlayerCore* _player = nullptr;
    std::shared_ptr<CMediaPlayerPrompt> _prompt;
    std::wstring _uri;
    int _destroy_state = 0;
    std::vector<AwaitCmd> _await_cmd;
    QTimer _device_timer;
    HWND _event_hwnd = nullptr;
    HWND _video_hwnd = nullptr;
    std::shared_ptr<FrameSink> _sink;
    bool _created = false;
};
