#include "global.h"

#include "platform/errors.h"
#include "platform/process.h"
#include "platform/sync.h"

#include <QApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSvgRenderer>
#include <QTimer>
#include <QWidget>

#include <mutex>

const QString kButtonNormalStyle = QStringLiteral("background: #5998FF;\nborder-radius: 4px;\nfont-family: Microsoft YaHei;\n"
                                                  "font-size: 14px;\ncolor: #FFFFFF;\n");
const QString kButtonHoverStyle = QStringLiteral("background: #69A2FF;\nborder-radius: 4px;\nfont-family: Microsoft YaHei;\n"
                                                 "font-size: 14px;\ncolor: #FFFFFF;\n");

namespace {

struct Values {
    qint64 hIPCWnd = 0;
    bool bDisableChoosePath = false;
    bool bWithoutAgreement = false;
    QString strVersionNew = QStringLiteral("3.0.0.5");
    QString strVersionOld = QStringLiteral("0.0.0.0");
    bool bSelfTest = true;
    int iInstallerProcId = 0;
    QString strIPCFilePath;
    bool bIsUnicodeNsis = false;
};

Values& values()
{
    static Values v;
    return v;
}

Global::QuitHooks& quitHooks()
{
    static Global::QuitHooks hooks;
    return hooks;
}

// Image names are looked for without the Windows suffix.
QString imageName(const QString& exeName)
{
    return exeName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? exeName.chopped(4) : exeName;
}

} // namespace

HWND Global::GetIPCWnd() { return reinterpret_cast<HWND>(static_cast<intptr_t>(values().hIPCWnd)); }
void Global::SetIPCWnd(qint64 hWnd) { values().hIPCWnd = hWnd; }
bool Global::GetDisableChoosePath() { return values().bDisableChoosePath; }
void Global::SetDisableChoosePath(bool value) { values().bDisableChoosePath = value; }
bool Global::GetWithoutAgreement() { return values().bWithoutAgreement; }
void Global::SetWithoutAgreement(bool value) { values().bWithoutAgreement = value; }
QString Global::GetVersionNew() { return values().strVersionNew; }
void Global::SetVersionNew(const QString& value) { values().strVersionNew = value; }
QString Global::GetVersionOld() { return values().strVersionOld; }
void Global::SetVersionOld(const QString& value) { values().strVersionOld = value; }
bool Global::GetSelfTest() { return values().bSelfTest; }
void Global::SetSelfTest(bool value) { values().bSelfTest = value; }
int Global::GetInstallerProcId() { return values().iInstallerProcId; }
void Global::SetInstallerProcId(int value) { values().iInstallerProcId = value; }
QString Global::GetIPCFilePath() { return values().strIPCFilePath; }
void Global::SetIPCFilePath(const QString& value) { values().strIPCFilePath = value; }
bool Global::GetUnicodeNsis() { return values().bIsUnicodeNsis; }
void Global::SetUnicodeNsis(bool value) { values().bIsUnicodeNsis = value; }
void Global::ResetValues() { values() = Values{}; }

bool Global::IsProcessExists(const QString& exeName)
{
    return !platform::ListProcessesByImageName(imageName(exeName).toStdWString()).empty();
}

bool Global::IsProcessExists(DWORD processId)
{
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!h)
        return false;
    // An ended child that nobody reaped yet still has its /proc entry.
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

bool Global::KillProcessByProcessName(const QString& exeName, bool bAll)
{
    bool result = true;
    for (const auto& entry : platform::ListProcessesByImageName(imageName(exeName).toStdWString())) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, entry.pid);
        if (h) {
            TerminateProcess(h, 0);
            CloseHandle(h);
        } else {
            result = false;
        }
        if (!bAll)
            break;
    }
    return result;
}

HANDLE Global::StartProcess(const QString& program, const QStringList& arguments, DWORD* processId)
{
    std::vector<std::wstring> args;
    for (const QString& a : arguments)
        args.push_back(a.toStdWString());
    platform::Process p = platform::StartProcess(program.toStdWString(), args);
    if (!p.valid())
        return nullptr;
    if (processId)
        *processId = p.pid();
    return p.release();
}

void Global::ExitApp(int code)
{
    if (quitHooks().exit)
        quitHooks().exit(code);
    else
        QCoreApplication::exit(code);
}

void Global::QuitLater(int ms)
{
    if (GetSelfTest()) {
        ExitApp(0);
        return;
    }
    if (quitHooks().later)
        quitHooks().later(ms);
    else
        QTimer::singleShot(ms, [] { ExitApp(0); });
}

void Global::SetQuitHooks(QuitHooks hooks) { quitHooks() = std::move(hooks); }

QWidget* Global::MakeShadowFrame(QWidget* window, QWidget* content, int radius, int shadowWidth)
{
    const int w = window->width();
    const int h = window->height();
    window->setFixedSize(w + 2 * shadowWidth, h + 2 * shadowWidth);
    auto* frame = new QFrame(window);
    frame->setStyleSheet(QStringLiteral("QFrame{background-color: #FFFFFF; border-radius:%1px;}").arg(radius));
    frame->setGeometry(shadowWidth, shadowWidth, w, h - 1);
    auto* shadow = new QGraphicsDropShadowEffect(window);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 42));
    shadow->setBlurRadius(shadowWidth);
    frame->setGraphicsEffect(shadow);
    frame->show();
    if (content) {
        content->setFixedSize(w, h);
        content->move(shadowWidth, shadowWidth);
        content->show();
        content->raise();
    }
    return frame;
}

bool Global::LoadStyleSheet(QWidget* widget, const QString& filePath)
{
    if (!widget || !QFile::exists(filePath))
        return false;
    QFile file(filePath);
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    widget->setStyleSheet(text);
    return true;
}

void Global::SetStyleProperty(QWidget* widget, const char* name, const QString& value)
{
    widget->setProperty(name, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void Global::ClearStyleProperty(QWidget* widget, const char* name) { SetStyleProperty(widget, name, QString()); }

QImage Global::RenderSvg(const QString& filePath, int width, int height)
{
    static std::once_flag once;
    static QSvgRenderer* renderer = nullptr;
    std::call_once(once, [] { renderer = new QSvgRenderer(); });
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    renderer->load(filePath);
    QPainter painter(&pixmap);
    renderer->render(&painter, QRectF(0, 0, width, height));
    painter.end();
    return pixmap.toImage();
}

QImage Global::TintImage(const QImage& image, const QColor& color)
{
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb rgb = qRgba(color.red(), color.green(), color.blue(), 255);
    for (int x = 0; x < copy.width(); ++x)
        for (int y = 0; y < copy.height(); ++y)
            if (qAlpha(copy.pixel(x, y)) != 0)
                copy.setPixel(x, y, rgb);
    return copy;
}

void Global::WaitMs(int ms)
{
    // A local loop handles every event meanwhile without spinning.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
