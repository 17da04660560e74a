/*
 * Connects the middle layer's messages to the windows and takes a client upgrade from the version
 * check to the installer's start. The constructor hands one listener to the helpers; their
 * messages come back through on_middleLayerPostMsg, which picks a handler by message number. The
 * upgrade answer reaches onSysUpdateEvent, which either starts a background download that
 * CheckAutoDownload offers later, or prompts and downloads in the foreground. Both ways end in
 * TestInstallUpdate, the one caller of StartVerifiedInstaller. Because prompts run nested event
 * loops, m_upgradePromptOpen and m_installStarted must keep the check timer from making a second
 * offer.
 */
#include "velmoraappmanager.h"

#include <komeetingdll/userfiles.h>

#include "mainui_forocedupgradedlg.h"
#include "mainui_nonforcedupgradedlg.h"
#include "mainuisettingupgradepromptdlg.h"
#include "mainuisettingupgradewizarddlg.h"
#include "mainuiupgradedownloadingdlg.h"
#include "mainuidlg.h"
#include "mainuimeetingjoinwgt.h"
#include "mainuimeetingstartwgt.h"
#include "mainuimeetingwgt.h"

#include "ckosignallistener.h"
#include "appmeetingcontrol.h"
#include "cprocesshelper.h"
#include "dlgtormsgbox.h"
#include "logmask.h"
#include "toast.h"
#include "qdlgmessagebox.h"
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
#include <QDate>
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
// Silences the offers of CheckAutoDownload while true, unless the check was made by hand. It is
// set from the stored date at construction and again when the user declines the install wizard.
bool VelmoraAppManager::s_bIgnoreInstallToday = false;
// False from the moment onSysUpdateEvent begins until it has dealt with the answer; each return
// path there sets it back to true, as does a failed check. A new early return must do the same, or
// a waiting invitation stays held.
bool VelmoraAppManager::s_bHandleUpgrade = false;
// Lets one background offer through despite s_bIgnoreInstallToday; cleared once that offer, or
// another outcome of the check, has been handled.
bool VelmoraAppManager::s_bUpgradeCheckByHand = false;
QString VelmoraAppManager::s_qstrWhiteboardDir;
QString VelmoraAppManager::s_qstrRecordDir;
const char* const VelmoraAppManager::kUpgradeAppId = "com.velmora.windowstv.videoconference";

