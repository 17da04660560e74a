/*
 * Keeps one login and one group membership in step with the tunnel: a login-information signal
 * starts a login, a successful login sends the join that was waiting, and a good join result
 * attaches the message sink. Tunnel callbacks pass through Here to the stub's own thread, where
 * the logged-in and pending flags decide what a result still means. A failed login repeats from a
 * timer until one succeeds or the timer is stopped. The second stub keeps no state and emits the
 * Globals events directly on the calling thread.
 */
#include "timstubs.h"

#include "globals.h"
#include "guiloop.h"
#include "startup.h"

#include <Common/log.h>
#include <Service/serviceevent.h>
#include <Service/timinfo.h>
#include <platform/text.h>

#include <QMetaObject>
#include <QThread>

namespace {

CTIMEngineStub* g_engine = nullptr;
CVelmoraIMStub* g_velmora = nullptr;

// The kick-out action when the maker supplies none. OnKickout runs it through Here, so it executes
// on the stub's thread.
void EndSessionOnKickout()
{
    kowb::GuiLoop::RequestQuit();
    Startup::Instance().handleExitNotify();
}

// Connects ServiceEvent's void signal to the stub, which is not its own
// listener type: a small relay object does it.
struct TimInfoRelay {
    std::function<void()> fn;
    void OnTimInfoGet() { fn(); }
};
// One relay serves successive stubs: the constructor sets fn and connects it, the destructor
// disconnects and empties it. Two stubs alive at once would overwrite each other's fn.
TimInfoRelay g_relay;

const wchar_t kModule[] = L"CTIMEngineStub";

} // namespace

// The first call also fixes the stub's thread, because m_context belongs to the thread that
// constructs it. The pointer is valid until ReleaseInstance or MakeInstance deletes the stub.
CTIMEngineStub* CTIMEngineStub::GetInstance()
{
    if (!g_engine)
        g_engine = new CTIMEngineStub(EndSessionOnKickout);
    return g_engine;
}

CTIMEngineStub* CTIMEngineStub::MakeInstance(std::function<void()> onKickout)
{
    // The old stub must go before the new one is built: its destructor disconnects g_relay and
    // empties fn, which would cut off a successor that had already connected.
    ReleaseInstance();
    g_engine = new CTIMEngineStub(onKickout ? std::move(onKickout) : std::function<void()>(EndSessionOnKickout));
    return g_engine;
}

void CTIMEngineStub::ReleaseInstance()
{
    delete g_engine;
    g_engine = nullptr;
}

CTIMEngineStub::CTIMEngineStub(std::function<void()> onKickout) : m_onKickout(std::move(onKickout))
{
    g_relay.fn = [this] { Here([this] { OnTimInfo(); }); };
    ServiceEvent::TIMInfoGet().connect(&g_relay, &TimInfoRelay::OnTimInfoGet);
    m_loginRetry.SetCallBack([this](const uint64_t&) {
        // Stopped before the retry, since a login that fails at once starts this same timer again
        // from DoLogin; stopping afterwards would cancel that new wait.
        m_loginRetry.Stop();
        Util::Log::Info(kModule, L"定时器触发TIM重连！");
        OnTimInfo();
    });
    m_joinCache.SetCallBack([this](const uint64_t&) { OnJoinCacheTimeout(); });
    m_sendFailure.SetCallBack([this](const uint64_t&) {
        m_sendFailure.Stop();
        m_failedResends.clear();
    });
}

CTIMEngineStub::~CTIMEngineStub()
{
    Util::TIMLogin::RemLoginSink(this);
    Util::TIMSession::RemNormalMsgSink(this);
    // The monitor must not reach a stub that is gone.
    Aux::NetMon::SetTimCtrl(nullptr);
    m_loginRetry.Stop();
    m_joinCache.Stop();
    m_sendFailure.Stop();
    ServiceEvent::TIMInfoGet().disconnect(&g_relay);
    // Emptied only after the disconnect: fn captures this stub, and calling an empty std::function
    // throws.
    g_relay.fn = nullptr;
}

