// The media session: a worker thread that demuxes, decodes and renders, and
// an event thread that hands session events to the caller's callback.

#include "objects.h"

#include <platform/colour.h>

#include <platform/com_variant.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>
#include <thread>

namespace platform::media::detail {
namespace {

using Clock = std::chrono::steady_clock;
// Checked before a packet is read, so one packet may go beyond it. At 48000 Hz it amounts to 14400
// frames.
constexpr double kAudioAhead = 0.3; // seconds of sound queued ahead at most

// Owns one FFmpeg decoder context and frees it with itself. It is kept in a unique_ptr, as a copy
// would free the same context twice.
struct Decoder {
    int stream = -1;
    AVCodecContext* ctx = nullptr;
    AVRational timeBase{1, 1};
    ~Decoder() { avcodec_free_context(&ctx); }
    // On failure a context may already be allocated; the caller drops the object and the
    // destructor frees it.
    bool Open(AVStream* st)
    {
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec)
            return false;
        ctx = avcodec_alloc_context3(codec);
        if (!ctx || avcodec_parameters_to_context(ctx, st->codecpar) < 0)
            return false;
        ctx->thread_count = 0; // FFmpeg picks
        if (avcodec_open2(ctx, codec, nullptr) < 0)
            return false;
        // ReadOne compares this index with each packet to find the decoder it belongs to.
        stream = st->index;
        timeBase = st->time_base;
        return true;
    }
    // With a time base of 1/90000, a timestamp of 180000 is 2 seconds and gives 20000000. Callers
    // replace a missing timestamp before they convert.
    int64_t To100ns(int64_t pts) const { return av_rescale_q(pts, timeBase, AVRational{1, 10000000}); }
};

// Idle holds before the first topology and after Close. Stopped and Paused differ in what a Start
// without a position does: from Stopped it begins at 0, from Paused it goes on where the clock
// stands.
enum class Play { Idle, Playing, Paused, Stopped };

// One request from the caller to the worker. The topology matters for SetTopology only, and
// position only when hasPosition is set.
struct Command {
    enum Kind { SetTopology, Start, Pause, Stop, Close } kind;
    ComPtr<IMFTopology> topology;
    bool hasPosition = false;
    int64_t position = 0;
};

} // namespace

// The shared state behind a session and its two threads. Callers queue commands, the worker
// carries them out and posts events, and the event thread delivers those. The mutex m guards what
// several threads touch; the fields under "worker only" are left to the worker. Clock, volume and
// display objects share ownership, so the engine can outlive its session.
struct Engine {
    std::mutex m;
    // Both threads and the worker's timed waits sleep on this one condition, so it is signalled
    // with notify_all; notify_one could wake a thread that has nothing to do.
    std::condition_variable cv;
    // Ends both threads. closed below just refuses further commands, while events are still
    // delivered.
    bool shutdown = false;
    bool closed = false;

    // events
    std::deque<ComPtr<IMFMediaEvent>> events;
    // Good for one event: BeginGetEvent sets it and EventLoop takes it away before the call.
    ComPtr<IMFAsyncCallback> callback;
    ComPtr<IUnknown> callbackState;
    std::thread eventThread;

    // commands
    std::deque<Command> commands;
    std::thread worker;

    // presentation (guarded by m where read by other threads)
    Play play = Play::Idle;
    // The media position, in 100 ns units, at which the clock last started or halted. While
    // playing, the time since clockStart is added to it.
    int64_t clockBase = 0;
    Clock::time_point clockStart;
    bool resolved = false;
    bool hasAudio = false, hasVideo = false;
    // One level for each output channel, reset to 1.0 when an audio branch is resolved.
    std::vector<float> volumes;
    int64_t duration = -1;        // of the resolved source, 100 ns; -1 unknown
    int videoW = 0, videoH = 0;   // destination size, 0: native
    int nativeW = 0, nativeH = 0;
    ComPtr<IMFTopology> topology;

    // worker only
    ComPtr<Source> source;
    std::unique_ptr<Decoder> audio, video;
    SwrContext* swr = nullptr;
    SwsContext* sws = nullptr;
    AudioOut out;
    HWND videoWindow = nullptr;
    // Decoded frames not shown yet, in the order the decoder gave them. The queue owns them, so
    // dropping one means av_frame_free as well as pop_front.
    std::deque<AVFrame*> pendingVideo;
    AVFrame* lastVideo = nullptr;
    // eof: the demuxer gives no more packets. flushed: the decoders were told so. needSeek: the
    // next Start must seek even without a position. showAfterSeek: no picture was shown since the
    // last seek.
    bool eof = false, flushed = false, needSeek = false, showAfterSeek = false;
    // The seek target in 100 ns units. A seek lands on an earlier key frame, so what is decoded
    // before this point is mostly thrown away.
    int64_t dropBefore = 0;
    // No audio device is opened and pictures are shown as soon as they are decoded, without
    // waiting for the clock.
    bool freeRunning = false;
    std::mutex presentMutex; // the last frame against RepaintVideo

