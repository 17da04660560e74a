/*
 * Stores video and audio frames in fixed rings whose buffers are reused from one round to the
 * next. A writer locks the pool, takes the next frame, fills it and unlocks, passing a cancel flag
 * to withdraw the position; a reader locks, fetches a frame by mode and optional cursor, and uses
 * it before unlocking. The frame pointers carry no protection of their own, so they must not be
 * used after the unlock. Frames can also live outside a pool, and two process-wide counters follow
 * the bytes they hold.
 */
#include "Common/framepool.h"

#include "Common/log.h"
#include "Common/sysinfo.h"
#include "Common/tickcount.h"
#include "Common/wformat.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

// Bytes held by all video frames. Atomic because frames of different pools change under different
// locks, or under none. Code that changes a frame's capacity has to adjust the total by the same
// amount.
std::atomic<uint64_t> _total_video_size{0};
std::atomic<uint64_t> _total_audio_size{0};

namespace {

void copyName(wchar_t (&dst)[64], const wchar_t* src)
{
    dst[0] = 0;
    if (!src)
        return;
    // wcsncpy writes no terminator when the source fills the range, so the last element is set by
    // hand. Names longer than 63 characters are cut, and a null source gives an empty name.
    std::wcsncpy(dst, src, 63);
    dst[63] = 0;
}

std::wstring digits(uint64_t v)
{
    int64_t s = static_cast<int64_t>(v);
    return Util::Tools::ThroundsDigit(s).str();
}

// Ring arithmetic of both pools: w is the newest written position (-1 for
// none), positions grow without end and map to slot position % filled.
bool readableRange(int64_t w, uint64_t filled, int64_t& begin, int64_t& end)
{
    if (w < 0)
        return false;
    // With 4 slots filled and w at 9, the range is 6 to 9. The lower bound matters after a Reset,
    // which keeps filled: w at 0 would give 0 - 4 + 1 = -3.
    begin = std::max<int64_t>(0, w - static_cast<int64_t>(filled) + 1);
    end = w;
    return true;
}

template <class Frame>
Frame* slotFrame(const std::vector<std::unique_ptr<Frame>>& frames, uint64_t filled, int64_t position)
{
    if (!filled || position < 0)
        return nullptr;
    // With 4 slots filled, position 9 lands in slot 1. Positions below the filled count map to
    // themselves, so the mapping does not shift while the ring is still growing.
    return frames[static_cast<size_t>(position % static_cast<int64_t>(filled))].get();
}

// Reserves the next position, using one more slot until capacity is reached;
// false for a pool without slots.
template <class Pos>
bool advanceWrite(uint64_t capacity, uint64_t& filled, Pos& wpos)
{
    if (!capacity)
        return false;
    // Grows up to capacity and stays there; Reset rewinds the write position but not this count.
    if (filled < capacity)
        ++filled;
    wpos = wpos < 0 ? 0 : wpos + 1;
    return true;
}

// The scoped locks clear the caller's cancel flag and hand it to Unlock.
template <class Pool>
void lockScoped(Pool* pool, int* cancel)
{
    if (cancel)
        *cancel = 0;
    if (pool)
        pool->Lock();
}

template <class Pool>
void unlockScoped(Pool* pool, const int* cancel)
{
    // A null flag means the write, if any, is kept. The flag is read here, at release, so it
    // reflects what the caller set while holding the lock.
    if (pool)
        pool->Unlock(cancel ? *cancel : 0);
}

// Fills the next frame of a pool; a failed fill withdraws the reservation.
template <class Pool, class Fill>
int fillNext(Pool* pool, Fill&& fill)
{
    if (!pool)
        return 0;
    pool->Lock();
    auto* frame = pool->GetFrame(LockWriteNext, nullptr);
    if (!frame) {
        // Nothing was reserved, so this must not cancel: doing so would withdraw a frame written
        // earlier.
        pool->Unlock(0);
        return 0;
    }
    const int rc = fill(frame);
    // The result and the cancel flag have opposite senses: a fill that returns 0 unlocks with
    // cancel 1.
    pool->Unlock(rc ? 0 : 1);
    return rc;
}

} // namespace

