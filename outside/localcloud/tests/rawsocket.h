#pragma once
// Plain sockets and process figures for the tests that feed the cloud raw
// bytes and measure what it holds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

// A TCP connection to the loopback `port`, sends timing out after
// `sendTimeoutS`; -1 when it cannot be made.
inline int ConnectLoopback(int port, int sendTimeoutS)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    timeval tv{sendTimeoutS, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

// A "Vm..." line of a process's status ("self" or a pid), in bytes; -1 when absent.
inline long long VmBytes(const std::string& process, const std::string& field)
{
    std::ifstream in("/proc/" + process + "/status");
    std::string key;
    while (in >> key) {
        if (key == field + ":") {
            long long kib = 0;
            in >> kib;
            return kib * 1024;
        }
        in.ignore(1 << 12, '\n');
    }
    return -1;
}
