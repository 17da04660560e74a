#pragma once
// Media files made by tests with FFmpeg's own encoders.

#include <string>

namespace mediatest {

struct ClipSpec {
    double seconds = 2.0;
    int width = 320;
    int height = 240;
    int fps = 25;
    bool video = true;
    bool audio = true;
    double toneHz = 1000.0;
    double toneLevel = 0.5; // peak, of full scale
    const char* videoCodec = "mpeg4"; // "libx264" for H.264
    int sampleRate = 48000;
};

// Writes an MP4: the frame number drawn large in seven-segment digits on a
// coloured ground, and a sine tone. Returns an empty string or the error.
std::string MakeClip(const std::string& path, const ClipSpec& spec);
// Copies the first `fraction` of a file (an MP4 cut before its index).
bool CutFile(const std::string& from, const std::string& to, double fraction);
bool WriteText(const std::string& path, const std::string& text);

// The frame number the counting pattern shows in a BGRA picture of a clip of
// clipWidth x clipHeight scaled to width x height; -1 when it cannot be read.
int ReadCounter(const unsigned char* bgra, int width, int height, int stride, int clipWidth = 320,
                int clipHeight = 240);

} // namespace mediatest
