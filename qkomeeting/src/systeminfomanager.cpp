/*
 * Samples processor load and memory use from the proc tables on a background thread. The
 * constructor launches that thread at once, but it only counts passes after Start() has set
 * m_started. Each sample reads private memory first, then processor times, then machine memory,
 * and puts the results into the quality record and one log line. The free Parse functions take
 * text instead of paths, so they work without a live /proc. m_lock guards the two flags, not the
 * sample data.
 */
#include "systeminfomanager.h"

#include <QDebug>
#include <QFile>
#include <QList>

SystemInfoManager* SystemInfoManager::GetInstance()
{
    static SystemInfoManager instance;
    return &instance;
}

// Uses the summary line whose first word is exactly "cpu", so per-processor lines such as "cpu0"
// are passed over. Columns missing after the fourth count as 0. For "cpu 100 5 30 800 20 1 2 3"
// the result is user 105, busyKernel 30+1+2+3 = 36 and idle 820.
bool ParseProcStat(const QByteArray& text, CpuTimes* times)
{
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.isEmpty() || f[0] != "cpu")
            continue;
        if (f.size() < 5)
            return false;
        auto at = [&](int i) -> uint64_t { return i < f.size() ? f[i].toULongLong() : 0; };
        times->user = at(1) + at(2);
        times->busyKernel = at(3) + at(6) + at(7) + at(8);
        times->idle = at(4) + at(5);
        return true;
    }
    return false;
}

bool ParseProcessTimes(const QByteArray& text, uint64_t* ticks)
{
    // The command name may hold blanks and parentheses: count from the last ')'.
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return false;
    // f[0] is field 3, so field n sits at f[n - 3]: utime (14) at f[11] and stime (15) at f[12].
    // That is why at least 13 entries are needed.
    const QList<QByteArray> f = text.mid(close + 1).simplified().split(' ');
    // After ')': state is field 3, utime field 14, stime field 15.
    if (f.size() < 13)
        return false;
    bool ok1 = false, ok2 = false;
    *ticks = f[11].toULongLong(&ok1) + f[12].toULongLong(&ok2);
    return ok1 && ok2;
}

bool ParseKbField(const QByteArray& text, const char* key, uint64_t* kb)
{
    // The colon belongs to the match, so a key does not hit a longer name that begins the same
    // way.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        // value(0) yields an empty array when nothing follows the key; the conversion then fails
        // and the result is false.
        const QList<QByteArray> f = line.mid(prefix.size()).simplified().split(' ');
        bool ok = false;
        *kb = f.value(0).toULongLong(&ok);
        return ok;
    }
    return false;
}

SystemInfoManager::SystemInfoManager(QString procRoot, QString self)
    : m_root(std::move(procRoot))
    , m_self(std::move(self))
{
    // Started in the body, after every member is initialized, because Run() uses the lock, the
    // condition variable and the flags immediately.
    m_thread = std::thread([this] { Run(); });
}

