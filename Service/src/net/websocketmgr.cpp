/*
 * Keeps the websocket session going: it connects, logs in, pings, pulls missed messages and
 * reports outcomes through ServiceEvent signals. The usual path leads from StartConnect to
 * OnConnectResult and on to a login or relogin reply, which moves the channel to WCS_NORMAL and
 * starts the ping timer. SwitchChannelState stores the state and fits the reconnect timer to it. A
 * failed connection, a login timeout or a second ping failure leads to
 * WCS_DISCONNECTED_WITH_AUTORECON, from which the timer connects again if _is_retry is set.
 * Commands leave through one sink per kind, whose reply and timeout handlers return to this class.
 */
#include "websocketmgr.h"

#include <Service/meetingcenterapi.h>
#include <Service/serviceevent.h>
#include <Service/usercache.h>
#include <Service/userconfig.h>
#include <Service/websocketapi.h>

#include <Common/clockmeter.h>
#include <Common/log.h>
#include <Common/serverconfig.h>
#include <Common/xdata/xdatautil.h>

#include <strings.h>

namespace {

constexpr wchar_t kModule[] = L"CWebsocketMgr";
constexpr unsigned kAutoReconnectMs = 3000;
constexpr unsigned kPingIntervalMs = 20000;
// Ping time-outs by the number of failures in a row: 0, 1, 2 or more.
constexpr uint32_t kPingTimeoutMs[] = {8000, 5000, 3000};

// Relogin reply codes with their own meaning.
constexpr int64_t kReloginIgnored = 1000;
// Answered by sending a full login, with no signal for the relogin itself.
constexpr int64_t kReloginLoginAgain = 1005;
// Emitted to LoginResult listeners as they are, without a change of channel state.
constexpr int kPassedThrough[] = {1002, 1003, 1004};

CWebsocketMgr* g_session = nullptr;

// Owns one reference of a command tree.
class Command final {
public:
    Command()
    {
        // A failed creation is stored as null, so a caller tests the object once before filling
        // it.
        if (!Util::XData::CreateIXData(&m_tree, 0))
            m_tree = nullptr;
    }
    ~Command()
    {
        if (m_tree)
            m_tree->Release();
    }
    // A copy would release the same reference a second time.
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    IXData* get() const { return m_tree; }
    explicit operator bool() const { return m_tree != nullptr; }

private:
    IXData* m_tree = nullptr;
};

int64_t ResultOf(IXData* reply)
{
    return Util::XData::GetINT64(reply, L"Result", -1, 1, nullptr);
}

// Creates the manager on first use, so Restart, Login and Logout need no earlier setup call.
CWebsocketMgr& Session()
{
    if (!g_session)
        g_session = new CWebsocketMgr();
    return *g_session;
}

} // namespace

const wchar_t* ChannelStateName(int state)
{
    switch (state) {
    case WCS_NONE: return L"WCS_NONE";
    case WCS_CONNECTING: return L"WCS_CONNECTING";
    case WCS_CONNECTED: return L"WCS_CONNECTED";
    case WCS_DISCONNECTED_WITH_AUTORECON: return L"WCS_DISCONNECTED_WITH_AUTORECON";
    case WCS_NORMAL: return L"WCS_NORMAL";
    case WCS_FORZEN: return L"WCS_FORZEN";
    default: return L"WCS_unknown";
    }
}

const wchar_t* CacheCmdTypeName(int type)
{
    static const wchar_t* const names[] = {L"WCS_NONE", L"CCT_LOGIN_WITH_FORCE", L"CCT_LOGIN_WITHOUT_FORCE",
                                           L"CCT_RELOGIN", L"CCT_LOGOUT"};
    // The table covers 0 to 4; a type of 5 or -1 gets the unknown text instead of reading outside
    // it.
    return type >= 0 && type < 5 ? names[type] : L"WCS_unknown";
}

