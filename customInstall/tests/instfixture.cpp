#include "instfixture.h"

#include "payload.h"
#include "startup.h"

#include "platform/qt/qtmessagepump.h"
#include "testsupport/temphome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "global.h"
#include "mainform.h"
#include "mymsgbox.h"
#include "mypushbutton.h"

#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

// The application object lives to the end of the run; what Qt's platform
// and fontconfig keep for it is not ours to free (see lsan.supp).
extern "C" const char* __lsan_default_suppressions() { return "leak:libqoffscreen.so\nleak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace insttest {

void UseLeakSuppressions()
{
    const std::string options =
        std::string("suppressions=") + KM_INST_TEST_SOURCE_DIR + "/lsan.supp:print_suppressions=0";
    setenv("LSAN_OPTIONS", options.c_str(), 1);
}

void EnsureApp()
{
    UseLeakSuppressions();
    if (QApplication::instance())
        return;
    // One private home and runtime folder for the whole run: the bus keeps
    // the folder it started in.
    static km::test::TempHome home;
    static int argc = 1;
    static char name[] = "KoMeetingInst_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives to the end of the run
    InitInstallerResources();
    platform::InstallQtMessagePump();
    // The offscreen platform's notes about what it cannot draw are noise here.
    static QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            previous(type, context, text);
    });
    // No test may end a developer's running programs.
    MainForm::SetProgramsToEnd({QStringLiteral("KmNoSuchProgram")});
}

bool PumpUntil(const std::function<bool()>& pred, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > limitMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
        usleep(2000);
    }
    return true;
}

void PumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    PumpUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
}

std::string MakePayload(const std::string& folder, size_t extraBytes)
{
    const fs::path stage = fs::path(folder) / "stage";
    fs::create_directories(stage / "lib");
    km::test::writeFile((stage / "KoMeeting").string(),
                        "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n");
    chmod((stage / "KoMeeting").c_str(), 0755);
    km::test::writeFile((stage / "readme.txt").string(), "Kolo会议\n");
    chmod((stage / "readme.txt").c_str(), 0640);
    km::test::writeFile((stage / "lib" / "libdemo.so").string(), std::string(4096, 'x'));
    chmod((stage / "lib" / "libdemo.so").c_str(), 0755);
    if (extraBytes) {
        std::string data(extraBytes, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i * 2654435761u) >> 13); // not compressible to nothing
        km::test::writeFile((stage / "data.bin").string(), data);
    }
    const std::string zip = (fs::path(folder) / "payload.zip").string();
    std::string error;
    if (!setup::WritePayload(stage.string(), zip, false, error))
        return {};
    return zip;
}

void InstallerTest::SetUp()
{
    EnsureApp();
    Global::ResetValues();
    Global::SetSelfTest(false);
    Global::SetQuitHooks({[this](int code) { exits.push_back(code); }, [this](int ms) { laters.push_back(ms); }});
}

void InstallerTest::TearDown() { Global::SetQuitHooks({}); }

std::unique_ptr<km::test::ChildProcess> StartSleeperNamed(const std::string& folder, const std::string& name)
{
    const fs::path program = fs::path(folder) / name;
    if (!fs::exists(program)) {
        fs::copy_file(km::test::testChildPath(), program);
        fs::permissions(program, fs::perms::owner_all);
    }
    auto child = std::make_unique<km::test::ChildProcess>(program.string(), std::vector<std::string>{"sleep", "60000"});
    std::string ready;
    EXPECT_TRUE(child->readLine(ready));
    return child;
}

std::string Program(const std::string& name) { return km::test::binDir() + "/" + name; }

SetupProcess::SetupProcess(const std::vector<std::string>& args)
{
    UseLeakSuppressions();
    std::vector<std::string> all = args;
    all.push_back("--print-values");
    m_child = std::make_unique<km::test::ChildProcess>(Program("KoMeetingSetup"), all);
    std::string line;
    if (waitFor("values\t", &line))
        m_values = QString::fromStdString(line).split(QLatin1Char('\t')).mid(1);
}

bool SetupProcess::waitFor(const std::string& prefix, std::string* line, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    std::string l;
    // The front end lives in this process: its events go on meanwhile.
    while (t.elapsed() < timeoutMs) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!m_child->readLine(l, 20))
            continue;
        if (l.rfind(prefix, 0) == 0) {
            if (line)
                *line = l;
            return true;
        }
    }
    return false;
}

RecordingWindow::RecordingWindow(const std::wstring& title) : m_log(std::make_shared<std::vector<Received>>())
{
    auto log = m_log;
    m_hwnd = platform::RegisterMessageWindow(L"KmFakeSetup", title, [log](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        log->push_back({msg, wp, lp});
        return 0;
    });
}

RecordingWindow::~RecordingWindow()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

std::vector<Received> RecordingWindow::received(UINT msg) const
{
    std::vector<Received> out;
    for (const auto& r : *m_log)
        if (r.msg == msg)
            out.push_back(r);
    return out;
}

void AnswerNextBox(const QString& button, QString* line1, bool* okVisible, bool* cancelVisible)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* box = qobject_cast<MyMsgBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (line1)
            *line1 = box->form().lblLine1->text();
        if (okVisible)
            *okVisible = box->form().btnOK->isVisibleTo(box);
        if (cancelVisible)
            *cancelVisible = box->form().btnCancel->isVisibleTo(box);
        if (auto* b = box->findChild<QPushButton*>(button))
            b->click();
        timer->stop();
        timer->deleteLater();
    });
    timer->start(10);
}

namespace {
QStringList& capturedLines()
{
    static QStringList lines;
    return lines;
}
} // namespace

LogCapture::LogCapture()
{
    capturedLines().clear();
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() { qInstallMessageHandler(m_previous); }

void LogCapture::handler(QtMsgType, const QMessageLogContext&, const QString& text) { capturedLines().append(text); }

bool LogCapture::contains(const QString& text) const
{
    for (const QString& l : capturedLines())
        if (l.contains(text))
            return true;
    return false;
}

int RunCapturingStderr(const std::string& program, const std::vector<std::string>& args, std::string& err,
                       int timeoutMs)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    QElapsedTimer t;
    t.start();
    char buf[4096];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int left = static_cast<int>(timeoutMs - t.elapsed());
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        err.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    if (t.elapsed() >= timeoutMs)
        kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace insttest
