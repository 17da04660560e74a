/*
 * Holds the signalling side of a meeting: one process-wide object sets up the signalling adapter
 * and the meeting web API, receives the adapter's callbacks and passes news on to a listener.
 * Construction registers the deleters of posted records before Initialize makes the object the
 * adapter's callback; destruction ends the reports before it gives the adapter up. Messages travel
 * through PostMsg with heap records whose ownership goes along, while short texts go through
 * Toast. The identity checks compare customer, device and device type with the account's own, and
 * the small text helpers in kosignal serve the other signalling code too.
 */
#include "komeetingdll/kosignalhelper.h"

#include <QDebug>

#include <cstring>

#include "KoMeetingApi/KoMeetingApi.h"
#include "kosignalhelper_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/ikomsglistener.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgpayload.h"
#include "komeetingdll/sdksignal.h"
#include "kortchelper_internal.h"

// Frees an event record that travelled as an untyped pointer. The cast back is needed so that the
// destructor runs and the strings inside are released.
void DeleteMsgContent(void* record)
{
    delete static_cast<stMsgContent*>(record);
}

namespace kosignal {

// Reads a customer id out of text, with an optional sign. "123abc" gives 123, "-7" gives -7, and
// "abc" and "2147483648" give 0, so 0 can mean a real zero, no number or a number too large.
int32_t LeadingInt(const std::string& text)
{
    // Leading decimal digits only; anything else (or nothing) gives 0.
    int64_t value = 0;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so value stays far below the 64-bit limit however long the text
        // is. The limit applies to the digits without their sign, so "-2147483648" gives 0 as
        // well.
        if (value > INT32_MAX)
            return 0; // not a 32-bit id
    }
    return int32_t(negative ? -value : value);
}

// Copies text into a fixed-size field, cut to fit and with a terminator in every case but width 0,
// where nothing is written. Bytes behind the terminator keep their old content.
void CopyText(char* field, size_t width, const std::string& text)
{
    if (width == 0)
        return;
    size_t n = std::min(text.size(), width - 1);
    // Steps back while the first byte left out is a continuation byte. With width 5 and "ab" plus
    // a three-byte character, n starts at 4, moves to 3 and then to 2, and "ab" is copied. A text
    // that fits whole skips the loop.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n; // never split a UTF-8 character
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

void PostFrom(CKoSignalHelper& helper, int msg, uintptr_t wParam, uintptr_t lParam)
{
    KoPostMsg(helper.GetListener(), msg, wParam, lParam);
}

} // namespace kosignal

namespace {

// The meeting service refused the token: the account takes a new one, and
// every holder of the old one (these parameters, the adapter's meeting
// request) gets it from the refresh's completion.
bool RenewMeetingToken(const char* stale, char* token, int size)
{
    if (!stale || !token || size <= 0)
        return false;
    const std::string fresh = CKoAccountHelper::GetInstance().RenewRefusedToken(stale);
    // The size counts the terminator: a buffer of 10 takes a token of 9 characters at most. A
    // longer one is refused and not cut, since a shortened token would be worthless.
    if (fresh.empty() || static_cast<int>(fresh.size()) >= size)
        return false;
    std::memcpy(token, fresh.c_str(), fresh.size() + 1);
    return true;
}

} // namespace

// The object is built on the first call, which C++ makes safe between threads, and destroyed at
// process exit. Code that the constructor runs must not call this, because entering the
// initialisation again is undefined.
CKoSignalHelper& CKoSignalHelper::GetInstance()
{
    static CKoSignalHelper helper;
    return helper;
}

CKoSignalHelper::CKoSignalHelper()
{
    // Defaults of the signalling configuration until the server's arrives:
    // report interval and heartbeat in seconds, reconnect time-out in seconds.
    m_sysConfig.service_report_interval = 5;
    m_sysConfig.reconnect_timeout = 60;
    m_sysConfig.heartbeat_time = 5;
    // Registered ahead of Initialize, so a report that arrives as soon as the callback is set
    // already has a deleter for its record.
    RegisterMsgRecordDeleter(KoMsgPayloadKind::EventRecord, &DeleteMsgContent);
    RegisterMsgRecordDeleter(KoMsgPayloadKind::HistoryPage, &DeleteHistoryPage);
    RegisterMsgRecordDeleter(KoMsgPayloadKind::AppointmentPage, &DeleteAppointmentPage);
    InitWebRecords();
    Initialize();
    HandleSDKSignal::GetInstance();
}

