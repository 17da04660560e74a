/*
 * Makes the media files the tests run on and drives the media layer with them. MakeClip encodes a
 * numbered picture and a sine tone, and ReadCounter gets the number back from a decoded picture;
 * both use the same digit geometry, so a change there alters writer and reader together.
 * SharedTestFiles builds the set once per process. OpenSource and BuildTopology lead from a path
 * to a playable topology, while SessionEvents records events in its callback under a mutex, so
 * that a test thread can wait for them.
 */
#include "mediafiles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace mediatest {
namespace {

// Segments a..g of each digit.
const unsigned char kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Digit cell geometry in units of the picture: 4 digits across the middle.
struct Cell {
    int x, y, w, h, t;
};
// Splits the width into sixths, leaves one free at the left and insets each digit so that
// neighbours do not touch. For 160 by 120, w is 26 and digit 0 gets x 29, y 30, width 19, height
// 60 and stroke 4; digit 3 starts at x 107.
Cell DigitCell(int width, int height, int i)
{
    const int w = width / 6, h = height / 2;
    return {width / 6 + i * w + w / 8, height / 4, w * 3 / 4, h, std::max(2, w / 6)};
}
// Rectangles of a segment within a cell.
void SegmentRect(const Cell& c, int seg, int* x0, int* y0, int* x1, int* y1)
{
    const int mid = c.y + c.h / 2;
    switch (seg) {
    case 0: *x0 = c.x; *x1 = c.x + c.w; *y0 = c.y; *y1 = c.y + c.t; break;
    case 1: *x0 = c.x + c.w - c.t; *x1 = c.x + c.w; *y0 = c.y; *y1 = mid; break;
    case 2: *x0 = c.x + c.w - c.t; *x1 = c.x + c.w; *y0 = mid; *y1 = c.y + c.h; break;
    case 3: *x0 = c.x; *x1 = c.x + c.w; *y0 = c.y + c.h - c.t; *y1 = c.y + c.h; break;
    case 4: *x0 = c.x; *x1 = c.x + c.t; *y0 = mid; *y1 = c.y + c.h; break;
    case 5: *x0 = c.x; *x1 = c.x + c.t; *y0 = c.y; *y1 = mid; break;
    default: *x0 = c.x; *x1 = c.x + c.w; *y0 = mid - c.t / 2; *y1 = mid + c.t - c.t / 2; break;
    }
}

// Paints over the whole picture, so one frame can be reused. Expects planar YUV 4:2:0, with colour
// planes half as wide and high. Four digits hold 0 to 9999; 10000 would show as 0000. The
// brightness, 235 on 40, leaves a wide gap around the threshold in ReadCounter.
void DrawFrame(AVFrame* f, int n)
{
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x)
            f->data[0][y * f->linesize[0] + x] = 40;
    for (int y = 0; y < f->height / 2; ++y)
        for (int x = 0; x < f->width / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = 160; // a blue-ish ground
            f->data[2][y * f->linesize[2] + x] = 100;
        }
    const int digits[4] = {n / 1000 % 10, n / 100 % 10, n / 10 % 10, n % 10};
    for (int i = 0; i < 4; ++i) {
        Cell c = DigitCell(f->width, f->height, i);
        for (int s = 0; s < 7; ++s) {
            if (!(kSegments[digits[i]] & (1 << s)))
                continue;
            int x0, y0, x1, y1;
            SegmentRect(c, s, &x0, &y0, &x1, &y1);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    f->data[0][y * f->linesize[0] + x] = 235;
        }
    }
}

// Owns what MakeClip allocates for encoding, so that its early returns release whatever exists by
// then. The streams belong to fmt and are not freed separately. The file is closed before fmt is
// freed, since freeing the context does not close it.
struct Out {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* v = nullptr;
    AVCodecContext* a = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    ~Out()
    {
        avcodec_free_context(&v);
        avcodec_free_context(&a);
        if (fmt) {
            if (fmt->pb)
                avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
    }
};

// Feeds one frame to the encoder and writes the packets that come out, which may be none or
// several. A null frame marks the end of input, and the loop then drains what was held back. A
// failed write makes the result false, but draining goes on.
bool Send(Out& o, AVCodecContext* ctx, AVStream* st, AVFrame* frame)
{
    if (avcodec_send_frame(ctx, frame) < 0)
        return false;
    AVPacket* pkt = av_packet_alloc();
    bool ok = true;
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        if (pkt->duration == 0 && ctx->codec_type == AVMEDIA_TYPE_VIDEO)
            pkt->duration = 1; // else the last frame ends at its start and is cut
        // The muxer may pick its own stream time base when the header is written. With 1/25 on the
        // encoder and 1/12800 on the stream, time 3 becomes 1536.
        av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
        pkt->stream_index = st->index;
        if (av_interleaved_write_frame(o.fmt, pkt) < 0)
            ok = false;
    }
    av_packet_free(&pkt);
    return ok;
}

} // namespace