// On the stub's own thread fn runs before Here returns; from another thread it is queued and the
// callback returns first. Queued lambdas may hold the stub pointer because Qt discards calls still
// waiting for m_context once that object is destroyed.
void CTIMEngineStub::Here(std::function<void()> fn)
{
    if (QThread::currentThread() == m_context.thread())
        fn();
    else
        QMetaObject::invokeMethod(&m_context, std::move(fn), Qt::QueuedConnection);
}

// Codes 3 and 4 share one notice and differ in its argument: OnNetworkWeak(true) gives 3 and sends
// 1, OnNetworkWeak(false) gives 4 and sends 0. Other codes are ignored.
void CTIMEngineStub::Report(int code)
{
    switch (code) {
    case 0:
        Aux::NetMon::EventByChannel::Notify_TimConnected();
        break;
    case 1:
        Aux::NetMon::EventByChannel::Notify_TimDisConnected();
        break;
    case 2:
        Aux::NetMon::EventByChannel::Notify_TimReset();
        break;
    case 3:
        Aux::NetMon::EventByChannel::Notify_TimWeakByLoss(1);
        break;
    case 4:
        Aux::NetMon::EventByChannel::Notify_TimWeakByLoss(0);
        break;
    default:
        break;
    }
}

// A return of 0 means the join was sent or merely stored for later; the outcome arrives through
// ImJoinEvent. The error codes are negative, which HandleLogin relies on.
long CTIMEngineStub::JoinGroup(const CString& groupId)
{
    const CString current = GetGroupId();
    if (groupId == current) {
        Util::Log::Info(kModule, L"已在分组中无需重复加入[%s:%s]", groupId.GetString(), current.GetString());
        return kowb::WB_E_IM_ALREADY_IN_GROUP;
    }
    if (!m_loggedIn) {
        Util::Log::Info(kModule, L"未登录，缓存加入分组[%s:%s]", m_pendingGroup.GetString(), groupId.GetString());
        Aux::TIMInfo::Update();
        // Asking again for the same group leaves the running 30 s wait alone. For example, A at 0
        // s and again at 20 s still expires at 30 s, while B at 20 s replaces A and expires at 50
        // s.
        if (m_pendingGroup != groupId) {
            m_pendingGroup = groupId;
            m_joinCache.Stop();
            m_joinCache.Start(30000, 0, 0);
        }
        return 0;
    }
    // From here the request no longer counts as waiting, so the cache timeout must not report it.
    m_pendingGroup.Empty();
    m_joinCache.Stop();
    const bool sent = Util::TIMLogin::JoinGroup(groupId.GetString());
    m_joinPending = sent ? 1 : 0;
    Util::Log::Info(kModule, L"已登录，执行加入分组[%s] %s!", groupId.GetString(), sent ? L"成功" : L"失败");
    return sent ? 0 : kowb::WB_E_IM_SEND_FAILED;
}

CString CTIMEngineStub::GetGroupId()
{
    const wchar_t* id = Util::TIMLogin::GetGroupId();
    return CString(id ? id : L"");
}

// Reached from the login-information signal and from the retry timer. The check keeps either one
// from logging in a second time.
void CTIMEngineStub::OnTimInfo()
{
    Util::Log::Info(kModule, L"获取到TIM登录信息!");
    if (m_loggedIn) {
        Util::Log::Info(kModule, L"获取到TIM登录信息，检测到系统已经登录!");
        return;
    }
    DoLogin();
}