// BGRA takes 4 bytes a pixel. For YUV420 the width is rounded up to even, then come the full-size
// plane and two planes of half width and half height. A 5 by 3 picture gives a width of 6 and 2
// chroma rows: 6 * 3 + 6 * 2 = 30 bytes.
uint64_t FrameBytes(FrameDataFormat format, unsigned w, unsigned h)
{
    switch (format) {
    case FrameFormatNone: return 0;
    case FrameFormatBGRA: return static_cast<uint32_t>(w * h * 4u);
    case FrameFormatYUV420: {
        const uint32_t we = w + (w & 1u);
        const uint32_t chromaRows = (h + 1u) / 2u;
        return static_cast<uint32_t>(we * h + we * chromaRows);
    }
    }
    return 0;
}

// Rounds up to a multiple of 64: 100 becomes 128, while 128 and 0 stay as they are.
uint64_t VideoBuffAlignSize(const uint64_t& size)
{
    return (size + 63) & ~uint64_t(63);
}

uint8_t* AllocVideoBuff(const uint64_t& size)
{
    if (!size)
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding even if
    // the caller has rounded already.
    return static_cast<uint8_t*>(std::aligned_alloc(64, VideoBuffAlignSize(size)));
}

void FreeVideoBuff(uint8_t* buffer)
{
    std::free(buffer);
}

// ---- video frame ------------------------------------------------------------------

video_frame_image_t::video_frame_image_t(const wchar_t* n)
{
    SetName(n);
}

video_frame_image_t::~video_frame_image_t()
{
    Reset();
}

void video_frame_image_t::SetName(const wchar_t* n)
{
    copyName(name, n);
}

// Frees the buffer and takes its capacity off the total. The name, pts, tick and user_value are
// left as they are.
void video_frame_image_t::Reset()
{
    const uint64_t released = capacity;
    const uint64_t total = (_total_video_size -= released);
    if (buffer || released)
        Util::Log::Info(L"video_frame_image_t", L"Reset, name: %s, dec_size: %s, _total_video_size: %s", name,
                        digits(released).c_str(), digits(total).c_str());
    format = FrameFormatNone;
    width = height = 0;
    capacity = 0;
    FreeVideoBuff(buffer);
    buffer = nullptr;
}

// Ensures capacity and never shrinks it, so a ring settles at its largest frame. When the buffer
// has to grow, its old contents are lost. The width and height serve the log only.
int video_frame_image_t::CheckSize(const uint64_t& size, const unsigned& w, const unsigned& h)
{
    if (capacity >= size)
        return 1;
    // Growing from 128 to hold 300 bytes gives 320 and an increment of 192. The increment is taken
    // before capacity is cleared below.
    const uint64_t newCapacity = VideoBuffAlignSize(size);
    const uint64_t increment = newCapacity - capacity;
    if (buffer) {
        // The old block goes first, so the two are not held at once. Clearing buffer and capacity
        // keeps the frame consistent with the total if the allocation then fails.
        _total_video_size -= capacity;
        FreeVideoBuff(buffer);
        buffer = nullptr;
        capacity = 0;
    }
    buffer = AllocVideoBuff(newCapacity);
    if (!buffer)
        return 0;
    capacity = newCapacity;
    const uint64_t total = (_total_video_size += capacity);
    Util::Log::Info(L"video_frame_image_t", L"CheckSize, name: %s, w: %u, h: %u, incr_size: %s, _total_video_size: %s",
                    name, w, h, digits(increment).c_str(), digits(total).c_str());
    return 1;
}

// Exchanges buffers without copying pixels. Each frame keeps its own name, and the total stays
// right because the capacities merely change places. No lock is taken, so the caller has to keep
// both frames from being used meanwhile.
void video_frame_image_t::Swap(video_frame_image_t* o)
{
    if (!o || o == this)
        return;
    std::swap(format, o->format);
    std::swap(width, o->width);
    std::swap(height, o->height);
    std::swap(capacity, o->capacity);
    std::swap(buffer, o->buffer);
    std::swap(pts, o->pts);
    std::swap(tick, o->tick);
    std::swap(user_value, o->user_value);
}

