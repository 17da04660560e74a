#pragma once
// What malloc has handed out, for tests of what a stream keeps in memory.
#include <malloc.h>

#include <cstddef>

namespace kortc::test {

// Bytes malloc has handed out and not taken back, in every arena and in
// blocks of their own.
inline size_t InUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Why malloc's figures say nothing here ("" where they do): a sanitizer's
// allocator keeps none of glibc's.
inline const char* WhyNoMallocFigures()
{
#if defined(__SANITIZE_THREAD__)
    return "malloc's figures are not kept under ThreadSanitizer";
#elif defined(__SANITIZE_ADDRESS__)
    return "malloc's figures are not kept under the address checker";
#else
    return "";
#endif
}

} // namespace kortc::test
