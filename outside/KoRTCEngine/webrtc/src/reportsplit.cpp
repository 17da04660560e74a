#include "KoRTCWebRtc/reportsplit.h"

#include <algorithm>
#include <cstring>

namespace kortc::webrtc {

namespace {
constexpr uint8_t kSr = 200, kRr = 201, kRtpfb = 205, kPsfb = 206;
constexpr uint8_t kNack = 1, kPli = 1, kFir = 4;

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void SetBe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

struct Packet {
    size_t offset, length; // bytes, header included
    uint8_t type, count;
};

// The packets of a compound; none when any of it is not RTCP as it should be.
std::vector<Packet> Packets(const uint8_t* data, size_t size)
{
    std::vector<Packet> packets;
    for (size_t at = 0; at + 4 <= size;) {
        const size_t length = (size_t(data[at + 2]) << 8 | data[at + 3]) * 4 + 4;
        if ((data[at] >> 6) != 2 || at + length > size)
            return {};
        packets.push_back({at, length, data[at + 1], uint8_t(data[at] & 0x1f)});
        at += length;
    }
    return packets;
}
} // namespace

void ReportSplitter::SenderReport(uint32_t ssrc, uint64_t ntp, int64_t atUs)
{
    std::lock_guard<std::mutex> lock(m_reportsMutex);
    m_reports[ssrc] = Report{uint32_t(ntp >> 16), atUs};
}

void ReportSplitter::stampLastReport(Block& block, bool fresh, int64_t nowUs)
{
    const uint32_t ssrc = Be32(block.data());
    const uint32_t had = Be32(block.data() + 16);
    if (fresh && had != 0)
        return; // the session's own figures, as of now
    Report report;
    {
        std::lock_guard<std::mutex> lock(m_reportsMutex);
        auto it = m_reports.find(ssrc);
        if (it == m_reports.end())
            return;
        report = it->second;
    }
    // The delay since that report, in 1/65536 s.
    const int64_t delay = std::max<int64_t>(0, nowUs - report.atUs) * 65536 / 1000000;
    const uint32_t dlsr = uint32_t(std::min<int64_t>(delay, 0xffffffffll));
    SetBe32(block.data() + 16, report.middle);
    SetBe32(block.data() + 20, dlsr);
}

void LengthenRoundTrip(uint8_t* data, size_t size, uint32_t units)
{
    for (const Packet& p : Packets(data, size)) {
        if (p.type != kRr && p.type != kSr)
            continue;
        const size_t blocksAt = p.offset + (p.type == kRr ? 8 : 28);
        for (size_t i = 0; i < p.count && blocksAt + (i + 1) * 24 <= p.offset + p.length; ++i) {
            uint8_t* b = data + blocksAt + i * 24;
            if (Be32(b + 16) == 0)
                continue;
            const uint32_t dlsr = Be32(b + 20);
            SetBe32(b + 20, dlsr > units ? dlsr - units : 0);
        }
    }
}

std::vector<ReportSplitter::Compound> ReportSplitter::Split(const uint8_t* data, size_t size, int64_t nowUs)
{
    const std::vector<Packet> packets = Packets(data, size);
    if (packets.empty())
        return {};
    // The receiver reports come first in a compound; their blocks name the streams.
    const Packet& head = packets.front();
    if (head.type != kRr && head.type != kSr)
        return {};
    const size_t blocksAt = head.offset + (head.type == kRr ? 8 : 28);
    if (head.length < blocksAt - head.offset + size_t(head.count) * 24)
        return {};
    const uint32_t sender = Be32(data + head.offset + 4);
    std::vector<uint32_t> streams;
    for (size_t i = 0; i < head.count; ++i) {
        const uint8_t* b = data + blocksAt + i * 24;
        std::memcpy(m_lastBlock[Be32(b)].data(), b, 24);
        streams.push_back(Be32(b));
    }
    // The packets after the head, each with the stream it asks something of
    // (0: none). A key-frame request in full (FIR) names its streams only
    // inside it, and the SFU finds the stream of a request by the media
    // source alone: it dropped every one of them, and a subscriber whose
    // first key frame was lost never saw a picture. Each becomes a picture
    // loss indication on its stream, which the SFU passes to the sender.
    struct Part {
        Compound bytes;
        uint32_t media = 0;
        bool nack = false;
    };
    std::vector<Part> parts;
    bool rewritten = false;
    for (const Packet& p : packets) {
        if (&p == &head)
            continue;
        const uint8_t* at = data + p.offset;
        if (p.type == kPsfb && p.count == kFir && p.length >= 12) {
            rewritten = true;
            for (size_t e = 12; e + 8 <= p.length; e += 8) {
                const uint32_t media = Be32(at + e);
                Part pli;
                pli.bytes = {0x80 | kPli, kPsfb, 0, 2};
                Put32(pli.bytes, Be32(at + 4));
                Put32(pli.bytes, media);
                pli.media = media;
                parts.push_back(std::move(pli));
            }
            continue;
        }
        Part part;
        part.bytes.assign(at, at + p.length);
        part.nack = p.type == kRtpfb && p.count == kNack && p.length >= 12;
        if (part.nack || (p.type == kPsfb && p.count == kPli && p.length >= 12))
            part.media = Be32(at + 8);
        parts.push_back(std::move(part));
    }
    // The stream the SFU takes the whole compound for: its first block's,
    // else the first request's.
    uint32_t lead = streams.empty() ? 0 : streams.front();
    bool nackWithoutBlock = false, foreign = false;
    for (const Part& p : parts) {
        if (!p.media)
            continue;
        if (!lead)
            lead = p.media;
        nackWithoutBlock = nackWithoutBlock || (p.nack && streams.empty());
        foreign = foreign || p.media != lead;
    }
    if (streams.size() <= 1 && !foreign && !nackWithoutBlock) {
        if (!rewritten)
            return {};
        // One stream: the compound as it was, its full requests rewritten.
        Compound c(data + head.offset, data + head.offset + head.length);
        for (const Part& p : parts)
            c.insert(c.end(), p.bytes.begin(), p.bytes.end());
        return {c};
    }
    // A stream asked for without a block here: its last block, else an empty one.
    for (const Part& p : parts)
        if (p.media && std::find(streams.begin(), streams.end(), p.media) == streams.end()) {
            streams.push_back(p.media);
            if (!m_lastBlock.count(p.media)) {
                std::array<uint8_t, 24> empty{};
                empty[0] = uint8_t(p.media >> 24), empty[1] = uint8_t(p.media >> 16), empty[2] = uint8_t(p.media >> 8),
                empty[3] = uint8_t(p.media);
                m_lastBlock[p.media] = empty;
            }
        }
    std::vector<Compound> out;
    for (size_t s = 0; s < streams.size(); ++s) {
        Compound c;
        if (s == 0 && head.type == kSr) {
            // A sender's report keeps its sender part, with the first block alone.
            c.assign(data + head.offset, data + head.offset + 28);
            c[0] = uint8_t((c[0] & 0xe0) | 1);
        } else {
            c = {0x81, kRr, 0, 0};
            Put32(c, sender);
        }
        Block block = m_lastBlock[streams[s]];
        stampLastReport(block, s < head.count, nowUs);
        c.insert(c.end(), block.begin(), block.end());
        const size_t words = c.size() / 4 - 1;
        c[2] = uint8_t(words >> 8);
        c[3] = uint8_t(words);
        for (const Part& p : parts)
            if (p.media ? p.media == streams[s] : s == 0)
                c.insert(c.end(), p.bytes.begin(), p.bytes.end());
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace kortc::webrtc
