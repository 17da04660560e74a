#pragma once
// Media files made by tests with FFmpeg's own encoders.

#include <platform/media.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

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

// The files most tests use, made once per process in a new folder: a 1 s
// counting clip with a tone, the tone alone, the clip cut before its index
// and a text file named ".mp4". SDL's disk audio driver writes into the
// folder (no sound device needed).
struct TestFiles {
    std::string dir, clip, tone, cut, text;
};
const TestFiles& SharedTestFiles();
std::wstring Wide(const std::string& s);

// Resolves a file into a media source.
HRESULT OpenSource(const std::string& path, IMFMediaSource** out);
// One source node and one renderer per selected stream (only streams of
// onlyMajor when given); pictures go to window.
platform::com::ComPtr<IMFTopology> BuildTopology(IMFMediaSource* source, HWND window, const GUID* onlyMajor = nullptr);

// Re-arms the session's event wait and records every event.
class SessionEvents final : public platform::com::ObjectImpl<IMFAsyncCallback> {
public:
    struct Seen {
        MediaEventType type;
        HRESULT status;
        UINT32 topo;
    };
    explicit SessionEvents(IMFMediaSession* s) : m_session(s) {}
    HRESULT GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Invoke(IMFAsyncResult* result) override;
    // Waits for the n-th event of a type (counting from 1).
    bool WaitFor(MediaEventType type, int n = 1, int ms = 10000);
    std::vector<Seen> All();

private:
    IMFMediaSession* m_session;
    std::mutex m_m;
    std::condition_variable m_cv;
    std::vector<Seen> m_seen;
};

} // namespace mediatest
