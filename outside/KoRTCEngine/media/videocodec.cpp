#include "videocodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cstring>

namespace kortc {

namespace {

void setError(std::string* error, const std::string& what, int code = 0)
{
    if (!error)
        return;
    *error = what;
    if (code != 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        *error += std::string(": ") + text;
    }
}

// Copies the planes of a packed picture into a frame with its own strides.
void fillFrame(const I420Picture& in, AVFrame* f)
{
    const int w = in.width, h = in.height;
    for (int y = 0; y < h; ++y)
        std::memcpy(f->data[0] + size_t(y) * size_t(f->linesize[0]), in.Y() + size_t(y) * size_t(w), size_t(w));
    for (int y = 0; y < h / 2; ++y) {
        std::memcpy(f->data[1] + size_t(y) * size_t(f->linesize[1]), in.U() + size_t(y) * size_t(w / 2), size_t(w / 2));
        std::memcpy(f->data[2] + size_t(y) * size_t(f->linesize[2]), in.V() + size_t(y) * size_t(w / 2), size_t(w / 2));
    }
}

void takeFrame(const AVFrame* f, I420Picture& out)
{
    out.Allocate(f->width & ~1, f->height & ~1);
    const int w = out.width, h = out.height;
    for (int y = 0; y < h; ++y)
        std::memcpy(out.Y() + size_t(y) * size_t(w), f->data[0] + size_t(y) * size_t(f->linesize[0]), size_t(w));
    for (int y = 0; y < h / 2; ++y) {
        std::memcpy(out.U() + size_t(y) * size_t(w / 2), f->data[1] + size_t(y) * size_t(f->linesize[1]), size_t(w / 2));
        std::memcpy(out.V() + size_t(y) * size_t(w / 2), f->data[2] + size_t(y) * size_t(f->linesize[2]), size_t(w / 2));
    }
}

// VP8 marks key frames in the first bit of the frame tag (0: key frame).
bool isVp8KeyFrame(const std::vector<uint8_t>& bytes) { return bytes.size() >= 3 && (bytes[0] & 1) == 0; }

} // namespace

void I420Picture::Allocate(int w, int h)
{
    width = w;
    height = h;
    data.assign(Size(w, h), 0);
}

struct VideoEncoder::Impl {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t pts = 0;
    std::atomic<bool> keyRequested{false};

    void close()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
        pts = 0;
    }
};

VideoEncoder::VideoEncoder() : m(std::make_unique<Impl>()) {}
VideoEncoder::~VideoEncoder() { Close(); }

bool VideoEncoder::Open(int width, int height, int fps, int bitrateKbps, std::string* error)
{
    Close();
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || fps <= 0 || fps > 120 || bitrateKbps <= 0) {
        setError(error, "invalid encoder settings");
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("libvpx");
    if (!codec) {
        setError(error, "no VP8 encoder in libavcodec");
        return false;
    }
    m->ctx = avcodec_alloc_context3(codec);
    m->frame = av_frame_alloc();
    m->packet = av_packet_alloc();
    if (!m->ctx || !m->frame || !m->packet) {
        m->close();
        setError(error, "out of memory");
        return false;
    }
    AVCodecContext* c = m->ctx;
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->bit_rate = int64_t(bitrateKbps) * 1000;
    c->rc_max_rate = c->bit_rate * 3 / 2;
    c->rc_buffer_size = int(c->bit_rate); // one second
    c->gop_size = fps * 10;               // key frames come on request; this is the backstop
    c->max_b_frames = 0;
    // One thread: libvpx's VP8 rows wait on each other by spinning, which
    // took most of a core at any size; one thread encodes these sizes in
    // a fraction of the frame time.
    c->thread_count = 1;
    c->qmin = 4;
    c->qmax = 56;
    // Conversation: every picture leaves at once.
    av_opt_set(c->priv_data, "deadline", "realtime", 0);
    // A fixed speed (negative): with a positive one libvpx picks the speed
    // from how long its last pictures took, so a busy machine got blurred
    // pictures and an idle one spent the whole frame time on each.
    av_opt_set_int(c->priv_data, "cpu-used", -8, 0);
    av_opt_set_int(c->priv_data, "lag-in-frames", 0, 0);
    av_opt_set_int(c->priv_data, "auto-alt-ref", 0, 0);
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
        m->close();
        setError(error, "VP8 encoder refused the settings", rc);
        return false;
    }
    m->frame->format = AV_PIX_FMT_YUV420P;
    m->frame->width = width;
    m->frame->height = height;
    rc = av_frame_get_buffer(m->frame, 0);
    if (rc < 0) {
        m->close();
        setError(error, "no picture buffer", rc);
        return false;
    }
    m->keyRequested = true;
    return true;
}

bool VideoEncoder::IsOpen() const { return m->ctx != nullptr; }
int VideoEncoder::Width() const { return m->ctx ? m->ctx->width : 0; }
int VideoEncoder::Height() const { return m->ctx ? m->ctx->height : 0; }

void VideoEncoder::RequestKeyFrame() { m->keyRequested = true; }