CWebsocketMgr::CWebsocketMgr()
{
    _auto_reconnect_timer.SetCallBack([this](const uint64_t&) { OnTimerAutoReconnect(); });
    _ping_timer.SetCallBack([this](const uint64_t&) { OnTimerPing(); });
    _login_sink.evtRecvReply.AddHandler(this, &CWebsocketMgr::OnLogin_RecvReply);
    _login_sink.evtTimeout.AddHandler(this, &CWebsocketMgr::OnLogin_Timeout);
    _relogin_sink.evtRecvReply.AddHandler(this, &CWebsocketMgr::OnReLogin_RecvReply);
    _relogin_sink.evtTimeout.AddHandler(this, &CWebsocketMgr::OnReLogin_Timeout);
    _logout_sink.evtRecvReply.AddHandler(this, &CWebsocketMgr::OnLogout_RecvReply);
    _logout_sink.evtTimeout.AddHandler(this, &CWebsocketMgr::OnLogout_Timeout);
    _ping_sink.evtRecvReply.AddHandler(this, &CWebsocketMgr::OnPing_RecvReply);
    _ping_sink.evtTimeout.AddHandler(this, &CWebsocketMgr::OnPing_Timeout);
    _pull_sink.evtRecvReply.AddHandler(this, &CWebsocketMgr::OnPullMsg_RecvReply);
    _pull_sink.evtTimeout.AddHandler(this, &CWebsocketMgr::OnPullMsg_Timeout);
    const CString uid = Aux::UserCache::GetUserIDStr();
    Util::Log::Info(kModule, L"CWebsocketMgr, uid: %s", uid.GetString());
    // The user id and GUID are read once, when this object is created; a later change reaches
    // LWS_Init only through a new object, after DoExit.
    Aux::CSCenter::LWS_Init(uid, Aux::UserConfig::GetLocalGUID(Aux::UserConfig::GetGUIDType() == 1));
    // Comes last, so the net monitor gets the object when its timers and sinks already have their
    // handlers.
    Aux::NetMon::SetWsCtrl(this);
}

CWebsocketMgr::~CWebsocketMgr()
{
    Util::Log::Info(kModule, L"~CWebsocketMgr");
    // The handlers are unhooked before the members go away, as a late reply or timeout would
    // otherwise call into a destroyed object.
    for (CCSSinkHelper* sink : {&_login_sink, &_relogin_sink, &_logout_sink, &_ping_sink, &_pull_sink}) {
        sink->evtRecvReply.RemoveHandlers(this);
        sink->evtTimeout.RemoveHandlers(this);
    }
    Aux::NetMon::SetWsCtrl(nullptr);
    _auto_reconnect_timer.Stop();
    _ping_timer.Stop();
}

int CWebsocketMgr::StartConnect()
{
    const int started = Aux::CSCenter::LWS_StartConn(ServerConfig::Helper::GetWssUrl(), this);
    // A zero result from LWS_StartConn leaves the state as it was, so a dropped channel still
    // counts as dropped and can be tried again.
    if (started)
        SwitchChannelState(WCS_CONNECTING);
    return started;
}

// Each state change passes through here because the reconnect timer depends on it: WCS_NONE starts
// the timer, a disconnect does so only when _is_retry is set, and the other states stop it.
// Assigning _channel_state directly would leave the timer and the net monitor out of step.
void CWebsocketMgr::SwitchChannelState(int state)
{
    Util::Log::Info(kModule, L"SwitchChannelState，channel_state: %s, _channel_state: %s, _cache_cmd_type: %s",
                    ChannelStateName(state), ChannelStateName(_channel_state), CacheCmdTypeName(_cache_cmd_type));
    // Stored before the notifications below, so code they reach sees the new state, for instance
    // through CanSendCmd.
    _channel_state = state;
    Util::Log::Info(kModule, L"CheckTimerHelper，_channel_state: %s, _cache_cmd_type: %s",
                    ChannelStateName(_channel_state), CacheCmdTypeName(_cache_cmd_type));
    const bool reconnect = state == WCS_NONE || (state == WCS_DISCONNECTED_WITH_AUTORECON && _is_retry);
    if (reconnect) {
        // A countdown already running is kept, so repeated disconnects cannot keep pushing the
        // attempt back by another 3000 ms.
        if (!_auto_reconnect_timer.IsActive())
            _auto_reconnect_timer.Start(kAutoReconnectMs, 0, 0);
    } else {
        _auto_reconnect_timer.Stop();
    }
    if (state == WCS_NORMAL) {
        Aux::NetMon::EventByChannel::Notify_WsConnected();
    } else if (state == WCS_DISCONNECTED_WITH_AUTORECON) {
        // Entering this state also stops the connection, which Restart relies on.
        Aux::CSCenter::LWS_StopConn();
        Aux::NetMon::EventByChannel::Notify_WsDisConnected();
    }
}