namespace {
// Marks an install offer under way for as long as it lasts: its prompt,
// wizard and failure notice each run an event loop of their own, in which
// the check timer must not offer the same package again.
class OfferUnderWay {
public:
    // The former value is kept because guards nest: popDlgDownloadFinished raises the flag from
    // false to true, then RunUpgradePrompt's guard finds true and puts true back, so the flag
    // stays up for TestInstallUpdate. Resetting to false would reopen the gate halfway through the
    // offer.
    explicit OfferUnderWay(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~OfferUnderWay() { m_flag = m_was; }
    OfferUnderWay(const OfferUnderWay&) = delete;
    OfferUnderWay& operator=(const OfferUnderWay&) = delete;

private:
    // Bound by reference, so the flag has to outlive the guard; here it is a member of the
    // manager.
    bool& m_flag;
    bool m_was;
};
} // namespace

VelmoraAppManager::VelmoraAppManager()
    : QObject(nullptr)
{
    qDebug() << "[APP]VelmoraAppManager";
    CKoSignalListener* signalListener = CKoSignalListener::GetInstance();
    // One listener serves all five helpers; when there is no listener object they are handed null
    // and the two signal connections below are skipped.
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
    CGlobal& global = CGlobal::Instance();
    connect(&global, &CGlobal::notifySetFeedBackConfig, this, &VelmoraAppManager::onSetFeedBackConfig);
    connect(&global, &CGlobal::notifyGetFeedBackConfig, this, &VelmoraAppManager::onGetFeedBackConfig);
    InitSlotMap();
    InitSDKSlotMap();

    QString verFile = global.GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini"));
    // Both sides use the same year-month-day text, so the mark holds just for the day it was
    // stored. A missing entry reads as the empty default, which matches no date, and offers are
    // allowed.
    s_bIgnoreInstallToday = global.GetSettingStr(verFile, QStringLiteral("update/ignore_install_time"), QString())
                            == QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

    // Single shot: each further wait for the invitation has to be armed anew.
    m_inviteTimer.setSingleShot(true);
    connect(&m_inviteTimer, &QTimer::timeout, this, &VelmoraAppManager::slotTimerInviteJoinMeeting);
    // Only the period is set here; the constructor does not start the timer. Once it runs,
    // CheckAutoDownload polls the download every 2 seconds.
    m_checkTimer.setInterval(2000);
    connect(&m_checkTimer, &QTimer::timeout, this, &VelmoraAppManager::CheckAutoDownload);
}

// Both windows are held in QPointers, which turn null if Qt destroyed the window earlier, so the
// delete then does nothing. The background download window goes afterwards with its unique_ptr.
VelmoraAppManager::~VelmoraAppManager()
{
    qDebug() << "[APP]~VelmoraAppManager";
    // The RTC helper stays: the client ends without running destructors,
    // and a helper made again after its release keeps its engine busy.
    // The rating dialogs are children of the main window.
    delete m_mainWindow;
    delete m_startWindow;
}

void VelmoraAppManager::InitSlotMap()
{
    CGlobal& global = CGlobal::Instance();
    // Passing the manager as context ties each lambda to its lifetime: Qt drops the connection
    // when the manager is destroyed, so the captured pointer is not used after that.
    connect(&global, &CGlobal::sigSecurityCannotOpenCamera, this, [this] {
        ShowPermissionPrompt(QDlgMessageBox::GetInstance(nullptr, true), QStringLiteral("摄像头被禁用"),
                             QStringLiteral("点击\"马上授权\"，授权摄像头权限；若已授权，退出程序重新打开后才生效"), 28);
    });
    connect(&global, &CGlobal::sigSecurityCannotScreenCapture, this, [this] {
        ShowPermissionPrompt(QDlgMessageBox::GetCaptureMsgBox(nullptr), QStringLiteral("屏幕录制被禁用"),
                             QStringLiteral("没有录屏权限，是否在安全偏好中授权？"), 27);
    });
    connect(&global, &CGlobal::sigSecurityCannotOpenMic, this, [this] {
        ShowPermissionPrompt(QDlgMessageBox::GetGlobalMsgBox(nullptr), QStringLiteral("麦克风被禁用"),
                             QStringLiteral("点击\"马上授权\"，授权麦克风权限；若已授权，退出程序重新打开后才生效"), 29);
    });
    connect(QGlobalData::Instance(), &QGlobalData::sigShowMainWidget, this, &VelmoraAppManager::OnShowMainWidget);
}

void VelmoraAppManager::InitSDKSlotMap()
{
    // A failed check still lets invitations go on.
    connect(SDKSignal::GetInstance(), &SDKSignal::sigCheckUpdateError, this, [] { s_bHandleUpgrade = true; });
    connect(SDKSignal::GetInstance(), &SDKSignal::sigACCGetUserInfoFailed, this, &VelmoraAppManager::OnUserInfoFailed);
}

QStringList VelmoraAppManager::InstallerArguments()
{
    CGlobal& global = CGlobal::Instance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    QString installPath = QCoreApplication::applicationDirPath();
    // Qt reports the folder with forward slashes; "C:/Apps/Meeting" is passed on as
    // "C:\Apps\Meeting".
    installPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Each option is an element of its own, so QProcess keeps a folder name with spaces in one
    // argument and no quotes are added by hand.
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

// The steps run in a fixed order: verify, make executable, start. With verification first, a
// refused file does not even gain execute permission. Any step that fails gives false, which
// TestInstallUpdate turns into the failure notice.
bool VelmoraAppManager::StartVerifiedInstaller(const QString& installerPath)
{
    // Checked right before the start, with the path the download was given:
    // a package changed or replaced since its download never runs.
    if (!CKoAccountHelper::GetInstance().IsUpgradePackageVerified(installerPath.toLocal8Bit().toStdString())) {
        qWarning() << "[APP]installer not verified, not started, path=" << installerPath;
        return false;
    }
    // A download arrives without execute permission; only the owner gets it.
    QFile file(installerPath);
    // The owner bits are added to the permissions the file already has; none are taken away.
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner)) {
        qWarning() << "[APP]installer not made executable, path=" << installerPath;
        return false;
    }
    const QStringList args = InstallerArguments();
    qDebug() << "[APP]QProcess::startDetached, path=" << installerPath << ", args=" << args;
    // True means the process was started, not that the installation succeeded. Detached, it lives
    // on after the client ends, which it must, since the client exits while the installer works.
    return QProcess::startDetached(installerPath, args);
}

