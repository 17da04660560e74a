/*
 * Writes one screen's pictures and the sound handed over by another thread into a file, on a
 * worker thread. Record checks the request and opens the file, Start resets the shared state and
 * launches the thread, and Loop ticks at the frame rate until m_running falls or a write fails.
 * Pictures and sound share one clock, steady time since the start less the time paused. m_threadMu
 * covers starting and joining the thread and is taken before m_mu, which guards the flags and
 * times; m_soundMu guards only the queue of sound.
 */
#include "localrecording.h"

#include "recorder.h"

#include <QString>

#include <algorithm>

namespace kortc {

namespace {
// A monotonic clock, so a change of the system's time cannot shift the file's clock. KeepSound's
// capture times must be on this same scale.
int64_t SteadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

LocalRecording::LocalRecording(int fps, int sampleRate, Events events)
    : m_fps(fps), m_sampleRate(sampleRate), m_events(std::move(events))
{
}

LocalRecording::~LocalRecording()
{
    // The thread uses this object's members, and destroying a std::thread that is still joinable
    // would terminate the program.
    Stop();
}

void LocalRecording::Record(int screen, const std::wstring& path)
{
    const std::string file = QString::fromStdWString(path).toStdString();
    auto refuse = [this](int code, const std::string& why) {
        if (m_events.log)
            m_events.log("record refused: " + why);
        if (m_events.refused)
            m_events.refused(code, why);
    };
    // An early answer only: Start checks again under its own lock, since another caller may begin
    // in between.
    if (Busy())
        return refuse(kErrBusy, "a recording runs already");
    if (file.empty())
        return refuse(kErrFile, "no file named");
    const GrabberPtr grabber = m_events.grabber ? m_events.grabber() : nullptr;
    if (!grabber)
        return refuse(kErrScreen, "no screen to record");
    const std::vector<platform::x11::ScreenArea> screens = grabber->Screens();
    if (screen < 0 || size_t(screen) >= screens.size())
        return refuse(kErrScreen, "no screen " + std::to_string(screen));
    const platform::x11::ScreenArea area = screens[size_t(screen)];
    auto out = std::make_shared<RecordFile>();
    std::string error;
    // Clearing the lowest bit makes the size even, 1367 becoming 1366, as I420 halves the colour
    // planes both ways. Loop computes the same size and must keep matching it.
    if (!out->Open(file, area.width & ~1, area.height & ~1, m_fps, m_sampleRate, &error))
        return refuse(kErrFile, error);
    // Read before Start, while no recording thread is using the file.
    const std::string codec = out->VideoCodec();
    const bool started = Start(grabber, area, out, [&] {
        if (m_events.log)
            m_events.log("record screen " + std::to_string(screen) + " with " + codec);
        if (m_events.started)
            m_events.started(screen, path);
    });
    if (!started) {
        // Another caller's recording began meanwhile: this file is left unused.
        std::string ignored;
        out->Close(&ignored);
        refuse(kErrBusy, "a recording runs already");
    }
}

bool LocalRecording::Busy()
{
    // Held through the join, so that no other caller starts or joins the same thread meanwhile.
    // m_mu is released before the join because Loop takes it on its way out.
    std::lock_guard<std::mutex> calls(m_threadMu);
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_running)
            return true;
    }
    if (m_thread.joinable())
        m_thread.join(); // one that ended by itself
    return false;
}

bool LocalRecording::Start(GrabberPtr grabber, const platform::x11::ScreenArea& area, std::shared_ptr<RecordFile> out,
                           const std::function<void()>& started)
{
    std::lock_guard<std::mutex> calls(m_threadMu);
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_running)
            return false;
    }
    // An ended thread stays joinable until joined, and assigning a new one over it would terminate
    // the program.
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_mu);
        // Set before the thread exists: Loop's first wait would otherwise see a stopped recording
        // and end at once.
        m_running = true;
        m_paused = false;
        m_startUs = SteadyMicroseconds();
        m_pausedUs = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_soundMu);
        // Pieces left from an earlier recording carry capture times before this start.
        m_sound.clear();
    }
    // Called before the thread is created, so this event comes ahead of `failed` or `stopped`.
    if (started)
        started();
    m_thread = std::thread([this, grabber = std::move(grabber), area, out = std::move(out)] { Loop(grabber, area, out); });
    return true;
}

void LocalRecording::Pause()
{
    std::lock_guard<std::mutex> lock(m_mu);
    // A second Pause changes nothing, so the pause counts from the first.
    if (m_running && !m_paused) {
        m_paused = true;
        m_pauseUs = SteadyMicroseconds();
    }
}

