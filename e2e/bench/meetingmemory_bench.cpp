// Memory of each whole client in a video meeting of two persons or more
// (KM_MEMORY_SEATS, 2 unless told), beside a bare
// Qt Widgets window on the same kind of display. The clients sign in, meet
// with both cameras on and see each other's tiles, as the end-to-end tests
// run them; then each client's memory is read from /proc for a while, with
// video flowing both ways. Printed per client:
//   peak RSS  VmHWM of /proc/<pid>/status: resident pages at their most
//   RSS, PSS  /proc/<pid>/smaps_rollup at the last read (PSS shares a page
//             mapped by n processes out as 1/n: libraries, X shared memory)
//   the largest items, from /proc/<pid>/smaps grouped by what they map
//   CPU       user + system time over the reading, from /proc/<pid>/stat
// and the ratio of a client's peak RSS to the bare window's. Run it alone:
//   build/bin/KoMeeting_meeting_memory_bench
// KM_BIN_DIR picks another build's programs; KM_MEMORY_SECONDS the reading
// time (20 s unless told); KM_MEMORY_SMAPS a folder where each client's and
// the bare window's /proc/<pid>/smaps are kept at the end, to look into.
// A heap profile of both clients (heaptrack), read from a FIFO each:
//   for L in A B; do mkfifo /tmp/ht_$L
//     /usr/lib/heaptrack/libexec/heaptrack_interpret </tmp/ht_$L | gzip >/tmp/ht_$L.gz & done
//   KM_E2E_CLIENT_ENV="LD_PRELOAD=/usr/lib/heaptrack/libheaptrack_preload.so;DUMP_HEAPTRACK_OUTPUT=/tmp/ht_%L"
//   build/bin/KoMeeting_meeting_memory_bench   (with that variable set)
//   heaptrack_print -f /tmp/ht_A.gz --print-peaks 1

#include "wire/jsonread.h"
#include "meetingfixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace e2e;

namespace {

struct Figures {
    long peakRssKb = 0;
    long rssKb = 0;
    long pssKb = 0;
    long pssAnonKb = 0;
    long pssFileKb = 0;
    long pssShmemKb = 0;
    int threads = 0;
    double cpuFirst = -1; // user + system at the first read, s
    double cpuLast = 0;   // and at the last
};

long FieldKb(const std::string& text, const std::string& name)
{
    const size_t at = text.find("\n" + name + ":");
    if (at == std::string::npos)
        return 0;
    return std::strtol(text.c_str() + at + name.size() + 2, nullptr, 10);
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    // Fields are looked up after a line break.
    return "\n" + s.str();
}

bool Read(pid_t pid, Figures& f)
{
    const std::string status = Slurp("/proc/" + std::to_string(pid) + "/status");
    const std::string rollup = Slurp("/proc/" + std::to_string(pid) + "/smaps_rollup");
    if (status.size() < 2 || rollup.size() < 2)
        return false;
    f.peakRssKb = std::max(f.peakRssKb, FieldKb(status, "VmHWM"));
    f.rssKb = FieldKb(rollup, "Rss");
    f.pssKb = FieldKb(rollup, "Pss");
    f.pssAnonKb = FieldKb(rollup, "Pss_Anon");
    f.pssFileKb = FieldKb(rollup, "Pss_File");
    f.pssShmemKb = FieldKb(rollup, "Pss_Shmem");
    f.threads = int(FieldKb(status, "Threads"));
    // Fields 14 and 15 of /proc/<pid>/stat, after the command's closing ')'.
    const std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long ticks[2] = {0, 0};
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks[i - 14] = std::strtoull(field.c_str(), nullptr, 10);
    }
    f.cpuLast = double(ticks[0] + ticks[1]) / double(sysconf(_SC_CLK_TCK));
    if (f.cpuFirst < 0)
        f.cpuFirst = f.cpuLast;
    return true;
}

