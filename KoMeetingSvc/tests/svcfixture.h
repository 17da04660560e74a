#pragma once
// A private data folder and settings for one test, with a sleep that returns
// at once and records what was asked for.

#include "svcsettings.h"

#include <testsupport/temphome.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace komeetingsvc::test {

class SvcFixture {
public:
    SvcFixture();

    // The sleeps asked for, in ms, in order.
    std::vector<int> sleeps() const;
    // Runs on every sleep (after recording), with its index from 0.
    void onSleep(std::function<void(int index, int ms)> hook);

    // "[report]" keys of sys_ver.ini.
    void writeReportKey(const std::string& key, const std::string& value) const;
    std::string dataFile(const std::string& relative) const { return settings.dataFolder + "/" + relative; }

    km::test::TempHome home;
    SvcSettings settings;
    int64_t nowSeconds = 1800000000; // 2027-01-15

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_sleeps;
    std::function<void(int, int)> m_hook;
};

// Rows of KLogReport's database: each report as its event code and its
// fields "key=value" in the order sent.
struct StoredReport {
    std::string eventCode;
    std::vector<std::string> fields;
};
std::vector<StoredReport> ReadStoredReports(const std::string& klogDbPath);

} // namespace komeetingsvc::test
