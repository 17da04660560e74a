/*
 * Runs the whole life of the host process, from the umask to the exit code. RunHost creates the
 * application, opens the log, claims a named mutex, and then either shows the test window or
 * parses the command line, reads the key and starts the board in a DemoWidget. The order matters:
 * a refused check returns before the next stage begins, so the board starts only with a valid line
 * and a key. The helpers before it prepare the environment, the log and the folders the log and
 * settings live in.
 */
#include "hostmain.h"

#include "commandline.h"
#include "demowidget.h"
#include "demowindow.h"
#include "hostbuild.h"
#include "keyreader.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Mishap/mishap.h>
#include <platform/errors.h>
#include <platform/msgbus.h>
#include <platform/qt/qtmessagepump.h>
#include <platform/sync.h>
#include <platform/logcut.h>
#include <platform/text.h>

#include <QApplication>
#include <QDebug>
#include <QDir>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace slatehost {

namespace {

// Test window and board start claim the same name, so while one is running the other ends as a
// second copy.
constexpr const wchar_t* kInstanceMutex = L"{62D68356-7BF3-4E0D-BDBA-A5FBB3F6CDCE}";

// Sets the variable to an empty value. It has to run before QApplication is built, because that is
// when Qt looks for its platform plug-in.
void ClearPluginPath(const char* name)
{
    (void)qgetenv(name);
    const bool ok = qputenv(name, QByteArray());
    qDebug() << "qputenv" << ok;
}

// Values from the command line and their reasons, as logged: cut when long.
std::wstring Logged(const std::string& text)
{
    return platform::CutForLog(platform::Utf8ToWide(text));
}

// Closes a folder of this user's and everything below it to others
// (folders 0700, files without group and other rights); links are neither
// followed nor changed, nor is anything of another user's.
void MakePrivateTree(const std::string& folder)
{
    // lstat looks at the entry itself, so a link given as the folder ends the function here, as
    // does a missing folder or one of another user.
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return;
    ::chmod(folder.c_str(), 0700);
    // With an error code the walk does not throw; the first error ends the loop and the start goes
    // on.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        // Files keep only the owner's bits: 0644 becomes 0600 and 0755 becomes 0700, while a file
        // already at 0600 is left alone. A link matches neither branch, since lstat reports it as
        // a link.
        if (S_ISDIR(st.st_mode))
            ::chmod(path.c_str(), 0700);
        else if (S_ISREG(st.st_mode) && (st.st_mode & 077))
            ::chmod(path.c_str(), st.st_mode & 0700);
    }
}

std::string Narrow(const CStringW& path) { return platform::WideToUtf8(std::wstring(path.GetString())); }

// Needs the application object, which is asked for the program's folder. That folder is handed to
// Util::Path before any data or log folder is requested from it. A second call returns at once.
void StartLog()
{
    if (Util::Log::IsInited())
        return;
    const std::wstring exeFolder = QCoreApplication::applicationDirPath().toStdWString();
    Util::Path::SetExeFolder(CStringW(exeFolder.c_str()));
    // The board's settings (device ids among them), logs and caches are the
    // user's alone, like the client's; earlier versions made them under the
    // umask (0755 and 0644).
    MakePrivateTree(Narrow(Util::Path::GetDataFolder(0)));
    const std::string logs = Narrow(Util::Path::GetLogFolder(0));
    MakePrivateTree(std::filesystem::path(logs).parent_path().string());
    CStringW ini = Util::Path::GetDataFolder(0);
    ini += L"/GloabConfig.ini";
    // The level is read from the user's ini file first but applied only after Init.
    const unsigned level = Util::LogConfig::GetLogLevel(ini.GetString(), L"Log", L"Level");
    Util::Log::Init();
    Util::Log::SetLevel(Util::Log::EnumRawLogLevel(level));
    Util::Log::Change(nullptr, 0);
}

// Exit codes end here before anything has started.
int Refuse(int code)
{
    Util::Log::Flush();
    return code;
}

} // namespace