// ---- video pool ----------------------------------------------------------------------

video_frame_pool_t::video_frame_pool_t(const wchar_t* n, const uint64_t& cap) : capacity(cap)
{
    copyName(name, n);
    frames.reserve(cap);
    // Creates all frames up front but without pixel buffers, which come with the first CheckSize.
    // A pool named cam gets cam_0, cam_1 and so on. As the frames are held by pointer, their
    // addresses stay fixed for the life of the pool.
    for (uint64_t i = 0; i < cap; ++i)
        frames.push_back(std::make_unique<video_frame_image_t>(
            Util::Format::FormatW(L"%s_%u", name, static_cast<unsigned>(i)).c_str()));
}

video_frame_pool_t::~video_frame_pool_t() = default;

// The mutex is recursive, so a thread holding it may still call IsEmpty, Reset or the change
// counter methods.
int video_frame_pool_t::Lock()
{
    lock.lock();
    return 1;
}

void video_frame_pool_t::Unlock(const int& cancel)
{
    // Steps back whether or not this lock was used for writing, so pass cancel only after a
    // LockWriteNext that returned a frame. Otherwise the newest finished frame is dropped.
    if (cancel && wpos >= 0)
        --wpos;
    lock.unlock();
}

// The Inlock methods take no lock themselves; the caller must hold it.
int video_frame_pool_t::GetReadableRangeInlock(int64_t& begin, int64_t& end)
{
    return readableRange(wpos, filled, begin, end) ? 1 : 0;
}

video_frame_image_t* video_frame_pool_t::GetPhyPtrInlock(const int64_t& position)
{
    return slotFrame(frames, filled, position);
}

video_frame_image_t* video_frame_pool_t::GetFrame(const LockAccessMode& mode, int64_t* position)
{
    int64_t begin = 0, end = 0;
    switch (mode) {
    case LockReadOldest:
    case LockReadNewest:
        if (!GetReadableRangeInlock(begin, end))
            return nullptr;
        // Without a cursor the mode picks the end of the range. With one, both modes act alike:
        // the cursor is clamped, read and advanced. For a range of 6 to 9, cursor 2 reads 6 and
        // becomes 7, while 12 reads 9 and becomes 10. A reader that has caught up therefore gets
        // the newest frame again.
        if (!position)
            return GetPhyPtrInlock(mode == LockReadOldest ? begin : end);
        *position = std::min(std::max(*position, begin), end);
        {
            video_frame_image_t* f = GetPhyPtrInlock(*position);
            ++*position;
            return f;
        }
    // Here position holds a tick to search for, not a ring position, and it is not changed.
    case LockReadNearest: {
        if (!position || !GetReadableRangeInlock(begin, end))
            return nullptr;
        video_frame_image_t* best = nullptr;
        int64_t bestDistance = 0;
        for (int64_t p = end; p >= begin; --p) {
            video_frame_image_t* f = GetPhyPtrInlock(p);
            // Frames with a negative pts or tick do not take part, so the result can be null even
            // when the pool has frames.
            if (!f || f->pts < 0 || f->tick < 0)
                continue;
            const int64_t d = std::llabs(*position - f->tick);
            // The scan runs from newest to oldest and replaces on a strictly smaller distance, so
            // a tie goes to the newer frame: for target 110, a frame at 120 beats an older one at
            // 100.
            if (!best || d < bestDistance) {
                best = f;
                bestDistance = d;
            }
        }
        return best;
    }
    // The position counts as readable from here on, before the frame is filled. The lock has to be
    // kept until the fill is done or cancelled.
    case LockWriteNext:
        if (!advanceWrite(capacity, filled, wpos))
            return nullptr;
        // Not taken back by a cancelled write, so a change of this number means that a write was
        // begun, not that a new frame exists.
        ++changeSeq;
        return GetPhyPtrInlock(wpos);
    default:
        return nullptr;
    }
}

