#include "mainuiupgradedownloadingdlg.h"

#include "common/utility.h"
#include "dlgtormsgbox.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"
#include "upgradeaccount.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>

#include <QDebug>
#include <QDir>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>

namespace {
constexpr int kPollMs = 1000;
constexpr int kCompletePauseMs = 500;
} // namespace

MainUIUpgradeDownloadingDlg::MainUIUpgradeDownloadingDlg(QWidget* parent, UpgradeAccount* account)
    : DragDialog(parent), m_account(account ? account : UpgradeAccount::Real())
{
    InitSettingResources();
    setObjectName(QStringLiteral("MainUIUpgradeDownloadingDlg"));
    resize(400, 310);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frmFrame"));
    frame->setGeometry(0, 0, 400, 310);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* image = new QLabel(frame);
    image->setObjectName(QStringLiteral("lblImage"));
    image->setGeometry(170, 80, 60, 60);
    image->setScaledContents(true);
    auto* text = new QLabel(tr("正在下载…"), frame);
    text->setObjectName(QStringLiteral("lblDownloading"));
    text->setGeometry(165, 160, 70, 20);
    hsProgress = new QSlider(Qt::Horizontal, frame);
    hsProgress->setObjectName(QStringLiteral("hsProgress"));
    hsProgress->setGeometry(40, 197, 320, 10);
    hsProgress->setMaximum(100);
    hsProgress->setValue(0);
    pbCancelDownload = new QPushButton(tr("取消"), frame);
    pbCancelDownload->setObjectName(QStringLiteral("pbCancelDownload"));
    pbCancelDownload->setGeometry(150, 244, 100, 34);
    pbClose = new QPushButton(this);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->setGeometry(420, 21, 20, 20);
    pbClose->setFlat(true);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(CGlobal::Instance().GetAppName());
    setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuiupgradedownloadingdlg.qss"));
    connect(pbCancelDownload, &QPushButton::clicked, this, &MainUIUpgradeDownloadingDlg::on_pbCancelDownload_clicked);
    connect(pbCancelDownload, &QPushButton::clicked, this, &MainUIUpgradeDownloadingDlg::on_cancel);
    connect(pbClose, &QPushButton::clicked, this, &MainUIUpgradeDownloadingDlg::on_pbClose_clicked);

    m_bFirstProgress = true;
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &MainUIUpgradeDownloadingDlg::timerUpdate);
    m_timer->start(kPollMs);
    m_download_part = 0;
    hsProgress->setValue(0);
    m_account->SetUpdateDownloadInfo(0, 0);
}

MainUIUpgradeDownloadingDlg::~MainUIUpgradeDownloadingDlg()
{
    m_timer->stop();
}

QString MainUIUpgradeDownloadingDlg::PackagePath(const QString& fileName, const QString& version)
{
    const QString folder = CGlobal::Instance().GetUserDataPath() + QStringLiteral("/upgrades/");
    if (!QDir(folder).exists())
        QDir().mkdir(folder);
    // The account client hands a plain name; anything else is not used.
    const bool plain = !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) &&
                       fileName != QLatin1String(".") && fileName != QLatin1String("..");
    if (plain)
        return folder + fileName;
    // The version comes from the cloud too: it names a file only when plain.
    static const QRegularExpression kVersion(QStringLiteral("^[0-9A-Za-z][0-9A-Za-z._-]{0,63}$"));
    if (!kVersion.match(version).hasMatch() || version.contains(QStringLiteral("..")))
        return QString();
    return folder + QStringLiteral("QKoMeeting_%1.exe").arg(version);
}

void MainUIUpgradeDownloadingDlg::startDownload(std::string& version)
{
    m_filePath = PackagePath(m_account->GetUpdateFileName(), QString::fromStdString(version));
    qDebug() << "[APP]updat file name:" << m_filePath;
    qDebug() << "version:" << QString::fromStdString(version);
    if (m_filePath.isEmpty()) {
        qWarning() << "[APP]no usable package name, nothing downloaded";
        Fail(tr("下载出现问题，请稍后重试"));
        return;
    }
    m_localPath = m_filePath.toLocal8Bit().toStdString();
    m_account->DownloadUpgradeFileV2(VelmoraAppManager::kUpgradeAppId, m_localPath);
    hsProgress->setValue(0);
    m_timer->start(kPollMs);
}

