#pragma once
// The program's own log: two files used in turn, each up to about 5 MiB.
// A line goes to the current file; when that file has reached the limit the
// other one is emptied and becomes current. Every process starts with the
// first file.

#include <cstdint>
#include <mutex>
#include <string>

namespace komeetingsvc {

class RollingLog final {
public:
    static constexpr uint64_t kDefaultLimitBytes = 5242880; // 5 MiB

    // Files "<folder>/KoLogReport1.log" and "<folder>/KoLogReport2.log".
    explicit RollingLog(std::string folder, uint64_t limitBytes = kDefaultLimitBytes);

    // Appends "YYYY-MM-DD hh:mm:ss.mmm\t\t" + text + "\n" (local time).
    void Write(const std::string& text);

    std::string filePath(int index) const; // 1 or 2
    int currentFile() const;

private:
    std::string m_folder;
    uint64_t m_limit;
    mutable std::mutex m_mutex;
    int m_current = 1;
};

} // namespace komeetingsvc