// Empties the pool logically: the frames keep their buffers for reuse, and counting as a change
// lets IsChanged callers notice it.
void video_frame_pool_t::Reset()
{
    std::lock_guard<std::recursive_mutex> g(lock);
    wpos = -1;
    ++changeSeq;
}

uint64_t video_frame_pool_t::GetChangeSeq()
{
    std::lock_guard<std::recursive_mutex> g(lock);
    return changeSeq;
}

// The caller keeps its own seen value, so several observers can follow one pool independently.
// Comparison and update happen under one lock, so no change falls between them.
int video_frame_pool_t::IsChanged(uint64_t& seen)
{
    std::lock_guard<std::recursive_mutex> g(lock);
    const int changed = seen != changeSeq ? 1 : 0;
    seen = changeSeq;
    return changed;
}

int video_frame_pool_t::IsEmpty()
{
    std::lock_guard<std::recursive_mutex> g(lock);
    return wpos < 0 ? 1 : 0;
}

// The flag behind cancel is read again in the destructor, so it has to outlive this object;
// declare it first. A null pool is accepted, and the other calls then report no frame and an empty
// pool.
video_frame_pool_autolock::video_frame_pool_autolock(video_frame_pool_t* pool, int* cancel)
    : m_pool(pool), m_cancel(cancel)
{
    lockScoped(m_pool, m_cancel);
}

video_frame_pool_autolock::~video_frame_pool_autolock()
{
    unlockScoped(m_pool, m_cancel);
}

video_frame_image_t* video_frame_pool_autolock::GetFrame(const LockAccessMode& mode, int64_t* position)
{
    return m_pool ? m_pool->GetFrame(mode, position) : nullptr;
}

int video_frame_pool_autolock::IsEmpty()
{
    return m_pool ? m_pool->IsEmpty() : 1;
}

// ---- audio frame ----------------------------------------------------------------------

audio_frame_image_t::audio_frame_image_t() = default;

audio_frame_image_t::~audio_frame_image_t()
{
    Reset(0);
}

uint64_t audio_frame_image_t::GetBytePerSamples(const uint8_t& bps, const unsigned& ch)
{
    return static_cast<uint64_t>(bps) * ch;
}

// One sample here spans all channels: 480 samples of 2 bytes in 2 channels take 480 * 4 = 1920
// bytes.
uint64_t audio_frame_image_t::GetByteBySamples(const uint8_t& bps, const unsigned& ch, const int& n)
{
    return static_cast<uint64_t>(static_cast<int64_t>(n)) * GetBytePerSamples(bps, ch);
}

// With keepBuffer the block and its share of the total stay for reuse. Either way the channel
// count and sample width are cleared, so Append refuses data until the frame is set up again.
void audio_frame_image_t::Reset(const int& keepBuffer)
{
    format = FrameFormatNone;
    sample_rate = 0;
    bytes_per_channel_sample = 0;
    channels = 0;
    samples = 0;
    data_size = 0;
    pts = tick = 0;
    user_value = 0;
    if (!keepBuffer) {
        if (buffer || capacity) {
            const uint64_t total = (_total_audio_size -= capacity);
            Util::Log::Info(L"audio_frame_image_t", L"Reset, _total_audio_size: %s", digits(total).c_str());
        }
        std::free(buffer);
        buffer = nullptr;
        capacity = 0;
    }
}