// Reads the token from the cache at the time of sending, so a token renewed since the last login
// is the one used.
void CWebsocketMgr::SendLogin()
{
    Command cmd;
    if (!cmd)
        return;
    Util::XData::SetIXDataStr(cmd.get(), L"CMDNO", L"connect");
    Util::XData::SetIXDataStr(cmd.get(), L"Token", Aux::UserCache::GetToken());
    Util::XData::SetIXDataStr(cmd.get(), L"AppVersion", Aux::UserConfig::GetVelmoraVer());
    _login_sink.SendForce(cmd.get());
}

// Differs from the login command in naming the current room and leaving out the app version.
void CWebsocketMgr::SendRelogin()
{
    Command cmd;
    if (!cmd)
        return;
    Util::XData::SetIXDataStr(cmd.get(), L"CMDNO", L"reconnect");
    Util::XData::SetIXDataStr(cmd.get(), L"Token", Aux::UserCache::GetToken());
    Util::XData::SetIXDataStr(cmd.get(), L"RoomCode", MeetingCenterApi::GetRoomCode());
    _relogin_sink.SendForce(cmd.get());
}

int CWebsocketMgr::Restart()
{
    // This switch stops the old connection, and it must come before StartConnect, whose new
    // connection it would otherwise stop. If the start fails, the timer set here tries again,
    // provided _is_retry is set.
    SwitchChannelState(WCS_DISCONNECTED_WITH_AUTORECON);
    StartConnect();
    return 1;
}

// The return value is 1 even when the network is down; callers learn the outcome from LoginResult.
int CWebsocketMgr::Login(const int& is_force)
{
    const int alive = Aux::CSCenter::IsNetAlive();
    Util::Log::Info(kModule, L"Login, is_force: %d, _cache_cmd_type: %s， IsNetAlive: %d", is_force,
                    CacheCmdTypeName(_cache_cmd_type), alive);
    if (!alive) {
        Util::Log::Info(kModule, L"Login, emit LoginResult");
        ServiceEvent::LoginResult().emit(WebsocketApi::kLoginNetDown);
        return 1;
    }
    // Handed to the sink before the channel is opened, so that OnConnectResult can find a waiting
    // login through IsExistLoginCmd and does not send a relogin as well.
    SendLogin();
    if (_channel_state == WCS_NONE || _channel_state == WCS_DISCONNECTED_WITH_AUTORECON)
        StartConnect();
    return 1;
}

int CWebsocketMgr::Logout()
{
    Util::Log::Info(kModule, L"Logout");
    Command cmd;
    if (cmd) {
        Util::XData::SetIXDataStr(cmd.get(), L"CMDNO", L"disconnect");
        Util::XData::SetIXDataU8(cmd.get(), L"Timeout_Count", 1);
        // In milliseconds. When the second is over, OnLogout_Timeout emits the same signal as a
        // reply, so a silent server does not hold up the logout.
        Util::XData::SetIXDataU32(cmd.get(), L"Timeout", 1000);
        _logout_sink.SendForce(cmd.get());
    }
    // A dropped channel is opened again for this command, since CanSendCmd accepts "disconnect"
    // only in WCS_NORMAL, which a login or relogin reply has to establish first.
    if (_channel_state == WCS_DISCONNECTED_WITH_AUTORECON)
        StartConnect();
    return 1;
}

