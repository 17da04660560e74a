#pragma once
// Counted wide strings and the task allocator. Wide text is wchar_t here
// (32-bit), so a BSTR counts wchar_t units; conversion to UTF-16 happens where
// a byte layout needs it, not in the string itself.

#include <cstddef>
#include <cstdint>

typedef wchar_t* BSTR;

// A copy of text up to its first NUL; null for a null text or no memory.
BSTR SysAllocString(const wchar_t* text);
// A copy of exactly length units (NULs included), terminated; text may be null
// (the units are then zero).
BSTR SysAllocStringLen(const wchar_t* text, uint32_t length);
void SysFreeString(BSTR text);
// Units held; 0 for null.
uint32_t SysStringLen(BSTR text);
// Bytes held (units × sizeof(wchar_t)); 0 for null.
uint32_t SysStringByteLen(BSTR text);

void* CoTaskMemAlloc(size_t bytes);
void* CoTaskMemRealloc(void* block, size_t bytes);
void CoTaskMemFree(void* block);