// Returns an empty string on success, else what failed. The encoders are opened before the header,
// which needs their parameters, and are drained before the trailer.
std::string MakeClip(const std::string& path, const ClipSpec& spec)
{
    Out o;
    if (avformat_alloc_output_context2(&o.fmt, nullptr, "mp4", path.c_str()) < 0)
        return "no mp4 muxer";
    if (spec.video) {
        const AVCodec* codec = avcodec_find_encoder_by_name(spec.videoCodec);
        if (!codec)
            return std::string("no encoder ") + spec.videoCodec;
        o.vs = avformat_new_stream(o.fmt, nullptr);
        o.v = avcodec_alloc_context3(codec);
        o.v->width = spec.width;
        o.v->height = spec.height;
        o.v->time_base = AVRational{1, spec.fps};
        o.v->framerate = AVRational{spec.fps, 1};
        o.v->pix_fmt = AV_PIX_FMT_YUV420P;
        o.v->gop_size = spec.fps;
        o.v->bit_rate = 2000000;
        if (o.fmt->oformat->flags & AVFMT_GLOBALHEADER)
            o.v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (std::string(spec.videoCodec) == "libx264")
            av_opt_set(o.v->priv_data, "preset", "ultrafast", 0);
        if (avcodec_open2(o.v, codec, nullptr) < 0)
            return "video encoder did not open";
        avcodec_parameters_from_context(o.vs->codecpar, o.v);
        o.vs->time_base = o.v->time_base;
    }
    if (spec.audio) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return "no aac encoder";
        o.as = avformat_new_stream(o.fmt, nullptr);
        o.a = avcodec_alloc_context3(codec);
        o.a->sample_fmt = AV_SAMPLE_FMT_FLTP;
        o.a->sample_rate = spec.sampleRate;
        av_channel_layout_default(&o.a->ch_layout, 2);
        o.a->bit_rate = 128000;
        o.a->time_base = AVRational{1, spec.sampleRate};
        if (o.fmt->oformat->flags & AVFMT_GLOBALHEADER)
            o.a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(o.a, codec, nullptr) < 0)
            return "audio encoder did not open";
        avcodec_parameters_from_context(o.as->codecpar, o.a);
        o.as->time_base = o.a->time_base;
    }
    if (avio_open(&o.fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return "cannot write " + path;
    if (avformat_write_header(o.fmt, nullptr) < 0)
        return "header not written";

    // Rounds to the nearest count. Sound goes out in whole encoder frames, so samples is a lower
    // bound: 48000 with frames of 1024 gives 47 frames, or 48128 samples.
    const int frames = static_cast<int>(spec.seconds * spec.fps + 0.5);
    const int64_t samples = static_cast<int64_t>(spec.seconds * spec.sampleRate + 0.5);
    AVFrame* vf = av_frame_alloc();
    AVFrame* af = av_frame_alloc();
    if (o.v) {
        vf->format = o.v->pix_fmt;
        vf->width = o.v->width;
        vf->height = o.v->height;
        av_frame_get_buffer(vf, 0);
    }
    if (o.a) {
        af->format = o.a->sample_fmt;
        af->sample_rate = o.a->sample_rate;
        av_channel_layout_copy(&af->ch_layout, &o.a->ch_layout);
        af->nb_samples = o.a->frame_size;
        av_frame_get_buffer(af, 0);
    }
    int vi = 0;
    int64_t ai = 0;
    bool ok = true;
    // Interleave by time so the file reads in order.
    while (ok && ((o.v && vi < frames) || (o.a && ai < samples))) {
        // A finished or absent stream gets a time no real one reaches, so the other goes on alone.
        // At 25 frames a second and 48000 Hz with 1024 samples a frame, the order is picture 0,
        // sound 0, sound 1024, then picture 1 at 0.04 s, ahead of sound 2048 at 0.0427 s.
        const double vt = o.v && vi < frames ? static_cast<double>(vi) / spec.fps : 1e18;
        const double at = o.a && ai < samples ? static_cast<double>(ai) / spec.sampleRate : 1e18;
        if (vt <= at) {
            // The encoder may still hold the buffer of the frame sent before; the frame then gets
            // a buffer of its own, so drawing does not alter a queued picture.
            av_frame_make_writable(vf);
            DrawFrame(vf, vi);
            vf->pts = vi++;
            ok = Send(o, o.v, o.vs, vf);
        } else {
            av_frame_make_writable(af);
            for (int i = 0; i < af->nb_samples; ++i) {
                // The phase comes from the sample's place in the whole clip, so the tone runs on
                // unbroken from frame to frame.
                const float s = static_cast<float>(
                    spec.toneLevel * std::sin(2.0 * M_PI * spec.toneHz * static_cast<double>(ai + i) / spec.sampleRate));
                for (int c = 0; c < 2; ++c)
                    reinterpret_cast<float*>(af->data[c])[i] = s;
            }
            af->pts = ai;
            ai += af->nb_samples;
            ok = Send(o, o.a, o.as, af);
        }
    }
    if (o.v)
        Send(o, o.v, o.vs, nullptr);
    if (o.a)
        Send(o, o.a, o.as, nullptr);
    av_frame_free(&vf);
    av_frame_free(&af);
    if (!ok || av_write_trailer(o.fmt) < 0)
        return "encoding failed";
    return {};
}

// Writes the first part of a file, with fraction from 0 to 1. A missing and an empty source both
// give false.
bool CutFile(const std::string& from, const std::string& to, double fraction)
{
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return false;
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() * fraction));
    return static_cast<bool>(out);
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Tests the centre of each segment and matches the lit set against the digits; one cell that fits
// none gives -1 for the whole picture. stride is in bytes. The top bar of digit 0 in a 160 by 120
// clip is tested at 38, 32, which lands on 76, 64 in a 320 by 240 picture. Digits 0, 0, 2, 4 give
// 24.
int ReadCounter(const unsigned char* bgra, int width, int height, int stride, int clipWidth, int clipHeight)
{
    // Segments are placed in the clip's own size and scaled to the picture's.
    auto lit = [&](int cx, int cy) {
        const int x = cx * width / clipWidth, y = cy * height / clipHeight;
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        const unsigned char* p = bgra + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
        return (p[0] + p[1] + p[2]) / 3 > 170;
    };
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        Cell c = DigitCell(clipWidth, clipHeight, i);
        unsigned char segs = 0;
        for (int s = 0; s < 7; ++s) {
            int x0, y0, x1, y1;
            SegmentRect(c, s, &x0, &y0, &x1, &y1);
            if (lit((x0 + x1) / 2, (y0 + y1) / 2))
                segs |= static_cast<unsigned char>(1 << s);
        }
        int digit = -1;
        for (int d = 0; d < 10; ++d)
            if (kSegments[d] == segs)
                digit = d;
        if (digit < 0)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

// The first call makes the files and later calls share them; a static local is built once even if
// threads race for it.
const TestFiles& SharedTestFiles()
{
    static const TestFiles files = [] {
        TestFiles out;
        char tmpl[] = "/tmp/km-media-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        out.dir = dir ? dir : "/tmp";
        out.clip = out.dir + "/count.mp4";
        out.tone = out.dir + "/tone.m4a";
        out.cut = out.dir + "/cut.mp4";
        out.text = out.dir + "/text.mp4";
        // Makes SDL write the sound to a file, so no sound device is needed. It has to be set
        // before SDL opens its audio.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (out.dir + "/out.raw").c_str(), 1);
        // Gone with the process (registered before SDL starts, so it runs after
        // SDL let go); the path is kept where static destructors do not reach.
        static char dirCopy[64];
        std::snprintf(dirCopy, sizeof dirCopy, "%s", out.dir.c_str());
        // The static files object is complete only after this is registered and so is destroyed
        // before the handler runs, which is why the handler uses the copy.
        std::atexit([] { std::filesystem::remove_all(dirCopy); });
        ClipSpec spec;
        spec.seconds = 1.0;
        std::string error = MakeClip(out.clip, spec);
        spec.video = false;
        if (error.empty())
            error = MakeClip(out.tone, spec);
        // The mp4 index is written at the end with the trailer, so the first half of the clip
        // lacks it and cannot be opened.
        if (!error.empty() || !CutFile(out.clip, out.cut, 0.5) || !WriteText(out.text, "this is no movie\n")) {
            fprintf(stderr, "test media not made: %s\n", error.c_str());
            std::abort();
        }
        return out;
    }();
    return files;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

HRESULT OpenSource(const std::string& path, IMFMediaSource** out)
{
    platform::com::ComPtr<IMFSourceResolver> resolver;
    HRESULT hr = MFCreateSourceResolver(&resolver);
    if (FAILED(hr))
        return hr;
    MF_OBJECT_TYPE type;
    platform::com::ComPtr<IUnknown> object;
    hr = resolver->CreateObjectFromURL(Wide(path).c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &type, &object);
    if (FAILED(hr))
        return hr;
    return object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void**>(out));
}

// Joins a source node to a renderer node for each selected stream, or just for those of onlyMajor
// when it is given. Whatever is not sound goes to the video renderer of window.
platform::com::ComPtr<IMFTopology> BuildTopology(IMFMediaSource* source, HWND window, const GUID* onlyMajor)
{
    using platform::com::ComPtr;
    ComPtr<IMFPresentationDescriptor> pd;
    source->CreatePresentationDescriptor(&pd);
    ComPtr<IMFTopology> topo;
    MFCreateTopology(&topo);
    DWORD n = 0;
    pd->GetStreamDescriptorCount(&n);
    for (DWORD i = 0; i < n; ++i) {
        BOOL selected = 0;
        ComPtr<IMFStreamDescriptor> sd;
        pd->GetStreamDescriptorByIndex(i, &selected, &sd);
        ComPtr<IMFMediaTypeHandler> h;
        sd->GetMediaTypeHandler(&h);
        GUID major;
        h->GetMajorType(&major);
        if (!selected || (onlyMajor && major != *onlyMajor))
            continue;
        ComPtr<IMFActivate> act;
        if (major == MFMediaType_Audio)
            MFCreateAudioRendererActivate(&act);
        else
            MFCreateVideoRendererActivate(window, &act);
        ComPtr<IMFTopologyNode> src, out;
        MFCreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, &src);
        src->SetUnknown(MF_TOPONODE_SOURCE, source);
        src->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, pd.get());
        src->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, sd.get());
        MFCreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, &out);
        out->SetObject(act.get());
        topo->AddNode(src);
        topo->AddNode(out);
        src->ConnectOutput(0, out, 0);
    }
    return topo;
}

