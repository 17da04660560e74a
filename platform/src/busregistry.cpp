/*
 * Keeps this process's message windows in a table under m_lock and publishes each one as an entry
 * file that other processes can read. Adding a window first secures the folder's lock file, then
 * sets the window's live bit, then writes the entry, and only then fills the table; removal clears
 * the bit before the entry goes. Lookups from outside go the other way: they read an entry, then
 * compare its pid, nonce and start time and probe the owner's lock before trusting it.
 * RemoteLiveBit maps the page with one such bit, so later checks are plain memory reads.
 */
#include "busregistry.h"

#include "platform/errors.h"
#include "platform/named.h"
#include "platform/text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {

namespace {

// Start time of a process (clock ticks since boot), to tell a live process
// from a later one that reuses its pid. 0 when it does not exist.
uint64_t processStart(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    std::getline(in, all);
    // The name may itself hold spaces and parentheses, so the last ')' is the one that counts. In
    // "812 (a) b) S 1" it is at index 9, and the state letter follows at index 11.
    const size_t close = all.rfind(')');
    if (close == std::string::npos || close + 2 >= all.size())
        return 0;
    // After "pid (name) " come the fields from state (3) on; starttime is 22.
    std::vector<std::string> fields;
    size_t pos = close + 2;
    while (pos < all.size() && fields.size() < 20) {
        const size_t space = all.find(' ', pos);
        fields.push_back(all.substr(pos, space == std::string::npos ? std::string::npos : space - pos));
        if (space == std::string::npos)
            break;
        pos = space + 1;
    }
    // fields[0] is field 3, so field 22 is fields[19] and twenty fields are needed. A zombie or
    // dead process still has a stat line but counts as gone.
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return 0;
    return std::strtoull(fields[19].c_str(), nullptr, 10);
}

uint32_t drawNonce()
{
    uint32_t n = 0;
    // Starting from 0 forces the first draw, and a draw whose low 20 bits are all zero is
    // repeated, because a nonce is never 0. When getrandom does not fill all four bytes, pid and
    // rand() are mixed instead.
    while ((n & BusHandle::kNonceMask) == 0) {
        if (getrandom(&n, sizeof n, 0) != static_cast<ssize_t>(sizeof n))
            n = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(std::rand());
    }
    return n & BusHandle::kNonceMask;
}

std::string entryPath(const std::string& folder, uint64_t hwnd)
{
    char name[40];
    // Sixteen zero-padded hex digits make the names sort in the numeric order of the handles. Pid
    // 1, nonce 1 and serial 13 give w-000004000040000d.
    std::snprintf(name, sizeof name, "/w-%016llx", static_cast<unsigned long long>(hwnd));
    return folder + name;
}

std::string encodeEntry(const BusEntry& e)
{
    const std::string cls = platform::WideToUtf8(e.className), title = platform::WideToUtf8(e.title);
    // Class and title carry their length in UTF-8 bytes, so they may contain newlines or colons:
    // class "Main" with title "a:b" ends the file as 4:Main3:a:b. The layout must stay in step
    // with readEntry, which rejects any other first line.
    return "KMW2\n" + std::to_string(e.pid) + "\n" + std::to_string(e.start) + "\n" + std::to_string(e.nonce) + "\n" +
           e.socket + "\n" + std::to_string(cls.size()) + ":" + cls + std::to_string(title.size()) + ":" + title;
}

// On false, e may already be partly filled, so callers use it only after true.
bool readEntry(const std::string& path, BusEntry& e)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string magic, pid, start, nonce;
    if (!std::getline(in, magic) || magic != "KMW2" || !std::getline(in, pid) || !std::getline(in, start) ||
        !std::getline(in, nonce) || !std::getline(in, e.socket))
        return false;
    e.pid = static_cast<pid_t>(std::strtol(pid.c_str(), nullptr, 10));
    e.start = std::strtoull(start.c_str(), nullptr, 10);
    e.nonce = static_cast<uint32_t>(std::strtoul(nonce.c_str(), nullptr, 10));
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Takes one length-prefixed string off the front of rest. From 4:Main3:a:b the first call
    // finds the colon at 1, reads length 4, yields "Main" and erases six bytes, which leaves 3:a:b
    // for the second call. A length beyond what is left fails the whole entry.
    auto take = [&](std::wstring& out) {
        const size_t colon = rest.find(':');
        if (colon == std::string::npos)
            return false;
        const size_t len = std::strtoull(rest.c_str(), nullptr, 10);
        if (rest.size() < colon + 1 + len)
            return false;
        out = platform::Utf8ToWide(rest.substr(colon + 1, len));
        rest.erase(0, colon + 1 + len);
        return true;
    };
    return take(e.className) && take(e.title);
}

