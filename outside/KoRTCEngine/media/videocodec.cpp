#include "videocodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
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

// The encoder is libvpx itself (libavcodec's wrapper can only change the
// bitrate by reopening, which costs a key frame each time).
struct VideoEncoder::Impl {
    vpx_codec_ctx_t codec{};
    vpx_codec_enc_cfg_t cfg{};
    bool open = false;
    int64_t pts = 0;
    std::atomic<bool> keyRequested{false};
    std::atomic<int> wantKbps{0}; // a new bitrate, applied before the next picture
    int layersAsked = 1;
    int layers = 1;          // as opened
    unsigned sinceKey = 0;   // pictures since the last key frame

    void close()
    {
        if (open)
            vpx_codec_destroy(&codec);
        open = false;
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
    vpx_codec_iface_t* vp8 = vpx_codec_vp8_cx();
    vpx_codec_enc_cfg_t& cfg = m->cfg;
    if (vpx_codec_enc_config_default(vp8, &cfg, 0) != VPX_CODEC_OK) {
        setError(error, "no VP8 encoder settings");
        return false;
    }
    cfg.g_w = unsigned(width);
    cfg.g_h = unsigned(height);
    cfg.g_timebase = vpx_rational{1, fps};
    // One thread: libvpx's VP8 rows wait on each other by spinning, which
    // took most of a core at any size; one thread encodes these sizes in
    // a fraction of the frame time.
    cfg.g_threads = 1;
    // Conversation: every picture leaves at once, at a steady rate the
    // link can be held to; no picture is skipped to keep it.
    cfg.g_lag_in_frames = 0;
    cfg.g_pass = VPX_RC_ONE_PASS;
    cfg.rc_end_usage = VPX_CBR;
    cfg.rc_target_bitrate = unsigned(bitrateKbps);
    cfg.rc_min_quantizer = 4;
    cfg.rc_max_quantizer = 56;
    cfg.rc_dropframe_thresh = 0;
    cfg.rc_resize_allowed = 0;
    cfg.rc_undershoot_pct = 100;
    cfg.rc_overshoot_pct = 15;
    cfg.rc_buf_sz = 1000;
    cfg.rc_buf_initial_sz = 500;
    cfg.rc_buf_optimal_sz = 600;
    cfg.kf_mode = VPX_KF_AUTO;
    cfg.kf_min_dist = 0;
    cfg.kf_max_dist = unsigned(fps) * 10; // key frames come on request; this is the backstop
    const vpx_codec_err_t rc = vpx_codec_enc_init(&m->codec, vp8, &cfg, 0);
    if (rc != VPX_CODEC_OK) {
        setError(error, std::string("VP8 encoder refused the settings: ") + vpx_codec_err_to_string(rc));
        return false;
    }
    m->open = true;
    // A fixed speed (negative): with a positive one libvpx picks the speed
    // from how long its last pictures took, so a busy machine got blurred
    // pictures and an idle one spent the whole frame time on each.
    vpx_codec_control(&m->codec, VP8E_SET_CPUUSED, -8);
    vpx_codec_control(&m->codec, VP8E_SET_NOISE_SENSITIVITY, 0);
    // A key frame may take some frames' share of the budget, not a second's:
    // it leaves in one go, and a burst that size is what a narrow link drops.
    vpx_codec_control(&m->codec, VP8E_SET_MAX_INTRA_BITRATE_PCT, unsigned(std::max(300, 30 * fps)));
    m->keyRequested = true;
    m->wantKbps = 0;
    m->layers = m->layersAsked;
    m->sinceKey = 0;
    return true;
}

void VideoEncoder::SetTemporalLayers(int layers) { m->layersAsked = layers == 2 ? 2 : 1; }

bool VideoEncoder::IsOpen() const { return m->open; }
int VideoEncoder::Width() const { return m->open ? int(m->cfg.g_w) : 0; }
int VideoEncoder::Height() const { return m->open ? int(m->cfg.g_h) : 0; }
int VideoEncoder::BitrateKbps() const
{
    const int want = m->wantKbps.load();
    return want > 0 ? want : m->open ? int(m->cfg.rc_target_bitrate) : 0;
}

void VideoEncoder::RequestKeyFrame() { m->keyRequested = true; }
void VideoEncoder::SetBitrate(int kbps)
{
    if (kbps > 0)
        m->wantKbps = kbps;
}

bool VideoEncoder::Encode(const I420Picture& picture, std::vector<EncodedVideo>& out, std::string* error)
{
    if (!m->open) {
        setError(error, "encoder not open");
        return false;
    }
    if (!picture.Valid() || picture.width != int(m->cfg.g_w) || picture.height != int(m->cfg.g_h)) {
        setError(error, "picture does not match the encoder's size");
        return false;
    }
    const int want = m->wantKbps.exchange(0);
    if (want > 0 && unsigned(want) != m->cfg.rc_target_bitrate) {
        // The rate control takes the new budget from the next picture on.
        const unsigned was = m->cfg.rc_target_bitrate;
        m->cfg.rc_target_bitrate = unsigned(want);
        if (vpx_codec_enc_config_set(&m->codec, &m->cfg) != VPX_CODEC_OK)
            m->cfg.rc_target_bitrate = was;
    }
    vpx_image_t image;
    if (!vpx_img_wrap(&image, VPX_IMG_FMT_I420, unsigned(picture.width), unsigned(picture.height), 1,
                      const_cast<uint8_t*>(picture.data.data()))) {
        setError(error, "picture not taken by the encoder");
        return false;
    }
    const bool key = m->keyRequested.exchange(false);
    vpx_enc_frame_flags_t flags = key ? VPX_EFLAG_FORCE_KF : 0;
    const int layer = m->layers == 2 && !key ? int(m->sinceKey % 2) : 0;
    if (m->layers == 2 && !key) {
        // The base pictures build on the base picture before them alone (and
        // the key frame, which stays golden); the upper ones on the base
        // picture before them, and leave no trace in the decoder: no
        // reference buffer and no probability is updated, so a receiver that
        // never got one decodes the rest exactly as one that did.
        flags |= VP8_EFLAG_NO_REF_ARF | VP8_EFLAG_NO_UPD_GF | VP8_EFLAG_NO_UPD_ARF;
        if (layer == 1)
            flags |= VP8_EFLAG_NO_UPD_LAST | VP8_EFLAG_NO_UPD_ENTROPY;
    }
    const vpx_codec_err_t rc = vpx_codec_encode(&m->codec, &image, m->pts++, 1, flags, VPX_DL_REALTIME);
    if (rc != VPX_CODEC_OK) {
        m->keyRequested = m->keyRequested || key;
        setError(error, std::string("VP8 encoding failed: ") + vpx_codec_err_to_string(rc));
        return false;
    }
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data(&m->codec, &iter)) {
        if (pkt->kind != VPX_CODEC_CX_FRAME_PKT)
            continue;
        EncodedVideo e;
        const auto* bytes = static_cast<const uint8_t*>(pkt->data.frame.buf);
        e.bytes.assign(bytes, bytes + pkt->data.frame.sz);
        e.keyFrame = (pkt->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
        e.captureUs = picture.captureUs; // no look-ahead: the packet is this picture's
        // A key frame libvpx chose itself starts the pattern afresh too.
        e.temporalLayer = e.keyFrame ? 0 : layer;
        if (e.keyFrame)
            m->sinceKey = 0;
        out.push_back(std::move(e));
    }
    ++m->sinceKey;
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