void CTIMEngineStub::DoLogin()
{
    const CString sign = Aux::TIMInfo::GetUserSign();
    const CString user = Aux::TIMInfo::GetUserID();
    const CString type = Aux::TIMInfo::GetAccountType();
    const CString app = Aux::TIMInfo::GetAppID();
    Aux::NetMon::SetTimCtrl(this);
    // The sink goes in first: the result may come before Login returns.
    if (!m_loginSinkAdded) {
        Util::TIMLogin::AddLoginSink(this);
        m_loginSinkAdded = true;
    }
    if (Util::TIMLogin::Login(app.GetString(), type.GetString(), user.GetString(), sign.GetString()))
        return;
    // Sink and flag change together, so the retry registers the sink exactly once more.
    Util::TIMLogin::RemLoginSink(this);
    m_loginSinkAdded = false;
    Report(1);
    Util::Log::Info(kModule, L"获取到TIM登录信息，执行登录失败，启动定时器1秒后重试登录!");
    m_loginRetry.Start(1000, 0, 0);
}

void CTIMEngineStub::OnLogin(bool ok, const wchar_t* reason)
{
    // The text is copied because the queued call can run after the tunnel's buffer is gone; null
    // becomes an empty string.
    const std::wstring why = reason ? reason : L"";
    Here([this, ok, why] { HandleLogin(ok, why); });
}

void CTIMEngineStub::HandleLogin(bool ok, const std::wstring& reason)
{
    if (!ok) {
        Util::Log::Info(kModule, L"登录失败[%s]，启动定时器1秒后重试!", reason.c_str());
        Util::TIMLogin::RemLoginSink(this);
        m_loginSinkAdded = false;
        Report(1);
        m_loginRetry.Start(1000, 0, 0);
        return;
    }
    // Set before the stored join is sent; otherwise JoinGroup would take the not-logged-in branch
    // and store the request again.
    m_loggedIn = 1;
    Util::Log::Info(kModule, L"登录成功!");
    if (!m_pendingGroup.IsEmpty()) {
        // A copy is needed: JoinGroup takes a reference and empties m_pendingGroup before it uses
        // the id.
        const CString group = m_pendingGroup;
        if (JoinGroup(group) < 0) {
            Util::Log::Info(kModule, L"补偿加入分组[%s]失败，通知上层!", group.GetString());
            if (m_joinPending)
                HandleJoinResult(false);
            else
                Globals::ImJoinEvent().emit(kowb::IM_JOIN_FAILED);
        } else {
            Util::Log::Info(kModule, L"补偿加入分组[%s]!", group.GetString());
        }
    }
    // Set by OnUserSigExpired, which reported the channel as down; this login reports it as up
    // again. An ordinary first login sends no such notice and leaves it to the join.
    if (m_reloginPending) {
        m_reloginPending = 0;
        Report(0);
    }
}

void CTIMEngineStub::OnJoinCacheTimeout()
{
    m_joinCache.Stop();
    if (m_pendingGroup.IsEmpty())
        return;
    Util::Log::Info(kModule, L"加入分组缓存超过30秒超时!");
    m_pendingGroup.Empty();
    // Emits IM_JOIN_FAILED only if a join already sent is still unanswered. A request that was
    // merely stored has no pending flag, so its listeners get the timeout event alone.
    HandleJoinResult(false);
    Util::Log::Info(kModule, L"加入失败!");
    Globals::ImJoinEvent().emit(kowb::IM_JOIN_TIMEOUT);
}

void CTIMEngineStub::OnJoinResult(bool ok, const wchar_t*)
{
    Here([this, ok] { HandleJoinResult(ok); });
}

