#pragma once
// The engine's media player: one hub per media item, driven on the thread
// that made it (which needs a task context of the task pool) and reporting
// through a handler on that same thread. A player thread does the work.

#include <Inkwell/meetinghub.h>
#include <platform/com_types.h>

#include <cstdint>
#include <memory>
#include <string>

enum MediaPlayerState : int32_t {
    MPS_NONE = 0,    // stopped
    MPS_PLAYING = 1,
    MPS_PAUSE = 2,   // also after an error and at the end of the media
};

class INKWELL_API CMediaPlayerHandler {
public:
    CMediaPlayerHandler();
    CMediaPlayerHandler(const CMediaPlayerHandler&);
    CMediaPlayerHandler& operator=(const CMediaPlayerHandler&);
    virtual ~CMediaPlayerHandler();

    virtual void OnMediaPlayer_ErrorNotify(const HRESULT& code, const std::wstring& reason) = 0;
    virtual void OnMediaPlayer_Duration(const std::wstring& uri, const int64_t& duration) = 0;
    // A negative position: the media ended.
    virtual void OnMediaPlayer_Progress(const std::wstring& uri, const int64_t& position, const uint32_t& seek_seq) = 0;
    // Flags 2 and 4: the audio output works or failed.
    virtual void OnMediaPlayer_MetaCap(const std::wstring& uri, const uint16_t& flags) = 0;
    virtual void OnMediaPlayer_Bitrate(const std::wstring& uri, const int32_t& bitrate) = 0;
    virtual void OnMediaPlayer_AttachVideo(const std::wstring& uri, std::shared_ptr<video_frame_pool_t> video,
                                           std::shared_ptr<video_frame_pool_t> subtitle,
                                           std::shared_ptr<audio_frame_pool_t> audio) = 0;
    // Read the new state with CMediaPlayerHub::GetState.
    virtual void OnMediaPlayer_StateChange() = 0;
};

class CMediaPlayerImpl;

// Results: 0 success, 1 success with nothing done, negative failure.
class INKWELL_API CMediaPlayerHub {
public:
    // handler is required and must outlive the hub.
    explicit CMediaPlayerHub(CMediaPlayerHandler* handler);
    virtual ~CMediaPlayerHub();
    // The player belongs to exactly one hub.
    CMediaPlayerHub(const CMediaPlayerHub&) = delete;
    CMediaPlayerHub& operator=(const CMediaPlayerHub&) = delete;

    long Init(const int& is_audio, const wchar_t* uri, const int& report_consume, HWND parent, const RECT& rect);
    long SetEnv(const wchar_t* room_code, const int64_t& version);
    long MoveWnd(const RECT& rect, const int& show);
    long Start(const wchar_t* uri, const uint32_t& seek_seq);
    long Stop();
    long Pause();
    long Resume(const uint32_t& seek_seq);
    long Volumn(const uint16_t& volume);
    long GetState(MediaPlayerState& state);
    long Seek(const int64_t& position, const uint32_t& seek_seq);
    long Inactive();
    long IsInactive(int& inactive);

private:
    CMediaPlayerImpl* _impl;
};
