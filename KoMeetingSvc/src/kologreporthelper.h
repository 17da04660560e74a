#pragma once
// The program's single client of the log-report library: five kinds of
// report, the packing of logs and dumps behind three of them, and the
// program's own rolling log.

#include "kologreportlogwriter.h"
#include "logpacker.h"
#include "reportkeys.h"
#include "svcsettings.h"

#include <string>
#include <vector>

namespace komeetingsvc {

class RollingLog;
class UploadLogfileDB;

class CKoLogReportHelper final {
public:
    CKoLogReportHelper(const SvcSettings& settings, RollingLog& log, UploadLogfileDB& db);
    ~CKoLogReportHelper();
    CKoLogReportHelper(const CKoLogReportHelper&) = delete;
    CKoLogReportHelper& operator=(const CKoLogReportHelper&) = delete;

    void ReportStartApp();
    void ReportGood();
    void ReportBad(const std::string& issues, const std::string& content, const std::string& log);
    void ReportMeetingLog();
    void ReportDumpApp(const std::vector<FoundFile>& dumps, const std::string& exceptionText);

    // Packs, records, and returns the download address of each volume
    // followed by "\n  "; empty when nothing was packed.
    std::string PackLogFiles(const ReportKeys& keys, const std::vector<FoundFile>* dumps);
    // "code: 0x%08X, addr: 0x%016llX; " from the dump's exception stream, or
    // "<name>: <step> fail;size=<size>; " when it cannot be read.
    static std::string GetDumpExceptionText(const std::string& dumpPath, uint64_t size);

    bool initialised() const { return m_context != nullptr; }

private:
    void addCommonFields(void* container, const ReportKeys& keys);
    void sendFeedback(const char* name, const ReportKeys& keys, const std::string& content,
                      const std::string& issues, const std::string& log, const char* result);

    const SvcSettings& m_settings;
    RollingLog& m_log;
    LogPacker m_packer;
    KoLogReportLogWriter m_writer;
    void* m_context = nullptr;
};

} // namespace komeetingsvc
