/*
 * Encrypts and decrypts byte arrays with AES in ECB, CBC, CFB or OFB mode. The static calls build
 * a temporary object and run encrypt or decrypt, which check the mode and IV, expand the key once
 * and then chain 16-byte blocks through cipherBlock or invCipherBlock. Encryption pads first;
 * decryption leaves the padding in place, to be taken off by RemovePadding or stripPadding. Bad
 * arguments give an empty array.
 */
#include "komeetingdll/qaesencryption.h"

#include <cstdint>

namespace {

const uint8_t kSbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16};

uint8_t g_invSbox[256];
// Inverts kSbox once during static initialisation: the box maps 0 to 0x63, so entry 0x63 here
// becomes 0. The flag exists to run the lambda.
const bool g_invSboxReady = [] {
    for (int i = 0; i < 256; ++i)
        g_invSbox[kSbox[i]] = uint8_t(i);
    return true;
}();

// Indexed by i / m_keyWords in keyExpansion, which starts at 1, so entry 0 is not read. AES-128
// reaches furthest, to entry 10 at word 40.
const uint8_t kRcon[15] = {0x8d, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36, 0x6c, 0xd8, 0xab, 0x4d};

// Doubles a byte in AES's finite field; a bit shifted out at the top is folded back with 0x1b. So
// 0x57 gives 0xae, and 0x80 gives 0x1b.
uint8_t Xtime(uint8_t x)
{
    return uint8_t((x << 1) ^ (((x >> 7) & 1) * 0x1b));
}

// Shift-and-add multiplication with XOR as the addition: for y = 3 it combines x and its double,
// so 0x57 gives 0x57 ^ 0xae = 0xf9.
uint8_t Mul(uint8_t x, uint8_t y)
{
    uint8_t r = 0;
    while (y) {
        if (y & 1)
            r ^= x;
        x = Xtime(x);
        y >>= 1;
    }
    return r;
}

// The result is as long as the shorter input, which lets CFB and OFB cut the key stream to a
// partial last block.
QByteArray XorBytes(const QByteArray& a, const QByteArray& b)
{
    const int n = qMin(a.size(), b.size());
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = char(a[i] ^ b[i]);
    return out;
}

void AddRoundKey(uint8_t* s, const uint8_t* w, int round)
{
    for (int i = 0; i < 16; ++i)
        s[i] ^= w[round * 16 + i];
}

void SubBytes(uint8_t* s, const uint8_t* box)
{
    for (int i = 0; i < 16; ++i)
        s[i] = box[s[i]];
}

// The state is column-major: byte r + 4c is row r, column c.
void ShiftRows(uint8_t* s, bool inverse)
{
    // Collected in a copy, since writing in place would overwrite bytes that later columns still
    // have to read.
    uint8_t t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Row r rotates left by r columns, or right for the inverse. The + 4 keeps the left
            // operand of % from going negative: r = 3, c = 1 gives 2, not -2.
            const int from = inverse ? (c - r + 4) % 4 : (c + r) % 4;
            t[r + 4 * c] = s[r + 4 * from];
        }
    for (int i = 0; i < 16; ++i)
        s[i] = t[i];
}

void MixColumns(uint8_t* s, bool inverse)
{
    for (int c = 0; c < 4; ++c) {
        uint8_t* col = s + 4 * c;
        // All four old values are saved first, because each new byte of the column depends on all
        // of them.
        const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        if (!inverse) {
            col[0] = uint8_t(Mul(a0, 2) ^ Mul(a1, 3) ^ a2 ^ a3);
            col[1] = uint8_t(a0 ^ Mul(a1, 2) ^ Mul(a2, 3) ^ a3);
            col[2] = uint8_t(a0 ^ a1 ^ Mul(a2, 2) ^ Mul(a3, 3));
            col[3] = uint8_t(Mul(a0, 3) ^ a1 ^ a2 ^ Mul(a3, 2));
        } else {
            // These factors form the inverse of the 2, 3, 1, 1 matrix above, so applying both
            // restores the column.
            col[0] = uint8_t(Mul(a0, 14) ^ Mul(a1, 11) ^ Mul(a2, 13) ^ Mul(a3, 9));
            col[1] = uint8_t(Mul(a0, 9) ^ Mul(a1, 14) ^ Mul(a2, 11) ^ Mul(a3, 13));
            col[2] = uint8_t(Mul(a0, 13) ^ Mul(a1, 9) ^ Mul(a2, 14) ^ Mul(a3, 11));
            col[3] = uint8_t(Mul(a0, 11) ^ Mul(a1, 13) ^ Mul(a2, 9) ^ Mul(a3, 14));
        }
    }
}

} // namespace

