#pragma once
// System sampler: about every 20 s the CPU load of the machine and of the
// client, the memory in use and the client's private memory, into the hub's
// quality record and one log line. Read from /proc.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The figures of the last sample (each stored whole; readers may mix two
// consecutive samples).
struct SystemQuality {
    std::atomic<int> iSysCpu {0};
    std::atomic<int> iAppCpu {0};
    std::atomic<int> iMemTotalMB {0};
    std::atomic<int> iMemUsedMB {0};
    std::atomic<int> iAppMemMB {0};
};

// Sums over all processors of the first "cpu" line of /proc/stat, in ticks.
struct CpuTimes {
    uint64_t busyKernel = 0; // system + irq + softirq + steal
    uint64_t user = 0;       // user + nice
    uint64_t idle = 0;       // idle + iowait
};
bool ParseProcStat(const QByteArray& text, CpuTimes* times);
// utime + stime of a /proc/<pid>/stat line, in ticks.
bool ParseProcessTimes(const QByteArray& text, uint64_t* ticks);
// A "Key:   value kB" entry of /proc/meminfo or smaps_rollup, in kB.
bool ParseKbField(const QByteArray& text, const char* key, uint64_t* kb);

class SystemInfoManager {
public:
    static SystemInfoManager* GetInstance();

    // Reads the tables under `procRoot` (normally "/proc"); `self` names the
    // process folder ("self").
    explicit SystemInfoManager(QString procRoot = QStringLiteral("/proc"), QString self = QStringLiteral("self"));
    virtual ~SystemInfoManager();

    void Start();
    // One sample: false when the process's memory cannot be read (skipped).
    bool GetProcessConsumeMemory();
    const SystemQuality& quality() const { return m_quality; }
    // The log line of the last sample.
    QString lastLine() const { return m_lastLine; }

private:
    void Run();
    QByteArray Read(const QString& relative) const;
    // Machine and process load since the previous call, in percent.
    void GetCpuUsage(double* sysPercent, int* appPercent);
    // The memory in use (MiB) and its share of the total in percent.
    int GetMemoryUsage(int* usedMB);
    // Read once, then kept.
    int GetTotalMemoryMB(const QByteArray& meminfo);

    QString m_root;
    QString m_self;
    SystemQuality m_quality;
    CpuTimes m_prev;
    uint64_t m_prevProcess = 0;
    int m_totalMB = 0;
    QString m_lastLine;

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_started = false;
    bool m_stop = false;
    std::thread m_thread;
};
