#pragma once

// The receiver's audio buffer: packets of 20 ms in, one frame out every
// 20 ms of playback. It holds back as much as the arrival jitter needs,
// between 40 and 120 ms, conceals what does not arrive in time, drops what
// comes too late, and gives the capture time of what plays now: the clock
// pictures are shown by.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace kortc {

class AudioJitterBuffer final {
public:
    static constexpr int64_t kFrameUs = 20000;
    static constexpr int64_t kMinDelayUs = 40000;
    static constexpr int64_t kMaxDelayUs = 120000;

    enum class Out { Silence, Packet, Conceal };
    struct Frame {
        Out kind = Out::Silence;
        std::vector<uint8_t> payload; // for Packet
        int64_t captureUs = 0;        // of what plays (Packet, Conceal)
        // For Conceal: the next packet when it is already here, whose
        // in-band FEC rebuilds the missing frame (it stays held for its turn).
        std::vector<uint8_t> next;
    };

    // A packet arrived at `arrivalUs` (receiver's steady clock).
    void Put(uint32_t sequence, int64_t captureUs, std::vector<uint8_t> payload, int64_t arrivalUs);
    // The frame to play now; called every 20 ms by the playback side.
    Frame Get(int64_t nowUs);

    // The delay held back now, as the jitter asks for (40–120 ms).
    int64_t TargetDelayUs() const { return m_target; }
    // Held back this much more for the pictures to meet (0 … kMaxHoldUs):
    // built up a frame at a time, let go by the excess rule when it falls.
    static constexpr int64_t kMaxHoldUs = 300000;
    void SetHoldUs(int64_t holdUs) { m_holdUs = std::clamp<int64_t>(holdUs, 0, kMaxHoldUs); }
    int64_t HoldUs() const { return m_holdUs; }
    // Capture time of the sound playing now; -1 while nothing plays.
    int64_t PlayoutCaptureUs() const { return m_playing ? m_playCapture : -1; }
    // Inter-arrival jitter (RFC 3550 style), in microseconds.
    int64_t JitterUs() const { return int64_t(m_jitter); }
    uint64_t Concealed() const { return m_concealed; }
    uint64_t Late() const { return m_late; }
    uint64_t Dropped() const { return m_dropped; }
    size_t Buffered() const { return m_packets.size(); }

private:
    struct Held {
        int64_t captureUs;
        int64_t arrivalUs;
        std::vector<uint8_t> payload;
    };
    void updateTarget(int64_t captureUs, int64_t arrivalUs);
    int64_t leastTransit() const; // of the packets held
    // Lets the frame due go unplayed; the next one due, or end().
    std::map<uint32_t, Held>::iterator dropNext(std::map<uint32_t, Held>::iterator it);
    static bool after(uint32_t a, uint32_t b) { return a != b && uint32_t(a - b) < 0x80000000u; }

    std::map<uint32_t, Held> m_packets; // by sequence (wrap handled at the edges)
    bool m_playing = false;
    uint32_t m_nextSeq = 0;
    int64_t m_playCapture = 0;
    int m_missesInARow = 0;
    int64_t m_excessSinceUs = -1; // since when more than the target is held
    int64_t m_earlySinceUs = -1;  // since when packets are held that came ahead of their time
    bool m_earlyStepped = false;  // some went for it, and more is still ahead
    int64_t m_lastGetUs = -1;     // the playback side's last step
    int64_t m_behindUs = 0;       // how far that side is behind its steps
    int64_t m_baseTransitUs = 0;  // the quickest held packet's transit when the delay was last set
    std::deque<std::pair<int64_t, int64_t>> m_transit; // arrival, and arrival − capture, of recent packets
    int64_t m_target = kMinDelayUs;
    int64_t m_holdUs = 0;         // more, for the pictures
    int m_sinceStretch = 0;       // frames played since one was put in for the hold
    double m_jitter = 0;
    bool m_haveLastTransit = false;
    int64_t m_lastTransit = 0;
    uint64_t m_concealed = 0;
    uint64_t m_late = 0;
    uint64_t m_dropped = 0;
};

// Decoded pictures wait here until the audio clock reaches their capture
// time. Pictures that come due together (held up by a repair, then let go at
// once) are shown one after the other at a pace a screen shows, each while
// it is no more than 80 ms behind the sound; one later than that is passed
// over when a newer one is due. (Showing the newest alone cost a picture
// for nearly every repaired packet.) Without sound the pictures follow
// their own arrival, held back by the same 40 ms as the smallest audio delay;
// with sound, never less than that after their capture either.
template <typename Picture>
class PictureScheduler final {
public:
    static constexpr size_t kMaxHeld = 30;
    static constexpr int64_t kMaxLateUs = 80000;   // behind the sound, still shown
    static constexpr int64_t kMinSpacingUs = 15000; // between two pictures shown
    // Pictures that come later than the sound (a repair's wait, a slower
    // path) pull it back: the hold the sound's buffer is asked for.
    static constexpr int64_t kHoldAimUs = 20000;     // behind the sound, after the hold
    static constexpr int64_t kHoldWindowUs = 1000000; // the pictures that tell, and how often the hold moves