    // The caller must hold m. With clockBase at 50000000 and 2 seconds since clockStart the result
    // is 70000000; a duration of 60000000 would cap it there. An unknown duration sets no cap.
    int64_t NowLocked() const
    {
        if (play != Play::Playing)
            return clockBase;
        const int64_t now =
            clockBase + std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - clockStart).count() / 100;
        // A starved decoder reports the end late; the clock stops at the end meanwhile.
        return duration >= 0 ? std::min(now, duration) : now;
    }

    // Takes m itself, so calling it with m held would deadlock; lockFreePost is there for that
    // case.
    void Post(MediaEventType type, HRESULT status, UINT32 topoStatus = 0, bool withTopo = false)
    {
        auto* ev = new MediaEvent(type, status);
        ComPtr<IMFMediaEvent> hold(ev);
        // Filled in before queueing, because the event thread may deliver the event as soon as it
        // is in the queue.
        if (withTopo)
            ev->SetTopologyStatus(topoStatus);
        std::lock_guard<std::mutex> lock(m);
        events.push_back(hold);
        cv.notify_all();
    }

    // Delivers one event for each BeginGetEvent, oldest first. Events without a waiting callback
    // stay queued, and those still queued at shutdown are not delivered.
    void EventLoop()
    {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [&] { return shutdown || (callback && !events.empty()); });
            if (shutdown)
                return;
            ComPtr<IMFAsyncCallback> cb = callback;
            ComPtr<IUnknown> state = callbackState;
            // Cleared before the call, so that the callback can ask for the next event from inside
            // Invoke; BeginGetEvent refuses while one is set.
            callback.reset();
            callbackState.reset();
            ComPtr<IMFMediaEvent> ev = events.front();
            events.pop_front();
            // The callback usually calls back into the session, and those methods lock m, which is
            // not recursive.
            lock.unlock();
            ComPtr<AsyncResult> result(new AsyncResult(state.get(), ev.get()));
            // Lets EndGetEvent refuse a result that belongs to another session.
            result->owner = this;
            cb->Invoke(result.get());
            lock.lock();
        }
    }

    // Drops decoders, waiting frames, converters and the audio device. The FFmpeg free functions
    // used here accept null, so it also works when nothing was set up or when it runs twice.
    void FreeRenderers()
    {
        for (AVFrame* f : pendingVideo)
            av_frame_free(&f);
        // av_frame_free above nulled just the loop's copy of each pointer, so the queue still
        // holds dead ones until this line.
        pendingVideo.clear();
        {
            std::lock_guard<std::mutex> lock(presentMutex);
            av_frame_free(&lastVideo);
        }
        audio.reset();
        video.reset();
        swr_free(&swr);
        sws_freeContext(sws);
        // swr_free nulls its pointer, sws_freeContext cannot. Left as it was, the next
        // sws_getCachedContext would get a freed context.
        sws = nullptr;
        out.Close();
    }

    // Turns a topology into decoders and outputs. It looks for source stream nodes linked to an
    // output node of the same topology; incomplete branches are skipped, and a topology without a
    // complete branch is E_INVALIDARG. What played before is released first, even if the new
    // topology then fails.
    HRESULT Resolve(IMFTopology* topo)
    {
        FreeRenderers();
        auto* t = static_cast<Topology*>(topo);
        auto nodes = t->Nodes();
        ComPtr<Source> src;
        bool anyBranch = false;
        for (auto& n : nodes) {
            auto* node = static_cast<TopologyNode*>(n.get());
            if (node->Type() != MF_TOPOLOGY_SOURCESTREAM_NODE || !node->downstream)
                continue;
            auto* sink = static_cast<TopologyNode*>(node->downstream.get());
            // A node may still be linked to a sink that was removed from the topology, so being
            // linked is not enough.
            bool present = false;
            for (auto& other : nodes)
                present = present || other.get() == sink;
            if (!present || !sink->object || !node->sd || !node->source)
                continue;
            // The pointers were stored as IUnknown, so the cast goes back through the interface
            // first and from there to the class.
            auto* sd = static_cast<StreamDescriptor*>(static_cast<IMFStreamDescriptor*>(node->sd.get()));
            auto* source = static_cast<Source*>(static_cast<IMFMediaSource*>(node->source.get()));
            auto* act = static_cast<Activate*>(static_cast<IMFActivate*>(sink->object.get()));
            if (src && src.get() != source)
                return E_INVALIDARG; // one source per session
            src = source;
            AVStream* st = source->Format()->streams[sd->Index()];
            auto dec = std::make_unique<Decoder>();
            if (!dec->Open(st))
                return MF_E_INVALID_FILE_FORMAT;
            if (IsEqualGUID(act->Major(), MFMediaType_Audio) && IsEqualGUID(sd->Major(), MFMediaType_Audio)) {
                if (!freeRunning && !out.Open())
                    return E_NOTFOUND;
                // Without a device there is no rate to ask for, so free running uses a fixed one.
                // OnAudioFrame must use the same two numbers.
                const int rate = freeRunning ? 48000 : out.Rate();
                const int channels = freeRunning ? 2 : out.Channels();
                AVChannelLayout outLayout;
                av_channel_layout_default(&outLayout, channels);
                // The resampler turns the decoder's format into interleaved 16 bit samples at the
                // device's rate and channel count, which is the form AudioOut::Queue takes.
                if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &dec->ctx->ch_layout,
                                        dec->ctx->sample_fmt, dec->ctx->sample_rate, 0, nullptr) < 0 ||
                    swr_init(swr) < 0)
                    return MF_E_INVALID_FILE_FORMAT;
                // The volume object reads and writes this vector from other threads.
                std::lock_guard<std::mutex> lock(m);
                volumes.assign(static_cast<size_t>(channels), 1.0f);
                audio = std::move(dec);
                hasAudio = true;
            } else if (IsEqualGUID(act->Major(), MFMediaType_Video) && IsEqualGUID(sd->Major(), MFMediaType_Video)) {
                videoWindow = act->Window();
                // The native size is read by GetNativeVideoSize on the caller's thread.
                std::lock_guard<std::mutex> lock(m);
                nativeW = dec->ctx->width;
                nativeH = dec->ctx->height;
                video = std::move(dec);
                hasVideo = true;
            } else {
                // The renderer and the stream are of different kinds, for example an audio stream
                // linked to a video window.
                return MF_E_INVALIDTYPE;
            }
            anyBranch = true;
        }
        if (!anyBranch)
            return E_INVALIDARG;
        source = src;
        eof = flushed = false;
        // The demuxer may stand anywhere, for instance when this source was played before, so the
        // first Start seeks.
        needSeek = true;
        dropBefore = 0;
        return S_OK;
    }

    // Throws away what belongs to the old place after a seek. Resetting the decoders also ends the
    // draining that ReadOne starts at the end of a file; without it they would refuse new packets.
    void Flush()
    {
        if (audio)
            avcodec_flush_buffers(audio->ctx);
        if (video)
            avcodec_flush_buffers(video->ctx);
        for (AVFrame* f : pendingVideo)
            av_frame_free(&f);
        pendingVideo.clear();
        out.Clear();
        eof = flushed = false;
    }

    // Stream -1 makes FFmpeg read the time in microseconds: 25000000 becomes 2500000. The backward
    // flag lands at or before the target, and dropBefore then hides what lies between.
    void SeekTo(int64_t pos100ns)
    {
        int64_t ts = av_rescale(pos100ns, AV_TIME_BASE, 10000000);
        av_seek_frame(source->Format(), -1, ts, AVSEEK_FLAG_BACKWARD);
        // After the seek, so that no frame or sample from the old place is left to mix with the
        // new ones.
        Flush();
        dropBefore = pos100ns;
        needSeek = false;
        showAfterSeek = video != nullptr;
    }

    // A frame without a timestamp counts as being at the seek target.
    int64_t FramePts(AVFrame* f) const
    {
        return f->best_effort_timestamp == AV_NOPTS_VALUE ? dropBefore : video->To100ns(f->best_effort_timestamp);
    }

    // A paused picture is the one of the paused place, also when decoding
    // lagged behind the clock.
    void ShowUpTo(int64_t target)
    {
        // The bound keeps a damaged file from holding the worker here for ever.
        for (int guard = 0; video && guard < 10000; ++guard) {
            // Two frames are needed to judge the first: it is the right one only if the next is
            // not due yet. With frames at 0, 400000 and 800000 and a target of 500000, the first
            // is freed, the second shown and the third stays queued.
            if (pendingVideo.size() < 2 && !eof) {
                ReadOne();
                continue;
            }
            if (pendingVideo.empty() || FramePts(pendingVideo.front()) > target)
                return;
            AVFrame* f = pendingVideo.front();
            pendingVideo.pop_front();
            if (!pendingVideo.empty() && FramePts(pendingVideo.front()) <= target)
                av_frame_free(&f); // a later one is due as well
            else
                Present(f);
        }
    }

    // A pause right after a seek still shows the picture at the new place.
    void ShowSeekTarget()
    {
        // Decodes until one picture is shown; Present clears showAfterSeek, and without a recent
        // seek the loop does not start.
        for (int guard = 0; showAfterSeek && guard < 10000; ++guard) {
            if (!pendingVideo.empty()) {
                AVFrame* f = pendingVideo.front();
                const int64_t pts = f->best_effort_timestamp == AV_NOPTS_VALUE
                                        ? dropBefore
                                        : video->To100ns(f->best_effort_timestamp);
                // The 1 allows for rounding: a frame at 1/30 second converts to 333333 and still
                // matches a target of 333334. At the end of the file the last frame is taken even
                // if it lies before the target.
                if (pts + 1 >= dropBefore || (eof && pendingVideo.size() == 1)) {
                    pendingVideo.pop_front();
                    Present(f);
                    return;
                }
                // A frame before the target is dropped only when another is behind it, so that
                // something is left to show if the file ends.
                if (pendingVideo.size() > 1) {
                    av_frame_free(&f);
                    pendingVideo.pop_front();
                    continue;
                }
            }
            if (eof)
                return;
            ReadOne();
        }
    }

    // Runs on the worker. Commands are answered by events, with failures in the event's status,
    // because the caller's method returned long before.
    void Handle(Command& c)
    {
        switch (c.kind) {
        case Command::SetTopology: {
            HRESULT hr = Resolve(c.topology.get());
            {
                // Set together under the lock, so other threads do not see a new topology with the
                // old duration or clock.
                std::lock_guard<std::mutex> lock(m);
                resolved = SUCCEEDED(hr);
                duration = SUCCEEDED(hr) && source ? source->Duration100ns() : -1;
                topology = SUCCEEDED(hr) ? c.topology.get() : nullptr;
                play = Play::Stopped;
                clockBase = 0;
            }
            Post(MESessionTopologySet, hr);
            if (SUCCEEDED(hr))
                Post(MESessionTopologyStatus, S_OK, MF_TOPOSTATUS_READY, true);
            break;
        }
        case Command::Start: {
            if (!source) {
                Post(MESessionStarted, MF_E_INVALIDREQUEST);
                break;
            }
            const int64_t duration = source->Duration100ns();
            // A position equal to the duration is allowed. When the duration is unknown, just
            // negative positions can be refused.
            if (c.hasPosition && (c.position < 0 || (duration >= 0 && c.position > duration))) {
                Post(MESessionStarted, MF_E_INVALID_POSITION);
                break;
            }
            int64_t from;
            {
                std::lock_guard<std::mutex> lock(m);
                // Without a position, a stopped session begins at 0, while a paused or playing one
                // goes on from its clock.
                from = c.hasPosition ? c.position : (play == Play::Stopped ? 0 : NowLocked());
            }
            // Resuming from a pause skips the seek, so the decoded frames and queued sound are
            // used as they are.
            if (c.hasPosition || needSeek)
                SeekTo(from);
            {
                // The clock starts after the seek, so the time the seek took does not count as
                // played.
                std::lock_guard<std::mutex> lock(m);
                clockBase = from;
                clockStart = Clock::now();
                play = Play::Playing;
            }
            out.SetPaused(false);
            Post(MESessionStarted, S_OK);
            break;
        }
        case Command::Pause: {
            // Before the lock below, because it decodes and calls Present, which locks m itself.
            ShowSeekTarget();
            {
                std::lock_guard<std::mutex> lock(m);
                if (play != Play::Playing) {
                    // m is held here, so the event is set aside and WorkLoop posts it after this
                    // command.
                    lockFreePost(MESessionPaused, MF_E_INVALIDREQUEST);
                    break;
                }
                // Must come before play changes: once paused, NowLocked returns the old clockBase
                // and the time played since would be lost.
                clockBase = NowLocked();
                play = Play::Paused;
            }
            out.SetPaused(true);
            // Read without the lock, since the worker is the one thread that writes clockBase.
            ShowUpTo(clockBase);
            Post(MESessionPaused, S_OK);
            break;
        }
        // Keeps the source, decoders and device, so a later Start needs no new topology. Queued
        // sound is dropped and needSeek sends that Start back to the beginning.
        case Command::Stop: {
            {
                std::lock_guard<std::mutex> lock(m);
                play = Play::Stopped;
                clockBase = 0;
            }
            out.SetPaused(true);
            out.Clear();
            needSeek = true;
            Post(MESessionStopped, S_OK);
            break;
        }
        // Releases the media but leaves both threads running, so that MESessionClosed can still be
        // delivered. From then on Push refuses new commands.
        case Command::Close: {
            FreeRenderers();
            source.reset();
            {
                std::lock_guard<std::mutex> lock(m);
                play = Play::Idle;
                resolved = false;
                topology.reset();
                closed = true;
            }
            Post(MESessionClosed, S_OK);
            break;
        }
        }
    }

    // Posting needs the lock, which a caller in a locked scope already holds.
    std::vector<std::pair<MediaEventType, HRESULT>> deferred;
    // Only the worker uses the list: Handle fills it and WorkLoop posts and clears it right
    // afterwards.
    void lockFreePost(MediaEventType type, HRESULT status) { deferred.emplace_back(type, status); }

    // Takes over the frame and keeps it in lastVideo until the next one, whether or not it could
    // be drawn. The caller must not free it.
    void Present(AVFrame* frame)
    {
        int w, h;
        {
            // The size is copied under the lock and a side of 0 falls back to the native one. The
            // scaling itself runs without the lock, so callers do not wait for it.
            std::lock_guard<std::mutex> lock(m);
            w = videoW > 0 ? videoW : nativeW;
            h = videoH > 0 ? videoH : nativeH;
        }
        // Looked up for each picture, so the window may gain or lose its sink during play.
        std::shared_ptr<VideoSink> sink = FindVideoSink(videoWindow);
        if (sink && w > 0 && h > 0) {
            // Reuses the context while the sizes and format stay the same and builds a new one
            // otherwise, so a new window size applies from the next picture.
            sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w,
                                       h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            // A file's own matrix when it names one, else the system's (platform/colour.h).
            if (sws)
                sws_setColorspaceDetails(sws,
                                         sws_getCoefficients(frame->colorspace == AVCOL_SPC_UNSPECIFIED
                                                                 ? platform::colour::kFfmpegColorspace
                                                                 : frame->colorspace),
                                         frame->color_range == AVCOL_RANGE_JPEG, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                         0, 1 << 16, 1 << 16);
            if (sws) {
                VideoFrame vf;
                vf.width = w;
                vf.height = h;
                vf.time100ns = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                   ? 0
                                   : video->To100ns(frame->best_effort_timestamp);
                // Four bytes a pixel without padding: 640 by 480 takes 1228800 bytes with a stride
                // of 2560. The cast comes first so that the product is not computed in int.
                vf.bgra.resize(static_cast<size_t>(w) * h * 4);
                uint8_t* dst[1] = {vf.bgra.data()};
                int stride[1] = {w * 4};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                sink->Present(vf);
            }
        }
        showAfterSeek = false;
        std::lock_guard<std::mutex> lock(presentMutex);
        av_frame_free(&lastVideo);
        lastVideo = frame;
    }

    // Converts one decoded frame and queues the part at or after the seek target.
    void OnAudioFrame(AVFrame* frame)
    {
        const int64_t pts =
            frame->best_effort_timestamp == AV_NOPTS_VALUE ? dropBefore : audio->To100ns(frame->best_effort_timestamp);
        // 1024 samples at 48000 Hz last 213333 units. The lower limit of 1 avoids a division by
        // zero when the frame gives no rate.
        const int64_t end = pts + static_cast<int64_t>(frame->nb_samples) * 10000000 / std::max(1, frame->sample_rate);
        if (end <= dropBefore)
            return;
        const int outRate = freeRunning ? 48000 : out.Rate();
        const int channels = freeRunning ? 2 : out.Channels();
        // An upper bound that includes samples the resampler still holds back. The real number is
        // got, so the rest of the buffer must not be queued.
        const int maxOut = swr_get_out_samples(swr, frame->nb_samples);
        std::vector<int16_t> buf(static_cast<size_t>(std::max(0, maxOut)) * channels);
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(buf.data())};
        int got = swr_convert(swr, dst, maxOut, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        // Free running still decodes and converts the sound, but there is no device to queue it
        // for.
        if (got <= 0 || freeRunning)
            return;
        int skip = 0;
        // A frame that straddles the target loses its start. One beginning 100000 units early at
        // 48000 Hz loses 480 frames, which in stereo moves the pointer by 960 values.
        if (pts < dropBefore)
            skip = static_cast<int>(std::min<int64_t>(got, (dropBefore - pts) * outRate / 10000000));
        out.Queue(buf.data() + static_cast<size_t>(skip) * channels, static_cast<size_t>(got - skip));
    }

    // Takes out what the decoder has ready. The loop ends on any nonzero result, be it a need for
    // more input, the end or an error.
    void Drain(Decoder* dec)
    {
        AVFrame* frame = av_frame_alloc();
        while (avcodec_receive_frame(dec->ctx, frame) == 0) {
            if (dec == audio.get()) {
                OnAudioFrame(frame);
                // Audio is copied by now, so the same frame is used again. A video frame moves
                // into the queue instead and needs a replacement.
                av_frame_unref(frame);
            } else {
                const int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                        ? dropBefore
                                        : dec->To100ns(frame->best_effort_timestamp);
                // A picture before the target is useless once another is queued. The first is
                // still kept, in case the file has nothing later.
                if (pts + 1 < dropBefore && !pendingVideo.empty()) {
                    av_frame_unref(frame);
                    continue;
                }
                pendingVideo.push_back(frame); // one before the target shows only if nothing later comes
                frame = av_frame_alloc();
            }
        }
        av_frame_free(&frame);
    }

    // One step of playing; false when it waited.
    void Step()
    {
        int64_t now;
        {
            // The time is read once, so the whole step judges by the same moment.
            std::lock_guard<std::mutex> lock(m);
            now = NowLocked();
        }
        // Frames decoded before the seek target are skipped once a later one is there.
        while (pendingVideo.size() > 1) {
            AVFrame* f = pendingVideo.front();
            const int64_t pts = video->To100ns(f->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : f->best_effort_timestamp);
            AVFrame* n = pendingVideo[1];
            const int64_t npts = video->To100ns(n->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : n->best_effort_timestamp);
            // The front frame goes only if the next one is also at or before the target. With a
            // target of 1000000, 400000 is dropped in favour of 800000, but 800000 stays when
            // 1200000 follows, because it is the picture visible at the target.
            if (npts > dropBefore || pts >= dropBefore)
                break;
            av_frame_free(&f);
            pendingVideo.pop_front();
        }
        if (!pendingVideo.empty()) {
            AVFrame* f = pendingVideo.front();
            // A frame without a timestamp counts as due now, so it cannot block the queue.
            const int64_t pts = f->best_effort_timestamp == AV_NOPTS_VALUE ? now : video->To100ns(f->best_effort_timestamp);
            if (freeRunning || pts <= now) {
                pendingVideo.pop_front();
                Present(f);
                // One picture a step, so WorkLoop can look for commands in between.
                return;
            }
            // While the front picture is not due, the time goes into reading ahead, up to a second
            // picture or enough queued sound. Otherwise it waits until the picture is due, 10 ms
            // at most: 55000 units give 5 ms, 250000 give 10.
            if (!eof && pendingVideo.size() < 2 && (!audio || out.QueuedSeconds() < kAudioAhead))
                ReadOne();
            else
                Wait(std::min<int64_t>((pts - now) / 10000, 10));
            return;
        }
        // No picture is waiting and enough sound is queued, so reading more would only grow the
        // buffer.
        if (audio && !freeRunning && out.QueuedSeconds() >= kAudioAhead) {
            Wait(5);
            return;
        }
        if (!eof) {
            ReadOne();
            return;
        }
        // End of file: wait for the sound queued, then report the end.
        if (audio && !freeRunning && out.QueuedSeconds() > 0.0) {
            Wait(5);
            return;
        }
        {
            // With play at Stopped, WorkLoop sleeps until the next command, and needSeek lets a
            // Start after the end play from the beginning.
            std::lock_guard<std::mutex> lock(m);
            play = Play::Stopped;
            clockBase = 0;
        }
        needSeek = true;
        Post(MEEndOfPresentation, S_OK);
        Post(MESessionEnded, S_OK);
    }

    // A decoder with frames waiting refuses input until they are taken.
    void Feed(Decoder* d, const AVPacket* pkt)
    {
        // EAGAIN means the packet was not taken, so the same one is sent again after Drain made
        // room. The limit stops a decoder that keeps refusing. A null packet tells the decoder
        // that no more input follows.
        for (int tries = 0; tries < 64; ++tries) {
            const int r = avcodec_send_packet(d->ctx, pkt);
            Drain(d);
            if (r != AVERROR(EAGAIN))
                return;
        }
    }

    // Reads one packet and feeds it to its decoder. Packets of streams without a decoder are
    // dropped, so a call may yield no frame; callers loop until they have one or eof is set.
    void ReadOne()
    {
        AVPacket* pkt = av_packet_alloc();
        const int r = av_read_frame(source->Format(), pkt);
        if (r < 0) {
            // The decoders are drained once, to get the frames they held back. A read error takes
            // this path too and counts as the end of the file.
            if (!flushed) {
                for (Decoder* d : {audio.get(), video.get()})
                    if (d)
                        Feed(d, nullptr);
                flushed = true;
            }
            eof = true;
        } else {
            for (Decoder* d : {audio.get(), video.get()})
                if (d && pkt->stream_index == d->stream)
                    Feed(d, pkt);
        }
        av_packet_free(&pkt);
    }

    // Sleeps up to ms milliseconds but wakes early for a command or shutdown. At least 1 ms is
    // used because a remainder below 10000 units divides to 0 and would spin.
    void Wait(int64_t ms)
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(1, ms)),
                    [&] { return shutdown || !commands.empty(); });
    }

    // The worker's whole life. While not playing it sleeps until a command comes; while playing it
    // alternates, handling one command if there is one and doing one Step otherwise.
    void WorkLoop()
    {
        for (;;) {
            std::optional<Command> c;
            {
                std::unique_lock<std::mutex> lock(m);
                if (play != Play::Playing)
                    cv.wait(lock, [&] { return shutdown || !commands.empty(); });
                // Tested before the commands, so those still queued at shutdown are not carried
                // out.
                if (shutdown)
                    break;
                if (!commands.empty()) {
                    // Moved out of the queue so that Handle runs without the lock.
                    c.emplace(std::move(commands.front()));
                    commands.pop_front();
                }
            }
            if (c) {
                Handle(*c);
                for (auto& d : deferred)
                    Post(d.first, d.second);
                deferred.clear();
            } else {
                Step();
            }
        }
        // Released on the thread that used them. The SDL state goes last, because closing the
        // audio device still needs SDL.
        FreeRenderers();
        source.reset();
        LeaveSdlThread();
    }

    // Success means that the command was queued. Whether it worked comes later as an event.
    HRESULT Push(Command c)
    {
        std::lock_guard<std::mutex> lock(m);
        if (shutdown)
            return MF_E_SHUTDOWN;
        if (closed)
            return MF_E_INVALIDREQUEST;
        commands.push_back(std::move(c));
        cv.notify_all();
        return S_OK;
    }

    // Ends both threads and may be called more than once, as Shutdown and then the destructor do:
    // a thread already joined or detached is no longer joinable.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m);
            shutdown = true;
            cv.notify_all();
        }
        // A thread cannot join itself, so each join first checks which thread is calling. A
        // detached event thread still holds a share of the engine until it leaves EventLoop.
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
            worker.join();
        if (eventThread.joinable() && eventThread.get_id() != std::this_thread::get_id())
            eventThread.join();
        else if (eventThread.joinable())
            eventThread.detach(); // shut down from inside a callback
    }
};

