// The crash handler's side of the crash-service exchange, against a scripted
// service running on a thread of the test.

#include "crashserviceclient.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace km::crash;

namespace {

// One scripted service: accepts one client, reads its request, answers with
// the response the test shapes, and reads the acknowledgement.
class FakeService {
public:
    // What a test can bend in the exchange. The defaults make a well-formed response, so serve({})
    // is the good case and a failing case changes just the part it is about.
    struct Script {
        std::function<void(CrashServiceMessage&)> shapeResponse = [](CrashServiceMessage&) {};
        // From 0 to 3: run() copies this many ints out of a three-element array into a control
        // buffer sized for three. With 0 no control message is attached at all.
        int descriptors = 3;     // how many descriptors go with the response
        // Bytes sent from the start of the encoded message, so it may shorten the message but not
        // exceed it.
        size_t responseSize = kMessageSize;
    };

    // The socket is listening before the constructor returns, so a client may connect before the
    // thread reaches accept4; the connection waits in the backlog. EXPECT is used because ASSERT
    // returns from its function, which a constructor does not allow.
    explicit FakeService(const std::string& path) : m_path(path)
    {
        // SOCK_SEQPACKET keeps message boundaries: one recv yields one message, and a short
        // message shows up as a short count instead of being joined with the next.
        m_listen = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        EXPECT_EQ(bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(m_listen, 4), 0);
        requestFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        int alive[2];
        // The pipe is a sign of life. The client receives the read end, which reports a hangup
        // once the write end held here is closed.
        EXPECT_EQ(pipe2(alive, O_CLOEXEC), 0);
        aliveRead = alive[0];
        aliveWrite = alive[1];
    }

    // The thread uses the descriptors, so it is joined before they are closed. The unlink lets the
    // next FakeService bind the same path, which the looping tests rely on; bind fails while the
    // socket file exists.
    ~FakeService()
    {
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_listen, requestFd, doneFd, aliveRead, aliveWrite})
            if (fd >= 0)
                close(fd);
        unlink(m_path.c_str());
    }

    // The script is captured by value, so a temporary will do. Assigning to a thread that is still
    // joinable terminates the process, so join() must come before a second serve().
    void serve(Script script)
    {
        m_thread = std::thread([this, script] { run(script); });
    }
    // Call this before reading request or ack: they are plain fields written by the thread, and
    // the join is what orders those writes before the test's reads.
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    CrashServiceMessage request;
    CrashServiceMessage ack;
    std::atomic<bool> gotAck{false};
    // These descriptors stay owned by this object. SCM_RIGHTS gives the client duplicates of the
    // same open objects, so a test can still signal through them after run() has ended.
    int requestFd = -1;
    int doneFd = -1;
    int aliveRead = -1;
    int aliveWrite = -1;

private:
    void run(const Script& script)
    {
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::array<uint8_t, kMessageSize> bytes{};
        // A request of any other size leaves request at its defaults, and the response is sent all
        // the same.
        if (recv(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(kMessageSize))
            request = decodeMessage(bytes);
        CrashServiceMessage response;
        response.tag = kRegistrationResponse;
        // Client and service share one process here, so this is the true pid of the peer. The "pid
        // of another process" case replaces it with 1 and expects a refusal.
        response.processId = static_cast<uint32_t>(getpid());
        response.dumpRequestHandle = 100;
        response.dumpDoneHandle = 101;
        response.serverAliveHandle = 102;
        script.shapeResponse(response);
        const auto out = encodeMessage(response);
        // With descriptors set to 2, the request and done events are sent and the alive end is
        // left out.
        const int fds[3] = {requestFd, doneFd, aliveRead};
        iovec iov{const_cast<uint8_t*>(out.data()), script.responseSize};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        if (script.descriptors > 0) {
            msg.msg_control = control;
            // CMSG_SPACE counts trailing padding and CMSG_LEN does not. For three ints on 64-bit
            // Linux that is 32 bytes of buffer against a cmsg_len of 28.
            msg.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<size_t>(script.descriptors));
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<size_t>(script.descriptors));
            std::memcpy(CMSG_DATA(c), fds, sizeof(int) * static_cast<size_t>(script.descriptors));
        }
        // MSG_NOSIGNAL turns a client that has already hung up into an error return; SIGPIPE would
        // end the test program.
        sendmsg(fd, &msg, MSG_NOSIGNAL);
        pollfd pfd{fd, POLLIN, 0};
        // A hangup also makes poll return 1, but recv then yields 0, so gotAck stays false without
        // waiting out the 5 seconds.
        if (poll(&pfd, 1, 5000) == 1 && recv(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(kMessageSize)) {
            ack = decodeMessage(bytes);
            gotAck = true;
        }
        close(fd);
    }

    std::string m_path;
    int m_listen = -1;
    std::thread m_thread;
};

