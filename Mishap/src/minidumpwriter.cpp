/*
 * Writes a minidump of a process to a file descriptor, using fixed member buffers. write drives
 * the rest: it reserves the header, lets readMaps find modules and the stack and code regions,
 * copies memory, and appends one stream after another while collecting their offsets in a
 * directory. Data passes through append into m_buffer, and m_offset gives the file offset of the
 * next byte, which is how records learn each other's places. The final header goes out last with
 * pwrite, after flush has succeeded. m_readChunk and m_copy are shared scratch buffers, so one
 * step must be done with them before another begins.
 */
#include "Mishap/minidumpwriter.h"

#include <cerrno>
#include <cpuid.h>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <fcntl.h>
#include <initializer_list>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

// Everything below may run inside a signal handler: no allocation, no stdio,
// no locks; only system calls and our own small text helpers.

namespace km::minidump {

namespace {

// "/proc/<pid>/<leaf>" into out (at least 64 bytes).
void procPath(char* out, pid_t pid, const char* leaf)
{
    const char prefix[] = "/proc/";
    std::memcpy(out, prefix, sizeof prefix - 1);
    char* p = out + sizeof prefix - 1;
    char digits[16];
    int n = 0;
    auto value = static_cast<unsigned long>(pid);
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && n < 16);
    while (n)
        *p++ = digits[--n];
    *p++ = '/';
    const size_t leafLength = std::strlen(leaf);
    std::memcpy(p, leaf, leafLength);
    p[leafLength] = '\0';
}

// Stops at the first character that is no hex digit: "7f3a-" gives 0x7f3a with p on the dash.
// Returns false when there was no digit.
bool parseHex(const char*& p, const char* end, uint64_t& value)
{
    value = 0;
    const char* start = p;
    while (p < end) {
        const char c = *p;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        value = value << 4 | digit;
        ++p;
    }
    return p != start;
}

const char* skipField(const char* p, const char* end)
{
    while (p < end && *p != ' ')
        ++p;
    while (p < end && *p == ' ')
        ++p;
    return p;
}

// 64-bit FNV-1a. The module table keeps this hash in place of the path, so no path text has to be
// stored.
uint64_t fnv1a(const char* text, uint32_t length)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint32_t i = 0; i < length; ++i) {
        hash ^= static_cast<uint8_t>(text[i]);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// UTF-8 to UTF-16; malformed bytes become U+FFFD. Returns the unit count.
uint32_t utf8ToUtf16(const char* in, uint32_t length, uint16_t* out, uint32_t capacity)
{
    uint32_t n = 0;
    uint32_t i = 0;
    // Each turn may write a surrogate pair, so two free units are required; with one left the text
    // is cut.
    while (i < length && n + 2 <= capacity) {
        const auto b0 = static_cast<uint8_t>(in[i]);
        uint32_t cp = 0xFFFD;
        uint32_t extra = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            extra = 1;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            extra = 2;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            extra = 3;
        } else {
            out[n++] = 0xFFFD;
            ++i;
            continue;
        }
        bool ok = i + extra < length || extra == 0;
        for (uint32_t k = 1; ok && k <= extra; ++k) {
            const auto b = static_cast<uint8_t>(in[i + k]);
            if ((b & 0xC0) != 0x80)
                ok = false;
            else
                cp = cp << 6 | (b & 0x3F);
        }
        // Smallest code point for each count of extra bytes. C0 AF decodes to 0x2F, below 0x80,
        // and is refused as an overlong form.
        static constexpr uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out[n++] = 0xFFFD;
            // Skips just one byte after an error so that the next valid character is not lost: E2
            // 82 41 gives U+FFFD, U+FFFD and 'A'.
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            cp -= 0x10000;
            out[n++] = static_cast<uint16_t>(0xD800 + (cp >> 10));
            out[n++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = static_cast<uint16_t>(cp);
        }
    }
    return n;
}

// The system call may take only part of the data or be interrupted, so this loops until nothing is
// left. A result of 0 counts as failure, or the loop might never end.
bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

uint64_t readU64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Record layout that getdents64 returns. name is really as long as its text, and reclen, not
// sizeof, leads to the next record.
struct LinuxDirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

} // namespace

