/*
 * Drives the request library against a local cloud server started for each test, plus a TLS server
 * with a self-signed certificate. The fixture starts the server, seeds a board session and
 * restarts the library with a 1000 ms timeout. Tests inject failures or delays by path, submit
 * requests through a RecordingSink or the helper, and poll until results arrive, because they come
 * on worker threads. What a callback writes to must outlive it, which RecordingSink ensures by
 * removing itself when destroyed.
 */
#include <HttpsCom/httpsrequest.h>

#include <localcloud/localcloudserver.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Util::HttpsRequest::IHttpsRequestSink;
using Util::HttpsRequest::ST_HttpsReqInfo;

// The latest result for one key; success stays -1 until a result is written, and count shows a
// second delivery.
struct Result {
    std::wstring request;
    std::wstring response;
    bool hasResponse = false;
    int success = -1;
    int count = 0;
};

class RecordingSink final : public IHttpsRequestSink {
public:
    // Waits out a callback still running, so the map and mutex below are not destroyed under it.
    ~RecordingSink() override { Util::HttpsRequest::RemoveSink(this, 1); }
    void OnHttpsReqResult(const unsigned int& key, const wchar_t* reqText, const wchar_t* respText,
                          const int& success) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Result& r = m_results[key];
        r.request = reqText ? reqText : L"";
        // Null and empty responses are kept apart, since null is how the library reports that no
        // body came.
        r.hasResponse = respText != nullptr;
        r.response = respText ? respText : L"";
        r.success = success;
        ++r.count;
    }
    std::map<unsigned, Result> results()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }
    // Counts distinct keys, not deliveries: two results for one key still count as one.
    bool waitFor(size_t n)
    {
        return km::test::waitUntil([&] { return results().size() >= n; });
    }

private:
    std::mutex m_mutex;
    std::map<unsigned, Result> m_results;
};

// method_code 2 selects GET; body_code 7 adds no Content-Type, as only 3 does.
ST_HttpsReqInfo Get(const std::wstring& url)
{
    ST_HttpsReqInfo info;
    info.URL = url;
    info.method_code = 2;
    info.body_code = 7;
    return info;
}

// Any method_code but 2 is sent as POST, and body_code 3 adds the JSON header. The library turns
// Token into a bearer header for cloud requests.
ST_HttpsReqInfo Post(const std::wstring& url, const std::wstring& body)
{
    ST_HttpsReqInfo info;
    info.URL = url;
    info.body = body;
    info.method_code = 1;
    info.body_code = 3;
    // A board session the fixture seeds: scripts answer only admitted callers.
    info.headers["Token"] = "httpscom-session";
    return info;
}

class HttpsComTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(m_script->ok());
        Json::Value session;
        session["user_id"] = "httpscom-user";
        ASSERT_TRUE(m_script->put("boardtoken", "httpscom-session", session));
        ::setenv("KM_HTTPSCOM_TIMEOUT_MS", "1000", 1);
        // The timeout is read when the library starts, so it must be closed first: DoInit on an
        // open library would keep the old value.
        Util::HttpsRequest::DoExit();
        ASSERT_EQ(Util::HttpsRequest::DoInit(), 1);
    }
    void TearDown() override
    {
        Util::HttpsRequest::DoExit();
        ::unsetenv("KM_HTTPSCOM_TIMEOUT_MS");
    }

    km::test::TempHome m_home;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
};

