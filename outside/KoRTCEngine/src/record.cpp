// The engine's local recording: one screen and the local sound into an MP4.

#include "engine.h"
#include "recorder.h"

#include <QString>

#include <algorithm>

namespace kortc {

namespace {
int64_t SteadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

constexpr int kErrRecordFile = -1003;  // the file cannot be made or written
constexpr int kErrRecordScreen = -1004; // no such screen, or no X server
constexpr int kErrRecordBusy = -1005;   // a recording runs already

void Engine::StartRecord(int screen, const wchar_t* path)
{
    const std::wstring wide = path ? path : L"";
    const std::string file = QString::fromStdWString(wide).toStdString();
    auto refuse = [this](int code, const std::string& why) {
        Log("record refused: " + why);
        Report_([code, why](IKoCloudRTCEngineCallback* cb) {
            cb->OnRecordError(code);
            cb->OnWarning(KoWarning_RecordStartFailed, why.c_str());
        });
    };
    bool busy;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        busy = m_recording;
    }
    if (busy)
        return refuse(kErrRecordBusy, "a recording runs already");
    if (m_recordThread.joinable())
        m_recordThread.join(); // one that ended by itself
    if (file.empty())
        return refuse(kErrRecordFile, "no file named");
    const GrabberPtr grabber = Grabber();
    if (!grabber)
        return refuse(kErrRecordScreen, "no screen to record");
    const std::vector<platform::x11::ScreenArea> screens = grabber->Screens();
    if (screen < 0 || size_t(screen) >= screens.size())
        return refuse(kErrRecordScreen, "no screen " + std::to_string(screen));
    const platform::x11::ScreenArea area = screens[size_t(screen)];
    auto out = std::make_shared<RecordFile>();
    std::string error;
    if (!out->Open(file, area.width & ~1, area.height & ~1, kRecordFps, kRecordSampleRate, &error))
        return refuse(kErrRecordFile, error);
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_recording = true;
        m_recordPaused = false;
        m_recordStartUs = SteadyMicroseconds();
        m_recordPausedUs = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_recordSoundMu);
        m_recordSound.clear();
    }
    Log("record screen " + std::to_string(screen) + " with " + out->VideoCodec());
    Report_([screen, wide](IKoCloudRTCEngineCallback* cb) { cb->OnRecordStarted(screen, wide.c_str()); });
    m_recordThread = std::thread([this, grabber, area, out] { RecordLoop(grabber, area, out); });
}

void Engine::PauseRecord()
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_recording && !m_recordPaused) {
        m_recordPaused = true;
        m_recordPauseUs = SteadyMicroseconds();
    }
}

void Engine::ResumeRecord()
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_recording && m_recordPaused)
        m_recordPausedUs += SteadyMicroseconds() - m_recordPauseUs;
    m_recordPaused = false;
}

void Engine::StopRecord()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_recording = false;
        m_recordCv.notify_all();
    }
    if (m_recordThread.joinable())
        m_recordThread.join();
}

void Engine::KeepRecordSound(int64_t captureUs, const int16_t* samples, size_t count)
{
    std::lock_guard<std::mutex> lock(m_recordSoundMu);
    // A recording that stopped taking its sound keeps at most two seconds.
    if (m_recordSound.size() >= 100)
        m_recordSound.erase(m_recordSound.begin());
    m_recordSound.push_back(RecordSound{captureUs, std::vector<int16_t>(samples, samples + count)});
}

void Engine::RecordLoop(GrabberPtr grabber, platform::x11::ScreenArea area, std::shared_ptr<RecordFile> out)
{
    using namespace std::chrono;
    // Sound of the last 200 ms may still be on its way from the sound loop:
    // silence is filled in only behind that.
    constexpr int64_t kSoundLagUs = 200000;
    const int width = area.width & ~1, height = area.height & ~1;
    auto next = steady_clock::now();
    bool failed = false;
    int64_t lastIndex = -1;
    SoundTrack track;
    std::vector<char> i420;
    std::vector<int16_t> sound;
    std::vector<RecordSound> pieces;
    std::string error;
    // Microseconds of the file at a steady-clock time.
    auto fileUs = [](int64_t steadyUs, int64_t startUs, int64_t pausedUs) { return steadyUs - startUs - pausedUs; };
    auto toSamples = [](int64_t us) { return us * kRecordSampleRate / 1000000; };
    for (bool stopping = false; !stopping;) {
        bool paused;
        int64_t startUs, pausedUs, pauseUs;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            stopping = m_recordCv.wait_until(lock, next, [this] { return !m_recording; });
            paused = m_recordPaused;
            startUs = m_recordStartUs;
            pausedUs = m_recordPausedUs;
            pauseUs = m_recordPauseUs;
        }
        next = std::max(next + milliseconds(1000 / kRecordFps), steady_clock::now());
        const int64_t nowUs = SteadyMicroseconds();
        const int64_t recordedUs = fileUs(paused ? pauseUs : nowUs, startUs, pausedUs);
        if (!paused && !stopping) {
            platform::x11::Image shot;
            const int64_t index = recordedUs * kRecordFps / 1000000;
            if (index > lastIndex && grabber->GrabArea(area.x, area.y, area.width, area.height, shot)) {
                if (shot.width != width || shot.height != height) {
                    // The screen shrank under the recording: the file keeps its size.
                    platform::x11::Image fitted;
                    platform::x11::ScaleImage(shot, width, height, fitted);
                    shot = std::move(fitted);
                }
                int w, h;
                platform::x11::ImageToI420(shot, i420, w, h);
                lastIndex = index;
                if (!out->WriteVideo(i420.data(), index, &error)) {
                    failed = true;
                    break;
                }
            }
        }
        // The sound the sound loop handed over, where it was captured;
        // silence where none came (no microphone running).
        {
            std::lock_guard<std::mutex> lock(m_recordSoundMu);
            pieces.swap(m_recordSound);
        }
        sound.clear();
        for (const RecordSound& piece : pieces)
            track.Place(toSamples(fileUs(piece.captureUs, startUs, pausedUs)), piece.samples.data(),
                        piece.samples.size(), sound);
        pieces.clear();
        track.FillTo(toSamples(stopping ? recordedUs : recordedUs - kSoundLagUs), sound);
        if (!sound.empty() && !out->WriteAudio(sound.data(), sound.size(), &error)) {
            failed = true;
            break;
        }
    }
    if (!out->Close(failed ? nullptr : &error))
        failed = true;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_recording = false;
    }
    {
        std::lock_guard<std::mutex> lock(m_recordSoundMu);
        m_recordSound.clear();
    }
    if (failed) {
        Log("record failed: " + error);
        Report_([error](IKoCloudRTCEngineCallback* cb) {
            cb->OnRecordError(kErrRecordFile);
            cb->OnWarning(KoWarning_RecordStopped, error.c_str());
        });
    } else {
        Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnRecordStopped(0); });
    }
}

} // namespace kortc