void CWebsocketMgr::OnConnectResult(const int& errCode)
{
    Util::Log::Info(kModule, L"OnConnectResult，errCode: %d, _channel_state: %s, _cache_cmd_type: %s", errCode,
                    ChannelStateName(_channel_state), CacheCmdTypeName(_cache_cmd_type));
    if (errCode != 0) {
        SwitchChannelState(WCS_DISCONNECTED_WITH_AUTORECON);
        return;
    }
    SwitchChannelState(WCS_CONNECTED);
    // With no login waiting, this connection comes from a reconnect or restart, so the session is
    // resumed with a relogin.
    if (!Aux::CSCenter::IsExistLoginCmd())
        SendRelogin();
}

void CWebsocketMgr::OnMsgEchoResult(const int& is_succeed)
{
    Util::Log::Info(kModule, L"OnMsgEchoResult，is_succeed: %d", is_succeed);
}

// Tells by channel state whether a command may go out. "connect" and "reconnect" pass from
// WCS_CONNECTED on, because their replies are what lead to WCS_NORMAL; others such as "ping" need
// WCS_NORMAL itself. Case is ignored, and a null command gives 0.
int CWebsocketMgr::CanSendCmd(const wchar_t* cmd)
{
    if (!cmd)
        return 0;
    if (wcscasecmp(cmd, L"connect") == 0 || wcscasecmp(cmd, L"reconnect") == 0)
        return _channel_state == WCS_CONNECTED || _channel_state == WCS_NORMAL;
    return _channel_state == WCS_NORMAL;
}

// Resumes the session on request. Without a network it reports kReloginFailed at once and leaves
// the channel state alone; otherwise it hands over the relogin and opens the channel if it is
// closed.
void CWebsocketMgr::ReConnect()
{
    const int alive = Aux::CSCenter::IsNetAlive();
    Util::Log::Info(kModule, L"ReConnect，_channel_state: %s, _cache_cmd_type: %s", ChannelStateName(_channel_state),
                    CacheCmdTypeName(_cache_cmd_type));
    Util::Log::Info(kModule, L"ReLogin, _cache_cmd_type: %s, _is_retry: %d， IsNetAlive: %d",
                    CacheCmdTypeName(_cache_cmd_type), _is_retry, alive);
    if (!alive) {
        Util::Log::Info(kModule, L"ReLogin, emit LoginResult");
        ServiceEvent::LoginResult().emit(WebsocketApi::kReloginFailed);
        return;
    }
    SendRelogin();
    if (_channel_state == WCS_NONE || _channel_state == WCS_DISCONNECTED_WITH_AUTORECON)
        StartConnect();
}

void CWebsocketMgr::OnLogin_RecvReply(IXData* reply, IXData*)
{
    const int64_t code = ResultOf(reply);
    const uint32_t uid = Util::XData::GetUINT32(reply, L"UserID", 0, 1, nullptr);
    Util::Log::Info(L"CWebsocketMgr::OnLogin_RecvReply", L"nCode: %d, uUID: %u, _channel_state: %s, _cache_cmd_type : %s",
                    static_cast<int>(code), uid, ChannelStateName(_channel_state), CacheCmdTypeName(_cache_cmd_type));
    if (code == 0) {
        // From here on a dropped channel reconnects by itself, as SwitchChannelState reads this
        // flag; it is set first for that reason.
        _is_retry = 1;
        SwitchChannelState(WCS_NORMAL);
        // Only a full login resets the message number. A relogin keeps it, so the next ping can
        // show which messages were missed in between.
        Aux::S2CCenter::ResetLastMsgID();
        Util::Log::Info(kModule, L"emit LoginResult, code=%d", WebsocketApi::kLoginOk);
        ServiceEvent::LoginResult().emit(WebsocketApi::kLoginOk);
        _ping_timer.Start(kPingIntervalMs, 1, 0);
    } else if (code == 1004) {
        // The channel stays as it is after this code: it is not closed and no reconnect is
        // started.
        Util::Log::Info(kModule, L"emit LoginResult, code=%d", 1004);
        ServiceEvent::LoginResult().emit(1004);
    } else {
        // Other codes reach listeners as kLoginNetDown, and the real one appears only in the log
        // above. The switch comes before the signal, so a listener already finds the channel
        // marked as dropped.
        SwitchChannelState(WCS_DISCONNECTED_WITH_AUTORECON);
        Util::Log::Error(kModule, L"emit LoginResult, code=%d", WebsocketApi::kLoginNetDown);
        ServiceEvent::LoginResult().emit(WebsocketApi::kLoginNetDown);
    }
}

