#include "komeetingdll/kortchelper.h"
#include "komeetingdll/logredact.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QMetaType>

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgpayload.h"
#include "komeetingdll/kosignalhelper.h"
#include "kortchelper_internal.h"
#include "ownwindowsout.h"

// Settings of the build: the engine's application and product ids, the
// log-report id, and the load-balancing service per environment.
#ifndef KM_RTC_APP_ID
#define KM_RTC_APP_ID "5f3c2a9e81d04b76a1e2c3d4"
#endif
#ifndef KM_RTC_PRODUCT_ID
#define KM_RTC_PRODUCT_ID "10086"
#endif
#ifndef KM_RTC_LOG_REPORT_ID
#define KM_RTC_LOG_REPORT_ID "5302617430"
#endif
#ifndef KM_RTC_LB_HOST
#define KM_RTC_LB_HOST "localhost"
#endif
#ifndef KM_RTC_LB_ADDRESSES
#define KM_RTC_LB_ADDRESSES "[\"127.0.0.1\", \"127.0.0.2\"]"
#endif

CKoRTCHelper* CKoRTCHelper::s_pRtcHelper = nullptr;

namespace rtc {

EngineSource& Source()
{
    static EngineSource s{[] { return GetKoRTCShareInstance(); }, [] { DestroyKoRTCShareInstance(); }};
    return s;
}

namespace {

struct GateState {
    std::mutex mu;
    std::condition_variable left;
    int inside = 0;
    bool open = true;
    bool ended = false;
};

GateState& State()
{
    // Never destroyed: engine threads may still knock while the process's
    // static objects go.
    static GateState* s = new GateState;
    return *s;
}

thread_local int t_depth = 0;

// Waits until every report inside is this thread's own (a teardown run from
// inside a report cannot wait for itself).
void WaitForOthers(GateState& s, std::unique_lock<std::mutex>& lock)
{
    s.left.wait(lock, [&s] { return s.inside <= t_depth; });
}

} // namespace

bool ReportGate::Enter()
{
    GateState& s = State();
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.open)
        return false;
    ++s.inside;
    ++t_depth;
    return true;
}

void ReportGate::Leave()
{
    GateState& s = State();
    std::lock_guard<std::mutex> lock(s.mu);
    --s.inside;
    --t_depth;
    s.left.notify_all();
}

void ReportGate::Close()
{
    GateState& s = State();
    std::unique_lock<std::mutex> lock(s.mu);
    s.open = false;
    WaitForOthers(s, lock);
}

void ReportGate::Open()
{
    GateState& s = State();
    std::lock_guard<std::mutex> lock(s.mu);
    s.open = !s.ended;
}

void ReportGate::End()
{
    GateState& s = State();
    std::unique_lock<std::mutex> lock(s.mu);
    s.ended = true;
    s.open = false;
    WaitForOthers(s, lock);
}

void ReportGate::Drain()
{
    GateState& s = State();
    std::unique_lock<std::mutex> lock(s.mu);
    WaitForOthers(s, lock);
}

bool ReportGate::InsideOnThisThread()
{
    return t_depth > 0;
}

ReportGate& Gate()
{
    static ReportGate gate;
    return gate;
}

bool IsShareTileId(const char* userId)
{
    return userId && std::string(userId).find("sharescreen_") != std::string::npos;
}

} // namespace rtc

#ifdef KOMEETINGDLL_TEST_HOOKS
void komeeting_test::SetRtcEngineSource(std::function<IKoCloudRTCEngine*()> get, std::function<void()> destroy)
{
    if (!get || !destroy) {
        rtc::Source().get = [] { return GetKoRTCShareInstance(); };
        rtc::Source().destroy = [] { DestroyKoRTCShareInstance(); };
        return;
    }
    rtc::Source().get = std::move(get);
    rtc::Source().destroy = std::move(destroy);
}
#endif // KOMEETINGDLL_TEST_HOOKS

CKoRTCHelper& CKoRTCHelper::GetInstance()
{
    if (!s_pRtcHelper) {
        // The settings load makes the helper when it runs first; making the
        // helper first would re-enter here through that load.
        CGlobal::Instance();
        if (!s_pRtcHelper)
            s_pRtcHelper = new CKoRTCHelper();
    }
    return *s_pRtcHelper;
}

void CKoRTCHelper::Release()
{
    if (!s_pRtcHelper)
        return;
    delete s_pRtcHelper;
    s_pRtcHelper = nullptr;
}

CKoRTCHelper::CKoRTCHelper()
{
    rtc::RegisterRecordDeleters();
    qDebug() << "[RTC]CKoRTCHelper, thsi:" << static_cast<void*>(this);
    // The engine and its libraries load when first needed (Engine()), not
    // here: the settings load makes the helper before the first window.
}

