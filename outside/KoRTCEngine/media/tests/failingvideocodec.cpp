// The video codec of videocodec.h as it behaves when libavcodec refuses:
// every encoder opens and then fails each picture, every decoder fails to
// open, and nothing is scaled. Linked instead of videocodec.cpp into the
// engine the codec-fault tests run; never into the shipped library.

#include "videocodec.h"

namespace kortc {

void I420Picture::Allocate(int w, int h)
{
    width = w;
    height = h;
    data.assign(Size(w, h), 0);
}

struct VideoEncoder::Impl {
    int width = 0, height = 0;
    bool open = false;
};

VideoEncoder::VideoEncoder() : m(std::make_unique<Impl>()) {}
VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::Open(int width, int height, int, int, std::string*)
{
    m->width = width;
    m->height = height;
    m->open = true;
    return true;
}
bool VideoEncoder::IsOpen() const { return m->open; }
int VideoEncoder::Width() const { return m->width; }
int VideoEncoder::Height() const { return m->height; }

bool VideoEncoder::Encode(const I420Picture&, std::vector<EncodedVideo>&, std::string* error)
{
    if (error)
        *error = "the codec refused the picture";
    return false;
}
void VideoEncoder::RequestKeyFrame() {}
void VideoEncoder::SetBitrate(int) {}
void VideoEncoder::SetTemporalLayers(int) {}
int VideoEncoder::BitrateKbps() const { return 0; }
void VideoEncoder::Close() { m->open = false; }

struct VideoDecoder::Impl {};

VideoDecoder::VideoDecoder() : m(std::make_unique<Impl>()) {}
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::Open(std::string* error)
{
    if (error)
        *error = "no VP8 decoder";
    return false;
}
bool VideoDecoder::Decode(const EncodedVideo&, std::vector<I420Picture>&, std::string* error)
{
    if (error)
        *error = "no VP8 decoder";
    return false;
}
void VideoDecoder::ReportLoss() {}
bool VideoDecoder::WaitingForKeyFrame() const { return true; }
void VideoDecoder::Close() {}

bool ScaleI420(const I420Picture&, int, int, I420Picture&) { return false; }

} // namespace kortc
