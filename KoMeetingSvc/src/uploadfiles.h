#pragma once
// The upload program's three workers: the dump watcher, the retry thread
// that uploads recorded volumes, and the report thread that drains the
// client's report queue. The retry thread decides when the program ends.

#include "logpacker.h"
#include "svcsettings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace komeetingsvc {

class CKoLogReportHelper;
class IPCHelper;
class RollingLog;
class UploadLogfileDB;
struct UploadRecord;

// One volume of a row being uploaded.
struct UploadFilePair {
    std::wstring path;
    bool uploaded = false;
};

// Splits segments and oks on '|' and pairs them up to the shorter list (a
// text always gives at least one, possibly empty, part).
std::vector<UploadFilePair> MakeUploadFilePairs(const std::wstring& segments, const std::wstring& oks);

class UploadFiles final {
public:
    static constexpr int kFirstRetrySeconds = 3;
    static constexpr int kRetryStepSeconds = 3;
    static constexpr int kLastRetrySeconds = 30;
    static constexpr int64_t kExpirySeconds = 2592000; // 30 days
    static constexpr int kRetryTicks = 5;

    // Creates the folders the program uses and initialises the meeting web
    // API with "<data>/log/uploadfile".
    explicit UploadFiles(SvcSettings settings);
    ~UploadFiles();
    UploadFiles(const UploadFiles&) = delete;
    UploadFiles& operator=(const UploadFiles&) = delete;

    // Sets the public parameters and starts the three threads.
    void Start();
    // Waits for the threads, then releases the meeting web API.
    void Wait();

    // Thread bodies, callable directly by tests.
    void DumpWatcherThread();
    void RetryThread();
    void ReportLogThread();

    // One pass of the retry thread; false when it found no row.
    bool RetryPass();
    // One look at the listed dumps: true when one changed size (the entry
    // then holds the new size); vanished when one cannot be opened.
    static bool IsFileModified(std::vector<FoundFile>& files, bool& vanished);
    // One drain of the report queue; the number of items taken.
    int DrainReportQueue();

    // Replaces the crash report (tests watch what the watcher hands over).
    void SetDumpReporter(std::function<void(const std::vector<FoundFile>&, const std::string&)> reporter);

    CKoLogReportHelper& helper();
    RollingLog& log() { return *m_log; }
    UploadLogfileDB& db() { return *m_db; }
    const SvcSettings& settings() const { return m_settings; }
    bool stopRequested() const { return m_stop.load(); }
    void requestStop() { m_stop = true; }
    bool watcherBusy() const { return m_watcherBusy.load(); }
    int retryIntervalSeconds() const { return m_retryInterval.load(); }

private:
    bool uploadPending(std::vector<UploadFilePair>& pairs, const UploadRecord& row);
    bool clientRunning() const;
    void handleItem(const unsigned char* item);

    SvcSettings m_settings;
    std::unique_ptr<RollingLog> m_log;
    std::unique_ptr<UploadLogfileDB> m_db;
    std::once_flag m_helperOnce;
    std::unique_ptr<CKoLogReportHelper> m_helper;
    std::unique_ptr<IPCHelper> m_ipc;
    std::function<void(const std::vector<FoundFile>&, const std::string&)> m_dumpReporter;
    std::thread m_watcher;
    std::thread m_retry;
    std::thread m_report;
    bool m_initialised = false;
    bool m_started = false;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_watcherBusy {false};
    std::atomic<int> m_retryInterval {kFirstRetrySeconds};
};

} // namespace komeetingsvc
