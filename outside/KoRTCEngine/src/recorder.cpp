/*
 * Encodes I420 pictures and mono 16-bit sound into an MP4 through FFmpeg, and lines sound up on a
 * sample timeline. Open builds the container, encoders and reusable frames; the write calls fill
 * those frames and pass them through one shared encode step; Close drains both encoders and ends
 * the file. Pictures are timed by their index and sound by the count of samples written, so no
 * clock is read here. SoundTrack works apart from the file, turning blocks with positions into a
 * gapless run of samples.
 */
#include "recorder.h"

#include <platform/colour.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace kortc {

namespace {
std::string AvError(const char* what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return std::string(what) + ": " + text;
}
} // namespace

// Owns every FFmpeg object of one recording. The streams are the exception: they belong to `fmt`
// and go with it.
struct RecordFile::Impl {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    std::vector<int16_t> pending; // samples waiting for a whole encoder frame
    int64_t samplesWritten = 0;
    int64_t lastIndex = -1;
    bool headerWritten = false;

    ~Impl() { Free(); }
    void Free()
    {
        // The FFmpeg free calls accept null and reset the pointer, so this works after a
        // half-finished Open and may run twice. The output is closed before the container, which
        // holds its handle.
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (fmt) {
            if (fmt->pb)
                avio_closep(&fmt->pb);
            avformat_free_context(fmt);
            fmt = nullptr;
        }
        headerWritten = false;
    }

    // Sends one frame (null: drain) and writes what the encoder gives back.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string* error)
    {
        int rc = avcodec_send_frame(codec, frame);
        if (rc < 0) {
            if (error)
                *error = AvError("encoding", rc);
            return false;
        }
        for (;;) {
            rc = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input, and EOF that a drain is complete; both
            // end the loop as success. One frame may yield no packet or several.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0) {
                if (error)
                    *error = AvError("encoding", rc);
                return false;
            }
            // The muxer may replace the stream's time base when the header is written. At 25 fps,
            // picture 50 is at 2 s; with a stream base of 1/12800 its timestamp becomes 25600.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, so the same one serves the
            // next receive.
            rc = av_interleaved_write_frame(fmt, packet);
            if (rc >= 0 && fmt->pb && fmt->pb->error < 0)
                rc = fmt->pb->error; // a buffered write that failed (a full disk)
            if (rc < 0) {
                if (error)
                    *error = AvError("writing", rc);
                return false;
            }
        }
    }
};

RecordFile::RecordFile() : d(std::make_unique<Impl>()) {}

RecordFile::~RecordFile()
{
    if (IsOpen())
        Close(nullptr);
}

// True from a written header until Free, so it also tells whether there is a file for Close to
// finish.
bool RecordFile::IsOpen() const { return d->headerWritten; }

std::string RecordFile::VideoCodec() const { return d->video ? d->video->codec->name : ""; }