// What a mapping is, for the table: a library by its name, a font, the GL
// driver, X shared memory, the heap, thread stacks and other anonymous
// memory.
std::string Kind(const std::string& path, unsigned long start, long sizeKb)
{
    // glibc's thread stacks are 8 MB with a guard page; its arenas of other
    // threads start on a 64 MB boundary.
    if (path.empty())
        return sizeKb >= 8180 && sizeKb <= 8192     ? "anonymous: thread stacks"
               : start % (64ul << 20) == 0          ? "anonymous: malloc arenas of threads"
                                                    : "anonymous: other (large blocks, GL buffers)";
    if (path == "[heap]")
        return "[heap] (main malloc arena)";
    if (path.rfind("[stack", 0) == 0)
        return "[stack]";
    if (path.find("/dri/") != std::string::npos || path.find("libLLVM") != std::string::npos ||
        path.find("libgallium") != std::string::npos || path.find("/dev/dri") != std::string::npos)
        return "GL driver (Mesa, LLVM)";
    if (path.find(".ttf") != std::string::npos || path.find(".ttc") != std::string::npos ||
        path.find(".otf") != std::string::npos || path.find("fontconfig") != std::string::npos)
        return "fonts and font caches";
    if (path.rfind("/SYSV", 0) == 0 || path.find("/dev/shm") != std::string::npos || path.rfind("/memfd:", 0) == 0 ||
        path.find("/km-objects/") != std::string::npos)
        return "shared memory (X images, frames)";
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t so = name.find(".so");
    if (so != std::string::npos)
        name = name.substr(0, so);
    return name;
}

// RSS per kind of mapping, largest first.
std::vector<std::pair<std::string, long>> Items(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> rss;
    std::string line, path;
    long sizeKb = 0;
    unsigned long start = 0;
    while (std::getline(in, line)) {
        // A mapping's header: "start-end perms offset dev inode [path]".
        const size_t dash = line.find('-');
        if (dash != std::string::npos && dash < 17 && line.find(':') > line.find(' ')) {
            std::istringstream head(line);
            std::string range, perms, offset, dev, inode;
            head >> range >> perms >> offset >> dev >> inode;
            std::getline(head, path);
            path.erase(0, path.find_first_not_of(' '));
            unsigned long a = 0, b = 0;
            std::sscanf(range.c_str(), "%lx-%lx", &a, &b);
            sizeKb = long((b - a) / 1024);
            start = a;
            continue;
        }
        if (line.rfind("Rss:", 0) == 0)
            rss[Kind(path, start, sizeKb)] += std::strtol(line.c_str() + 4, nullptr, 10);
    }
    std::vector<std::pair<std::string, long>> items(rss.begin(), rss.end());
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return items;
}

// How many persons meet: KM_MEMORY_SEATS, 2 unless told (each a whole
// client on a display of its own).
constexpr int kMostSeats = 26;
int Seats()
{
    const char* seats = std::getenv("KM_MEMORY_SEATS");
    return seats ? std::clamp(std::atoi(seats), 2, kMostSeats) : 2;
}

class MeetingMemory : public MeetingFixture {
protected:
    std::vector<std::string> Labels() const override
    {
        std::vector<std::string> labels;
        for (int i = 0; i < Seats(); ++i)
            labels.push_back(std::string(1, char('A' + i)));
        return labels;
    }
    std::vector<Account> Accounts() const override
    {
        std::vector<Account> accounts = {{"13800000031", "Ab123456", "钱红"}, {"13800000032", "Cd654321", "郑军"}};
        for (int i = 2; i < Seats(); ++i) {
            const std::string n = std::to_string(i);
            accounts.push_back({"138000001" + std::string(2 - std::min<size_t>(2, n.size()), '0') + n, "Ab123456",
                                "参会" + std::to_string(i + 1)});
        }
        return accounts;
    }
    std::string EvidencePrefix() const override { return "memory"; }
};

void Print(const char* who, const Figures& f)
{
    std::printf("%-12s peak RSS %7.1f MB  RSS %7.1f MB  PSS %7.1f MB (anon %6.1f, file %6.1f, shmem %6.1f)  "
                "threads %d  CPU while read %.1f s\n",
                who, f.peakRssKb / 1024.0, f.rssKb / 1024.0, f.pssKb / 1024.0, f.pssAnonKb / 1024.0,
                f.pssFileKb / 1024.0, f.pssShmemKb / 1024.0, f.threads, f.cpuLast - f.cpuFirst);
}

// A room shows six tiles a page: with more persons the rest are a page on,
// and a room is looked for with the cloud counting everybody in.
constexpr size_t kTilesOnAPage = 6;