// Allocates exactly the size asked for, without rounding. The new block is obtained before the old
// one is freed, so on failure the frame keeps its data, unlike the video version. The sample
// width, channels and count serve the log only.
int audio_frame_image_t::CheckSize(const uint64_t& size, const uint8_t& bps, const int& ch, const int& n,
                                   const int& keepData)
{
    if (capacity >= size)
        return 1;
    auto* block = static_cast<uint8_t*>(std::malloc(size));
    if (!block)
        return 0;
    // The copy fits, because this point is reached only when size exceeds the old capacity.
    if (keepData && buffer && data_size)
        std::memcpy(block, buffer, data_size);
    std::free(buffer);
    buffer = block;
    _total_audio_size -= capacity;
    capacity = size;
    const uint64_t total = (_total_audio_size += capacity);
    Util::Log::Info(L"audio_frame_image_t",
                    L"CheckSize, bytes_per_channel_sample: %u, channels_for_log: %u, samples_for_log: %d, "
                    L"_total_audio_size: %s",
                    static_cast<unsigned>(bps), static_cast<unsigned>(ch), n, digits(total).c_str());
    return 1;
}

int audio_frame_image_t::Append(const uint8_t* data, int n, const wchar_t* what)
{
    if (!format || !bytes_per_channel_sample || !channels) {
        Util::Log::Info(L"audio_frame_image_t", L"%s Format need init", what);
        return 0;
    }
    // The size of the whole frame after appending, not of the addition. With 480 samples of 4
    // bytes present and 240 more, it is 2880, of which 2880 - 1920 = 960 bytes are new.
    const uint64_t need = GetByteBySamples(bytes_per_channel_sample, channels, samples + n);
    if (!CheckSize(need, bytes_per_channel_sample, static_cast<int>(channels), samples + n, 1))
        return 0;
    if (n == 0)
        return 1;
    // Null data stands for silence and is written as zero bytes.
    if (data)
        std::memmove(buffer + data_size, data, need - data_size);
    else
        std::memset(buffer + data_size, 0, need - data_size);
    data_size = need;
    samples += n;
    return 1;
}

int audio_frame_image_t::AppendSilence(const int& n)
{
    return Append(nullptr, n, L"AppendSilence");
}

int audio_frame_image_t::AppendRaw(uint8_t* data, const int& n)
{
    // Append would take a null pointer for silence, so missing data is refused here; null with a
    // count of 0 passes.
    if (!data && n > 0)
        return 0;
    return Append(data, n, L"AppendRaw");
}

int audio_frame_image_t::AppendFrame(audio_frame_image_t* o)
{
    if (!o || o->format != format || o->sample_rate != sample_rate
        || o->bytes_per_channel_sample != bytes_per_channel_sample || o->channels != channels) {
        Util::Log::Info(L"audio_frame_image_t", L"AppendFrame Format Dismatch");
        return 0;
    }
    // Growing the buffer frees the old block, which would be the source when a frame is appended
    // to itself.
    if (o == this) {
        Util::Log::Info(L"audio_frame_image_t", L"AppendFrame Append Self");
        return 0;
    }
    if (o->samples == 0)
        return 1;
    return Append(o->buffer, o->samples, L"AppendRaw");
}

// Moves the sample data over by exchanging pointers; the total does not change, since the sum of
// both capacities is the same.
void audio_frame_image_t::Swap(audio_frame_image_t* o)
{
    if (!o || o == this)
        return;
    std::swap(format, o->format);
    std::swap(sample_rate, o->sample_rate);
    std::swap(bytes_per_channel_sample, o->bytes_per_channel_sample);
    std::swap(channels, o->channels);
    std::swap(samples, o->samples);
    std::swap(capacity, o->capacity);
    std::swap(data_size, o->data_size);
    std::swap(buffer, o->buffer);
    std::swap(pts, o->pts);
    std::swap(tick, o->tick);
    std::swap(user_value, o->user_value);
}

// ---- audio pool ------------------------------------------------------------------------

audio_frame_pool_t::audio_frame_pool_t(const uint64_t& cap) : capacity(cap)
{
    frames.reserve(cap);
    for (uint64_t i = 0; i < cap; ++i)
        frames.push_back(std::make_unique<audio_frame_image_t>());
}

audio_frame_pool_t::~audio_frame_pool_t() = default;

int audio_frame_pool_t::Lock()
{
    lock.lock();
    return 1;
}

void audio_frame_pool_t::Unlock(const int& cancel)
{
    if (cancel && wpos >= 0)
        --wpos;
    lock.unlock();
}

