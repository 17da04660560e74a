/*
 * Checks the MD5 class and the helpers built on it against published digests and against the same
 * input fed in pieces. Buffers, streams and files must agree, though BufferToMD5 gives uppercase
 * digits while hex_digest and GetFileMD5Value give lowercase. With the plain class, input goes in
 * through update and finalize must come before the digest is read; the stream and FILE
 * constructors need neither call. raw_digest and hex_digest return arrays that the caller frees
 * with delete[].
 */
#include "Common/md5.h"
#include "Common/wformat.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <sstream>

namespace {

std::wstring W(const std::string& s) { return Util::Format::Utf8ToWide(s); }
// Lets the lowercase reference digests be compared with the uppercase result of BufferToMD5.
std::wstring upper(std::wstring s)
{
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return s;
}

// The RFC 1321 test suite.
const struct {
    const char* input;
    const char* digest;
} kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

} // namespace

TEST(Md5, RfcVectorsInEveryForm)
{
    km::test::TempDir dir;
    for (const auto& v : kVectors) {
        const std::string in = v.input;
        const std::wstring want = W(v.digest);
        EXPECT_EQ(upper(want), Util::MD5::BufferToMD5(reinterpret_cast<const unsigned char*>(in.data()),
                                                     static_cast<uint32_t>(in.size())));
        // The inputs all differ in length, so the length alone gives each its own file.
        const std::string path = dir.file("v" + std::to_string(in.size()));
        km::test::writeFile(path, in);
        // Preset so that a call that reports success without storing a digest would be noticed.
        std::wstring got = L"unset";
        EXPECT_EQ(1, Util::MD5::GetFileMD5Value(W(path), got));
        EXPECT_EQ(want, got) << in;
        std::istringstream stream(in);
        MD5 streamed(stream);
        char* hex = streamed.hex_digest();
        EXPECT_EQ(std::string(v.digest), hex);
        delete[] hex;
    }
}

TEST(Md5, PaddingBoundaries)
{
    // Sizes whose remainder mod 64 is 55, 56, 63 and 0 straddle the extra
    // padding block. Reference: split the same input across many updates.
    for (size_t size : {55u, 56u, 63u, 64u, 119u, 120u, 1000u}) {
        std::string data(size, '\0');
        // The pattern repeats only after 256 bytes, so neighbouring blocks differ and one that is
        // skipped or hashed twice changes the digest.
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 7 + 3);
        MD5 whole;
        whole.update(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(size));
        whole.finalize();
        MD5 pieces;
        // One byte per call makes the object collect each 64-byte block over many updates, whereas
        // the other gets it all at once.
        for (size_t i = 0; i < size; ++i)
            pieces.update(reinterpret_cast<const unsigned char*>(data.data() + i), 1);
        pieces.finalize();
        char* a = whole.hex_digest();
        char* b = pieces.hex_digest();
        EXPECT_STREQ(a, b) << size;
        EXPECT_EQ(upper(W(a)), Util::MD5::BufferToMD5(reinterpret_cast<const unsigned char*>(data.data()),
                                                     static_cast<uint32_t>(size)));
        delete[] a;
        delete[] b;
    }
    // 56 bytes of 'a', a known value.
    const std::string a56(56, 'a');
    EXPECT_EQ(L"3B0C8AC703F828B04C6C197006D17218",
              Util::MD5::BufferToMD5(reinterpret_cast<const unsigned char*>(a56.data()), 56));
}

TEST(Md5, BufferFormAndMisuse)
{
    const unsigned char abc[] = {'a', 'b', 'c'};
    // One byte more than the 64 needed, which is 32 digits of two bytes each. The 0xEE fill shows
    // any write past the given size.
    unsigned char out[65];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(1, Util::MD5::BufferToMD5(abc, 3, out, 64));
    const std::wstring hex = L"900150983CD24FB0D6963F7D28E17F72";
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(hex[i]), out[2 * i]);
        EXPECT_EQ(0, out[2 * i + 1]);
    }
    EXPECT_EQ(0xEE, out[64]) << "no terminator past 64 bytes";
    std::memset(out, 0xEE, sizeof out);
    // On failure the 63 bytes that were offered are zeroed, so no part of a digest is left in
    // them, and the byte after them is untouched.
    EXPECT_EQ(0, Util::MD5::BufferToMD5(abc, 3, out, 63)) << "a short buffer is a failure";
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(0, out[i]);
    EXPECT_EQ(0xEE, out[63]);

    MD5 early;
    // Asked for too early, the digest has no checked content; the call must only return something
    // that delete[] accepts.
    unsigned char* raw = early.raw_digest();
    char* text = early.hex_digest();
    EXPECT_EQ('\0', text[0]) << "empty before finalize, and freeable like any result";
    delete[] raw;
    delete[] text;
    early.finalize();
    // Each call returns a new array, so both must be freed. With no update before finalize, the
    // digest is that of empty input, the first entry in the vector table.
    char* one = early.hex_digest();
    char* two = early.hex_digest();
    EXPECT_NE(one, two);
    EXPECT_STREQ("d41d8cd98f00b204e9800998ecf8427e", one);
    EXPECT_STREQ(one, two);
    delete[] one;
    delete[] two;

    std::wstring untouched = L"keep";
    EXPECT_EQ(0, Util::MD5::GetFileMD5Value(L"/nonexistent/file", untouched));
    EXPECT_EQ(L"keep", untouched);
}

TEST(Md5, FileDigestBelongsToTheDigest)
{
    km::test::TempDir dir;
    km::test::writeFile(dir.file("f"), "abc");
    FILE* f = std::fopen(dir.file("f").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    // The object takes over the open file, so the test must not call fclose on it. It also
    // finalizes, which is why the digest can be read right away.
    MD5 md5(f); // closes f
    char* hex = md5.hex_digest();
    EXPECT_STREQ("900150983cd24fb0d6963f7d28e17f72", hex);
    delete[] hex;
}

TEST(Md5, StoragePasswordHashesUtf8)
{
    // Name and key are joined without a separator and hashed as UTF-8, where U+4E2D is E4 B8 AD.
    // Hashing the wide characters themselves would give another value.
    const std::string joined = "user\xE4\xB8\xAD" "key";
    EXPECT_EQ(Util::MD5::BufferToMD5(reinterpret_cast<const unsigned char*>(joined.data()),
                                     static_cast<uint32_t>(joined.size())),
              Util::Storage::CreateDBPassWord(L"user\x4E2D", L"key"));
    // Empty name and key are accepted and still give the full 32 digits.
    EXPECT_EQ(32u, Util::Storage::CreateDBPassWord(L"", L"").size());
}
