#include "mainform.h"

#include "global.h"
#include "instmessages.h"
#include "ipcmform.h"
#include "mycheckbox.h"
#include "myfoldbutton.h"
#include "mylineedit.h"
#include "mymsgbox.h"
#include "mypushbutton.h"
#include "toast.h"
#include "windowdrag.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QUrl>
#include <QtConcurrent>

#include <QDir>
#include <QFileInfo>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr int kToastMs = 3000;
constexpr int kProgressMinWidth = 16; // px: the bar's rounded ends
constexpr int kSelfTestStep = 2;      // percent per tick
constexpr int kTickMs = 100;
// The help site of the deployment; the two pages differ by fragment.
constexpr const char* kHelpPage = "https://help.komeeting.invalid/vodapptv/spa/howhelp?hideHeader=1&h5Preset=PC";

QString missingFolderText(const QString& path)
{
    return QStringLiteral("发生意外。您选择的目录[") + path + QStringLiteral("]不存在，请重试。");
}

} // namespace

QStringList MainForm::DefaultProgramsToEnd()
{
    // This system's programs in the order of the Windows set they stand for:
    // the meeting client, the older and the newer board host, the log
    // upload, the service, and the client under the chat application's name.
    return {QStringLiteral("KoMeeting"),        QStringLiteral("SlatehostV1"),  QStringLiteral("Slatehost"),
            QStringLiteral("UpLoadLogFileZip"), QStringLiteral("KoMeetingSvc"), QStringLiteral("MeetingManager")};
}

namespace {
QStringList& programsToEnd()
{
    static QStringList names = MainForm::DefaultProgramsToEnd();
    return names;
}
} // namespace

QStringList MainForm::ProgramsToEnd() { return programsToEnd(); }

std::vector<pid_t> MainForm::ProgramsRunningIn(const QString& installFolder)
{
    // Each version has its folder below the install folder: only programs
    // started from there hold its files. A program of another install, of
    // another user or of the same name elsewhere is left alone.
    std::vector<pid_t> found;
    const QString folder = QDir::cleanPath(QFileInfo(installFolder).absoluteFilePath());
    if (folder.isEmpty() || folder == QStringLiteral("/"))
        return found;
    QStringList roots = {folder + QLatin1Char('/')};
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != folder)
        roots << canonical + QLatin1Char('/');
    const QStringList names = ProgramsToEnd();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        if (!number || pid <= 0 || pid == ::getpid())
            continue;
        const QByteArray procPath = QByteArrayLiteral("/proc/") + entry.toLatin1();
        struct stat st {};
        if (::stat(procPath.constData(), &st) != 0 || st.st_uid != ::getuid())
            continue;
        char target[4096];
        const ssize_t n = ::readlink((procPath + "/exe").constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        QString exe = QFile::decodeName(QByteArray(target, static_cast<int>(n)));
        // A program file replaced while it runs still holds the folder.
        if (exe.endsWith(QStringLiteral(" (deleted)")))
            exe.chop(10);
        const bool inside = std::any_of(roots.begin(), roots.end(), [&](const QString& r) { return exe.startsWith(r); });
        if (inside && names.contains(QFileInfo(exe).fileName()))
            found.push_back(pid);
    }
    return found;
}
void MainForm::SetProgramsToEnd(const QStringList& names) { programsToEnd() = names; }

