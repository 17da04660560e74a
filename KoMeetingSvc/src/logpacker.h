#pragma once
// Packs the client's log folder (and crash dumps) with the 7-Zip command line
// into 10 MB volumes in "<data>/uploadfile" and records them for upload.

#include "svcsettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace komeetingsvc {

class RollingLog;
class UploadLogfileDB;

// One entry of a file search.
struct FoundFile {
    std::string path;
    std::string name;
    int64_t writeTime = 0; // seconds since 1970
    uint64_t size = 0;     // bytes
};

// Plain files directly in `folder` whose names end in `suffix` (ignoring
// case); folders and links are skipped. Sorted by name.
std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& suffix);

class LogPacker final {
public:
    LogPacker(const SvcSettings& settings, RollingLog& log, UploadLogfileDB& db);

    // Copies the log folder (without dumps) and the dumps into a fresh
    // temporary folder, runs 7-Zip over it, and returns the volumes made.
    // A name that volumes already carry gets "_1", "_2", ... appended.
    // The dumps are deleted once volumes exist.
    std::vector<FoundFile> Pack(const std::string& packageName, const std::vector<FoundFile>* dumps);
    // One upload record for the volumes; false when there are none or the
    // insert failed.
    bool Save7zFilesRec(const std::vector<FoundFile>& volumes);
    // Where a volume will be found once uploaded.
    std::string DownloadAddress(const std::string& date, const std::string& volumeName) const;

private:
    std::string makeTempFolder() const;
    std::string freePackageName(const std::string& packageName) const;

    const SvcSettings& m_settings;
    RollingLog& m_log;
    UploadLogfileDB& m_db;
};

} // namespace komeetingsvc
