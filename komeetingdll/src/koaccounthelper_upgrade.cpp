// Upgrade check, installer download, cancellation and event reports.
#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <thread>

#include "account_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/sdksignal.h"
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace {

constexpr int kToastMs = 3000;
constexpr int kDownloadTimeoutMs = 20000;
constexpr int kNoNewerVersion = 205001;

} // namespace

void CKoAccountHelper::CheckUpdateVersionV2(std::string packageName, std::string version)
{
    qDebug() << "[ACC]CheckUpdateVersionV2 packageName:" << QString::fromStdString(packageName)
             << ",version:" << QString::fromStdString(version);
    SDKSignal* sig = SDKSignal::GetInstance();
    const int type = CGlobal::Instance().GetDeviceType();
    if (type == 30 || type == 50) {
        qDebug() << "KOCHAT version don't check upgrade.";
        emit sig->sigCheckUpdateError();
        return;
    }
    KoAccountCallback* holder = NewCallback([this, sig](long code, const std::string& reply) -> bool {
        qDebug() << "[ACC]CheckUpdateVersionV2 callback code:" << code;
        if (!IsResponseOK(int(code))) {
            qDebug() << "[ACC]CheckUpdateVersionV2 false==IsResponseOK, code:" << code;
            if (m_bCheckByManual.load())
                ToastRaw(tr("网络异常，请检查网络"), kToastMs);
            {
                std::lock_guard<std::mutex> g(m_upgradeLock);
                m_iUpdateFlag = 0;
            }
            m_bUpgradeCheckPending = true;
            emit sig->sigCheckUpdateError();
            return false;
        }
        m_bCheckByManual = false;
        qDebug().noquote() << "CheckUpdateVersionV2 callback jsonData:"
                           << QString::fromStdString(account::RedactedJson(reply));
        Json::Value root;
        if (!account::ParseReply(reply, root)) {
            qDebug() << "[ACC]CheckUpdateVersionV2 false==reader.parse";
            m_bUpgradeCheckPending = true;
            emit sig->sigCheckUpdateError();
            return false;
        }
        const Json::Value r = account::ResultObject(root);
        if (r.isNull() || !r.isObject()) {
            qDebug() << "[ACC]CheckUpdateVersionV2 jsonVal.isNull()";
            m_bUpgradeCheckPending = true;
            emit sig->sigCheckUpdateError();
            return false;
        }
        const int ret = account::ResultCode(r, -1, -1);
        if (ret != 0) {
            qDebug() << "CheckUpdateVersionV2 iRetCode:" << ret;
            {
                std::lock_guard<std::mutex> g(m_upgradeLock);
                m_iUpdateFlag = 0;
            }
            const int error = account::ErrorCode(r);
            if (error != kNoNewerVersion)
                m_bUpgradeCheckPending = true;
            if (error == 100027) {
                OnServerError(r);
                emit sig->sigCheckUpdateError();
            } else {
                PostMsg(WM_GETUPGRADEINFO_SUCCESS);
            }
            return false;
        }
        {
            std::lock_guard<std::mutex> g(m_upgradeLock);
            if (r.isMember("latestVersionName"))
                m_strLatestVersionName = account::Text(r, "latestVersionName");
            if (r.isMember("updateFlag"))
                m_iUpdateFlag = r["updateFlag"].isIntegral() ? jr::Int32(r, "updateFlag")
                                                            : QString::fromStdString(account::Text(r, "updateFlag")).toInt();
            if (r.isMember("versionDesc"))
                m_strVersionDesc = account::Text(r, "versionDesc");
            if (r.isMember("downloadUrl")) {
                m_strDownloadUrl = account::Text(r, "downloadUrl");
                // The digest comes with the address it belongs to.
                m_strPackageSha256 = QString::fromStdString(account::Text(r, "fileSha256")).toLower().toStdString();
                qDebug() << "[ACC]download url:" << QString::fromStdString(m_strDownloadUrl);
            }
        }
        qDebug() << "[ACC]CheckUpdateVersionV2 WM_GETUPGRADEINFO_SUCCESS";
        PostMsg(WM_GETUPGRADEINFO_SUCCESS);
        return true;
    });
    if (IsUserLogon() || LoginAnonymousIfNeed(0)) {
        {
            std::lock_guard<std::mutex> g(m_upgradeLock);
            m_strLatestVersionName.clear();
        }
        qDebug() << "[ACC]Call CheckUpdateVersionV2";
        KoasAppHelper* lib = Library();
        KoasHandle handle = lib ? lib->CheckUpdateVersion(&m_options, holder, 0, version.c_str()) : nullptr;
        if (!handle) {
            account::RunRefused(holder);
            return;
        }
        std::lock_guard<std::mutex> g(m_upgradeLock);
        m_hUpgradeCheck = handle;
    } else {
        Refused(holder);
        qDebug() << "[ACC]CheckUpdateVersionV2 网络异常，请检查网络";
        m_bUpgradeCheckPending = true;
        emit sig->sigCheckUpdateError();
    }
}

