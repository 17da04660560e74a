#pragma once

// The receiver's RTCP as the SFU reads it. The SFU takes a compound report
// for the stream of its first report block alone: the other streams'
// reception reports never reach them (so their retransmission buffers
// never start), and every retransmission request in it is looked up among
// that one stream's packets. A compound that reports on several streams,
// or asks for packets of a stream it does not lead with, is sent as one
// compound per stream instead: that stream's report block and its
// requests; the first also keeps everything else (descriptions, key-frame
// requests, transport feedback) in its order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kortc::webrtc {

class ReportSplitter final {
public:
    using Compound = std::vector<uint8_t>;
    // The compounds to send for one (unencrypted) compound report; empty
    // when it goes as it is (or is not a report this understands).
    std::vector<Compound> Split(const uint8_t* data, size_t size);

private:
    // Each stream's latest report block, for a request that comes in a
    // report without one.
    std::map<uint32_t, std::array<uint8_t, 24>> m_lastBlock;
};

} // namespace kortc::webrtc
