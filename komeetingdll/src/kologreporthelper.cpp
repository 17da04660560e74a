/*
 * Builds start, feedback and crash records and passes them to the KLogReport library through one
 * context that the singleton opens and closes. Each report acquires a dictionary, adds the common
 * fields and then its own, sends it if the context exists, and releases it. The reports are linked
 * by one piece of state: the log address that ReportMeetingLog saves can be used again by a later
 * ReportBad.
 */
#include "komeetingdll/kologreporthelper.h"

#include <QDateTime>
#include <QDebug>
#include <QSettings>
#include <QUrl>

#include <KLogReport/klogreport.h>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "testhooks.h"

namespace {

constexpr char kDictVersion[] = "2.0";
constexpr char kProduct[] = "141";
constexpr char kDefaultAppId[] = "5302617430";

// The ini file is opened anew on each call, and a missing file or key gives def. The part of the
// key before the slash is the ini section, so report/app_id is app_id under [report].
QString DeploymentValue(const char* key, const QString& def)
{
    QSettings ver(CGlobal::GetProgramPath() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
    return ver.value(QString::fromLatin1(key), def).toString();
}

// The archive base address; empty when none is configured or it is not https.
std::string FeedbackLogBase()
{
    const QString base = DeploymentValue("report/feedback_log_url", QString());
    if (base.isEmpty())
        return std::string();
    if (QUrl(base).scheme().toLower() != QLatin1String("https")) {
        qDebug() << "[LOG]feedback log address refused: only https is accepted";
        return std::string();
    }
    return base.toStdString();
}

// Reports carry "-1" for an id that is not known, rather than an empty field.
std::string OrMinusOne(const std::string& v)
{
    return v.empty() ? std::string("-1") : v;
}

void Add(void* dict, const char* key, const std::string& value)
{
    Klog_Add2DictContainer(dict, key, value.c_str());
}

} // namespace

// The std::string overload of WriteLog is chosen here: it adds the version prefix, masks secrets
// and holds the line until the engine's log is open. A null text becomes an empty one.
void KoLogReportLogWriter::WriteLine(const char*, unsigned int, unsigned int, const char* text)
{
    CKoRTCHelper::GetInstance().WriteLog(std::string("[LogReport] APP ") + (text ? text : ""));
}

CKoLogReportHelper& CKoLogReportHelper::GetInstance()
{
    static CKoLogReportHelper helper;
    return helper;
}

CKoLogReportHelper::CKoLogReportHelper()
{
    Initialize();
}

// The library was given a pointer to m_writer, so the context has to be closed here, while the
// members still exist.
CKoLogReportHelper::~CKoLogReportHelper()
{
    Destroy();
}

// Runs once from the constructor. Calling it again without Destroy first would overwrite m_pctx
// and lose the open context.
void CKoLogReportHelper::Initialize()
{
    const QString db = CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/klogfile.db");
    const std::string deviceId = CKoAccountHelper::GetInstance().DeviceId();
    const std::string appId = DeploymentValue("report/app_id", QString::fromLatin1(kDefaultAppId)).toStdString();
    m_pctx = Klog_Initialize(&m_writer, db.toUtf8().constData(), deviceId.c_str(), appId.c_str(), 0);
}

// Clearing the pointer makes a second call harmless and lets the report methods see that there is
// no context.
void CKoLogReportHelper::Destroy()
{
    if (m_pctx) {
        Klog_Destory(m_pctx);
        m_pctx = nullptr;
    }
}

// Adds the fields common to all reports. The dictionary stays the caller's, who sends and releases
// it.
void CKoLogReportHelper::AddSysParam(void* dict)
{
    if (!dict) {
        qDebug() << "[APP]nullptr == pDct";
        return;
    }
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    CGlobal& global = CGlobal::Instance();
    const std::string subscriber = OrMinusOne(account.GetSubscriberId());
    const std::string customer = OrMinusOne(account.GetCustomerId());
    const int company = CKoSignalHelper::GetInstance().GetCompanyID();
    const std::string device = global.m_qstrSysName.toStdString();
    qDebug() << "devMsg:" << global.m_qstrSysName;
    Add(dict, "subscriberid", subscriber);
    Add(dict, "customerid", customer);
    Add(dict, "appversioncode", global.GetKoMeetingVerCode().toStdString());
    Add(dict, "appversionname", global.GetKoMeetingVerName());
    Add(dict, "devicemsg", device);
    Add(dict, "devicetype", std::to_string(global.GetDeviceType()));
    // Company 0 counts as not known and is sent as "-1", like the empty ids above.
    Add(dict, "companyid", company == 0 ? std::string("-1") : std::to_string(company));
}

// Fills fileName even when no base address is configured and the returned address is empty. With
// device D1, tag R7, type 5, system Win, customer 42, version name A and code 9, the name is
// D1_R7_5_Win_42_A_9_ plus the time stamp and .zip. An empty tag drops its part altogether, while
// an empty customer id leaves two underscores in a row.
std::string CKoLogReportHelper::GetFeedbackLogURL(std::string& fileName, std::string tag)
{
    // The clock is read once, so the day folder and the stamp in the name agree even around
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const std::string stamp = now.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")).toStdString();
    const std::string day = now.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    CGlobal& global = CGlobal::Instance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    qDebug() << "devMsg:" << global.m_qstrSysName;

    std::string name = account.DeviceId();
    if (!tag.empty())
        name += "_" + tag;
    name += "_" + std::to_string(global.GetDeviceType());
    name += "_" + global.m_qstrSysName.toStdString();
    name += "_" + account.GetCustomerId();
    name += "_" + global.GetKoMeetingVerName();
    name += "_" + global.GetKoMeetingVerCode().toStdString();
    name += "_" + stamp + ".zip";
    fileName = name;

    const std::string base = FeedbackLogBase();
    if (base.empty())
        return std::string();
    // Nothing is put between base and day, so the configured address has to end with its own
    // slash.
    return base + day + "/" + name;
}

void CKoLogReportHelper::ReportStartApp()
{
    void* dct = Klog_AcquireDictContainer(m_strStartCode.c_str(), kDictVersion, kProduct, nullptr, true);
    if (!dct) {
        qDebug() << "[LOG]dct==nullptr";
        return;
    }
    AddSysParam(dct);
    Add(dct, "distributeid", "windows");
    if (m_pctx)
        Klog_Report_ext(m_pctx, 0, dct, 1);
    else
        qDebug() << "[LOG]ReportStartApp m_pctx is null";
    // Released on both paths: without a context the report is dropped, but the dictionary was
    // still acquired.
    Klog_ReleaseDictContainer(dct);
}

void CKoLogReportHelper::ReprotKoChatManagerStart()
{
    void* dct = Klog_AcquireDictContainer(m_strStartCode.c_str(), kDictVersion, kProduct, nullptr, true);
    if (!dct) {
        qDebug() << "[LOG]dct==nullptr";
        return;
    }
    AddSysParam(dct);
    Add(dct, "distributeid", "windows_meetingmgr");
    // AddSysParam has already added devicemsg with the system name, so this is a second add under
    // the same key.
    Add(dct, "devicemsg", "MeetingManager_Win");
    if (m_pctx)
        Klog_Report_ext(m_pctx, 0, dct, 1);
    else
        qDebug() << "[LOG]ReprotKoChatManagerStart m_pctx is null";
    Klog_ReleaseDictContainer(dct);
}

void CKoLogReportHelper::ReportGood()
{
    void* dct = Klog_AcquireDictContainer(m_strFeedbackCode.c_str(), kDictVersion, kProduct, nullptr, true);
    if (!dct) {
        qDebug() << "[LOG]pDct==nullptr";
        return;
    }
    CGlobal& global = CGlobal::Instance();
    AddSysParam(dct);
    Add(dct, "feedbackcontent", "");
    Add(dct, "feedbackissues", "");
    Add(dct, "feedbacklog", "");
    // The result value separates the three feedback reports, which share one code: "1" here, "2"
    // in ReportBad and "0" in ReportMeetingLog.
    Add(dct, "feedbackresult", "1");
    Add(dct, "roomid", global.m_strRoomId);
    Add(dct, "userid", global.m_strMeetingUserId);
    if (m_pctx)
        Klog_Report_ext(m_pctx, 0, dct, 1);
    else
        qDebug() << "[LOG]ReportGood m_pctx is null";
    Klog_ReleaseDictContainer(dct);
    qDebug() << "[LOG]ReportGood end";
}

// Returns true once the record is built, even if a missing context kept it from being sent; false
// means only that no dictionary could be had. withRoom puts the room id into a newly made file
// name, while the roomid field is sent either way.
bool CKoLogReportHelper::ReportBad(std::string issues, std::string content, std::string& fileName, bool withRoom)
{
    CGlobal& global = CGlobal::Instance();
    std::string logUrl = m_strUploadLogURL;
    const std::string tag = withRoom ? global.m_strRoomId : std::string();
    // The saved address is used only when automatic reporting is on and an address was saved. In
    // that case fileName is left as the caller passed it; otherwise a new name and address are
    // made.
    if (!global.IsExitMeetingAutoLogReport() || logUrl.empty())
        logUrl = GetFeedbackLogURL(fileName, tag);
    qDebug() << "[LOG]strALogURL:" << QString::fromStdString(logUrl);

    void* dct = Klog_AcquireDictContainer(m_strFeedbackCode.c_str(), kDictVersion, kProduct, nullptr, true);
    if (!dct) {
        qDebug() << "[LOG]dct==nullptr";
        return false;
    }
    AddSysParam(dct);
    Add(dct, "feedbackcontent", content);
    Add(dct, "feedbackissues", issues);
    Add(dct, "feedbacklog", logUrl);
    Add(dct, "feedbackresult", "2");
    Add(dct, "roomid", global.m_strRoomId);
    Add(dct, "userid", global.m_strMeetingUserId);
    if (m_pctx)
        Klog_Report_ext(m_pctx, 0, dct, 1);
    else
        qDebug() << "[LOG]ReportBad m_pctx is null";
    Klog_ReleaseDictContainer(dct);
    return true;
}

void CKoLogReportHelper::ReportMeetingLog(std::string logUrl)
{
    // Checked before the dictionary is acquired, so this early return has nothing to release.
    if (!m_pctx) {
        qDebug() << "Error: ReportMeetingLog m_pctx is null";
        return;
    }
    void* dct = Klog_AcquireDictContainer(m_strFeedbackCode.c_str(), kDictVersion, kProduct, nullptr, true);
    if (!dct) {
        qDebug() << "[LOG]dct==nullptr";
        return;
    }
    CGlobal& global = CGlobal::Instance();
    AddSysParam(dct);
    Add(dct, "feedbackcontent", "auto report when meeting over");
    Add(dct, "feedbackissues", "auto report");
    Add(dct, "feedbacklog", logUrl);
    Add(dct, "feedbackresult", "0");
    Add(dct, "roomid", global.m_strRoomId);
    Add(dct, "userid", CKoAccountHelper::GetInstance().GetMeetingUserId());
    Klog_Report_ext(m_pctx, 0, dct, 1);
    Klog_ReleaseDictContainer(dct);
    // Saved only after the report was passed on, so an early return above keeps the previous
    // address for ReportBad.
    m_strUploadLogURL = logUrl;
}

// The size is sent as text with its unit, so 512 becomes "512KB".
void CKoLogReportHelper::ReportDumpApp(std::string info, int sizeKb)
{
    void* dct = Klog_AcquireDictContainer(m_strCrashCode.c_str(), kDictVersion, kProduct, nullptr, true);
    if (!dct) {
        qDebug() << "[LOG]nullptr==dct";
        return;
    }
    AddSysParam(dct);
    Add(dct, "operationname", "");
    Add(dct, "exceptionname", "Crash");
    Add(dct, "exceptioninfo", info);
    Add(dct, "extramessage", std::to_string(sizeKb) + "KB");
    if (m_pctx)
        Klog_Report_ext(m_pctx, 0, dct, 1);
    else
        qDebug() << "[LOG]ReportDumpApp m_pctx is null";
    Klog_ReleaseDictContainer(dct);
    qDebug() << "[LOG]ReportDumpApp urlZip:" << QString::fromStdString(info);
}

// Reaches the helper's private members to restart it within one process. Destroy comes before
// Initialize so the old context is closed, and Initialize then reads the device id and app id
// again. The saved address is cleared so that ReportBad does not pick up one from before the
// restart.
struct LogReportTestAccess {
    static void Reopen()
    {
        CKoLogReportHelper& h = CKoLogReportHelper::GetInstance();
        h.Destroy();
        h.m_strUploadLogURL.clear();
        h.Initialize();
    }
};

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {
void ReopenLogReport()
{
    LogReportTestAccess::Reopen();
}
} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS
