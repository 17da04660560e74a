#pragma once

// The microphone's sound going out: each 20 ms frame the sound loop made
// (after 3A) is encoded and handed to the road on the stream's own thread,
// so neither the encoder nor a road slow to take a packet holds up the
// loop's next frame. Frames wait at most kMaxWaiting; past that the oldest
// is left out (a gap the receiver conceals) rather than sent late.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "soundsteps.h"
#include "streamworker.h"

namespace kortc {

class SoundSendStream final {
public:
    // Takes one encoded packet and its capture time (steady µs), on the
    // stream's thread; true when it was sent.
    using Sink = std::function<bool(const std::vector<uint8_t>& packet, int64_t captureUs)>;
    static constexpr size_t kMaxWaiting = 10; // 200 ms of sound

    struct Counts {
        uint64_t frames = 0;  // handed over
        uint64_t packets = 0; // taken by a sink
        uint64_t bytes = 0;   // of those packets
        uint64_t wireBytes = 0; // of those packets, as the wire carries them
        uint64_t dropped = 0; // left out while the stream fell behind
    };

    // An encoder at `bitsPerSecond`; its failure is told through `error`
    // with `errorCode` once, and the stream then sends nothing. Its thread
    // asks for the nice value `nice` where it may.
    // `wireSize` tells what a packet of so many bytes takes on the wire
    // (without it, its bytes).
    using WireSize = std::function<size_t(size_t bytes)>;
    SoundSendStream(int bitsPerSecond, int errorCode, SoundError error, int nice = 0, WireSize wireSize = {});
    ~SoundSendStream();
    SoundSendStream(const SoundSendStream&) = delete;
    SoundSendStream& operator=(const SoundSendStream&) = delete;

    // One frame of kSoundFrame samples; returns at once.
    void Send(const int16_t* samples, int64_t captureUs, Sink sink);
    // Returns once every frame handed over so far is encoded and sunk.
    void Drain();
    // The frame under way ends; those waiting are dropped.
    void Stop();
    Counts Totals() const;

private:
    struct Frame {
        std::vector<int16_t> samples;
        int64_t captureUs = 0;
        Sink sink;
    };
    void Encode(Frame& frame);

    EncodeStep m_encoder; // the stream's thread only
    const SoundError m_error;
    const WireSize m_wireSize;
    std::vector<uint8_t> m_packet; // the stream's thread only
    mutable std::mutex m_mu; // the counts, and one hand-over at a time
    Counts m_counts;
    StreamWorker<Frame> m_worker; // last: starts once the rest is made
};

} // namespace kortc
