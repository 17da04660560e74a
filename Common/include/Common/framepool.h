#pragma once

// Ring pools of preallocated video and audio frames passed between threads.
// A producer reserves the next frame (LockWriteNext), fills it and releases
// the pool; consumers take the newest, walk with a cursor, or pick the frame
// nearest a tick. Buffers change hands with Swap instead of being copied.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

enum FrameDataFormat : int32_t {
    FrameFormatNone = 0,
    FrameFormatBGRA = 2,
    FrameFormatYUV420 = 3,
};

enum LockAccessMode : int32_t {
    LockReadOldest = 1,
    LockReadNewest = 2,
    LockReadNearest = 3,
    LockCurrent = 4,
    LockWriteNext = 5,
};

extern std::atomic<uint64_t> _total_video_size;
extern std::atomic<uint64_t> _total_audio_size;

// Bytes of a picture; 0 for a format outside the table. YUV 4:2:0 counts
// full chroma rows for odd heights ((h + 1) / 2 rows of each plane).
uint64_t FrameBytes(FrameDataFormat format, unsigned width, unsigned height);

class video_frame_image_t {
public:
    explicit video_frame_image_t(const wchar_t* name = nullptr);
    virtual ~video_frame_image_t();
    video_frame_image_t(const video_frame_image_t&) = delete;
    video_frame_image_t& operator=(const video_frame_image_t&) = delete;

    void SetName(const wchar_t* name);
    const wchar_t* GetName() const { return name; }
    void Reset();
    int CheckSize(const uint64_t& size, const unsigned& w, const unsigned& h);
    void Swap(video_frame_image_t* other);

    FrameDataFormat format = FrameFormatNone;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t capacity = 0;
    uint8_t* buffer = nullptr;
    int64_t pts = 0;
    int64_t tick = 0;
    int32_t user_value = 0;
    wchar_t name[64] = {};
};

class video_frame_pool_t {
public:
    video_frame_pool_t(const wchar_t* name, const uint64_t& capacity);
    virtual ~video_frame_pool_t();
    video_frame_pool_t(const video_frame_pool_t&) = delete;
    video_frame_pool_t& operator=(const video_frame_pool_t&) = delete;

    int Lock();
    void Unlock(const int& cancel);
    video_frame_image_t* GetFrame(const LockAccessMode& mode, int64_t* position);
    void Reset();
    uint64_t GetChangeSeq();
    int IsChanged(uint64_t& seen);
    int IsEmpty();
    const wchar_t* GetName() const { return name; }
    uint64_t Filled() const { return filled; }
    int64_t WritePos() const { return wpos; }
    // The array slot of a position, for tests and diagnosis (lock held).
    int64_t SlotOf(int64_t position) const { return filled ? position % static_cast<int64_t>(filled) : -1; }

private:
    int GetReadableRangeInlock(int64_t& begin, int64_t& end);
    video_frame_image_t* GetPhyPtrInlock(const int64_t& position);

    uint64_t capacity;
    uint64_t filled = 0;
    int64_t wpos = -1;
    std::vector<std::unique_ptr<video_frame_image_t>> frames;
    uint64_t changeSeq = 0;
    std::recursive_mutex lock;
    wchar_t name[64] = {};
};

class video_frame_pool_autolock {
public:
    video_frame_pool_autolock(video_frame_pool_t* pool, int* cancel);
    virtual ~video_frame_pool_autolock();
    video_frame_pool_autolock(const video_frame_pool_autolock&) = delete;
    video_frame_pool_autolock& operator=(const video_frame_pool_autolock&) = delete;
    video_frame_image_t* GetFrame(const LockAccessMode& mode, int64_t* position);
    int IsEmpty();

private:
    video_frame_pool_t* m_pool;
    int* m_cancel;
};

class audio_frame_image_t {
public:
    audio_frame_image_t();
    virtual ~audio_frame_image_t();
    audio_frame_image_t(const audio_frame_image_t&) = delete;
    audio_frame_image_t& operator=(const audio_frame_image_t&) = delete;

