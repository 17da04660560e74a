#include "crashservice.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace km::crash {

namespace {

sockaddr_un socketAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool readRemote(pid_t pid, uint64_t address, void* out, size_t size)
{
    if (!address)
        return false;
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

int64_t nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

CrashService::CrashService(std::string dumpFolder, std::string appName)
    : m_dumpFolder(std::move(dumpFolder)), m_appName(std::move(appName))
{
}

CrashService::~CrashService()
{
    for (Client& client : m_clients)
        closeClient(client);
    if (m_listenFd >= 0) {
        close(m_listenFd);
        unlink(m_socketPath.c_str());
    }
    for (int fd : {m_aliveRead, m_aliveWrite}) {
        if (fd >= 0)
            close(fd);
    }
}

CrashService::ListenResult CrashService::listen()
{
    const auto path = crashServiceSocketPath(m_appName);
    if (!path)
        return ListenResult::Failed;
    const sockaddr_un address = socketAddress(*path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return ListenResult::Failed;
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            if (::listen(fd, 16) != 0) {
                close(fd);
                return ListenResult::Failed;
            }
            m_listenFd = fd;
            m_socketPath = *path;
            break;
        }
        close(fd);
        if (errno != EADDRINUSE)
            return ListenResult::Failed;
        // A live service already answers there; a stale socket file is replaced.
        const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        const bool live = probe >= 0
            && connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0)
            close(probe);
        if (live)
            return ListenResult::AlreadyRunning;
        unlink(path->c_str());
    }
    if (m_listenFd < 0)
        return ListenResult::Failed;
    int alive[2];
    if (pipe2(alive, O_CLOEXEC) != 0)
        return ListenResult::Failed;
    m_aliveRead = alive[0];
    m_aliveWrite = alive[1];
    return ListenResult::Listening;
}

