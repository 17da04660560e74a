#pragma once

// The local recording's file: H.264 (MPEG-4 Visual where x264 is missing)
// and AAC in an MP4 container, written through FFmpeg.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kortc {

class RecordFile {
public:
    RecordFile();
    ~RecordFile(); // closes a file still open (as Close does)
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Creates the file for I420 pictures of width x height (even) at `fps`
    // and 16-bit mono sound at `sampleRate`. False, with the reason, when
    // the file cannot be made.
    bool Open(const std::string& path, int width, int height, int fps, int sampleRate, std::string* error);
    // The picture shown from frame `index` on (counted at `fps`).
    bool WriteVideo(const char* i420, int64_t index, std::string* error);
    // The next samples of the sound track.
    bool WriteAudio(const int16_t* samples, size_t count, std::string* error);
    // Drains the encoders and finishes the file; false when that failed.
    bool Close(std::string* error);
    bool IsOpen() const;
    // The video encoder in use ("libx264" or "mpeg4").
    std::string VideoCodec() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The recording's sound laid out on the file's clock: each piece goes where
// it was captured, a gap (no microphone, a held-up sound loop) becomes
// silence, and what would overlap the sound already written is left out.
class SoundTrack {
public:
    // Appends to `out` what the file gets for `count` samples starting at
    // file sample `at`.
    void Place(int64_t at, const int16_t* samples, size_t count, std::vector<int16_t>& out);
    // Appends silence up to file sample `until`.
    void FillTo(int64_t until, std::vector<int16_t>& out);
    int64_t Written() const { return m_written; }

private:
    int64_t m_written = 0;
};

} // namespace kortc