void LocalRecording::Resume()
{
    std::lock_guard<std::mutex> lock(m_mu);
    // Paused at 5 s and resumed at 8 s, this adds 3,000,000 µs, and a picture taken 10 s after the
    // start lands at 7 s in the file.
    if (m_running && m_paused)
        m_pausedUs += SteadyMicroseconds() - m_pauseUs;
    m_paused = false;
}

void LocalRecording::Stop()
{
    std::lock_guard<std::mutex> calls(m_threadMu);
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_running = false;
        // Wakes Loop from its wait for the next tick; it then writes the last sound and closes the
        // file before the join returns.
        m_cv.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool LocalRecording::TakesSound()
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_running && !m_paused;
}

void LocalRecording::KeepSound(int64_t captureUs, const int16_t* samples, size_t count)
{
    std::lock_guard<std::mutex> lock(m_soundMu);
    // A recording that stopped taking its sound keeps at most two seconds.
    if (m_sound.size() >= 100)
        m_sound.erase(m_sound.begin());
    m_sound.push_back(Piece{captureUs, std::vector<int16_t>(samples, samples + count)});
}

void LocalRecording::Loop(GrabberPtr grabber, platform::x11::ScreenArea area, std::shared_ptr<RecordFile> out)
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
    std::vector<Piece> pieces;
    std::string error;
    // Microseconds of the file at a steady-clock time.
    auto fileUs = [](int64_t steadyUs, int64_t startUs, int64_t pausedUs) { return steadyUs - startUs - pausedUs; };
    const int rate = m_sampleRate;
    // At a rate of 48000, 20,000 µs make 960 samples.
    auto toSamples = [rate](int64_t us) { return us * rate / 1000000; };
    for (bool stopping = false; !stopping;) {
        bool paused;
        int64_t startUs, pausedUs, pauseUs;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            // Gives true once the recording is to stop and false when the tick is due. The times
            // are copied under the same lock, so they agree with the pause flag.
            stopping = m_cv.wait_until(lock, next, [this] { return !m_running; });
            paused = m_paused;
            startUs = m_startUs;
            pausedUs = m_pausedUs;
            pauseUs = m_pauseUs;
        }
        // A late tick restarts the schedule from now instead of running the missed ones in a
        // burst. The division needs m_fps above zero.
        next = std::max(next + milliseconds(1000 / m_fps), steady_clock::now());
        const int64_t nowUs = SteadyMicroseconds();
        const int64_t recordedUs = fileUs(paused ? pauseUs : nowUs, startUs, pausedUs);
        if (!paused && !stopping) {
            platform::x11::Image shot;
            // Taken from the time and not from a count, so slow grabs leave gaps in the indexes
            // and do not speed up the video: 1.5 s at 30 fps is index 45.
            const int64_t index = recordedUs * m_fps / 1000000;
            // Ticks are cut to whole milliseconds, 33 at 30 fps, so one at 33,000 µs still gives
            // index 0 and is skipped. A failed grab leaves lastIndex alone, and the next tick
            // tries again.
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
            std::lock_guard<std::mutex> lock(m_soundMu);
            // Swapping keeps the lock short: KeepSound never waits for the encoding or the file.
            pieces.swap(m_sound);
        }
        sound.clear();
        for (const Piece& piece : pieces)
            track.Place(toSamples(fileUs(piece.captureUs, startUs, pausedUs)), piece.samples.data(),
                        piece.samples.size(), sound);
        pieces.clear();
        // With 1,000,000 µs recorded at 48000, silence reaches only sample 38400. The last pass
        // fills to the full time, so the sound covers the pictures' length.
        track.FillTo(toSamples(stopping ? recordedUs : recordedUs - kSoundLagUs), sound);
        if (!sound.empty() && !out->WriteAudio(sound.data(), sound.size(), &error)) {
            failed = true;
            break;
        }
    }
    // After a failed write Close gets no string, so the first error is the one reported.
    if (!out->Close(failed ? nullptr : &error))
        failed = true;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        // Needed when a write failed, as nobody called Stop then; until here Busy still answers
        // true.
        m_running = false;
    }
    {
        std::lock_guard<std::mutex> lock(m_soundMu);
        m_sound.clear();
    }
    if (failed) {
        if (m_events.log)
            m_events.log("record failed: " + error);
        if (m_events.failed)
            m_events.failed(error);
    } else if (m_events.stopped) {
        m_events.stopped();
    }
}

} // namespace kortc
