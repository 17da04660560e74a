/*
 * Brings the installer up: display settings first, then the application object, the
 * single-instance check, the arguments and the launcher window. The arguments are copied into
 * Global, which the launcher then reads, so they are taken over in two steps around the start of
 * the watchdog.
 */
#include "startup.h"

#include "dpiutil.h"
#include "global.h"
#include "widget.h"

#include "platform/errors.h"
#include "platform/qt/qtmessagepump.h"
#include "platform/sync.h"

#include <QApplication>
#include <QDebug>

namespace {

// Positions count from 1 and must not be lower; one past the end gives an empty string. With two
// arguments, position 2 reads args[1] and position 3 is missing.
QString valueAt(const QStringList& args, int position) { return position <= args.size() ? args[position - 1] : QString(); }
bool has(const QStringList& args, int position) { return position <= args.size(); }
// Text that is no number converts to 0, so "1" is true while "0", "yes" and a missing value are
// false.
bool flagAt(const QStringList& args, int position) { return valueAt(args, position).toInt() != 0; }

} // namespace

// Stays outside any namespace, because the macro declares a global function. It has to run before
// the first ":/" path is loaded.
void InitInstallerResources() { Q_INIT_RESOURCE(komeetinginst); }

QString ScaleFactorsText(float primary, float secondary)
{
    // QString::number ignores the locale, so the decimal sign is a point everywhere: 1.25 and 2
    // give "1.25;2".
    return QString::number(primary, 'g', 6) + QLatin1Char(';') + QString::number(secondary, 'g', 6);
}

void PrepareDisplay()
{
    float primary = 1.0f;
    float secondary = 1.0f;
    DPIUtil::MonitorScales(primary, secondary);
    qputenv("QT_SCREEN_SCALE_FACTORS", ScaleFactorsText(primary, secondary).toUtf8());
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    qDebug() << "qputenv " << qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", QByteArray());
    qDebug() << "qputenv " << qputenv("QT_PLUGIN_PATH", QByteArray());
}

void ReadLeadingValues(const QStringList& args)
{
    // A missing argument leaves the value in Global as it was, while one that is present but empty
    // overwrites it. The log line shows the resulting value in both cases.
    if (has(args, 1))
        Global::SetIPCWnd(valueAt(args, 1).toLongLong());
    qDebug() << "hIPCWnd=" << static_cast<qint64>(reinterpret_cast<intptr_t>(Global::GetIPCWnd()));
    if (has(args, 2))
        Global::SetDisableChoosePath(flagAt(args, 2));
    qDebug() << "bDisableChoosePath=" << Global::GetDisableChoosePath();
    if (has(args, 3))
        Global::SetWithoutAgreement(flagAt(args, 3));
    qDebug() << "bWithoutAgreement=" << Global::GetWithoutAgreement();
    if (has(args, 4))
        Global::SetVersionNew(valueAt(args, 4));
    qDebug() << "strVersionNew=" << Global::GetVersionNew();
    if (has(args, 5))
        Global::SetVersionOld(valueAt(args, 5));
    qDebug() << "strVersionOld=" << Global::GetVersionOld();
    if (has(args, 6))
        Global::SetInstallerProcId(valueAt(args, 6).toInt());
    qDebug() << "iInstallerProcId=" << Global::GetInstallerProcId();
}

void ReadTrailingValues(const QStringList& args)
{
    if (has(args, 7))
        Global::SetIPCFilePath(valueAt(args, 7));
    qDebug() << "strIPCFilePath=" << Global::GetIPCFilePath();
    if (has(args, 8))
        Global::SetUnicodeNsis(flagAt(args, 8));
    qDebug() << "bIsUnicodeNsis=" << Global::GetUnicodeNsis();
}

int RunInstaller(int argc, char** argv)
{
    QApplication app(argc, argv);
    InitInstallerResources();

    // Held, unclosed, for the life of the process.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstallerMutexName);
    // GetLastError must be read straight after CreateMutexW, before another call can change it. If
    // no mutex could be created at all, start-up goes on.
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        qDebug() << "one instance already exists, exit";
        CloseHandle(mutex);
        return 0;
    }
    platform::InstallQtMessagePump(&app);

    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        qDebug() << "self test: yes";
    } else {
        Global::SetSelfTest(false);
        qDebug() << "self test: no";
    }
    ReadLeadingValues(args);
    Widget launcher;
    // Needs the installer process id, which is value 6, so the leading values are read before
    // this.
    launcher.startWatchdog(Global::GetInstallerProcId());
    ReadTrailingValues(args);
    launcher.start();
    return app.exec();
}
