#pragma once

// The receiver's RTCP as the SFU reads it. The SFU takes a compound report
// for the stream of its first report block alone: the other streams'
// reception reports never reach them (so their retransmission buffers
// never start), and every retransmission request in it is looked up among
// that one stream's packets. A compound that reports on several streams,
// or asks for packets or a key frame of a stream it does not lead with, is
// sent as one compound per stream instead: that stream's report block and
// its requests; the first also keeps everything else (descriptions,
// transport feedback) in its order. A full intra request (its media source
// 0, the streams named inside) goes as a picture loss indication on each
// stream it names: the SFU drops it as it is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace kortc::webrtc {

// The SFU takes the round trip from each block (the last sender report's
// time and the delay since). Under loss the session's regular reports come
// seconds apart (feedback going early puts them off), so a block carried
// with requests is an old one, or none: it has the stream's last sender
// report put in, with the delay as of now.
class ReportSplitter final {
public:
    using Compound = std::vector<uint8_t>;
    // The compounds to send at `nowUs` for one (unencrypted) compound report;
    // empty when it goes as it is (or is not a report this understands).
    std::vector<Compound> Split(const uint8_t* data, size_t size, int64_t nowUs);
    // A sender report on `ssrc` (its NTP time) arrived at `atUs`. Any thread.
    void SenderReport(uint32_t ssrc, uint64_t ntp, int64_t atUs);

private:
    using Block = std::array<uint8_t, 24>;
    // The last sender report's part of a block: kept unless `fresh` (this
    // report's own block) already names one.
    void stampLastReport(Block& block, bool fresh, int64_t nowUs);

    // Each stream's latest report block, for a request that comes in a
    // report without one.
    std::map<uint32_t, Block> m_lastBlock;
    struct Report {
        uint32_t middle; // the NTP time's middle 32 bits
        int64_t atUs;
    };
    std::mutex m_reportsMutex;
    std::map<uint32_t, Report> m_reports; // by ssrc
};

// The SFU measures a stream's round trip in whole milliseconds and starts
// keeping its packets for repair only once one reads 1 or more: on a link
// faster than that (one machine, a wired network) no loss was ever repaired.
// Each report block's delay since the last sender report is said `units`
// (1/65536 s) shorter, so the round trip measured is that much longer;
// blocks without a sender report's time stay as they are. In place, over
// every receiver and sender report of an (unencrypted) compound.
void LengthenRoundTrip(uint8_t* data, size_t size, uint32_t units);

// 2 ms: a round trip under a millisecond reads 2.
constexpr uint32_t kSfuRoundTripFloor = 131;

} // namespace kortc::webrtc