    void Push(Picture picture, int64_t captureUs, int64_t arrivalUs)
    {
        if (m_haveShown && captureUs <= m_lastShown)
            return; // older than what is on screen
        const int64_t transit = arrivalUs - captureUs;
        if (!m_haveTransit || transit < m_minTransit)
            m_minTransit = transit;
        m_haveTransit = true;
        auto it = m_held.begin();
        while (it != m_held.end() && it->captureUs <= captureUs)
            ++it;
        m_held.insert(it, Entry{captureUs, std::move(picture), false});
        while (m_held.size() > kMaxHeld)
            m_held.pop_front();
    }
    // The picture to show now, if a new one is due; `audioClockUs` is the
    // capture time of the sound playing (-1: no sound).
    bool TakeDue(int64_t nowUs, int64_t audioClockUs, Picture& out)
    {
        // What plays was held at least the buffer's least delay: a clock
        // that reads younger (the sender's reports, or a stream's first
        // packet taken as on time, put it a few ms ahead on a loaded
        // machine) would show pictures before their sound.
        const int64_t clock = audioClockUs >= 0 ? std::min(audioClockUs, nowUs - AudioJitterBuffer::kMinDelayUs)
                                                : nowUs - m_minTransit - AudioJitterBuffer::kMinDelayUs;
        if (audioClockUs >= 0)
            noteLateness(nowUs, audioClockUs);
        while (m_held.size() >= 2 && m_held[1].captureUs <= clock && m_held.front().captureUs < clock - kMaxLateUs) {
            m_held.pop_front();
            ++m_skipped;
        }
        if (m_held.empty() || m_held.front().captureUs > clock)
            return false;
        if (m_haveShownAt && nowUs - m_shownAtUs < kMinSpacingUs)
            return false; // the one before is hardly on the screen yet
        out = std::move(m_held.front().picture);
        m_lastShown = m_held.front().captureUs;
        m_haveShown = true;
        m_held.pop_front();
        m_shownAtUs = nowUs;
        m_haveShownAt = true;
        return true;
    }
    size_t Held() const { return m_held.size(); }
    // How much longer the sound should be held for these pictures to meet
    // it: raised when even the least late of a second's pictures came more
    // than kMaxLateUs behind the sound, lowered when all came well ahead.
    int64_t SoundHoldUs() const { return m_holdUs; }
    uint64_t Skipped() const { return m_skipped; }
    // The capture time of the picture shown last.
    int64_t LastShownUs() const { return m_lastShown; }

private:
    struct Entry {
        int64_t captureUs;
        Picture picture;
        bool seen; // its lateness is counted
    };
    // Each picture once, when first here with the sound playing: how far
    // behind the sound (ahead, negative) it came.
    void noteLateness(int64_t nowUs, int64_t audioClockUs)
    {
        for (Entry& e : m_held)
            if (!e.seen) {
                e.seen = true;
                const int64_t late = audioClockUs - e.captureUs;
                m_leastLate = m_haveLate ? std::min(m_leastLate, late) : late;
                m_haveLate = true;
            }
        if (m_windowFromUs < 0)
            m_windowFromUs = nowUs;
        if (nowUs - m_windowFromUs < kHoldWindowUs)
            return;
        if (m_haveLate) {
            if (m_leastLate > kMaxLateUs)
                m_holdUs = std::min(AudioJitterBuffer::kMaxHoldUs, m_holdUs + m_leastLate - kHoldAimUs);
            else if (m_leastLate < -2 * kHoldAimUs)
                m_holdUs = std::max<int64_t>(0, m_holdUs + m_leastLate + kHoldAimUs);
        }
        m_haveLate = false;
        m_windowFromUs = nowUs;
    }
    std::deque<Entry> m_held;
    bool m_haveShown = false;
    int64_t m_lastShown = 0;
    bool m_haveShownAt = false;
    int64_t m_shownAtUs = 0; // when the last picture was handed out
    bool m_haveTransit = false;
    int64_t m_minTransit = 0;
    uint64_t m_skipped = 0;
    int64_t m_holdUs = 0;
    bool m_haveLate = false;
    int64_t m_leastLate = 0;     // of the window's pictures
    int64_t m_windowFromUs = -1;
};

} // namespace kortc