void CTIMEngineStub::HandleJoinResult(bool ok)
{
    Util::Log::Info(kModule, L"CTIMEngineStub::OnJoinResult: suc=%d", ok ? 1 : 0);
    // Drops results nobody waits for, such as one arriving after QuitGroup has cleared the flag,
    // and a second result for the same join.
    if (!m_joinPending) {
        Util::Log::Info(kModule, L"CTIMEngineStub::OnJoinResult: not join yet, ignore");
        return;
    }
    m_joinPending = 0;
    if (ok) {
        Util::Log::Info(kModule, L"加入分组!");
        // The sink stays attached across joins, so joining another group without QuitGroup does
        // not register it twice.
        if (!m_msgSinkAdded) {
            Util::TIMSession::AddNormalMsgSink(this);
            m_msgSinkAdded = true;
        }
        Globals::ImJoinEvent().emit(kowb::IM_JOIN_OK);
        Report(0);
    } else {
        Util::Log::Info(kModule, L"加入失败!");
        Globals::ImJoinEvent().emit(kowb::IM_JOIN_FAILED);
    }
}

// Only success is reported; a failed attempt leaves the monitor with the state it already had.
void CTIMEngineStub::OnReconnect(bool ok, const wchar_t*)
{
    Here([ok] {
        if (ok) {
            Report(0);
            Util::Log::Info(kModule, L"断线重连成功！");
        }
    });
}

void CTIMEngineStub::OnRelogin(bool ok, const wchar_t* reason)
{
    const std::wstring why = reason ? reason : L"";
    Here([ok, why] {
        Util::Log::Info(kModule, L"重新登录结束[%d:%s]!", ok ? 1 : 0, why.c_str());
        Report(ok ? 0 : 1);
    });
}

// Outside a group a lost connection is not reported. The group is looked up when the queued call
// runs, not when the tunnel called.
void CTIMEngineStub::OnDisconnected(int, const wchar_t*)
{
    Here([this] {
        if (!GetGroupId().IsEmpty())
            Report(1);
    });
}

void CTIMEngineStub::OnUserSigExpired()
{
    Here([this] {
        // Must be cleared before the new login information arrives, or OnTimInfo would take the
        // session for logged in and skip the login. The login sink stays registered, and its flag
        // keeps DoLogin from adding it again.
        m_loggedIn = 0;
        m_reloginPending = 1;
        Report(1);
        Util::Log::Error(kModule, L"TIM签名过期，更新登录信息，重新登录");
        Aux::TIMInfo::Update();
    });
}

void CTIMEngineStub::OnKickout()
{
    // Logged in elsewhere: this session ends on its own thread, with the
    // exit notice to the host; nothing starts the program again.
    Here([this] {
        m_loggedIn = 0;
        Util::Log::Info(kModule, L"OnKickout");
        m_onKickout();
    });
}

void CTIMEngineStub::OnNetworkWeak(bool lossy)
{
    Here([lossy] { Report(lossy ? 3 : 4); });
}

// Only code 0 drops the message. With another code it stays stored, so ResendMessage can find it
// by id.
void CTIMEngineStub::OnReply(int id, Util::TIMSession::MessagePtr, int code)
{
    Here([this, id, code] {
        if (code == 0)
            m_outstanding.erase(id);
    });
}

// Leaves the group but keeps the login, so a later JoinGroup is sent at once. Clearing the pending
// flag makes a late join result harmless, and forgetting the outstanding messages means their ids
// can no longer be resent.
void CTIMEngineStub::QuitGroup()
{
    m_joinPending = 0;
    m_joinCache.Stop();
    m_pendingGroup.Empty();
    Util::Log::Info(kModule, L"退出分组!");
    Util::TIMSession::RemNormalMsgSink(this);
    m_msgSinkAdded = false;
    Util::TIMLogin::QuitGroup();
    m_outstanding.clear();
    m_failedResends.clear();
    m_sendFailure.Stop();
    Report(2);
}

void CTIMEngineStub::Logout()
{
    Aux::NetMon::SetTimCtrl(nullptr);
    m_loggedIn = 0;
    m_joinPending = 0;
    m_reloginPending = 0;
    m_joinCache.Stop();
    // Without this a retry already waiting would log the session in again after the logout.
    m_loginRetry.Stop();
    m_pendingGroup.Empty();
    m_outstanding.clear();
    m_failedResends.clear();
    m_sendFailure.Stop();
    Util::Log::Info(kModule, L"退出登录!");
    Util::TIMSession::RemNormalMsgSink(this);
    m_msgSinkAdded = false;
    Util::TIMLogin::RemLoginSink(this);
    m_loginSinkAdded = false;
    Util::TIMLogin::Logout();
}

