/*
 * Drives the public download calls against a scripted cloud on this machine, and against raw
 * sockets where a server has to stall halfway. Results arrive on the library's threads, so the
 * sinks lock their state and the tests poll with a time limit before they check codes and files.
 * The library is one object for the whole process, so a test that closes it must open it again.
 */
#include <HttpDownload/httpdownload.h>

#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <thread>
#include <map>
#include <mutex>

namespace {

using namespace Util::HttpDownload;

// Keeps a list of codes per id instead of the last one, so a second result for the same download
// would show.
class Sink final : public CHttpDownloadEvent {
public:
    void OnHttpDownResult(const uint64_t& id, const int& code) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_codes[id].push_back(code);
    }
    // Returns a copy, so a test can walk through it while library threads still add results.
    std::map<uint64_t, std::vector<int>> codes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes;
    }

private:
    std::mutex m_mutex;
    std::map<uint64_t, std::vector<int>> m_codes;
};

// Widens byte by byte, which is right for ASCII only; the URLs and paths here are expected to be
// that.
std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // Created here and not as a plain member, so that the server is already running. Being
        // declared after the server, it is also destroyed before it.
        m_script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(m_script->ok());
        m_base = "http://127.0.0.1:" + std::to_string(m_script->port());
    }
    km::test::TempHome m_home;
    km::test::TempDir m_dir;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
    std::string m_base;
};

TEST_F(HttpDownloadTest, OneResultPerDownloadAndOnlyCompleteFiles)
{
    ASSERT_TRUE(m_script->putFile("face.png", "picture bytes"));
    // Occupies the target of the 404 case, to show that a failed download leaves an earlier file
    // alone.
    km::test::writeFile(m_dir.file("old.png"), "previous");
    Sink sink;
    struct Case {
        std::string url;
        std::string target;
        int code;
    };
    // One case for each way to end: a direct loopback URL, a board host rewritten to the local
    // cloud, an HTTP error passed on as its status, and a connection that fails. The last expects
    // port 1 to have no listener and gives 1000 without a retry, as it is not a cloud URL.
    const Case cases[] = {
        {m_base + "/files/face.png", "ok.png", 0},
        {"https://wbapi.komeeting.com/files/face.png", "viaboard.png", 0}, // a board host is the local cloud
        {m_base + "/files/missing.png", "old.png", 404},
        {"http://127.0.0.1:1/none", "none.png", static_cast<int>(kDownloadTransportFailure)},
    };
    // Downloads run side by side and may finish in any order, so the id leads back to the case.
    // The pointers stay valid because the array outlives the map.
    std::map<uint64_t, const Case*> byId;
    for (const auto& c : cases) {
        uint64_t id = 0;
        ASSERT_EQ(Download(DownFileTypePicture, W(c.url).c_str(), W(m_dir.file(c.target)).c_str(), &sink, &id,
                           FileSaveReplace, 0, 0, nullptr),
                  0u)
            << c.url;
        byId[id] = &c;
    }
    // Counts ids, not results: the wait ends once each download has reported at least once, and
    // the loop then checks for exactly one.
    ASSERT_TRUE(km::test::waitUntil([&] { return sink.codes().size() == byId.size(); }));
    for (const auto& [id, codes] : sink.codes()) {
        const Case& c = *byId.at(id);
        ASSERT_EQ(codes.size(), 1u) << c.url;
        EXPECT_EQ(codes[0], c.code) << c.url;
        // Needs no wait, because the partial file is renamed or removed before the result is
        // delivered.
        EXPECT_FALSE(std::filesystem::exists(m_dir.file(c.target + ".part")));
    }
    EXPECT_EQ(km::test::readFile(m_dir.file("ok.png")), "picture bytes");
    EXPECT_EQ(km::test::readFile(m_dir.file("viaboard.png")), "picture bytes");
    EXPECT_EQ(km::test::readFile(m_dir.file("old.png")), "previous") << "a failure keeps the old file";
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("none.png")));
}