TEST_F(HttpsComTest, OneResultPerRequestForSuccessFailureAndTimeOut)
{
    Json::Value fails;
    fails["path"] = "/v1/fails";
    fails["fail"] = true;
    fails["times"] = -1;
    ASSERT_TRUE(m_script->inject(fails));
    Json::Value slow;
    slow["path"] = "/v1/slow";
    // Twice the 1000 ms client timeout, so the request ends with no answer.
    slow["delayMs"] = 2000;
    slow["times"] = -1;
    ASSERT_TRUE(m_script->inject(slow));

    RecordingSink sink;
    struct Case {
        ST_HttpsReqInfo info;
        int success;
        bool answered;
    };
    // The board service's public host is served by the local cloud.
    const Case cases[] = {
        {Get(L"https://wbapi.komeeting.com/_health"), 1, true},
        {Post(L"https://wbapi.komeeting.com/v1/fails", L"{\"a\":1}"), 0, true},
        {Post(L"https://wbapi.komeeting.com/v1/slow", L"{}"), 0, false},
        {Get(L"http://127.0.0.1:1/nothing-listens"), 0, false},
    };
    // Results may arrive in another order than the requests were made, so they are matched by key.
    // The pointers lead into cases, which must stay in place.
    std::map<unsigned, const Case*> byKey;
    for (const auto& c : cases) {
        unsigned key = 0;
        ASSERT_NE(Util::HttpsRequest::Request(key, &sink, c.info), 0);
        ASSERT_NE(key, 0u);
        ASSERT_EQ(byKey.count(key), 0u) << "keys are unique";
        byKey[key] = &c;
    }
    ASSERT_TRUE(sink.waitFor(byKey.size()));
    const auto results = sink.results();
    for (const auto& [key, r] : results) {
        ASSERT_EQ(byKey.count(key), 1u);
        const Case& c = *byKey[key];
        SCOPED_TRACE(std::string(c.info.URL.begin(), c.info.URL.end()));
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.request, c.info.body);
        if (c.success) {
            EXPECT_NE(r.response.find(L"localcloud"), std::wstring::npos);
        }
        if (!c.answered) {
            EXPECT_FALSE(r.hasResponse);
        }
    }
    // The board host's request reached the cloud with its body.
    auto seen = m_script->requests("/v1/fails");
    // Exactly one: a failed status is not retried, only a refused connection is.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["body"]["a"].asInt(), 1);
}

TEST_F(HttpsComTest, NothingReachesARemovedSink)
{
    Json::Value slow;
    slow["path"] = "/v1/slow";
    // Leaves time to remove the sink in flight, yet lies below the 1000 ms timeout, so the answer
    // would otherwise be delivered as a success.
    slow["delayMs"] = 150;
    slow["times"] = -1;
    ASSERT_TRUE(m_script->inject(slow));
    auto removed = std::make_unique<RecordingSink>();
    RecordingSink kept;
    unsigned first = 0, second = 0;
    ASSERT_NE(Util::HttpsRequest::Request(first, removed.get(), Post(L"https://wbapi.komeeting.com/v1/slow", L"{}")), 0);
    // Removed while its request is in flight (the cloud holds the answer).
    ASSERT_TRUE(km::test::waitUntil([&] { return m_script->requests("/v1/slow").size() == 1; }));
    Util::HttpsRequest::RemoveSink(removed.get(), 1);
    // Sent later with the same delay, so by the time its result arrives the first answer has
    // normally come and been dropped.
    ASSERT_NE(Util::HttpsRequest::Request(second, &kept, Post(L"https://wbapi.komeeting.com/v1/slow", L"{}")), 0);
    ASSERT_TRUE(kept.waitFor(1));
    EXPECT_TRUE(removed->results().empty());
    ASSERT_TRUE(km::test::waitUntil([&] { return m_script->requests("/v1/slow").size() == 2; }));
    // A sink that is freed right after removal stays safe.
    removed.reset();
}

TEST_F(HttpsComTest, RefusedAddressesAreNotAccepted)
{
    RecordingSink sink;
    const wchar_t* refused[] = {
        L"http://example.com/v1/account/guest", // plain http beyond loopback
        L"http://10.0.0.1/x",
        L"ftp://127.0.0.1/x",
        L"file:///etc/passwd",
        L"not a url",
        L"",
    };
    for (const wchar_t* url : refused) {
        unsigned key = 77;
        EXPECT_EQ(Util::HttpsRequest::Request(key, &sink, Get(url)), 0) << std::wstring(url).size();
        EXPECT_EQ(key, 77u) << "a refused request writes no key";
    }
    unsigned key = 0;
    // This URL is acceptable on its own, so it is the null sink that causes the refusal.
    EXPECT_EQ(Util::HttpsRequest::Request(key, nullptr, Get(L"http://127.0.0.1:1/")), 0);
    EXPECT_TRUE(sink.results().empty());
}

