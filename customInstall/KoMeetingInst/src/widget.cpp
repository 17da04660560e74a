/*
 * Shows a small splash, decides from the two versions whether to go on, and hands over to the main
 * window. start() creates the IPC form and schedules checkVersion(), which either cancels and
 * quits or creates the main form and starts the splash timer; timerEvent() then counts to 100 and
 * shows that form. Outside a self test, slCheckProcess() meanwhile exits once the setup program is
 * gone and restarts a watchdog that has ended. The main form stays null until the version check
 * has passed.
 */
#include "widget.h"

#include "global.h"
#include "ipcmform.h"
#include "mainform.h"
#include "mymsgbox.h"
#include "windowdrag.h"

#include "platform/sync.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QTimerEvent>

namespace {

constexpr int kCheckMs = 1000;
constexpr int kSplashTickMs = 50;
constexpr int kSplashStep = 10;

QLabel* makeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text, const QString& style)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setText(text);
    l->setStyleSheet(style);
    return l;
}

// Only %1 is a place marker; the last percent sign stays, so 30 ends in "30%".
QString progressText(int percent) { return QStringLiteral("进度：") + QStringLiteral("%1%").arg(percent); }

} // namespace

VersionOrder CompareVersions(const QString& newVersion, const QString& oldVersion)
{
    const QStringList a = newVersion.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList b = oldVersion.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // An empty version splits into a single part, so a missing old version ends here as
    // NotComparable.
    if (a.size() != 4 || b.size() != 4)
        return VersionOrder::NotComparable;
    for (int i = 0; i < 4; ++i) {
        bool okA = false;
        bool okB = false;
        const int x = a[i].toInt(&okA, 10);
        const int y = okA ? b[i].toInt(&okB, 10) : 0;
        if (!okA || !okB)
            return VersionOrder::NotComparable;
        if (x > y)
            return VersionOrder::Newer;
        if (x < y)
            return VersionOrder::Older;
    }
    return VersionOrder::Same;
}

Widget::Widget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Widget"));
    resize(400, 120);
    setWindowIcon(QIcon(QStringLiteral(":/images/logo@2x.png")));
    setWindowTitle(QStringLiteral("Kolo会议"));
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setGeometry(0, 0, 400, 120);
    m_frame->setStyleSheet(QStringLiteral("background: #FFFFFF;\nborder-radius: 4px;\nborder-radius: 4px;\n"));
    m_frame->setFrameShape(QFrame::NoFrame);
    m_frame->setFrameShadow(QFrame::Plain);
    m_lblLogo = makeLabel(m_frame, "lblLogo", {24, 30, 60, 60}, QString(), QString());
    m_lblLogo->setPixmap(QPixmap(QStringLiteral(":/images/logo@3x.png")));
    m_lblLogo->setScaledContents(true);
    m_label = makeLabel(m_frame, "label", {104, 36, 261, 20}, QStringLiteral("请等待，正在加载应用安装程序…"),
                        QStringLiteral("font-family: Microsoft YaHei;\nfont-size: 14px;\ncolor: #1C1D20;"));
    m_lblProgress = makeLabel(m_frame, "lblProgress", {163, 64, 91, 20}, progressText(30),
                              QStringLiteral("font-family: Microsoft YaHei;\nfont-size: 14px;\ncolor: #54565A;"));
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

Widget::~Widget()
{
    // The main form was given a pointer to the IPC form, so it goes first. Both may still be null,
    // which delete accepts.
    delete m_mainForm;
    delete m_ipcForm;
    // Closing the handle does not end the watchdog, which outlives this object to watch for the
    // end of this process.
    if (m_watchdog)
        CloseHandle(m_watchdog);
}

QString Widget::WatchdogPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/KoMeetingInstSvc"); }

void Widget::startWatchdog(int installerProcId)
{
    // The order matters: the watchdog reads the front end's process id first and the setup
    // program's second.
    const QStringList args{QString::number(QCoreApplication::applicationPid()), QString::number(installerProcId)};
    const QString program = WatchdogPath();
    DWORD pid = 0;
    HANDLE h = Global::StartProcess(program, args, &pid);
    if (m_watchdog)
        CloseHandle(m_watchdog);
    // A failed start stores null, which makes the next slCheckProcess() try again.
    m_watchdog = h;
    if (h)
        qDebug().noquote() << QStringLiteral("CreateProcess(\"%1\", \"%2\") ok, pid=%3").arg(program, args.join(' ')).arg(pid);
    else
        qDebug().noquote() << QStringLiteral("CreateProcess(\"%1\", \"%2\") fail").arg(program, args.join(' '));
}

