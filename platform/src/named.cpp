// Named kernel objects: presence locks, named mutexes (flock), named events
// and semaphores (process-shared pthread objects in a mapped file) and file
// mappings (a file, or memfd when unnamed), all in the user's private runtime
// folder.

#include "platform/named.h"
#include "platform/mappedview.h"

#include "platform/text.h"
#include "handles.h"
#include "objectfolder.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace platform::detail;

constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;

namespace platform {

namespace {

// A folder of ours alone: a real folder (no link) owned by this user. One of
// ours opened to others loses those bits; one that someone else made is
// refused, never used.
bool privateFolder(const std::string& path, bool create)
{
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = fchmod(fd, st.st_mode & 0700) == 0;
    close(fd);
    return ok;
}

} // namespace

std::string RuntimeFolder()
{
    const char* env = std::getenv("XDG_RUNTIME_DIR");
    if (env && *env) {
        struct stat st{};
        if (lstat(env, &st) == 0 || mkdir(env, 0700) == 0) {
            if (privateFolder(env, false))
                return env;
            SetLastError(ERROR_ACCESS_DENIED);
            return {};
        }
        // Named but impossible to make: the private folder in /tmp instead.
    }
    const std::string path = "/tmp/km-runtime-" + std::to_string(getuid());
    if (!privateFolder(path, true)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    return path;
}

std::string SafeObjectName(const std::wstring& name)
{
    std::wstring rest = name;
    for (const wchar_t* prefix : {L"Global\\", L"Local\\"}) {
        const size_t n = std::wcslen(prefix);
        if (rest.size() >= n && _wcsnicmp(rest.c_str(), prefix, n) == 0) {
            rest = rest.substr(n);
            break;
        }
    }
    const std::string utf8 = WideToUtf8(rest);
    std::string out;
    for (unsigned char c : utf8) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-') {
            out += static_cast<char>(c);
        } else if (c == '/' || c == '\\') {
            out += '_';
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.empty() || out == "." || out == "..")
        out = "%" + out;
    if (out.size() > 150) {
        // FNV-1a of the full name keeps long names apart.
        uint64_t h = 1469598103934665603ULL;
        for (unsigned char c : utf8) {
            h ^= c;
            h *= 1099511628211ULL;
        }
        char tail[20];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
        out = out.substr(0, 130) + tail;
    }
    return out;
}

} // namespace platform

namespace {

// Ours alone: owned by this user and closed to everyone else.
bool ownedPrivately(const struct stat& st)
{
    return st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string fallbackRuntime()
{
    return "/tmp/km-runtime-" + std::to_string(getuid());
}

std::string objectFolder()
{
    // The last holder of the last object takes the folder (and an empty
    // fallback runtime folder) with it: made again when it went meanwhile.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string runtime = platform::RuntimeFolder();
        if (runtime.empty())
            return {};
        const std::string folder = runtime + "/km-objects";
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            if (errno == ENOENT)
                continue;
            return {};
        }
        struct stat st{};
        if (lstat(folder.c_str(), &st) != 0) {
            if (errno == ENOENT)
                continue;
            return {};
        }
        if (!S_ISDIR(st.st_mode) || !ownedPrivately(st))
            return {}; // made by someone else: nothing of ours goes there
        return folder;
    }
    return {};
}

// After the last object of the folder went: the folder, and the fallback
// runtime folder when nothing else is in it. Neither goes while not empty.
void removeEmptyFolders(const std::string& objects)
{
    if (rmdir(objects.c_str()) != 0)
        return;
    const std::string runtime = objects.substr(0, objects.rfind('/'));
    if (runtime == fallbackRuntime())
        rmdir(runtime.c_str());
}