// Going through process_vm_readv makes a bad address a failed expectation with a zero result,
// where a plain dereference would crash the test. T must be trivially copyable.
template <typename T>
T readOwn(uint64_t address)
{
    T value{};
    iovec local{&value, sizeof value};
    iovec remote{reinterpret_cast<void*>(address), sizeof value};
    EXPECT_EQ(process_vm_readv(getpid(), &local, 1, &remote, 1, 0), static_cast<ssize_t>(sizeof value));
    return value;
}

class ServiceClientTest : public ::testing::Test {
protected:
    km::test::TempHome home;
    // Declared after home because members are initialised in order: the temporary home exists
    // before the path is computed.
    std::string path = *crashServiceSocketPath("ClientTest");
};

} // namespace

TEST_F(ServiceClientTest, RegistersAndHandsItsFieldsToTheService)
{
    FakeService service(path);
    service.serve({});
    CrashServiceClient client(path, 0x160);
    ASSERT_TRUE(client.registerWithService());
    service.join();

    EXPECT_EQ(service.request.tag, kRegistrationRequest);
    EXPECT_EQ(service.request.processId, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(service.request.dumpKind, 0x160u);
    EXPECT_NE(service.request.threadIdAddress, 0u);
    EXPECT_NE(service.request.exceptionPointersAddress, 0u);
    EXPECT_NE(service.request.assertionAddress, 0u);
    EXPECT_EQ(service.request.customInfoAddress, 0u);
    EXPECT_EQ(service.request.customInfoCount, 0u);
    EXPECT_EQ(service.request.dumpRequestHandle, 0u);
    ASSERT_TRUE(service.gotAck);
    // Comparing encoded bytes checks that every field but the tag still has its default.
    EXPECT_EQ(encodeMessage(service.ack), encodeMessage(CrashServiceMessage{kRegistrationAck}));
    EXPECT_TRUE(client.isRegistered());
    EXPECT_EQ(client.servicePid(), getpid());

    // A dump request: the service finds the thread id and the exception
    // record through the registered addresses, and answers "written".
    const uint32_t code = 0xC0000005;
    const ExceptionPointers pointers{reinterpret_cast<uint64_t>(&code), 0};
    // requestDump blocks until it is answered, so the answer has to come from another thread.
    std::thread serviceSide([&] {
        pollfd pfd{service.requestFd, POLLIN, 0};
        ASSERT_EQ(poll(&pfd, 1, 10000), 1);
        uint64_t count = 0;
        ASSERT_EQ(read(service.requestFd, &count, 8), 8);
        EXPECT_EQ(readOwn<uint32_t>(service.request.threadIdAddress), 777u);
        // Three hops: the registered address holds a pointer, that pointer leads to the
        // ExceptionPointers, and its exceptionRecord leads to code.
        const auto pointersAddress = readOwn<uint64_t>(service.request.exceptionPointersAddress);
        const auto seen = readOwn<ExceptionPointers>(pointersAddress);
        EXPECT_EQ(readOwn<uint32_t>(seen.exceptionRecord), 0xC0000005u);
        EXPECT_EQ(readOwn<uint32_t>(service.request.assertionAddress), 0u) << "assertion record zeroed";
        const uint64_t written = kDumpWritten;
        ASSERT_EQ(write(service.doneFd, &written, 8), 8);
    });
    EXPECT_TRUE(client.requestDump(&pointers, 777, nullptr, 10000));
    serviceSide.join();
}

TEST_F(ServiceClientTest, DumpRequestOutcomes)
{
    const struct {
        const char* what;
        std::function<void(FakeService&)> serviceAction;
        // Rows that end on an event get 10000 ms; rows that can only end by timeout get 50 ms to
        // keep the test quick.
        int waitMs;
        bool staleDone = false;
    } cases[] = {
        {"service reports failure",
         [](FakeService& s) {
             const uint64_t failed = kDumpFailed;
             EXPECT_EQ(write(s.doneFd, &failed, 8), 8);
         },
         10000},
        {"service ends",
         [](FakeService& s) {
             close(s.aliveWrite);
             // Marks the descriptor as closed so that the destructor does not close the same
             // number again.
             s.aliveWrite = -1;
         },
         10000},
        {"service never answers", [](FakeService&) {}, 50},
        {"stale done event is reset first", [](FakeService&) {}, 50, true},
    };
    for (const auto& c : cases) {
        FakeService service(path);
        service.serve({});
        CrashServiceClient client(path, 0x120);
        ASSERT_TRUE(client.registerWithService()) << c.what;
        service.join();
        if (c.staleDone) {
            const uint64_t written = kDumpWritten; // left over from nothing we asked for
            // Signalled before the request. If requestDump did not clear it, it would take this
            // kDumpWritten as its own answer and return true.
            ASSERT_EQ(write(service.doneFd, &written, 8), 8);
        }
        // The service acts once the request has arrived, as the real one does.
        std::thread serviceSide([&] {
            pollfd pfd{service.requestFd, POLLIN, 0};
            if (poll(&pfd, 1, 10000) == 1)
                c.serviceAction(service);
        });
        EXPECT_FALSE(client.requestDump(nullptr, 1, nullptr, c.waitMs)) << c.what;
        // The lambda refers to service and c, so it must finish before this iteration's objects go
        // away.
        serviceSide.join();
    }
}

TEST_F(ServiceClientTest, MalformedResponsesAreRefused)
{
    const struct {
        const char* what;
        FakeService::Script script;
    } cases[] = {
        {"wrong tag", {[](CrashServiceMessage& m) { m.tag = kRegistrationAck; }}},
        {"service pid 0", {[](CrashServiceMessage& m) { m.processId = 0; }}},
        {"pid of another process", {[](CrashServiceMessage& m) { m.processId = 1; }}},
        {"no request handle", {[](CrashServiceMessage& m) { m.dumpRequestHandle = 0; }}},
        {"no done handle", {[](CrashServiceMessage& m) { m.dumpDoneHandle = 0; }}},
        {"no alive handle", {[](CrashServiceMessage& m) { m.serverAliveHandle = 0; }}},
        {"two descriptors", {[](CrashServiceMessage&) {}, 2}},
        {"no descriptors", {[](CrashServiceMessage&) {}, 0}},
        {"short message", {[](CrashServiceMessage&) {}, 3, 40}},
    };
    for (const auto& c : cases) {
        FakeService service(path);
        service.serve(c.script);
        CrashServiceClient client(path, 0x120);
        EXPECT_FALSE(client.registerWithService()) << c.what;
        EXPECT_FALSE(client.isRegistered()) << c.what;
        // A refused registration must leave nothing behind that a later dump request could use.
        EXPECT_FALSE(client.requestDump(nullptr, 1, nullptr, 10)) << c.what;
        service.join();
        EXPECT_FALSE(service.gotAck) << c.what << ": no acknowledgement after a bad response";
    }
}

TEST_F(ServiceClientTest, NoServiceFailsAtOnce)
{
    // No FakeService is created, so nothing listens on the path and the connection attempt has to
    // fail without waiting.
    CrashServiceClient client(path, 0x120);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.registerWithService());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    CrashServiceClient empty("", 0x120);
    EXPECT_FALSE(empty.registerWithService());
}
