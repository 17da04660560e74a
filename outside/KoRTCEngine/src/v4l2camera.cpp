/*
 * Opens a V4L2 device through FFmpeg and keeps the newest picture, converted to I420 at the size
 * asked for. Open sets up input, stream and decoder in that order and starts the reader thread
 * last. That thread reads, decodes and scales, then swaps its result in under the mutex, and Take
 * hands it out from there at most once. Stopping and failing travel through atomics, so neither
 * needs the mutex. Close joins the thread before it frees what the thread was using.
 */
#include "v4l2camera.h"

#include <platform/colour.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/version_major.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace kortc {

namespace {

// libavdevice and what it pulls in (filters, speech voices, sound servers:
// some fifty libraries, 13 MB resident in a meeting) come only with a V4L2
// camera; it is kept loaded once there.
bool RegisterCaptureDevices()
{
    // A function-local static is set once per process, even when several threads arrive together.
    // A failed load is remembered too, so later calls return false without trying again.
    static const bool registered = [] {
        // The file name carries the major version of the headers compiled against, so a library
        // with another ABI is not picked up. The handle is never closed: the registered formats
        // live inside the library.
        void* lib = dlopen("libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        auto registerAll = lib ? reinterpret_cast<void (*)()>(dlsym(lib, "avdevice_register_all")) : nullptr;
        if (registerAll)
            registerAll();
        return registerAll != nullptr;
    }();
    return registered;
}

} // namespace

// While the reader runs, input, decoder and stream belong to it alone. Only latest and fresh are
// shared under mu.
struct V4l2Camera::Impl {
    AVFormatContext* input = nullptr;
    AVCodecContext* decoder = nullptr;
    int stream = -1, width = 0, height = 0;
    std::thread reader;
    std::atomic<bool> stop{false}, failed{false};
    std::mutex mu;
    I420Picture latest;
    bool fresh = false;

    // Runs on the reader thread until stop is set or a read fails. A packet the decoder refuses is
    // passed over and the loop goes on.
    void Read()
    {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* sws = nullptr;
        while (!stop && packet && frame) {
            if (av_read_frame(input, packet) < 0) {
                failed = true;
                break;
            }
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) {
                // One packet may yield no picture or several, so the decoder is emptied before the
                // next packet goes in.
                while (avcodec_receive_frame(decoder, frame) == 0) {
                    // The scaler is kept from picture to picture and made anew only when the
                    // incoming size or format changes.
                    sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), width,
                                               height, AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr, nullptr);
                    // The camera's own matrix and range in, the system's one out.
                    if (sws)
                        sws_setColorspaceDetails(
                            sws, sws_getCoefficients(frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace),
                            frame->color_range == AVCOL_RANGE_JPEG, sws_getCoefficients(platform::colour::kFfmpegColorspace),
                            0, 0, 1 << 16, 1 << 16);
                    I420Picture picture;
                    picture.Allocate(width, height);
                    uint8_t* dst[3] = {picture.Y(), picture.U(), picture.V()};
                    const int dstStride[3] = {width, width / 2, width / 2};
                    // sws_scale returns the rows written, so a picture counts only when it is
                    // whole. The scaling is done before the lock is taken, which keeps Take from
                    // waiting on it.
                    if (sws && sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) == height) {
                        std::lock_guard<std::mutex> lock(mu);
                        latest = std::move(picture);
                        fresh = true;
                    }
                    av_frame_unref(frame);
                }
            }
            av_packet_unref(packet);
        }
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // Can be called repeatedly or before any Open: an unstarted thread is not joinable, and
    // FFmpeg's free calls accept null and reset the pointers.
    void Close()
    {
        stop = true;
        if (reader.joinable())
            reader.join();
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
        stream = -1;
    }
};

V4l2Camera::V4l2Camera() : d(std::make_unique<Impl>()) {}
V4l2Camera::~V4l2Camera() { Close(); }

bool V4l2Camera::Open(const std::string& node, int width, int height, int fps, std::string* error)
{
    // The old reader must be joined first, since assigning to a std::thread that is still joinable
    // ends the process.
    Close();
    // Undoes whatever was opened so far, so each step below can just return. FFmpeg's own text is
    // added only for a negative rc.
    auto fail = [&](const std::string& why, int rc) {
        if (error) {
            *error = "camera " + node + " not opened: " + why;
            if (rc < 0) {
                char text[AV_ERROR_MAX_STRING_SIZE] = {};
                av_strerror(rc, text, sizeof(text));
                *error += std::string(" (") + text + ")";
            }
        }
        d->Close();
        return false;
    };
    // I420 halves both sides for its colour planes: 640x480 gives 320x240, while 641 would leave
    // half a column.
    if (width <= 0 || height <= 0 || width % 2 || height % 2)
        return fail("no such picture size", 0);
    if (!RegisterCaptureDevices())
        return fail("FFmpeg's device library could not be loaded", 0);
    const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
    if (!v4l2)
        return fail("FFmpeg has no V4L2 input", 0);
    AVDictionary* options = nullptr;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    av_dict_set(&options, "video_size", size.c_str(), 0);
    av_dict_set_int(&options, "framerate", fps, 0);
    int rc = avformat_open_input(&d->input, node.c_str(), v4l2, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
    // whether the open succeeded or not.
    av_dict_free(&options);
    if (rc < 0)
        return fail("the device refused", rc);
    if ((rc = avformat_find_stream_info(d->input, nullptr)) < 0)
        return fail("no picture format", rc);
    const AVCodec* codec = nullptr;
    d->stream = av_find_best_stream(d->input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (d->stream < 0 || !codec)
        return fail("no picture format", d->stream);
    d->decoder = avcodec_alloc_context3(codec);
    if (!d->decoder || avcodec_parameters_to_context(d->decoder, d->input->streams[d->stream]->codecpar) < 0 ||
        (rc = avcodec_open2(d->decoder, codec, nullptr)) < 0)
        return fail("its picture format cannot be decoded", rc);
    d->width = width;
    d->height = height;
    d->stop = false;
    d->failed = false;
    d->fresh = false;
    // Started once everything the thread reads is in place; the flags above are reset first, or a
    // stop left by Close would end it at once.
    d->reader = std::thread([this] { d->Read(); });
    return true;
}

// The picture stays in latest, but clearing fresh makes a second call return false until the
// reader stores another.
bool V4l2Camera::Take(I420Picture& out)
{
    std::lock_guard<std::mutex> lock(d->mu);
    if (!d->fresh)
        return false;
    out = d->latest;
    d->fresh = false;
    return true;
}

bool V4l2Camera::Failed() const { return d->failed; }

void V4l2Camera::Close() { d->Close(); }

} // namespace kortc