int RunHost(int argc, char** argv)
{
    // Everything the host writes is the user's alone, whoever started it
    // with whichever umask.
    ::umask(077);
    const HostBuild& build = ThisHostBuild();
    if (build.clearsPluginPaths) {
        ClearPluginPath("QT_QPA_PLATFORM_PLUGIN_PATH");
        ClearPluginPath("QT_PLUGIN_PATH");
    }
    // Qt honours this attribute only if it is set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling, true);
    auto app = std::make_unique<QApplication>(argc, argv);

    // Copied after QApplication is built, which removes the options it recognises from argc and
    // argv, so the count and the values below are what is left.
    const std::vector<std::string> args(argv, argv + argc);
    // argc includes the program's path: with a limit of 7, six values still open the test window
    // and seven go on to the parser.
    const bool testWindow = size_t(argc) <= build.testFormArgs;
    if (!testWindow || build.logsTestWindowStart) {
        StartLog();
        Util::Log::Info(L"main", L"app startup");
        for (const std::string& line : ArgumentLogLines(args)) {
            const std::wstring w = Logged(line);
            Util::Log::Info(L"main", L"%s", w.c_str());
        }
        Util::Log::Flush();
    }

    // GetLastError must be read straight after this call, before another one can change it. If
    // creation fails for some other reason the handle is null and the start goes on, hence the
    // test before each CloseHandle.
    HANDLE instance = CreateMutexW(nullptr, TRUE, kInstanceMutex);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        Util::Log::Info(L"main", L"ERROR_ALREADY_EXISTS, exit");
        Util::Log::Flush();
        if (instance)
            CloseHandle(instance);
        app.reset();
        return kExitSecondCopy;
    }

    // This branch uses neither the line's values nor the key on standard input; its loop ends when
    // the last window is closed.
    if (testWindow) {
        DemoWindow window;
        window.show();
        QApplication::setQuitOnLastWindowClosed(true);
        const int rc = QApplication::exec();
        if (instance)
            CloseHandle(instance);
        return rc;
    }

    // The window check is passed in as a function, so tests can parse a line without a real
    // window. The handle arrives as a 64-bit number and is tested at pointer width.
    const CommandLine cl = ParseCommandLine(args, [](uint64_t h) {
        return IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(h))) != FALSE;
    });
    if (cl.mode != StartMode::Board) {
        const std::wstring why = Logged(cl.error);
        Util::Log::Error(L"main", L"command line refused: %s", why.c_str());
        return Refuse(kExitBadCommandLine);
    }

    // The key comes on standard input; the reason is logged, never the bytes.
    KeyReading key;
    // Without the placeholder, standard input is not read at all; the reading stays not ok and
    // ends in the same refusal as a failed read.
    if (cl.keyPlaceholder)
        key = ReadBoardKey(0);
    else
        key.reason = "value 6 is not the key placeholder";
    // Comes before the result is looked at and before the board starts, so it happens on both
    // paths and ahead of anything the board launches.
    DetachStandardInput();
    if (!key.ok) {
        const std::wstring why = Logged(key.reason);
        Util::Log::Error(L"main", L"board key refused: %s", why.c_str());
        return Refuse(kExitBadKey);
    }

    // The key goes into a copy of the parsed record, so cl itself never holds it.
    KoBoardStartParm parm = cl.parm;
    parm.strPadding = std::move(key.key);
    ApplyPrivateAddresses(cl);

    // A failure here is logged but does not end the start.
    if (!platform::InstallQtMessagePump(app.get()))
        Util::Log::Error(L"main", L"message bus not available");
    auto widget = std::make_unique<DemoWidget>();
    widget->setRoomWindow(RoomWindowOf(parm));
    Util::Log::Info(L"main", L"will call startWhiteBoard()");
    widget->start(parm);

    const QString dumps = QCoreApplication::applicationDirPath() + "/log";
    const std::wstring dumpsW = dumps.toStdWString();
    Util::Log::Info(L"main", L"will call InitBugSender(%s)", dumpsW.c_str());
    QDir().mkpath(dumps);
    InitCrashHandler(L"slatehost", dumpsW.c_str(), 1);

    Util::Log::Info(L"main", L"will call exec()");
    // Flushed now because the loop below may run for a long time.
    Util::Log::Flush();
    const int rc = QApplication::exec();
    // The widget has to go while the application object still exists, and it goes before the mutex
    // handle is closed.
    widget.reset();
    if (instance)
        CloseHandle(instance);
    return rc;
}

} // namespace slatehost
