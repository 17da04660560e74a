#pragma once
// Hosts in network namespaces of their own, each behind a shaped wire onto
// one shared bridge: veth -> the host's bridge -> tap A -> vde_switch ->
// wirefilter (delay, jitter, bandwidth) -> tap B -> the shared bridge, and
// an nftables table in each namespace for loss and blackouts. Root only.
// Everything is torn down by the destructor, also after a failed set-up, and
// on SIGINT, SIGTERM, SIGHUP or SIGQUIT. A lab's folder records what it made
// and who made it; a lab being set up first sweeps what labs of processes
// now gone left behind (a test ended by a time-out's SIGKILL).

#include <map>
#include <string>
#include <vector>

namespace km::test {

class NetLab final {
public:
    struct Options {
        std::string hosts = "ab";      // one letter a host
        std::string prefix = "kl";     // of the namespaces and links (short: interface names)
        int subnet = 212;              // 10.<subnet>.<per process>.<n>
        int firstAddress = 2;          // the first host's last byte, the next one more
        // wirefilter's options per host ("-d 20+5"), for hosts without one `wire`.
        std::map<char, std::string> shape;
        std::string wire;
        bool management = false;       // a management socket per wire, for shape()
    };
    explicit NetLab(Options options);
    ~NetLab();
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    bool setUp(std::string* why);
    void tearDown();

    std::string ns(char host) const;
    std::string address(char host) const;
    std::string folder() const { return m_dir; }

    // A command to a host's wire filter while it runs (its management
    // socket), e.g. "bandwidth LR125000" (LR: out of the namespace, RL: in);
    // true once it answers success.
    bool shape(char host, const std::string& command);
    // Incoming packets of the namespace dropped at random (percent), all of
    // them (100), or none (0).
    bool dropIncoming(char host, int percent);

    // Removes what labs of processes that have ended left behind; how many.
    static int SweepLeftovers();

private:
    Options m_options;
    std::string m_tag, m_subnet, m_dir;
    int m_slot = -1;
};

// The calling thread (and the threads it starts) in a namespace of its
// name, then back: only that thread moves, not the rest of the process.
class InNamespace final {
public:
    explicit InNamespace(const std::string& name);
    ~InNamespace();
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    bool ok() const { return m_ok; }

private:
    int m_home = -1;
    bool m_ok = false;
};

} // namespace km::test