// Last stage of both upgrade ways. The guard stays up through the wizard and the failure notice,
// since each runs an event loop in which the check timer can fire.
void VelmoraAppManager::TestInstallUpdate(QString installerPath, QWidget* parent, bool forced)
{
    const OfferUnderWay offer(m_upgradePromptOpen);
    bool confirmed = forced;
    if (!confirmed) {
        auto* wizard = new MainUISettingUpgradeWizardDlg(parent);
        wizard->setWindowModality(Qt::WindowModal);
        confirmed = wizard->exec() == QDialog::Accepted;
        delete wizard;
    }
    if (!confirmed) {
        // The static flag is set as well because the stored date is read back only in the
        // constructor; without it the offer would return at the next tick of the check timer.
        QGlobalFunc::SaveIgnoreInstallTime();
        s_bIgnoreInstallToday = true;
        return;
    }
    // Sent before the start is tried, so the report also goes out when the installer is then
    // refused or fails to start.
    CKoAccountHelper::GetInstance().ReportUpgradeEvents(kUpgradeAppId, "08", nullptr);
    if (StartVerifiedInstaller(installerPath)) {
        // The installer needs the client gone; the event loop keeps running
        // meanwhile, so nothing offers the install again.
        m_installStarted = true;
        // The exit is delayed by 3 seconds, during which the check timer may still fire;
        // m_installStarted, not reset anywhere here, holds it off after the guard is gone.
        QGlobalData::AppHandleExitLater(3000);
        return;
    }
    auto* prompt = new MainUISettingUpgradePromptDlg(parent);
    prompt->setGuideText(QStringLiteral("安装失败，请稍后再试！"));
    prompt->exec();
    delete prompt;
}

QString VelmoraAppManager::UpgradeFilePath(const QString& lastVersion)
{
    // The version comes from the cloud and becomes part of a file name.
    static const QRegularExpression kVersion(QStringLiteral("^[0-9A-Za-z][0-9A-Za-z._-]{0,63}$"));
    // Allows 1 to 64 characters, the first a letter or digit. "3.2.1" passes and gives
    // QKoMeeting_3.2.1.exe; "../x" fails on its first character; "1..2" fits the pattern but falls
    // to the double-dot test. Callers must take the empty result as "no usable name".
    if (!kVersion.match(lastVersion).hasMatch() || lastVersion.contains(QStringLiteral("..")))
        return QString();
    const QString folder = CGlobal::Instance().GetUserDataPath() + QStringLiteral("/upgrades/");
    // Made before the path is returned, so a caller can write there without preparing the folder.
    userfiles::MakePrivateFolder(folder);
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
    // Runs from the event loop 2 ms later, after CheckUpdate has returned; verCode is therefore
    // captured by value. The answer is handled separately, as WM_GETUPGRADEINFO_SUCCESS.
    QTimer::singleShot(2, this, [verCode] {
        qDebug() << "CheckUpdate qstrVerCode:" << verCode;
        CKoAccountHelper::GetInstance().CheckUpdateVersionV2(kUpgradeAppId, verCode.toStdString());
    });
}