void CWebsocketMgr::OnLogin_Timeout(IXData*)
{
    Util::Log::Error(kModule, L"OnLogin_Timeout, _channel_state: %s, _cache_cmd_type : %s",
                     ChannelStateName(_channel_state), CacheCmdTypeName(_cache_cmd_type));
    SwitchChannelState(WCS_DISCONNECTED_WITH_AUTORECON);
    Util::Log::Info(kModule, L"OnLogin_Timeout, emit LoginResult, code=%d", WebsocketApi::kLoginTimeout);
    ServiceEvent::LoginResult().emit(WebsocketApi::kLoginTimeout);
}

void CWebsocketMgr::OnReLogin_RecvReply(IXData* reply, IXData*)
{
    const int64_t code = ResultOf(reply);
    const uint32_t uid = Util::XData::GetUINT32(reply, L"UserID", 0, 1, nullptr);
    Util::Log::Error(kModule, L"OnReLogin_RecvReply, nCode: %d, uUID: %u, _channel_state: %s, _cache_cmd_type : %s",
                     static_cast<int>(code), uid, ChannelStateName(_channel_state), CacheCmdTypeName(_cache_cmd_type));
    if (code == 0) {
        _is_retry = 1;
        SwitchChannelState(WCS_NORMAL);
        Util::Log::Info(kModule, L"OnReLogin_RecvReply, emit LoginResult, code=%d", WebsocketApi::kReloginOk);
        ServiceEvent::LoginResult().emit(WebsocketApi::kReloginOk);
        _ping_timer.Start(kPingIntervalMs, 0, 0);
        return;
    }
    // Ends here without a signal, so listeners hear nothing about this reply.
    if (code == kReloginIgnored)
        return;
    for (int passed : kPassedThrough)
        if (code == passed) {
            Util::Log::Info(kModule, L"OnReLogin_RecvReply, emit LoginResult, code=%d", passed);
            ServiceEvent::LoginResult().emit(passed);
            return;
        }
    if (code == kReloginLoginAgain) {
        // The channel is still open, so the login goes out on it and OnLogin_RecvReply reports the
        // result.
        SendLogin();
        return;
    }
    // Codes not handled above, such as 1001, count as a lost channel.
    SwitchChannelState(WCS_DISCONNECTED_WITH_AUTORECON);
    Util::Log::Info(kModule, L"OnReLogin_RecvReply, emit LoginResult, code=%d", WebsocketApi::kReloginFailed);
    ServiceEvent::LoginResult().emit(WebsocketApi::kReloginFailed);
}

void CWebsocketMgr::OnReLogin_Timeout(IXData*)
{
    SwitchChannelState(WCS_DISCONNECTED_WITH_AUTORECON);
    Util::Log::Info(kModule, L"OnReLogin_Timeout, emit LoginResult, code=%d", WebsocketApi::kReloginTimeout);
    ServiceEvent::LoginResult().emit(WebsocketApi::kReloginTimeout);
}

void CWebsocketMgr::OnLogout_RecvReply(IXData*, IXData*)
{
    ServiceEvent::LogoutResult().emit();
}

// A timeout ends the logout just as a reply does.
void CWebsocketMgr::OnLogout_Timeout(IXData*)
{
    ServiceEvent::LogoutResult().emit();
}