Util::TIMSession::MessagePtr CTIMEngineStub::CreateMessage()
{
    return Util::TIMSession::CreateMessage();
}

// Accepted messages are kept by id until a reply with code 0. When called on the stub's thread, a
// reply from a tunnel thread is queued and so finds the entry already stored.
long CTIMEngineStub::SendMessage(Util::TIMSession::MessagePtr message)
{
    const long rc = Util::TIMSession::SendMessageW(message);
    if (rc >= 0 && message)
        m_outstanding[message->GetId()] = message;
    return rc;
}

// An unknown id and a refused send are treated alike: the id is noted in m_failedResends. Failures
// within the same 50 ms share one timer, whose callback clears them together.
void CTIMEngineStub::ResendMessage(int id)
{
    auto it = m_outstanding.find(id);
    if (it != m_outstanding.end() && Util::TIMSession::SendMessageW(it->second) >= 0)
        return;
    m_failedResends[id] = false;
    if (!m_sendFailure.IsActive())
        m_sendFailure.Start(50, 0, 0);
}

// The limit counts UTF-8 bytes, not characters: 100 common Chinese characters take 300 bytes, 100
// ASCII letters take 100.
bool CTIMEngineStub::CheckTextLength(const CString& text)
{
    return platform::WideToUtf8(text.GetString()).size() <= Util::TIMSession::kMaxTextBytes;
}

int CTIMEngineStub::CheckLength(Util::TIMSession::MessagePtr message)
{
    return Util::TIMSession::CheckLength(message);
}

bool CTIMEngineStub::Reconnect()
{
    return Util::TIMLogin::Reconn();
}

CString CTIMEngineStub::GetUserId()
{
    const wchar_t* id = Util::TIMLogin::GetUsrId();
    return CString(id ? id : L"");
}

CVelmoraIMStub* CVelmoraIMStub::GetInstance()
{
    if (!g_velmora)
        g_velmora = new CVelmoraIMStub();
    return g_velmora;
}

void CVelmoraIMStub::ReleaseInstance()
{
    delete g_velmora;
    g_velmora = nullptr;
}

CVelmoraIMStub::~CVelmoraIMStub()
{
    Util::VelmoraIMSession::RemLoginSink(this);
}

void CVelmoraIMStub::OnJoinGroup(bool ok, const char*)
{
    Globals::ImJoinEvent().emit(ok ? kowb::IM_JOIN_OK : kowb::IM_JOIN_FAILED);
}

// Here 0 means success and 1 failure, the same sense as IM_JOIN_OK and IM_JOIN_FAILED.
void CVelmoraIMStub::OnRejoinGroup(bool ok, const char*)
{
    Globals::ImRejoinEvent().emit(ok ? 0 : 1);
}

void CVelmoraIMStub::OnSendResult(const char* mid, const char* api, const char* group_id, const char* group_uid,
                                  int code, const char* desc, const char* message)
{
    Globals::ImSendEvent().emit(mid, api, group_id, group_uid, code, desc, message);
}

void CVelmoraIMStub::OnGroupMessage(const char* mid, const char* api, const char* group_id, const char* group_uid,
                                    const char* sender, int64_t time, const char* message)
{
    Globals::ImMessageEvent().emit(mid, api, group_id, group_uid, sender, time, message);
}

// Emits 1 when the user ended the connection and 0 when it was lost otherwise.
void CVelmoraIMStub::OnDisconnect(bool byUser)
{
    Globals::ImDisconnectEvent().emit(byUser ? 1u : 0u);
}