// Buffers data and flushes as soon as the buffer is full, so there is always room on entry.
// m_offset counts buffered bytes too and assumes that fd started at offset 0. After one failed
// flush later calls return false.
bool MinidumpWriter::append(const void* data, uint32_t size)
{
    if (m_failed)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size) {
        const uint32_t room = static_cast<uint32_t>(sizeof m_buffer) - m_used;
        const uint32_t chunk = size < room ? size : room;
        std::memcpy(m_buffer + m_used, bytes, chunk);
        m_used += chunk;
        m_offset += chunk;
        bytes += chunk;
        size -= chunk;
        if (m_used == sizeof m_buffer && !flush())
            return false;
    }
    return true;
}

bool MinidumpWriter::align4()
{
    static const uint8_t zeros[4] = {};
    const uint32_t pad = (4 - (m_offset & 3)) & 3;
    return pad == 0 || append(zeros, pad);
}

bool MinidumpWriter::flush()
{
    if (m_failed)
        return false;
    if (m_used && !writeAll(m_fd, m_buffer, m_used))
        m_failed = true;
    m_used = 0;
    return !m_failed;
}

// Stores a byte length without the terminator, then the UTF-16 text and a zero unit: "ab" is
// length 4 followed by 6 bytes. Text too long for m_utf16 is cut. rva is the place of the length
// field. The end need not be aligned, so later records call align4 themselves.
bool MinidumpWriter::writeString(const char* utf8, uint32_t length, uint32_t& rva)
{
    const uint32_t units = utf8ToUtf16(utf8, length, m_utf16, static_cast<uint32_t>(sizeof m_utf16 / 2) - 1);
    m_utf16[units] = 0;
    if (!align4())
        return false;
    rva = m_offset;
    const uint32_t byteLength = units * 2;
    return append(&byteLength, 4) && append(m_utf16, byteLength + 2);
}

// Handles one line of the maps file: it notes the regions around sp and ip and adds new modules to
// the table. A line that does not parse or is no module still returns true; false means only that
// writing the module's name failed.
bool MinidumpWriter::handleMapsLine(const char* line, uint32_t length, uint64_t sp, uint64_t ip,
                                    Range& spRegion, Range& ipRegion)
{
    // "start-end perms offset dev inode   path"
    const char* p = line;
    const char* end = line + length;
    uint64_t start = 0;
    uint64_t stop = 0;
    if (!parseHex(p, end, start) || p >= end || *p != '-')
        return true;
    ++p;
    if (!parseHex(p, end, stop) || stop <= start)
        return true;
    while (p < end && *p == ' ')
        ++p;
    const bool readable = p < end && *p == 'r';
    p = skipField(p, end); // perms
    uint64_t fileOffset = 0;
    const bool offsetRead = parseHex(p, end, fileOffset);
    p = skipField(p, end); // offset
    p = skipField(p, end); // dev
    p = skipField(p, end); // inode
    // Done before the module tests, because the stack line has no file path and would leave the
    // function there. Ranges are half open: an sp equal to stop belongs to the next mapping.
    if (readable && sp >= start && sp < stop)
        spRegion = {start, stop};
    // Keeps the lowest readable mapping that begins within kOverflowReach above sp; end 0 means
    // none found yet. write falls back on it when no readable mapping holds sp.
    if (readable && sp && start > sp && start - sp <= kOverflowReach
        && (m_spAbove.end == 0 || start < m_spAbove.start))
        m_spAbove = {start, stop};
    if (readable && ip >= start && ip < stop)
        ipRegion = {start, stop};
    if (p >= end || *p != '/')
        return true; // anonymous, heap, stack, vdso: not a module
    const auto pathLength = static_cast<uint32_t>(end - p);
    const uint64_t hash = fnv1a(p, pathLength);
    // A file is usually mapped in several pieces; later ones only push end up, so the module runs
    // from its first mapping to its highest end, gaps included.
    for (uint32_t i = 0; i < m_moduleCount; ++i) {
        if (m_modules[i].pathHash == hash) {
            if (stop > m_modules[i].end)
                m_modules[i].end = stop;
            return true;
        }
    }
    if (m_moduleCount == kMaxModules)
        return true;
    // A module is an ELF image: its first mapping starts at file offset 0 with
    // the ELF magic. Locale data, caches and shared memory are no modules.
    uint8_t magic[SELFMAG];
    if (!readable || !offsetRead || fileOffset != 0 || !readProcess(m_pid, start, magic, sizeof magic)
        || std::memcmp(magic, ELFMAG, SELFMAG) != 0)
        return true;
    ModuleEntry& entry = m_modules[m_moduleCount++];
    entry = ModuleEntry{};
    entry.pathHash = hash;
    entry.base = start;
    entry.end = stop;
    readBuildId(m_pid, entry);
    return writeString(p, pathLength, entry.nameRva);
}