void Widget::start()
{
    m_ipcForm = new IPCmForm(nullptr);
    m_ipcForm->hide();
    // A self test has no setup program to supervise, and the check would end the application at
    // its first tick.
    if (!Global::GetSelfTest()) {
        connect(&m_checkTimer, &QTimer::timeout, this, &Widget::slCheckProcess);
        m_checkTimer.start(kCheckMs);
    }
    // Runs from the event loop, after start() has returned, because checkVersion() may open a
    // modal box.
    QTimer::singleShot(10, this, &Widget::checkVersion);
    show();
}

void Widget::slCheckProcess()
{
    const int pid = Global::GetInstallerProcId();
    // An unknown id, 0 or below, counts as a setup program that is gone.
    if (pid <= 0 || !Global::IsProcessExists(static_cast<DWORD>(pid))) {
        qDebug().noquote() << QStringLiteral("Installer(pid=%1) not exists, exit").arg(pid);
        Global::ExitApp(0);
        return;
    }
    // The zero timeout only polls: a signalled handle means the watchdog has ended, and any other
    // result leaves it alone.
    if (m_watchdog && WaitForSingleObject(m_watchdog, 0) != WAIT_OBJECT_0)
        return;
    startWatchdog(pid);
}

void Widget::checkVersion()
{
    const VersionOrder order = CompareVersions(Global::GetVersionNew(), Global::GetVersionOld());
    if (order == VersionOrder::Older) {
        MyMsgBox box(nullptr);
        // Only OK is offered and the answer is not used, since an older version is refused either
        // way.
        box.showButtons(false, true);
        box.question(QStringLiteral("已安装高版本V%1，如果要安装当前版本，请先卸载高版本。").arg(Global::GetVersionOld()),
                     QString());
        if (m_ipcForm)
            m_ipcForm->sendCancel();
        Global::QuitLater(1000);
        return;
    }
    if (order == VersionOrder::Same) {
        MyMsgBox box(nullptr);
        // Cancelling and closing the box both give 0, so only an explicit OK overwrites the
        // installed version.
        if (box.question(QStringLiteral("该版本已安装，继续安装会覆盖原先的版本，是否继续安装？"), QString()) == 0) {
            if (m_ipcForm)
                m_ipcForm->sendCancel();
            Global::QuitLater(1000);
            return;
        }
    }
    // Reached for a newer version, for one that cannot be compared, and for the same version once
    // confirmed.
    m_mainForm = new MainForm(nullptr);
    m_mainForm->hide();
    // Both forms must know each other before the window handle is sent, because answers may follow
    // from then on.
    m_mainForm->setIPCForm(m_ipcForm);
    m_ipcForm->setMainForm(m_mainForm);
    m_ipcForm->sendWindowHandle();
    m_lblProgress->setText(progressText(m_progress));
    m_timerId = startTimer(kSplashTickMs, Qt::CoarseTimer);
    Global::MakeShadowFrame(this, m_frame, 4, 8);
    show();
}

void Widget::timerEvent(QTimerEvent* e)
{
    // Ticks of other timers on this object go to the base class.
    if (e->timerId() != m_timerId)
        return QWidget::timerEvent(e);
    // Steps of 10 every 50 ms reach 100 after ten ticks, about half a second. min() keeps the
    // value from passing 100, which the equality test below relies on.
    m_progress = std::min(m_progress + kSplashStep, 100);
    m_lblProgress->setText(progressText(m_progress));
    if (m_progress == 100) {
        // Stopped before the hand-over, so the main form is shown only once.
        killTimer(m_timerId);
        m_timerId = 0;
        hide();
        m_mainForm->show();
        if (Global::GetWithoutAgreement())
            m_mainForm->startInstallDirectly();
    }
}

void Widget::mousePressEvent(QMouseEvent* e) { WindowDrag::press(this, e, m_dragging, m_dragPos); }
void Widget::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }
void Widget::mouseMoveEvent(QMouseEvent* e) { WindowDrag::move(this, e, m_dragging, m_dragPos); }
