#include "ipcmform.h"

#include "debugoutput.h"
#include "global.h"
#include "instmessages.h"
#include "mainform.h"

#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/msgbus.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>

namespace {

constexpr int kHideIntervalMs = 100;

qint64 handleValue(HWND h) { return static_cast<qint64>(reinterpret_cast<intptr_t>(h)); }

const char* messageName(UINT msg)
{
    switch (msg) {
    case WM_PATH_INFO:
        return "WM_PATH_INFO";
    case WM_MYPROGRESS:
        return "WM_MYPROGRESS";
    case WM_DISK_SPACE:
        return "WM_DISK_SPACE";
    case WM_COMPLETE_INSTALL:
        return "WM_COMPLETE_INSTALL";
    default:
        return nullptr;
    }
}

} // namespace

IPCmForm::IPCmForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IPCmForm"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    hIPCWnd = Global::GetIPCWnd();
    if (hIPCWnd) {
        connect(&m_timer, &QTimer::timeout, this, &IPCmForm::slTimer);
        m_timer.start(kHideIntervalMs);
    }
}

IPCmForm::~IPCmForm()
{
    if (m_ownWnd)
        DestroyWindow(m_ownWnd);
}

HWND IPCmForm::nativeHandle()
{
    if (!m_ownWnd) {
        // The handler runs on the GUI thread (the Qt pump); it may outlive us
        // only as long as the bus keeps the window, which the destructor ends.
        QPointer<IPCmForm> self(this);
        m_ownWnd = platform::RegisterMessageWindow(L"IPCmForm", windowTitle().toStdWString(),
                                                   [self](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
                                                       if (self)
                                                           self->handleMessage(h, msg, wp, lp);
                                                       return 0;
                                                   });
        if (!m_ownWnd)
            qDebug() << "IPCmForm: no message window, error" << GetLastError();
    }
    return m_ownWnd;
}

void IPCmForm::setMainForm(MainForm* form) { m_mainForm = form; }

bool IPCmForm::handleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const char* name = messageName(msg);
    if (!name)
        return false;
    qDebug().noquote() << QStringLiteral("IPCmForm::nativeEvent: recv message from Installer(hWnd=%1), msg=%2, wp=%3, lp=%4")
                              .arg(handleValue(hwnd))
                              .arg(QLatin1String(name))
                              .arg(static_cast<qulonglong>(wParam))
                              .arg(static_cast<qlonglong>(lParam));
    if (!m_mainForm) {
        // The handle is announced only after the main window is attached.
        qDebug() << "IPCmForm: no main window yet, message dropped";
        return msg != WM_COMPLETE_INSTALL;
    }
    switch (msg) {
    case WM_PATH_INFO: {
        QString path;
        if (wParam != 0) {
            path = getInitPath();
            setWindowTitle(path);
            if (m_ownWnd)
                SetWindowTextW(m_ownWnd, path.toStdWString().c_str());
        }
        m_mainForm->setInstallPath(path, lParam != 0);
        return true;
    }
    case WM_MYPROGRESS:
        m_mainForm->setProgress(static_cast<int32_t>(wParam));
        return true;
    case WM_DISK_SPACE:
        m_mainForm->setDiskSpace(static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam));
        return true;
    case WM_COMPLETE_INSTALL:
        m_mainForm->quitApp();
        return false;
    default:
        return false;
    }
}

QString IPCmForm::FallbackInstallPath() { return QDir::homePath() + QStringLiteral("/KoMeeting"); }

QString IPCmForm::getInitPath()
{
    QString path;
    qDebug() << "bIsUnicodeNsis: " << Global::GetUnicodeNsis();
    const QString file = Global::GetIPCFilePath();
    if (Global::GetUnicodeNsis() && !file.isEmpty() && QFile::exists(file)) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            f.close();
            // UTF-16LE code units; an odd last byte is no unit.
            QVector<char16_t> units(bytes.size() / 2);
            for (int i = 0; i < units.size(); ++i)
                units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                                 (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
            path = QString::fromUtf16(units.constData(), units.size());
            qDebug().noquote() << "strInitPath from ipcFile: " << path;
        }
    }
    if (path.isEmpty() && hIPCWnd) {
        WCHAR title[4096] = {};
        GetWindowTextW(hIPCWnd, title, 4096);
        path = QString::fromStdWString(std::wstring(title));
        DebugOutput(QStringLiteral("GetWindowTextA: ") + path);
        qDebug().noquote() << "strInitPath from Title: " << path;
    }
    if (path.isEmpty()) {
        // Programs of this user live under the data folder.
        const QString data = QString::fromStdWString(platform::GetKnownFolderPath(platform::KnownFolder::LocalAppData));
        DebugOutput(QStringLiteral("GetKnownFolderPath(LocalAppData): ") + data);
        qDebug().noquote() << "strInitPath from Environment: " << data;
        path = data.isEmpty() ? FallbackInstallPath() : data + QStringLiteral("/KoMeeting");
        qDebug().noquote() << "strInitPath default: " << path;
    }
    return path;
}

void IPCmForm::sendMsg(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const bool ok = hIPCWnd && PostMessageW(hIPCWnd, msg, wParam, lParam);
    qDebug().noquote() << QStringLiteral("IPCmForm::sendMsg: send message to window(%1) %2. msg=%3, wp=%4, lp=%5")
                              .arg(handleValue(hIPCWnd))
                              .arg(ok ? QStringLiteral("ok") : QStringLiteral("fail"))
                              .arg(msg)
                              .arg(static_cast<qulonglong>(wParam))
                              .arg(static_cast<qlonglong>(lParam));
}

void IPCmForm::sendWindowHandle()
{
    sendMsg(WM_IPC_HWND, static_cast<WPARAM>(reinterpret_cast<uintptr_t>(nativeHandle())), 0);
}

void IPCmForm::sendInstallPath(const QString& path)
{
    setWindowTitle(path);
    if (HWND own = nativeHandle())
        SetWindowTextW(own, path.toStdWString().c_str());
    sendMsg(WM_INSTALL_ACTION, 0, 0);
}

void IPCmForm::sendStartInstall() { sendMsg(WM_INSTALL_ACTION, 1, 0); }
void IPCmForm::sendComplete() { sendMsg(WM_COMPLETE_INSTALL, 0, 0); }
void IPCmForm::sendCancel() { sendMsg(WM_CANCEL_INSTALL, 0, 0); }

void IPCmForm::slTimer()
{
    if (hIPCWnd)
        ShowWindow(hIPCWnd, SW_HIDE);
}
