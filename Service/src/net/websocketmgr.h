#pragma once

// The websocket session's state machine over the websocket library.

#include <Service/netmon.h>
#include <ZedUdidudOre/zedudidudore.h>

#include <Common/threadpool.h>

#include <cstdint>

enum WsChannelState : int {
    WCS_NONE = 0,
    WCS_CONNECTING = 1,
    WCS_CONNECTED = 2,
    WCS_DISCONNECTED_WITH_AUTORECON = 3,
    WCS_NORMAL = 5,
    WCS_FORZEN = 6,
};

const wchar_t* ChannelStateName(int state);
const wchar_t* CacheCmdTypeName(int type);

class CWebsocketMgr final : public Aux::CSCenter::CConnectSink, public CWSNetControl {
public:
    CWebsocketMgr();
    ~CWebsocketMgr() override;

    int Restart();
    int Login(const int& is_force);
    int Logout();

    void OnConnectResult(const int& errCode) override;
    void OnMsgEchoResult(const int& is_succeed) override;
    int CanSendCmd(const wchar_t* cmd) override;
    void ReConnect() override;

    int ChannelState() const { return _channel_state; }
    uint64_t PingFailures() const { return _ping_failures; }

private:
    int StartConnect();
    void SwitchChannelState(int state);
    void SendLogin();
    void SendRelogin();
    int DoPing(int reset_param);
    int DoPullMsg(int64_t start_seq, int64_t end_seq);
    void PingFailed();

    void OnLogin_RecvReply(IXData* reply, IXData* request);
    void OnLogin_Timeout(IXData* request);
    void OnReLogin_RecvReply(IXData* reply, IXData* request);
    void OnReLogin_Timeout(IXData* request);
    void OnLogout_RecvReply(IXData* reply, IXData* request);
    void OnLogout_Timeout(IXData* request);
    void OnPing_RecvReply(IXData* reply, IXData* request);
    void OnPing_Timeout(IXData* request);
    void OnPullMsg_RecvReply(IXData* reply, IXData* request);
    void OnPullMsg_Timeout(IXData* request);
    void OnTimerAutoReconnect();
    void OnTimerPing();

    int _is_retry = 0;
    int _channel_state = WCS_NONE;
    int _cache_cmd_type = 0; // printed only
    CCSSinkHelper _login_sink;
    CCSSinkHelper _relogin_sink;
    CCSSinkHelper _logout_sink;
    ThreadPoolV4::CTaskTimerHelper _auto_reconnect_timer;
    ThreadPoolV4::CTaskTimerHelper _ping_timer;
    uint64_t _ping_failures = 0;
    CCSSinkHelper _ping_sink;
    CCSSinkHelper _pull_sink;
};

namespace WebsocketApi {
// The session, or null; for the service library's own use and its tests.
CWebsocketMgr* Session();
} // namespace WebsocketApi
