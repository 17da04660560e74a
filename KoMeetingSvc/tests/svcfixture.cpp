/*
 * Gives a test its own settings, in which sleeping returns at once and the clock stands still, and
 * reads back the reports that were stored. Code under test calls the sleep function, which records
 * the length and then runs the test's hook, so a hook can change files or request a stop at a
 * chosen moment. The record and the hook are shared between threads under one mutex.
 */
#include "svcfixture.h"

#include <platform/win32.h>

#include <sqlite3.h>

#include <filesystem>
#include <unistd.h>

namespace komeetingsvc::test {

SvcFixture::SvcFixture()
{
    // Start type "1" selects the chat variant and "2" the application environment. The home member
    // is declared before settings, so it is in place when the folders are worked out.
    settings = MakeSettings({"1", "2"});
    std::filesystem::create_directories(settings.userDataFolder());
    std::filesystem::create_directories(settings.logFolder());
    settings.sleep = [this](int ms) {
        std::function<void(int, int)> hook;
        int index = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            index = static_cast<int>(m_sleeps.size());
            m_sleeps.push_back(ms);
            // The hook is copied under the lock but called after its release, so it may itself
            // call sleeps() or onSleep() without a deadlock.
            hook = m_hook;
        }
        if (hook)
            hook(index, ms);
    };
    // Reads the member at each call, so a test can move the time later.
    settings.now = [this] { return nowSeconds; };
}

std::vector<int> SvcFixture::sleeps() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sleeps;
}

void SvcFixture::onSleep(std::function<void(int, int)> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

void SvcFixture::writeReportKey(const std::string& key, const std::string& value) const
{
    WritePrivateProfileStringA("report", key.c_str(), value.c_str(), settings.sysVerIni().c_str());
}

std::vector<StoredReport> ReadStoredReports(const std::string& klogDbPath)
{
    std::vector<StoredReport> reports;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(klogDbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite needs the handle closed even when opening failed.
        sqlite3_close(db);
        return reports;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    // The left join keeps a report without fields as one row with a null key. The order puts a
    // report's rows together, so a new id starts a new report.
    sqlite3_prepare_v2(db,
                       "SELECT r.id, r.eventcode, f.key, f.value FROM reports r LEFT JOIN fields f ON f.reportid = r.id "
                       "ORDER BY r.id, f.seq",
                       -1, &st, nullptr);
    long long lastId = -1;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        const long long id = sqlite3_column_int64(st, 0);
        if (id != lastId) {
            reports.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), {}});
            lastId = id;
        }
        if (sqlite3_column_type(st, 2) != SQLITE_NULL)
            reports.back().fields.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)))
                                            + "=" + reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return reports;
}

} // namespace komeetingsvc::test
