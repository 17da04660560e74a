/*
 * Carries commands and events between threads as heap records in two mutex-guarded vectors, with
 * one template serving both directions. Post builds and fills a record before the lock is taken
 * and Append puts it at the end, so the mutex is held just for a push or a swap. TakeAll never
 * waits for a record and nothing here wakes a reader, so the reader has to poll.
 * CMediaPlayerThreadParam keeps both directions together as the data of one pool task.
 */
#pragma once
// The two queues between the media player facade and its player thread:
// commands one way, events back. The reader takes everything queued in one
// locked swap and handles it in order.

#include <Common/framepool.h>
#include <Common/threadpool.h>
#include <platform/com_types.h>
#include <platform/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The command values (1 to 16) and the event values (100 to 110) do not overlap, so a type number
// alone tells its direction.
enum MediaPlayerCommand : int32_t {
    MPC_INIT = 1,
    MPC_MOVE_WND = 2,
    MPC_START = 11,
    MPC_STOP = 12,
    MPC_PAUSE = 13,
    MPC_RESUME = 14,
    MPC_VOLUMN = 15,
    MPC_SEEK = 16,
};

enum MediaPlayerEvent : int32_t {
    MPE_ERROR = 100,
    MPE_DURATION = 101,
    MPE_PROGRESS = 102,
    MPE_META_CAP = 103,
    MPE_ATTACH_VIDEO = 104,
    MPE_BITRATE = 105,
    MPE_THREAD_END = 110,
};

// One record shape serves all commands. Only the fields set by the matching Post method mean
// anything; a MPC_STOP record, for example, carries defaults in all but type.
struct L2P_MediaPlayerNode {
    int32_t type = 0;
    HWND parent = nullptr;
    RECT rect{};
    int32_t show = 0;
    std::wstring uri;
    uint16_t volume = 0;
    int64_t position = 0;
    uint32_t seek_seq = 0;
};

struct P2L_MediaPlayerNode {
    int32_t type = 0;
    HRESULT code = 0;
    std::wstring reason;
    std::wstring uri;
    int64_t duration = 0;
    int64_t position = 0; // -1: the end of the media
    int32_t bitrate = 0;
    uint32_t seek_seq = 0;
    uint16_t flags = 0;
    std::shared_ptr<video_frame_pool_t> video;
    std::shared_ptr<video_frame_pool_t> subtitle;
    std::shared_ptr<audio_frame_pool_t> audio;
};

// A mutex-guarded list of shared records, oldest first, without a bound.
template <class Node>
class CMediaPlayerChannel {
public:
    virtual ~CMediaPlayerChannel() = default;
    // Hands every queued record to the caller, leaving the queue empty. 1.
    int TakeAll(std::vector<std::shared_ptr<Node>>& out)
    {
        // Records left over from the last call are released here, before the lock, so their
        // destructors do not hold up a writer. An empty queue also returns 1, with out empty.
        out.clear();
        std::lock_guard<std::mutex> lock(_mutex);
        out.swap(_nodes);
        return 1;
    }
    void ClearAll()
    {
        // Declared before the lock and so destroyed after it: the dropped records and the frame
        // pools they may hold are released with the mutex already free.
        std::vector<std::shared_ptr<Node>> dropped;
        std::lock_guard<std::mutex> lock(_mutex);
        dropped.swap(_nodes);
    }

protected:
    HRESULT Append(std::shared_ptr<Node> node)
    {
        if (!node)
            return E_OUTOFMEMORY;
        try {
            std::lock_guard<std::mutex> lock(_mutex);
            // If the vector cannot grow, push_back throws and leaves the queue as it was; the new
            // record is then dropped and the caller gets E_OUTOFMEMORY.
            _nodes.push_back(std::move(node));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    template <class Fill>
    HRESULT Post(int32_t type, Fill fill)
    {
        std::shared_ptr<Node> node;
        try {
            node = std::make_shared<Node>();
            node->type = type;
            // The record is complete before Append makes it visible, so the reader never meets a
            // half-filled one.
            fill(*node);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return Append(std::move(node));
    }

private:
    std::mutex _mutex;
    std::vector<std::shared_ptr<Node>> _nodes;
};

class CMediaPlayerL2PChannel : public CMediaPlayerChannel<L2P_MediaPlayerNode> {
public:
    HRESULT PostInit(HWND parent, const RECT& rect);
    HRESULT PostMoveWnd(const RECT& rect, const int32_t& show);
    HRESULT PostStart(const wchar_t* uri, const uint32_t& seekSeq);
    HRESULT PostStop();
    HRESULT PostPause();
    HRESULT PostResume(const uint32_t& seekSeq);
    HRESULT PostVolumn(const uint16_t& volume);
    HRESULT PostSeek(const int64_t& position, const uint32_t& seekSeq);
};

class CMediaPlayerP2LChannel : public CMediaPlayerChannel<P2L_MediaPlayerNode> {
public:
    HRESULT PostError(const HRESULT& code, const wchar_t* reason);
    HRESULT PostDuration(const wchar_t* uri, const int64_t& duration);
    HRESULT PostProgress(const wchar_t* uri, const int64_t& position, const uint32_t& seekSeq);
    HRESULT PostMetaCap(const wchar_t* uri, const uint16_t& flags);
    HRESULT PostAttachVideo(const wchar_t* uri, std::shared_ptr<video_frame_pool_t> video,
                            std::shared_ptr<video_frame_pool_t> subtitle, std::shared_ptr<audio_frame_pool_t> audio);
    HRESULT PostBitrate(const wchar_t* uri, const int32_t& bitrate);
    HRESULT PostThreadEnd();
};

class CMediaPlayerThreadParam : public ThreadPoolV4::task_data_base {
public:
    CMediaPlayerThreadParam() = default;
    // Members are destroyed in reverse order of declaration, so this order depends on p2l standing
    // after l2p.
    ~CMediaPlayerThreadParam() override = default; // events go first, then commands
    CMediaPlayerL2PChannel l2p;
    CMediaPlayerP2LChannel p2l;
};