    static uint64_t GetBytePerSamples(const uint8_t& bytesPerChannelSample, const unsigned& channels);
    static uint64_t GetByteBySamples(const uint8_t& bytesPerChannelSample, const unsigned& channels, const int& samples);
    void Reset(const int& keepBuffer);
    int CheckSize(const uint64_t& size, const uint8_t& bytesPerChannelSample, const int& channels, const int& samples,
                  const int& keepData);
    int AppendSilence(const int& samples);
    int AppendRaw(uint8_t* data, const int& samples);
    int AppendFrame(audio_frame_image_t* other);
    void Swap(audio_frame_image_t* other);

    FrameDataFormat format = FrameFormatNone;
    uint32_t sample_rate = 0;
    uint8_t bytes_per_channel_sample = 0;
    uint32_t channels = 0;
    int32_t samples = 0;
    uint64_t capacity = 0;
    uint64_t data_size = 0;
    uint8_t* buffer = nullptr;
    int64_t pts = 0;
    int64_t tick = 0;
    int64_t user_value = 0;

private:
    int Append(const uint8_t* data, int n, const wchar_t* what);
};

class audio_frame_pool_t {
public:
    explicit audio_frame_pool_t(const uint64_t& capacity = 50);
    virtual ~audio_frame_pool_t();
    audio_frame_pool_t(const audio_frame_pool_t&) = delete;
    audio_frame_pool_t& operator=(const audio_frame_pool_t&) = delete;

    int Lock();
    void Unlock(const int& cancel);
    audio_frame_image_t* GetFrame(const LockAccessMode& mode, int64_t* position);
    void Reset();
    int64_t AlignPos(const LockAccessMode& mode);
    int64_t GetwPos() const { return wpos.load(); }
    uint64_t GetAllocSize();
    void SetMarsk(const int& mask);
    int GetMarsk();

private:
    int GetReadableRangeInlock(int64_t& begin, int64_t& end);
    audio_frame_image_t* GetPhyPtrInlock(const int64_t& position);

    uint64_t capacity;
    uint64_t filled = 0;
    std::atomic<int64_t> wpos{-1};
    std::vector<std::unique_ptr<audio_frame_image_t>> frames;
    int32_t mask = 0;
    std::recursive_mutex lock;
};

class audio_frame_pool_autolock {
public:
    audio_frame_pool_autolock(audio_frame_pool_t* pool, int* cancel);
    virtual ~audio_frame_pool_autolock();
    audio_frame_pool_autolock(const audio_frame_pool_autolock&) = delete;
    audio_frame_pool_autolock& operator=(const audio_frame_pool_autolock&) = delete;
    audio_frame_image_t* GetFrame(const LockAccessMode& mode, int64_t* position);
    int64_t AlignPos(const LockAccessMode& mode);

private:
    audio_frame_pool_t* m_pool;
    int* m_cancel;
};

uint64_t VideoBuffAlignSize(const uint64_t& size);
uint8_t* AllocVideoBuff(const uint64_t& size);
void FreeVideoBuff(uint8_t* buffer);

int FillVideoFrame(video_frame_image_t* frame, const FrameDataFormat& format, const unsigned& width,
                   const unsigned& height, uint8_t* data, const int64_t& pts, const int64_t& tick);
// On a failed fill the reservation is withdrawn, so a stale frame never
// becomes the newest.
int FillVideoFrame(video_frame_pool_t* pool, const FrameDataFormat& format, const unsigned& width,
                   const unsigned& height, uint8_t* data, const int64_t& pts, const int64_t& tick);
int FillAudioFrame(audio_frame_image_t* frame, const FrameDataFormat& format, const unsigned& sampleRate,
                   const uint8_t& bytesPerChannelSample, const unsigned& channels, const int& samples, uint8_t* data,
                   const int64_t& pts, const int64_t& tick);
int FillAudioFrame(audio_frame_pool_t* pool, const FrameDataFormat& format, const unsigned& sampleRate,
                   const uint8_t& bytesPerChannelSample, const unsigned& channels, const int& samples, uint8_t* data,
                   const int64_t& pts, const int64_t& tick);

std::shared_ptr<video_frame_pool_t> MakeSharedVideoFramePool(const uint64_t& capacity, const wchar_t* nameFormat, ...);
std::shared_ptr<video_frame_image_t> MakeSharedVideoFrameImage(const wchar_t* nameFormat, ...);

int64_t Tick2Samples(const int64_t& ms, const unsigned& rate);
int64_t Samples2Tick(const int64_t& samples, const unsigned& rate);
