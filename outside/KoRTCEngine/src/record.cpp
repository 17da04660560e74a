// The engine's local recording: one screen and the local sound into an MP4.

#include "engine.h"

namespace kortc {

void Engine::StartRecord(int screen, const wchar_t* path)
{
    // A null path is passed on as an empty string, because a std::wstring cannot be built from
    // null.
    m_recording.Record(screen, path ? path : L"");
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

// The functions hold the engine by plain pointer, so it must outlive the recording that uses them.
// Codes, texts and paths are captured by value in each report, which keeps the c_str() pointers
// valid for as long as the callback runs.
LocalRecording::Events Engine::RecordingEvents()
{
    LocalRecording::Events events;
    events.grabber = [this] { return m_share.Grabber(); };
    events.log = [this](const std::string& line) { Log(line); };
    // Both calls sit in one report, so a listener gets the error code before the warning with its
    // text.
    events.refused = [this](int code, const std::string& why) {
        Report_([code, why](IKoCloudRTCEngineCallback* cb) {
            cb->OnRecordError(code);
            cb->OnWarning(KoWarning_RecordStartFailed, why.c_str());
        });
    };
    events.started = [this](int screen, const std::wstring& path) {
        Report_([screen, path](IKoCloudRTCEngineCallback* cb) { cb->OnRecordStarted(screen, path.c_str()); });
    };
    events.failed = [this](const std::string& error) {
        Report_([error](IKoCloudRTCEngineCallback* cb) {
            cb->OnRecordError(LocalRecording::kErrFile);
            cb->OnWarning(KoWarning_RecordStopped, error.c_str());
        });
    };
    events.stopped = [this] { Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnRecordStopped(0); }); };
    return events;
}

} // namespace kortc
