#include "velmoraappmanager.h"

#include "ckosignallistener.h"
#include "cprocesshelper.h"
#include "logmask.h"
#include "toast.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/kospeechhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QDir>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QThread>
#include <QVBoxLayout>

QString VelmoraAppManager::s_qstrMeetingID;
QString VelmoraAppManager::s_qstrMeetingPwd;
bool VelmoraAppManager::s_bIgnoreInstallToday = false;
bool VelmoraAppManager::s_bHandleUpgrade = false;
bool VelmoraAppManager::s_bUpgradeCheckByHand = false;
const char* const VelmoraAppManager::kUpgradeAppId = "com.velmora.windowstv.videoconference";

VelmoraAppManager::VelmoraAppManager()
    : QObject(nullptr)
{
    qDebug() << "[APP]VelmoraAppManager";
    CKoSignalListener* signalListener = CKoSignalListener::GetInstance();
    IKoMsgListener* listener = signalListener ? signalListener->Listener() : nullptr;
    CKoAccountHelper::GetInstance().SetListener(listener);
    CKoRTCHelper::GetInstance().SetListener(listener);
    CKoSignalHelper::GetInstance().SetListener(listener);
    CKoAssistantHelper::GetInstance().SetListener(listener);
    DataManager::GetInstance();
    CKoSpeechHelper::GetInstance().SetListener(listener);
    if (signalListener) {
        connect(signalListener, &CKoSignalListener::ToastMsg, this, &VelmoraAppManager::on_middleLayerToastSignal);
        connect(signalListener, &CKoSignalListener::PostMsg, this, &VelmoraAppManager::on_middleLayerPostMsg);
    }
    // A failed check still lets invitations go on.
    connect(SDKSignal::GetInstance(), &SDKSignal::sigCheckUpdateError, this, [] { s_bHandleUpgrade = true; });
    m_checkTimer.setInterval(2000);
    connect(&m_checkTimer, &QTimer::timeout, this, &VelmoraAppManager::CheckAutoDownload);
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
    m_checkTimer.start();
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

QString VelmoraAppManager::UpgradeFilePath(const QString& lastVersion)
{
    // The version comes from the cloud and becomes part of a file name.
    static const QRegularExpression kVersion(QStringLiteral("^[0-9A-Za-z][0-9A-Za-z._-]{0,63}$"));
    if (!kVersion.match(lastVersion).hasMatch() || lastVersion.contains(QStringLiteral("..")))
        return QString();
    const QString folder = CGlobal::Instance().GetUserDataPath() + QStringLiteral("/upgrades/");
    QDir().mkpath(folder);
    return folder + QStringLiteral("QKoMeeting_%1.exe").arg(lastVersion);
}

void VelmoraAppManager::CheckUpdate()
{
    CGlobal& global = CGlobal::Instance();
    const int deviceType = global.GetDeviceType();
    if (deviceType == 30 || deviceType == 50) {
        qDebug() << "KOCHAT version don't check upgrade.";
        return;
    }
    qDebug() << "CheckUpdate";
    const QString verCode = global.GetKoMeetingVerCode();
    CKoAccountHelper::GetInstance().SetShowNoUpdateFlag(false);
    QTimer::singleShot(2, this, [verCode] {
        qDebug() << "CheckUpdate qstrVerCode:" << verCode;
        CKoAccountHelper::GetInstance().CheckUpdateVersionV2(kUpgradeAppId, verCode.toStdString());
    });
}

QWidget* VelmoraAppManager::DialogParent() const
{
    if (m_startWindow && m_startWindow->isVisible())
        return m_startWindow;
    return nullptr;
}

void VelmoraAppManager::LogUpdateInfo(std::string& lastVersion, std::string& desc, int& updateFlag)
{
    bool fromSettingFlag = false;
    CKoAccountHelper::GetInstance().GetUpdateInfomation(lastVersion, desc, updateFlag, fromSettingFlag);
    qDebug() << "[APP]lastVersion:" << QString::fromStdString(lastVersion) << ",desc:" << QString::fromStdString(desc)
             << ",updateFlag:" << updateFlag << ",fromSettingFlag:" << fromSettingFlag;
}

void VelmoraAppManager::StartAutoDownload(const QString& lastVersion)
{
    if (!m_autoDownloadConnected) {
        connect(QGlobalData::Instance(), &QGlobalData::sigUpgradeDownloadFinished, this, [] {});
        m_autoDownloadConnected = true;
    }
    m_autoDownloadPath = UpgradeFilePath(lastVersion);
    if (m_autoDownloadPath.isEmpty()) {
        qWarning() << "[APP]upgrade version not usable in a file name:" << lastVersion;
        return;
    }
    CKoAccountHelper::GetInstance().DownloadUpgradeFileV2(kUpgradeAppId, m_autoDownloadPath.toStdString());
}

int VelmoraAppManager::RunUpgradePrompt(QWidget* parent, int updateFlag, bool downloaded)
{
    const QString text = downloaded ? QStringLiteral("版本下载完成，是否立即安装？")
                                    : (updateFlag == 2 ? QStringLiteral("发现新版本，需要升级后才能继续使用。")
                                                       : QStringLiteral("发现新版本，是否立即升级？"));
    QMessageBox prompt(QMessageBox::Information, CGlobal::Instance().GetAppName(), text,
                       QMessageBox::Yes | QMessageBox::No, parent);
    prompt.setObjectName(QStringLiteral("upgradePrompt"));
    prompt.setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    prompt.setWindowModality(Qt::WindowModal);
    m_upgradePromptOpen = true;
    const int answer = prompt.exec() == QMessageBox::Yes ? 1 : 0;
    m_upgradePromptOpen = false;
    return answer;
}

int VelmoraAppManager::RunDownload(QWidget* parent, const QString& lastVersion, QString* path)
{
    *path = UpgradeFilePath(lastVersion);
    if (path->isEmpty()) {
        qWarning() << "[APP]upgrade version not usable in a file name:" << lastVersion;
        return 2;
    }
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.DownloadUpgradeFileV2(kUpgradeAppId, path->toStdString());

    QProgressDialog progress(QStringLiteral("正在下载新版本…"), QStringLiteral("取消"), 0, 100, parent);
    progress.setObjectName(QStringLiteral("upgradeDownload"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    int result = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &progress, [&] {
        unsigned position = 0, fileSize = 0;
        int error = 0;
        bool verifyError = false, finished = false;
        account.GetUpdateDownloadInfo(position, fileSize, error, verifyError, finished);
        if (fileSize > 0)
            progress.setValue(static_cast<int>(qMin<quint64>(99, quint64(position) * 100 / fileSize)));
        if (error != 0 || verifyError) {
            result = 2;
            progress.reset();
        } else if (finished) {
            result = 1;
            progress.reset();
        }
    });
    poll.start(100);
    progress.exec();
    poll.stop();
    if (result == 0)
        account.CancelDownloadUpgrade();
    if (result == 2) {
        QMessageBox notice(QMessageBox::Warning, CGlobal::Instance().GetAppName(),
                           QStringLiteral("下载出现问题，请稍后重试"), QMessageBox::Ok, parent);
        notice.exec();
    }
    return result;
}

void VelmoraAppManager::onSysUpdateEvent(int msg, quint64 wParam, quint64 lParam)
{
    Q_UNUSED(msg);
    Q_UNUSED(wParam);
    Q_UNUSED(lParam);
    s_bHandleUpgrade = false;
    std::string lastVersion, desc;
    int updateFlag = -1;
    LogUpdateInfo(lastVersion, desc, updateFlag);
    QWidget* parent = DialogParent();
    const QString version = QString::fromStdString(lastVersion);
    if (updateFlag != 0)
        emit QGlobalData::Instance()->sigUpdateInfo(version, QString::fromStdString(desc));

    const bool autoDownload = CGlobal::Instance().IsOpenAutoDownloadUpgrade();
    if (GetMeetingRoomWidget() && !autoDownload) {
        qDebug() << "[APP]onSysUpdateEvent in meetingRoom return";
        s_bUpgradeCheckByHand = false;
        s_bHandleUpgrade = true;
        return;
    }
    if (updateFlag == 0) {
        emit QGlobalData::Instance()->sigNoUpdate();
        s_bHandleUpgrade = true;
        return;
    }
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    if ((updateFlag == 1 || updateFlag == 2) && autoDownload) {
        qDebug() << "IsOpenAutoDownloadUpgrade:" << true;
        account.ReportUpgradeEvents(kUpgradeAppId, "16", "1");
        StartAutoDownload(version);
    } else if (updateFlag == 1 || updateFlag == 2) {
        qDebug() << "IsOpenAutoDownloadUpgrade:" << false;
        s_bUpgradeCheckByHand = false;
        emit showGrayWindow();
        const int answer = RunUpgradePrompt(parent, updateFlag, false);
        if (answer == 1) {
            account.ReportUpgradeEvents(kUpgradeAppId, "16", "1");
            QString path;
            const int result = RunDownload(parent, version, &path);
            if (result == 1)
                TestInstallUpdate(path, parent, updateFlag == 2);
            else if (result != 2 && updateFlag == 2)
                QGlobalData::AppHandleExit();
        } else {
            account.ReportUpgradeEvents(kUpgradeAppId, "17", "1");
            if (updateFlag == 2)
                QGlobalData::AppHandleExit();
        }
        qDebug() << "hideGrayWindow";
        emit hideGrayWindow();
        qDebug() << "bSelectUpdate:" << (answer == 1);
    }
    s_bHandleUpgrade = true;
}

void VelmoraAppManager::CheckAutoDownload()
{
    if (!CGlobal::Instance().IsOpenAutoDownloadUpgrade())
        return;
    if (!s_bUpgradeCheckByHand && s_bIgnoreInstallToday)
        return;
    if (!m_startWindow || !m_startWindow->isVisible() || m_startWindow->isMinimized())
        return;
    // The prompts run nested event loops; one open prompt is enough.
    if (m_upgradePromptOpen)
        return;
    unsigned position = 0, fileSize = 0;
    int error = 0;
    bool verifyError = false, finished = false;
    CKoAccountHelper::GetInstance().GetUpdateDownloadInfo(position, fileSize, error, verifyError, finished);
    if (error != 0 || verifyError) {
        qDebug() << "下载出现问题，请稍后重试, Download return error: " << error << ", VerifyError:" << verifyError;
        return;
    }
    // Only a download this process started has a path to install from.
    if (finished && !m_autoDownloadPath.isEmpty()) {
        popDlgDownloadFinished();
        s_bUpgradeCheckByHand = false;
    }
}

void VelmoraAppManager::popDlgDownloadFinished()
{
    std::string lastVersion, desc;
    int updateFlag = -1;
    LogUpdateInfo(lastVersion, desc, updateFlag);
    QWidget* parent = DialogParent();
    emit showGrayWindow();
    const int answer = RunUpgradePrompt(parent, updateFlag, true);
    if (answer == 1 && !m_autoDownloadPath.isEmpty()) {
        TestInstallUpdate(m_autoDownloadPath, parent, updateFlag == 2);
    } else if (answer != 1) {
        CKoAccountHelper::GetInstance().ReportUpgradeEvents(kUpgradeAppId, "17", "1");
        if (updateFlag == 2)
            QGlobalData::AppHandleExit();
    }
    qDebug() << "hideGrayWindow";
    emit hideGrayWindow();
}

void VelmoraAppManager::on_middleLayerToastSignal(QString textMessage, int timeout, int imageId)
{
    // Every toast of the middle layer lasts 3000 ms whatever it asked for.
    Q_UNUSED(timeout);
    if (CGlobal::Instance().IsEndingApp()) {
        CProcessHelper::GetInstance()->ToastKLMsg(textMessage);
        return;
    }
    if (m_bInMeeting) {
        Toast::showTipMeetingRoom(textMessage, nullptr, nullptr, QString(), 3000, true);
        return;
    }
    if (imageId == 0 || imageId == 1)
        Toast::showTipNew(nullptr, textMessage, static_cast<Toast::E_POS>(4), 0, 0,
                          QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

void VelmoraAppManager::on_middleLayerPostMsg(KoMsgPayload payload)
{
    const int msg = payload.msg();
    switch (msg) {
    case WM_ACCOUNT_MODPHONE_AUTH_RESULT:
        CheckUpdate();
        break;
    case WM_FRESH_TOKEN_SUCCESS:
        qDebug() << "WM_FRESH_TOKEN_SUCCESS";
        CKoAccountHelper::GetInstance().GetUserInfoV2();
        break;
    case WM_GETUPGRADEINFO_SUCCESS: {
        qDebug() << "[APP]msg == WM_GETUPGRADEINFO_SUCCESS";
        // The payload rides along so the record outlives the wait.
        QTimer::singleShot(2, this, [this, payload] {
            onSysUpdateEvent(payload.msg(), payload.wParam(), payload.lParam());
        });
        break;
    }
    default:
        break;
    }
}