// Every process holding a handle to a named object keeps a shared flock on
// the object's presence file; the guard file serialises joining and leaving.
// The object's own set-up runs under the guard too, so a joiner never meets
// one its creator has not finished making.
class Presence {
public:
    // Joins and runs setUp(first) under the guard. When setUp fails (its
    // last error set) or the runtime folder is unusable, the hold is dropped
    // again (lastGone runs if nobody else holds it) and false is returned.
    template <typename SetUp, typename Gone>
    bool join(const std::string& kind, const std::string& safe, bool& first, SetUp setUp, Gone lastGone)
    {
        const std::string folder = objectFolder();
        if (folder.empty()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        this->folder = folder;
        base = folder + "/" + kind + "-" + safe;
        const int guard = lockGuard();
        if (guard < 0)
            return false;
        fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            platform::SetLastErrorFromErrno(errno);
            releaseGuard(guard);
            return false;
        }
        first = flock(fd, LOCK_EX | LOCK_NB) == 0;
        flock(fd, LOCK_SH);
        if (!setUp(first)) {
            const DWORD err = GetLastError();
            dropLocked(lastGone);
            releaseGuard(guard);
            SetLastError(err);
            return false;
        }
        releaseGuard(guard);
        return true;
    }
    // Drops our hold; lastGone runs (under the guard) when nobody holds it.
    template <typename F>
    void leave(F lastGone)
    {
        if (fd < 0)
            return;
        const int guard = lockGuard();
        dropLocked(lastGone);
        if (guard >= 0)
            releaseGuard(guard);
    }
    // Whether some process holds the object now (for Open*). Under the
    // guard, so a joiner never mistakes this probe for a holder.
    static bool held(const std::string& kind, const std::string& safe)
    {
        const std::string folder = objectFolder();
        if (folder.empty())
            return false;
        Presence probe;
        probe.folder = folder;
        probe.base = folder + "/" + kind + "-" + safe;
        // Under the guard: the last holder removes the files under it.
        const int guard = probe.lockGuard();
        if (guard < 0)
            return false;
        const int f = open((probe.base + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        const bool free = f < 0 || flock(f, LOCK_EX | LOCK_NB) == 0;
        if (f >= 0)
            close(f);
        probe.removeIfUnused();
        releaseGuard(guard);
        return !free;
    }
    std::string folder;
    std::string base;
    int fd = -1;

private:
    // Under the guard: the last holder's leave, and a probe or a failed join
    // that found nobody, remove the object's lock and guard; the folder goes
    // with its last object. A process waiting on the removed guard sees it
    // gone and takes a new one (lockGuard).
    void removeIfUnused()
    {
        const int f = open((base + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        if (f >= 0) {
            const bool unused = flock(f, LOCK_EX | LOCK_NB) == 0;
            close(f);
            if (!unused)
                return;
            unlink((base + ".lock").c_str());
        }
        unlink((base + ".guard").c_str());
        removeEmptyFolders(folder);
    }
    template <typename F>
    void dropLocked(F lastGone)
    {
        flock(fd, LOCK_UN);
        const bool last = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (last) {
            lastGone();
            unlink((base + ".lock").c_str());
            unlink((base + ".guard").c_str());
            flock(fd, LOCK_UN);
        }
        close(fd);
        fd = -1;
        if (last)
            removeEmptyFolders(folder);
    }
    // The guard file, locked; one found removed after the lock was taken is
    // let go and a new one made (its remover was the object's last holder).
    int lockGuard()
    {
        const std::string path = base + ".guard";
        for (int attempt = 0; attempt < 64; ++attempt) {
            const int g = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (g < 0) {
                if (errno == ENOENT && !objectFolder().empty())
                    continue; // the folder went with the last object
                platform::SetLastErrorFromErrno(errno);
                return -1;
            }
            while (flock(g, LOCK_EX) != 0 && errno == EINTR) {
            }
            struct stat held{}, named{};
            if (fstat(g, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino)
                return g;
            releaseGuard(g);
        }
        SetLastError(ERROR_GEN_FAILURE);
        return -1;
    }
    static void releaseGuard(int g)
    {
        flock(g, LOCK_UN);
        close(g);
    }
};

// One object per name and kind in this process, shared by its handles.
std::mutex& registryLock()
{
    static auto* m = new std::mutex;
    return *m;
}
std::map<std::string, std::weak_ptr<KernelObject>>& registry()
{
    static auto* r = new std::map<std::string, std::weak_ptr<KernelObject>>;
    return *r;
}

// The scope of this process's names: a tag of the runtime folder, so that
// names stay in the scope of the lock files of named mutexes (one session,
// or one private folder in tests).
std::string runtimeTag()
{
    uint64_t h = 1469598103934665603ull; // FNV-1a, 64 bit
    for (unsigned char c : platform::RuntimeFolder()) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// The memory of a named event, semaphore or mapping is a file beside its
// presence lock in the user's private object folder, mapped shared: nobody
// else can see its name or make it first. Made anew (create) by the first
// holder, since one left by holders that died is stale. Anything that is not
// a plain file of ours alone is refused with ERROR_ACCESS_DENIED.
int openMemoryFile(const std::string& path, bool create)
{
    if (create)
        unlink(path.c_str());
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0), 0600);
    if (fd < 0) {
        if (errno == EEXIST || errno == ELOOP)
            SetLastError(ERROR_ACCESS_DENIED);
        else
            platform::SetLastErrorFromErrno(errno);
        return -1;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ownedPrivately(st)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    return fd;
}

// ---- named mutex ----

// The owner file: the owner's pid (NUL-padded) while owned, then the word
// every release bumps, which waiters of all processes sleep on.
constexpr size_t kOwnerPidBytes = 32;
constexpr size_t kOwnerFileBytes = 64;

class NamedMutex final : public KernelObject {
public:
    ~NamedMutex() override
    {
        if (ownFd >= 0) {
            if (count > 0) {
                // Closing while owning: the next owner sees it abandoned.
                flock(ownFd, LOCK_UN);
                if (wake)
                    bumpWord(*wake, true);
            }
            close(ownFd);
        }
        if (ownMap)
            munmap(ownMap, kOwnerFileBytes);
        const std::string own = presence.base + ".own";
        presence.leave([&] { unlink(own.c_str()); });
    }
    bool isLocal() const override { return false; }
    std::atomic<uint32_t>* wakeWord() override { return wake; }
    // A holder that dies releases the lock without a word.
    int recheckMs() const override { return 50; }

    // Maps the owner file's wake word (the file made long enough first).
    bool mapOwnerFile()
    {
        struct stat st{};
        if (fstat(ownFd, &st) != 0) {
            platform::SetLastErrorFromErrno(errno);
            return false;
        }
        if (static_cast<size_t>(st.st_size) < kOwnerFileBytes && ftruncate(ownFd, kOwnerFileBytes) != 0) {
            platform::SetLastErrorFromErrno(errno);
            return false;
        }
        void* mem = mmap(nullptr, kOwnerFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, ownFd, 0);
        if (mem == MAP_FAILED) {
            platform::SetLastErrorFromErrno(errno);
            return false;
        }
        ownMap = mem;
        wake = reinterpret_cast<std::atomic<uint32_t>*>(static_cast<char*>(mem) + kOwnerPidBytes);
        return true;
    }

    bool tryAcquireShared(bool& abandoned) override
    {
        abandoned = false;
        std::lock_guard<std::mutex> lk(state);
        const DWORD self = GetCurrentThreadId();
        if (count > 0) {
            if (owner != self)
                return false;
            ++count;
            return true;
        }
        if (flock(ownFd, LOCK_EX | LOCK_NB) != 0)
            return false;
        // The owner's pid stays in the file while owned; finding one means
        // its process died holding the mutex.
        char buf[kOwnerPidBytes] = {};
        const ssize_t n = pread(ownFd, buf, sizeof buf, 0);
        abandoned = n > 0 && buf[0] != 0;
        char pid[kOwnerPidBytes] = {};
        std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
        if (pwrite(ownFd, pid, sizeof pid, 0) < 0) {
            // Ownership still holds through the lock; only the abandoned
            // report for a later owner is lost.
        }
        owner = self;
        count = 1;
        return true;
    }

    // 1 released, 0 not owner.
    int release()
    {
        std::lock_guard<std::mutex> lk(state);
        if (count == 0 || owner != GetCurrentThreadId()) {
            SetLastError(ERROR_NOT_OWNER);
            return 0;
        }
        if (--count == 0) {
            owner = 0;
            const char none[kOwnerPidBytes] = {};
            if (pwrite(ownFd, none, sizeof none, 0) < 0) {
                // A stale pid would make the next owner see it abandoned.
            }
            flock(ownFd, LOCK_UN);
            if (wake)
                bumpWord(*wake, true);
        }
        return 1;
    }

    Presence presence;
    int ownFd = -1;
    void* ownMap = nullptr;
    std::atomic<uint32_t>* wake = nullptr;
    std::mutex state;
    DWORD owner = 0;
    LONG count = 0;
};

// ---- named event / semaphore ----

struct SharedSyncBlock {
    uint32_t magic;
    uint32_t isSemaphore;
    uint32_t manualReset;
    int32_t state; // signalled flag, or the semaphore count
    int32_t maximum;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    std::atomic<uint32_t> wake; // bumped by every change, for waits on several objects
};
constexpr uint32_t kSyncMagic = 0x4B4D5332; // "KMS2"

class SharedSync final : public KernelObject {
public:
    ~SharedSync() override
    {
        if (block)
            munmap(block, sizeof(SharedSyncBlock));
        const std::string path = memory;
        presence.leave([&] { unlink(path.c_str()); });
    }
    bool isLocal() const override { return false; }
    std::atomic<uint32_t>* wakeWord() override { return &block->wake; }

    void lock()
    {
        if (pthread_mutex_lock(&block->mutex) == EOWNERDEAD)
            pthread_mutex_consistent(&block->mutex);
    }
    void unlock() { pthread_mutex_unlock(&block->mutex); }

    bool takeLocked()
    {
        if (block->state <= 0)
            return false;
        if (block->isSemaphore || !block->manualReset)
            --block->state;
        return true;
    }

    bool tryAcquireShared(bool& abandoned) override
    {
        abandoned = false;
        lock();
        const bool got = takeLocked();
        unlock();
        return got;
    }

    DWORD waitShared(DWORD timeoutMs) override
    {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        if (timeoutMs != INFINITE) {
            deadline.tv_sec += timeoutMs / 1000;
            deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
            if (deadline.tv_nsec >= 1000000000L) {
                deadline.tv_sec += 1;
                deadline.tv_nsec -= 1000000000L;
            }
        }
        lock();
        DWORD result = WAIT_OBJECT_0;
        while (!takeLocked()) {
            const int r = timeoutMs == INFINITE ? pthread_cond_wait(&block->cond, &block->mutex)
                                                : pthread_cond_timedwait(&block->cond, &block->mutex, &deadline);
            if (r == EOWNERDEAD)
                pthread_mutex_consistent(&block->mutex);
            if (r == ETIMEDOUT && !takeLocked()) {
                result = WAIT_TIMEOUT;
                break;
            } else if (r == ETIMEDOUT) {
                break;
            }
        }
        unlock();
        return result;
    }

    Presence presence;
    std::string memory; // the file holding the block
    SharedSyncBlock* block = nullptr;
};

bool initBlock(SharedSyncBlock* b, bool semaphore, bool manual, int32_t state, int32_t maximum)
{
    pthread_mutexattr_t ma;
    pthread_mutexattr_init(&ma);
    pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
    const bool okMutex = pthread_mutex_init(&b->mutex, &ma) == 0;
    pthread_mutexattr_destroy(&ma);
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    const bool okCond = pthread_cond_init(&b->cond, &ca) == 0;
    pthread_condattr_destroy(&ca);
    b->isSemaphore = semaphore;
    b->manualReset = manual;
    b->state = state;
    b->maximum = maximum;
    new (&b->wake) std::atomic<uint32_t>(0);
    b->magic = kSyncMagic;
    return okMutex && okCond;
}

// Makes (first) or maps the shared block; runs under the presence guard.
bool setUpSync(SharedSync& obj, bool first, bool semaphore, bool manual, int32_t state, int32_t maximum)
{
    obj.memory = obj.presence.base + ".mem";
    int fd = openMemoryFile(obj.memory, first);
    if (fd >= 0 && first && ftruncate(fd, sizeof(SharedSyncBlock)) != 0) {
        platform::SetLastErrorFromErrno(errno);
        close(fd);
        fd = -1;
    }
    if (fd < 0)
        return false;
    struct stat st{};
    if (fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < sizeof(SharedSyncBlock)) {
        close(fd);
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    void* mem = mmap(nullptr, sizeof(SharedSyncBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mem == MAP_FAILED) {
        platform::SetLastErrorFromErrno(errno);
        return false;
    }
    obj.block = static_cast<SharedSyncBlock*>(mem);
    if (first) {
        if (!initBlock(obj.block, semaphore, manual, state, maximum)) {
            SetLastError(ERROR_GEN_FAILURE);
            return false;
        }
    } else if (obj.block->magic != kSyncMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

HANDLE openSharedSync(const std::wstring& name, const char* kind, bool semaphore, bool manual, int32_t state,
                      int32_t maximum, bool openOnly)
{
    const std::string safe = platform::SafeObjectName(name);
    const std::string key = runtimeTag() + "/" + kind + "/" + safe;
    std::lock_guard<std::mutex> lk(registryLock());
    if (auto existing = registry()[key].lock()) {
        HANDLE h = addHandle(existing);
        SetLastError(openOnly ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
        return h;
    }
    if (openOnly && !Presence::held(kind, safe)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto obj = std::make_shared<SharedSync>();
    bool first = false;
    const bool joined = obj->presence.join(
        kind, safe, first,
        [&](bool isFirst) {
            if (isFirst && openOnly) { // its holder left meanwhile
                SetLastError(ERROR_FILE_NOT_FOUND);
                return false;
            }
            return setUpSync(*obj, isFirst, semaphore, manual, state, maximum);
        },
        [&] {
            if (!obj->memory.empty())
                unlink(obj->memory.c_str());
        });
    if (!joined)
        return nullptr;
    registry()[key] = obj;
    HANDLE h = addHandle(obj);
    SetLastError(first || openOnly ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return h;
}

// ---- file mappings ----

class FileMapping final : public KernelObject {
public:
    ~FileMapping() override
    {
        if (fd >= 0)
            close(fd);
        if (!memory.empty()) {
            const std::string path = memory;
            presence.leave([&] { unlink(path.c_str()); });
        }
    }
    bool isLocal() const override { return true; } // never signalled
    Presence presence;
    std::string memory; // the file holding a named mapping's bytes
    int fd = -1;
    uint64_t size = 0;
    bool readOnly = false;
};

struct View {
    size_t length;
    std::shared_ptr<FileMapping> mapping; // a view keeps its mapping alive
};
std::mutex& viewLock()
{
    static auto* m = new std::mutex;
    return *m;
}
std::map<const void*, View>& views()
{
    static auto* v = new std::map<const void*, View>;
    return *v;
}

HANDLE openMapping(const std::wstring* name, DWORD protect, uint64_t size, bool openOnly)
{
    auto obj = std::make_shared<FileMapping>();
    obj->readOnly = protect == PAGE_READONLY;
    if (!name) {
        obj->fd = memfd_create("km-mapping", MFD_CLOEXEC);
        if (obj->fd < 0 || ftruncate(obj->fd, static_cast<off_t>(size)) != 0) {
            platform::SetLastErrorFromErrno(errno);
            return nullptr;
        }
        obj->size = size;
        SetLastError(ERROR_SUCCESS);
        return addHandle(obj);
    }
    const std::string safe = platform::SafeObjectName(*name);
    const std::string key = runtimeTag() + "/map/" + safe;
    std::lock_guard<std::mutex> lk(registryLock());
    if (auto existing = registry()[key].lock()) {
        HANDLE h = addHandle(existing);
        SetLastError(openOnly ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
        return h;
    }
    if (openOnly && !Presence::held("map", safe)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    bool first = false;
    const bool joined = obj->presence.join(
        "map", safe, first,
        [&](bool isFirst) {
            if (isFirst && openOnly) { // its holder left meanwhile
                SetLastError(ERROR_FILE_NOT_FOUND);
                return false;
            }
            obj->memory = obj->presence.base + ".mem";
            obj->fd = openMemoryFile(obj->memory, isFirst);
            if (obj->fd < 0)
                return false;
            if (isFirst && ftruncate(obj->fd, static_cast<off_t>(size)) != 0) {
                platform::SetLastErrorFromErrno(errno);
                return false;
            }
            struct stat st{};
            if (fstat(obj->fd, &st) != 0) {
                platform::SetLastErrorFromErrno(errno);
                return false;
            }
            obj->size = static_cast<uint64_t>(st.st_size);
            return true;
        },
        [&] {
            if (!obj->memory.empty())
                unlink(obj->memory.c_str());
        });
    if (!joined)
        return nullptr;
    registry()[key] = obj;
    HANDLE h = addHandle(obj);
    SetLastError(first || openOnly ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return h;
}

} // namespace

namespace platform::detail {

std::string ObjectFolder()
{
    return objectFolder();
}

void RemoveEmptyObjectFolder(const std::string& objects)
{
    removeEmptyFolders(objects);
}

HANDLE createNamedEvent(const std::wstring& name, bool manualReset, bool initialState, bool openOnly)
{
    return openSharedSync(name, "event", false, manualReset, initialState ? 1 : 0, 1, openOnly);
}

HANDLE createNamedSemaphore(const std::wstring& name, LONG initial, LONG maximum, bool openOnly)
{
    return openSharedSync(name, "semaphore", true, false, initial, maximum, openOnly);
}

HANDLE createNamedMutex(const std::wstring& name, bool initialOwner, bool openOnly)
{
    const std::string safe = SafeObjectName(name);
    const std::string key = runtimeTag() + "/mutex/" + safe;
    std::shared_ptr<NamedMutex> obj;
    bool existed = false;
    {
        std::lock_guard<std::mutex> lk(registryLock());
        if (auto existing = std::dynamic_pointer_cast<NamedMutex>(registry()[key].lock())) {
            obj = existing;
            existed = true;
        } else {
            if (openOnly && !Presence::held("mutex", safe)) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return nullptr;
            }
            obj = std::make_shared<NamedMutex>();
            bool first = false;
            const bool joined = obj->presence.join(
                "mutex", safe, first,
                [&](bool isFirst) {
                    if (isFirst && openOnly) {
                        SetLastError(ERROR_FILE_NOT_FOUND);
                        return false;
                    }
                    obj->ownFd = open((obj->presence.base + ".own").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                    if (obj->ownFd < 0) {
                        SetLastErrorFromErrno(errno);
                        return false;
                    }
                    if (!obj->mapOwnerFile())
                        return false;
                    // Only the creator gets initial ownership, as on Windows;
                    // taken before anyone else can join and wait for it.
                    bool abandoned = false;
                    if (isFirst && initialOwner)
                        obj->tryAcquireShared(abandoned);
                    return true;
                },
                [&] { unlink((obj->presence.base + ".own").c_str()); });
            if (!joined)
                return nullptr;
            existed = !first;
            registry()[key] = obj;
        }
    }
    HANDLE h = addHandle(obj);
    SetLastError(existed && !openOnly ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

int namedEventOp(HANDLE handle, int op)
{
    auto s = lookupAs<SharedSync>(handle);
    if (!s || s->block->isSemaphore)
        return -1;
    s->lock();
    if (op == 1) {
        s->block->state = 0;
    } else {
        s->block->state = 1;
        pthread_cond_broadcast(&s->block->cond);
    }
    s->unlock();
    if (op != 1)
        KernelObject::bumpWord(s->block->wake, true);
    if (op == 2) {
        // Let the released waiters take it, then leave it reset.
        sched_yield();
        s->lock();
        s->block->state = 0;
        s->unlock();
    }
    return 1;
}

int namedSemaphoreRelease(HANDLE handle, LONG count, LONG* previous)
{
    auto s = lookupAs<SharedSync>(handle);
    if (!s || !s->block->isSemaphore)
        return -1;
    s->lock();
    if (count > s->block->maximum - s->block->state) {
        s->unlock();
        SetLastError(ERROR_TOO_MANY_POSTS);
        return 0;
    }
    if (previous)
        *previous = s->block->state;
    s->block->state += count;
    pthread_cond_broadcast(&s->block->cond);
    s->unlock();
    KernelObject::bumpWord(s->block->wake, true);
    return 1;
}

int namedMutexRelease(HANDLE handle)
{
    auto m = lookupAs<NamedMutex>(handle);
    if (!m)
        return -1;
    return m->release();
}

} // namespace platform::detail

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name)
{
    if (file != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    if (size == 0 || (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (name && *name) {
        const std::wstring n(name);
        return openMapping(&n, protect, size, false);
    }
    return openMapping(nullptr, protect, size, false);
}

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCSTR name)
{
    const std::wstring wide = name ? platform::Utf8ToWide(name) : std::wstring();
    return CreateFileMappingW(file, sa, protect, sizeHigh, sizeLow, name ? wide.c_str() : nullptr);
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::wstring n(name);
    return openMapping(&n, PAGE_READWRITE, 0, true);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes)
{
    auto m = lookupAs<FileMapping>(mapping);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    if (offset % 65536 != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    if (offset >= m->size || (bytes != 0 && bytes > m->size - offset)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const bool write = (access & FILE_MAP_WRITE) != 0;
    if (write && m->readOnly) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const size_t length = bytes ? bytes : static_cast<size_t>(m->size - offset);
    void* p = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, m->fd,
                   static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        platform::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    std::lock_guard<std::mutex> lk(viewLock());
    views()[p] = View{length, m};
    return p;
}

SIZE_T platform::MappedViewSize(LPCVOID base)
{
    std::lock_guard<std::mutex> lk(viewLock());
    auto it = views().find(base);
    return it == views().end() ? 0 : it->second.length;
}

BOOL UnmapViewOfFile(LPCVOID base)
{
    std::shared_ptr<FileMapping> keep; // released after the lock
    std::lock_guard<std::mutex> lk(viewLock());
    auto it = views().find(base);
    if (it == views().end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    munmap(const_cast<void*>(base), it->second.length);
    keep = std::move(it->second.mapping);
    views().erase(it);
    return TRUE;
}

BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes)
{
    std::lock_guard<std::mutex> lk(viewLock());
    auto it = views().find(base);
    if (it == views().end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    const size_t length = bytes ? std::min(bytes, it->second.length) : it->second.length;
    if (msync(const_cast<void*>(base), length, MS_SYNC) != 0) {
        platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
