#include "uploadfiles.h"

#include "debugoutput.h"
#include "ipchelper.h"
#include "kologreporthelper.h"
#include "reportkeys.h"
#include "rollinglog.h"
#include "uploadlogfiledb.h"

#include <KoMeetingApi/KoMeetingApi.h>
#include <platform/win32.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace komeetingsvc {

namespace {

std::vector<std::wstring> splitBars(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find(L'|', start);
        parts.push_back(text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        if (bar == std::wstring::npos)
            return parts;
        start = bar + 1;
    }
}

bool canOpenForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

std::vector<UploadFilePair> MakeUploadFilePairs(const std::wstring& segments, const std::wstring& oks)
{
    const auto paths = splitBars(segments);
    const auto flags = splitBars(oks);
    std::vector<UploadFilePair> pairs;
    for (size_t i = 0; i < std::min(paths.size(), flags.size()); ++i)
        pairs.push_back({paths[i], flags[i] == L"1"});
    return pairs;
}

UploadFiles::UploadFiles(SvcSettings settings)
    : m_settings(std::move(settings))
{
    for (const auto& folder : {m_settings.logFolder(), m_settings.logFolder() + "/uploadfile",
                               m_settings.uploadFolder()})
        CreateDirectoryW(platform::Utf8ToWide(folder).c_str(), nullptr); // an existing folder is fine
    m_log = std::make_unique<RollingLog>(m_settings.logFolder());
    m_db = std::make_unique<UploadLogfileDB>(m_settings.userDataFolder());
    m_ipc = std::make_unique<IPCHelper>();
    const std::string apiFolder = m_settings.logFolder() + "/uploadfile";
    const int result = MeetingApi_Init(apiFolder.c_str());
    if (result != 0)
        DebugOutput("MeetingApi_Init return " + std::to_string(result));
    m_initialised = true;
}

UploadFiles::~UploadFiles()
{
    if (m_started) {
        m_stop = true;
        Wait();
    }
}

CKoLogReportHelper& UploadFiles::helper()
{
    std::call_once(m_helperOnce, [this] {
        m_helper = std::make_unique<CKoLogReportHelper>(m_settings, *m_log, *m_db);
    });
    return *m_helper;
}

void UploadFiles::SetDumpReporter(std::function<void(const std::vector<FoundFile>&, const std::string&)> reporter)
{
    m_dumpReporter = std::move(reporter);
}

void UploadFiles::Start()
{
    if (!m_initialised || m_started)
        return;
    MeetingPublicParams params {};
    params.app_env = m_settings.appEnv;
    MeetingApi_SetPublicParameters(&params, 1);
    m_watcher = std::thread([this] { DumpWatcherThread(); });
    m_retry = std::thread([this] { RetryThread(); });
    m_report = std::thread([this] { ReportLogThread(); });
    m_started = true;
}

void UploadFiles::Wait()
{
    for (std::thread* t : {&m_retry, &m_watcher, &m_report}) {
        if (t->joinable())
            t->join();
    }
    m_started = false;
    m_initialised = false;
    MeetingApi_Destroy();
}

// ---------------------------------------------------------------------------
// Dump watcher

bool UploadFiles::IsFileModified(std::vector<FoundFile>& files, bool& vanished)
{
    vanished = false;
    for (auto& file : files) {
        const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            vanished = true;
            return false;
        }
        const off_t size = ::lseek(fd, 0, SEEK_END);
        ::close(fd);
        if (static_cast<uint64_t>(size) != file.size) {
            file.size = static_cast<uint64_t>(size);
            return true;
        }
    }
    return false;
}

void UploadFiles::DumpWatcherThread()
{
    const bool debugMode = ReadDebugMode(m_settings.sysVerIni()) != 0;
    while (!m_stop) {
        m_watcherBusy = false;
        m_settings.sleep(m_settings.timing.watchTurnMs);
        if (debugMode || m_stop)
            continue;
        m_watcherBusy = true;
        std::vector<FoundFile> dumps = FindFiles(m_settings.logFolder(), ".dmp");
        const bool anyData = std::any_of(dumps.begin(), dumps.end(), [](const FoundFile& f) { return f.size > 0; });
        if (!anyData)
            continue;
        bool vanished = false;
        bool modified = false;
        do {
            m_settings.sleep(m_settings.timing.settleMs);
            DebugOutput("call IsFileModified(...)\n");
            modified = IsFileModified(dumps, vanished);
        } while (modified && !m_stop);
        if (vanished || modified)
            continue;
        std::string text;
        for (const auto& dump : dumps)
            text += CKoLogReportHelper::GetDumpExceptionText(dump.path, dump.size);
        if (m_dumpReporter)
            m_dumpReporter(dumps, text);
        else
            helper().ReportDumpApp(dumps, text);
        m_watcherBusy = false;
    }
    m_watcherBusy = false;
}

