#pragma once

// The engine's video codec: VP8 (libvpx; decoded through libavcodec), tuned for
// conversation (no look-ahead, key frames on request), with I420 pictures in
// and out, and the scaler that makes the small stream.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kortc {

// A picture in I420: the Y plane, then U, then V, rows packed without
// padding; width and height even.
struct I420Picture {
    int width = 0;
    int height = 0;
    int64_t captureUs = 0; // capture time (microseconds, steady clock of the sender)
    std::vector<uint8_t> data;

    static size_t Size(int w, int h) { return size_t(w) * size_t(h) * 3 / 2; }
    void Allocate(int w, int h);
    uint8_t* Y() { return data.data(); }
    uint8_t* U() { return data.data() + size_t(width) * size_t(height); }
    uint8_t* V() { return U() + size_t(width / 2) * size_t(height / 2); }
    const uint8_t* Y() const { return data.data(); }
    const uint8_t* U() const { return data.data() + size_t(width) * size_t(height); }
    const uint8_t* V() const { return U() + size_t(width / 2) * size_t(height / 2); }
    bool Valid() const { return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0 && data.size() == Size(width, height); }
};

struct EncodedVideo {
    std::vector<uint8_t> bytes;
    bool keyFrame = false;
    int64_t captureUs = 0;
    // With two temporal layers: 0 for the pictures the stream builds on,
    // 1 for those between them, which no other picture refers to (a lost one
    // costs that picture alone). Always 0 with one layer.
    int temporalLayer = 0;
};

class VideoEncoder final {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Opens (or reopens with new settings) the encoder.
    bool Open(int width, int height, int fps, int bitrateKbps, std::string* error = nullptr);
    bool IsOpen() const;
    int Width() const;
    int Height() const;
    // Encodes one picture of the opened size; the next output is a key frame
    // when asked here or by RequestKeyFrame since the last one.
    bool Encode(const I420Picture& picture, std::vector<EncodedVideo>& out, std::string* error = nullptr);
    // Any thread: the next encoded picture becomes a key frame.
    void RequestKeyFrame();
    // Any thread: the bitrate from the next picture on, without a key frame.
    void SetBitrate(int kbps);
    // 1 (the default) or 2 temporal layers, from the next Open on: with 2,
    // every other picture refers only to the base picture before it and is
    // referred to by none.
    void SetTemporalLayers(int layers);
    int BitrateKbps() const;
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

class VideoDecoder final {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    bool Open(std::string* error = nullptr);
    // Decodes one packet. False on a codec error (the packet is dropped and
    // the decoder waits for a key frame). Until the first key frame, and
    // after an error or a reported gap, delta frames are skipped (true,
    // nothing out): a picture built on a missing reference would show garbage.
    bool Decode(const EncodedVideo& packet, std::vector<I420Picture>& out, std::string* error = nullptr);
    // Packets were lost before the next one: wait for a key frame.
    void ReportLoss();
    bool WaitingForKeyFrame() const;
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Scales a picture (area averaging when shrinking); false when either size
// is not a valid I420 size.
bool ScaleI420(const I420Picture& in, int width, int height, I420Picture& out);

} // namespace kortc