int audio_frame_pool_t::GetReadableRangeInlock(int64_t& begin, int64_t& end)
{
    return readableRange(wpos.load(), filled, begin, end) ? 1 : 0;
}

audio_frame_image_t* audio_frame_pool_t::GetPhyPtrInlock(const int64_t& position)
{
    return slotFrame(frames, filled, position);
}

audio_frame_image_t* audio_frame_pool_t::GetFrame(const LockAccessMode& mode, int64_t* position)
{
    int64_t begin = 0, end = 0;
    switch (mode) {
    case LockReadOldest:
    case LockReadNewest:
        if (!GetReadableRangeInlock(begin, end))
            return nullptr;
        if (!position)
            return GetPhyPtrInlock(mode == LockReadOldest ? begin : end);
        // Differs from the video pool: a cursor beyond the newest frame gives null and stays where
        // it is, so a reader that has caught up waits instead of hearing the last frame again.
        // With a range of 6 to 9, cursor 10 yields nothing until position 10 is written.
        if (*position > end)
            return nullptr;
        *position = std::max(*position, begin);
        {
            audio_frame_image_t* f = GetPhyPtrInlock(*position);
            ++*position;
            return f;
        }
    // The newest frame without touching a cursor. Returns null while nothing has been written.
    case LockCurrent:
        return wpos < 0 ? nullptr : GetPhyPtrInlock(wpos);
    case LockWriteNext:
        if (!advanceWrite(capacity, filled, wpos))
            return nullptr;
        return GetPhyPtrInlock(wpos);
    default:
        return nullptr;
    }
}

// Rewinds the ring but keeps the buffers. Positions start at 0 again, so cursors held by readers
// have to be set anew, for instance with AlignPos.
void audio_frame_pool_t::Reset()
{
    std::lock_guard<std::recursive_mutex> g(lock);
    wpos = -1;
}

// Gives a reader its starting cursor and takes no lock, so the caller must hold it. The result is
// -1 for an empty pool or another mode; GetFrame later raises such a cursor to the oldest
// position.
int64_t audio_frame_pool_t::AlignPos(const LockAccessMode& mode)
{
    int64_t begin = 0, end = 0;
    if (!GetReadableRangeInlock(begin, end))
        return -1;
    if (mode == LockReadOldest)
        return begin;
    if (mode == LockReadNewest)
        return end;
    return -1;
}

// Counts frames, not bytes.
uint64_t audio_frame_pool_t::GetAllocSize()
{
    std::lock_guard<std::recursive_mutex> g(lock);
    return capacity;
}

void audio_frame_pool_t::SetMarsk(const int& m)
{
    std::lock_guard<std::recursive_mutex> g(lock);
    mask = m;
}

int audio_frame_pool_t::GetMarsk()
{
    std::lock_guard<std::recursive_mutex> g(lock);
    return mask;
}

audio_frame_pool_autolock::audio_frame_pool_autolock(audio_frame_pool_t* pool, int* cancel)
    : m_pool(pool), m_cancel(cancel)
{
    lockScoped(m_pool, m_cancel);
}

audio_frame_pool_autolock::~audio_frame_pool_autolock()
{
    unlockScoped(m_pool, m_cancel);
}

audio_frame_image_t* audio_frame_pool_autolock::GetFrame(const LockAccessMode& mode, int64_t* position)
{
    return m_pool ? m_pool->GetFrame(mode, position) : nullptr;
}

int64_t audio_frame_pool_autolock::AlignPos(const LockAccessMode& mode)
{
    return m_pool ? m_pool->AlignPos(mode) : -1;
}

// ---- fill and make -----------------------------------------------------------------------