// ---------------------------------------------------------------------------
// Retry thread

bool UploadFiles::clientRunning() const
{
    const std::wstring name = platform::Utf8ToWide(m_settings.clientMutexName);
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (!mutex)
        return false;
    CloseHandle(mutex);
    return true;
}

bool UploadFiles::uploadPending(std::vector<UploadFilePair>& pairs, const UploadRecord& row)
{
    bool result = true;
    for (auto& pair : pairs) {
        if (pair.uploaded)
            continue;
        const std::string path = platform::WideToUtf8(pair.path);
        if (!canOpenForReading(path)) {
            pair.uploaded = true; // a vanished volume counts as uploaded
            continue;
        }
        const int code = MeetingApi_UploadLogFile(path.c_str(), nullptr);
        if (code == 0) {
            pair.uploaded = true;
            ::unlink(path.c_str());
            m_retryInterval = kFirstRetrySeconds;
            std::wstring segments;
            std::wstring oks;
            for (const auto& other : pairs) {
                if (other.uploaded)
                    continue;
                if (!segments.empty() || !oks.empty()) {
                    segments += L"|";
                    oks += L"|";
                }
                segments += other.path;
                oks += L"0";
            }
            m_db->SetSegments(row.id, segments, oks);
        } else {
            DebugOutput(platform::FormatA("MeetingApi_UploadLogFile return %d, file=[%s]", code, path.c_str()));
            DebugOutput("MeetingApi_DnsClear return " + std::to_string(MeetingApi_DnsClear()) + "\n");
            result = false;
            const int interval = m_retryInterval.load();
            m_settings.sleep(interval * m_settings.timing.backoffSecondMs);
            m_retryInterval = std::min(interval + kRetryStepSeconds, kLastRetrySeconds);
        }
    }
    return result;
}

bool UploadFiles::RetryPass()
{
    std::vector<UploadRecord> rows;
    m_db->SelectAll(rows);
    if (rows.empty())
        return false;
    for (const auto& row : rows) {
        std::vector<UploadFilePair> pairs = MakeUploadFilePairs(row.segments, row.oks);
        const bool uploaded = uploadPending(pairs, row);
        const bool finished = uploaded || m_settings.now() - static_cast<int64_t>(row.begintime) > kExpirySeconds;
        if (finished) {
            for (const auto& pair : pairs)
                ::unlink(platform::WideToUtf8(pair.path).c_str());
            m_db->Delete(row.id);
        } else {
            m_db->AddTries(row.id, 1);
        }
        if (m_stop)
            break;
    }
    return true;
}

void UploadFiles::RetryThread()
{
    while (!m_stop) {
        for (int i = 0; i < kRetryTicks; ++i)
            m_settings.sleep(m_settings.timing.retryTickMs);
        if (RetryPass())
            continue;
        if (!clientRunning() && !m_watcherBusy) {
            m_stop = true;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Report thread

void UploadFiles::handleItem(const unsigned char* item)
{
    const IPCReportItem parsed = ParseReportItem(item);
    DebugOutput("UploadFiles::ReportLogThread: recv event " + std::to_string(parsed.code) + "!\n");
    switch (parsed.code) {
    case REPORT_START_APP:
        helper().ReportStartApp();
        break;
    case REPORT_GOOD:
        helper().ReportGood();
        break;
    case REPORT_BAD:
        helper().ReportBad(parsed.text[0], parsed.text[1], parsed.text[2]);
        break;
    case REPORT_MEETING_LOG:
        helper().ReportMeetingLog();
        break;
    case REPORT_DUMP:
        DebugOutput("error: REPORT_DUMP event should not be post here!\n");
        break;
    default:
        DebugOutput("error: Unknow event " + std::to_string(parsed.code) + "!\n");
        break;
    }
}

int UploadFiles::DrainReportQueue()
{
    std::vector<unsigned char> buffer(queue::kItemSize);
    int taken = 0;
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        if (!m_ipc->ReadItem(buffer.data()))
            return taken;
        ++taken;
        handleItem(buffer.data());
    }
}

void UploadFiles::ReportLogThread()
{
    while (!m_stop) {
        m_settings.sleep(m_settings.timing.reportTurnMs);
        DrainReportQueue();
    }
}

} // namespace komeetingsvc
