#pragma once

// Shared by the installer tests: the application object, event pumping, a
// small payload and the setup program as a real process.

#include "testsupport/childprocess.h"

#include "platform/msgbus.h"

#include <QString>

#include <gtest/gtest.h>
#include <QtGlobal>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace insttest {

// Programs started from here get the sanitizer's leak suppressions for the
// libraries outside the system (lsan.supp).
void UseLeakSuppressions();
// The QApplication (offscreen), resources and bus pump, made once.
void EnsureApp();
// Processes events until pred holds or limitMs passes.
bool PumpUntil(const std::function<bool()>& pred, int limitMs = 10000);
// Processes events for about ms.
void PumpFor(int ms);

// A payload zip made from a small program folder: "KoMeeting" (a stub that
// leaves "started.txt" beside itself), "readme.txt" (0640), "lib/libdemo.so"
// (0755) and extraBytes of padding in "data.bin" (for a slower copy).
std::string MakePayload(const std::string& folder, size_t extraBytes = 0);

// The setup program started with --print-values in the current environment.
class SetupProcess final {
public:
    explicit SetupProcess(const std::vector<std::string>& args);
    bool started() const { return m_values.size() == 8; }
    // The eight values it maps for the front end.
    const QStringList& values() const { return m_values; }
    // Reads trace lines until one starts with prefix; false on time-out.
    bool waitFor(const std::string& prefix, std::string* line = nullptr, int timeoutMs = 10000);
    int wait(int timeoutMs = 10000) { return m_child->wait(timeoutMs); }
    pid_t pid() const { return m_child->pid(); }

private:
    std::unique_ptr<km::test::ChildProcess> m_child;
    QStringList m_values;
};

// The front end's process-wide values fresh for each test (not self test),
// with the application's end recorded instead of done.
class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<int> exits;  // ExitApp codes
    std::vector<int> laters; // QuitLater delays
};

// The small test program copied under name into folder and started to sleep
// (so it runs under an image name of the test's choice).
std::unique_ptr<km::test::ChildProcess> StartSleeperNamed(const std::string& folder, const std::string& name);

// Path of a built program.
std::string Program(const std::string& name);

// A bus window of this process standing in for the setup's window; it
// records what reaches it.
struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
class RecordingWindow final {
public:
    explicit RecordingWindow(const std::wstring& title = L"");
    ~RecordingWindow();
    HWND hwnd() const { return m_hwnd; }
    qint64 value() const { return static_cast<qint64>(reinterpret_cast<intptr_t>(m_hwnd)); }
    std::vector<Received> received(UINT msg) const;

private:
    HWND m_hwnd = nullptr;
    std::shared_ptr<std::vector<Received>> m_log;
};

// Clicks the named button of the next modal box (e.g. "btnCancel") once it
// shows; the text of its first line goes to *line1.
void AnswerNextBox(const QString& button, QString* line1 = nullptr, bool* okVisible = nullptr,
                   bool* cancelVisible = nullptr);

// Collects Qt's debug lines while alive.
class LogCapture final {
public:
    LogCapture();
    ~LogCapture();
    bool contains(const QString& text) const;

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text);
    QtMessageHandler m_previous;
};

// Runs a program to its end with standard error captured; returns the exit code.
int RunCapturingStderr(const std::string& program, const std::vector<std::string>& args, std::string& err,
                       int timeoutMs = 20000);

} // namespace insttest
