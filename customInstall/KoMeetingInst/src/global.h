#pragma once

// Process-wide values of the installer front end (from its command line) and
// the process, style and window helpers every window uses.

#include "platform/types.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Blue action buttons (install, start).
extern const QString kButtonNormalStyle;
extern const QString kButtonHoverStyle;

class Global final {
public:
    static HWND GetIPCWnd();
    // The setup's bus handle is 64 bits wide here (it carries the owner's pid).
    static void SetIPCWnd(qint64 hWnd);
    static bool GetDisableChoosePath();
    static void SetDisableChoosePath(bool value);
    static bool GetWithoutAgreement();
    static void SetWithoutAgreement(bool value);
    static QString GetVersionNew();
    static void SetVersionNew(const QString& value);
    static QString GetVersionOld();
    static void SetVersionOld(const QString& value);
    static bool GetSelfTest();
    static void SetSelfTest(bool value);
    static int GetInstallerProcId();
    static void SetInstallerProcId(int value);
    static QString GetIPCFilePath();
    static void SetIPCFilePath(const QString& value);
    static bool GetUnicodeNsis();
    static void SetUnicodeNsis(bool value);
    // Back to the values before any command line was read.
    static void ResetValues();

    // Processes of this user, by image name without ".exe" (case ignored).
    static bool IsProcessExists(const QString& exeName);
    static bool IsProcessExists(DWORD processId);
    static bool KillProcessByProcessName(const QString& exeName, bool bAll);
    // Starts program (an absolute path) with the arguments; the handle, or
    // null with *processId untouched.
    static HANDLE StartProcess(const QString& program, const QStringList& arguments, DWORD* processId);
    // Ends the application with 0: at once in self test, else after ms.
    static void QuitLater(int ms);
    // Ends the event loop with code now.
    static void ExitApp(int code);

    static QWidget* MakeShadowFrame(QWidget* window, QWidget* content, int radius, int shadowWidth);
    static bool LoadStyleSheet(QWidget* widget, const QString& filePath);
    static void SetStyleProperty(QWidget* widget, const char* name, const QString& value);
    static void ClearStyleProperty(QWidget* widget, const char* name);
    static QImage RenderSvg(const QString& filePath, int width, int height);
    static QImage TintImage(const QImage& image, const QColor& color);
    static void WaitMs(int ms);

    // Where the application's end goes: exit(code) and later(ms) replace the
    // event loop's exit and the delay timer (null: the real ones).
    struct QuitHooks {
        std::function<void(int code)> exit;
        std::function<void(int ms)> later;
    };
    static void SetQuitHooks(QuitHooks hooks);
};
