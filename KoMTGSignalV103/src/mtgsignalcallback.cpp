// Connection, message channel, reconnection and heartbeat.

#include "mtgsignalcallback.h"

#include "adapterclock.h"
#include "mtgsignalmanage.h"

namespace mtgsignal {

void MTGSignalCallback::Drop(const char* name)
{
    m.Log(1, std::string("MTGSignalManage ") + name + ",  no need to execute");
}

bool MTGSignalCallback::DropUnlessCurrent(const char* name, const std::string& gid, bool allowLeaving)
{
    const bool gone = allowLeaving ? m.IsIdle() : m.IsLeaving();
    if (gone || gid != m.CurrentGid()) {
        Drop(name);
        return true;
    }
    return false;
}

void MTGSignalCallback::OnConnected()
{
    if (m.IsLeaving()) {
        m.Log(1, "MTGSignalManage OnConnected app is leaving");
        return;
    }
    m.Log(1, "MTGSignalManage OnConnected");
    const int32_t before = m.ExchangeStateIf({STATE_REQUESTING, STATE_CONNECTED, STATE_JOINING, STATE_IN_MEETING,
                                              STATE_RECONNECTING, STATE_RECONNECTING_IN_MEETING},
                                             STATE_CONNECTED);
    if (before == STATE_RECONNECTING_IN_MEETING) {
        m.ClearInMeetingRequests();
        m.Log(1, "MTGSignalManage ReconnectInMeeting OnConnected");
        TryReJoinMeeting();
        return;
    }
    if (before == STATE_RECONNECTING)
        m.Log(1, "MTGSignalManage reconnect OnConnected ");
    if (auto* s = m.sink())
        s->OnRequestMeeting(m.info());
}

void MTGSignalCallback::TryReJoinMeeting()
{
    m.Log(1, "MTGSignalManage TryReJoinMeeting begin");
    if (m.IsLeaving()) {
        m.Log(3, "MTGSignalManage TryReJoinMeeting, has left meeting");
        return;
    }
    const uint64_t now = MonotonicMs();
    const std::string requestId = m.NewRequestId(WallNowMs());
    m.InsertSignalItem(REQ_REJOIN_MTG, &now, {}, {}, requestId);
    m.InsertSignalItem(REQ_JOIN_MTG, &now, {}, {}, requestId);
    JoinMeetingParam j = m.BuildJoinParam(requestId);
    j.join_type = 4;
    j.language_id = 0;
    j.product.clear();
    j.app_nick_name.clear();
    j.avatar_url.clear();
    j.open_id.clear();
    j.group_uid.clear();
    const int32_t r = m.signaling() ? m.signaling()->JoinMeeting(&j) : -1;
    m.Log(1, "MTGSignalManage TryJoinMeeting end, ret:" + std::to_string(r));
}

void MTGSignalCallback::OnDisconnected(bool requested)
{
    m.Log(1, "MTGSignalManage OnDisconnected");
    if (m.IsIdle())
        return;
    IMTGSignalCallback* s = m.sink();
    if (requested) {
        const int32_t state = m.State();
        if (state == STATE_REQUESTING) {
            // Only the close a request asked for starts its lookup; another
            // close (the end of a leave) finds the request already running.
            if (!m.launchOnDisconnect.exchange(false))
                return;
            bool started = false;
            if (m.RequestCount(REQ_REQUEST_MTG) > 0)
                started = m.StartThread([this] { m.ThreadRequestMeeting(); });
            else if (m.RequestCount(REQ_REQUEST_SHARED_MTG) > 0)
                started = m.StartThread([this] { m.ThreadRequestSharedMeeting(); });
            if (!started) {
                m.Log(3, "Error MTGSignalManage RequestMeeting can't create thread in OnDisconnected");
                m.ResetRequests();
            }
            return;
        }
        m.CancelTasks(TASK_SIGNAL_RECONNECT | TASK_MESSAGE_RECONNECT);
        m.CloseMeetingChannel();
        if (m.IsLeavingState()) {
            if (s)
                s->OnStatus(104, 500, 0);
            m.Log(1, "MTGSignalManage OnDisconnected by_user customer do disconnect");
        } else {
            if (s)
                s->OnStatus(104, 501, 0);
            m.Log(1, "MTGSignalManage OnDisconnected force to been disconnected");
        }
        m.ResetRequests();
        return;
    }

    const uint64_t now = MonotonicMs();
    int32_t state = m.State();
    if (m.EraseSignalKind(REQ_REJOIN_MTG)) {
        // The re-join died with its socket: unbook it, so the next connect
        // joins again, and go on with the same episode of reconnection.
        m.DeleteSignalItem(REQ_JOIN_MTG, {});
        m.ExchangeStateIf({STATE_CONNECTED, STATE_JOINING}, STATE_RECONNECTING_IN_MEETING);
        state = m.State();
        m.Log(1, "MTGSignalManage OnDisconnected during the re-join");
    }
    if (state == STATE_IN_MEETING || state == STATE_REQUESTING || state == STATE_CONNECTED) {
        const int32_t before = m.ExchangeStateIf(
            {state}, state == STATE_IN_MEETING ? STATE_RECONNECTING_IN_MEETING : STATE_RECONNECTING);
        if (before == state) {
            signalRetry = 1;
            firstLossMs = now;
            ScheduleReconnect(REQ_SIGNAL_RECONNECT, TASK_SIGNAL_RECONNECT, &MTGSignalCallback::SignalSocketReconnect,
                              now, 1500);
            if (s)
                s->OnStatus(103, 150, 0);
            m.Log(1, "MTGSignalManage OnDisconnected, try to reconnect first");
            return;
        }
    }
    if (state == STATE_RECONNECTING || state == STATE_RECONNECTING_IN_MEETING) {
        const int32_t retry = signalRetry.load();
        const uint64_t d = retry <= 1 ? 1500u * static_cast<uint64_t>(retry < 0 ? 0 : retry) : 3500u;
        const uint64_t limit = static_cast<uint64_t>(m.ReconnectTimeoutSec() < 0 ? 0 : m.ReconnectTimeoutSec()) * 1000u;
        if (now + d - firstLossMs.load() < limit) {
            if (m.RequestCount(REQ_SIGNAL_RECONNECT) > 0) {
                m.Log(1, "MTGSignalManage OnDisconnected, is trying to reconnect");
                return;
            }
            const int32_t count = ++signalRetry;
            ScheduleReconnect(REQ_SIGNAL_RECONNECT, TASK_SIGNAL_RECONNECT, &MTGSignalCallback::SignalSocketReconnect,
                              now, count <= 2 ? 1500 * count : 3500);
            m.Log(1, "MTGSignalManage OnDisconnected, try to reconnect, try times:" + std::to_string(count));
            return;
        }
    }
    // Joining, leaving, or the time limit passed.
    m.ResetRequests();
    if (state == STATE_RECONNECTING_IN_MEETING) {
        if (s)
            s->OnStatus(103, 151, 0);
        m.Log(1, "DebugMTGSignalManage OnDisconnected reconnect end");
        if (s)
            s->OnStatus(104, 501, 0);
    } else if (state == STATE_RECONNECTING) {
        if (s)
            s->OnStatus(101, 100006, 1);
        m.Log(1, "DebugMTGSignalManage OnDisconnected reconnect end");
    }
    m.Log(1, "Debug MTGSignalManage OnDisconnected customer been disconnected");
}

void MTGSignalCallback::ScheduleReconnect(int32_t kind, int32_t task,
                                          void (MTGSignalCallback::*attempt)(const std::string&), uint64_t now,
                                          int32_t delayMs)
{
    const std::string id = std::to_string(now);
    m.InsertSignalItem(kind, &now, {}, {}, id);
    m.ScheduleTask([this, attempt](const std::string& text) { (this->*attempt)(text); }, id, task, delayMs);
}

void MTGSignalCallback::SignalSocketReconnect(const std::string& id)
{
    m.Log(1, "MTGSignalManage SignalSocketReconnect begin");
    if (m.IsLeaving()) {
        m.Log(1, "MTGSignalManage SignalSocketReconnect is leaving,no need to reconnect");
        return;
    }
    if (!m.HasExecutedResp(REQ_SIGNAL_RECONNECT, id) || id.empty()) {
        m.Log(1, "MTGSignalManage SignalSocketReconnect reconnect is invalid");
        return;
    }
    const int32_t state = m.State();
    if (state != STATE_RECONNECTING && state != STATE_RECONNECTING_IN_MEETING) {
        m.DeleteSignalItem(REQ_SIGNAL_RECONNECT, {});
        m.Log(1, "MTGSignalManage SignalSocketReconnect success or exit");
        return;
    }
    const wsocket_url_param a = m.BuildAddress(m.ServiceUrl(), 4);
    IKoSignaling* sig = m.signaling();
    if (!sig)
        return;
    sig->SetServerAddress(&a);
    const int32_t r1 = sig->SetCallback(this);
    m.DeleteSignalItem(REQ_SIGNAL_RECONNECT, {});
    const int32_t r2 = sig->Connect();
    if (r2 != 0)
        m.Log(3, "MTGSignalManage SignalSocketReconnect error,, ret:" + std::to_string(r1) +
                     ", ret2:" + std::to_string(r2));
    m.Log(1, "MTGSignalManage SignalSocketReconnect end");
}

void MTGSignalCallback::OnMessageChannelOpened()
{
    m.Log(1, "MTGSignalManage OnMessageChannelOpened");
    m.CancelTasks(TASK_MESSAGE_RECONNECT);
    channelOpen = true;
    m.DeleteSignalItem(REQ_MESSAGE_RECONNECT, {});
    const bool reconnect = messageRetry.load() > 0;
    messageRetry = 0;
    m.Log(1, std::string("MTGSignalManage OnMessageChannelOpened, isReconnect:") + (reconnect ? "1" : "0"));
    if (auto* s = m.sink())
        s->OnMessageChannelOpened();
}

void MTGSignalCallback::OnMessageChannelClosed(bool requested)
{
    m.Log(1, "MTGSignalManage OnMessageChannelClosed");
    channelOpen = false;
    if (requested || m.IsLeaving()) {
        m.CancelTasks(TASK_SIGNAL_RECONNECT | TASK_MESSAGE_RECONNECT);
        if (auto* s = m.sink())
            s->OnMessageChannelClosed(requested);
        return;
    }
    const uint64_t now = MonotonicMs();
    if (messageRetry.load() <= 0) {
        messageRetry = 1;
        ScheduleReconnect(REQ_MESSAGE_RECONNECT, TASK_MESSAGE_RECONNECT, &MTGSignalCallback::MessageSocketReconnect,
                          now, 1500);
        m.Log(1, "MTGSignalManage MessageSocketReconnect try first");
    } else if (m.RequestCount(REQ_MESSAGE_RECONNECT) == 0) {
        ScheduleReconnect(REQ_MESSAGE_RECONNECT, TASK_MESSAGE_RECONNECT, &MTGSignalCallback::MessageSocketReconnect,
                          now, 5000);
        m.Log(1, "MTGSignalManage MessageSocketReconnect try again");
    }
}

void MTGSignalCallback::MessageSocketReconnect(const std::string& id)
{
    m.Log(1, "MTGSignalManage MessageSocketReconnect begin");
    if (m.IsLeaving()) {
        m.Log(1, "MTGSignalManage MessageSocketReconnect is leaving,no need to reconnect");
        return;
    }
    if (id.empty() || !m.HasExecutedResp(REQ_MESSAGE_RECONNECT, id)) {
        m.Log(1, "MTGSignalManage MessageSocketReconnect reconnect is invalid");
        return;
    }
    const wsocket_url_param a = m.BuildAddress(m.MessageUrl(), 6);
    m.DeleteSignalItem(REQ_MESSAGE_RECONNECT, {});
    const int32_t r = m.signaling() ? m.signaling()->OpenMessageChannel(&a) : -1;
    const std::string tail = m.CurrentGid() + ", wsocket_url_param.url:" + a.url;
    if (r != 0)
        m.Log(3, "MTGSignalManage MessageSocketReconnect, failed to open message channel, global_meeting_id:" + tail);
    else
        m.Log(1, "MTGSignalManage MessageSocketReconnect, global_meeting_id:" + tail);
    m.Log(1, "MTGSignalManage MessageSocketReconnect end");
}

void MTGSignalCallback::OnHeartbeatPingRequest()
{
    if (m.IsLeaving()) {
        m.Log(1, "MTGSignalManage OnHeartbeatPingRequest has left meeting");
        return;
    }
    int level = -1;
    if (auto* s = m.sink())
        s->OnGetNetLevelStatus(level);
    HeartbeatAnswer a;
    m.StampSender(a, m.NewRequestId(WallNowMs()));
    a.net_level = level;
    const stNetStats st = m.NetStats();
    static constexpr int kOrder[6] = {0, 2, 3, 4, 5, 1};
    for (int i = 0; i < 6; ++i)
        a.stats[i] = st.values[kOrder[i]];
    if (m.signaling())
        m.signaling()->SendHeartbeatAnswer(&a);
}

void MTGSignalCallback::OnHeartbeatPong(SigResponse* pong)
{
    if (!pong || m.IsLeaving() || pong->global_meeting_id != m.CurrentGid()) {
        m.Log(1, "MTGSignalManage OnHeartbeatPong,  no need to execute");
        return;
    }
    if (pong->result_code != "0" && !pong->result_code.empty())
        m.Log(1, "MTGSignalManage OnHeartbeatPong, meeting over or customer had left meeting");
}

void MTGSignalCallback::OpenMessageChannel(const char* who)
{
    const std::string url = m.MessageUrl();
    const wsocket_url_param a = m.BuildAddress(url, 6);
    const std::string tail = m.CurrentGid() + ", wsocket_url_param.url:" + url;
    if (!m.IsAcceptableChannelUrl(url)) {
        m.Log(3, std::string("MTGSignalManage ") + who + ", refused message channel address, global_meeting_id:" + tail);
        return;
    }
    const int32_t r = m.signaling() ? m.signaling()->OpenMessageChannel(&a) : -1;
    if (r != 0)
        m.Log(3, std::string("MTGSignalManage ") + who + ", failed to open message channel, global_meeting_id:" + tail);
    else
        m.Log(1, std::string("MTGSignalManage ") + who + ", global_meeting_id:" + tail);
}

} // namespace mtgsignal
