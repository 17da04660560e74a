#pragma once
// The worker of a player thread: carries out the facade's commands from the
// command queue, drives the stream engine, owns the frame pools of the
// current stream, its audio render task and (with a parent window) its video
// window, and queues progress, duration, capabilities, bitrate, pools,
// errors and its own end on the event queue.

#include "player/audiorender.h"
#include "player/ffplayengine.h"
#include "player/ffplaywnd.h"
#include "player/mediaplayer.h"
#include "player/mediaplayerqueue.h"

#include <Common/lifevalid.h>

#include <memory>
#include <string>
#include <vector>

constexpr wchar_t kPlayerFailedText[] = L"播放器工作异常，已经退出播放";
constexpr wchar_t kNoStreamText[] = L"文件缺少音频或视频流，已经退出播放";
constexpr wchar_t kNetworkText[] = L"网络异常，视频已经停止播放";

class CMediaPlayerHostWork : public CLifeValidBase, public IMediaPlayerNotify {
public:
    explicit CMediaPlayerHostWork(const ThreadPoolV4::task_data_ptr& payload,
                                  const FfplayEngine& engine = FfplayEngine());
    ~CMediaPlayerHostWork() override;
    CMediaPlayerHostWork(const CMediaPlayerHostWork&) = delete;
    CMediaPlayerHostWork& operator=(const CMediaPlayerHostWork&) = delete;

    // One pass of the player thread; 1 (go on).
    int OnUserLoop();

    void OnInit(HWND parent, const RECT& rect);
    void OnMoveWnd(const RECT& rect, int show);
    void OnStart(const std::wstring& uri, uint32_t seek_seq);
    void OnStop();
    void OnPause();
    void OnResume(uint32_t seek_seq);
    void OnVolumn(uint16_t volume);
    void OnSeek(int64_t position, uint32_t seek_seq);
    void DoAwaitCmd();

    void PostErrorNotify(HRESULT code, const std::wstring& reason) override;
    void PostEndNotify() override;
    HRESULT PostDuration(const std::wstring& uri, int64_t duration);
    HRESULT PostProgress(int64_t position);
    HRESULT PostMetaCap(uint16_t flags);
    HRESULT PostBitrate(int32_t bitrate);
    HRESULT PostAttachVideo();

    FfplayTicket Ticket() const { return _ticket; }
    int Second() const { return _second; }
    uint32_t SeekSeq() const { return _seek_seq; }
    const std::vector<AwaitCmd>& PendingCmds() const { return _await_cmd; }
    CFfplayWnd* Window() const { return _wnd.get(); }
    CAudioRenderThread* AudioRender() const { return _audio_render.get(); }

private:
    void Handle(const L2P_MediaPlayerNode& cmd);
    HRESULT QueueError(HRESULT code, const wchar_t* reason);

    FfplayEngine _engine;
    std::wstring _rtmp_url;
    std::shared_ptr<CMediaPlayerThreadParam> _payload;
    uint32_t _seek_seq = 0;
    HWND _parent = nullptr;
    RECT _rect{};
    int _show = 0;
    std::shared_ptr<CFfplayWnd> _wnd;
    std::shared_ptr<CAudioRenderThread> _audio_render;
    std::shared_ptr<video_frame_pool_t> _video_pool;
    std::shared_ptr<video_frame_pool_t> _subtitle_pool;
    std::shared_ptr<audio_frame_pool_t> _audio_pool;
    uint16_t _meta_flags = 0;
    int64_t _duration = 0;
    FfplayTicket _ticket = nullptr;
    int _second = 0;
    std::vector<AwaitCmd> _await_cmd;
};

// The routine of a "MediaPlayer" task: a worker on the payload, run by the
// task's base loop until the facade deletes the task.
void MediaPlayerThreadRoutinue(const uint64_t& task_id, const ThreadPoolV4::task_data_ptr& payload);
