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
    if (m_recording.Busy())
        return refuse(kErrRecordBusy, "a recording runs already");
    if (file.empty())
        return refuse(kErrRecordFile, "no file named");
    const GrabberPtr grabber = m_share.Grabber();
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
    const std::string codec = out->VideoCodec();
    const bool started = m_recording.Start(grabber, area, out, [&] {
        Log("record screen " + std::to_string(screen) + " with " + codec);
        Report_([screen, wide](IKoCloudRTCEngineCallback* cb) { cb->OnRecordStarted(screen, wide.c_str()); });
    });
    if (!started) {
        // Another caller's recording began meanwhile: this file is left unused.
        std::string ignored;
        out->Close(&ignored);
        refuse(kErrRecordBusy, "a recording runs already");
    }
}

void Engine::PauseRecord()
{
    m_recording.Pause();
}

void Engine::ResumeRecord()
{
    m_recording.Resume();
}

void Engine::StopRecord()
{
    m_recording.Stop();
}

LocalRecording::Events Engine::RecordingEvents()
{
    LocalRecording::Events events;
    events.log = [this](const std::string& line) { Log(line); };
    events.failed = [this](const std::string& error) {
        Report_([error](IKoCloudRTCEngineCallback* cb) {
            cb->OnRecordError(kErrRecordFile);
            cb->OnWarning(KoWarning_RecordStopped, error.c_str());
        });
    };
    events.stopped = [this] { Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnRecordStopped(0); }); };
    return events;
}

} // namespace kortc
