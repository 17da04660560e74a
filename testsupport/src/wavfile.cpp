/*
 * Writes and reads 16-bit PCM WAV files, low byte first whatever the machine's own order. The
 * writer puts a 44-byte mono header before the samples. The reader walks the chunks up to the
 * first data chunk and skips the format, so the caller must already know rate and channels.
 */
#include "testsupport/wavfile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace km::test {

void WriteWav(const std::string& path, uint32_t rate, const std::vector<int16_t>& samples)
{
    std::string bytes;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        bytes.push_back(static_cast<char>(v));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    bytes += "RIFF";
    // The size leaves out the 8 bytes up to its own end: 3 samples give 6 data bytes, 42 here and
    // a file of 50.
    u32(36 + dataSize);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    bytes += "data";
    u32(dataSize);
    for (int16_t s : samples)
        u16(static_cast<uint16_t>(s));
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<int16_t> ReadWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= uint32_t(static_cast<unsigned char>(bytes[at + 4 + i])) << (8 * i);
        if (bytes.compare(at, 4, "data") == 0) {
            // A chunk size past the file's end is cut to the bytes present, and an odd last byte
            // is dropped.
            const size_t end = std::min(bytes.size(), at + 8 + size);
            for (size_t i = at + 8; i + 1 < end; i += 2)
                samples.push_back(static_cast<int16_t>(uint16_t(static_cast<unsigned char>(bytes[i])) |
                                                       uint16_t(static_cast<unsigned char>(bytes[i + 1])) << 8));
            break;
        }
        // Chunks are padded to even length: a 5-byte one takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return samples;
}

} // namespace km::test
