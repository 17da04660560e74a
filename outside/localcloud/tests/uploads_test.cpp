// Uploads through the real cloud program: a package's Base64 text goes to
// a file of the store as it arrives (the cloud's peak size barely moves for
// 64 MiB), its few fields are kept as a request's, and an upload cut, badly
// encoded or not stored leaves nothing in the store.

#include "homecloud.h"
#include "rawsocket.h"

#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "localcloud/localcloudscript.h"
#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
constexpr long long kMiB = 1024 * 1024;

std::string Answer(int fd, int waitMs)
{
    std::string out;
    char buf[4096];
    while (out.find("\r\n\r\n") == std::string::npos || out.find('}') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Files in a folder of the store, with their sizes summed; 0 files when it is not there.
std::pair<int, long long> FilesIn(const std::string& folder)
{
    std::pair<int, long long> out{0, 0};
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        ++out.first;
        out.second += static_cast<long long>(e.file_size(ec));
    }
    return out;
}

template <typename Check>
bool Within(std::chrono::seconds limit, Check check)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class CloudUploads : public ::testing::Test {
protected:
    void SetUp() override { m_cloud.start(); }
    void TearDown() override { m_cloud.stop(); }

    // Opens a log upload of the machine's own uploader (no token, on the
    // loopback listener) announcing `length` bytes and sends the body's head.
    int open(long long length, const std::string& head)
    {
        const int fd = ConnectLoopback(m_cloud.port(), 10);
        if (fd < 0)
            return -1;
        const std::string request = "POST /meeting/uploadLogFile HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: application/json\r\nContent-Length: " +
                                    std::to_string(length) + "\r\n\r\n" + head;
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // Sends `blocks` MiB of "YWJj" ("abc" in Base64); false when the cloud stopped taking them.
    static bool sendText(int fd, long long blocks)
    {
        std::string block;
        while (block.size() < static_cast<size_t>(kMiB))
            block += "YWJj";
        for (long long i = 0; i < blocks; ++i)
            if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(block.size()))
                return false;
        return true;
    }
    std::pair<int, long long> incoming() const { return FilesIn(m_cloud.folder() + "/incoming"); }

    km::test::TempHome m_home;
    HomeCloud m_cloud;
};

TEST_F(CloudUploads, A64MiBPackageGoesToTheStoreAsItArrivesAndTheCloudStaysSmall)
{
    const std::string head = "{\"public\":{\"app_env\":2},\"name\":\"big.zip\",\"content\":\"";
    const std::string tail = "\"}";
    constexpr long long kBlocks = 63; // 63 MiB of text, 47.25 MiB once decoded
    const long long length = static_cast<long long>(head.size() + tail.size()) + kBlocks * kMiB;
    m_cloud.resetPeak(); // the peak starts again from what the cloud holds now
    const long long before = m_cloud.vmBytes("VmHWM");
    ASSERT_GT(before, 0);
    const int fd = open(length, head);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendText(fd, kBlocks));
    ASSERT_EQ(::send(fd, tail.data(), tail.size(), MSG_NOSIGNAL), static_cast<ssize_t>(tail.size()));
    const std::string answer = Answer(fd, 30000);
    ::close(fd);
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 300);
    EXPECT_NE(answer.find("\"code\":0"), std::string::npos) << answer.substr(0, 300);
    const long long rise = m_cloud.vmBytes("VmHWM") - before;
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(rise, 16 * kMiB) << "the cloud's peak grew by " << rise / kMiB << " MiB for the upload";
#endif

    // Stored whole, as it was sent.
    std::ifstream stored(m_cloud.folder() + "/uploads/local/big.zip", std::ios::binary);
    ASSERT_TRUE(stored.good());
    std::string piece(3 * 4096, '\0');
    long long size = 0;
    bool same = true;
    while (stored.read(&piece[0], static_cast<std::streamsize>(piece.size())) || stored.gcount() > 0) {
        const auto n = static_cast<size_t>(stored.gcount());
        for (size_t i = 0; i < n && same; ++i)
            same = piece[i] == "abc"[(static_cast<size_t>(size) + i) % 3];
        size += static_cast<long long>(n);
    }
    EXPECT_EQ(size, kBlocks * kMiB / 4 * 3);
    EXPECT_TRUE(same) << "the stored package differs from the one sent";
    EXPECT_EQ(incoming().first, 0) << "a received file was left beside the placed one";

    // The request's fields are kept as any request's; the text is not.
    localcloud::LocalCloudScript script;
    const auto seen = script.requests("/meeting/uploadLogFile");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["body"]["public"]["app_env"].asInt(), 2);
    EXPECT_EQ(seen[0]["body"]["name"].asString(), "big.zip");
    EXPECT_FALSE(seen[0]["body"].isMember("content"));
}

TEST_F(CloudUploads, AnUploadCutBadlyEncodedOrNotJsonLeavesNothing)
{
    struct Case {
        const char* name;
        std::string head;     // the body's start
        long long blocks;     // MiB of Base64 text after it
        std::string tail;     // its end; empty: the connection is cut instead
        const char* answered; // what the answer holds ("" for a cut)
    };
    const Case cases[] = {
        {"cut halfway", "{\"name\":\"cut.zip\",\"content\":\"", 8, "", ""},
        {"not Base64", "{\"name\":\"bad.zip\",\"content\":\"", 2, "!!\"}", "\"code\":100001"},
        {"text after the object", "{\"name\":\"after.zip\",\"content\":\"", 2, "\"} {", "\"code\":1003"},
        {"the text twice", "{\"name\":\"twice.zip\",\"content\":\"YWJj\",\"content\":\"", 2, "\"}", "\"code\":100001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long long text = c.blocks * kMiB;
        // A cut body announces far more than it sends.
        const long long length = static_cast<long long>(c.head.size() + c.tail.size()) + text + (c.tail.empty() ? 32 * kMiB : 0);
        const int fd = open(length, c.head);
        ASSERT_GE(fd, 0);
        sendText(fd, c.blocks);
        if (c.tail.empty()) {
            // The text is in the store while it arrives...
            EXPECT_TRUE(Within(std::chrono::seconds(20), [&] { return incoming().second > 0; }))
                << "nothing of the upload reached the store while it arrived";
            ::close(fd);
        } else {
            ::send(fd, c.tail.data(), c.tail.size(), MSG_NOSIGNAL);
            const std::string answer = Answer(fd, 30000);
            ::close(fd);
            EXPECT_NE(answer.find(c.answered), std::string::npos) << answer.substr(0, 300);
        }
        // ...and none of it once it is cut or refused.
        EXPECT_TRUE(Within(std::chrono::seconds(20), [&] { return incoming().first == 0; }))
            << incoming().first << " received files were left";
        EXPECT_EQ(FilesIn(m_cloud.folder() + "/uploads/local").first, 0) << "a package was placed";
    }
    // The cloud serves on.
    Json::Value health;
    EXPECT_EQ(localcloud::GetJson("/_health", health), 200);
}

} // namespace
