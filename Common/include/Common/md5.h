#pragma once

// MD5 digests (RFC 1321) in the forms the stack uses.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <istream>
#include <string>

namespace Util::MD5 {
// 32 lower-case hex digits of a file; 1 on success, 0 (out untouched) when
// the file is missing, cannot be opened or read, or is 2 GiB or larger.
int GetFileMD5Value(const std::wstring& path, std::wstring& out);
// 32 upper-case hex digits.
std::wstring BufferToMD5(const unsigned char* data, uint32_t length);
// The 32 digits as UTF-16LE (64 bytes, no terminator) into out. A buffer of
// fewer than 64 bytes is cleared and the result is 0.
int BufferToMD5(const unsigned char* data, uint32_t length, unsigned char* out, uint16_t outSize);
} // namespace Util::MD5

namespace Util::Storage {
// BufferToMD5 of the UTF-8 bytes of first followed by second.
std::wstring CreateDBPassWord(const wchar_t* first, const wchar_t* second);
} // namespace Util::Storage

// Incremental digest with stream and file input.
class MD5 {
public:
    MD5();
    explicit MD5(std::istream& stream);
    explicit MD5(std::ifstream& stream);
    explicit MD5(FILE* file); // the file belongs to the digest and is closed

    void update(const unsigned char* input, unsigned int length);
    void update(std::istream& stream);
    void update(std::ifstream& stream);
    void update(FILE* file);
    void finalize();
    // New arrays the caller frees with delete[]: 16 digest bytes, and 33
    // bytes of lower-case hex text. Before finalize both are returned
    // zero-filled (the text empty), so the caller frees every result alike.
    unsigned char* raw_digest();
    char* hex_digest();

private:
    void init();
    void transform(const unsigned char block[64]);
    static void encode(unsigned char* out, const uint32_t* in, unsigned int len);
    static void decode(uint32_t* out, const unsigned char* in, unsigned int len);

    uint32_t state[4];
    uint32_t count[2];
    unsigned char buffer[64];
    unsigned char digest[16];
    bool finalized;
};