// An unknown key size falls back to AES-128, but an unknown mode is only stored here and makes
// encrypt and decrypt return an empty array.
QAESEncryption::QAESEncryption(int keySize, int mode, int padding)
    : m_mode(mode)
    , m_padding(padding)
{
    (void)g_invSboxReady;
    switch (keySize) {
    case AES_192:
        m_keyWords = 6;
        m_keyLength = 24;
        m_rounds = 12;
        break;
    case AES_256:
        m_keyWords = 8;
        m_keyLength = 32;
        m_rounds = 14;
        break;
    default: // AES-128, also for unknown sizes
        m_keyWords = 4;
        m_keyLength = 16;
        m_rounds = 10;
        break;
    }
}

QByteArray QAESEncryption::Crypt(int keySize, int mode, const QByteArray& data, const QByteArray& key,
                                 const QByteArray& iv, int padding)
{
    return QAESEncryption(keySize, mode, padding).encrypt(data, key, iv);
}

QByteArray QAESEncryption::Decrypt(int keySize, int mode, const QByteArray& data, const QByteArray& key,
                                   const QByteArray& iv, int padding)
{
    return QAESEncryption(keySize, mode, padding).decrypt(data, key, iv);
}

QByteArray QAESEncryption::ExpandKey(int keySize, int mode, const QByteArray& key)
{
    // The key schedule depends on the key size alone; mode and padding merely fill the
    // constructor's parameters.
    return QAESEncryption(keySize, mode, ISO).keyExpansion(key);
}

// Data without a recognisable padding comes back unchanged, so the result gives no sign of whether
// anything was removed.
QByteArray QAESEncryption::RemovePadding(const QByteArray& data, int padding)
{
    if (data.isEmpty())
        return data;
    QByteArray out = data;
    switch (padding) {
    case ZERO:
        while (!out.isEmpty() && out.at(out.size() - 1) == '\0')
            out.chop(1);
        break;
    case PKCS7: {
        // Read as signed, a last byte above 0x7f turns negative and fails the range test. A
        // 16-byte block ending in 3 is cut to 13 bytes.
        const int b = static_cast<signed char>(out.at(out.size() - 1));
        if (b >= 1 && b <= out.size())
            out.chop(b);
        break;
    }
    case ISO: {
        int i = out.size() - 1;
        // Walks back over the zeros to the 0x80 marker and cuts there; if another byte stops the
        // walk, the zeros stay as well.
        while (i >= 0 && out.at(i) == '\0')
            --i;
        if (i >= 0 && uint8_t(out.at(i)) == 0x80)
            out.truncate(i);
        break;
    }
    default:
        break;
    }
    return out;
}

QByteArray QAESEncryption::stripPadding(const QByteArray& data)
{
    return RemovePadding(data, m_padding);
}

