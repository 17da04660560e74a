#include "startup.h"

#include "appstyle.h"

#include "common/utility.h"

#include "cleanup.h"
#include "ipcthread.h"
#include "logmask.h"
#include "mainui_privacydlg.h"
#include "mainuisettingstoragewgt.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "qmyglobalapplication.h"
#include "systeminfomanager.h"
#include "threadapplog.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <platform/qt/qtmessagepump.h>
#include <platform/win32.h>

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_logInstalled = false;

void OnEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// The session's end request (SIGTERM, SIGINT, SIGHUP) ends the client
// through its own exit path, on the UI thread.
void InstallEndSignals()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        qDebug() << "[APP]end requested by the session";
        QGlobalData::AppHandleExit();
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

void StartUploadProgram()
{
    const qint64 pid = MeetingController::LaunchUploadProgram();
    qDebug() << "[APP]StartUpLoadLogFileApp:" << MeetingController::UploadProgramPath() << ",ok:" << (pid != 0)
             << ",pid:" << pid;
}

QString DecodeChatData(const QByteArray& base64)
{
    return QString::fromUtf8(QByteArray::fromBase64(base64));
}

// Ends the process once the log lines and settings written so far are on
// disk. Worker, log and library threads may still run, so the process ends
// without running static destructors under them.
[[noreturn]] void EndProcess(int code)
{
    CGlobal::FlushSettings();
    if (g_logInstalled) {
        // Lines queued so far reach the file first.
        ThreadAppLog* log = ThreadAppLog::Instance();
        QMetaObject::invokeMethod(log, [] {}, Qt::BlockingQueuedConnection);
    }
    fflush(stdout);
    fflush(stderr);
    std::_Exit(code);
}

} // namespace

bool AskPrivacyConsent()
{
    mainui_privacyDlg dialog;
    dialog.setWindowModality(Qt::WindowModal);
    return dialog.exec() == 1;
}

int StartTypeOf(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "-KoChat Start") == 0)
        return 1;
    if (argc == 3 && std::strcmp(argv[1], "-KoChat Join") == 0)
        return 2;
    return 0;
}

int KoMeetingMain(int argc, char* argv[])
{
    // Everything the client writes (settings, the stored session, logs, the
    // stores, the outside libraries' logs, crash dumps) is the user's alone:
    // the client owns its process, so one umask covers every writer, those of
    // the libraries included, where modes set file by file would miss some.
    umask(077);
    // Top-level windows are raster only: Qt would otherwise make every one
    // able to compose OpenGL children and so load the GL driver (some 47 MB
    // with Mesa) with the first window. The windows that hold a camera
    // preview ask for OpenGL themselves when first shown.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    // 1-2: application object, hub and channel object.
    auto* app = new QMyGlobalApplication(argc, argv);
    platform::InstallQtMessagePump(app);
    QGlobalData* hub = QGlobalData::Instance();
    hub->StartSDKThread();
    if (!hub->m_pIPCThread)
        hub->m_pIPCThread = new IPCThread();

    // 3-4: start type; a chat-only build never starts by itself.
    CGlobal::m_startType = StartTypeOf(argc, argv);
    CGlobal& global = CGlobal::Instance();
    if (CGlobal::m_startType != 0)
        global.SetDeviceType(30);
    if (CGlobal::m_startType == 0 && global.m_bKoChatMeetingBuild) {
        qDebug() << "[APP]KoChatMeeting is not allowed to start by double click";
        EndProcess(0);
    }

    // 5: chat-app starts wear the chat application's skin.
    SetIsNewSkin(CGlobal::m_startType != 0);

    // 6-7: log file, signalling controller.
    ThreadAppLog::Instance()->InstallLogHandle();
    g_logInstalled = true;
    CKoSignalHelper::GetInstance();

    // 8: what earlier installations left.
    CopyInstallLogs();
    ClearOldInstaller();
    ClearLastPackage();
    ClearOldVerInSameDir();

    // 9-14: font, start URL, names and argument log.
    QFont font;
    SetDefaultFontFamily(font);
    QApplication::setFont(font);
    // Before the first widget (the consent dialog, the start-up window).
    app->setStyleSheet(QString::fromUtf8(kAppStyleSheet));
    app->parseCmdParam(argc, argv);
    qDebug() << "[APP]main threadid:" << QThread::currentThreadId();
    QApplication::setApplicationName(global.GetAppName());
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QApplication::setQuitOnLastWindowClosed(false);
    qRegisterMetaType<uintptr_t>("uintptr_t");
    qRegisterMetaType<uintptr_t>("uintptr_t&");

    // 15: a log-on start without the setting ends at once.
    if (argc == 2 && std::strcmp(argv[1], "AutoStart") == 0 && !global.m_bAutoStartup)
        QGlobalData::AppHandleExit();

    // 16: chat-app data.
    if (CGlobal::m_startType == 1) {
        const QString info = DecodeChatData(QByteArray::fromStdString(global.getKoChatStartParam()));
        qDebug().noquote() << "KoChat Start, info:" << MaskCredentials(info);
        global.parseKochatStartData(info.toStdString());
    } else if (CGlobal::m_startType == 2) {
        qDebug() << "KoChat Join";
        const QString info = DecodeChatData(QByteArray(argv[2]));
        qDebug().noquote() << "KoChat Join, info:" << MaskCredentials(info);
        global.parseKochatJoinData(info.toStdString());
    }

    // 17: first-start consent.
    if (!IsFirstStartDone()) {
        if (CGlobal::m_startType != 0 || AskPrivacyConsent()) {
            SetFirstStartDone(true);
        } else {
            qDebug() << "[APP]privacy consent refused";
            QGlobalData::AppHandleExit();
        }
        global.SetSignalSysCfgLastVersion(0);
    }
    hub->m_pIPCThread->consentGiven = [] { return IsFirstStartDone(); };

    // 18: single-instance test.
    const QString roomId = QString::fromStdString(global.m_strInviteRoomID);
    qint64 sent = 0;
    if (IsKoMeetingProcessExist(roomId, global.m_qstrInvitePwd, &sent)) {
        qDebug() << "[APP]Process Already Exist, qstrRoomID:" << roomId
                 << "qstrRoomPwd:" << MaskValue(global.m_qstrInvitePwd);
        if (sent <= 0) {
            // Without the running client's answer the request would be lost.
            fprintf(stderr, "KoMeeting: the running client did not take the request (port %u)\n",
                    hub->m_pIPCThread->port());
            qDebug() << "[APP]the running client did not take the request";
            EndProcess(1);
        }
        EndProcess(0);
    }

    // The upload program ends once this mutex is gone.
    HANDLE running = CreateMutexA(nullptr, FALSE, CGlobal::m_startType == 0 ? "KoMeeting" : "KoChatMeeting");
    qDebug() << "[APP]client mutex:" << (running != nullptr);
    InstallEndSignals();

    // 19: the storage check (stopped and waited for when main ends).
    std::unique_ptr<FileCheckThread> storageCheck(new FileCheckThread());
    storageCheck->start(QThread::InheritPriority);

    // 20-24: report keys, upload program, system information, start report (the
    // style was set before the first widget).
    MeetingController::WriteReportIni();
    StartUploadProgram();
    MeetingController::RunDxDiag();
    SystemInfoManager::GetInstance()->Start();
    MeetingController::GetInstance()->ReportAppStartEvent();

    // 25-26.
    app->exec();
    qDebug() << "[APP]end main";
    storageCheck.reset();
    EndProcess(0);
}