CKoSignalHelper::~CKoSignalHelper()
{
    // Only an ending process destroys this object; the engine may still be
    // reporting, and its reports reach this object.
    rtc::Gate().End();
    {
        // The workers are stopped only after this block, so the maps are emptied under their lock.
        std::lock_guard<std::mutex> lock(m_customerMsgLock);
        m_mapCustomerMsg.clear();
        m_mapCustomerMsgRetry.clear();
    }
    StopRelateWorkers();
    UnInitialize();
}

void CKoSignalHelper::Initialize()
{
    CGlobal& global = CGlobal::Instance();
    QString logDir = global.GetUserDataPath() + QStringLiteral("/log");
    if (global.m_bKoChatMeetingBuild)
        logDir += QStringLiteral("/KoChat");

    m_pSignal = GetMTGSignalInstance();
    if (m_pSignal) {
        // The UTF-8 text of the path is a temporary that ends with this statement.
        m_pSignal->Init(logDir.toUtf8().constData());
        m_pSignal->SetCallback(this);
    } else {
        qWarning("[SIG]Initialize: no signalling adapter");
    }

    MeetingPublicParams params;
    // Cleared first, so fields that are not filled in below reach the web API as zero. The web API
    // is set up even when there is no signalling adapter.
    std::memset(&params, 0, sizeof(params));
    params.app_env = global.GetAppEnv();
    kosignal::CopyText(params.product_code, sizeof(params.product_code),
                       global.IsKoChatMeeting() ? "kochat" : "meeting");
    qDebug() << "stParams.app_env:" << params.app_env;
    MeetingApi_SetPublicParameters(&params, 1);
    MeetingApi_SetTokenRenewer(&RenewMeetingToken);
}

void CKoSignalHelper::UnInitialize()
{
    if (m_pSignal) {
        // The member is cleared before the adapter is destroyed, so the null tests elsewhere see
        // no adapter from here on, and a second call does nothing.
        m_pSignal = nullptr;
        DestroyMTGSignalInstance();
    }
}

// Keeps the plain pointer; the listener stays the caller's and has to outlive its use here. Null
// is allowed: toasts are then dropped and posted records freed.
void CKoSignalHelper::SetListener(IKoMsgListener* listener)
{
    m_pListener = listener;
}

void CKoSignalHelper::Toast(QString text, uint timeout)
{
    // The member is read once into a local, so the test and the call use the same pointer even if
    // SetListener runs in between.
    if (IKoMsgListener* listener = m_pListener)
        listener->ToastMsg(text, int(timeout), 1);
}

// Takes over the record behind wParam, so callers must not touch it after the call.
void CKoSignalHelper::PostMsg(int msg, uintptr_t wParam, uintptr_t lParam)
{
    // Without a listener the payload is freed at once.
    KoPostMsg(m_pListener, msg, wParam, lParam);
}

void CKoSignalHelper::NullRecordToast(const char* callback)
{
    Toast(QString::fromUtf8(callback) + QStringLiteral("信令返回信息为空!"), 3000);
}

void CKoSignalHelper::SetMeetingPwd(std::string pwd)
{
    Guarded([&] { m_strMeetingPwd = std::move(pwd); });
    // Emitted after Guarded has returned, so a slot that runs at once reads the new password.
    emit SDKSignal::GetInstance()->sigChangeMeetingPwd();
}

// ---- identity checks -------------------------------------------------------

bool CKoSignalHelper::IsCustomerValid(const CCustomerInfo& info)
{
    return info.customer_id != 0 && !info.device_id.empty() && info.device_type != 0;
}