// All or nothing: a partial read counts as failure, though out may then be partly filled. The
// kernel does the copying, so an unmapped address gives an error rather than a fault, also when
// pid is the calling process.
bool MinidumpWriter::readProcess(pid_t pid, uint64_t address, void* out, size_t size)
{
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return ::process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// Looks for the GNU build id among the notes of a mapped image. When a check fails buildIdSize
// stays 0, and write then gives the module no CodeView record.
void MinidumpWriter::readBuildId(pid_t pid, ModuleEntry& module)
{
    Elf64_Ehdr ehdr;
    // The entry size must match because m_copy is indexed as an Elf64_Phdr array, and the count is
    // limited to what m_copy holds.
    if (!readProcess(pid, module.base, &ehdr, sizeof ehdr) || ehdr.e_ident[EI_CLASS] != ELFCLASS64
        || ehdr.e_phentsize != sizeof(Elf64_Phdr) || ehdr.e_phnum == 0
        || ehdr.e_phnum > sizeof m_copy / sizeof(Elf64_Phdr))
        return;
    // The program headers lie in the first mapping of a loaded image.
    auto* phdrs = reinterpret_cast<Elf64_Phdr*>(m_copy);
    const size_t phdrBytes = ehdr.e_phnum * sizeof(Elf64_Phdr);
    if (!readProcess(pid, module.base + ehdr.e_phoff, phdrs, phdrBytes))
        return;
    // Load bias: where the segment at file offset 0 was put, less its address.
    bool biasKnown = false;
    uint64_t bias = 0;
    for (uint32_t i = 0; i < ehdr.e_phnum && !biasKnown; ++i) {
        if (phdrs[i].p_type == PT_LOAD && phdrs[i].p_offset == 0) {
            // A library linked at 0 and mapped at 0x7f0000400000 has that bias; a fixed program
            // linked at 0x400000 and mapped there has bias 0.
            bias = module.base - phdrs[i].p_vaddr;
            biasKnown = true;
        }
    }
    if (!biasKnown)
        return;
    for (uint32_t i = 0; i < ehdr.e_phnum; ++i) {
        if (phdrs[i].p_type != PT_NOTE)
            continue;
        const size_t size = phdrs[i].p_filesz < sizeof m_notes ? phdrs[i].p_filesz : sizeof m_notes;
        if (size < sizeof(Elf64_Nhdr) || !readProcess(pid, bias + phdrs[i].p_vaddr, m_notes, size))
            continue;
        size_t at = 0;
        while (at + sizeof(Elf64_Nhdr) <= size) {
            Elf64_Nhdr note;
            std::memcpy(&note, m_notes + at, sizeof note);
            const size_t nameAt = at + sizeof note;
            // Name and descriptor are padded to 4 bytes. A note at 0 with name size 4 and a
            // 20-byte id has its name at 12, its id at 16 and the next note at 36.
            const size_t descAt = nameAt + ((note.n_namesz + 3u) & ~size_t{3});
            const size_t next = descAt + ((note.n_descsz + 3u) & ~size_t{3});
            // Ends the walk at a note that reaches past the bytes read, which also keeps the
            // comparison and copy below inside m_notes.
            if (next > size || next <= at)
                break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4
                && std::memcmp(m_notes + nameAt, "GNU", 4) == 0 && note.n_descsz > 0
                && note.n_descsz <= kMaxBuildIdSize) {
                module.buildIdSize = note.n_descsz;
                std::memcpy(module.buildId, m_notes + descAt, note.n_descsz);
                return;
            }
            at = next;
        }
    }
}

