#pragma once

#include <string>

#include <KLogReport/kloglogwriter.h>

#include "komeetingdll/komeetingdll_global.h"

// Puts the log-report library's own lines into the media log.
class KOMEETINGDLL_EXPORT KoLogReportLogWriter final : public KlogLogWriter {
public:
    void WriteLine(const char* tag, unsigned int level, unsigned int line, const char* text) override;
};

// The process-wide client of the log-report service: start, feedback,
// meeting-log and crash reports, each carrying the account and device keys.
//
// Deployment settings (program folder, user_data/sys_ver.ini):
//   report/app_id             the id the service knows the client by
//                             (default "5302617430")
//   report/feedback_log_url   base address of feedback log archives, ending
//                             in "/exportfiles/"; only https is accepted
class KOMEETINGDLL_EXPORT CKoLogReportHelper {
public:
    static CKoLogReportHelper& GetInstance();
    virtual ~CKoLogReportHelper();

    void AddSysParam(void* dictionary);
    std::string GetFeedbackLogURL(std::string& fileName, std::string tag);
    std::string GetUploadLogURL() const { return m_strUploadLogURL; }
    void ResetUploadLogURL() { m_strUploadLogURL.clear(); }

    void ReportStartApp();
    void ReprotKoChatManagerStart();
    void ReportGood();
    bool ReportBad(std::string issues, std::string content, std::string& fileName, bool withRoom);
    void ReportMeetingLog(std::string logUrl);
    void ReportDumpApp(std::string info, int sizeKb);

private:
    CKoLogReportHelper();
    friend struct LogReportTestAccess;
    void Initialize();
    void Destroy();

    void* m_pctx = nullptr;
    KoLogReportLogWriter m_writer;
    std::string m_strUploadLogURL;
    std::string m_strFeedbackCode = "208000";
    std::string m_strStartCode = "200000";
    std::string m_strCrashCode = "099999";
};
