/*
 * Registers this process with a crash service over a Unix SOCK_SEQPACKET socket, and later asks it
 * for dumps without using that socket again. Registration sends the addresses of three members,
 * takes three descriptors from the response, acknowledges, and closes the socket. A dump request
 * fills those members, writes to one descriptor and polls the other two for the result or the
 * service's end. Since the service holds raw addresses, the object must stay in place from
 * registration to the last request.
 */
#include "crashserviceclient.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace km::crash {

namespace {

void setTimeouts(int fd, int ms)
{
    // Splits the milliseconds: 1500 becomes 1 s and 500000 microseconds.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

int64_t nowMs()
{
    timespec ts{};
    // Monotonic, so setting the system clock cannot stretch or cut a wait; clock_gettime may also
    // be called from a signal handler, where requestDump runs.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// One connection attempt. 1: connected, 0: busy (worth another try), -1: no.
int connectOnce(int fd, const sockaddr_un& address)
{
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return 1;
        if (errno == EINTR)
            continue;
        // A full backlog keeps a blocking connect waiting until the send
        // time-out; the service is then busy rather than absent.
        return errno == EAGAIN || errno == ETIMEDOUT ? 0 : -1;
    }
}

} // namespace

CrashServiceClient::CrashServiceClient(std::string socketPath, uint32_t dumpKind)
    : m_socketPath(std::move(socketPath)), m_dumpKind(dumpKind)
{
}

CrashServiceClient::~CrashServiceClient()
{
    closeDescriptors();
}

void CrashServiceClient::closeDescriptors()
{
    // Resetting to -1 makes a second call harmless and lets requestDump refuse once the
    // descriptors are gone.
    for (int* fd : {&m_requestFd, &m_doneFd, &m_aliveFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    m_servicePid = 0;
}

bool CrashServiceClient::registerWithService(int connectWaitMs)
{
    // Registering again drops whatever an earlier registration left, so a failed attempt ends up
    // unregistered.
    closeDescriptors();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= keeps a byte for the terminator that the copy below includes; with Linux's 108-byte
    // sun_path the longest path is 107 characters.
    if (m_socketPath.empty() || m_socketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);

    int fd = -1;
    // Only a busy result goes round again, each time on a new socket; any other failure returns at
    // once. The time-out applies to each attempt, so at 2000 ms two busy attempts take about 4 s.
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        setTimeouts(fd, connectWaitMs);
        const int r = connectOnce(fd, address);
        if (r != 1) {
            close(fd);
            fd = -1;
            if (r < 0)
                return false;
        }
    }
    if (fd < 0)
        return false;

    bool ok = false;
    int received[3] = {-1, -1, -1};
    // Runs once; each break jumps to the shared clean-up below with ok still false.
    do {
        // Only a service of our own user may learn where our crash data lives.
        ucred peer{};
        socklen_t peerLength = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != getuid())
            break;

        CrashServiceMessage request;
        request.tag = kRegistrationRequest;
        request.processId = static_cast<uint32_t>(getpid());
        request.dumpKind = m_dumpKind;
        request.threadIdAddress = reinterpret_cast<uint64_t>(&m_threadId);
        request.exceptionPointersAddress = reinterpret_cast<uint64_t>(&m_exceptionPointers);
        request.assertionAddress = reinterpret_cast<uint64_t>(&m_assertion);
        const auto requestBytes = encodeMessage(request);
        // SOCK_SEQPACKET keeps message boundaries, so a message is one send. MSG_NOSIGNAL turns a
        // closed peer into an error instead of a SIGPIPE that could end the process.
        if (send(fd, requestBytes.data(), requestBytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kMessageSize))
            break;

        std::array<uint8_t, kMessageSize> responseBytes{};
        iovec iov{responseBytes.data(), responseBytes.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof received)];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
        int fdCount = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const auto* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
            for (size_t i = 0; i < count; ++i) {
                int value;
                std::memcpy(&value, fds + i, sizeof value);
                // CMSG_SPACE rounds up: on 64-bit, three descriptors (12 bytes) get 16 bytes of
                // room, so a fourth can arrive. It is closed here, as it would otherwise stay open
                // for good.
                if (fdCount < 3)
                    received[fdCount++] = value;
                else
                    close(value);
            }
        }
        if (n != static_cast<ssize_t>(kMessageSize) || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || fdCount != 3)
            break;
        const CrashServiceMessage response = decodeMessage(responseBytes);
        // The process id in the message must match the one the kernel reported for the peer, since
        // it is the one given ptrace leave below. The handle values are only tested for being
        // non-zero.
        if (response.tag != kRegistrationResponse || response.processId == 0 || !response.dumpRequestHandle
            || !response.dumpDoneHandle || !response.serverAliveHandle
            || response.processId != static_cast<uint32_t>(peer.pid))
            break;

        CrashServiceMessage ack;
        ack.tag = kRegistrationAck;
        const auto ackBytes = encodeMessage(ack);
        if (send(fd, ackBytes.data(), ackBytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kMessageSize))
            break;

        // The handles on the wire are the service's; ours are the descriptors
        // that came with the response, in the same order.
        m_requestFd = received[0];
        m_doneFd = received[1];
        m_aliveFd = received[2];
        // Ownership has moved to the members; without this the clean-up loop would close the
        // descriptors just stored.
        received[0] = received[1] = received[2] = -1;
        // Non-blocking, so that requestDump can read the done event until it is empty without
        // hanging.
        fcntl(m_doneFd, F_SETFL, fcntl(m_doneFd, F_GETFL) | O_NONBLOCK);
        m_servicePid = static_cast<pid_t>(response.processId);
        // Where ptrace is restricted to ancestors, the service (our child)
        // needs leave to read our memory. Without such a restriction this fails
        // harmlessly.
        prctl(PR_SET_PTRACER, static_cast<unsigned long>(m_servicePid), 0, 0, 0);
        ok = true;
    } while (false);

    for (int r : received) {
        if (r >= 0)
            close(r);
    }
    // The socket is closed on success too; from here on m_aliveFd tells whether the service still
    // runs.
    close(fd);
    return ok;
}

bool CrashServiceClient::requestDump(const ExceptionPointers* pointers, uint32_t threadId,
                                     const CrashAssertionRecord* assertion, int waitMs)
{
    if (m_requestFd < 0)
        return false;
    // The members are filled before the write to m_requestFd, because the service may read them as
    // soon as that write wakes it.
    m_threadId = threadId;
    m_exceptionPointers = pointers;
    if (assertion)
        std::memcpy(&m_assertion, assertion, sizeof m_assertion);
    else
        std::memset(&m_assertion, 0, sizeof m_assertion);

    uint64_t value = 0;
    // A request that timed out may have been answered late; left in place, that answer would be
    // taken for this request's.
    while (read(m_doneFd, &value, sizeof value) > 0) {
    } // reset the done event
    const uint64_t one = 1;
    if (write(m_requestFd, &one, sizeof one) != static_cast<ssize_t>(sizeof one))
        return false;

    // The deadline is fixed once, so interruptions do not lengthen the wait: of 15000 ms, a signal
    // after 4000 leaves 11000 for the next poll.
    const int64_t deadline = nowMs() + waitMs;
    for (;;) {
        const int64_t left = deadline - nowMs();
        if (left <= 0)
            return false;
        pollfd fds[2] = {{m_doneFd, POLLIN, 0}, {m_aliveFd, POLLIN, 0}};
        const int r = poll(fds, 2, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        // The done event wins when both are ready, as the first of two waits.
        if (fds[0].revents & POLLIN) {
            // A done event with any value but kDumpWritten counts as failure. If the read brings
            // no value, the loop polls again within the same deadline.
            if (read(m_doneFd, &value, sizeof value) == static_cast<ssize_t>(sizeof value))
                return value == kDumpWritten;
            continue;
        }
        // Any flag counts, as poll reports POLLHUP and POLLERR without being asked.
        if (fds[1].revents)
            return false; // the service is gone
        // An error flag without POLLIN would make poll return at once, spinning until the
        // deadline.
        if (fds[0].revents)
            return false;
    }
}

} // namespace km::crash