CKoRTCHelper::~CKoRTCHelper()
{
    qDebug() << "~CKoRTCHelper";
    rtc::ForgetOwnWindows(this);
    UnInitialize();
}

QString CKoRTCHelper::LogFolder()
{
    CGlobal& g = CGlobal::Instance();
    QString folder = g.GetUserDataPath() + QStringLiteral("/log");
    if (g.m_bChatAppStart)
        folder += QStringLiteral("/KoChat");
    return folder;
}

void CKoRTCHelper::Initialize()
{
    qRegisterMetaType<KoCloudWindowCaptureEvent>("KoCloudWindowCaptureEvent");
    const QByteArray folder = LogFolder().toUtf8();
    if (!rtc_engine_)
        rtc_engine_ = rtc::Source().get();
    if (!rtc_engine_)
        return;
    m_pStartingEngine.store(rtc_engine_, std::memory_order_release);
    rtc_engine_->SetCallback(this);
    rtc_engine_->Init(KM_RTC_APP_ID, KM_RTC_PRODUCT_ID, 3, folder.constData());
    // Lines written before the engine came go first.
    OpenEngineLog();
    const int layers = CGlobal::Instance().m_iLayerCount;
    qDebug() << "[RTC]EnableEncodeDualStreamModeL layerCount:" << layers;
    // Written without the version prefix: the helper is made while the
    // settings load, before the version may be read.
    WriteLog(("RTC EnableEncodeDualStreamMode layerCount:" + std::to_string(layers)).c_str());
    EnableEncodeDualStreamMode(layers);
}

IKoCloudRTCEngine* CKoRTCHelper::Engine()
{
    if (m_bEngineReady.load(std::memory_order_acquire))
        return rtc_engine_;
    // A report comes from the engine itself, so it is there even while it
    // starts; a report held until the start ends would hold up everyone who
    // waits for the reports inside (a listener taken off, a teardown).
    if (rtc::ReportGate::InsideOnThisThread()) {
        if (IKoCloudRTCEngine* starting = m_pStartingEngine.load(std::memory_order_acquire))
            return starting;
    }
    std::unique_lock<std::mutex> lock(m_engineLoadMu);
    // The loading thread's own calls inside Initialize see the engine as it
    // is being set up; other threads that need it wait for the load, which
    // runs outside this lock.
    if (m_engineLoader == std::this_thread::get_id())
        return rtc_engine_;
    m_engineLoaded.wait(lock, [this] { return m_bEngineLoadDone || m_engineLoader == std::thread::id(); });
    if (m_bEngineLoadDone)
        return rtc_engine_;
    m_engineLoader = std::this_thread::get_id();
    lock.unlock();

    Initialize();
    // Without an engine the lines kept have nowhere to go.
    OpenEngineLog();
    {
        std::lock_guard<std::mutex> pending(m_pendingMu);
        if (m_iPendingEnhanceLevel >= 0)
            ApplyAudioEnhancementLevel(TagKoCloudAudioEnhancementLevel(m_iPendingEnhanceLevel));
        m_iPendingEnhanceLevel = -1;
        m_bLevelOpen = true;
    }
    qDebug() << "[RTC]engine ready:" << (rtc_engine_ != nullptr);

    lock.lock();
    m_bEngineLoadDone = true;
    m_engineLoader = std::thread::id();
    m_engineLoaded.notify_all();
    return rtc_engine_;
}

void CKoRTCHelper::OpenEngineLog()
{
    std::lock_guard<std::mutex> lock(m_pendingMu);
    if (m_bEngineReady.load(std::memory_order_relaxed))
        return;
    // Written under the lock: a line of another thread that finds the engine
    // ready goes after these.
    if (rtc_engine_) {
        for (const std::string& line : m_pendingLogLines)
            rtc_engine_->WriteLog(line.c_str());
        if (m_uDroppedLogLines)
            rtc_engine_->WriteLog(
                ("[RTC]log lines dropped before the engine came: " + std::to_string(m_uDroppedLogLines)).c_str());
    }
    m_pendingLogLines.clear();
    m_pendingLogLines.shrink_to_fit();
    m_uDroppedLogLines = 0;
    m_bEngineReady.store(true, std::memory_order_release);
}

