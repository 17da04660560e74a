#pragma once

// Named kernel objects shared between the processes of this user.
//
// Names: a "Global\" or "Local\" prefix is dropped, and the rest is reduced
// to a safe file name (see SafeObjectName), so every session shares one
// namespace per user. Named mutexes are lock files in the runtime folder
// held with flock; named events, semaphores and file mappings are files
// beside them, mapped shared, with process-shared synchronisation. An
// object lives while some process holds a handle to it: each holder keeps a
// shared flock on the object's lock file, so ERROR_ALREADY_EXISTS means a
// live holder and a holder that dies leaves nothing behind that counts.

#include "platform/sync.h"
#include "platform/types.h"

#include <string>

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;

// Only page-file backed mappings exist here: file must be
// INVALID_HANDLE_VALUE (else null, ERROR_INVALID_HANDLE). A name shares the
// memory with other processes; size is (sizeHigh << 32 | sizeLow) bytes,
// zero-filled when new. When it already exists the existing memory is
// returned with ERROR_ALREADY_EXISTS.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name);
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCSTR name);
// Opens a mapping a live holder created; else null, ERROR_FILE_NOT_FOUND.
HANDLE OpenFileMappingW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// mmap of the mapping; bytes 0 maps from the offset to the end. The offset
// must be a multiple of 64 KiB as on Windows. Null on failure.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
// FALSE with ERROR_INVALID_ADDRESS for an address MapViewOfFile did not return.
BOOL UnmapViewOfFile(LPCVOID base);
// msync of the view's pages.
BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes);

namespace platform {
// The per-user runtime folder: $XDG_RUNTIME_DIR when set (made when missing),
// else /tmp/km-runtime-<uid> (made 0700). Either must be a real folder owned
// by this user; group and other rights on one of ours are removed. Empty,
// with ERROR_ACCESS_DENIED, when it is a link or someone else's: the named
// objects then fail with that error instead of using it.
std::string RuntimeFolder();
// An object name reduced to [A-Za-z0-9._-] with other bytes of its UTF-8 form
// as "%XX" ('/' and '\' become '_'), prefixes "Global\"/"Local\" dropped;
// long names are shortened with a hash so the result stays under 160 bytes.
std::string SafeObjectName(const std::wstring& name);
} // namespace platform