QByteArray QAESEncryption::keyExpansion(const QByteArray& key)
{
    // The empty result is the failure signal that encrypt and decrypt test for; keys are neither
    // cut nor stretched to fit.
    if (key.size() != m_keyLength)
        return QByteArray();
    // One 16-byte round key for each round plus one for the start: AES-128 needs 4 * 11 = 44
    // words, or 176 bytes.
    const int totalWords = kBlockWords * (m_rounds + 1);
    QByteArray w(totalWords * 4, '\0');
    uint8_t* out = reinterpret_cast<uint8_t*>(w.data());
    for (int i = 0; i < m_keyLength; ++i)
        out[i] = uint8_t(key.at(i));
    for (int i = m_keyWords; i < totalWords; ++i) {
        uint8_t t[4] = {out[(i - 1) * 4], out[(i - 1) * 4 + 1], out[(i - 1) * 4 + 2], out[(i - 1) * 4 + 3]};
        if (i % m_keyWords == 0) {
            // The word is rotated by one byte while it is substituted; t[0] is overwritten first
            // but still needed for t[3], hence the copy.
            const uint8_t first = t[0];
            t[0] = uint8_t(kSbox[t[1]] ^ kRcon[i / m_keyWords]);
            t[1] = kSbox[t[2]];
            t[2] = kSbox[t[3]];
            t[3] = kSbox[first];
        } else if (m_keyWords > 6 && i % m_keyWords == 4) {
            // Reached with 256-bit keys only: an extra substitution halfway between two kRcon
            // steps, at words 12, 20, 28 and so on.
            for (uint8_t& b : t)
                b = kSbox[b];
        }
        // Builds on the word one key length back and on the previous word, so words must be made
        // in ascending order.
        for (int j = 0; j < 4; ++j)
            out[i * 4 + j] = uint8_t(out[(i - m_keyWords) * 4 + j] ^ t[j]);
    }
    return w;
}

// Expects a full 16-byte block, which the callers here supply; bytes added by resize would have no
// defined value. The input itself is not modified.
QByteArray QAESEncryption::cipherBlock(const QByteArray& expandedKey, const QByteArray& in) const
{
    QByteArray state = in.left(kBlockLength);
    state.resize(kBlockLength);
    uint8_t* s = reinterpret_cast<uint8_t*>(state.data());
    const uint8_t* w = reinterpret_cast<const uint8_t*>(expandedKey.constData());
    AddRoundKey(s, w, 0);
    for (int round = 1; round < m_rounds; ++round) {
        SubBytes(s, kSbox);
        ShiftRows(s, false);
        MixColumns(s, false);
        AddRoundKey(s, w, round);
    }
    // The last round leaves out MixColumns, as AES prescribes; invCipherBlock relies on this when
    // it starts.
    SubBytes(s, kSbox);
    ShiftRows(s, false);
    AddRoundKey(s, w, m_rounds);
    return state;
}

// Undoes cipherBlock from the last round key back to the first, using the same expanded key.
// AddRoundKey has to come before the inverse MixColumns; swapping them would require differently
// prepared round keys.
QByteArray QAESEncryption::invCipherBlock(const QByteArray& expandedKey, const QByteArray& in) const
{
    QByteArray state = in.left(kBlockLength);
    state.resize(kBlockLength);
    uint8_t* s = reinterpret_cast<uint8_t*>(state.data());
    const uint8_t* w = reinterpret_cast<const uint8_t*>(expandedKey.constData());
    AddRoundKey(s, w, m_rounds);
    for (int round = m_rounds - 1; round > 0; --round) {
        ShiftRows(s, true);
        SubBytes(s, g_invSbox);
        AddRoundKey(s, w, round);
        MixColumns(s, true);
    }
    ShiftRows(s, true);
    SubBytes(s, g_invSbox);
    AddRoundKey(s, w, 0);
    return state;
}

QByteArray QAESEncryption::padded(const QByteArray& data) const
{
    // The outer modulo turns a full 16 into 0: 20 bytes need 12 more, 32 bytes need none.
    int n = (kBlockLength - data.size() % kBlockLength) % kBlockLength;
    QByteArray out = data;
    switch (m_padding) {
    case PKCS7:
        // PKCS7 needs at least one padding byte to hold the count, so 16 bytes of data grow to 32.
        if (n == 0)
            n = kBlockLength;
        out.append(QByteArray(n, char(n)));
        break;
    case ISO:
        // 13 bytes gain 0x80 and two zeros; data already on a block boundary gains no marker.
        if (n > 0) {
            out.append(char(0x80));
            out.append(QByteArray(n - 1, '\0'));
        }
        break;
    default: // zero bytes, also for unknown paddings
        out.append(QByteArray(n, '\0'));
        break;
    }
    return out;
}

