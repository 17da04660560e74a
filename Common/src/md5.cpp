#include "Common/md5.h"

#include "Common/path.h"
#include "Common/wformat.h"

#include <cstring>
#include <iostream>

namespace {

inline uint32_t rotate_left(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t F_S(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G_S(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H_S(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I_S(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One step of each round: a = b + ((a + round(b, c, d) + x + ac) <<< s).
inline void FF_S(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = b + rotate_left(a + F_S(b, c, d) + x + ac, s);
}
inline void GG_S(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = b + rotate_left(a + G_S(b, c, d) + x + ac, s);
}
inline void HH_S(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = b + rotate_left(a + H_S(b, c, d) + x + ac, s);
}
inline void II_S(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = b + rotate_left(a + I_S(b, c, d) + x + ac, s);
}

// Per-step shift amounts and sine-derived constants of RFC 1321.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

std::wstring hexOf(const unsigned char digest[16], bool upper)
{
    std::wstring out;
    for (int i = 0; i < 16; ++i)
        out += Util::Format::FormatW(upper ? L"%02X" : L"%02x", digest[i]);
    return out;
}

} // namespace

MD5::MD5() { init(); }

MD5::MD5(std::istream& stream)
{
    init();
    update(stream);
    finalize();
}

MD5::MD5(std::ifstream& stream)
{
    init();
    update(stream);
    finalize();
}

MD5::MD5(FILE* file)
{
    init();
    update(file);
    finalize();
}

void MD5::init()
{
    finalized = false;
    count[0] = count[1] = 0;
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    std::memset(buffer, 0, sizeof buffer);
    std::memset(digest, 0, sizeof digest);
}

void MD5::decode(uint32_t* out, const unsigned char* in, unsigned int len)
{
    for (unsigned int i = 0, j = 0; j < len; ++i, j += 4)
        out[i] = uint32_t(in[j]) | (uint32_t(in[j + 1]) << 8) | (uint32_t(in[j + 2]) << 16) | (uint32_t(in[j + 3]) << 24);
}

void MD5::encode(unsigned char* out, const uint32_t* in, unsigned int len)
{
    for (unsigned int i = 0, j = 0; j < len; ++i, j += 4) {
        out[j] = static_cast<unsigned char>(in[i] & 0xff);
        out[j + 1] = static_cast<unsigned char>((in[i] >> 8) & 0xff);
        out[j + 2] = static_cast<unsigned char>((in[i] >> 16) & 0xff);
        out[j + 3] = static_cast<unsigned char>((in[i] >> 24) & 0xff);
    }
}

void MD5::transform(const unsigned char block[64])
{
    uint32_t x[16];
    decode(x, block, 64);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        if (i < 16)
            FF_S(a, b, c, d, x[i], kShift[i], kSine[i]);
        else if (i < 32)
            GG_S(a, b, c, d, x[(5 * i + 1) % 16], kShift[i], kSine[i]);
        else if (i < 48)
            HH_S(a, b, c, d, x[(3 * i + 5) % 16], kShift[i], kSine[i]);
        else
            II_S(a, b, c, d, x[(7 * i) % 16], kShift[i], kSine[i]);
        // The next step works on the words turned by one.
        const uint32_t t = d;
        d = c;
        c = b;
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5::update(const unsigned char* input, unsigned int length)
{
    if (finalized) {
        std::cerr << "MD5::update:  Can't update a finalized digest!" << std::endl;
        return;
    }
    unsigned int index = (count[0] >> 3) & 0x3F;
    if ((count[0] += length << 3) < (length << 3))
        ++count[1];
    count[1] += length >> 29;
    const unsigned int partLen = 64 - index;
    unsigned int i = 0;
    if (length >= partLen) {
        std::memcpy(buffer + index, input, partLen);
        transform(buffer);
        for (i = partLen; i + 63 < length; i += 64)
            transform(input + i);
        index = 0;
    }
    std::memcpy(buffer + index, input + i, length - i);
}

void MD5::update(std::istream& stream)
{
    unsigned char piece[1024];
    while (stream.good()) {
        stream.read(reinterpret_cast<char*>(piece), sizeof piece);
        update(piece, static_cast<unsigned int>(stream.gcount()));
    }
}

void MD5::update(std::ifstream& stream)
{
    update(static_cast<std::istream&>(stream));
}

void MD5::update(FILE* file)
{
    if (!file)
        return;
    unsigned char piece[1024];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, file)) > 0)
        update(piece, static_cast<unsigned int>(n));
    std::fclose(file);
}

void MD5::finalize()
{
    if (finalized) {
        std::cerr << "MD5::finalize:  Already finalized this digest!" << std::endl;
        return;
    }
    static const unsigned char padding[64] = {0x80};
    unsigned char bits[8];
    encode(bits, count, 8);
    const unsigned int index = (count[0] >> 3) & 0x3f;
    const unsigned int padLen = index < 56 ? 56 - index : 120 - index;
    update(padding, padLen);
    update(bits, 8);
    encode(digest, state, 16);
    std::memset(buffer, 0, sizeof buffer);
    finalized = true;
}

unsigned char* MD5::raw_digest()
{
    auto* out = new unsigned char[16]();
    if (!finalized) {
        std::cerr << "MD5::raw_digest:  Can't get digest if you haven't finalized the digest!" << std::endl;
        return out;
    }
    std::memcpy(out, digest, 16);
    return out;
}

char* MD5::hex_digest()
{
    auto* out = new char[33]();
    if (!finalized) {
        std::cerr << "MD5::hex_digest:  Can't get digest if you haven't finalized the digest!" << std::endl;
        return out;
    }
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + i * 2, 3, "%02x", digest[i]);
    return out;
}

namespace Util::MD5 {

int GetFileMD5Value(const std::wstring& path, std::wstring& out)
{
    if (!Util::Path::IsFileExist(path))
        return 0;
    FILE* f = std::fopen(Util::Format::WideToUtf8(path).c_str(), "rb");
    if (!f)
        return 0;
    if (std::fseek(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return 0;
    }
    const long size = std::ftell(f);
    if (size < 0 || size > 0x7FFFFFFFL || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    ::MD5 md5;
    unsigned char piece[4096];
    long left = size;
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<long>(left, static_cast<long>(sizeof piece)));
        const size_t got = std::fread(piece, 1, want, f);
        if (got != want) {
            // A short read would hash missing bytes: no digest then.
            std::fclose(f);
            return 0;
        }
        md5.update(piece, static_cast<unsigned int>(got));
        left -= static_cast<long>(got);
    }
    std::fclose(f);
    md5.finalize();
    unsigned char* raw = md5.raw_digest();
    out = hexOf(raw, false);
    delete[] raw;
    return 1;
}

std::wstring BufferToMD5(const unsigned char* data, uint32_t length)
{
    ::MD5 md5;
    if (length)
        md5.update(data, length);
    md5.finalize();
    unsigned char* raw = md5.raw_digest();
    std::wstring s = hexOf(raw, true);
    delete[] raw;
    return s;
}

int BufferToMD5(const unsigned char* data, uint32_t length, unsigned char* out, uint16_t outSize)
{
    if (!out)
        return 0;
    if (outSize < 64) {
        std::memset(out, 0, outSize);
        return 0;
    }
    const std::wstring hex = BufferToMD5(data, length);
    for (size_t i = 0; i < 32; ++i) {
        out[i * 2] = static_cast<unsigned char>(hex[i] & 0xff);
        out[i * 2 + 1] = 0;
    }
    return 1;
}

} // namespace Util::MD5

namespace Util::Storage {

std::wstring CreateDBPassWord(const wchar_t* first, const wchar_t* second)
{
    const std::string utf8 = Util::Format::WideToUtf8(Util::Format::FormatW(L"%s%s", first, second));
    return Util::MD5::BufferToMD5(reinterpret_cast<const unsigned char*>(utf8.data()),
                                  static_cast<uint32_t>(utf8.size()));
}

} // namespace Util::Storage