// The start-up window wins when both are visible. Null when neither is, which leaves the dialog
// without a parent.
QWidget* VelmoraAppManager::DialogParent() const
{
    if (m_startWindow && m_startWindow->isVisible())
        return m_startWindow;
    if (m_mainWindow && m_mainWindow->isVisible())
        return m_mainWindow;
    return nullptr;
}

// Does more than log: it fetches the newest version, its description and the update flag into the
// caller's variables. The flag decides the course: 0 no update, 2 forced, 1 optional.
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
    // One unseen download window serves every background download; it fails
    // silently and its package is offered only once verified.
    if (!m_backgroundDownload)
        m_backgroundDownload.reset(new MainUIUpgradeDownloadingDlg(nullptr));
    std::string version = lastVersion.toStdString();
    m_backgroundDownload->startDownload(version);
    // Read after startDownload, which settles the path. If it is empty, CheckAutoDownload has
    // nothing to offer, so a refused version ends here with the warning.
    m_autoDownloadPath = m_backgroundDownload->GetFilePath();
    if (m_autoDownloadPath.isEmpty())
        qWarning() << "[APP]upgrade package not usable as a file name, version:" << lastVersion;
}

int VelmoraAppManager::RunUpgradePrompt(QWidget* parent, int updateFlag, bool downloaded)
{
    QDialog* prompt = nullptr;
    if (updateFlag == 2)
        prompt = new mainui_ForocedUpgradeDlg(parent);
    else
        prompt = new mainui_NonForcedUpgradeDlg(parent, false, downloaded);
    prompt->setWindowModality(Qt::WindowModal);
    int answer = 0;
    {
        const OfferUnderWay offer(m_upgradePromptOpen);
        // Any result but 1 counts as a refusal, so closing the window equals declining; for a
        // forced upgrade the callers then end the client.
        answer = prompt->exec() == 1 ? 1 : 0;
    }
    delete prompt;
    return answer;
}

// The download is started before exec because the resulting path shows whether there is anything
// to wait for. A missing path gives 2, the same as an error the user was told of, and
// onSysUpdateEvent then neither installs nor exits. The path is written on every outcome, so it is
// the result, not the path, that tells success; the pointer must not be null.
int VelmoraAppManager::RunDownload(QWidget* parent, const QString& lastVersion, QString* path)
{
    auto* download = new MainUIUpgradeDownloadingDlg(parent);
    download->setWindowModality(Qt::WindowModal);
    std::string version = lastVersion.toStdString();
    download->startDownload(version);
    // Without a usable package name the download never started and has ended.
    const int result = download->GetFilePath().isEmpty() ? 2 : download->exec();
    *path = download->GetFilePath();
    delete download;
    return result;
}