bool RecordFile::Open(const std::string& path, int width, int height, int fps, int sampleRate, std::string* error)
{
    // Frees whatever was built up to the failing step, so each early return below needs no cleanup
    // of its own.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        d->Free();
        return false;
    };
    if (IsOpen())
        return fail("a file is already open");
    // Or-ing the sizes checks both for oddness at once: 641 | 480 has its low bit set. Even sizes
    // are needed because the chroma planes are half as wide and high.
    if (width <= 0 || height <= 0 || (width | height) & 1 || fps <= 0 || sampleRate <= 0)
        return fail("bad picture or sound format");
    int rc = avformat_alloc_output_context2(&d->fmt, nullptr, "mp4", path.c_str());
    if (rc < 0 || !d->fmt)
        return fail(AvError("container", rc));

    const AVCodec* vc = avcodec_find_encoder_by_name("libx264");
    if (!vc)
        vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!vc || !ac)
        return fail("no video or sound encoder");
    d->video = avcodec_alloc_context3(vc);
    d->video->width = width;
    d->video->height = height;
    d->video->pix_fmt = AV_PIX_FMT_YUV420P;
    // The grabbed pictures' matrix and range, so players show their colours.
    d->video->colorspace = AVColorSpace(platform::colour::kFfmpegColorspace);
    d->video->color_primaries = AVCOL_PRI_BT709;
    d->video->color_trc = AVCOL_TRC_BT709;
    d->video->color_range = AVColorRange(platform::colour::kFfmpegLimitedRange);
    // One tick per picture, which lets WriteVideo use the picture's index directly as its
    // timestamp.
    d->video->time_base = AVRational{1, fps};
    d->video->framerate = AVRational{fps, 1};
    // A key picture at least every two seconds, which bounds how far a player must decode after a
    // seek.
    d->video->gop_size = fps * 2;
    // 1280x720 at 15 fps gives 1,382,400 bits a second. The cast comes first so that the product
    // is computed in 64 bits.
    d->video->bit_rate = int64_t(width) * height * fps / 10; // a tenth of a bit per pixel
    d->video->thread_count = 2; // a meeting runs beside it
    // MP4 keeps the codec's setup data in the file header rather than in the packets. The flag
    // must be set before the encoder is opened, which is when that data is made.
    if (d->fmt->oformat->flags & AVFMT_GLOBALHEADER)
        d->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (std::strcmp(vc->name, "libx264") == 0) {
        av_opt_set(d->video->priv_data, "preset", "ultrafast", 0);
        av_opt_set(d->video->priv_data, "tune", "zerolatency", 0);
    }
    rc = avcodec_open2(d->video, vc, nullptr);
    if (rc < 0)
        return fail(AvError("video encoder", rc));

    d->audio = avcodec_alloc_context3(ac);
    d->audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    d->audio->sample_rate = sampleRate;
    av_channel_layout_default(&d->audio->ch_layout, 1);
    d->audio->bit_rate = 32000;
    d->audio->time_base = AVRational{1, sampleRate};
    if (d->fmt->oformat->flags & AVFMT_GLOBALHEADER)
        d->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(d->audio, ac, nullptr);
    if (rc < 0)
        return fail(AvError("sound encoder", rc));

    d->videoStream = avformat_new_stream(d->fmt, nullptr);
    d->audioStream = avformat_new_stream(d->fmt, nullptr);
    if (!d->videoStream || !d->audioStream)
        return fail("no streams");
    // Copied only after the encoders are open, so that their setup data reaches the header.
    avcodec_parameters_from_context(d->videoStream->codecpar, d->video);
    d->videoStream->time_base = d->video->time_base;
    avcodec_parameters_from_context(d->audioStream->codecpar, d->audio);
    d->audioStream->time_base = d->audio->time_base;

    rc = avio_open(&d->fmt->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return fail(AvError(("opening " + path).c_str(), rc));
    rc = avformat_write_header(d->fmt, nullptr);
    if (rc < 0)
        return fail(AvError("file header", rc));
    d->headerWritten = true;

    d->packet = av_packet_alloc();
    d->picture = av_frame_alloc();
    d->picture->format = AV_PIX_FMT_YUV420P;
    d->picture->width = width;
    d->picture->height = height;
    d->sound = av_frame_alloc();
    d->sound->format = AV_SAMPLE_FMT_FLTP;
    d->sound->sample_rate = sampleRate;
    av_channel_layout_default(&d->sound->ch_layout, 1);
    // The AAC encoder takes frames of a fixed size; 1024 stands in if it names none.
    d->sound->nb_samples = d->audio->frame_size > 0 ? d->audio->frame_size : 1024;
    if (av_frame_get_buffer(d->picture, 0) < 0 || av_frame_get_buffer(d->sound, 0) < 0)
        return fail("no frame buffers");
    d->pending.clear();
    d->samplesWritten = 0;
    d->lastIndex = -1;
    return true;
}