bool CKoRTCHelper::HoldUntilEngine(const char* text)
{
    if (m_bEngineReady.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> lock(m_pendingMu);
    if (m_bEngineReady.load(std::memory_order_relaxed))
        return false;
    if (m_pendingLogLines.size() < kMaxPendingLogLines)
        m_pendingLogLines.emplace_back(text ? text : "");
    else
        ++m_uDroppedLogLines;
    return true;
}

void CKoRTCHelper::UnInitialize()
{
    JoinSubStreamStarts();
    if (!rtc_engine_)
        return;
    rtc_engine_->Uninit();
    // The engine's threads end here; no report reaches this object after it.
    rtc::Source().destroy();
    m_pStartingEngine.store(nullptr, std::memory_order_release);
    rtc_engine_ = nullptr;
}

void CKoRTCHelper::SetListener(IKoMsgListener* listener)
{
    IKoMsgListener* old = m_pListener.exchange(listener);
    // A report already inside may still post to the old listener; once this
    // returns, none does and its owner may free it.
    if (old && old != listener)
        rtc::Gate().Drain();
}

void CKoRTCHelper::RaiseMsg(int msg, uint64_t wParam, int64_t lParam)
{
    IKoMsgListener* listener = m_pListener;
    if (!listener)
        qDebug() << "_Listener is null";
    // Without a listener the record is freed rather than lost.
    KoPostMsg(listener, msg, uintptr_t(wParam), uintptr_t(lParam));
}

void CKoRTCHelper::ApplyServerEnv(int iNetType, bool log)
{
    CGlobal& g = CGlobal::Instance();
    CKoSignalHelper& sig = CKoSignalHelper::GetInstance();
    const std::string areaCode = !g.m_qstrAreaCode.isEmpty() ? g.m_qstrAreaCode.toStdString() : sig.GetRtcAreaCode();
    const std::string roomServer = !g.m_qstrRoomIP.isEmpty() ? g.m_qstrRoomIP.toStdString() : sig.GetRtcRoomServer();
    const std::string areaServer = g.m_qstrAreaIP.toStdString();
    std::string loadBalance;
    if (iNetType == 1) {
        const int env = g.GetAppEnv();
        if (env == 2)
            loadBalance = KM_RTC_LB_HOST;
        else if (env == 0 || env == 1)
            loadBalance = KM_RTC_LB_ADDRESSES;
    }
    if (log) {
        qDebug().noquote() << "[RTC]server env areaCode:" << QString::fromStdString(areaCode)
                           << ",roomServer:" << QString::fromStdString(roomServer)
                           << ",loadBalance:" << QString::fromStdString(loadBalance);
    }
    const std::string netType = std::to_string(iNetType);
    Engine()->SetServerEnv(netType.c_str(), areaCode.c_str(), areaServer.c_str(), "", roomServer.c_str(), "", "", "",
                              loadBalance.c_str());
}

void CKoRTCHelper::EnterMeeting(int iNetType, QString roomNO, QString userID, QString userName, int)
{
    CGlobal& g = CGlobal::Instance();
    qDebug().noquote() << "[RTC]EnterMeeting iNetType:" << iNetType << ",userID:" << userID << ",roomNO:" << roomNO;
    qDebug().noquote() << "[RTC]EnterMeeting bIsInternet:" << g.m_bIsInternet << ",areaCode:" << g.m_qstrAreaCode
                       << ",AreaIP:" << g.m_qstrAreaIP << ",RoomIP:" << g.m_qstrRoomIP;
    if (!Engine()) {
        qWarning() << "[RTC]EnterMeeting without engine";
        return;
    }
    ApplyServerEnv(iNetType, true);

    const QByteArray folder = LogFolder().toUtf8();
    CKoSignalHelper& sig = CKoSignalHelper::GetInstance();
    const std::string serviceId = sig.GetServiceId();
    const std::string serviceKey = sig.GetServiceKey();
    // The key goes to the engine only; no log line carries it.
    qDebug().noquote() << "[RTC]EnterMeeting serviceId:" << QString::fromStdString(serviceId);
    WriteLog("RTC EnterMeeting serviceId:" + serviceId);

    WriteLog(std::string("EnterMeeting"));
    int deviceType = g.GetDeviceType();
    if (deviceType == 30)
        deviceType = 3;
    else if (deviceType == 50)
        deviceType = 5;
    const std::string deviceId = CKoAccountHelper::GetInstance().DeviceId();
    const QByteArray name = userName.toUtf8();
    Engine()->SetLogReportItem(KoLogItem_Platform, 1, nullptr);
    Engine()->SetLogReportItem(KoLogItem_ReportId, 0, KM_RTC_LOG_REPORT_ID);
    Engine()->SetLogReportItem(KoLogItem_DeviceType, deviceType, nullptr);
    Engine()->SetLogReportItem(KoLogItem_DeviceId, 0, deviceId.c_str());
    Engine()->SetLogReportItem(KoLogItem_PrivateCloud, iNetType == 2 ? 1 : 0, "");
    Engine()->SetLogReportItem(KoLogItem_UserName, 0, name.constData());

    if (!m_bServiceInit) {
        Engine()->Init(serviceId.c_str(), serviceKey.c_str(), 3, folder.constData());
        m_bServiceInit = true;
    }
    SetLocalRes();
    Engine()->EnterRoom(roomNO.toUtf8().constData(), userID.toUtf8().constData(), 0, name.constData());
}

void CKoRTCHelper::ExitMeeting()
{
    qDebug() << "[RTC]ExitMeeting";
    WriteLog(std::string("ExitRoom: ExitMeeting"));
    if (Engine())
        Engine()->ExitRoom(0);
    m_bServiceInit = false;
}

bool CKoRTCHelper::EnableEncodeDualStreamMode(int layers)
{
    m_iLayerCount = layers;
    return Engine() ? Engine()->EnableEncodeDualStreamMode(layers) : false;
}

void CKoRTCHelper::SetLocalRes()
{
    KoCloudRTCVideoEncodeParam p{};
    p.resolution = CGlobal::Instance().m_bEnable1080 ? 114 : 112;
    p.resolutionMode = 0;
    p.fps = 25;
    p.minBitrateLevel = 3;
    SetVideoEncoderParam(p);
}

void CKoRTCHelper::SetVideoEncoderParam(const KoCloudRTCVideoEncodeParam& param)
{
    qDebug() << "[RTC]SetVideoEncoderParam:" << param.resolution;
    WriteLog(std::string("SetVideoEncoderParam"));
    if (Engine())
        Engine()->SetVideoEncoderParam(param);
}

void CKoRTCHelper::SetLogReportItem(TagKoCloudRTCLogReportItem item, int value, const char* text)
{
    if (Engine())
        Engine()->SetLogReportItem(item, value, text);
}

void CKoRTCHelper::SetLogReportItem(QString userName)
{
    if (userName.isEmpty())
        userName = CKoAccountHelper::GetInstance().GetNickName();
    if (!Engine())
        return;
    CGlobal& g = CGlobal::Instance();
    const std::string deviceId = CKoAccountHelper::GetInstance().DeviceId();
    Engine()->SetLogReportItem(KoLogItem_Platform, 1, nullptr);
    Engine()->SetLogReportItem(KoLogItem_DeviceType, g.GetDeviceType(), nullptr);
    Engine()->SetLogReportItem(KoLogItem_DeviceId, 0, deviceId.c_str());
    Engine()->SetLogReportItem(KoLogItem_PrivateCloud, g.m_iNetType == 2 ? 1 : 0, nullptr);
    Engine()->SetLogReportItem(KoLogItem_UserName, 0, userName.toUtf8().constData());
}

void CKoRTCHelper::UpdateUserName(const char* name)
{
    qDebug() << "[RTC]UpdateUserName:" << (name ? name : "");
    if (Engine())
        Engine()->UpdateUserName(name);
}

void CKoRTCHelper::WriteLog(const char* text)
{
    // The engine's log file is where the middle layer's own lines and the
    // account library's go: they carry no phone number, token or key. The
    // masker touches no Qt state, since engine threads log until the end.
    const std::string line = MaskLogSecretsUtf8(text ? text : "");
    // A line written before the engine came waits for it.
    if (HoldUntilEngine(line.c_str()))
        return;
    if (rtc_engine_)
        rtc_engine_->WriteLog(line.c_str());
}

void CKoRTCHelper::WriteLog(std::string text)
{
    if (m_bEngineReady.load(std::memory_order_acquire) && !rtc_engine_)
        return;
    // The version is read from the settings on the application's thread
    // only; lines of other threads (libraries, the engine) use what it read,
    // so they never make or read the settings object while it changes.
    std::string version;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        version = CGlobal::Instance().GetKoMeetingVerCode().toStdString();
        std::lock_guard<std::mutex> lock(m_versionMu);
        m_strVersionCode = version;
    } else {
        std::lock_guard<std::mutex> lock(m_versionMu);
        version = m_strVersionCode;
    }
    const std::string line = version.empty() ? text : "[" + version + "] " + text;
    WriteLog(line.c_str());
}

std::string CKoRTCHelper::GetRandomMeetingID()
{
    srand(unsigned(time(nullptr)));
    return std::to_string(GetRand(1000000, 9999999));
}

int CKoRTCHelper::GetRand(int min, int max)
{
    // Uniform over [min, max] whatever RAND_MAX is.
    const int64_t span = int64_t(max) - int64_t(min);
    return int(min + int64_t(rand()) * span / RAND_MAX);
}
