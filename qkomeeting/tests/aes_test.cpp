// The AES class as the client uses it (one class, exported by the middle
// layer): the client's edge cases of encryption and padding removal.

#include <komeetingdll/qaesencryption.h>

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The plain text is exactly one 16-byte block, so ZERO padding adds nothing: the cipher can be
// compared with the published vector as it is, and decrypting gives the plain text back without
// any padding to remove.
TEST(ClientAes, Fips197AppendixCThroughTheClientCalls)
{
    const QByteArray plain = Hex("00112233445566778899aabbccddeeff");
    const struct {
        int level;
        const char* key;
        const char* cipher;
    } cases[] = {
        {QAESEncryption::AES_128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {QAESEncryption::AES_192, "000102030405060708090a0b0c0d0e0f1011121314151617",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {QAESEncryption::AES_256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
        {5, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"}, // unknown level: AES-128
    };
    for (const auto& c : cases) {
        QAESEncryption aes(c.level, QAESEncryption::ECB, QAESEncryption::ZERO);
        EXPECT_EQ(aes.encrypt(plain, Hex(c.key)).toHex(), QByteArray(c.cipher)) << c.level;
        EXPECT_EQ(aes.decrypt(Hex(c.cipher), Hex(c.key)), plain) << c.level;
    }
}

TEST(ClientAes, PaddingRoundTripsAndIvRules)
{
    const QByteArray key = Hex("000102030405060708090a0b0c0d0e0f");
    const QByteArray text = "0123456789abcdef";
    QAESEncryption pkcs(QAESEncryption::AES_128, QAESEncryption::ECB, QAESEncryption::PKCS7);
    const QByteArray cipher = pkcs.encrypt(text, key);
    // PKCS7 pads even a text that fills its block: 16 bytes of text get 16 more, so the last byte
    // can always be read as a count.
    ASSERT_EQ(cipher.size(), 32);
    const QByteArray plain = pkcs.decrypt(cipher, key);
    // decrypt leaves the padding in place, here sixteen bytes of value 16; callers strip it in a
    // separate step with removePadding.
    EXPECT_EQ(plain, text + QByteArray(16, '\x10'));
    EXPECT_EQ(QAESEncryption::removePadding(plain, QAESEncryption::PKCS7), text);

    QAESEncryption iso(QAESEncryption::AES_128, QAESEncryption::ECB, QAESEncryption::ISO);
    // ISO, unlike PKCS7, adds no block to a text that already ends on a block boundary, so 16
    // bytes stay 16.
    EXPECT_EQ(iso.encrypt(text, key).size(), 16);

    QAESEncryption cbc(QAESEncryption::AES_128, QAESEncryption::CBC, QAESEncryption::PKCS7);
    // An IV of 15 bytes is one short of the block, and CBC answers with an empty result; a caller
    // has to read empty output as failure.
    EXPECT_TRUE(cbc.encrypt(text, key, QByteArray(15, 'i')).isEmpty());
    EXPECT_EQ(pkcs.encrypt(text, key, QByteArray(15, 'i')), cipher); // ECB ignores the IV
}

TEST(ClientAes, RemovePaddingTable)
{
    // Padding that does not fit its scheme leaves the input whole. Two zero bytes vanish under
    // ZERO but stay under ISO, which needs its 0x80 marker before them; padding value 7 keeps the
    // final 0x01 that PKCS7 would strip. Inputs containing zero bytes pass an explicit length,
    // because QByteArray's plain string constructor stops at the first one.
    const struct {
        QByteArray in;
        int padding;
        QByteArray out;
    } cases[] = {
        {QByteArray("ab\0\0", 4), QAESEncryption::ZERO, "ab"},
        {QByteArray("\0\0", 2), QAESEncryption::ZERO, ""},
        {QByteArray("abc\x02\x02"), QAESEncryption::PKCS7, "abc"},
        {QByteArray("abc\x09"), QAESEncryption::PKCS7, "abc\x09"},       // claims more than there is
        {QByteArray("abc\x80"), QAESEncryption::PKCS7, "abc\x80"},       // negative count
        {QByteArray("abc\0", 4), QAESEncryption::PKCS7, QByteArray("abc\0", 4)},
        {QByteArray("ab\x80\0\0", 5), QAESEncryption::ISO, "ab"},
        {QByteArray("ab\x7f\0", 4), QAESEncryption::ISO, QByteArray("ab\x7f\0", 4)},
        {QByteArray("\0\0", 2), QAESEncryption::ISO, QByteArray("\0\0", 2)},
        {QByteArray("abc\x01"), 7, "abc\x01"},
        {QByteArray(), QAESEncryption::PKCS7, QByteArray()},
    };
    // The message prints the input in hex because it may hold zero and unprintable bytes.
    for (const auto& c : cases)
        EXPECT_EQ(QAESEncryption::removePadding(c.in, c.padding), c.out) << c.padding << " " << c.in.toHex().data();
}

} // namespace