// Handles the answer to CheckUpdate. The details are not taken from the message but asked from the
// account client through LogUpdateInfo.
void VelmoraAppManager::onSysUpdateEvent(int msg, quint64 wParam, quint64 lParam)
{
    Q_UNUSED(msg);
    Q_UNUSED(wParam);
    Q_UNUSED(lParam);
    s_bHandleUpgrade = false;
    std::string lastVersion, desc;
    // Matches none of the known answers: if it stays -1, the update information is still emitted
    // but no prompt or download follows.
    int updateFlag = -1;
    LogUpdateInfo(lastVersion, desc, updateFlag);
    QWidget* parent = DialogParent();
    const QString version = QString::fromStdString(lastVersion);
    if (updateFlag != 0)
        emit QGlobalData::Instance()->sigUpdateInfo(version, QString::fromStdString(desc));

    const bool autoDownload = CGlobal::Instance().IsOpenAutoDownloadUpgrade();
    // With automatic download on, a meeting is no obstacle, as the download shows no window.
    // Without it a prompt would cover the meeting, so the answer is dropped and marked as handled.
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
    // The hand-check flag is left alone in this branch, so that CheckAutoDownload can still offer
    // the finished package on a day the user chose to ignore. The prompting branch below clears
    // it, since it asks the user right away.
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
            // Example with a forced upgrade (flag 2): result 1 installs without the wizard, 2
            // leaves the client running after the error shown, and 0, a closed window, ends the
            // client. With flag 1, result 0 just returns to the client.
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

// Polled by the check timer. Each test that fails simply returns, and the next tick looks again,
// so a download finishing while the windows are minimised is offered once one is back.
void VelmoraAppManager::CheckAutoDownload()
{
    if (!CGlobal::Instance().IsOpenAutoDownloadUpgrade())
        return;
    // Today's refusal holds unless the user asked for the check by hand.
    if (!s_bUpgradeCheckByHand && s_bIgnoreInstallToday)
        return;
    // A signed-in user sees the main window, not the start-up window.
    const auto shown = [](const QWidget* w) { return w && w->isVisible() && !w->isMinimized(); };
    if (!shown(m_startWindow) && !shown(m_mainWindow))
        return;
    // The prompts run nested event loops; one open prompt is enough, and
    // none once an installer was started.
    if (m_upgradePromptOpen || m_installStarted)
        return;
    unsigned position = 0, fileSize = 0;
    int error = 0;
    bool verifyError = false, finished = false;
    CKoAccountHelper::GetInstance().GetUpdateDownloadInfo(position, fileSize, error, verifyError, finished);
    // Only logged: a background download has no window in which to report an error.
    if (error != 0 || verifyError) {
        qDebug() << "下载出现问题，请稍后重试, Download return error: " << error << ", VerifyError:" << verifyError;
        return;
    }
    // Only a download this process started, and only a verified package, is
    // offered for installation.
    if (finished && !m_autoDownloadPath.isEmpty() &&
        CKoAccountHelper::GetInstance().IsUpgradePackageVerified(m_autoDownloadPath.toLocal8Bit().toStdString())) {
        // Returns only after the prompt and any install step have closed. The hand-check flag is
        // cleared after that, so later ticks obey today's refusal again.
        popDlgDownloadFinished();
        s_bUpgradeCheckByHand = false;
    }
}

// Raises the guard for the whole offer, including the stretch between the prompt and
// TestInstallUpdate. The update details are fetched anew because only the path was kept from the
// download.
void VelmoraAppManager::popDlgDownloadFinished()
{
    const OfferUnderWay offer(m_upgradePromptOpen);
    std::string lastVersion, desc;
    int updateFlag = -1;
    LogUpdateInfo(lastVersion, desc, updateFlag);
    QWidget* parent = DialogParent();
    emit showGrayWindow();
    // The last argument tells the optional prompt that the package is already there; the forced
    // prompt does not take it.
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
    // Tested first, so an ending client hands its text to the process helper even when the
    // in-meeting flag is still set.
    if (CGlobal::Instance().IsEndingApp()) {
        CProcessHelper::GetInstance()->ToastKLMsg(textMessage);
        return;
    }
    if (m_bInMeeting) {
        Toast::showTipMeetingRoom(textMessage, nullptr, nullptr, QString(), 3000, true);
        return;
    }
    // Outside a meeting only image ids 0 and 1 produce a tip; other ids show nothing. In a meeting
    // the id is not looked at.
    if (imageId == 0 || imageId == 1)
        Toast::showTipNew(nullptr, textMessage, static_cast<Toast::E_POS>(4), 0, 0,
                          QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

// The payload is taken by value, so this holder keeps the record alive while a handler runs.
// Numbers without a case are ignored.
void VelmoraAppManager::on_middleLayerPostMsg(KoMsgPayload payload)
{
    const int msg = payload.msg();
    switch (msg) {
    case WM_ACCOUNT_GETUSERINFO_SUCCESS:
        OnAccountUserInfo();
        break;
    case WM_SIGNAL_GETUSERINFO_SUCCESS:
        OnSignalUserInfo();
        break;
    case WM_ACCOUNT_REFRESHTOKEN_FAILD:
        OnRefreshTokenFailed();
        break;
    case WM_JOINED_MEETING:
        // Concerns guests, who join from the start-up window; for a signed-in user nothing is
        // changed here.
        if (!CKoAccountHelper::GetInstance().IsUserLogon() && m_startWindow) {
            m_startWindow->repaint();
            m_startWindow->hide();
        }
        break;
    case WM_SIGNAL_ERROR_100008:
    case WM_SIGNAL_ERROR_100005:
        OnJoinFailed(msg);
        break;
    case WM_DEVICE_CHANGE:
        OnDeviceChange(payload.wParam(), payload.lParam());
        break;
    case WM_SIGNAL_STATUS_DEFAULT:
        QGlobalData::AppHandleExitLater(3000);
        break;
    case WM_LOGIN_THIRD_BIND_FAIL:
        OnThirdBindFailed();
        break;
    case WM_ACCOUNT_MODPHONE_AUTH_RESULT:
        CheckUpdate();
        break;
    case WM_FRESH_TOKEN_SUCCESS:
        qDebug() << "WM_FRESH_TOKEN_SUCCESS";
        CKoAccountHelper::GetInstance().GetUserInfoV2();
        break;
    // The 2 ms timer lets this dispatch finish first; onSysUpdateEvent can stay in modal prompts
    // for long, and would otherwise hold up the sender's signal.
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

// First of two steps after a sign-in: it requests the signal service's user record, whose success
// message is handled by OnSignalUserInfo. With a meeting room open nothing is requested.
void VelmoraAppManager::OnAccountUserInfo()
{
    qDebug() << "[APP]msg==WM_ACCOUNT_GETUSERINFO_SUCCESS";
    if (GetMeetingRoomWidget()) {
        qDebug() << "nullptr != GetMeetingRoomDialogPtr()";
        return;
    }
    CKoSignalHelper::GetInstance().GetSignalUserInfoByCustomerID();
    if (CGlobal::m_startType != 0)
        return;
    emit SDKSignal::GetInstance()->sigSignalAccGetUserInfoSuccess();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const int cloudType = account.GetSessionCloudType(1);
    // The name is stored once per click login: resetting the mark keeps later refreshes of the
    // user record from storing it again.
    if (account.IsClickLogin() && cloudType == 2) {
        QGlobalFunc::SaveLastJoinNameAsync(account.GetNickName());
        account.ResetIsClickLogin();
    }
}

// Second step: refreshes the windows, then, for start types 1 and 2, begins the meeting the client
// was launched for. It must come after the user record, since the nickname is sent along.
void VelmoraAppManager::OnSignalUserInfo()
{
    qDebug() << "[APP]msg WM_SIGNAL_GETUSERINFO_SUCCESS";
    // MainWindow() makes the window if it is needed, so this message can bring it into being; a
    // null or differently typed window fails the cast and is passed over.
    if (auto* main = qobject_cast<MainUiDlg*>(MainWindow()))
        main->HomePage()->GetStartWgt()->OnUserInfoUpdated();
    if (m_meetingControl)
        m_meetingControl->RunDetachedTask();
    emit QGlobalData::Instance()->sigSignalUpdateUserInfo();
    const int startType = CGlobal::m_startType;
    qDebug() << "CGlobal::Instance().m_startType" << startType;
    // The record can arrive more than once; an open meeting room stops a repeat from starting or
    // entering the meeting again.
    if ((startType != 1 && startType != 2) || GetMeetingRoomWidget())
        return;
    CGlobal& global = CGlobal::Instance();
    QString name = CKoAccountHelper::GetInstance().GetNickName();
    if (name.isEmpty())
        name = QStringLiteral("电脑用户");
    if (!m_meetingControl) {
        qWarning() << "[APP]no meeting controller, chat-app start not handled, start type:" << startType;
        return;
    }
    if (startType == 1) {
        m_meetingControl->StartMeeting(name, QString::fromStdString(global.m_strKochatMeetingPwd),
                                       global.m_iKochatMeetingScope, nullptr, false, false);
        qDebug() << "StartMeeting";
    } else {
        const QString meetingId = QString::fromStdString(global.m_strKochatMeetingId);
        qDebug() << "EnterMeeting, meetingId:" << meetingId;
        m_meetingControl->EnterMeeting(meetingId.toUtf8(), name.toUtf8(),
                                       QByteArray::fromStdString(global.m_strKochatMeetingPwd));
    }
}

void VelmoraAppManager::OnRefreshTokenFailed()
{
    qDebug() << "WM_ACCOUNT_REFRESHTOKEN_FAILD before aveLoginDatas('')";
    // Logging out now would disturb the running meeting, so the controller is told to do it at the
    // end.
    if (IsInMeeting()) {
        qDebug() << "End Meeting Logout";
        if (m_meetingControl)
            m_meetingControl->SetLogoutAfterMeeting(true);
        else
            qWarning() << "[APP]no meeting controller, logout after the meeting not kept";
        return;
    }
    Toast::showTipNew(nullptr, QStringLiteral("账号信息已过期，请重新登录"), static_cast<Toast::E_POS>(4), 0, 0,
                      QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
    CGlobal::Instance().saveLoginDatas(std::string());
    CKoAccountHelper::GetInstance().ProcessLogin(LogoutRequest);
}

// Separates a wrong password (100008) from a meeting not yet started (100005), and an invitation
// from a join the user typed in. Invited users get a modal notice, the others a passing tip.
void VelmoraAppManager::OnJoinFailed(int msg)
{
    CGlobal& global = CGlobal::Instance();
    if (msg == WM_SIGNAL_ERROR_100008) {
        if (global.m_bInviteJoin)
            RunModalNotice(QStringLiteral("入会密码错误，请与邀请人确认"));
        else
            Toast::showTip(QStringLiteral("入会密码错误，请重试"), nullptr, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
        return;
    }
    const QString notStarted = QStringLiteral("会议未开始，请与会议发起人确认");
    if (global.m_bInviteJoin) {
        // For a signed-in user the first test already fails, so no notice is shown and the
        // invitation mark is cleared. For a guest it is cleared only if the notice could be shown.
        if (!CKoAccountHelper::GetInstance().IsUserLogon() && !RunModalNotice(notStarted))
            return;
        global.m_bInviteJoin = false;
        return;
    }
    // Reads the pointer directly instead of calling MainWindow(), so a failed join does not create
    // the window; while there is none, no tip appears.
    auto* main = qobject_cast<MainUiDlg*>(m_mainWindow.data());
    if (main && main->HomePage()->GetJoinWgt()->isVisible())
        Toast::showTipNew(m_currentWindow, notStarted, static_cast<Toast::E_POS>(5), 0, 0,
                          QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

void VelmoraAppManager::OnThirdBindFailed()
{
    DlgTORMsgBox::ShowTORMsgBox(
        QStringLiteral("提示"), QStringLiteral("绑定账号失败，请重试"),
        [this](int button, void*) {
            qDebug() << "[APP]WM_LOGIN_THIRD_FAIL ShowTORMsgBox, iType:" << button;
            // Button 1 goes back to the start-up step for another try; any other answer leaves
            // things as they are.
            if (button == 1)
                slotLCStartApp();
        },
        nullptr, false, QStringLiteral("重试"), QStringLiteral("取消"), false);
}

// Device types 30 and 50, the ones CheckUpdate skips, end 3 seconds after this failure if they
// were launched with a start type above 0: without the user record OnSignalUserInfo cannot begin
// their meeting. A plain start, or an open meeting room, keeps the client running.
void VelmoraAppManager::OnUserInfoFailed()
{
    qDebug() << "[APP]sigACCGetUserInfoFailed";
    const int deviceType = CGlobal::Instance().GetDeviceType();
    if ((deviceType == 30 || deviceType == 50) && CGlobal::m_startType > 0 && !GetMeetingRoomWidget())
        QGlobalData::AppHandleExitLater(3000);
}