bool writeEntry(const std::string& path, const BusEntry& e)
{
    // The entry is built under a temporary name and renamed over the real one, so a reader sees
    // the old entry or the new one, not a half-written file. FindRemote skips names containing
    // .tmp for the same reason.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << encodeEntry(e);
        if (!out)
            return false;
    }
    // Done before the rename, so the entry has its owner-only mode from the moment its real name
    // appears.
    chmod(temp.c_str(), 0600);
    return rename(temp.c_str(), path.c_str()) == 0;
}

// A bit per serial: 512 KiB, of which only the pages of bits ever set are stored.
constexpr size_t kLiveBitsBytes = (BusHandle::kSerialMask + 1) / 8;

std::string livePath(const std::string& folder, pid_t pid, uint32_t nonce)
{
    return folder + "/p-" + std::to_string(pid) + "-" + std::to_string(nonce) + ".live";
}

// A live owner holds its lock file; the kernel lets go of it when the
// process ends, however it ends. (Start times alone cannot tell a process
// from a later one with its pid that started within the same clock tick.)
bool liveLockHeld(const std::string& folder, const BusEntry& e)
{
    const int fd = open(livePath(folder, e.pid, e.nonce).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared lock is refused with EWOULDBLOCK only while someone holds the exclusive one, which
    // is what the owner does. If the probe gets the lock, nobody owned the file, and the close
    // below gives it up again.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

bool entryAlive(const std::string& folder, const BusEntry& e)
{
    // processStart returns 0 for a missing process, so a recorded start of 0 must be refused first
    // or the two zeros would match. The lock is probed last, once the pid and start time fit.
    return e.pid > 0 && e.start != 0 && processStart(e.pid) == e.start && liveLockHeld(folder, e);
}

// Our pid, asked on every message: getpid is a system call. A forked child
// learns its own.
std::atomic<pid_t> g_ownPid{0};

void refreshOwnPid() { g_ownPid.store(getpid(), std::memory_order_relaxed); }

pid_t ownPid()
{
    // The static initialiser runs once even when several threads arrive together, so the fork
    // handler is registered a single time. Relaxed order is enough, as no other data is published
    // through the pid.
    static const bool once = [] {
        refreshOwnPid();
        pthread_atfork(nullptr, nullptr, refreshOwnPid);
        return true;
    }();
    (void)once;
    return g_ownPid.load(std::memory_order_relaxed);
}

} // namespace

WindowRegistry::WindowRegistry() : m_nonce(drawNonce()), m_start(processStart(getpid())) {}

// Only the pid bits are compared, not the nonce or the table, so true does not mean that the
// window exists.
bool WindowRegistry::IsOurs(uint64_t hwnd) const { return BusHandle::Owner(hwnd) == ownPid(); }

std::string WindowRegistry::Folder()
{
    const std::string runtime = platform::RuntimeFolder();
    if (runtime.empty())
        return {};
    const std::string folder = runtime + "/km-bus";
    // A folder that is already there counts as success, so each caller may simply ask for it.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return folder;
}

// The caller holds m_lock. The entry is always written whole, also when just the title changed.
bool WindowRegistry::writeEntryLocked(const Window& w) const
{
    BusEntry e;
    e.pid = getpid();
    e.start = m_start;
    e.nonce = m_nonce;
    e.socket = w.socket;
    e.className = w.className;
    e.title = w.title;
    return writeEntry(w.entryFile, e);
}

uint64_t WindowRegistry::Add(const std::wstring& className, const std::wstring& title, MessageHandler handler,
                             const std::string& folder, const std::string& socketPath)
{
    std::lock_guard<std::mutex> lk(m_lock);
    // Zero stands for "no free value": serial 0 is skipped, and a value still in the table is
    // reset to 0 before the next try. The loop makes 2^22 tries, enough to meet every serial once.
    uint64_t value = 0;
    // The serial wraps after 4 M windows; values still in use are skipped.
    for (uint64_t tries = 0; tries <= BusHandle::kSerialMask; ++tries) {
        const uint32_t serial = m_nextSerial++ & static_cast<uint32_t>(BusHandle::kSerialMask);
        if (serial == 0)
            continue;
        value = BusHandle::Make(getpid(), m_nonce, serial);
        if (!m_windows.count(value))
            break;
        value = 0;
    }
    if (!value) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return 0;
    }
    if (!holdLiveLockLocked(folder)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    Window w;
    w.className = className;
    w.title = title;
    // Shared, so that a caller who got the handler from Handler can finish running it after Remove
    // has dropped the window.
    w.handler = std::make_shared<MessageHandler>(std::move(handler));
    w.entryFile = entryPath(folder, value);
    w.socket = socketPath;
    // The key exists because holdLiveLockLocked succeeded just above. Without that, operator[]
    // would insert a null pointer and markLive would write through it.
    w.liveBits = m_liveBits[folder];
    markLive(w, value, true); // before the entry: whoever finds it finds the window live
    if (!writeEntryLocked(w)) {
        markLive(w, value, false);
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // The table is filled last, so a failed entry write leaves no window behind, just a used-up
    // serial.
    m_windows[value] = std::move(w);
    return value;
}

bool WindowRegistry::holdLiveLockLocked(const std::string& folder)
{
    // One lock and one mapping per folder serve all windows there; later calls end here.
    if (m_liveLocks.count(folder))
        return true;
    const std::string path = livePath(folder, getpid(), m_nonce);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    struct stat st{};
    // A file just created is empty, so any other size means that an earlier owner had already laid
    // out its bits.
    if (fstat(fd, &st) == 0 && st.st_size != 0) {
        // Left by an ended process with our pid and nonce: a poster may still
        // map its bits, so it is replaced rather than cut short.
        unlink(path.c_str());
        close(fd);
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return false;
        }
    }
    void* bits = MAP_FAILED;
    // Growing the empty file fills it with zeros, so every window starts out as not live.
    // RemoteLiveBit::Open accepts exactly this size.
    if (ftruncate(fd, static_cast<off_t>(kLiveBitsBytes)) == 0)
        bits = mmap(nullptr, kLiveBitsBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (bits == MAP_FAILED) {
        unlink(path.c_str());
        close(fd);
        return false;
    }
    // Closing this descriptor would release the lock, and other processes would then take our
    // entries for stale and delete them.
    m_liveLocks[folder] = fd; // held until the process ends
    m_liveBits[folder] = static_cast<uint8_t*>(bits);
    return true;
}

void WindowRegistry::markLive(const Window& w, uint64_t hwnd, bool live)
{
    const uint64_t serial = hwnd & BusHandle::kSerialMask;
    // Serial 13 is byte 1, mask 0x20. Eight windows share a byte, so the bit is changed atomically
    // without touching its neighbours, and the release order pairs with the acquire load in
    // RemoteLiveBit::Alive.
    uint8_t* byte = w.liveBits + serial / 8;
    const auto mask = static_cast<uint8_t>(1u << (serial % 8));
    if (live)
        __atomic_fetch_or(byte, mask, __ATOMIC_RELEASE);
    else
        __atomic_fetch_and(byte, static_cast<uint8_t>(~mask), __ATOMIC_RELEASE);
}

bool WindowRegistry::Remove(uint64_t hwnd)
{
    std::lock_guard<std::mutex> lk(m_lock);
    auto w = m_windows.find(hwnd);
    if (w == m_windows.end())
        return false;
    // The bit goes first, so a poster that has it mapped sees the window end even before the entry
    // is unlinked.
    markLive(w->second, hwnd, false);
    unlink(w->second.entryFile.c_str());
    // If no caller still shares the handler, it is destroyed here under m_lock, so what it
    // captured must not call back into the registry from a destructor.
    m_windows.erase(w);
    return true;
}

std::shared_ptr<MessageHandler> WindowRegistry::Handler(uint64_t hwnd) const
{
    std::lock_guard<std::mutex> lk(m_lock);
    auto w = m_windows.find(hwnd);
    return w == m_windows.end() ? nullptr : w->second.handler;
}

std::optional<std::wstring> WindowRegistry::Title(uint64_t hwnd) const
{
    std::lock_guard<std::mutex> lk(m_lock);
    auto w = m_windows.find(hwnd);
    if (w == m_windows.end())
        return std::nullopt;
    return w->second.title;
}

bool WindowRegistry::SetTitle(uint64_t hwnd, const std::wstring& title)
{
    std::lock_guard<std::mutex> lk(m_lock);
    auto w = m_windows.find(hwnd);
    if (w == m_windows.end()) {
        // A handle with our pid that is not in the table is an invalid window; one with another
        // pid belongs to someone else and is refused.
        SetLastError(IsOurs(hwnd) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
        return false;
    }
    w->second.title = title;
    if (!writeEntryLocked(w->second)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

uint64_t WindowRegistry::Find(const std::function<bool(const std::wstring&, const std::wstring&)>& matches) const
{
    std::lock_guard<std::mutex> lk(m_lock);
    for (const auto& [value, w] : m_windows)
        if (matches(w.className, w.title))
            return value;
    return 0;
}

void WindowRegistry::RemoveFiles() const
{
    std::unique_lock<std::mutex> lk(m_lock, std::try_to_lock);
    if (!lk.owns_lock())
        return; // another thread is mid-change; better stale files than a hang at exit
    for (const auto& [value, w] : m_windows) {
        markLive(w, value, false); // a poster mapping our bits must not think they live on
        unlink(w.entryFile.c_str());
    }
    // Only the names go; the descriptors stay open and the locks held until the process ends.
    for (const auto& [folder, fd] : m_liveLocks)
        unlink(livePath(folder, getpid(), m_nonce).c_str());
}

bool WindowRegistry::RemoteEntry(uint64_t hwnd, BusEntry& e)
{
    const std::string folder = Folder();
    const std::string path = entryPath(folder, hwnd);
    if (folder.empty() || !readEntry(path, e))
        return false;
    // The file's content must agree with the handle it was looked up by, and its owner must still
    // live. e is meaningful only when this is true.
    return e.pid == BusHandle::Owner(hwnd) && e.nonce == BusHandle::Nonce(hwnd) && entryAlive(folder, e);
}

std::shared_ptr<RemoteLiveBit> RemoteLiveBit::Open(uint64_t hwnd)
{
    const std::string folder = WindowRegistry::Folder();
    if (folder.empty())
        return nullptr;
    const int fd = open(livePath(folder, BusHandle::Owner(hwnd), BusHandle::Nonce(hwnd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    const long pageSize = sysconf(_SC_PAGESIZE);
    void* page = MAP_FAILED;
    const uint64_t byte = (hwnd & BusHandle::kSerialMask) / 8;
    // mmap needs an offset that is a multiple of the page size. With 4096-byte pages, serial 40000
    // is in byte 5000, so the page at 4096 is mapped and the bit is in its byte 904, mask 1.
    const uint64_t offset = pageSize > 0 ? byte / static_cast<uint64_t>(pageSize) * static_cast<uint64_t>(pageSize) : 0;
    // Only the page with this window's bit (a file of another size is not ours to read).
    if (pageSize > 0 && fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) == kLiveBitsBytes)
        page = mmap(nullptr, static_cast<size_t>(pageSize), PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
    // The mapping stays valid without the descriptor.
    close(fd);
    if (page == MAP_FAILED)
        return nullptr;
    const auto mask = static_cast<uint8_t>(1u << ((hwnd & BusHandle::kSerialMask) % 8));
    return std::shared_ptr<RemoteLiveBit>(
        new RemoteLiveBit(page, static_cast<size_t>(pageSize), static_cast<const uint8_t*>(page) + (byte - offset), mask));
}

// Open constructs an object only after mmap succeeded, so there is always a page to unmap.
RemoteLiveBit::~RemoteLiveBit() { munmap(m_page, m_size); }

uint64_t WindowRegistry::FindRemote(const std::function<bool(const std::wstring&, const std::wstring&)>& matches)
{
    const std::string folder = Folder();
    if (folder.empty())
        return 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    std::vector<std::string> names;
    while (dirent* d = readdir(dir))
        if (std::strncmp(d->d_name, "w-", 2) == 0 && !std::strstr(d->d_name, ".tmp"))
            names.push_back(d->d_name);
    closedir(dir);
    // readdir has no fixed order; sorting makes the result the lowest matching handle: by pid,
    // then nonce, then serial.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        BusEntry e;
        const std::string path = folder + "/" + name;
        if (!readEntry(path, e))
            continue;
        if (e.pid == getpid())
            continue; // ours are in the table (an entry here is stale)
        const uint64_t value = std::strtoull(name.c_str() + 2, nullptr, 16);
        if (!entryAlive(folder, e)) {
            // Its process is gone: remove the entry, its lock file and (when
            // no process has the pid now) the socket.
            unlink(path.c_str());
            unlink(livePath(folder, e.pid, e.nonce).c_str());
            // The socket path comes from the entry's content, so it is unlinked only when it is
            // exactly the name for that pid in this folder.
            if (e.socket == folder + "/p-" + std::to_string(e.pid) + ".sock" && processStart(e.pid) == 0)
                unlink(e.socket.c_str());
            continue;
        }
        if (BusHandle::Owner(value) != e.pid || BusHandle::Nonce(value) != e.nonce)
            continue; // a file that does not describe its own name
        if (matches(e.className, e.title))
            return value;
    }
    return 0;
}

} // namespace platform::detail