int CWebsocketMgr::DoPing(int reset_param)
{
    Util::Log::Info(kModule, L"DoPing，_channel_state: %s, _cache_cmd_type: %s, reset_param: %d",
                    ChannelStateName(_channel_state), CacheCmdTypeName(_cache_cmd_type), reset_param);
    if (_channel_state != WCS_NORMAL)
        return 0;
    Command cmd;
    if (!cmd)
        return 0;
    // Later pings get less time: 8000 ms with no failure, 5000 ms after one, 3000 ms after two.
    // The clamp keeps the index in the table, so five failures still use 3000 ms.
    const uint32_t timeout = kPingTimeoutMs[_ping_failures < 2 ? _ping_failures : 2];
    Util::XData::SetIXDataStr(cmd.get(), L"CMDNO", L"ping");
    Util::XData::SetIXDataI64(cmd.get(), L"LastMsgSeq", Aux::S2CCenter::GetLastMsgID());
    Util::XData::SetIXDataU8(cmd.get(), L"Timeout_Count", 1);
    Util::XData::SetIXDataU32(cmd.get(), L"Timeout", timeout);
    // An earlier ping is cancelled first, so its outcome is not counted along with that of the new
    // one.
    _ping_sink.Cancel(0);
    return _ping_sink.Send(cmd.get(), nullptr);
}

void CWebsocketMgr::OnTimerPing()
{
    Util::Log::Info(kModule, L"OnTimerPing，_channel_state: %s, _cache_cmd_type: %s", ChannelStateName(_channel_state),
                    CacheCmdTypeName(_cache_cmd_type));
    if (_channel_state != WCS_NORMAL)
        return;
    // The timer does not run on by itself: a good reply starts it again, so the next ping is due
    // 20000 ms after that reply, not after this one was sent.
    _ping_timer.Stop();
    DoPing(0);
}

void CWebsocketMgr::PingFailed()
{
    // The first failure sends another ping at once and the second drops the channel. Only a good
    // ping reply resets the count, so it outlasts a reconnect: if the next ping fails too, the
    // count is 3 and the channel drops without a second try.
    ++_ping_failures;
    if (_ping_failures == 1) {
        DoPing(1);
        return;
    }
    _ping_timer.Stop();
    SwitchChannelState(WCS_DISCONNECTED_WITH_AUTORECON);
}

void CWebsocketMgr::OnPing_RecvReply(IXData* reply, IXData*)
{
    const int64_t code = ResultOf(reply);
    Util::Log::Info(kModule, L"OnPing_RecvReply，_channel_state: %s, _cache_cmd_type: %s, nCode: %d",
                    ChannelStateName(_channel_state), CacheCmdTypeName(_cache_cmd_type), static_cast<int>(code));
    // A reply that arrives after the channel has left WCS_NORMAL changes nothing but the timer,
    // which the next successful login or relogin starts again.
    if (_channel_state != WCS_NORMAL) {
        _ping_timer.Stop();
        return;
    }
    if (code != 0) {
        PingFailed();
        return;
    }
    _ping_failures = 0;
    const int64_t server_last = Util::XData::GetINT64(reply, L"LastMsgSeq", 0, 1, nullptr);
    const int64_t stamp = Util::XData::GetINT64(reply, L"TimeStamp", 0, 1, nullptr);
    // Each good ping sets the server clock anew from the time stamp in the reply.
    UtilClockMeter::ServerTimeMeter::Reset(stamp);
    UtilClockMeter::ServerTimeMeter::Start();
    const int64_t local_last = Aux::S2CCenter::GetLastMsgID();
    // With 40 as the local number and 43 from the server, messages 41 to 43 are pulled; equal
    // numbers pull nothing.
    if (local_last < server_last) {
        Aux::S2CCenter::LockLastMsgID();
        DoPullMsg(local_last + 1, server_last);
    }
    _ping_timer.Start(kPingIntervalMs, 0, 0);
}