bool VideoEncoder::Encode(const I420Picture& picture, std::vector<EncodedVideo>& out, std::string* error)
{
    if (!m->ctx) {
        setError(error, "encoder not open");
        return false;
    }
    if (!picture.Valid() || picture.width != m->ctx->width || picture.height != m->ctx->height) {
        setError(error, "picture does not match the encoder's size");
        return false;
    }
    int rc = av_frame_make_writable(m->frame);
    if (rc < 0) {
        setError(error, "picture buffer busy", rc);
        return false;
    }
    fillFrame(picture, m->frame);
    m->frame->pts = m->pts++;
    const bool key = m->keyRequested.exchange(false);
    m->frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    m->frame->key_frame = key ? 1 : 0;
    rc = avcodec_send_frame(m->ctx, m->frame);
    if (rc < 0) {
        m->keyRequested = m->keyRequested || key;
        setError(error, "VP8 encoding failed", rc);
        return false;
    }
    for (;;) {
        rc = avcodec_receive_packet(m->ctx, m->packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            setError(error, "VP8 encoding failed", rc);
            return false;
        }
        EncodedVideo e;
        e.bytes.assign(m->packet->data, m->packet->data + m->packet->size);
        e.keyFrame = (m->packet->flags & AV_PKT_FLAG_KEY) != 0;
        e.captureUs = picture.captureUs; // no look-ahead: the packet is this picture's
        av_packet_unref(m->packet);
        out.push_back(std::move(e));
    }
    return true;
}

void VideoEncoder::Close() { m->close(); }

struct VideoDecoder::Impl {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool waitingKey = true;

    void close()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
        waitingKey = true;
    }
};

VideoDecoder::VideoDecoder() : m(std::make_unique<Impl>()) {}
VideoDecoder::~VideoDecoder() { Close(); }

bool VideoDecoder::Open(std::string* error)
{
    Close();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_VP8);
    if (!codec) {
        setError(error, "no VP8 decoder in libavcodec");
        return false;
    }
    m->ctx = avcodec_alloc_context3(codec);
    m->frame = av_frame_alloc();
    m->packet = av_packet_alloc();
    if (!m->ctx || !m->frame || !m->packet) {
        m->close();
        setError(error, "out of memory");
        return false;
    }
    m->ctx->thread_count = 1;
    const int rc = avcodec_open2(m->ctx, codec, nullptr);
    if (rc < 0) {
        m->close();
        setError(error, "VP8 decoder did not open", rc);
        return false;
    }
    m->waitingKey = true;
    return true;
}

void VideoDecoder::ReportLoss() { m->waitingKey = true; }
bool VideoDecoder::WaitingForKeyFrame() const { return m->waitingKey; }

bool VideoDecoder::Decode(const EncodedVideo& packet, std::vector<I420Picture>& out, std::string* error)
{
    if (!m->ctx) {
        setError(error, "decoder not open");
        return false;
    }
    if (packet.bytes.empty()) {
        setError(error, "empty packet");
        return false;
    }
    const bool key = isVp8KeyFrame(packet.bytes);
    if (m->waitingKey && !key)
        return true;
    int rc = av_new_packet(m->packet, int(packet.bytes.size()));
    if (rc < 0) {
        setError(error, "out of memory", rc);
        return false;
    }
    std::memcpy(m->packet->data, packet.bytes.data(), packet.bytes.size());
    if (key)
        m->packet->flags |= AV_PKT_FLAG_KEY;
    rc = avcodec_send_packet(m->ctx, m->packet);
    av_packet_unref(m->packet);
    if (rc < 0) {
        m->waitingKey = true;
        avcodec_flush_buffers(m->ctx);
        setError(error, "VP8 decoding failed", rc);
        return false;
    }
    if (key)
        m->waitingKey = false;
    for (;;) {
        rc = avcodec_receive_frame(m->ctx, m->frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0 || m->frame->decode_error_flags != 0 || m->frame->format != AV_PIX_FMT_YUV420P) {
            av_frame_unref(m->frame);
            m->waitingKey = true;
            avcodec_flush_buffers(m->ctx);
            setError(error, "VP8 decoding failed", rc < 0 ? rc : 0);
            return false;
        }
        I420Picture picture;
        takeFrame(m->frame, picture);
        picture.captureUs = packet.captureUs;
        av_frame_unref(m->frame);
        out.push_back(std::move(picture));
    }
    return true;
}

void VideoDecoder::Close() { m->close(); }

bool ScaleI420(const I420Picture& in, int width, int height, I420Picture& out)
{
    if (!in.Valid() || width <= 0 || height <= 0 || width % 2 || height % 2)
        return false;
    // One scaler per thread, reused while the sizes stay; freed with the thread.
    struct Scaler {
        SwsContext* ctx = nullptr;
        ~Scaler() { sws_freeContext(ctx); }
    };
    thread_local Scaler scaler;
    scaler.ctx = sws_getCachedContext(scaler.ctx, in.width, in.height, AV_PIX_FMT_YUV420P, width, height,
                                      AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr, nullptr);
    SwsContext* sws = scaler.ctx;
    if (!sws)
        return false;
    I420Picture scaled;
    scaled.Allocate(width, height);
    const uint8_t* src[3] = {in.Y(), in.U(), in.V()};
    const int srcStride[3] = {in.width, in.width / 2, in.width / 2};
    uint8_t* dst[3] = {scaled.Y(), scaled.U(), scaled.V()};
    const int dstStride[3] = {width, width / 2, width / 2};
    if (sws_scale(sws, src, srcStride, 0, in.height, dst, dstStride) != height)
        return false;
    scaled.captureUs = in.captureUs;
    out = std::move(scaled);
    return true;
}

} // namespace kortc
