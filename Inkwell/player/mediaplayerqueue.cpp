/*
 * Turns each command or event into a typed record and appends it to its channel. Every method
 * gives Post a type and a small lambda that fills the fields this type uses; the others keep the
 * defaults of the node struct. Post runs the lambda before it returns, so no captured reference
 * outlives its argument, and the record holds its own copy of each string. The result is S_OK or
 * E_OUTOFMEMORY and speaks only for the queueing, not for what the reader later does.
 */
#include "player/mediaplayerqueue.h"

namespace {
// Null becomes an empty string, because a std::wstring must not be built from a null pointer; the
// reader cannot tell the two apart.
std::wstring Text(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }
} // namespace

HRESULT CMediaPlayerL2PChannel::PostInit(HWND parent, const RECT& rect)
{
    return Post(MPC_INIT, [&](L2P_MediaPlayerNode& n) {
        n.parent = parent;
        n.rect = rect;
    });
}

HRESULT CMediaPlayerL2PChannel::PostMoveWnd(const RECT& rect, const int32_t& show)
{
    return Post(MPC_MOVE_WND, [&](L2P_MediaPlayerNode& n) {
        n.rect = rect;
        n.show = show;
    });
}

HRESULT CMediaPlayerL2PChannel::PostStart(const wchar_t* uri, const uint32_t& seekSeq)
{
    return Post(MPC_START, [&](L2P_MediaPlayerNode& n) {
        n.uri = Text(uri);
        n.seek_seq = seekSeq;
    });
}

HRESULT CMediaPlayerL2PChannel::PostStop() { return Post(MPC_STOP, [](L2P_MediaPlayerNode&) {}); }

HRESULT CMediaPlayerL2PChannel::PostPause() { return Post(MPC_PAUSE, [](L2P_MediaPlayerNode&) {}); }

HRESULT CMediaPlayerL2PChannel::PostResume(const uint32_t& seekSeq)
{
    return Post(MPC_RESUME, [&](L2P_MediaPlayerNode& n) { n.seek_seq = seekSeq; });
}

HRESULT CMediaPlayerL2PChannel::PostVolumn(const uint16_t& volume)
{
    return Post(MPC_VOLUMN, [&](L2P_MediaPlayerNode& n) { n.volume = volume; });
}

HRESULT CMediaPlayerL2PChannel::PostSeek(const int64_t& position, const uint32_t& seekSeq)
{
    return Post(MPC_SEEK, [&](L2P_MediaPlayerNode& n) {
        n.position = position;
        n.seek_seq = seekSeq;
    });
}

HRESULT CMediaPlayerP2LChannel::PostError(const HRESULT& code, const wchar_t* reason)
{
    // The return value tells whether the report was queued; the failure being reported travels in
    // n.code.
    return Post(MPE_ERROR, [&](P2L_MediaPlayerNode& n) {
        n.code = code;
        n.reason = Text(reason);
    });
}

HRESULT CMediaPlayerP2LChannel::PostDuration(const wchar_t* uri, const int64_t& duration)
{
    return Post(MPE_DURATION, [&](P2L_MediaPlayerNode& n) {
        n.uri = Text(uri);
        n.duration = duration;
    });
}

HRESULT CMediaPlayerP2LChannel::PostProgress(const wchar_t* uri, const int64_t& position, const uint32_t& seekSeq)
{
    return Post(MPE_PROGRESS, [&](P2L_MediaPlayerNode& n) {
        n.uri = Text(uri);
        n.position = position;
        n.seek_seq = seekSeq;
    });
}

HRESULT CMediaPlayerP2LChannel::PostMetaCap(const wchar_t* uri, const uint16_t& flags)
{
    return Post(MPE_META_CAP, [&](P2L_MediaPlayerNode& n) {
        n.uri = Text(uri);
        n.flags = flags;
    });
}

HRESULT CMediaPlayerP2LChannel::PostAttachVideo(const wchar_t* uri, std::shared_ptr<video_frame_pool_t> video,
                                                std::shared_ptr<video_frame_pool_t> subtitle,
                                                std::shared_ptr<audio_frame_pool_t> audio)
{
    return Post(MPE_ATTACH_VIDEO, [&](P2L_MediaPlayerNode& n) {
        // The text is copied first, since that can throw. The moves below cannot; they pass the
        // caller's shares of the pools to the record without raising the reference counts.
        n.uri = Text(uri);
        n.video = std::move(video);
        n.subtitle = std::move(subtitle);
        n.audio = std::move(audio);
    });
}

HRESULT CMediaPlayerP2LChannel::PostBitrate(const wchar_t* uri, const int32_t& bitrate)
{
    return Post(MPE_BITRATE, [&](P2L_MediaPlayerNode& n) {
        n.uri = Text(uri);
        n.bitrate = bitrate;
    });
}

HRESULT CMediaPlayerP2LChannel::PostThreadEnd() { return Post(MPE_THREAD_END, [](P2L_MediaPlayerNode&) {}); }