bool CrashService::registerClient(int fd, Client& client)
{
    ucred peer{};
    socklen_t peerLength = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != getuid())
        return false;
    timeval tv{kExchangeWaitMs / 1000, (kExchangeWaitMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    std::array<uint8_t, kMessageSize> bytes{};
    if (recv(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(kMessageSize))
        return false;
    const CrashServiceMessage request = decodeMessage(bytes);
    // The process id is the peer's own, so a client cannot have another
    // process dumped.
    if (request.tag != kRegistrationRequest || request.processId != static_cast<uint32_t>(peer.pid)
        || !request.threadIdAddress || !request.exceptionPointersAddress)
        return false;

    client.pid = peer.pid;
    client.dumpKind = request.dumpKind;
    client.threadIdAddress = request.threadIdAddress;
    client.exceptionPointersAddress = request.exceptionPointersAddress;
    client.requestFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    client.doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    client.pidFd = static_cast<int>(syscall(SYS_pidfd_open, peer.pid, 0));
    if (client.requestFd < 0 || client.doneFd < 0)
        return false;

    CrashServiceMessage response;
    response.tag = kRegistrationResponse;
    response.processId = static_cast<uint32_t>(getpid());
    response.dumpRequestHandle = static_cast<uint64_t>(client.requestFd);
    response.dumpDoneHandle = static_cast<uint64_t>(client.doneFd);
    response.serverAliveHandle = static_cast<uint64_t>(m_aliveRead);
    const auto responseBytes = encodeMessage(response);
    const int fds[3] = {client.requestFd, client.doneFd, m_aliveRead};
    iovec iov{const_cast<uint8_t*>(responseBytes.data()), responseBytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof fds);
    std::memcpy(CMSG_DATA(c), fds, sizeof fds);
    if (sendmsg(fd, &msg, MSG_NOSIGNAL) != static_cast<ssize_t>(kMessageSize))
        return false;

    if (recv(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(kMessageSize))
        return false;
    return decodeMessage(bytes).tag == kRegistrationAck;
}

void CrashService::acceptClient()
{
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    Client client;
    const bool ok = registerClient(fd, client);
    close(fd);
    if (!ok) {
        closeClient(client);
        return;
    }
    m_clients.push_back(client);
    m_everRegistered = true;
}

bool CrashService::writeDump(const Client& client)
{
    uint32_t threadId = 0;
    uint64_t pointersAddress = 0;
    ExceptionPointers pointers{};
    minidump::ExceptionRecord record{};
    static uint8_t context[minidump::amd64::kContextSize];
    if (!readRemote(client.pid, client.threadIdAddress, &threadId, sizeof threadId)
        || !readRemote(client.pid, client.exceptionPointersAddress, &pointersAddress, sizeof pointersAddress))
        return false;
    minidump::CrashDescription crash;
    crash.threadId = threadId;
    crash.dumpKind = client.dumpKind;
    if (pointersAddress) {
        if (!readRemote(client.pid, pointersAddress, &pointers, sizeof pointers)
            || !readRemote(client.pid, pointers.exceptionRecord, &record, sizeof record))
            return false;
        crash.exception = &record;
        if (pointers.contextRecord && readRemote(client.pid, pointers.contextRecord, context, sizeof context))
            crash.context = context;
    }

    // The same name pattern as the crash handler's own dumps, with the time
    // of the crash.
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    DumpPathBuilder builder;
    if (!builder.set(m_dumpFolder.c_str(), local))
        return false;
    char path[DumpPathBuilder::kMaxPath];
    uint32_t first = 0;
    uint32_t random = 0;
    if (getrandom(&first, sizeof first, 0) != static_cast<ssize_t>(sizeof first)
        || getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        first = random = static_cast<uint32_t>(now);
    random |= 1;
    const int fd = builder.createDumpFile(first, random, path);
    if (fd < 0)
        return false;
    const bool ok = m_writer.write(fd, client.pid, crash, minidump::WriterKind::CrashService,
                                   static_cast<uint32_t>(now));
    close(fd);
    if (!ok)
        unlink(path);
    return ok;
}

void CrashService::serveDumpRequest(Client& client)
{
    uint64_t count = 0;
    if (read(client.requestFd, &count, sizeof count) != static_cast<ssize_t>(sizeof count))
        return;
    const uint64_t outcome = writeDump(client) ? kDumpWritten : kDumpFailed;
    if (write(client.doneFd, &outcome, sizeof outcome) != static_cast<ssize_t>(sizeof outcome))
        return;
}

void CrashService::closeClient(Client& client)
{
    for (int* fd : {&client.requestFd, &client.doneFd, &client.pidFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

int CrashService::run()
{
    const int64_t started = nowMs();
    for (;;) {
        if (m_everRegistered && m_clients.empty())
            return 0;
        if (!m_everRegistered && nowMs() - started >= kIdleLimitMs)
            return 0;

        std::vector<pollfd> fds;
        fds.push_back({m_listenFd, POLLIN, 0});
        for (const Client& client : m_clients) {
            fds.push_back({client.requestFd, POLLIN, 0});
            fds.push_back({client.pidFd, POLLIN, 0}); // -1 is skipped by poll
        }
        // Without a process descriptor a client's end is noticed by polling.
        const int r = poll(fds.data(), fds.size(), 1000);
        if (r < 0 && errno != EINTR)
            return 1;

        for (size_t i = 0; i < m_clients.size(); ++i) {
            if (fds[1 + 2 * i].revents & POLLIN)
                serveDumpRequest(m_clients[i]);
        }
        for (size_t i = m_clients.size(); i-- > 0;) {
            Client& client = m_clients[i];
            const bool ended = client.pidFd >= 0 ? (fds[2 + 2 * i].revents & POLLIN) != 0
                                                  : (kill(client.pid, 0) != 0 && errno == ESRCH);
            if (ended) {
                closeClient(client);
                m_clients.erase(m_clients.begin() + static_cast<long>(i));
            }
        }
        if (fds[0].revents & POLLIN)
            acceptClient();
    }
}

} // namespace km::crash
