/*
 * Turns program events into reports for the log-report library. Each report reads the current
 * keys, takes the process-wide lock, acquires a dictionary, fills it, sends it and releases it.
 * Bad-feedback, meeting-log and dump reports can first pack files through LogPacker and carry the
 * resulting download addresses. Packing comes before the lock is taken, so a long 7-Zip run does
 * not hold up other reports.
 */
#include "kologreporthelper.h"

#include "rollinglog.h"

#include <KLogReport/klogreport.h>
#include <KoMeetingApi/KoMeetingApi.h>
#include <Mishap/minidumpreader.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace komeetingsvc {

namespace {

// Held from taking a dictionary to releasing it, process-wide.
std::mutex& reportLock()
{
    // A function-local static is built once, on first use, even when several threads arrive
    // together, and all helper objects share it.
    static std::mutex lock;
    return lock;
}

constexpr const char* kVersion = "2.0";
constexpr const char* kProduct = "141";
constexpr const char* kEventStartApp = "200000";
constexpr const char* kEventFeedback = "208000";
constexpr const char* kEventCrash = "099999";

} // namespace

CKoLogReportHelper::CKoLogReportHelper(const SvcSettings& settings, RollingLog& log, UploadLogfileDB& db)
    : m_settings(settings), m_log(log), m_packer(settings, log, db)
{
    // The callback is set before Klog_Initialize receives the writer, so lines written during
    // start-up already reach the rolling log. Tag, level and line number are dropped, and a null
    // text is logged as an empty line.
    m_writer.SetCallback([this](const char*, unsigned int, unsigned int, const char* text) {
        m_log.Write(text ? text : "");
    });
    const std::string dbPath = m_settings.userDataFolder() + "/klogfile.db";
    Klog_SetNetworkProxy(nullptr);
    Klog_SetHttpDNS(&MeetingApi_DnsQuery);
    const ReportKeys keys = ReadReportKeys(m_settings.sysVerIni());
    // A null context does not stop construction: initialised() then returns false, and each report
    // logs an error and returns without sending.
    m_context = Klog_Initialize(&m_writer, dbPath.c_str(), keys.deviceid.c_str(), m_settings.appId.c_str(), 0);
}

CKoLogReportHelper::~CKoLogReportHelper()
{
    // Members are destroyed after this body, so the writer and the log it passes lines to still
    // exist while the library shuts down.
    if (m_context)
        Klog_Destory(m_context);
}

// Adds the fields common to all reports. The caller holds the report lock and still owns the
// container, which it has to send and release itself.
void CKoLogReportHelper::addCommonFields(void* container, const ReportKeys& keys)
{
    // An empty device id leaves the field out altogether, while the subscriber and customer ids
    // below are added in every case, after passing through IdOrMinusOne.
    if (!keys.deviceid.empty()) {
        Klog_Add2DictContainer(container, "deviceid", keys.deviceid.c_str());
        m_log.Write("Klog_Add2DictContainer: set deviceid=" + keys.deviceid);
    }
    Klog_Add2DictContainer(container, "subscriberid", IdOrMinusOne(keys.subscriberid).c_str());
    Klog_Add2DictContainer(container, "customerid", IdOrMinusOne(keys.customerid).c_str());
    Klog_Add2DictContainer(container, "appversioncode", keys.versioncode.c_str());
    Klog_Add2DictContainer(container, "appversionname", keys.version.c_str());
    Klog_Add2DictContainer(container, "devicemsg", keys.devicemsg.c_str());
    Klog_Add2DictContainer(container, "devicetype", keys.devicetype.c_str());
    Klog_Add2DictContainer(container, "companyid", "-1");
}

void CKoLogReportHelper::ReportStartApp()
{
    m_log.Write("begin ReportStartApp");
    const ReportKeys keys = ReadReportKeys(m_settings.sysVerIni());
    // Held until the function returns, so it covers the dictionary from acquiring to releasing.
    // The early returns below happen before a dictionary exists and have nothing to release.
    std::lock_guard<std::mutex> lock(reportLock());
    if (!m_context) {
        m_log.Write("Error: m_pctx is null");
        return;
    }
    void* container = Klog_AcquireDictContainer(kEventStartApp, kVersion, kProduct, nullptr, true);
    if (!container) {
        m_log.Write("Error: Klog_AcquireDictContainer return null");
        return;
    }
    addCommonFields(container, keys);
    Klog_Add2DictContainer(container, "distributeid", "windows");
    Klog_Report_ext(m_context, 0, container, 1);
    Klog_ReleaseDictContainer(container);
    m_log.Write("end ReportStartApp");
}

// Shared path of the three feedback reports. The name only chooses the log lines and is not sent;
// the report kinds differ in their texts and in the result: "1" for good, "2" for bad, "0" for the
// automatic meeting report.
void CKoLogReportHelper::sendFeedback(const char* name, const ReportKeys& keys, const std::string& content,
                                      const std::string& issues, const std::string& log, const char* result)
{
    const bool meetingLog = std::string(name) == "ReportMeetingLog";
    // This mutex is not recursive: callers must not hold it already, and nothing called from here
    // may start another report.
    std::lock_guard<std::mutex> lock(reportLock());
    if (!m_context) {
        m_log.Write(meetingLog ? "Error: ReportMeetingLog m_pctx is null" : "Error: m_pctx is null");
        return;
    }
    void* container = Klog_AcquireDictContainer(kEventFeedback, kVersion, kProduct, nullptr, true);
    if (!container) {
        m_log.Write(meetingLog ? "Error: ReportMeetingLog Klog_AcquireDictContainer return null"
                               : "Error: Klog_AcquireDictContainer return null");
        return;
    }
    addCommonFields(container, keys);
    Klog_Add2DictContainer(container, "feedbackcontent", content.c_str());
    Klog_Add2DictContainer(container, "feedbackissues", issues.c_str());
    Klog_Add2DictContainer(container, "feedbacklog", log.c_str());
    Klog_Add2DictContainer(container, "feedbackresult", result);
    Klog_Add2DictContainer(container, "roomid", keys.meetingid.c_str());
    Klog_Add2DictContainer(container, "userid", keys.meetinguserid.c_str());
    Klog_Report_ext(m_context, 0, container, 1);
    Klog_ReleaseDictContainer(container);
    if (meetingLog)
        m_log.Write("Upload Auto Report file: " + log);
    else if (std::string(name) == "ReportBad" && !log.empty())
        m_log.Write("Upload ReportBad file: " + log);
    m_log.Write(std::string("end ") + name);
}