TEST_F(MeetingMemory, VideoMeetingBesideABareWindow)
{
    const bool paged = size_t(Seats()) > kTilesOnAPage;
    if (!paged) {
        LogInAndMeet();
    } else {
        StartAndSignIn();
        if (!HasFatalFailure())
            StartMeeting(m_seats.front());
        for (size_t i = 1; i < m_seats.size() && !HasFatalFailure(); ++i)
            Join(m_seats[i]);
        for (size_t i = 0; i < m_seats.size() && !HasFatalFailure(); ++i)
            FindRoom(m_seats[i], {});
    }
    if (HasFatalFailure())
        return;
    ASSERT_EQ(m_seats.size(), size_t(Seats()));
    std::string gid;
    if (const auto meeting = script().get("meeting", m_number))
        gid = localcloud::jsonread::Text(*meeting, "global_meeting_id");
    ASSERT_FALSE(gid.empty()) << "the cloud holds no meeting " << m_number;
    ASSERT_TRUE(Eventually([&] { return script().members(gid).size() == m_seats.size(); }))
        << "the cloud does not count everybody in the meeting";

    // The bare window stays up on A's display while it is read.
    km::test::ChildProcess::Options options;
    options.environment = {{"DISPLAY", m_seats[0].display->name()}, {"KM_BARE_WINDOW_STAY", "1"}};
    // From beside this program: KM_BIN_DIR may name an older build.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    km::test::ChildProcess bare(self + "/KoMeeting_bare_window", {}, options);
    std::string line;
    ASSERT_TRUE(bare.readLine(line, 20000) && line == "painted") << "the bare window did not paint";

    const char* seconds = std::getenv("KM_MEMORY_SECONDS");
    const int reads = 4 * (seconds ? std::max(1, std::atoi(seconds)) : 20);
    std::vector<Figures> clients(m_seats.size());
    Figures window;
    for (int i = 0; i < reads; ++i) {
        for (size_t s = 0; s < m_seats.size(); ++s)
            ASSERT_TRUE(Read(m_seats[s].client->pid(), clients[s])) << m_seats[s].client->label() << " ended";
        ASSERT_TRUE(Read(bare.pid(), window));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // Every room still shows every tile: the figures are of a meeting.
    for (Seat& seat : m_seats) {
        if (!paged) {
            EXPECT_TRUE(seat.roomShowsEverybody(m_number, Everybody())) << seat.client->label();
        }
    }
    EXPECT_EQ(script().members(gid).size(), m_seats.size());

    std::printf("\nmemory over %d s of a %d-person video meeting (load %s)\n", reads / 4, Seats(),
                Slurp("/proc/loadavg").substr(1, 14).c_str());
    for (size_t s = 0; s < m_seats.size(); ++s)
        Print(("client " + m_seats[s].client->label()).c_str(), clients[s]);
    Print("bare window", window);
    for (size_t s = 0; s < m_seats.size(); ++s)
        std::printf("ratio client %s / bare window, peak RSS: %.2f\n", m_seats[s].client->label().c_str(),
                    double(clients[s].peakRssKb) / double(std::max(1L, window.peakRssKb)));
    for (size_t s = 0; s < m_seats.size(); ++s) {
        std::printf("\nlargest items of client %s (RSS, MB):\n", m_seats[s].client->label().c_str());
        const auto items = Items(m_seats[s].client->pid());
        for (size_t i = 0; i < items.size() && i < 16; ++i)
            std::printf("  %7.1f  %s\n", items[i].second / 1024.0, items[i].first.c_str());
    }
    if (const char* keep = std::getenv("KM_MEMORY_SMAPS")) {
        std::error_code ec;
        std::filesystem::create_directories(keep, ec);
        // Read as a stream: /proc files give no size to copy by.
        const auto save = [&](pid_t pid, const std::string& name) {
            std::ofstream(std::string(keep) + "/" + name + ".smaps")
                << Slurp("/proc/" + std::to_string(pid) + "/smaps").substr(1);
        };
        for (size_t s = 0; s < m_seats.size(); ++s)
            save(m_seats[s].client->pid(), "client-" + m_seats[s].client->label());
        save(bare.pid(), "bare");
    }
    std::printf("\nlargest items of the bare window (RSS, MB):\n");
    const auto items = Items(bare.pid());
    for (size_t i = 0; i < items.size() && i < 8; ++i)
        std::printf("  %7.1f  %s\n", items[i].second / 1024.0, items[i].first.c_str());
    bare.kill(SIGTERM);
    bare.wait(5000);
}

} // namespace