bool MinidumpWriter::writeSystemInfo(pid_t pid, uint32_t& rva)
{
    SystemInfo info{};
    info.processorArchitecture = kProcessorAmd64;
    info.platformId = kPlatformLinux;
    info.productType = 1;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        // CPUID leaf 0 spells the vendor in the order ebx, edx, ecx.
        info.cpu.vendorId[0] = ebx;
        info.cpu.vendorId[1] = edx;
        info.cpu.vendorId[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        info.cpu.versionInformation = eax;
        info.cpu.featureInformation = edx;
        // Family 0xF adds the extended family, and family 6 or from 0xF up takes the extended
        // model as high bits. eax 0x906EA gives family 6, model 0x9E and stepping 0xA, so the
        // revision is 0x9E0A.
        uint32_t family = (eax >> 8) & 0xf;
        uint32_t model = (eax >> 4) & 0xf;
        if (family == 0xf)
            family += (eax >> 20) & 0xff;
        if (family == 0x6 || family >= 0xf)
            model |= ((eax >> 16) & 0xf) << 4;
        info.processorLevel = static_cast<uint16_t>(family);
        info.processorRevision = static_cast<uint16_t>(model << 8 | (eax & 0xf));
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx))
        info.cpu.amdExtendedCpuFeatures = ecx;
    cpu_set_t cpus;
    if (::sched_getaffinity(pid, sizeof cpus, &cpus) == 0) {
        const int count = CPU_COUNT(&cpus);
        info.numberOfProcessors = static_cast<uint8_t>(count > 255 ? 255 : count);
    }
    // The kernel release as version numbers; the whole uname text as the
    // service-pack string.
    struct utsname names;
    uint32_t csdRva = 0;
    if (::uname(&names) == 0) {
        const char* r = names.release;
        uint32_t* parts[3] = {&info.majorVersion, &info.minorVersion, &info.buildNumber};
        // "6.8.0-45-generic" gives 6, 8 and 0; the walk ends at the first character that is
        // neither digit nor dot, and parts not reached stay 0.
        for (uint32_t* part : parts) {
            while (*r >= '0' && *r <= '9')
                *part = *part * 10 + static_cast<uint32_t>(*r++ - '0');
            if (*r != '.')
                break;
            ++r;
        }
        char text[sizeof names.sysname + sizeof names.release + sizeof names.version + sizeof names.machine];
        uint32_t n = 0;
        for (const char* field : {names.sysname, names.release, names.version, names.machine}) {
            if (n)
                text[n++] = ' ';
            const size_t length = strnlen(field, sizeof names.release);
            std::memcpy(text + n, field, length);
            n += static_cast<uint32_t>(length);
        }
        if (!writeString(text, n, csdRva))
            return false;
    } else if (!writeString("", 0, csdRva)) {
        return false;
    }
    info.csdVersionRva = csdRva;
    if (!align4())
        return false;
    rva = m_offset;
    return append(&info, sizeof info);
}

