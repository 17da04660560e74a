#include "signal_fixture.h"

#include <QtGlobal>

#include <KoMeetingApi/KoMeetingApi.h>

#include <chrono>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/handlesdksignal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgpayload.h"
#include "testhooks.h"

// ---- listener ------------------------------------------------------------------

void SignalRecordingListener::PostMsg(int msg, uintptr_t wParam, uintptr_t lParam)
{
    Msg m;
    m.id = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    const KoMsgPayloadKind kind = KoMsgPayloadKindOf(msg);
    if (kind == KoMsgPayloadKind::EventRecord && wParam)
        m.record = std::make_shared<stMsgContent>(*reinterpret_cast<stMsgContent*>(wParam));
    if (kind == KoMsgPayloadKind::HistoryPage && wParam) {
        const auto* info = reinterpret_cast<const MeetingHistoryInfo*>(wParam);
        for (int i = 0; info->items && i < info->count; ++i)
            m.page.push_back(info->items[i].id);
    }
    if (kind == KoMsgPayloadKind::AppointmentPage && wParam)
        for (const AttendListEntry& e : reinterpret_cast<const AttendListInfo*>(wParam)->entries)
            m.page.push_back(e.appointment_id);
    if (kind == KoMsgPayloadKind::MeetingOngoing) {
        m.text1 = reinterpret_cast<const char*>(wParam);
        m.text2 = reinterpret_cast<const char*>(lParam);
    }
    FreeMsgPayload(msg, wParam, lParam);
    std::lock_guard<std::mutex> g(m_lock);
    m_msgs.push_back(m);
    m_cv.notify_all();
}

void SignalRecordingListener::ToastMsg(QString text, int timeout, int imageId)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_toasts.push_back({text.toStdString(), timeout, imageId});
    m_cv.notify_all();
}

std::vector<SignalRecordingListener::Msg> SignalRecordingListener::Msgs()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_msgs;
}

std::vector<SignalRecordingListener::Toast> SignalRecordingListener::Toasts()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_toasts;
}

bool SignalRecordingListener::WaitMsg(int id, int ms)
{
    return SpinUntil(
        [&] {
            std::lock_guard<std::mutex> g(m_lock);
            for (const Msg& m : m_msgs)
                if (m.id == id)
                    return true;
            return false;
        },
        ms);
}

// ---- log capture ---------------------------------------------------------------

namespace {
std::mutex g_logLock;
std::string g_log;
QtMessageHandler g_previous = nullptr;

void CaptureHandler(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard<std::mutex> g(g_logLock);
    g_log += text.toStdString();
    g_log += '\n';
}
} // namespace

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> g(g_logLock);
    g_log.clear();
    g_previous = qInstallMessageHandler(CaptureHandler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previous);
}

std::string LogCapture::Text()
{
    std::lock_guard<std::mutex> g(g_logLock);
    return g_log;
}

// ---- fixture ---------------------------------------------------------------------

void SignalTest::SetUp()
{
    m_env = std::make_unique<MiddleLayerFixture>();
    m_env->Start();
    m_account.Install();
    h = &CKoSignalHelper::GetInstance();
    HandleSDKSignal::GetInstance()->SetHandlers(nullptr);
    m_savedAdapter = h->m_pSignal;
    h->m_pSignal = &m_adapter;
    h->SetListener(&m_listener);

    // The controller lives for the whole process: start each test from an
    // empty meeting state.
    h->m_cur_meeting_info = MeetingInfoRecord();
    h->m_selfInfo = FullCustomerInfo();
    h->m_strCurMeetingId.clear();
    h->m_strRequestMeetingId.clear();
    h->m_strMeetingPwd.clear();
    h->m_strUserRoomId.clear();
    h->m_strBoardRoomCode.clear();
    h->m_strCommentRoomCode.clear();
    h->m_strCustomerIp.clear();
    h->m_n_status = 0;
    h->m_iJoinType = 0;
    h->m_iMuteModeLock = 0;
    h->m_bLanguageChecked = false;
    h->m_sysConfig = MTGSysConfig{}; // keys an earlier test fetched or set
    komeeting_test::SetRequestIdClock(nullptr);
}

void SignalTest::TearDown()
{
    h->m_pSignal = m_savedAdapter;
    h->SetListener(nullptr);
    komeeting_test::SetRequestIdClock(nullptr);
}

CCustomerInfo SignalTest::SetSelfCustomer(int32_t customerId)
{
    SetAnonymousIds(m_account, std::to_string(customerId), "7");
    CGlobal::Instance().m_iUserType = 1;
    CCustomerInfo self;
    self.customer_id = customerId;
    self.device_id = CKoAccountHelper::GetInstance().DeviceId();
    self.device_type = CGlobal::Instance().GetDeviceType();
    return self;
}