bool RecordFile::WriteVideo(const char* i420, int64_t index, std::string* error)
{
    if (!IsOpen() || !i420)
        return false;
    // Timestamps must rise strictly, so a repeated or older index is skipped and still counts as
    // success. Gaps are allowed: the picture before just shows longer.
    if (index <= d->lastIndex)
        return true; // a frame for a moment already written adds nothing
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before it is overwritten.
    if (av_frame_make_writable(d->picture) < 0)
        return false;
    const int w = d->video->width, h = d->video->height;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(i420);
    const int planeW[3] = {w, w / 2, w / 2}, planeH[3] = {h, h / 2, h / 2};
    for (int p = 0; p < 3; ++p) {
        for (int row = 0; row < planeH[p]; ++row) {
            // Copied row by row because FFmpeg may pad its rows (linesize), while the source
            // planes are packed tightly one after another.
            std::memcpy(d->picture->data[p] + size_t(row) * size_t(d->picture->linesize[p]), src, size_t(planeW[p]));
            src += planeW[p];
        }
    }
    d->picture->pts = index;
    d->lastIndex = index;
    return d->Encode(d->video, d->videoStream, d->picture, error);
}

bool RecordFile::WriteAudio(const int16_t* samples, size_t count, std::string* error)
{
    if (!IsOpen())
        return false;
    // Blocks of any length may come in. With 1024-sample frames and blocks of 480, the third call
    // reaches 1440, encodes one frame and keeps 416 samples.
    d->pending.insert(d->pending.end(), samples, samples + count);
    const size_t frame = size_t(d->sound->nb_samples);
    size_t used = 0;
    bool ok = true;
    while (ok && d->pending.size() - used >= frame) {
        if (av_frame_make_writable(d->sound) < 0)
            return false;
        float* out = reinterpret_cast<float*>(d->sound->data[0]);
        // Dividing by 32768 maps the 16-bit range to -1.0 up to just below 1.0, as the float
        // sample format expects.
        for (size_t i = 0; i < frame; ++i)
            out[i] = float(d->pending[used + i]) / 32768.0f;
        d->sound->pts = d->samplesWritten;
        d->samplesWritten += int64_t(frame);
        used += frame;
        ok = d->Encode(d->audio, d->audioStream, d->sound, error);
    }
    // Used samples are removed once, after the loop, rather than shifting the rest for each frame.
    d->pending.erase(d->pending.begin(), d->pending.begin() + std::ptrdiff_t(used));
    return ok;
}

bool RecordFile::Close(std::string* error)
{
    if (!IsOpen())
        return false;
    bool ok = d->Encode(d->video, d->videoStream, nullptr, error);
    // Encode stands left of the && so the sound is drained even when the picture drain failed.
    ok = d->Encode(d->audio, d->audioStream, nullptr, error) && ok;
    // Writes the index without which an MP4 does not play, so it is tried even after a failed
    // drain.
    const int rc = av_write_trailer(d->fmt);
    if (rc < 0 && ok) {
        ok = false;
        if (error)
            *error = AvError("file end", rc);
    }
    d->Free();
    return ok;
}

// Puts a block at sample `at`: a gap before it becomes silence, and any part already covered is
// cut. With 480 written, 160 samples at 400 end at 560, so the first 80 are skipped and 80
// appended; at 600, 120 zeros go in first.
void SoundTrack::Place(int64_t at, const int16_t* samples, size_t count, std::vector<int16_t>& out)
{
    FillTo(at, out);
    const int64_t end = at + int64_t(count);
    if (end <= m_written)
        return;
    // After FillTo, m_written is at least `at`, so the difference is the overlap; the check above
    // keeps it below `count`.
    const size_t skip = size_t(m_written - std::min(at, m_written));
    out.insert(out.end(), samples + skip, samples + count);
    m_written = end;
}

void SoundTrack::FillTo(int64_t until, std::vector<int16_t>& out)
{
    // Never moves back, so a moment already covered adds nothing.
    if (until <= m_written)
        return;
    out.insert(out.end(), size_t(until - m_written), int16_t(0));
    m_written = until;
}

} // namespace kortc