void CKoLogReportHelper::ReportGood()
{
    m_log.Write("begin ReportGood");
    const ReportKeys keys = ReadReportKeys(m_settings.sysVerIni());
    sendFeedback("ReportGood", keys, "", "good", "", "1");
}

void CKoLogReportHelper::ReportBad(const std::string& issues, const std::string& content, const std::string& log)
{
    m_log.Write("begin ReportBad");
    const ReportKeys keys = ReadReportKeys(m_settings.sysVerIni());
    // Logs are packed only when the caller brings no log text. If packing yields nothing, the
    // feedback still goes out with an empty feedbacklog.
    const std::string logText = log.empty() ? PackLogFiles(keys, nullptr) : log;
    sendFeedback("ReportBad", keys, content, issues, logText, "2");
}

void CKoLogReportHelper::ReportMeetingLog()
{
    m_log.Write("begin ReportMeetingLog");
    const ReportKeys keys = ReadReportKeys(m_settings.sysVerIni());
    // As with bad feedback, an empty address list does not stop the report.
    const std::string addresses = PackLogFiles(keys, nullptr);
    sendFeedback("ReportMeetingLog", keys, "auto report when meeting over", "auto report", addresses, "0");
}

void CKoLogReportHelper::ReportDumpApp(const std::vector<FoundFile>& dumps, const std::string& exceptionText)
{
    m_log.Write("begin ReportDumpApp");
    const ReportKeys keys = ReadReportKeys(m_settings.sysVerIni());
    const std::string addresses = PackLogFiles(keys, &dumps);
    // Unlike feedback, a crash report is not sent without a package. Pack deletes the dumps only
    // after it has produced volumes, so here they are still in place for another attempt.
    if (addresses.empty()) {
        m_log.Write("7z compress error, try next time");
        return;
    }
    std::lock_guard<std::mutex> lock(reportLock());
    if (!m_context) {
        m_log.Write("Error: m_pctx is null");
        return;
    }
    void* container = Klog_AcquireDictContainer(kEventCrash, kVersion, kProduct, nullptr, true);
    if (!container) {
        m_log.Write("Error: Klog_AcquireDictContainer return null");
        return;
    }
    addCommonFields(container, keys);
    // Carries the number of dumps as text, so three dumps in one package give "3".
    Klog_Add2DictContainer(container, "operationname", std::to_string(dumps.size()).c_str());
    Klog_Add2DictContainer(container, "exceptionname", "Crash");
    Klog_Add2DictContainer(container, "exceptioninfo", addresses.c_str());
    Klog_Add2DictContainer(container, "extramessage", exceptionText.c_str());
    m_log.Write("Upload ReportDumpApp file: " + addresses);
    Klog_Report_ext(m_context, 0, container, 1);
    Klog_ReleaseDictContainer(container);
    m_log.Write("end ReportDumpApp");
}

std::string CKoLogReportHelper::PackLogFiles(const ReportKeys& keys, const std::vector<FoundFile>* dumps)
{
    // One reading of the clock feeds both the package name and the date in the download address,
    // so the two agree even when packing runs past midnight.
    const std::time_t now = static_cast<std::time_t>(m_settings.now());
    std::tm local {};
    localtime_r(&now, &local);
    const std::string date = DateText(local);
    const std::vector<FoundFile> volumes = m_packer.Pack(PackageName(keys, local), dumps);
    // Called for an empty list too: it then logs that fact and inserts nothing, and the loop below
    // leaves the address text empty.
    m_packer.Save7zFilesRec(volumes);
    std::string addresses;
    for (const auto& volume : volumes)
        addresses += m_packer.DownloadAddress(date, volume.name) + "\n  ";
    return addresses;
}

std::string CKoLogReportHelper::GetDumpExceptionText(const std::string& dumpPath, uint64_t size)
{
    // Keeps what follows the last slash, so "/data/a.dmp" becomes "a.dmp"; a path without a slash
    // is used whole. The name and the size appear only in failure texts.
    const auto slash = dumpPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? dumpPath : dumpPath.substr(slash + 1);
    auto failure = [&](const char* step) {
        return name + ": " + step + " fail;size=" + std::to_string(size) + "; ";
    };
    // Opened only to tell a file that cannot be opened from one that cannot be parsed, then closed
    // at once because the reader loads it by path. A 512-byte a.dmp that fails here gives "a.dmp:
    // Open fail;size=512; ".
    const int fd = ::open(dumpPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure("Open");
    ::close(fd);
    km::minidump::MinidumpReader reader;
    if (!reader.load(dumpPath) || !reader.exception())
        return failure("ReadDumpStream");
    // The text has a fixed length of 44 characters, 8 + 8 for the code, 10 + 16 for the address
    // and 2 at the end, so it fits with its closing zero.
    char text[64];
    std::snprintf(text, sizeof text, "code: 0x%08X, addr: 0x%016" PRIX64 "; ", reader.exception()->code,
                  reader.exception()->address);
    return text;
}

} // namespace komeetingsvc
