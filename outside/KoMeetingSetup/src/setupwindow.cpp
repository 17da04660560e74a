/*
 * Installs the program under the direction of a separate front end process, the two talking
 * through window messages. prepare() has to run before startFrontEnd(), because the window handle
 * and the path file it makes are among the values the front end is started with. The front end
 * answers with its own window handle, and its later messages pick a folder, start the install,
 * cancel it or launch the result. The copy runs on a worker thread that shares the payload and the
 * cancel flag with this object, and its result is handed back through the application's event
 * loop.
 */
#include "setupwindow.h"

#include "leftovers.h"

#include "platform/folders.h"
#include "platform/msgbus.h"
#include "platform/named.h"
#include "platform/process.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

// The front end's messages (the same numbers as its own table).
constexpr UINT kProgress = WM_USER + 100;
constexpr UINT kInstallAction = WM_USER + 101;
constexpr UINT kComplete = WM_USER + 102;
constexpr UINT kCancel = WM_USER + 103;
constexpr UINT kDiskSpace = WM_USER + 104;
constexpr UINT kPathInfo = WM_USER + 105;
constexpr UINT kFrontEndWindow = WM_USER + 200;

constexpr const char* kFrontEndName = "KoMeetingInst";
constexpr const char* kWatchdogName = "KoMeetingInstSvc";

qint64 handleValue(HWND h) { return static_cast<qint64>(reinterpret_cast<intptr_t>(h)); }

QString defaultInstallFolder()
{
    const QString data = QString::fromStdWString(platform::GetKnownFolderPath(platform::KnownFolder::LocalAppData));
    return (data.isEmpty() ? QDir::homePath() : data) + QStringLiteral("/KoMeeting");
}

bool writeUtf16File(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes;
    // Low byte first and no byte order mark: 'A' (0x0041) is written as 41 00.
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return f.write(bytes) == bytes.size();
}

} // namespace

void Say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    // Output to a pipe is normally held back in a buffer, so without the flush a process reading
    // this trace line by line would wait.
    std::fflush(stdout);
}

