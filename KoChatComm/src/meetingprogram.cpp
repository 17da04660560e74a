#include "meetingprogram.h"

#include "kochatlog.h"

#include "platform/named.h"
#include "platform/process.h"
#include "platform/sync.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>
#include <unistd.h>

namespace kochat {

namespace {

const wchar_t kProgramName[] = L"MeetingManager";
// A copy that ignores SIGKILL for this long is left behind (logged).
constexpr DWORD kTerminateWaitMs = 2000;

QString leafName(const std::wstring& path) { return QFileInfo(QString::fromStdWString(path)).fileName(); }

// The runtime folder a process names its objects in, from the environment
// it was started with (the platform's rule: XDG_RUNTIME_DIR, else the
// private folder in /tmp).
QString RuntimeFolderOf(unsigned pid)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    QString folder = QStringLiteral("/tmp/km-runtime-%1").arg(getuid());
    if (!environ.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        if (entry.startsWith("XDG_RUNTIME_DIR=") && entry.size() > 16)
            folder = QString::fromLocal8Bit(entry.mid(16));
    }
    return QFileInfo(folder).canonicalFilePath();
}

} // namespace

std::string BuildInitParam(const std::string& first, const std::string& second, const std::string& third,
                           const std::string& hostProgramName)
{
    return "CKoChatComm::Init@" + first + "@" + second + "@" + third + "@" + hostProgramName;
}

QString AssistantMessageText(const std::string& a1, const std::string& a2, const std::string& a3,
                             const std::string& a4, const std::string& a5, uint64_t value, const std::string& a7)
{
    const QStringList fields = {QString::fromStdString(a1), QString::fromStdString(a2), QString::fromStdString(a3),
                                QString::fromStdString(a4), QString::fromStdString(a5), QString::number(value),
                                QString::fromStdString(a7)};
    return QStringLiteral("CKoChatComm::OnAssistantMessage;") + fields.join(QLatin1Char(';'));
}

QString ModuleFolder()
{
    // The platform knows only the executable's path; the library's own file
    // comes from the dynamic linker.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ModuleFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

QString MeetingProgramPath(const QString& folder)
{
    return folder + QLatin1Char('/') + QString::fromWCharArray(kProgramName);
}

std::vector<unsigned> ExactMeetingProgramIds()
{
    std::vector<unsigned> ids;
    // The platform's lookup ignores case; only the exact name counts here.
    for (const auto& entry : platform::ListProcessesByImageName(kProgramName)) {
        if (leafName(entry.imagePath) == QString::fromWCharArray(kProgramName))
            ids.push_back(entry.pid);
    }
    return ids;
}

bool AnyMeetingProgramRunning() { return !platform::ListProcessesByImageName(kProgramName).empty(); }

int TerminateMeetingPrograms()
{
    int ended = 0;
    // A copy of another runtime folder cannot meet our segments and events:
    // it belongs to another use (another desktop session, a test) and stays.
    const QString ours = QFileInfo(QString::fromStdString(platform::RuntimeFolder())).canonicalFilePath();
    for (unsigned pid : ExactMeetingProgramIds()) {
        if (ours.isEmpty() || RuntimeFolderOf(pid) != ours)
            continue;
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!process)
            continue;
        if (TerminateProcess(process, 0)) {
            ++ended;
            // The new copy must not meet the old one's event.
            if (WaitForSingleObject(process, kTerminateWaitMs) != WAIT_OBJECT_0)
                Log(QStringLiteral("MeetingManager %1 still running").arg(pid));
        }
        CloseHandle(process);
    }
    return ended;
}

bool StartMeetingProgram(const QString& programPath, const std::string& param)
{
    platform::ProcessOptions options;
    options.detached = true;
    // One argument of a vector: blanks and quotes in it stay inside it.
    const platform::Process process =
        platform::StartProcess(programPath.toStdWString(), {QString::fromStdString(param).toStdWString()}, options);
    if (!process.valid()) {
        Log(QStringLiteral("start MeetingManager failed, path:%1,err:%2").arg(programPath).arg(process.error()));
        return false;
    }
    return true;
}

} // namespace kochat
