#pragma once

// Window handles and the window registry: this process's message windows
// and the entry files in <runtime folder>/km-bus/ through which other
// processes find and check them.
//
// A handle is (pid << 42) | (nonce << 22) | serial: pids are below 2^22 on
// Linux, the nonce is a random number this process drew at start (never 0),
// the serial counts this process's windows. The nonce keeps a handle of a
// dead process from reaching a later process that reuses its pid: the
// later one draws another nonce, so it has other handles, and a receiver
// and every entry check compare it. (Two processes that share a pid draw
// the same nonce once in about a million times.) A live owner also holds a
// lock file per bus folder, which the kernel releases when it ends; the
// file also holds a bit per serial, set while that window lives, which
// posters read from memory instead of asking the file system each time.

#include "platform/msgbus.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::detail {

struct BusHandle {
    static constexpr int kSerialBits = 22;
    static constexpr int kNonceBits = 20;
    static constexpr uint64_t kSerialMask = (uint64_t(1) << kSerialBits) - 1;
    static constexpr uint32_t kNonceMask = (uint32_t(1) << kNonceBits) - 1;

    static uint64_t Make(pid_t pid, uint32_t nonce, uint32_t serial)
    {
        return (static_cast<uint64_t>(pid) << (kSerialBits + kNonceBits)) |
               (static_cast<uint64_t>(nonce & kNonceMask) << kSerialBits) | (serial & kSerialMask);
    }
    static pid_t Owner(uint64_t h) { return static_cast<pid_t>(h >> (kSerialBits + kNonceBits)); }
    static uint32_t Nonce(uint64_t h) { return static_cast<uint32_t>(h >> kSerialBits) & kNonceMask; }
    static uint64_t Value(HWND h) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h)); }
    static HWND ToHwnd(uint64_t v) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(v)); }
};

// What a window's entry file says.
struct BusEntry {
    pid_t pid = 0;
    uint64_t start = 0; // process start, to tell a live owner from a later process with its pid
    uint32_t nonce = 0;
    std::string socket;
    std::wstring className;
    std::wstring title;
};

// The live bit of one window of another process, mapped from its owner's
// lock file: a post checks that the window was not destroyed without a
// system call.
class RemoteLiveBit final {
public:
    // Null when the owner's file cannot be mapped.
    static std::shared_ptr<RemoteLiveBit> Open(uint64_t hwnd);
    ~RemoteLiveBit();
    RemoteLiveBit(const RemoteLiveBit&) = delete;
    RemoteLiveBit& operator=(const RemoteLiveBit&) = delete;
    bool Alive() const { return (__atomic_load_n(m_byte, __ATOMIC_ACQUIRE) & m_mask) != 0; }

private:
    RemoteLiveBit(void* page, size_t size, const uint8_t* byte, uint8_t mask)
        : m_page(page), m_size(size), m_byte(byte), m_mask(mask)
    {
    }
    void* const m_page;
    const size_t m_size;
    const uint8_t* const m_byte;
    const uint8_t m_mask;
};

class WindowRegistry final {
public:
    WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // Whether the handle names a window of this process (alive or not).
    bool IsOurs(uint64_t hwnd) const;
    // Registers a window and writes its entry; 0 with the last error set.
    uint64_t Add(const std::wstring& className, const std::wstring& title, MessageHandler handler,
                 const std::string& folder, const std::string& socketPath);
    bool Remove(uint64_t hwnd);
    std::shared_ptr<MessageHandler> Handler(uint64_t hwnd) const;
    bool Exists(uint64_t hwnd) const { return Handler(hwnd) != nullptr; }
    std::optional<std::wstring> Title(uint64_t hwnd) const;
    // FALSE-style: false with the last error set.
    bool SetTitle(uint64_t hwnd, const std::wstring& title);
    // Our first window matching, else 0.
    uint64_t Find(const std::function<bool(const std::wstring&, const std::wstring&)>& matches) const;
    // Removes our entry files (at exit).
    void RemoveFiles() const;

    // The entry of another process's live window, checked against the
    // handle's pid and nonce and the owner's start time.
    static bool RemoteEntry(uint64_t hwnd, BusEntry& e);
    // Another process's first live window matching, else 0; stale entries
    // met on the way are removed.
    static uint64_t FindRemote(const std::function<bool(const std::wstring&, const std::wstring&)>& matches);
    // The bus folder, created when missing; empty when there is no runtime folder.
    static std::string Folder();

private:
    struct Window {
        std::wstring className;
        std::wstring title;
        std::shared_ptr<MessageHandler> handler;
        std::string entryFile;
        std::string socket;
        uint8_t* liveBits = nullptr; // its folder's, in our lock file
    };
    bool writeEntryLocked(const Window& w) const;
    // The lock file that tells other processes we live, one per bus folder.
    bool holdLiveLockLocked(const std::string& folder);
    // Sets or clears the window's bit in the lock file of its folder.
    static void markLive(const Window& w, uint64_t hwnd, bool live);

    const uint32_t m_nonce;
    const uint64_t m_start;
    mutable std::mutex m_lock;
    std::map<uint64_t, Window> m_windows;
    std::map<std::string, int> m_liveLocks;
    std::map<std::string, uint8_t*> m_liveBits; // by folder, as m_liveLocks
    uint32_t m_nextSerial = 1;
};

} // namespace platform::detail
