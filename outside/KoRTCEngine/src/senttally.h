#pragma once

// What this end sent, period by period, from the sending streams' own
// counts: each stream joins while it runs, and a period is the difference
// between a reading of its totals and the one before. A stream that leaves
// hands over what it sent since, so the next period still holds it.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kortc {

class SoundSendStream;
class VideoSendStream;

class SentTally final {
public:
    // The camera's big stream counts its pictures too.
    enum class Part { Sound, CameraBig, CameraSmall, Share };

    struct Period {
        uint64_t soundBytes = 0, videoBytes = 0, shareBytes = 0; // on the wire
        uint64_t pictures = 0; // of the camera's big stream
    };

    // The stream is read until it leaves; it must outlive its Leave.
    void Join(Part part, const VideoSendStream& stream);
    void Join(const SoundSendStream& stream);
    void Leave(const void* stream);

    // Joined while it lives.
    class Membership final {
    public:
        Membership(SentTally& tally, Part part, const VideoSendStream& stream) : m_tally(tally), m_key(&stream)
        {
            tally.Join(part, stream);
        }
        Membership(SentTally& tally, const SoundSendStream& stream) : m_tally(tally), m_key(&stream)
        {
            tally.Join(stream);
        }
        ~Membership() { m_tally.Leave(m_key); }
        Membership(const Membership&) = delete;
        Membership& operator=(const Membership&) = delete;

    private:
        SentTally& m_tally;
        const void* m_key;
    };

    // Since the period before (or since each stream joined).
    Period TakePeriod();

private:
    struct Reading {
        uint64_t frames = 0, wireBytes = 0;
    };
    struct Member {
        Part part;
        const void* key;
        std::function<Reading()> read;
        Reading last;
    };
    static void Add(Period& period, Part part, const Reading& now, const Reading& last);
    void Join(Part part, const void* key, std::function<Reading()> read);

    std::mutex m_mu; // held while the streams are read: they never call in
    std::vector<Member> m_members;
    Period m_left; // what the streams that left sent in the running period
};

} // namespace kortc