SetupWindow::SetupWindow(SetupOptions options, Payload payload, QString version)
    : m_options(std::move(options)), m_payload(std::move(payload)), m_version(std::move(version))
{
    setWindowTitle(QStringLiteral("Kolo会议 安装程序"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Kolo会议 %1").arg(m_version), this));
    m_status = new QLabel(QStringLiteral("正在准备安装…"), this);
    layout->addWidget(m_status);
    resize(320, 100);

    QString folder = InstallFolderFromProgramPath(m_options.installPath);
    m_installFolder = folder.isEmpty() ? defaultInstallFolder() : folder;
    m_oldVersion = m_options.oldVersion;
    if (m_oldVersion.isEmpty())
        m_oldVersion = QString::fromStdString(InstalledVersion(m_installFolder.toStdString()));
    if (m_oldVersion.isEmpty())
        m_oldVersion = QStringLiteral("0.0.0.0");
}

SetupWindow::~SetupWindow()
{
    // The flag goes up before the join so that a running copy can stop early. The join has to come
    // before the members go, as the worker uses m_payload and m_cancel in place, and destroying a
    // joinable std::thread ends the process.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    if (m_window)
        DestroyWindow(m_window);
    if (!m_pathFile.isEmpty())
        QFile::remove(m_pathFile);
    if (!m_frontEndFolder.isEmpty())
        QDir(m_frontEndFolder).removeRecursively();
}

bool SetupWindow::prepare()
{
    // The pointer turns null when the widget is destroyed, so a late message gets 0 instead of
    // reaching a dead object.
    QPointer<SetupWindow> self(this);
    m_window = platform::RegisterMessageWindow(L"KoMeetingSetup", m_installFolder.toStdWString(),
                                               [self](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
                                                   return self ? self->onMessage(msg, wp, lp) : 0;
                                               });
    if (!m_window)
        return false;
    const std::string runtime = platform::RuntimeFolder();
    RemoveStaleLeftovers(runtime);
    m_pathFile = QString::fromStdString(runtime + "/" + PathFileName(getpid()));
    return writeUtf16File(m_pathFile, m_installFolder);
}

QStringList SetupWindow::frontEndValues() const
{
    return FrontEndValues(handleValue(m_window), m_options, m_version, m_oldVersion,
                          QCoreApplication::applicationPid(), m_pathFile);
}

bool SetupWindow::startFrontEnd(QString& error)
{
    QString folder = QCoreApplication::applicationDirPath();
    if (!QFileInfo(folder + QLatin1Char('/') + QLatin1String(kFrontEndName)).isExecutable()) {
        // A packaged setup carries the front end in its payload.
        const std::string temp = platform::RuntimeFolder() + "/" + FrontEndFolderName(getpid());
        std::error_code ec;
        // mkdir fails when the name still exists, so anything that could not be removed here stops
        // the start instead of being unpacked into.
        std::filesystem::remove_all(temp, ec);
        if (mkdir(temp.c_str(), 0700) != 0) {
            error = QStringLiteral("no folder for the front end");
            return false;
        }
        // Set before the extraction, so the destructor also removes a copy that was only partly
        // unpacked.
        m_frontEndFolder = QString::fromStdString(temp);
        if (!m_payload.extract(m_frontEndFolder.toStdString(), {}, nullptr, {kFrontEndName, kWatchdogName})) {
            error = QString::fromStdString(m_payload.error());
            return false;
        }
        folder = m_frontEndFolder;
    }
    const QString program = folder + QLatin1Char('/') + QLatin1String(kFrontEndName);
    std::vector<std::wstring> args;
    for (const QString& v : frontEndValues())
        args.push_back(v.toStdWString());
    platform::Process p = platform::StartProcess(program.toStdWString(), args);
    if (!p.valid()) {
        error = QStringLiteral("cannot start ") + program;
        return false;
    }
    Say(QStringLiteral("frontend %1").arg(p.pid()));
    return true;
}

void SetupWindow::showError(const QString& text)
{
    m_status->setText(text);
    show();
    Say(QStringLiteral("error ") + text);
}

void SetupWindow::post(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Until the front end has announced its window there is nobody to post to, and the message is
    // dropped.
    if (m_frontEnd)
        PostMessageW(m_frontEnd, msg, wParam, lParam);
}

void SetupWindow::setInstallFolder(const QString& folder)
{
    m_installFolder = folder;
    // Makes InspectFolder stricter: a picked folder whose parent is missing gets -1 free MB, while
    // a default folder may still have to be created.
    m_folderPicked = true;
    // The window title and the path file both carry the install folder and have to change
    // together.
    SetWindowTextW(m_window, folder.toStdWString().c_str());
    writeUtf16File(m_pathFile, folder);
}

void SetupWindow::reportFolder(bool readPath)
{
    const FolderInfo info = InspectFolder(m_installFolder.toStdString(), m_folderPicked);
    post(kPathInfo, readPath ? 1 : 0, info.writable ? 1 : 0);
    // The signed 32-bit step keeps -1 free MB as -1 in the message.
    post(kDiskSpace, NeededMb(m_payload), static_cast<LPARAM>(static_cast<int32_t>(info.freeMb)));
}

LRESULT SetupWindow::onMessage(UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_SHOWWINDOW:
        // Acts and prints only on a real change, so a repeated message adds no second line.
        if (wParam == FALSE && isVisible()) {
            hide();
            Say(QStringLiteral("hidden"));
        } else if (wParam != FALSE && !isVisible()) {
            show();
            Say(QStringLiteral("shown"));
        }
        return 0;
    case kFrontEndWindow:
        m_frontEnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(wParam));
        Say(QStringLiteral("frontend-window %1").arg(handleValue(m_frontEnd)));
        reportFolder(true);
        return 0;
    case kInstallAction:
        if (wParam == 0) {
            // The front end puts the chosen path in its own window title. An empty title keeps the
            // current folder, and the buffer holds 4095 characters and the end mark.
            WCHAR title[4096] = {};
            if (m_frontEnd && GetWindowTextW(m_frontEnd, title, 4096) > 0)
                setInstallFolder(QString::fromStdWString(title));
            Say(QStringLiteral("folder ") + m_installFolder);
            reportFolder(false);
        } else if (!m_installing) {
            startInstall();
        }
        return 0;
    case kCancel:
        Say(QStringLiteral("cancelled"));
        // Flag first, then join: the other way round this would wait for the whole copy. The
        // worker only posts and queues its messages, so it does not wait for this thread in turn.
        m_cancel = true;
        if (m_worker.joinable())
            m_worker.join(); // the worker removes its partial folder
        QCoreApplication::exit(0);
        return 0;
    case kComplete:
        launchProgram();
        return 0;
    default:
        return 0;
    }
}