void MainUIUpgradeDownloadingDlg::timerUpdate()
{
    CheckDownloadProcess();
}

void MainUIUpgradeDownloadingDlg::Fail(const QString& text)
{
    m_timer->stop();
    // A background download fails silently and is never offered.
    if (!CGlobal::Instance().IsOpenAutoDownloadUpgrade())
        DlgTORMsgBox::ShowSingleMsgBox(tr("升级提示"), text, nullptr, true, tr("我知道了"), QString());
    done(2);
}

void MainUIUpgradeDownloadingDlg::CheckDownloadProcess()
{
    unsigned position = 0, fileSize = 0;
    int error = 0;
    bool verifyError = false, complete = false;
    m_account->GetUpdateDownloadInfo(position, fileSize, error, verifyError, complete);
    qDebug() << "m_download_part: " << m_download_part << "DownloadError: " << error << ",VerifyError:" << int(verifyError)
             << ",downloadComplete:" << int(complete) << "Download position/fileSize: "
             << QStringLiteral("%1/%2").arg(position).arg(fileSize);
    if (position > 0 && fileSize > 0) {
        if (m_bFirstProgress) {
            m_account->ReportUpgradeEvents(VelmoraAppManager::kUpgradeAppId, "16", "2");
            m_bFirstProgress = false;
        }
        m_download_part = unsigned(m_account->DownloadPart());
        const unsigned done = m_download_part + position;
        const unsigned total = m_download_part + fileSize;
        int percent = total ? int(done * 100.0 / total) : 0;
        percent = qMin(percent, 100);
        hsProgress->setValue(percent);
        qDebug() << "Download percent: " << percent << "%";
    }
    if (error == 1 || error == 6) {
        m_download_part += position;
        qDebug() << "Download part: " << m_download_part;
        Fail(error == 1 ? tr("初始化下载失败，安装程序是否已经在运行？请稍后重试") : tr("存储空间不足，请清理空间后再试"));
        return;
    }
    if (error != 0 || verifyError) {
        m_download_part += position;
        qDebug() << "Download part: " << m_download_part;
        Fail(tr("下载出现问题，请稍后重试"));
        return;
    }
    if (!complete)
        return;
    // Complete is not enough: the package must be the one the offer describes.
    if (!m_account->IsUpgradePackageVerified(m_localPath)) {
        qWarning() << "[APP]upgrade package not verified:" << m_filePath;
        m_download_part += position;
        Fail(tr("下载出现问题，请稍后重试"));
        return;
    }
    qDebug() << "Download Complete!";
    m_download_part = 0;
    m_timer->stop();
    m_account->SetDownloadPart(0);
    m_account->SetUpdateDownloadInfo(0, 0);
    pbCancelDownload->setEnabled(false);
    hsProgress->setValue(100);
    QTimer::singleShot(kCompletePauseMs, this, [this] { accept(); });
}

void MainUIUpgradeDownloadingDlg::ReportCancelOnce()
{
    // One user action is one report, whichever of the slots it reaches.
    if (m_bCancelReported)
        return;
    m_bCancelReported = true;
    m_account->ReportUpgradeEvents(VelmoraAppManager::kUpgradeAppId, "17", "2");
}

void MainUIUpgradeDownloadingDlg::on_pbCancelDownload_clicked()
{
    qDebug() << "[APP]Cancel download.";
    ReportCancelOnce();
    m_account->CancelDownloadUpgrade();
}

void MainUIUpgradeDownloadingDlg::on_cancel()
{
    ReportCancelOnce();
    m_timer->stop();
    close();
}

void MainUIUpgradeDownloadingDlg::on_pbClose_clicked()
{
    ReportCancelOnce();
    m_account->CancelDownloadUpgrade();
    m_timer->stop();
    close();
}

void MainUIUpgradeDownloadingDlg::onClickMacBtn(int iBtnType, QPushButton* pMacBtn)
{
    Q_UNUSED(pMacBtn);
    if (iBtnType == 0)
        on_pbClose_clicked();
}
