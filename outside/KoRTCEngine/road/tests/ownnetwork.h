#pragma once
// A test program's own network (as root): the process leaves the machine's
// network before any thread starts, so the cloud and its SFU it starts
// later, and the peers it runs, share the new one. nftables there polices
// what the SFU sends (its media ports) without touching anybody else.

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kortc::test {

inline int Shell(const std::string& command)
{
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The table and chain the SFU's sending is policed by.
constexpr const char* kSfuFilter = "inet kmsfu out";

// True when the process is in a network of its own: loopback, a veth pair
// with addresses of its own (the SFU offers no loopback candidates), and
// the links' own ports kept out of the SFU's media range (20000-40000), so
// a filter on that range's source ports is the SFU's sending alone.
inline bool TakeOwnNetwork()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0)
        return false;
    return Shell("ip link set lo up && ip link add kdl0 type veth peer name kdl1"
                 " && ip addr add 10.217.0.1/24 dev kdl0 && ip addr add 10.217.0.2/24 dev kdl1"
                 " && ip link set kdl0 up && ip link set kdl1 up"
                 " && sysctl -qw net.ipv4.ip_local_port_range='45000 60999'"
                 " && nft add table inet kmsfu"
                 " && nft 'add chain inet kmsfu out { type filter hook output priority 0 ; }'"
                 " && nft 'add chain inet kmsfu in { type filter hook input priority 0 ; }'")
        == 0;
}

// Every UDP packet coming in dropped (a blackout of the media), or none.
inline bool DropIncomingUdp(bool on)
{
    return Shell(on ? "nft add rule inet kmsfu in meta l4proto udp drop" : "nft flush chain inet kmsfu in") == 0;
}

// What the SFU sends goes through `rule` (nftables' words after the port
// match, e.g. "limit rate over 60 kbytes/second drop", no quote in it);
// empty: untouched.
inline bool PoliceSfu(const std::string& rule)
{
    if (Shell(std::string("nft flush chain ") + kSfuFilter) != 0)
        return false;
    // One quoted word: the rule's comparisons are no shell redirections.
    return rule.empty() || Shell(std::string("nft add rule ") + kSfuFilter + " 'udp sport 20000-40000 " + rule + "'") == 0;
}

// The packets the chain's counters counted, in all.
inline long long PolicedPackets()
{
    FILE* out = ::popen((std::string("nft list chain ") + kSfuFilter + " 2>/dev/null").c_str(), "r");
    if (!out)
        return -1;
    long long total = 0;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        const std::string text = line;
        const size_t at = text.find("counter packets ");
        if (at != std::string::npos)
            total += std::atoll(text.c_str() + at + 16);
    }
    ::pclose(out);
    return total;
}

} // namespace kortc::test