QString SetupWindow::replacedVersionFolder() const
{
    // A version folder named by -installPath is taken without a check that it exists. Otherwise
    // the version recorded in the install folder counts, and only if its folder is there; an empty
    // result means nothing is replaced.
    if (!m_options.installPath.isEmpty()) {
        const QString path = QDir::cleanPath(QString(m_options.installPath).replace(QLatin1Char('\\'), QLatin1Char('/')));
        if (IsVersionFolderName(QFileInfo(path).fileName()))
            return path;
    }
    const QString installed = QString::fromStdString(InstalledVersion(m_installFolder.toStdString()));
    const QString folder = m_installFolder + QLatin1Char('/') + installed;
    return !installed.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void SetupWindow::startInstall()
{
    m_installing = true;
    InstallRequest request;
    request.folder = m_installFolder.toStdString();
    request.version = m_version.toStdString();
    request.replacedVersion = replacedVersionFolder().toStdString();
    request.applicationsDir =
        platform::WideToUtf8(platform::GetKnownFolderPath(platform::KnownFolder::LocalAppData)) + "/applications";
    request.mimeAppsList =
        platform::WideToUtf8(platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData)) + "/mimeapps.list";
    Say(QStringLiteral("installing ") + m_installFolder);
    QPointer<SetupWindow> self(this);
    // The request is captured by value, so picking another folder during the copy does not
    // redirect it.
    m_worker = std::thread([this, self, request] {
        InstallResult result = RunInstall(
            request, m_payload, [this](int p) { post(kProgress, static_cast<WPARAM>(p), 0); }, m_cancel);
        // Queued to the application's thread, where widgets may be touched. self is tested there
        // because the window can be gone by the time this runs.
        QMetaObject::invokeMethod(qApp, [self, result] {
            if (self)
                self->installFinished(result);
        });
    });
}

void SetupWindow::installFinished(const InstallResult& result)
{
    // The worker queued this call as its last step, so the wait is short. It is needed before
    // another install, since assigning to a thread that is still joinable ends the process.
    if (m_worker.joinable())
        m_worker.join();
    m_installing = false;
    if (result.cancelled)
        return;
    if (!result.ok) {
        showError(QStringLiteral("安装失败：") + QString::fromStdString(result.error));
        return;
    }
    m_programFolder = QString::fromStdString(result.programFolder);
    m_status->setText(QStringLiteral("安装完成"));
    Say(QStringLiteral("installed ") + m_programFolder);
    // RunInstall reports at most 99. 100 is sent only once m_programFolder is set, so a kComplete
    // sent in answer finds a program to launch.
    post(kProgress, 100, 0);
}

void SetupWindow::launchProgram()
{
    if (m_programFolder.isEmpty()) {
        Say(QStringLiteral("error nothing installed to start"));
        return;
    }
    const QString program = m_programFolder + QLatin1Char('/') + QLatin1String(kProgramName);
    platform::ProcessOptions o;
    o.detached = true;
    o.workingFolder = m_programFolder.toStdWString();
    platform::Process p = platform::StartProcess(program.toStdWString(), {}, o);
    Say(p.valid() ? QStringLiteral("launched ") + program : QStringLiteral("error cannot start ") + program);
    post(kComplete, 0, 0);
    // Leaves the event loop on its next turn, after this message handler has returned.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

} // namespace setup
