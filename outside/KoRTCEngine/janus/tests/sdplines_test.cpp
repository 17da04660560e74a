// The SFU's host as the links gather on it, and an SDP's mids in order.

#include "KoRTCJanus/sdplines.h"

#include <gtest/gtest.h>

namespace {

using kortc::janus::HostOf;
using kortc::janus::Mids;

TEST(SdpLines, HostOfTakesTheHostOutOfTheSfusAddress)
{
    // IPv6 hosts lose their brackets but keep the zone's %25 undecoded. An address without a
    // scheme still gives its host, and one without a host gives an empty string.
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"ws://127.0.0.1:8188/janus", "127.0.0.1"},
        {"ws://sfu.example:8188", "sfu.example"},
        {"wss://sfu.example/janus", "sfu.example"},
        {"ws://[::1]:8188/janus", "::1"},
        {"ws://[fe80::1%25eth0]/", "fe80::1%25eth0"},
        {"10.0.0.2:9000/x", "10.0.0.2"},
        {"", ""},
        {"ws://", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostOf(c.url), c.host) << c.url;
}

TEST(SdpLines, MidsComeInTheOrderOfTheMediaLines)
{
    // The extmap line holds "a=mid:" in its middle, which must not count as a mid. The last two
    // lines end in a bare newline, so both line endings are covered.
    const std::string sdp = "v=0\r\n"
                            "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                            "a=mid:video0\r\n"
                            "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                            "a=mid:1\r\n"
                            "a=extmap:1 urn:x a=mid:not-one\r\n"
                            "m=video 9 UDP/TLS/RTP/SAVPF 96\n"
                            "a=mid:2\n";
    EXPECT_EQ(Mids(sdp), (std::vector<std::string>{"video0", "1", "2"}));
    EXPECT_TRUE(Mids("v=0\r\n").empty());
}

} // namespace