MainForm::MainForm(QWidget* parent) : QDialog(parent), ui(new Form)
{
    setupForm();
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Kolo会议"));
    ui->label->setText(QStringLiteral("Kolo会议 V") + Global::GetVersionNew());
    ui->btnClose->resizeWithIcon(20, 20);
    ui->btnInstall->setNormalStyle(kButtonNormalStyle);
    ui->btnInstall->setHoverStyle(kButtonHoverStyle);
    ui->btnStartup->setNormalStyle(kButtonNormalStyle);
    ui->btnStartup->setHoverStyle(kButtonHoverStyle);
    installEventFilter(this);
    ui->btnMore0->installEventFilter(this);
    ui->btnMore1->installEventFilter(this);
    ui->btnBrowserPath->setNormalStyle(QStringLiteral("border: 1px solid #E0E0E0; border-radius: 4px; font-family: "
                                                      "Microsoft YaHei; font-size: 14px;"));
    ui->btnBrowserPath->setHoverStyle(QStringLiteral("border: 1px solid #5998FF;color: #5998FF; border-radius: 4px; "
                                                     "font-family: Microsoft YaHei; font-size: 14px;"));
    ui->txtPath->setNormalStyle(QStringLiteral("border: 1px solid #E0E0E0; border-radius: 4px; font-family: Microsoft "
                                               "YaHei; font-size: 14px; color: #54565A;"));
    ui->txtPath->setHoverStyle(QStringLiteral("border: 1px solid #5998FF; border-radius: 4px; font-family: Microsoft "
                                              "YaHei; font-size: 14px; color: #54565A;"));
    if (Global::GetDisableChoosePath())
        ui->btnBrowserPath->setEnabled(false);

    m_width = width();
    m_toast = new Toast(nullptr);
    m_toast->setRefWidget(this);
    m_toast->hide();
    showChoosePage();
    connect(&m_progressTimer, &QTimer::timeout, this, &MainForm::slUpdateProgress);
    if (Global::GetSelfTest()) {
        setInstallPath(IPCmForm::FallbackInstallPath(), true);
        setDiskSpace(1500, 10000);
    }
    Global::SetStyleProperty(ui->btnMore1, "css", QStringLiteral("down"));
    Global::SetStyleProperty(ui->btnChkbox, "css", QStringLiteral("unchecked"));
    connect(ui->btnChkbox, &MyCheckBox::sgClicked, this, &MainForm::slServiceClicked);
    connect(ui->btnMore1, &MyFoldButton::sgFoldState, this, &MainForm::slFoldState);
    Global::LoadStyleSheet(this, QStringLiteral(":/mainform.qss"));
}

MainForm::~MainForm()
{
    if (m_watcher && m_watcher->isRunning()) {
        m_watcher->cancel();
        m_watcher->waitForFinished();
    }
    delete m_toast;
    delete ui;
}

void MainForm::setFolderDialog(FolderDialog dialog) { m_folderDialog = std::move(dialog); }
void MainForm::setIPCForm(IPCmForm* form) { m_ipcForm = form; }

void MainForm::setInstallPath(const QString& path, bool writable)
{
    if (!path.isEmpty()) {
        ui->txtPath->setText(path);
        ui->txtPath->setCursorPosition(0);
        repaint();
    }
    m_writable = writable;
}

void MainForm::setProgress(int percent)
{
    if (m_pageState != 1)
        return;
    m_progress = std::min(percent, 100);
}

void MainForm::setDiskSpace(uint32_t needed, int32_t free)
{
    m_spaceNeeded = needed;
    m_spaceFree = free;
    m_folderMissing = false;
    if (free < 0) {
        m_spaceFree = 0;
        m_folderMissing = true;
        showToast(missingFolderText(ui->txtPath->text()));
    }
    ui->lblSpace->setText(QStringLiteral("所需空间：%1MB 可用空间：%2MB").arg(needed).arg(free));
    repaint();
}

void MainForm::quitApp() { Global::ExitApp(0); }

void MainForm::showToast(const QString& text) { m_toast->showToast(text, kToastMs); }

void MainForm::applyFold()
{
    const int height = m_expanded ? m_expandedHeight : m_foldedHeight;
    Global::SetStyleProperty(ui->btnMore1, "css", m_expanded ? QStringLiteral("up") : QStringLiteral("down"));
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedSize(m_width, height);
    ui->frame->setFixedSize(m_width, height);
    ui->frame->move(0, 0);
    if (m_shadowFrame) {
        m_shadowFrame->hide();
        m_shadowFrame->deleteLater();
    }
    m_shadowFrame = Global::MakeShadowFrame(this, ui->frame, 4, m_shadowWidth);
}

void MainForm::showChoosePage()
{
    m_pageState = 0;
    for (QWidget* w : {static_cast<QWidget*>(ui->btnInstall), static_cast<QWidget*>(ui->frmService),
                       static_cast<QWidget*>(ui->btnMore0), static_cast<QWidget*>(ui->btnMore1)})
        w->show();
    for (QWidget* w : {static_cast<QWidget*>(ui->lblInstalling), static_cast<QWidget*>(ui->lblProgressFg),
                       static_cast<QWidget*>(ui->lblProgressBg), static_cast<QWidget*>(ui->btnStartup)})
        w->hide();
    m_expanded = false;
    applyFold();
    repaint();
}