// One BeginGetEvent delivers one event, so the wait is renewed here, except after MESessionClosed,
// when no more are expected. topo starts at 0 because many events carry no topology status.
HRESULT SessionEvents::Invoke(IMFAsyncResult* result)
{
    platform::com::ComPtr<IMFMediaEvent> ev;
    HRESULT hr = m_session->EndGetEvent(result, &ev);
    if (FAILED(hr))
        return hr;
    MediaEventType type = 0;
    HRESULT status = S_OK;
    ev->GetType(&type);
    ev->GetStatus(&status);
    UINT32 topo = 0;
    ev->GetUINT32(MF_EVENT_TOPOLOGY_STATUS, &topo);
    if (type != MESessionClosed)
        m_session->BeginGetEvent(this, nullptr);
    std::lock_guard<std::mutex> lock(m_m);
    m_seen.push_back({type, status, topo});
    m_cv.notify_all();
    return S_OK;
}

// Counts the events of this type since recording began, so n is a running total and one that came
// before the call is enough. Gives false if the total is not reached within ms milliseconds.
bool SessionEvents::WaitFor(MediaEventType type, int n, int ms)
{
    std::unique_lock<std::mutex> lock(m_m);
    return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        int k = 0;
        for (auto& s : m_seen)
            k += s.type == type;
        return k >= n;
    });
}

std::vector<SessionEvents::Seen> SessionEvents::All()
{
    std::lock_guard<std::mutex> lock(m_m);
    return m_seen;
}

} // namespace mediatest