// A request starts the library by itself only before the first start; after DoExit it is turned
// down until DoInit.
TEST_F(HttpsComTest, RefusedAfterExitUntilTheNextInit)
{
    RecordingSink sink;
    Util::HttpsRequest::DoExit();
    unsigned key = 0;
    EXPECT_EQ(Util::HttpsRequest::Request(key, &sink, Get(L"https://wbapi.komeeting.com/_health")), 0);
    ASSERT_EQ(Util::HttpsRequest::DoInit(), 1);
    EXPECT_NE(Util::HttpsRequest::Request(key, &sink, Get(L"https://wbapi.komeeting.com/_health")), 0);
    ASSERT_TRUE(sink.waitFor(1));
    EXPECT_EQ(sink.results().begin()->second.success, 1);
}

TEST_F(HttpsComTest, HelperHandsTheResultToItsCallback)
{
    Util::HttpsRequest::CHttpRequestHelper helper;
    std::atomic<int> calls{0};
    std::atomic<int> ok{-1};
    helper.SetCallBack([&](const wchar_t*, const wchar_t* resp, const int& success) {
        // Set before calls is raised: the test waits on calls and then reads ok.
        ok = success && resp != nullptr;
        ++calls;
    });
    ASSERT_NE(helper.Request(Get(L"https://wbapi.komeeting.com/_health")), 0);
    ASSERT_TRUE(km::test::waitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(ok.load(), 1);
}

// A TLS server on loopback with a self-signed certificate: the handshake must
// fail on the client's side, so no answer is ever read.
class SelfSignedServer {
public:
    // Builds the certificate in memory, listens on a free port and serves a single connection on
    // its own thread. The port is known before the constructor returns, so a client can connect at
    // once.
    SelfSignedServer()
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from now for 3600 seconds, so expiry is not what makes the client refuse it.
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer equals subject and the key signs its own certificate, so no known authority
        // vouches for it.
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_ctx, cert);
        SSL_CTX_use_PrivateKey(m_ctx, key);
        X509_free(cert);
        EVP_PKEY_free(key);
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which lets the system choose a free one; getsockname then reads it
        // back.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 4);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            SSL* ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, client);
            if (SSL_accept(ssl) == 1) {
                m_handshakes = 1;
                const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                SSL_write(ssl, answer, sizeof answer - 1);
            } else {
                m_handshakes = 0;
            }
            SSL_free(ssl);
            ::close(client);
        });
    }
    // Shutting the socket down wakes a thread still waiting in accept, so join can return; the
    // context goes last because that thread uses it.
    ~SelfSignedServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
        SSL_CTX_free(m_ctx);
    }
    int port() const { return m_port; }
    int handshakes() const { return m_handshakes; }

private:
    SSL_CTX* m_ctx = nullptr;
    int m_fd = -1;
    int m_port = 0;
    // -1 until the handshake ends, then 1 for completed or 0 for failed.
    std::atomic<int> m_handshakes{-1};
    std::thread m_thread;
};

TEST_F(HttpsComTest, UntrustedCertificateIsRefused)
{
    SelfSignedServer server;
    RecordingSink sink;
    unsigned key = 0;
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    ASSERT_NE(Util::HttpsRequest::Request(key, &sink, Get(std::wstring(url.begin(), url.end()))), 0);
    ASSERT_TRUE(sink.waitFor(1));
    const Result r = sink.results().at(key);
    EXPECT_EQ(r.success, 0);
    EXPECT_FALSE(r.hasResponse);
    // The client can report its failure before the server thread has recorded its own, so wait
    // until the value leaves -1.
    ASSERT_TRUE(km::test::waitUntil([&] { return server.handshakes() >= 0; }));
    EXPECT_EQ(server.handshakes(), 0);
}

} // namespace