TEST_F(HttpDownloadTest, RefusedStartsAndStoppedDownloads)
{
    Sink sink;
    uint64_t id = 0;
    const std::wstring target = W(m_dir.file("x.png"));
    // Plain http to a host that is not loopback, then two schemes other than http and https; the
    // last shows that a loopback host does not make up for the scheme.
    for (const wchar_t* url : {L"http://example.com/a.png", L"file:///etc/passwd", L"ftp://127.0.0.1/a"})
        EXPECT_EQ(Download(DownFileTypePicture, url, target.c_str(), &sink, &id, FileSaveReplace, 0, 0, nullptr),
                  kDownloadInvalidArgument);
    // The URL would be accepted here, so the refusal comes from the empty path alone.
    EXPECT_EQ(Download(DownFileTypePicture, W(m_base + "/files/a").c_str(), L"", &sink, &id, FileSaveReplace, 0, 0,
                       nullptr),
              kDownloadInvalidArgument);

    // A server that accepts and never answers: the download hangs until stopped.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, so bind picks a free one and getsockname reads it back into addr for
    // the URL.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::atomic<bool> closedByClient{false};
    std::atomic<bool> accepted{false};
    std::thread holder([&] {
        const int client = ::accept(listener, nullptr, nullptr);
        accepted = true;
        char buf[512];
        // Reads the request and then blocks; recv returns 0 or less only when the connection ends,
        // which is how the abandoned transfer shows on this side.
        while (client >= 0 && ::recv(client, buf, sizeof buf, 0) > 0) {
        }
        closedByClient = true;
        if (client >= 0)
            ::close(client);
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/hang.png";
    ASSERT_EQ(Download(DownFileTypePicture, W(url).c_str(), target.c_str(), &sink, &id, FileSaveReplace, 0, 0, nullptr),
              0u);
    // Makes Stop meet a connected transfer and not one that has yet to begin.
    ASSERT_TRUE(km::test::waitUntil([&] { return accepted.load(); }));
    EXPECT_EQ(Stop(id), 0u);
    // No download was given this id, so Stop reports it as not found.
    EXPECT_EQ(Stop(id + 1000), 1u);
    // Stop does not wait for the connection to close: curl sees the abort flag at its next
    // progress call, so this has to be polled.
    ASSERT_TRUE(km::test::waitUntil([&] { return closedByClient.load(); })) << "the transfer was abandoned";
    holder.join();
    ::close(listener);
    // The transfer thread removes its partial file once curl has given up.
    EXPECT_TRUE(km::test::waitUntil([&] { return !std::filesystem::exists(m_dir.file("x.png.part")); }));
    // Neither the refused starts nor the stopped download may report anything; Run finds the sink
    // cleared and skips the delivery.
    EXPECT_TRUE(sink.codes().empty());
}

// A sink whose progress call waits, inside the call, until the Stop it
// races with has returned or a second has passed.
class HeldProgressSink final : public CHttpDownloadEvent {
public:
    void OnHttpDownResult(const uint64_t&, const int&) override {}
    int OnHttpDownProgress(const uint64_t&, const uint64_t&, const uint64_t&, const uint64_t&) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++calls;
        inside = true;
        changed.notify_all();
        // Only the first call is held. The wait releases the mutex, so the test can see that the
        // call is running and could set stopReturned. While Stop blocks as it should, nobody sets
        // it and the full second passes.
        if (calls == 1) {
            changed.wait_for(lock, std::chrono::seconds(1), [this] { return stopReturned; });
            stopReturnedWhileInside = stopReturned;
        }
        inside = false;
        return 0;
    }
    // Guards the fields below, which the test body reads and writes directly from its own thread.
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool inside = false;
    bool stopReturned = false;
    // Would become true only if Stop had returned during the first progress call.
    bool stopReturnedWhileInside = false;
};

TEST_F(HttpDownloadTest, StopReturnsOnlyAfterARunningProgressCallAndNoneFollows)
{
    // A server that announces 1000 bytes, sends 100 and holds the rest.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread server([listener] {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            return;
        char buf[512];
        ::recv(client, buf, sizeof buf, 0);
        // The announced length gives curl a total above 0, without which the library reports no
        // progress. With 900 bytes held back, the download cannot complete by itself.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x');
        ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
        // Keeps the connection open until the client drops it, which happens after Stop.
        while (::recv(client, buf, sizeof buf, 0) > 0) {
        }
        ::close(client);
    });
    HeldProgressSink sink;
    uint64_t id = 0;
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/part.png";
    ASSERT_EQ(Download(DownFileTypePicture, W(url).c_str(), W(m_dir.file("part.png")).c_str(), &sink, &id,
                       FileSaveReplace, 0, 0, nullptr),
              0u);
    {
        std::unique_lock<std::mutex> lock(sink.mutex);
        // Ends while the first progress call is still being held, so the Stop below overlaps with
        // it.
        ASSERT_TRUE(sink.changed.wait_for(lock, std::chrono::seconds(20), [&] { return sink.inside; }));
    }
    // Blocks until the held call has returned and the library has cleared its delivering mark,
    // about a second in all.
    EXPECT_EQ(Stop(id), 0u);
    int callsAtStop = 0;
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        sink.stopReturned = true;
        EXPECT_FALSE(sink.inside) << "Stop returned while the sink was being called";
        // Taken right after Stop; any later call to the sink would raise the count above this
        // value.
        callsAtStop = sink.calls;
        sink.changed.notify_all();
    }
    server.join();
    ::close(listener);
    // The partial file goes only after curl has returned, so from here on no progress call can
    // come and the count is final.
    EXPECT_TRUE(km::test::waitUntil([&] { return !std::filesystem::exists(m_dir.file("part.png.part")); }));
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_FALSE(sink.stopReturnedWhileInside);
    EXPECT_EQ(sink.calls, callsAtStop) << "no progress after Stop";
}

TEST_F(HttpDownloadTest, RefusedAfterExitUntilTheNextInit)
{
    ASSERT_TRUE(m_script->putFile("a.png", "a"));
    Sink sink;
    uint64_t id = 0;
    const std::wstring url = W(m_base + "/files/a.png");
    DoExit();
    // The arguments are all valid, so 1011 can only come from the closed state.
    EXPECT_EQ(Download(DownFileTypePicture, url.c_str(), W(m_dir.file("a.png")).c_str(), &sink, &id, FileSaveReplace,
                       0, 0, nullptr),
              kDownloadAfterExit);
    // Reopens the library for the download below and for tests that run later in this process.
    ASSERT_EQ(DoInit(), 1);
    ASSERT_EQ(Download(DownFileTypePicture, url.c_str(), W(m_dir.file("a.png")).c_str(), &sink, &id, FileSaveReplace,
                       0, 0, nullptr),
              0u);
    ASSERT_TRUE(km::test::waitUntil([&] { return sink.codes().count(id) == 1; }));
    EXPECT_EQ(sink.codes().at(id).front(), 0);
}

} // namespace