SystemInfoManager::~SystemInfoManager()
{
    {
        // The flag changes under the lock so that Run() cannot check it and then miss the
        // notification. The join afterwards waits for a sample in progress, which still uses the
        // members.
        std::lock_guard<std::mutex> g(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SystemInfoManager::Start()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_started = true;
    }
    m_wake.notify_all();
}

void SystemInfoManager::Run()
{
    int counter = 0;
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate looks at m_stop alone, so Start() does not shorten a wait. The counter
    // advances only while m_started is set: 20 passes of 1500 ms put samples about 30 s apart.
    while (!m_stop) {
        // One pass about every second once started (wait, then sleep).
        m_wake.wait_for(lock, std::chrono::milliseconds(1500), [this] { return m_stop; });
        if (m_stop)
            break;
        if (m_started && ++counter >= 20) {
            counter = 0;
            // The file reads and logging run without the lock, so Start() and the destructor need
            // not wait for them to set their flags.
            lock.unlock();
            GetProcessConsumeMemory();
            lock.lock();
        }
    }
}

QByteArray SystemInfoManager::Read(const QString& relative) const
{
    QFile file(m_root + QLatin1Char('/') + relative);
    // A table that cannot be opened gives an empty array, which the parsers answer with false.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool SystemInfoManager::GetProcessConsumeMemory()
{
    const QByteArray smaps = Read(m_self + QStringLiteral("/smaps_rollup"));
    uint64_t clean = 0, dirty = 0;
    // Checked before anything is stored: on failure the quality record, the log line and the
    // processor baseline keep their earlier values.
    if (!ParseKbField(smaps, "Private_Clean", &clean) || !ParseKbField(smaps, "Private_Dirty", &dirty))
        return false;
    // The entries are in kB: 40960 clean and 61440 dirty give 102400 / 1024 = 100.
    const int appMB = static_cast<int>((clean + dirty) / 1024);

    double sysPercent = 0;
    int appPercent = 0;
    GetCpuUsage(&sysPercent, &appPercent);
    m_quality.iSysCpu = static_cast<int>(sysPercent);
    m_quality.iAppCpu = appPercent;

    int usedMB = 0;
    // Has to come before m_totalMB is copied below, because this call fills it in.
    const int memPercent = GetMemoryUsage(&usedMB);
    m_quality.iMemTotalMB = m_totalMB;
    m_quality.iMemUsedMB = usedMB;
    m_quality.iAppMemMB = appMB;
    m_lastLine = QStringLiteral("Usage CPU(%): %1PROCESS_CPU(%): %2 SYS_MEM(%): %3 PROCESS_MEM: %4")
                     .arg(sysPercent, 0, 'f', 6)
                     .arg(appPercent)
                     .arg(memPercent)
                     .arg(appMB);
    qDebug().noquote() << m_lastLine;
    return true;
}

// Leaves both outputs untouched when a table cannot be parsed or no ticks have passed, so the
// caller presets them to 0. The first call compares with zero baselines and therefore gives
// averages since boot.
void SystemInfoManager::GetCpuUsage(double* sysPercent, int* appPercent)
{
    CpuTimes now;
    uint64_t process = 0;
    if (ParseProcStat(Read(QStringLiteral("stat")), &now) && ParseProcessTimes(Read(m_self + QStringLiteral("/stat")), &process)) {
        const uint64_t dKernel = now.busyKernel - m_prev.busyKernel;
        const uint64_t dUser = now.user - m_prev.user;
        const uint64_t dIdle = now.idle - m_prev.idle;
        m_prev = now;
        const uint64_t busy = dUser + dKernel;
        // Both shares use the ticks of all processors: with 400 busy and 1600 idle ticks the
        // machine is at 20 %, and 50 process ticks give 2.5, cut to 2.
        const uint64_t total = busy + dIdle;
        if (total != 0) {
            *appPercent = static_cast<int>(static_cast<double>(process - m_prevProcess) * 100.0 / static_cast<double>(total));
            m_prevProcess = process;
            *sysPercent = static_cast<double>(busy) * 100.0 / static_cast<double>(total);
        }
    }
}

int SystemInfoManager::GetTotalMemoryMB(const QByteArray& meminfo)
{
    uint64_t totalKb = 0;
    // While the total is still 0 each call tries again; the first non-zero value is kept.
    if (m_totalMB == 0 && ParseKbField(meminfo, "MemTotal", &totalKb))
        m_totalMB = static_cast<int>(totalKb / 1024);
    return m_totalMB;
}

int SystemInfoManager::GetMemoryUsage(int* usedMB)
{
    const QByteArray meminfo = Read(QStringLiteral("meminfo"));
    const int totalMB = GetTotalMemoryMB(meminfo);
    uint64_t availableKb = 0;
    ParseKbField(meminfo, "MemAvailable", &availableKb);
    *usedMB = totalMB - static_cast<int>(availableKb / 1024);
    // A total of 16000 with 4000 available gives 12000 used, or 75 %. The zero test avoids a
    // division by zero.
    return totalMB == 0 ? 0 : static_cast<int>(*usedMB * 100.0 / totalMB);
}