namespace {

// Shares the engine, so it can be kept after the session is gone; GetTime then answers
// MF_E_SHUTDOWN.
class ClockImpl final : public ObjectImpl<IMFClock> {
public:
    explicit ClockImpl(std::shared_ptr<Engine> e) : m_e(std::move(e)) {}
    HRESULT GetTime(int64_t* time) override
    {
        if (!time)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_e->m);
        if (m_e->shutdown)
            return MF_E_SHUTDOWN;
        *time = m_e->NowLocked();
        return S_OK;
    }

private:
    std::shared_ptr<Engine> m_e;
};

// Reads and sets the output levels of the engine it shares.
class VolumeImpl final : public ObjectImpl<IMFAudioStreamVolume> {
public:
    explicit VolumeImpl(std::shared_ptr<Engine> e) : m_e(std::move(e)) {}
    HRESULT GetChannelCount(UINT32* count) override
    {
        if (!count)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_e->m);
        *count = static_cast<UINT32>(m_e->volumes.size());
        return S_OK;
    }
    HRESULT SetChannelVolume(UINT32 index, float level) override
    {
        std::lock_guard<std::mutex> lock(m_e->m);
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well.
        if (index >= m_e->volumes.size() || !(level >= 0.0f && level <= 1.0f))
            return E_INVALIDARG;
        m_e->volumes[index] = level;
        // The output takes the full set of levels, so the changed one is stored first.
        m_e->out.SetVolumes(m_e->volumes);
        return S_OK;
    }
    HRESULT GetChannelVolume(UINT32 index, float* level) override
    {
        if (!level)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_e->m);
        if (index >= m_e->volumes.size())
            return E_INVALIDARG;
        *level = m_e->volumes[index];
        return S_OK;
    }

