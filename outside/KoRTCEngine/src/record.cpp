// The engine's local recording: one screen and the local sound into an MP4.

#include "engine.h"
#include "recorder.h"

#include <QString>

#include <algorithm>

namespace kortc {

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
        if (!m_devicesLoaded) {
            m_devices = LoadDeviceTable(); // the microphone's sound goes in
            m_devicesLoaded = true;
        }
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
    }
    Log("record screen " + std::to_string(screen) + " with " + out->VideoCodec());
    Report_([screen, wide](IKoCloudRTCEngineCallback* cb) { cb->OnRecordStarted(screen, wide.c_str()); });
    m_recordThread = std::thread([this, grabber, area, out] { RecordLoop(grabber, area, out); });
}

void Engine::PauseRecord()
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_recordPaused = m_recording;
}

void Engine::ResumeRecord()
{
    std::lock_guard<std::mutex> lock(m_mu);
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

void Engine::RecordLoop(GrabberPtr grabber, platform::x11::ScreenArea area, std::shared_ptr<RecordFile> out)
{
    using namespace std::chrono;
    const int width = area.width & ~1, height = area.height & ~1;
    auto next = steady_clock::now(), last = next;
    steady_clock::duration recorded{0}; // time not paused
    bool paused = false, failed = false;
    int64_t samples = 0;
    std::vector<char> i420;
    std::vector<int16_t> sound;
    std::string error;
    for (;;) {
        bool pausedNow, localAudio;
        int level;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            if (m_recordCv.wait_until(lock, next, [this] { return !m_recording; }))
                break;
            pausedNow = m_recordPaused;
            localAudio = m_localAudio;
            level = m_devices.mics.empty() ? 0 : m_devices.micLevel;
        }
        const auto now = steady_clock::now();
        if (!paused)
            recorded += now - last;
        last = now;
        paused = pausedNow;
        next = std::max(next + milliseconds(1000 / kRecordFps), now);
        if (paused)
            continue;
        platform::x11::Image shot;
        if (grabber->GrabArea(area.x, area.y, area.width, area.height, shot)) {
            if (shot.width != width || shot.height != height) {
                // The screen shrank under the recording: the file keeps its size.
                platform::x11::Image fitted;
                platform::x11::ScaleImage(shot, width, height, fitted);
                shot = std::move(fitted);
            }
            int w, h;
            platform::x11::ImageToI420(shot, i420, w, h);
            const int64_t index = duration_cast<microseconds>(recorded).count() * kRecordFps / 1000000;
            if (!out->WriteVideo(i420.data(), index, &error)) {
                failed = true;
                break;
            }
        }
        // The sound up to the recorded time: the microphone while it runs.
        const int64_t due = duration_cast<microseconds>(recorded).count() * kRecordSampleRate / 1000000;
        if (due > samples) {
            if (localAudio)
                MicSamples(level, uint32_t(samples), size_t(due - samples), sound);
            else
                sound.assign(size_t(due - samples), 0);
            samples = due;
            if (!out->WriteAudio(sound.data(), sound.size(), &error)) {
                failed = true;
                break;
            }
        }
    }
    if (!out->Close(failed ? nullptr : &error))
        failed = true;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_recording = false;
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
