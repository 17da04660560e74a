// The log upload program as the client keeps it: started beside the
// program, restarted every 5 s while its mutex is free, ended by the process
// id the client started; the report keys it attaches to every report; the
// chat application's invite list handed to the signalling service; the
// system information sent with the logs.
#include "ipchelper.h"
#include "meetingcontroller.h"
#include "invitelist.h"
#include "svcsettings.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/userfiles.h>
#include <platform/errors.h>
#include <platform/sync.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>

namespace {

QString ReportIni()
{
    return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/sys_ver.ini");
}

void SaveReportKey(const char* key, const QString& value)
{
    QString file = ReportIni();
    CGlobal::Instance().SaveSetting(file, QLatin1String(key), value);
}

QString OrMinusOne(const std::string& id)
{
    return id.empty() ? QStringLiteral("-1") : QString::fromStdString(id);
}

} // namespace

QString MeetingController::UploadProgramPath()
{
    return CGlobal::GetProgramPath() + QStringLiteral("/KoMeetingSvc");
}

QStringList MeetingController::UploadProgramArguments()
{
    return {QString::number(CGlobal::m_startType), QString::number(CGlobal::Instance().GetAppEnv())};
}

bool MeetingController::IsUpLoadLogFileAppRunning()
{
    HANDLE probe = CreateMutexA(nullptr, FALSE, komeetingsvc::kSingleInstanceMutex);
    const bool running = probe && GetLastError() == ERROR_ALREADY_EXISTS;
    if (probe)
        CloseHandle(probe);
    return running;
}

qint64 MeetingController::LaunchUploadProgram()
{
    const QString program = UploadProgramPath();
    const QStringList args = UploadProgramArguments();
    // It outlives the client; it must not hold the client's output open.
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    const bool ok = QFileInfo(program).isExecutable() && process.startDetached(&pid);
    qInfo().noquote() << QStringLiteral("CreateProcess [\"%1\" %2] %3, errCode=%4")
                             .arg(program, args.join(QLatin1Char(' ')), ok ? QStringLiteral("ok") : QStringLiteral("fail"))
                             .arg(ok ? 0 : int(process.error()));
    return ok ? pid : 0;
}

void MeetingController::StartUpLoadLogFileApp()
{
    if (IsUpLoadLogFileAppRunning())
        return;
    if (const qint64 pid = LaunchUploadProgram())
        m_uploadPid = pid;
}

void MeetingController::KillUpLoadLogFileApp()
{
    // Only the copy this client started is ended: by its process id.
    if (m_uploadPid <= 0) {
        qInfo() << "[APP]KillUpLoadLogFileApp: no upload program started by this client";
        return;
    }
    const bool ok = ::kill(pid_t(m_uploadPid), SIGTERM) == 0;
    qInfo() << "[APP]KillUpLoadLogFileApp pid:" << m_uploadPid << (ok ? "ok" : "fail");
    m_uploadPid = 0;
}

void MeetingController::ReportAppStartEvent()
{
    qInfo() << "[APP]ReportAppStartEvent";
    Schedule(kStartReportDelayMs, [] {
        // The ids known by now go with the report.
        WriteReportAccountKeys();
        IPCHelper& queue = IPCHelper::GetInstance();
        if (!queue.WriteItem(reportqueue::REPORT_START_APP))
            qWarning() << "[APP]ReportAppStartEvent failed:" << QString::fromStdString(queue.GetLastError());
    });
}

void MeetingController::slTimer()
{
    // Every 50 ticks of 100 ms: the upload program again when it is gone.
    if (++m_restartTicks % 50 == 0)
        StartUpLoadLogFileApp();
}

void MeetingController::WriteReportIni()
{
    CGlobal& g = CGlobal::Instance();
    SaveReportKey("report/deviceid", QString::fromStdString(CKoAccountHelper::GetInstance().DeviceId()));
    SaveReportKey("report/devicetype", QString::number(g.GetDeviceType()));
    SaveReportKey("report/devicemsg", g.GetSystemName(false));
    SaveReportKey("report/version", g.m_KoMeetingVer);
    SaveReportKey("report/versioncode", g.m_KoMeetingVerCode);
    WriteReportAccountKeys();
    WriteReportMeetingIdAsync();
    RunDetachedTask();
}

void MeetingController::WriteReportAccountKeys()
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    SaveReportKey("report/customerid", OrMinusOne(account.GetCustomerId()));
    SaveReportKey("report/subscriberid", OrMinusOne(account.GetSubscriberId()));
    SaveReportKey("report/meetinguserid", QString::fromStdString(account.GetMeetingUserId()));
}

// The settings writer already writes on a thread of its own, in order: the
// keys are handed to it at once instead of from a detached thread, which
// could outlive the state it reads.
void MeetingController::WriteReportMeetingIdAsync()
{
    SaveReportKey("report/meetingid", QString::fromStdString(CGlobal::Instance().m_strACurMeetingID));
}

void MeetingController::RunDetachedTask()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    SaveReportKey("report/roomid", QString::fromStdString(signal.GetUserRoomID()));
    SaveReportKey("report/compid", QString::number(signal.GetCompanyID()));
}

QString MeetingController::SystemInfoPath()
{
    return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/log/SystemInfo.txt");
}

void MeetingController::RunDxDiag()
{
    // The system's own description, sent with the logs: the distribution,
    // the processors and the memory, each under its source's name.
    QByteArray text;
    for (const char* source : {"/etc/os-release", "/proc/cpuinfo", "/proc/meminfo"}) {
        QFile in(QString::fromLatin1(source));
        text += "==== " + QByteArray(source) + " ====\n";
        text += in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(not readable)\n");
        text += '\n';
    }
    const QString path = SystemInfoPath();
    userfiles::MakePrivateFolder(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        qWarning() << "[APP]RunDxDiag: could not write" << path;
}

std::string MeetingController::InviteListForSignalling(const std::string& persons)
{
    return ::InviteListForSignalling(persons);
}

void MeetingController::InvitePersons(const std::string& persons)
{
    const std::string body = InviteListForSignalling(persons);
    if (body.empty()) {
        qWarning() << "KochatInviteJoin info: the invite list is not JSON, nothing sent";
        return;
    }
    qInfo() << "KochatInviteJoin info" << QString::fromStdString(body);
    CKoSignalHelper::GetInstance().KochatInviteJoin(body);
}