int FillVideoFrame(video_frame_image_t* frame, const FrameDataFormat& format, const unsigned& width,
                   const unsigned& height, uint8_t* data, const int64_t& pts, const int64_t& tick)
{
    // Refuses unknown formats, for which FrameBytes would answer 0 just as it does for
    // FrameFormatNone.
    if (!frame || (format != FrameFormatNone && format != FrameFormatBGRA && format != FrameFormatYUV420))
        return 0;
    const uint64_t bytes = FrameBytes(format, width, height);
    if (!frame->CheckSize(bytes, width, height))
        return 0;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->pts = pts;
    // A tick of 0 means now, so a literal tick of 0 cannot be stored.
    frame->tick = tick ? tick : static_cast<int64_t>(Util::Tick::GetTickCount64());
    // Null data still succeeds and leaves the pixels as they were, which lets a caller size the
    // frame first and write into its buffer afterwards.
    if (bytes && data)
        std::memcpy(frame->buffer, data, bytes);
    return 1;
}

int FillVideoFrame(video_frame_pool_t* pool, const FrameDataFormat& format, const unsigned& width,
                   const unsigned& height, uint8_t* data, const int64_t& pts, const int64_t& tick)
{
    // The copy runs while the pool is locked, so readers wait for it and do not see a half-filled
    // frame.
    return fillNext(pool, [&](video_frame_image_t* frame) {
        return FillVideoFrame(frame, format, width, height, data, pts, tick);
    });
}

int FillAudioFrame(audio_frame_image_t* frame, const FrameDataFormat& format, const unsigned& rate,
                   const uint8_t& bps, const unsigned& channels, const int& samples, uint8_t* data,
                   const int64_t& pts, const int64_t& tick)
{
    if (!frame || samples < 0)
        return 0;
    const uint64_t bytes = audio_frame_image_t::GetByteBySamples(bps, channels, samples);
    // The old samples are about to be replaced, so they are not carried over when the buffer
    // grows.
    if (!frame->CheckSize(bytes, bps, static_cast<int>(channels), samples, 0))
        return 0;
    frame->format = format;
    frame->sample_rate = rate;
    frame->bytes_per_channel_sample = bps;
    frame->channels = channels;
    frame->samples = samples;
    if (bytes && data)
        std::memcpy(frame->buffer, data, bytes);
    frame->data_size = bytes;
    frame->pts = pts;
    // Stored as given: unlike the video version, 0 is not replaced by the present time.
    frame->tick = tick;
    return 1;
}

int FillAudioFrame(audio_frame_pool_t* pool, const FrameDataFormat& format, const unsigned& rate, const uint8_t& bps,
                   const unsigned& channels, const int& samples, uint8_t* data, const int64_t& pts,
                   const int64_t& tick)
{
    return fillNext(pool, [&](audio_frame_image_t* frame) {
        return FillAudioFrame(frame, format, rate, bps, channels, samples, data, pts, tick);
    });
}

std::shared_ptr<video_frame_pool_t> MakeSharedVideoFramePool(const uint64_t& capacity, const wchar_t* nameFormat, ...)
{
    va_list args;
    va_start(args, nameFormat);
    const std::wstring name = Util::Format::VFormatW(nameFormat, args);
    va_end(args);
    return std::make_shared<video_frame_pool_t>(name.c_str(), capacity);
}

std::shared_ptr<video_frame_image_t> MakeSharedVideoFrameImage(const wchar_t* nameFormat, ...)
{
    va_list args;
    va_start(args, nameFormat);
    const std::wstring name = Util::Format::VFormatW(nameFormat, args);
    va_end(args);
    return std::make_shared<video_frame_image_t>(name.c_str());
}

// Multiplies before dividing to keep precision, and truncates: 20 ms at 48000 gives 960, while 5
// ms at 44100 gives 220 rather than 220.5.
int64_t Tick2Samples(const int64_t& ms, const unsigned& rate)
{
    return ms * static_cast<int64_t>(rate) / 1000;
}

// Truncates as well, so a round trip can lose a millisecond: 220 samples at 44100 give 4, not 5. A
// rate of 0 gives 0 instead of a division by zero.
int64_t Samples2Tick(const int64_t& samples, const unsigned& rate)
{
    return rate ? samples * 1000 / static_cast<int64_t>(rate) : 0;
}