private:
    std::shared_ptr<Engine> m_e;
};

// Controls the picture size; the worker applies it when it presents the next picture.
class DisplayImpl final : public ObjectImpl<IMFVideoDisplayControl> {
public:
    explicit DisplayImpl(std::shared_ptr<Engine> e) : m_e(std::move(e)) {}
    HRESULT SetVideoPosition(const MFVideoNormalizedRect*, const RECT_MF* dest) override
    {
        if (!dest)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_e->m);
        // Only the size of the rectangle counts, not its place: left 10 and right 650 give 640. An
        // empty or inverted side gives 0, which Present reads as the native size.
        m_e->videoW = std::max<LONG>(0, dest->right - dest->left);
        m_e->videoH = std::max<LONG>(0, dest->bottom - dest->top);
        return S_OK;
    }
    HRESULT RepaintVideo() override
    {
        // The window keeps the last picture it was given; nothing to redo.
        std::lock_guard<std::mutex> lock(m_e->m);
        return m_e->shutdown ? MF_E_SHUTDOWN : S_OK;
    }
    // Both are 0 until a topology with video was resolved.
    HRESULT GetNativeVideoSize(SIZE_T* w, SIZE_T* h) override
    {
        if (!w || !h)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_e->m);
        *w = static_cast<SIZE_T>(m_e->nativeW);
        *h = static_cast<SIZE_T>(m_e->nativeH);
        return S_OK;
    }