void MainForm::showInstallingPage()
{
    m_pageState = 1;
    ui->lblInstalling->show();
    ui->lblProgressFg->resize(kProgressMinWidth, ui->lblProgressFg->height());
    ui->lblProgressFg->show();
    ui->lblProgressBg->show();
    for (QWidget* w : {static_cast<QWidget*>(ui->btnInstall), static_cast<QWidget*>(ui->frmService),
                       static_cast<QWidget*>(ui->btnMore0), static_cast<QWidget*>(ui->btnMore1),
                       static_cast<QWidget*>(ui->btnStartup)})
        w->hide();
    m_expanded = false;
    applyFold();
    m_progressTimer.start(kTickMs);
    repaint();
}

void MainForm::showCompletedPage()
{
    m_pageState = 2;
    ui->lblInstalling->setText(QStringLiteral("安装完成"));
    ui->lblInstalling->show();
    ui->btnStartup->show();
    for (QWidget* w : {static_cast<QWidget*>(ui->btnInstall), static_cast<QWidget*>(ui->frmService),
                       static_cast<QWidget*>(ui->btnMore0), static_cast<QWidget*>(ui->btnMore1),
                       static_cast<QWidget*>(ui->lblProgressFg), static_cast<QWidget*>(ui->lblProgressBg)})
        w->hide();
    ui->lblLogo->setPixmap(QPixmap(QStringLiteral("://images/completed@2x.png")));
    m_progressTimer.stop();
    m_expanded = false;
    applyFold();
    repaint();
}

bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->btnMore0 || watched == ui->btnMore1) {
        const auto type = event->type();
        if (type == QEvent::HoverEnter || type == QEvent::Enter) {
            ui->btnMore0->setStyleSheet(QStringLiteral("font-family: 'Microsoft YaHei';font - size: 14px;color: #5998FF;"));
            ui->btnMore1->setStyleSheet(m_expanded ? QStringLiteral("image: url('://images/morechoose_up_hover.svg') ;")
                                                   : QStringLiteral("image: url('://images/morechoose_down_hover.svg') ;"));
        } else if (type == QEvent::HoverLeave || type == QEvent::Leave) {
            ui->btnMore0->setStyleSheet(QStringLiteral("font-family: 'Microsoft YaHei';font - size: 14px;color: #838487;"));
            ui->btnMore1->setStyleSheet(m_expanded ? QStringLiteral("image: url('://images/morechoose_up_normal.svg') ;")
                                                   : QStringLiteral("image: url('://images/morechoose_down_normal.svg') ;"));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MainForm::slServiceClicked(bool bChecked)
{
    Global::SetStyleProperty(ui->btnChkbox, "css", bChecked ? QStringLiteral("checked") : QStringLiteral("unchecked"));
}

void MainForm::slFoldState(bool) {}

void MainForm::on_btnMore0_clicked() { on_btnMore1_clicked(); }

void MainForm::on_btnMore1_clicked()
{
    m_expanded = !m_expanded;
    applyFold();
}

void MainForm::on_btnService_clicked() { QDesktopServices::openUrl(QUrl(QLatin1String(kHelpPage) + "#263")); }
void MainForm::on_btnPrivate_clicked() { QDesktopServices::openUrl(QUrl(QLatin1String(kHelpPage) + "#199")); }

void MainForm::on_btnBrowserPath_clicked()
{
    const QString caption = tr("Open Directory");
    const QString answer = m_folderDialog
                               ? m_folderDialog(this, caption, ui->txtPath->text())
                               : QFileDialog::getExistingDirectory(this, caption, ui->txtPath->text(),
                                                                   QFileDialog::ShowDirsOnly |
                                                                       QFileDialog::DontResolveSymlinks);
    if (answer.isEmpty())
        return;
    QString path = answer + QStringLiteral("/KoMeeting");
    for (int i = 0; i < 3; ++i)
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
    setInstallPath(path, Global::GetSelfTest());
    notifyPathChanged();
}

void MainForm::notifyPathChanged()
{
    if (m_ipcForm)
        m_ipcForm->sendInstallPath(ui->txtPath->text());
}

void MainForm::on_btnInstall_clicked()
{
    if (!ui->btnChkbox->isChecked()) {
        showToast(QStringLiteral("请选阅读并同意《服务协议》和《隐私政策》"));
        return;
    }
    if (m_folderMissing) {
        showToast(missingFolderText(ui->txtPath->text()));
        return;
    }
    if (static_cast<uint32_t>(m_spaceFree) <= m_spaceNeeded) {
        showToast(QStringLiteral("磁盘空间不足。请先清理磁盘，或选择另一个磁盘。"));
        return;
    }
    if (!m_writable) {
        showToast(QStringLiteral("您选择的安装目录没有写权限，请选择其他安装目录。"));
        return;
    }
    delete m_watcher;
    m_watcher = new QFutureWatcher<bool>(this);
    connect(m_watcher, &QFutureWatcher<bool>::resultReadyAt, this, &MainForm::slCheckAppRunning);
    const std::function<bool(const QString&)> isRunning = [](const QString& folder) {
        return !ProgramsRunningIn(folder).empty();
    };
    m_watcher->setFuture(QtConcurrent::mapped(QStringList{ui->txtPath->text()}, isRunning));
}

void MainForm::slCheckAppRunning(int resultIndex)
{
    if (m_watcher->resultAt(resultIndex)) {
        if (!askToEndRunningPrograms())
            return;
    }
    beginInstalling();
}

bool MainForm::askToEndRunningPrograms()
{
    MyMsgBox box(this);
    if (box.question(QStringLiteral("系统正在运行，是否关闭应用后继续安装？"), QString()) != 1)
        return false;
    endRunningPrograms();
    return true;
}

void MainForm::endRunningPrograms()
{
    // Every running copy of this install: one left running would keep its
    // files in use. Found again now: the answer took a while.
    for (const pid_t pid : ProgramsRunningIn(ui->txtPath->text()))
        ::kill(pid, SIGKILL);
}

void MainForm::beginInstalling()
{
    showInstallingPage();
    if (m_ipcForm)
        m_ipcForm->sendStartInstall();
    startSelfTestProgress();
}

void MainForm::startInstallDirectly()
{
    // An upgrade asks too before it ends the running client.
    if (!ProgramsRunningIn(ui->txtPath->text()).empty() && !askToEndRunningPrograms())
        return;
    beginInstalling();
}

void MainForm::startSelfTestProgress()
{
    if (!Global::GetSelfTest())
        return;
    connect(&m_selfTestTimer, &QTimer::timeout, this, &MainForm::selfTestTick, Qt::UniqueConnection);
    m_selfTestTimer.start(kTickMs);
}

void MainForm::selfTestTick()
{
    m_progress = std::min(m_progress + kSelfTestStep, 100);
    if (m_ipcForm)
        PostMessageW(m_ipcForm->nativeHandle(), WM_MYPROGRESS, static_cast<WPARAM>(m_progress), 0);
    if (m_progress == 100)
        m_selfTestTimer.stop();
}

void MainForm::slUpdateProgress()
{
    const int bg = ui->lblProgressBg->width();
    ui->lblProgressFg->resize(std::max(bg * m_progress / 100, kProgressMinWidth), ui->lblProgressFg->height());
    repaint();
    if (m_progress == 100) {
        // The wait handles events; the timer must not fire into it again.
        m_progressTimer.stop();
        Global::WaitMs(1000);
        showCompletedPage();
    }
}

void MainForm::on_btnStartup_clicked()
{
    if (m_ipcForm)
        m_ipcForm->sendComplete();
    Global::QuitLater(1000);
}

void MainForm::on_btnClose_clicked()
{
    if (m_pageState == 2) {
        Global::ExitApp(0);
        return;
    }
    MyMsgBox box(this);
    if (box.question(QStringLiteral("确定退出安装吗？"), QString()) != 1)
        return;
    if (m_ipcForm)
        m_ipcForm->sendCancel();
    Global::QuitLater(1000);
}

void MainForm::mousePressEvent(QMouseEvent* e) { WindowDrag::press(this, e, m_dragging, m_dragPos); }
void MainForm::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }
void MainForm::mouseMoveEvent(QMouseEvent* e) { WindowDrag::move(this, e, m_dragging, m_dragPos); }
