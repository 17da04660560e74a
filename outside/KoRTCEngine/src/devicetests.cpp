/*
 * Runs the microphone and speaker tests on one shared thread, which is started on demand and ends
 * itself when neither test is on. The start calls set a flag and a due time under m_mu and wake
 * the thread; RunLocked() sleeps until the nearest due time, then reads and reports with m_mu
 * released. m_tickMu covers that reading and reporting, so a stop can wait for it. It is taken
 * before m_mu, and never while m_mu is held.
 */
#include "devicetests.h"

#include "audiofile.h"

#include "streamworker.h"

#include <algorithm>

namespace kortc {

DeviceTests::DeviceTests(Events events) : m_events(std::move(events)) {}

DeviceTests::~DeviceTests() { Stop(); }

void DeviceTests::EnsureThreadLocked(std::unique_lock<std::mutex>& lock)
{
    if (m_running)
        return;
    // A thread that found no test left has only its return ahead.
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    m_thread = std::thread([this] {
        SetWorkerThread("kortc-devtests", 0);
        std::unique_lock<std::mutex> own(m_mu);
        RunLocked(own);
    });
    (void)lock;
}

void DeviceTests::StartMic()
{
    std::unique_lock<std::mutex> lock(m_mu);
    // A second start keeps the running test's rhythm instead of forcing an extra tick.
    if (m_mic)
        return;
    m_mic = true;
    // Due at once, so the first level comes without waiting 200 ms.
    m_micDue = Clock::now();
    EnsureThreadLocked(lock);
    m_cv.notify_all();
}

bool DeviceTests::StopMic()
{
    bool was;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        was = m_mic;
        m_mic = false;
        m_cv.notify_all();
    }
    // Taken after m_mu is released, or it would deadlock with a tick that takes both. Waiting here
    // lets a report under way finish, so StopMic() must not be called from within a report.
    std::lock_guard<std::mutex> tick(m_tickMu);
    return was;
}

void DeviceTests::StartSpeaker(std::vector<int16_t> sound)
{
    if (sound.empty())
        return;
    std::unique_lock<std::mutex> lock(m_mu);
    // A start during a running test swaps the sound and begins it from its first sample.
    m_sound = std::move(sound);
    m_at = 0;
    m_speaker = true;
    m_speakerDue = Clock::now();
    EnsureThreadLocked(lock);
    m_cv.notify_all();
}

bool DeviceTests::StartSpeakerFile(const std::string& path)
{
    std::vector<int16_t> sound;
    std::string error;
    // Decoded before anything changes, so a refused file leaves a running speaker test playing.
    if (!DecodeSoundFile(path, kSpeakerRate, sound, &error)) {
        if (m_events.speakerFileRefused)
            m_events.speakerFileRefused(error);
        return false;
    }
    if (m_events.readDevices)
        m_events.readDevices();
    StartSpeaker(std::move(sound));
    return true;
}

bool DeviceTests::StopSpeaker()
{
    bool was;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        was = m_speaker;
        m_speaker = false;
        m_cv.notify_all();
    }
    std::lock_guard<std::mutex> tick(m_tickMu);
    return was;
}

void DeviceTests::Stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_mic = m_speaker = false;
        m_cv.notify_all();
        // Moved out so that the join happens without m_mu, which the thread needs in order to see
        // the flags and leave.
        thread = std::move(m_thread);
    }
    if (thread.joinable())
        thread.join();
}

void DeviceTests::RunLocked(std::unique_lock<std::mutex>& lock)
{
    // 16000 samples a second times 200 ms, divided by 1000, is 3200 samples a tick.
    const size_t span = size_t(kSpeakerRate) * size_t(kTick.count()) / 1000;
    std::vector<int16_t> played(span);
    while (m_mic || m_speaker) {
        const Clock::time_point now = Clock::now();
        const bool micDue = m_mic && now >= m_micDue, speakerDue = m_speaker && now >= m_speakerDue;
        if (!micDue && !speakerDue) {
            // The loop runs only while a test is on, so at least one due time replaces this
            // maximum.
            Clock::time_point next = Clock::time_point::max();
            if (m_mic)
                next = std::min(next, m_micDue);
            if (m_speaker)
                next = std::min(next, m_speakerDue);
            m_cv.wait_until(lock, next);
            continue;
        }
        lock.unlock();
        {
            std::lock_guard<std::mutex> tick(m_tickMu);
            bool mic, speaker;
            {
                // A stop that came meanwhile holds: nothing of that test goes out.
                std::lock_guard<std::mutex> again(m_mu);
                mic = micDue && m_mic;
                speaker = speakerDue && m_speaker && !m_sound.empty();
                // Counted from this tick, not from the missed due time, so a late tick is not
                // followed by a burst to catch up.
                if (mic)
                    m_micDue = now + kTick;
                if (speaker) {
                    m_speakerDue = now + kTick;
                    // The position wraps and carries over: with 5000 samples the first tick takes
                    // 0 to 3199, the second 3200 to 4999 and then 0 to 1399, leaving m_at at 1400.
                    for (size_t i = 0; i < span; ++i, m_at = (m_at + 1) % m_sound.size())
                        played[i] = m_sound[m_at];
                }
            }
            if (mic)
                m_events.micVolume(m_events.micLevel());
            if (speaker)
                m_events.speakerVolume(m_events.playedLevel(played.data(), span));
        }
        lock.lock();
    }
    // Set with m_mu held again, so a start sees either a thread that will still check the flags or
    // one that has to be replaced.
    m_running = false;
}

} // namespace kortc