private:
    std::shared_ptr<Engine> m_e;
};

} // namespace

// The caller's side of an Engine. Most methods just queue a command and return, so they do not
// wait for decoding.
class Session final : public ObjectImpl<IMFMediaSession> {
public:
    Session() : m_e(std::make_shared<Engine>())
    {
        // Set before the threads start, since they read it without a lock.
        m_e->freeRunning = IsFreeRunning();
        // The worker gets a plain pointer, as Stop joins it before the session gives up the
        // engine.
        m_e->worker = std::thread([e = m_e.get()] { e->WorkLoop(); });
        // The event thread keeps the engine: the last release may come from a callback.
        m_e->eventThread = std::thread([e = m_e] { e->EventLoop(); });
    }
    // Arms the callback for one event. A second request while one is waiting is refused, so the
    // caller asks again after each event.
    HRESULT BeginGetEvent(IMFAsyncCallback* cb, IUnknown* state) override
    {
        if (!cb)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_e->m);
        if (m_e->shutdown)
            return MF_E_SHUTDOWN;
        if (m_e->callback)
            return MF_E_INVALIDREQUEST;
        m_e->callback = cb;
        m_e->callbackState = state;
        m_e->cv.notify_all();
        return S_OK;
    }
    // Callable from inside the callback with the result passed to it. The event gets its own
    // reference and so may outlive that result.
    HRESULT EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override
    {
        if (!result || !event)
            return E_POINTER;
        auto* r = static_cast<AsyncResult*>(result);
        if (r->owner != m_e.get() || !r->Event())
            return E_INVALIDARG;
        r->Event()->AddRef();
        *event = r->Event();
        return S_OK;
    }
    // The nodes are read when the worker reaches the command, not here, so edits made in the
    // meantime still count. The command keeps the topology alive until then.
    HRESULT SetTopology(DWORD, IMFTopology* topology) override
    {
        if (!topology)
            return E_POINTER;
        Command c{Command::SetTopology, topology};
        return m_e->Push(std::move(c));
    }
    // A VT_I8 value is the start position in 100 ns units. A null or empty one leaves the choice
    // to the worker, and another type is refused here without an event.
    HRESULT Start(const GUID*, const PROPVARIANT* position) override
    {
        Command c{Command::Start, {}};
        if (position && position->vt == VT_I8) {
            c.hasPosition = true;
            c.position = position->hVal;
        } else if (position && position->vt != VT_EMPTY) {
            return MF_E_INVALIDTYPE;
        }
        return m_e->Push(std::move(c));
    }
    HRESULT Pause() override { return m_e->Push(Command{Command::Pause, {}}); }
    HRESULT Stop() override { return m_e->Push(Command{Command::Stop, {}}); }
    HRESULT Close() override { return m_e->Push(Command{Command::Close, {}}); }
    // Returns after the threads have ended, except when called from a callback, where the event
    // thread ends on its own later.
    HRESULT Shutdown() override
    {
        m_e->Stop();
        return S_OK;
    }
    HRESULT GetClock(IMFClock** clock) override
    {
        if (!clock)
            return E_POINTER;
        ComPtr<IMFClock> c(new ClockImpl(m_e));
        *clock = c.detach();
        return S_OK;
    }
    // Hands out the topology that was set, not a copy. It is there once the worker has resolved it
    // and goes away with Close.
    HRESULT GetFullTopology(DWORD, uint64_t, IMFTopology** topology) override
    {
        if (!topology)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_e->m);
        if (!m_e->topology)
            return MF_E_INVALIDREQUEST;
        m_e->topology->AddRef();
        *topology = m_e->topology.get();
        return S_OK;
    }
    // Finds the control object for a service. It answers MF_E_NOT_FOUND until a topology with that
    // kind of stream is resolved, so callers should wait for MESessionTopologySet; a service
    // paired with another interface id is E_NOINTERFACE.
    HRESULT Service(REFGUID service, REFIID riid, void** ppv)
    {
        std::lock_guard<std::mutex> lock(m_e->m);
        if (IsEqualGUID(service, MR_VIDEO_RENDER_SERVICE) && IsEqualIID(riid, IID_IMFVideoDisplayControl)) {
            if (!m_e->resolved || !m_e->hasVideo)
                return MF_E_NOT_FOUND;
            ComPtr<IMFVideoDisplayControl> d(new DisplayImpl(m_e));
            *ppv = d.detach();
            return S_OK;
        }
        if (IsEqualGUID(service, MR_STREAM_VOLUME_SERVICE) && IsEqualIID(riid, IID_IMFAudioStreamVolume)) {
            if (!m_e->resolved || !m_e->hasAudio)
                return MF_E_NOT_FOUND;
            ComPtr<IMFAudioStreamVolume> v(new VolumeImpl(m_e));
            *ppv = v.detach();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    // Stops the threads even if the caller skipped Shutdown; a joinable std::thread must not be
    // destroyed.
    ~Session() override { m_e->Stop(); }
    std::shared_ptr<Engine> m_e;
};

} // namespace platform::media::detail

using namespace platform::media::detail;

// The session's threads are already running when this returns.
HRESULT MFCreateMediaSession(IUnknown*, IMFMediaSession** session)
{
    if (!session)
        return E_POINTER;
    ComPtr<IMFMediaSession> s(new Session());
    *session = s.detach();
    return S_OK;
}

// Works on sessions; other objects give E_NOINTERFACE, with *ppv set to null.
HRESULT MFGetService(IUnknown* object, REFGUID service, REFIID riid, void** ppv)
{
    if (!object || !ppv)
        return E_POINTER;
    *ppv = nullptr;
    IMFMediaSession* session = nullptr;
    if (FAILED(object->QueryInterface(IID_IMFMediaSession, reinterpret_cast<void**>(&session))))
        return E_NOINTERFACE;
    // Service is not part of the interface, so the cast relies on Session being the class behind
    // IMFMediaSession.
    HRESULT hr = static_cast<Session*>(session)->Service(service, riid, ppv);
    // Gives back the reference QueryInterface added. The service object holds the engine itself
    // and does not need the session.
    session->Release();
    return hr;
}