void CKoAccountHelper::SetCheckUpdateByManual(bool b)
{
    m_bCheckByManual = b;
}

void CKoAccountHelper::SetShowNoUpdateFlag(bool b)
{
    std::lock_guard<std::mutex> g(m_upgradeLock);
    m_bShowNoUpdate = b;
}

void CKoAccountHelper::GetUpdateInfomation(std::string& versionName, std::string& description, int& updateFlag,
                                           bool& showNoUpdate)
{
    std::lock_guard<std::mutex> g(m_upgradeLock);
    versionName = m_strLatestVersionName;
    description = m_strVersionDesc;
    updateFlag = m_iUpdateFlag;
    showNoUpdate = m_bShowNoUpdate;
}

void CKoAccountHelper::ResetDownloadUpgradeState()
{
    std::lock_guard<std::mutex> g(m_upgradeLock);
    m_uDownloadPos = 0;
    m_uFileSize = 0;
    m_iDownloadPart = 0;
    m_iDownloadError = 0;
    m_bDownloadStarted = false;
    m_bDownloadFailed = false;
    m_bDownloadFinished = false;
}

void CKoAccountHelper::DownloadUpgradeFileV2(std::string packageName, std::string savePath)
{
    Q_UNUSED(packageName);
    auto report = [this](const char* code, const char* extra) {
        if (KoasAppHelper* lib = Library())
            lib->ReportUpgradeEvents(0, 0, 1, code, extra);
    };
    m_upgradeEvents.Set(
        [this](unsigned position, unsigned size) {
            std::lock_guard<std::mutex> g(m_upgradeLock);
            m_uDownloadPos = position;
            m_uFileSize = size;
        },
        [this, report](unsigned event, unsigned value) {
            qDebug() << "[ACC]Call DownloadUpgradefile evtcode: " << event << ",value: " << value;
            if (event == 0) {
                report("03", nullptr);
                m_iDownloadPart = int(value);
                std::lock_guard<std::mutex> g(m_upgradeLock);
                m_bDownloadStarted = true;
            } else if (event == 1) {
                if (value == 0) {
                    report("04", nullptr);
                } else {
                    const std::string extra = std::to_string(value);
                    report("05", extra.c_str());
                }
                std::lock_guard<std::mutex> g(m_upgradeLock);
                m_iDownloadError = int(value);
            } else if (event == 2) {
                bool started = false;
                std::string path;
                std::string digest;
                {
                    std::lock_guard<std::mutex> g(m_upgradeLock);
                    started = m_bDownloadStarted;
                    path = m_strDownloadPath;
                    digest = m_strPackageSha256;
                }
                bool failed = value != 0;
                if (!failed && !digest.empty() && account::FileSha256(path) != digest) {
                    // The package is not the one the check reply described: it
                    // must never run.
                    qWarning() << "[ACC]upgrade package digest mismatch, package removed";
                    QFile::remove(QString::fromLocal8Bit(path.c_str()));
                    failed = true;
                }
                if (!failed) {
                    if (!started)
                        report("03", nullptr);
                    report("06", nullptr);
                } else {
                    report("07", nullptr);
                }
                std::lock_guard<std::mutex> g(m_upgradeLock);
                m_bDownloadFailed = failed;
                m_bDownloadFinished = true;
            }
        });
    KoasHandle handle = nullptr;
    std::string url;
    {
        std::lock_guard<std::mutex> g(m_upgradeLock);
        handle = m_hUpgradeCheck;
        url = m_strDownloadUrl;
    }
    if (!handle)
        return;
    if (!account::IsAllowedDownloadUrl(url)) {
        qWarning() << "[ACC]upgrade download refused: only https addresses are accepted";
        ResetDownloadUpgradeState();
        std::lock_guard<std::mutex> g(m_upgradeLock);
        m_iDownloadError = 1;
        m_bDownloadFailed = true;
        m_bDownloadFinished = true;
        return;
    }
    // A poll of the client never sees the previous download's end.
    ResetDownloadUpgradeState();
    std::thread([this, handle, savePath] {
        if (!IsUserLogon() && !IsLoginWithoutUser())
            return;
        qDebug() << "Call DownloadUpgradefile with obj: " << handle;
        ResetDownloadUpgradeState();
        {
            std::lock_guard<std::mutex> g(m_upgradeLock);
            m_strDownloadPath = savePath;
        }
        KoasAppHelper* lib = Library();
        const bool started =
            lib && lib->DownloadUpgradefile(0, &m_upgradeEvents, savePath.c_str(), kDownloadTimeoutMs);
        qDebug() << "DownloadUpgradefile return: " << started;
        if (!started) {
            std::lock_guard<std::mutex> g(m_upgradeLock);
            m_iDownloadError = 1;
            m_bDownloadFinished = true;
        }
    }).detach();
}