bool CKoSignalHelper::IsCustomerEqual(const CCustomerInfo& a, const CCustomerInfo& b)
{
    return a.customer_id == b.customer_id && a.device_id == b.device_id && a.device_type == b.device_type;
}

// True when the customer, the device and the device type are all this client's own. The same
// account on a second device is therefore not the target. The first difference decides and is
// logged.
bool CKoSignalHelper::IsTargetCustomer(CCustomerInfo info)
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    // The account keeps its id as text. An empty or non-numeric one becomes 0 and then matches a
    // customer_id of 0.
    const int32_t myId = kosignal::LeadingInt(account.GetCustomerId());
    const std::string myDevice = account.DeviceId();
    const int myType = CGlobal::Instance().GetDeviceType();
    qDebug() << "[SIG]customID:" << info.customer_id << ",accout cusTomID:" << myId;
    qDebug() << "[SIG]devID:" << info.device_id.c_str() << ",accout devID:" << myDevice.c_str();
    qDebug() << "[SIG]devType:" << info.device_type << ",Global devType:" << myType;
    if (info.customer_id != myId) {
        qDebug() << "[SIG]customID!= account-customID";
        return false;
    }
    if (info.device_id != myDevice) {
        qDebug() << "[SIG]device_id!= account-device_id";
        return false;
    }
    if (info.device_type != myType) {
        qDebug() << "[SIG]device_type!= CGlobal-device_type";
        return false;
    }
    return true;
}

// Asks for the same account and the same device, without the device type. IsCreaterSameAccount
// leaves the device out too, so it also holds on the creator's other devices.
bool CKoSignalHelper::IsCreater()
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const CCustomerInfo creater = GetCreaterInfo();
    return creater.customer_id == account.GetLoginUserIntCustomerID() && creater.device_id == account.DeviceId();
}

bool CKoSignalHelper::IsCreaterSameAccount()
{
    return GetCreaterInfo().customer_id == CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
}

// Roles 1 and 2 count as host or admin; the value is the one last stored, for instance by
// SetSelfRole.
bool CKoSignalHelper::IsHostOrAdmin()
{
    return m_selfInfo.role == 1 || m_selfInfo.role == 2;
}

bool CKoSignalHelper::IsUserValid()
{
    qDebug() << "[SIG]IsUserValid, m_n_status:" << m_n_status;
    return m_n_status == 1;
}

void CKoSignalHelper::SetSelfRole(int role)
{
    m_selfInfo.role = role;
}

void CKoSignalHelper::SetSelfIdentity(int identity)
{
    qDebug() << "[SIG]SetSelfIdentity, identify:" << identity;
    m_selfInfo.identity = identity;
}

// ---- log and name callbacks ------------------------------------------------

void CKoSignalHelper::OnWriter(int32_t, const char* text)
{
    if (!text)
        return;
    qDebug().noquote() << "[SIG]:" << QString::fromUtf8(text);
}

void CKoSignalHelper::OnSetMeetingCompanyName(char* name)
{
    // fromUtf8 copies the text, so the adapter's buffer is not needed afterwards. A null name is
    // stored as an empty one, which clears the previous name.
    m_qstrMeetingCompanyName = QString::fromUtf8(name ? name : "");
    qDebug() << "[SIG]szACompanyName:" << m_qstrMeetingCompanyName;
}

void CKoSignalHelper::OnSetMeetingRoomName(char* name)
{
    m_qstrMeetingRoomName = QString::fromUtf8(name ? name : "");
}

void CKoSignalHelper::OnSetMaingGlobalMeetingId(char* id)
{
    m_qstrMainGlobalMeetingId = QString::fromUtf8(id ? id : "");
}

void CKoSignalHelper::OnSetMainMeetingId(char* id)
{
    m_qstrMainMeetingId = QString::fromUtf8(id ? id : "");
}

void CKoSignalHelper::OnMessageChannelOpened()
{
    qDebug() << "[SIG]CKoSignalHelper::OnMessageChannelOpened";
}

void CKoSignalHelper::OnMessageChannelClosed(bool)
{
    qDebug() << "[SIG]CKoSignalHelper::OnMessageChannelClosed";
}
