// The crash service stand-in program, with this test process as its client.

#include "Mishap/crashservicemessage.h"
#include "Mishap/minidumpreader.h"
#include "crashserviceclient.h"

#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace km::crash;
using namespace km::minidump;

namespace {

// Runs the real crash_service program as a child process and talks to it over its Unix socket,
// either through CrashServiceClient or with a hand-made registration message. A test starts the
// service, registers a client with it and then asks for a dump, in that order. The dumps land in a
// temporary folder that was given to the service on its command line, and MinidumpReader reads one
// back. Tests that start a service each use their own app name, from which the socket path is
// built.
constexpr int kLimitMs = 30000; // safety net only

class CrashServiceTest : public ::testing::Test {
protected:
    // Starts the service and waits until it listens (it closes its output).
    std::unique_ptr<km::test::ChildProcess> startService(const std::string& app)
    {
        auto service = std::make_unique<km::test::ChildProcess>(km::test::binDir() + "/crash_service",
                                                                std::vector<std::string>{dumps.path(), app});
        std::string line;
        // A false return stands for end of output, which comes once the service listens. Without
        // this wait a client could try to connect before the socket exists.
        EXPECT_FALSE(service->readLine(line, kLimitMs)) << "prints nothing: " << line;
        return service;
    }

    std::vector<std::string> dumpNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dumps.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Fixture members outlive the locals of a test body, so the child process and client objects
    // are destroyed before these folders.
    km::test::TempHome home;
    km::test::TempDir dumps;
};

} // namespace

TEST_F(CrashServiceTest, WritesTheDumpItsClientAsksFor)
{
    auto service = startService("SvcTest");
    CrashServiceClient client(*crashServiceSocketPath("SvcTest"), 0x160);
    ASSERT_TRUE(client.registerWithService());
    // The answer must come from the child started here, not from some other instance.
    EXPECT_EQ(client.servicePid(), service->pid());

    ExceptionRecord record{};
    record.exceptionCode = 0xC0000094;
    record.exceptionAddress = 0x1234;
    record.numberParameters = 1;
    record.exceptionInformation[0] = 77;
    // The record is handed over as a plain integer address, so it must stay alive until
    // requestDump returns. The 0 means no context, hence the empty context expected below.
    const ExceptionPointers pointers{reinterpret_cast<uint64_t>(&record), 0};
    const auto self = static_cast<uint32_t>(gettid());
    ASSERT_TRUE(client.requestDump(&pointers, self, nullptr, kLimitMs));

    const auto names = dumpNames();
    ASSERT_EQ(names.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(names[0].rfind("KoMeeting", 0), 0u);
    MinidumpReader reader;
    ASSERT_TRUE(reader.load(dumps.file(names[0]))) << reader.error();
    EXPECT_EQ(reader.writer(), WriterKind::CrashService);
    ASSERT_TRUE(reader.exception());
    EXPECT_EQ(reader.exception()->threadId, self);
    EXPECT_EQ(reader.exception()->code, 0xC0000094u);
    EXPECT_EQ(reader.exception()->address, 0x1234u);
    EXPECT_EQ(reader.exception()->parameters[0], 77u);
    EXPECT_EQ(reader.exception()->context.dataSize, 0u) << "no context was given";
    bool listed = false;
    for (const ThreadInfo& t : reader.threads())
        listed = listed || t.threadId == self;
    EXPECT_TRUE(listed);
    EXPECT_FALSE(reader.modules().empty());

    // A second request in the same run gives a second dump.
    ASSERT_TRUE(client.requestDump(nullptr, self, nullptr, kLimitMs));
    EXPECT_EQ(dumpNames().size(), 2u);
}

TEST_F(CrashServiceTest, DumpFailureIsReportedNotPretended)
{
    auto service = startService("SvcFail");
    CrashServiceClient client(*crashServiceSocketPath("SvcFail"), 0x120);
    ASSERT_TRUE(client.registerWithService());
    // Done after registration, so that only the writing of the dump can fail and not the
    // connection.
    fs::remove_all(dumps.path()); // nowhere to write
    EXPECT_FALSE(client.requestDump(nullptr, static_cast<uint32_t>(gettid()), nullptr, kLimitMs));
    fs::create_directories(dumps.path());
}

TEST_F(CrashServiceTest, RefusesARequestForAnotherProcess)
{
    auto service = startService("SvcForged");
    const std::string path = *crashServiceSocketPath("SvcForged");
    // SOCK_SEQPACKET keeps message boundaries, so one send arrives as one whole registration
    // message.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    CrashServiceMessage request;
    request.tag = kRegistrationRequest;
    request.processId = static_cast<uint32_t>(service->pid()); // not us
    request.threadIdAddress = 0x1000;
    request.exceptionPointersAddress = 0x2000;
    const auto bytes = encodeMessage(request);
    // With MSG_NOSIGNAL a closed peer gives an error here instead of a SIGPIPE that would end the
    // test program.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    pollfd pfd{fd, POLLIN, 0};
    // poll also returns 1 when the peer hangs up, so the recv below tells a close (0) from an
    // answer (a positive count).
    ASSERT_EQ(poll(&pfd, 1, kLimitMs), 1);
    std::array<uint8_t, kMessageSize> answer{};
    EXPECT_EQ(recv(fd, answer.data(), answer.size(), 0), 0) << "closed without a response";
    close(fd);

    // The service keeps serving honest clients.
    CrashServiceClient client(path, 0x120);
    EXPECT_TRUE(client.registerWithService());
}

TEST_F(CrashServiceTest, SecondInstanceLeavesTheFirstServing)
{
    auto first = startService("SvcTwice");
    km::test::ChildProcess second(km::test::binDir() + "/crash_service", {dumps.path(), "SvcTwice"});
    // Finding the name already served is a normal exit with status 0, not an error.
    EXPECT_EQ(second.wait(kLimitMs), 0);
    CrashServiceClient client(*crashServiceSocketPath("SvcTwice"), 0x120);
    ASSERT_TRUE(client.registerWithService());
    EXPECT_EQ(client.servicePid(), first->pid());
}

TEST_F(CrashServiceTest, StaleSocketFileIsReplaced)
{
    const std::string path = *crashServiceSocketPath("SvcStale");
    {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        // bind creates the socket file, and closing the descriptor does not remove it.
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd); // the file stays, nobody listens
    }
    auto service = startService("SvcStale");
    CrashServiceClient client(path, 0x120);
    EXPECT_TRUE(client.registerWithService());
}

TEST_F(CrashServiceTest, MissingArgumentsAreRefused)
{
    km::test::ChildProcess service(km::test::binDir() + "/crash_service", {dumps.path()});
    // Only the dump folder is passed and the app name is left out, which ends the program with
    // status 2.
    EXPECT_EQ(service.wait(kLimitMs), 2);
}