bool MinidumpWriter::writeMiscInfo(pid_t pid, uint32_t& rva)
{
    MiscInfo info{};
    info.sizeOfInfo = sizeof info;
    // flags1 tells a reader which fields count: the times are flagged only when all three could be
    // worked out.
    info.flags1 = kMiscProcessId;
    info.processId = static_cast<uint32_t>(pid);
    // Fields 14, 15 and 22 of /proc/<pid>/stat: user and system time, start
    // time after boot, in clock ticks. The name (field 2) may hold blanks or
    // parentheses, so fields are counted from its last ')'.
    char path[64];
    procPath(path, pid, "stat");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    ssize_t n = -1;
    if (fd >= 0) {
        do
            n = ::read(fd, m_readChunk, sizeof m_readChunk - 1);
        while (n < 0 && errno == EINTR);
        ::close(fd);
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (n > 0 && ticks > 0) {
        const char* end = m_readChunk + n;
        const char* p = end;
        while (p > m_readChunk && p[-1] != ')')
            --p;
        uint64_t values[23] = {};
        int field = 2;
        bool ok = p > m_readChunk;
        while (ok && p < end && field < 22) {
            while (p < end && *p == ' ')
                ++p;
            ++field;
            uint64_t v = 0;
            while (p < end && *p != ' ' && *p != '\n') {
                if (*p >= '0' && *p <= '9')
                    v = v * 10 + static_cast<uint64_t>(*p - '0');
                ++p;
            }
            values[field] = v;
        }
        timespec realTime{}, bootTime{};
        if (ok && field == 22 && ::clock_gettime(CLOCK_REALTIME, &realTime) == 0
            && ::clock_gettime(CLOCK_BOOTTIME, &bootTime) == 0) {
            const uint64_t hz = static_cast<uint64_t>(ticks);
            // Wall time minus time since boot is the moment of boot. With 50000 and 10000 that is
            // 40000, and a start of 360000 ticks at 100 per second gives 43600.
            const int64_t booted = static_cast<int64_t>(realTime.tv_sec) - static_cast<int64_t>(bootTime.tv_sec);
            info.processCreateTime = static_cast<uint32_t>(booted + static_cast<int64_t>(values[22] / hz));
            info.processUserTime = static_cast<uint32_t>(values[14] / hz);
            info.processKernelTime = static_cast<uint32_t>(values[15] / hz);
            info.flags1 |= kMiscProcessTimes;
        }
    }
    if (!align4())
        return false;
    rva = m_offset;
    return append(&info, sizeof info);
}

// Rebuilds lines in m_line across chunk borders and passes each to handleMapsLine. While it runs,
// handleMapsLine and what it calls must leave m_readChunk and m_line alone; they use m_copy,
// m_notes and m_utf16 instead.
bool MinidumpWriter::readMaps(pid_t pid, uint64_t sp, uint64_t ip, Range& spRegion, Range& ipRegion)
{
    char path[64];
    procPath(path, pid, "maps");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true; // no modules, but the dump is still worth having
    uint32_t lineLength = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, m_readChunk, sizeof m_readChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n && ok; ++i) {
            const char c = m_readChunk[i];
            if (c == '\n') {
                ok = handleMapsLine(m_line, lineLength, sp, ip, spRegion, ipRegion);
                lineLength = 0;
            } else if (lineLength < sizeof m_line) {
                m_line[lineLength++] = c; // longer lines are cut
            }
        }
        if (!ok)
            break;
    }
    if (ok && lineLength)
        ok = handleMapsLine(m_line, lineLength, sp, ip, spRegion, ipRegion);
    ::close(fd);
    return ok;
}

// Copies the range straight to the file, piece by piece. A piece that cannot be read ends the copy
// without an error, and copied tells how much lies in the file from start on, possibly 0. False
// means that writing failed.
bool MinidumpWriter::copyMemory(pid_t pid, uint64_t start, uint64_t end, uint32_t& rva, uint32_t& copied)
{
    copied = 0;
    if (!align4())
        return false;
    rva = m_offset;
    uint64_t at = start;
    while (at < end) {
        const uint64_t want = end - at < sizeof m_copy ? end - at : sizeof m_copy;
        iovec local{m_copy, static_cast<size_t>(want)};
        iovec remote{reinterpret_cast<void*>(at), static_cast<size_t>(want)};
        const ssize_t n = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (n <= 0)
            break;
        if (!append(m_copy, static_cast<uint32_t>(n)))
            return false;
        copied += static_cast<uint32_t>(n);
        at += static_cast<uint64_t>(n);
        // After a short read the following bytes are taken as unreadable, so the copy ends here
        // and stays one unbroken run from start.
        if (static_cast<uint64_t>(n) < want)
            break;
    }
    return true;
}

// Reads the task directory with the raw system call because opendir would allocate. Threads beyond
// kMaxThreads are dropped.
uint32_t MinidumpWriter::listThreads(pid_t pid)
{
    m_threadCount = 0;
    char path[64];
    procPath(path, pid, "task");
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, m_readChunk, sizeof m_readChunk);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(m_readChunk + at);
            uint32_t tid = 0;
            bool numeric = entry->name[0] != '\0';
            for (const char* c = entry->name; *c && numeric; ++c) {
                if (*c < '0' || *c > '9')
                    numeric = false;
                else
                    tid = tid * 10 + static_cast<uint32_t>(*c - '0');
            }
            if (numeric && m_threadCount < kMaxThreads)
                m_threads[m_threadCount++] = tid;
            at += entry->reclen;
        }
    }
    ::close(fd);
    return m_threadCount;
}

