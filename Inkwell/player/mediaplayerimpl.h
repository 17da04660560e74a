#pragma once
// The facade's insides: the player thread's life, the commands sent to it
// and the 50 ms pump that turns its events into handler calls on the
// creating thread.
//
// Each player thread gets queues of its own, and a new thread starts only
// after the one told to leave before it has ended: a late end notice or a
// late command of an old thread never reaches a newer one.

#include "player/mediaplayerhostwork.h"
#include "player/mediaplayerqueue.h"

#include <Common/lifevalid.h>
#include <Common/threadpool.h>
#include <Inkwell/mediaplayerhub.h>
#include <Service/playerreport.h>

#include <memory>
#include <string>

class CMediaPlayerImpl : public CLifeValidBase {
public:
    // routine: what each player thread runs (the host worker's loop).
    explicit CMediaPlayerImpl(CMediaPlayerHandler* handler,
                              ThreadPoolV4::managed_routine_fn routine = &MediaPlayerThreadRoutinue);
    ~CMediaPlayerImpl() override;
    CMediaPlayerImpl(const CMediaPlayerImpl&) = delete;
    CMediaPlayerImpl& operator=(const CMediaPlayerImpl&) = delete;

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

    // The current thread's queues (null while there is none).
    std::shared_ptr<CMediaPlayerThreadParam> Payload() const { return _payload; }
    uint64_t ThreadId() const { return _thread_id; }
    // One pump of the events queued so far (what the timer runs).
    void PumpEvents();

private:
    HRESULT DoCheckTask();
    long DoExitTask();
    void SetState(MediaPlayerState state);
    void StartReport();
    void StopReport();
    void Handle(const P2L_MediaPlayerNode& event);
    void OnPlayerProgress(const std::wstring& uri, const int64_t& position, const uint32_t& seek_seq);

    CMediaPlayerHandler* handler;
    ThreadPoolV4::managed_routine_fn _routine;
    uint64_t _thread_id = 0;
    uint64_t _leaving_id = 0; // the thread told to leave, until it has
    std::shared_ptr<CMediaPlayerThreadParam> _payload;
    ThreadPoolV4::CTaskTimerHelper _timer;
    int is_audio = 0;
    MediaPlayerState _lrs = MPS_NONE;
    HWND _parent = nullptr;
    RECT _rect{};
    int _show = 0;
    std::wstring uri;
    uint32_t seek_seq = 0;
    uint16_t volume = 100;
    int64_t position = 0;
    int report_consume = 0;
    CPlayerReport _report;
};
