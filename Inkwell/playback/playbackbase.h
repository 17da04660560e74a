#pragma once
// What every media element of the board shares: its player (through the
// bridge), its media state, the player's callbacks, the records received
// from others applied at a position corrected by their time on the way, and
// the owner's own play state sent as records through a 400 ms cache, with a
// periodic record every 10 s while the media plays.

#include "model/elementbase.h"
#include "player/mediaplayerbridge.h"

#include <Common/threadpool.h>
#include <Common/xdata/records.h>

#include <memory>
#include <string>

enum PlayerStateEx : int32_t { PSE_NONE = 0, PSE_PLAYING = 1, PSE_PAUSE = 2 };

// The record's play mode: 0 gone (reported only), 1 ready, 2 paused, 3 playing.
constexpr uint32_t kPmsGone = 0;
constexpr uint32_t kPmsReady = 1;
constexpr uint32_t kPmsPaused = 2;
constexpr uint32_t kPmsPlaying = 3;

// The record's kind.
constexpr uint32_t kMediaUnknown = 0;
constexpr uint32_t kMediaAudio = 1;
constexpr uint32_t kMediaVideo = 2;

class CPlaybackBase : public CMediaPlayerHandler, public CElemCacheBase<IntermediateActionMoive> {
public:
    CPlaybackBase(const wid_t& sid, const IntermediateObjectID& ioi);
    ~CPlaybackBase() override;

    void OnMediaPlayer_ErrorNotify(const HRESULT& hr, const std::wstring& reason) override;
    void OnMediaPlayer_Duration(const std::wstring& uri, const int64_t& duration) override;
    void OnMediaPlayer_Progress(const std::wstring& uri, const int64_t& position, const uint32_t& seek_seq) override;
    void OnMediaPlayer_MetaCap(const std::wstring& uri, const uint16_t& flags) override;
    void OnMediaPlayer_Bitrate(const std::wstring& uri, const int32_t& bitrate) override;
    void OnMediaPlayer_AttachVideo(const std::wstring& uri, std::shared_ptr<video_frame_pool_t> video,
                                   std::shared_ptr<video_frame_pool_t> subtitle,
                                   std::shared_ptr<audio_frame_pool_t> audio) override;
    void OnMediaPlayer_StateChange() override;

    // A received record; 0 when it is not newer than the last one applied or
    // sent. Its status may be changed in place (the owner never starts
    // playing because of someone else's record).
    virtual int SetAttr(IntermediateObjectMoive* record, const int& operation);
    // The same for a record of a known sender: refused (0) unless the sender
    // owns the media the record names, and no one but the known owner takes
    // the media over, unless the sender's role allows it.
    int SetAttrFrom(IntermediateObjectMoive* record, const int& operation, const uint32_t& sender,
                    const bool& role_allows);
    virtual void CheckStateTimer();
    virtual void FlushRecords();
    virtual void SetListMember(const int& flag);

    int DoPlayHelper();
    int DoPauseHelper();
    int DoStopHelper();
    int DoSeekHelper(const int64_t& position, const int& forced);
    int DoActiveHelper(const int& enable);
    void DoRemoteSync(const int& forced, const int& silent);

    PlayerStateEx GetPlayerState();
    const wchar_t* GetPlayerStateName();

    const IntermediateObjectID& GetObjectID() const { return _ioi; }
    const std::wstring& GetFilePath() const { return _file_path; }
    int64_t GetDuration() const { return _duration; }
    int64_t GetSpendTick() const { return _spend_tick; }
    uint32_t GetSeekSeq() const { return _seek_seq; }
    uint16_t GetMetaFlags() const { return _meta_flags; }
    uint32_t GetOwnerId() const { return _owner_id; }
    uint32_t GetKind() const { return _kind; }
    bool IsStateTimerRunning() { return _state_timer.IsActive() != 0; }
    const std::wstring& GetTitle() const { return _title; }
    const std::wstring& GetCover() const { return _cover; }
    uint16_t GetVolume() const { return _volume; }
    int IsListMember() const { return _list_member; }
    // The position the next play or seek starts from.
    void SetSpendTick(const int64_t& position) { _spend_tick = position; }
    // Stores the volume (0..100) and gives it to the player.
    void SetVolume(const uint16_t& volume);

protected:
    uint32_t NextSeq() { return ++_seek_seq; }

    IntermediateObjectID _ioi;
    std::wstring _file_path;
    std::wstring _title;
    std::wstring _cover;
    uint32_t _kind = kMediaUnknown;
    CMediaPlayerBridge _bridge;
    int64_t _duration = 0;
    int64_t _spend_tick = 0;
    uint32_t _seek_seq = 0;
    uint16_t _meta_flags = 0;
    uint16_t _volume = 100;
    std::shared_ptr<audio_frame_pool_t> _audio_pool;
    int _list_member = 0;
    uint32_t _owner_id = 0;
    int64_t _last_tick = 0;
    ThreadPoolV4::CTaskTimerHelper _state_timer;
};