void CKoAccountHelper::GetUpdateDownloadInfo(unsigned& position, unsigned& fileSize, int& error, bool& failed,
                                             bool& finished)
{
    std::lock_guard<std::mutex> g(m_upgradeLock);
    position = m_uDownloadPos;
    fileSize = m_uFileSize;
    error = m_iDownloadError;
    failed = m_bDownloadFailed;
    finished = m_bDownloadFinished;
}

void CKoAccountHelper::SetUpdateDownloadInfo(unsigned position, unsigned fileSize)
{
    std::lock_guard<std::mutex> g(m_upgradeLock);
    m_uDownloadPos = position;
    m_uFileSize = fileSize;
}

void CKoAccountHelper::CancelDownloadUpgrade()
{
    KoasHandle handle = nullptr;
    {
        std::lock_guard<std::mutex> g(m_upgradeLock);
        handle = m_hUpgradeCheck;
        m_hUpgradeCheck = nullptr;
    }
    if (handle) {
        if (KoasAppHelper* lib = Library())
            lib->CancelDownload(handle);
    }
}

QString CKoAccountHelper::GetUpdateFileName()
{
    QString url;
    {
        std::lock_guard<std::mutex> g(m_upgradeLock);
        url = QString::fromStdString(m_strDownloadUrl);
    }
    if (url.isEmpty())
        return QString();
    const int slash = url.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QString();
    QString name = url.mid(slash + 1);
    // A query or fragment is no part of the file name.
    const int cut = name.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0)
        name = name.left(cut);
    return account::SafeFileName(name);
}

bool CKoAccountHelper::IsUpgradePackageVerified(const std::string& path)
{
    std::string digest;
    {
        std::lock_guard<std::mutex> g(m_upgradeLock);
        if (!m_bDownloadFinished || m_bDownloadFailed || path != m_strDownloadPath)
            return false;
        digest = m_strPackageSha256;
    }
    return !digest.empty() && account::FileSha256(path) == digest;
}

void CKoAccountHelper::ReportUpgradeEvents(std::string packageName, const char* eventCode, const char* extra)
{
    ReportUpgradeEventsV2(std::move(packageName), eventCode, extra);
}

void CKoAccountHelper::ReportUpgradeEventsV2(std::string packageName, const char* eventCode, const char* extra)
{
    Q_UNUSED(packageName);
    const std::string code = eventCode ? eventCode : "";
    const bool hasExtra = extra != nullptr;
    const std::string extraText = hasExtra ? extra : "";
    Post2Account([this, code, hasExtra, extraText] {
        if (!IsUserLogon() && !LoginAnonymousIfNeed(0))
            return;
        if (KoasAppHelper* lib = Library())
            lib->ReportUpgradeEvents(0, 0, 1, code.c_str(), hasExtra ? extraText.c_str() : nullptr);
    });
}
