// New connections of one peer off this machine come at a pace: a burst at
// once, then the bucket's rate, per address and per IPv6 /64; other peers
// and this machine's own are not held back, and the table of peers stays
// bounded without letting a peer past its pace.

#include "cloudnet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using localcloud::ConnectionGate;

int Admitted(ConnectionGate& gate, const std::string& peer, int tries, bool loopback = false)
{
    int n = 0;
    for (int i = 0; i < tries; ++i)
        n += gate.arrives(peer, loopback) ? 1 : 0;
    return n;
}

TEST(ConnectionArrivals, APeerGetsABurstThenTheRateAndOthersKeepTheirOwn)
{
    long long nowMs = 1000000;
    ConnectionGate gate(ConnectionGate::kMaxConnections, {}, [&] { return nowMs; });
    constexpr int kBurst = ConnectionGate::kArrivalBurst;
    struct Case {
        const char* what;
        const char* peer;
        bool loopback;
        int admitted; // of kBurst + 50 at once
    };
    const Case cases[] = {
        {"an IPv4 address", "10.1.0.2", false, kBurst},
        {"another IPv4 address", "10.1.0.3", false, kBurst},
        {"one IPv6 /64", "2001:db8:1:2::1", false, kBurst},
        {"another address of that /64", "2001:db8:1:2::77", false, 0},
        {"another /64", "2001:db8:1:3::1", false, kBurst},
        {"this machine", "127.0.0.1", true, kBurst + 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Admitted(gate, c.peer, kBurst + 50, c.loopback), c.admitted) << c.what;
    // A second gives back the rate, no more; a long pause the burst, no more.
    nowMs += 1000;
    EXPECT_EQ(Admitted(gate, "10.1.0.2", 200), ConnectionGate::kArrivalsPerSecond);
    nowMs += 3600 * 1000;
    EXPECT_EQ(Admitted(gate, "10.1.0.2", kBurst + 50), kBurst);
}

TEST(ConnectionArrivals, ATableFullOfPeersNeverLetsOnePastItsPace)
{
    long long nowMs = 1000000;
    ConnectionGate gate(ConnectionGate::kMaxConnections, {}, [&] { return nowMs; });
    // A peer spends its burst, then a sweep of addresses fills the table.
    EXPECT_EQ(Admitted(gate, "10.2.0.1", ConnectionGate::kArrivalBurst + 1), ConnectionGate::kArrivalBurst);
    for (size_t i = 0; i < ConnectionGate::kArrivalPeers + 10; ++i)
        gate.arrives("10.3." + std::to_string(i / 250 % 250) + "." + std::to_string(i % 250) + "." +
                         std::to_string(i / 62500),
                     false);
    EXPECT_FALSE(gate.arrives("10.2.0.1", false)) << "the spent peer was forgotten under the sweep";
    // Newcomers past the table still get in (sharing buckets), at a pace too.
    EXPECT_GT(Admitted(gate, "10.4.0.1", 10), 0);
}

} // namespace
