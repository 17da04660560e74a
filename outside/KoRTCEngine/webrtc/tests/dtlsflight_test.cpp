/*
 * Checks which datagrams SentTwice picks out, by a table of datagrams and the answer expected for
 * each. Two genuine hellos come from OpenSSL through ClientHello, other DTLS records are built by
 * Record, and the RTP and STUN packets are written out by hand. The loop passes each row's bytes
 * and size to SentTwice, and a null pointer is tried last. Nothing touches a socket.
 */
#include "KoRTCWebRtc/dtlsflight.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <string>
#include <vector>

namespace {

using kortc::webrtc::SentTwice;

// The first flight OpenSSL's client sends, over memory: a DTLS one for the
// link's handshake, or a TLS one (a stream's, never a link's datagram).
std::vector<uint8_t> ClientHello(const SSL_METHOD* method)
{
    std::vector<uint8_t> out;
    SSL_CTX* ctx = SSL_CTX_new(method);
    if (!ctx)
        return out;
    SSL* ssl = SSL_new(ctx);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* wire = BIO_new(BIO_s_mem());
    if (ssl && in && wire) {
        // Clearing both pointers keeps the frees below from releasing the BIOs a second time; if
        // SSL_new failed, they are still set and get freed there.
        SSL_set_bio(ssl, in, wire); // the connection owns both from here
        in = wire = nullptr;
        SSL_set_connect_state(ssl);
        SSL_do_handshake(ssl); // wants to read the answer: the hello is written
        BIO* written = SSL_get_wbio(ssl);
        char* data = nullptr;
        // The pointer leads into the BIO's own buffer, so the bytes are copied out before SSL_free
        // releases it.
        const long size = BIO_get_mem_data(written, &data);
        if (size > 0)
            out.assign(data, data + size);
    }
    BIO_free(in);
    BIO_free(wire);
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return out;
}

// A record header (13 bytes) and `body` bytes.
std::vector<uint8_t> Record(uint8_t type, uint8_t major, uint8_t minor, uint16_t epoch, size_t body)
{
    // Type, version, two bytes of epoch, six of sequence number (7 here), two of length, high byte
    // first: a body of 48 ends the header in 0x00 0x30 and gives 61 bytes in all.
    std::vector<uint8_t> r = {type, major, minor, uint8_t(epoch >> 8), uint8_t(epoch), 0, 0, 0, 0, 0, 7,
                              uint8_t(body >> 8), uint8_t(body)};
    r.resize(r.size() + body, 0x5a);
    return r;
}

TEST(DtlsFlight, HandshakeRecordsGoTwiceAndNothingElse)
{
    const std::vector<uint8_t> hello = ClientHello(DTLS_client_method());
    // The cut copies below rely on this: one drops the last byte, another takes the first 12.
    ASSERT_GT(hello.size(), 13u) << "OpenSSL wrote no client hello";
    // Its record type is 22 as well, so only the version bytes tell it from a DTLS handshake
    // record.
    const std::vector<uint8_t> tlsHello = ClientHello(TLS_client_method());
    ASSERT_GT(tlsHello.size(), 5u);
    std::vector<uint8_t> truncated = hello;
    truncated.resize(truncated.size() - 1); // its length says more than came
    const std::vector<uint8_t> rtp = {0x80, 0x60, 0x12, 0x34, 0, 0, 0, 1, 0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4};
    const std::vector<uint8_t> stun = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xa4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Bodies from Record are 0x5a filler, so those rows turn on header and length alone.
    const struct {
        const char* what;
        std::vector<uint8_t> datagram;
        bool twice;
    } cases[] = {
        {"OpenSSL's client hello", hello, true},
        {"change of cipher spec, DTLS 1.0", Record(20, 0xfe, 0xff, 0, 1), true},
        {"a handshake message of the second epoch (finished)", Record(22, 0xfe, 0xfd, 1, 48), true},
        {"application data", Record(23, 0xfe, 0xfd, 1, 100), false},
        {"an alert (close notify)", Record(21, 0xfe, 0xfd, 1, 26), false},
        {"OpenSSL's TLS client hello", tlsHello, false},
        {"a handshake record whose length overruns the datagram", truncated, false},
        {"a handshake record with nothing in it", Record(22, 0xfe, 0xfd, 0, 0), false},
        {"a bare record header's start", std::vector<uint8_t>(hello.begin(), hello.begin() + 12), false},
        {"RTP", rtp, false},
        {"a STUN binding request", stun, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SentTwice(c.datagram.data(), c.datagram.size()), c.twice);
    }
    // A null pointer must give false even when the size claims 20 bytes.
    EXPECT_FALSE(SentTwice(nullptr, 20));
}

} // namespace