// Empty data gives one block of ciphertext with PKCS7, but an empty array with the other paddings,
// which looks the same as a refused argument.
QByteArray QAESEncryption::encrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    if (m_mode < ECB || m_mode > OFB)
        return QByteArray();
    // ECB ignores the IV, so there any length, even none, is accepted.
    if (m_mode != ECB && iv.size() != kBlockLength)
        return QByteArray();
    const QByteArray w = keyExpansion(key);
    if (w.isEmpty())
        return QByteArray();
    const QByteArray plain = padded(data);
    QByteArray out;
    out.reserve(plain.size());
    switch (m_mode) {
    case ECB:
        for (int i = 0; i < plain.size(); i += kBlockLength)
            out.append(cipherBlock(w, plain.mid(i, kBlockLength)));
        break;
    case CBC: {
        QByteArray prev = iv;
        for (int i = 0; i < plain.size(); i += kBlockLength) {
            // Each ciphertext block is mixed into the next plaintext block, which forces the
            // blocks to be done in order.
            prev = cipherBlock(w, XorBytes(plain.mid(i, kBlockLength), prev));
            out.append(prev);
        }
        break;
    }
    case CFB: {
        QByteArray feedback = iv;
        for (int i = 0; i < plain.size(); i += kBlockLength) {
            // The cipher runs on the previous ciphertext, not on the data, which is why decryption
            // uses cipherBlock too.
            feedback = XorBytes(plain.mid(i, kBlockLength), cipherBlock(w, feedback));
            out.append(feedback);
        }
        break;
    }
    case OFB: {
        QByteArray stream;
        QByteArray block = iv;
        // The key stream comes from the IV and key alone, in whole blocks; XorBytes drops any
        // excess.
        while (stream.size() < plain.size()) {
            block = cipherBlock(w, block);
            stream.append(block);
        }
        out = XorBytes(plain, stream);
        break;
    }
    }
    return out;
}

QByteArray QAESEncryption::decrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    if (m_mode < ECB || m_mode > OFB)
        return QByteArray();
    if (m_mode != ECB && iv.size() != kBlockLength)
        return QByteArray();
    const QByteArray w = keyExpansion(key);
    if (w.isEmpty())
        return QByteArray();
    QByteArray out;
    out.reserve(data.size());
    switch (m_mode) {
    case ECB:
        // A trailing partial block is not ciphertext; only whole blocks decrypt.
        for (int i = 0; i + kBlockLength <= data.size(); i += kBlockLength)
            out.append(invCipherBlock(w, data.mid(i, kBlockLength)));
        break;
    case CBC: {
        QByteArray prev = iv;
        for (int i = 0; i + kBlockLength <= data.size(); i += kBlockLength) {
            const QByteArray block = data.mid(i, kBlockLength);
            out.append(XorBytes(invCipherBlock(w, block), prev));
            // The chain continues with the ciphertext block, not with the plaintext just
            // recovered.
            prev = block;
        }
        break;
    }
    case CFB: {
        QByteArray feedback = iv;
        // Unlike ECB and CBC, a partial last block is decrypted as well: mid returns what is left
        // and XorBytes shortens the stream to match.
        for (int i = 0; i < data.size(); i += kBlockLength) {
            const QByteArray block = data.mid(i, kBlockLength);
            out.append(XorBytes(block, cipherBlock(w, feedback)));
            feedback = block;
        }
        break;
    }
    case OFB: {
        QByteArray stream;
        QByteArray block = iv;
        while (stream.size() < data.size()) {
            block = cipherBlock(w, block);
            stream.append(block);
        }
        out = XorBytes(data, stream);
        break;
    }
    }
    return out;
}