bool MinidumpWriter::write(int fd, pid_t pid, const CrashDescription& crash, WriterKind writer,
                           uint32_t timeStamp)
{
    // Resetting the counters and flags lets one object write several dumps in turn. fd must stand
    // at offset 0 and allow pwrite, since the stored offsets count from there and the header is
    // replaced at the end.
    m_fd = fd;
    m_offset = 0;
    m_used = 0;
    m_failed = false;
    m_moduleCount = 0;
    m_threadCount = 0;
    m_spAbove = {};
    m_pid = pid;

    uint64_t sp = 0;
    uint64_t ip = 0;
    if (crash.context) {
        sp = readU64(crash.context + amd64::kRspOffset);
        ip = readU64(crash.context + amd64::kRipOffset);
    }

    // The header is written last, once the directory's place is known.
    Header header{};
    // Holds the place with an empty header, so the offsets of what follows are final; a dump cut
    // off midway has no signature, and MinidumpReader refuses it.
    if (!append(&header, sizeof header))
        return false;

    Range spRegion;
    Range ipRegion;
    if (!readMaps(pid, sp, ip, spRegion, ipRegion))
        return false;

    // CodeView records: each module's build id, for tools to find its file.
    for (uint32_t i = 0; i < m_moduleCount; ++i) {
        ModuleEntry& module = m_modules[i];
        if (!module.buildIdSize)
            continue;
        if (!align4())
            return false;
        // A 20-byte id gives a record of 24 bytes. align4 comes first because it moves m_offset.
        module.cvRecord = {4 + module.buildIdSize, m_offset};
        if (!append(&kCvSignatureElfBuildId, 4) || !append(module.buildId, module.buildIdSize))
            return false;
    }

    LocationDescriptor context{};
    if (crash.context) {
        if (!align4())
            return false;
        context = {amd64::kContextSize, m_offset};
        if (!append(crash.context, amd64::kContextSize))
            return false;
    }

    MemoryDescriptor stack{};
    // After a stack overflow the stack pointer lies just below its mapping.
    if (spRegion.end <= spRegion.start && m_spAbove.end > m_spAbove.start)
        spRegion = m_spAbove;
    if (spRegion.end > spRegion.start) {
        // Includes the red zone, which a leaf function may use below sp without moving it. The
        // lower bound is then held inside the region.
        const uint64_t low = sp >= kRedZone ? sp - kRedZone : 0;
        const uint64_t from = low > spRegion.start ? low : spRegion.start;
        // After an overflow sp lies below the region, so the kStackAbove bytes are counted from
        // the region's start. The end is compared by difference, which cannot overflow.
        const uint64_t base = sp > spRegion.start ? sp : spRegion.start;
        const uint64_t to = spRegion.end - base > kStackAbove ? base + kStackAbove : spRegion.end;
        uint32_t copied = 0;
        if (!copyMemory(pid, from, to, stack.memory.rva, copied))
            return false;
        stack.startOfMemoryRange = from;
        stack.memory.dataSize = copied;
        // copyMemory sets rva even when nothing was read; clearing the descriptor keeps it out of
        // the memory list.
        if (!copied)
            stack = {};
    }

    MemoryDescriptor code{};
    if (ipRegion.end > ipRegion.start) {
        const uint64_t from = ip - ipRegion.start > kCodeWindow ? ip - kCodeWindow : ipRegion.start;
        const uint64_t to = ipRegion.end - ip > kCodeWindow ? ip + kCodeWindow : ipRegion.end;
        uint32_t copied = 0;
        if (!copyMemory(pid, from, to, code.memory.rva, copied))
            return false;
        code.startOfMemoryRange = from;
        code.memory.dataSize = copied;
        if (!copied)
            code = {};
    }

    // One slot for each of the six streams below; a new stream needs a larger array.
    Directory directory[6]{};
    uint32_t streams = 0;
    {
        uint32_t rva = 0;
        if (!writeSystemInfo(pid, rva))
            return false;
        directory[streams++] = {kSystemInfoStream, {sizeof(SystemInfo), rva}};
        if (!writeMiscInfo(pid, rva))
            return false;
        directory[streams++] = {kMiscInfoStream, {sizeof(MiscInfo), rva}};
    }

    // Module list.
    if (!align4())
        return false;
    {
        const uint32_t rva = m_offset;
        if (!append(&m_moduleCount, 4))
            return false;
        for (uint32_t i = 0; i < m_moduleCount; ++i) {
            Module module{};
            module.baseOfImage = m_modules[i].base;
            const uint64_t size = m_modules[i].end - m_modules[i].base;
            module.sizeOfImage = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
            module.moduleNameRva = m_modules[i].nameRva;
            module.cvRecord = m_modules[i].cvRecord;
            if (!append(&module, sizeof module))
                return false;
        }
        directory[streams++] = {kModuleListStream, {m_offset - rva, rva}};
    }

    // Thread list: every thread of the process; only the crashing one has a
    // context and a stack (the others keep running and cannot be read safely).
    listThreads(pid);
    bool crashingListed = false;
    for (uint32_t i = 0; i < m_threadCount; ++i)
        crashingListed = crashingListed || m_threads[i] == crash.threadId;
    // The crashing thread should be in the list, as its entry alone carries the stack and context;
    // an id of 0 is not added.
    if (!crashingListed && crash.threadId && m_threadCount < kMaxThreads)
        m_threads[m_threadCount++] = crash.threadId;
    {
        const uint32_t rva = m_offset;
        if (!append(&m_threadCount, 4))
            return false;
        for (uint32_t i = 0; i < m_threadCount; ++i) {
            Thread thread{};
            thread.threadId = m_threads[i];
            if (m_threads[i] == crash.threadId) {
                thread.stack = stack;
                thread.threadContext = context;
            }
            if (!append(&thread, sizeof thread))
                return false;
        }
        directory[streams++] = {kThreadListStream, {m_offset - rva, rva}};
    }

    // Memory list: the stack window and the code window.
    {
        const uint32_t rva = m_offset;
        // count must equal the number of descriptors appended next. They refer to bytes already in
        // the file, so the stack is not stored twice.
        const uint32_t count = (stack.memory.dataSize ? 1u : 0u) + (code.memory.dataSize ? 1u : 0u);
        if (!append(&count, 4))
            return false;
        if (stack.memory.dataSize && !append(&stack, sizeof stack))
            return false;
        if (code.memory.dataSize && !append(&code, sizeof code))
            return false;
        directory[streams++] = {kMemoryListStream, {m_offset - rva, rva}};
    }

    if (crash.exception) {
        ExceptionStream exception{};
        exception.threadId = crash.threadId;
        exception.exceptionRecord = *crash.exception;
        ExceptionRecord& record = exception.exceptionRecord;
        const uint64_t signal = record.numberParameters > param::kSignal ? record.exceptionInformation[param::kSignal] : 0;
        // Puts the signal in the code's place: for SIGSEGV the code becomes 11 and
        // kAccessViolation moves to the kSystemCode parameter, which
        // MinidumpReader::parseException turns back. Only the copy changes, not the caller's
        // record.
        if (signal && record.numberParameters <= param::kSystemCode) {
            record.exceptionInformation[param::kSystemCode] = record.exceptionCode;
            record.numberParameters = param::kSystemCode + 1;
            record.exceptionCode = static_cast<uint32_t>(signal);
        }
        exception.threadContext = context;
        const uint32_t rva = m_offset;
        if (!append(&exception, sizeof exception))
            return false;
        directory[streams++] = {kExceptionStream, {sizeof exception, rva}};
    }

    const uint32_t directoryRva = m_offset;
    // The placeholder header must have left m_buffer before pwrite replaces it, or a later flush
    // would write over the real one.
    if (!append(directory, streams * sizeof(Directory)) || !flush())
        return false;

    header.signature = kSignature;
    header.version = kFormatVersion | static_cast<uint32_t>(writer) << 16;
    header.numberOfStreams = streams;
    header.streamDirectoryRva = directoryRva;
    header.timeDateStamp = timeStamp;
    header.flags = crash.dumpKind & ~kind::kWithheld;
    for (;;) {
        const ssize_t n = ::pwrite(fd, &header, sizeof header, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n == static_cast<ssize_t>(sizeof header);
    }
}

} // namespace km::minidump
