#pragma once
// What a board media element plays through: the media player hub, or, for
// an audio item while the board runs in TRTC music mode, an audio proxy that
// hands the playing to the meeting's audio effects through the board worker
// and hears their results back. The choice is made at every call.
//
// Both live on the sketchpad thread while its board worker exists.

#include "sketchpad/seams.h"

#include <Inkwell/mediaplayerhub.h>

#include <string>

constexpr wchar_t kAudioEffectFailedText[] = L"播放音频异常";

class CMediaPlayerAudio : public IMediaPlayerAudio {
public:
    explicit CMediaPlayerAudio(CMediaPlayerHandler* handler);
    ~CMediaPlayerAudio() override;
    CMediaPlayerAudio(const CMediaPlayerAudio&) = delete;
    CMediaPlayerAudio& operator=(const CMediaPlayerAudio&) = delete;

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

    // The audio effect's results, from the board worker.
    void OnAudioEffectError(int32_t code) override;
    void OnAudioEffectDuration(int64_t duration_ms) override;
    void OnAudioEffectProgress(int64_t position_ms, uint32_t seek_seq) override;

    uint32_t AudioId() const { return _audio_id; }

private:
    void SetState(MediaPlayerState state);
    void OnPlayerErrorNotify(const HRESULT& code, const std::wstring& reason);
    void OnPlayerDuration(const int64_t& duration);
    void OnPlayerProgress(const int64_t& position, const uint32_t& seek_seq);

    CMediaPlayerHandler* _call_back;
    MediaPlayerState _lrs = MPS_NONE;
    uint32_t _seek_seq = 0;
    uint32_t _audio_id = 0;
    std::wstring _uri;
    int64_t _position = 0;
    int64_t _duration = 0;
};

class CMediaPlayerBridge {
public:
    explicit CMediaPlayerBridge(CMediaPlayerHandler* handler);
    virtual ~CMediaPlayerBridge() = default;
    CMediaPlayerBridge(const CMediaPlayerBridge&) = delete;
    CMediaPlayerBridge& operator=(const CMediaPlayerBridge&) = delete;

    void SetAudioItem() { _is_audio_item = 1; }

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

    CMediaPlayerAudio& Audio() { return _audio; }

private:
    bool UseAudio() const;

    int _is_audio_item = 0;
    // Declared in this order: the hub is made first and destroyed last.
    CMediaPlayerHub _hub;
    CMediaPlayerAudio _audio;
};
