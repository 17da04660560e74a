#include "velmoraappmanager.h"

#include "logmask.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QVBoxLayout>

QString VelmoraAppManager::s_qstrMeetingID;
QString VelmoraAppManager::s_qstrMeetingPwd;
bool VelmoraAppManager::s_bIgnoreInstallToday = false;
const char* const VelmoraAppManager::kUpgradeAppId = "com.velmora.windowstv.videoconference";

VelmoraAppManager::VelmoraAppManager()
    : QObject(nullptr)
{
}

VelmoraAppManager::~VelmoraAppManager()
{
    delete m_startWindow;
}

void VelmoraAppManager::velmoraInitialize()
{
    // Least start-up window: the login and home windows replace it.
    auto* window = new QWidget();
    window->setObjectName(QStringLiteral("startupWindow"));
    window->setWindowTitle(CGlobal::Instance().GetAppName());
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(CGlobal::Instance().GetAppName(), window));
    window->resize(380, 520);
    m_startWindow = window;
    window->show();
    qDebug() << "[APP]start-up window shown";
}

void VelmoraAppManager::OnInvite(QString meetingId, QString pwd)
{
    qDebug() << "[APP]OnInvite, meetingId:" << meetingId << ",pwd:" << MaskValue(pwd);
    OnRaiseApp();
}

void VelmoraAppManager::OnRaiseApp()
{
    qDebug() << "[APP]OnRaiseApp";
    if (m_startWindow) {
        m_startWindow->showNormal();
        m_startWindow->raise();
        m_startWindow->activateWindow();
    }
}

void VelmoraAppManager::slotLCStartApp()
{
    CGlobal& global = CGlobal::Instance();
    qDebug() << "[APP]slotLCStartApp, type:" << global.m_qstrLaunchType << ",platform:" << global.m_qstrThirdPlatformID
             << ",meetingId:" << QString::fromStdString(global.m_strInviteRoomID);
    OnRaiseApp();
}

QStringList VelmoraAppManager::InstallerArguments()
{
    CGlobal& global = CGlobal::Instance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    QString installPath = QCoreApplication::applicationDirPath();
    installPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return {
        QStringLiteral("-installPath=%1").arg(installPath),
        QStringLiteral("-skipKillExeTip=1"),
        QStringLiteral("-disableChoosePath=1"),
        QStringLiteral("-withoutAgreement=1"),
        QStringLiteral("-deviceId=%1").arg(QString::fromStdString(account.DeviceId())),
        QStringLiteral("-sVersion=%1").arg(global.GetKoMeetingShortVer()),
        QStringLiteral("-oldVersionName=%1").arg(global.GetKoMeetingVer()),
        QStringLiteral("-uuid=%1").arg(QString::fromStdString(account.GetUUID())),
        QStringLiteral("-deviceType=%1").arg(global.GetDeviceType()),
        QStringLiteral("-isTVVersion=%1").arg(global.IsTVVersion() ? 1 : 0),
        QStringLiteral("-oldVersion=%1").arg(global.GetKoMeetingVerWithoutDev()),
    };
}

bool VelmoraAppManager::StartVerifiedInstaller(const QString& installerPath)
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    unsigned position = 0;
    unsigned fileSize = 0;
    int error = 0;
    bool verifyError = false;
    bool finished = false;
    account.GetUpdateDownloadInfo(position, fileSize, error, verifyError, finished);
    if (!finished || error != 0 || verifyError || !account.IsUpgradePackageVerified(installerPath.toStdString())) {
        qWarning() << "[APP]installer not verified, not started, path=" << installerPath << ",finished:" << finished
                   << ",error:" << error << ",verifyError:" << verifyError;
        return false;
    }
    // A download arrives without execute permission; only the owner gets it.
    QFile file(installerPath);
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner)) {
        qWarning() << "[APP]installer not made executable, path=" << installerPath;
        return false;
    }
    const QStringList args = InstallerArguments();
    qDebug() << "[APP]QProcess::startDetached, path=" << installerPath << ", args=" << args;
    return QProcess::startDetached(installerPath, args);
}

void VelmoraAppManager::TestInstallUpdate(QString installerPath, QWidget* parent, bool forced)
{
    bool confirmed = forced;
    if (!confirmed) {
        // Least form of the installation wizard until the upgrade windows exist.
        QMessageBox wizard(QMessageBox::Question, CGlobal::Instance().GetAppName(), QStringLiteral("版本下载完成，是否立即安装？"),
                           QMessageBox::Yes | QMessageBox::No, parent);
        wizard.setWindowModality(Qt::WindowModal);
        confirmed = wizard.exec() == QMessageBox::Yes;
    }
    if (!confirmed) {
        QGlobalFunc::SaveIgnoreInstallTime();
        s_bIgnoreInstallToday = true;
        return;
    }
    CKoAccountHelper::GetInstance().ReportUpgradeEvents(kUpgradeAppId, "08", nullptr);
    if (StartVerifiedInstaller(installerPath)) {
        QThread::sleep(3);
        QGlobalData::AppHandleExit();
        return;
    }
    // Least form of the upgrade prompt until the upgrade windows exist.
    QMessageBox prompt(QMessageBox::Warning, CGlobal::Instance().GetAppName(), QStringLiteral("安装失败，请稍后再试！"),
                       QMessageBox::Ok, parent);
    prompt.exec();
}
