/*
 * Turns a sound file into mono 16-bit samples through FFmpeg and works out how loud a span of
 * samples plays. Decoding goes packet by packet: the container yields packets, those of the chosen
 * stream go to the decoder, and each frame that comes out is resampled and appended to the
 * caller's vector. The level is a plain calculation that shares nothing with the decoding.
 */
#include "audiofile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdlib>

namespace kortc {

bool DecodeSoundFile(const std::string& path, int sampleRate, std::vector<int16_t>& out, std::string* error)
{
    // Cleared before anything can fail, so a false return always leaves it empty.
    out.clear();
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return fail("cannot open " + path);
    // Set up only once the file is open, this frees what was allocated on each way out, early
    // failures included. It refers to `fmt` rather than copying it, so closing resets the same
    // pointer.
    struct Cleanup {
        AVFormatContext*& fmt;
        AVCodecContext* codec = nullptr;
        SwrContext* swr = nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        ~Cleanup()
        {
            av_frame_free(&frame);
            av_packet_free(&packet);
            swr_free(&swr);
            avcodec_free_context(&codec);
            avformat_close_input(&fmt);
        }
    } c{fmt};
    if (avformat_find_stream_info(fmt, nullptr) < 0)
        return fail("unreadable file " + path);
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return fail("no sound in " + path);
    c.codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(c.codec, fmt->streams[stream]->codecpar);
    if (avcodec_open2(c.codec, decoder, nullptr) < 0)
        return fail("no decoder for " + path);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&c.swr, &mono, AV_SAMPLE_FMT_S16, sampleRate, &c.codec->ch_layout, c.codec->sample_fmt,
                            c.codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(c.swr) < 0)
        return fail("cannot convert the sound of " + path);
    std::vector<int16_t> chunk;
    // Takes frames until the decoder has no more for now, which makes room for the next packet.
    auto drain = [&]() {
        while (avcodec_receive_frame(c.codec, c.frame) == 0) {
            // An upper bound that counts samples the resampler still holds; only the `n` really
            // written are appended below.
            const int most = swr_get_out_samples(c.swr, c.frame->nb_samples);
            chunk.resize(size_t(std::max(most, 0)));
            uint8_t* dst = reinterpret_cast<uint8_t*>(chunk.data());
            const int n = swr_convert(c.swr, &dst, most, const_cast<const uint8_t**>(c.frame->extended_data),
                                      c.frame->nb_samples);
            if (n > 0)
                out.insert(out.end(), chunk.begin(), chunk.begin() + n);
        }
    };
    while (av_read_frame(fmt, c.packet) >= 0) {
        // A packet the decoder refuses is skipped and decoding goes on with the next.
        if (c.packet->stream_index == stream && avcodec_send_packet(c.codec, c.packet) >= 0)
            drain();
        av_packet_unref(c.packet);
    }
    // A null packet tells the decoder that the input has ended, so that the last drain gets the
    // frames it was holding back.
    avcodec_send_packet(c.codec, nullptr);
    drain();
    if (out.empty())
        return fail("no sound in " + path);
    return true;
}

uint32_t PlayedLevel(const int16_t* samples, size_t count, int volume)
{
    // Widened to int before abs, since 32768 does not fit in 16 bits. An empty span keeps the peak
    // at 0 and gives level 0.
    int peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    const double percent = 100.0 * peak / 32767.0 * std::clamp(volume, 0, 100) / 100.0;
    // Adding 0.5 before the cut rounds to the nearest: a peak of 16384 at volume 50 is about 25.0
    // and gives 25. The cap catches a peak of 32768, which is just over 100 percent.
    return uint32_t(std::min(100.0, percent + 0.5));
}

} // namespace kortc
