#pragma once

// Media packets between an engine and the cloud's forwarder, and the
// receiver's side of them: pictures cut into packets of at most
// kMaxPayload bytes and put back together, in order, with lost packets found
// by their sequence numbers.
//
// Header, 28 bytes, network byte order:
//   0  version (1)        1  kind (MediaKind)   2  flags (bit 0: key frame)
//   3  reserved (0)       4  stream id          8  sequence number
//  12  capture time (µs)  20  frame number      24  fragment index, count

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace kortc {

enum class MediaKind : uint8_t { Audio = 1, VideoBig = 2, VideoSmall = 3, Share = 4 };

struct MediaPacket {
    static constexpr size_t kHeaderSize = 28;
    static constexpr size_t kMaxPayload = 1200;
    static constexpr uint16_t kMaxFragments = 1024; // a picture of at most 1.2 MB

    MediaKind kind = MediaKind::Audio;
    bool keyFrame = false;
    uint32_t streamId = 0;
    uint32_t sequence = 0;
    int64_t captureUs = 0;
    uint32_t frameNumber = 0;
    uint16_t fragmentIndex = 0;
    uint16_t fragmentCount = 1;
    std::vector<uint8_t> payload;

    std::vector<uint8_t> Serialize() const;
    // False (and `out` untouched) for anything that is not a whole, sound packet.
    static bool Parse(const uint8_t* data, size_t size, MediaPacket& out);
};

// Cuts frames of one stream into packets, numbering both.
class Packetizer final {
public:
    Packetizer(MediaKind kind, uint32_t streamId) : m_kind(kind), m_streamId(streamId) {}
    // Empty when the frame is empty or too big for kMaxFragments packets.
    std::vector<MediaPacket> Cut(const std::vector<uint8_t>& frame, int64_t captureUs, bool keyFrame);

private:
    MediaKind m_kind;
    uint32_t m_streamId;
    uint32_t m_sequence = 0;
    uint32_t m_frameNumber = 0;
};

// Puts the frames of one stream back together. Complete frames come out in
// frame order; a frame that can no longer be completed (a packet of it, or
// a whole frame, went missing) is dropped and counted as a loss, which tells
// the video decoder to wait for a key frame and the sender to make one.
class FrameAssembler final {
public:
    struct Frame {
        uint32_t frameNumber = 0;
        int64_t captureUs = 0;
        bool keyFrame = false;
        std::vector<uint8_t> bytes;
    };
    // Frames held incomplete at most; older ones are given up.
    static constexpr size_t kMaxPending = 16;

    // Takes one packet; appends what became deliverable to `out`.
    void Add(const MediaPacket& packet, std::vector<Frame>& out);
    // Frames given up since the last call (and whether any).
    uint32_t TakeLosses();
    uint64_t PacketsReceived() const { return m_packets; }
    uint64_t PacketsLost() const { return m_lostPackets; }

private:
    struct Pending {
        int64_t captureUs = 0;
        bool keyFrame = false;
        uint16_t count = 0;
        uint16_t have = 0;
        std::vector<std::vector<uint8_t>> parts;
    };
    void deliverReady(std::vector<Frame>& out);
    uint32_t nextHeld() const;

    bool m_started = false;
    uint32_t m_next = 0;          // next frame number to deliver
    bool m_delivered = false;
    uint32_t m_lastDelivered = 0; // held frames all lie after it
    uint32_t m_highestSeq = 0;
    bool m_haveSeq = false;
    std::map<uint32_t, Pending> m_pending;
    uint32_t m_losses = 0;
    uint64_t m_packets = 0;
    uint64_t m_lostPackets = 0;
};

} // namespace kortc