void CWebsocketMgr::OnPing_Timeout(IXData*)
{
    Util::Log::Info(kModule, L"OnPing_Timeout，_channel_state: %s, _cache_cmd_type: %s",
                    ChannelStateName(_channel_state), CacheCmdTypeName(_cache_cmd_type));
    if (_channel_state != WCS_NORMAL) {
        _ping_timer.Stop();
        return;
    }
    PingFailed();
}

int CWebsocketMgr::DoPullMsg(int64_t start_seq, int64_t end_seq)
{
    Util::Log::Info(kModule, L"DoPullMsg，_channel_state: %s, _cache_cmd_type: %s, begin_seq: %lld, end_seq: %lld",
                    ChannelStateName(_channel_state), CacheCmdTypeName(_cache_cmd_type),
                    static_cast<long long>(start_seq), static_cast<long long>(end_seq));
    if (_channel_state != WCS_NORMAL)
        return 0;
    Command cmd;
    if (!cmd)
        return 0;
    Util::XData::SetIXDataStr(cmd.get(), L"CMDNO", L"pull.msg");
    Util::XData::SetIXDataI64(cmd.get(), L"StartSeq", start_seq);
    Util::XData::SetIXDataI64(cmd.get(), L"EndSeq", end_seq);
    // A newer pull replaces an earlier one, as its range was worked out from more recent numbers.
    _pull_sink.Cancel(0);
    return _pull_sink.Send(cmd.get(), nullptr);
}

void CWebsocketMgr::OnPullMsg_RecvReply(IXData* reply, IXData* request)
{
    const int64_t code = ResultOf(reply);
    // Taken from the request, so BoardSysMsg is told the end of the range that was asked for,
    // whatever the reply lists.
    const int64_t end_seq = Util::XData::GetINT64(request, L"EndSeq", 0, 1, nullptr);
    Util::Log::Info(kModule, L"OnPullMsg_RecvReply，_channel_state: %s, _cache_cmd_type: %s, nCode: %d",
                    ChannelStateName(_channel_state), CacheCmdTypeName(_cache_cmd_type), static_cast<int>(code));
    // A failed pull is not repeated here; each good ping compares the numbers again.
    if (code != 0)
        return;
    IXDataArray* list = nullptr;
    const HRESULT hr = reply->Get_IXDataArray(L"MsgList", &list);
    if (FAILED(hr) || !list) {
        Util::Log::Info(kModule, L"OnPullMsg_RecvReply，hr: 0x%x", static_cast<unsigned>(hr));
        return;
    }
    Aux::S2CCenter::BoardSysMsg(end_seq, list);
    // The reference obtained from Get_IXDataArray is given back once BoardSysMsg has returned.
    list->Release();
}

void CWebsocketMgr::OnPullMsg_Timeout(IXData*)
{
    Util::Log::Info(kModule, L"OnPullMsg_Timeout");
}

void CWebsocketMgr::OnTimerAutoReconnect()
{
    Util::Log::Info(kModule, L"OnTimerAutoReconnect，_channel_state: %s, _cache_cmd_type: %s",
                    ChannelStateName(_channel_state), CacheCmdTypeName(_cache_cmd_type));
    // The state may have changed since the timer was started; this check keeps a late firing from
    // opening a second connection over a live one.
    if (_channel_state != WCS_DISCONNECTED_WITH_AUTORECON)
        return;
    if (StartConnect())
        _auto_reconnect_timer.Stop();
}

namespace WebsocketApi {

// Returns the existing object or null and creates nothing, unlike the global Session used by the
// calls below.
CWebsocketMgr* Session()
{
    return g_session;
}

int Restart()
{
    return ::Session().Restart();
}

int Login(const int& is_force)
{
    return ::Session().Login(is_force);
}

int Logout()
{
    return ::Session().Logout();
}

void DoExit()
{
    CWebsocketMgr* session = g_session;
    // Cleared before the delete, so code reached from the destructor gets null from
    // WebsocketApi::Session and not an object being torn down.
    g_session = nullptr;
    delete session;
}

} // namespace WebsocketApi
