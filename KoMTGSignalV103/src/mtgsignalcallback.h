#pragma once
// MTGSignalCallback: the adapter's side of the signalling library's callbacks.
//   mtgsignalcallback.cpp          connection, reconnection, heartbeat
//   mtgsignalcallback_meeting.cpp  join answer and meeting broadcasts
//   mtgsignalcallback_updates.cpp  attendee updates, applications, messages

#include "KoMTGSignalV103/IMTGSignal.h"
#include "KoSignaling/KoSignaling.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace mtgsignal {

class MTGSignalManage;

class MTGSignalCallback final : public IKoSignalingCallback {
public:
    explicit MTGSignalCallback(MTGSignalManage& manage) : m(manage) {}

    void OnConnected() override;
    void OnDisconnected(bool requested) override;
    void OnMessageChannelOpened() override;
    void OnMessageChannelClosed(bool requested) override;
    void OnJoinMeetingResponse(SigJoinMeetingResponse* resp) override;
    void OnJoinMeetingBroadcast(SigJoinMeetingBroadcast* bc) override;
    void OnServerNotice(SigNotice*) override {}
    void OnLeaveMeetingResponse(SigResponse* resp) override;
    void OnLeaveMeetingBroadcast(SigLeaveMeetingBroadcast* bc) override;
    void OnMeetingPrivilegeManageResponse(SigResponse* resp) override;
    void OnMeetingPrivilegeManageBroadcast(SigMeetingPrivilegeBroadcast* bc) override;
    void OnCustomerPrivilegeManageResponse(SigResponse* resp) override;
    void OnCustomerPrivilegeManageBroadcast(SigCustomerPrivilegeBroadcast* bc) override;
    void OnCustomerInfoUpdateResponse(SigCustomerInfoUpdateResponse* resp) override;
    void OnCustomerInfoUpdateBroadcast(SigCustomerInfoUpdateBroadcast* bc) override;
    void OnCustomerPrivilegeApply(SigCustomerPrivilegeApply* apply) override;
    void OnCustomerPrivilegeApplyResponse(SigCustomerPrivilegeApplyResponse* resp) override;
    void OnCustomerPrivilegeApplyBroadcast(SigCustomerPrivilegeApplyBroadcast* bc) override;
    void OnCustomerMessageResponse(SigCustomerMessageResponse* resp) override;
    void OnCustomerMessageBroadcast(SigCustomerMessageBroadcast* bc) override;
    void OnDiscussPrivilegeApply(SigDiscussPrivilegeApply* apply) override;
    void OnDiscussPrivilegeApplyResponse(SigResponse* resp) override;
    void OnDiscussPrivilegeApplyBroadcast(SigDiscussPrivilegeApplyBroadcast* bc) override;
    void OnHeartbeatPingRequest() override;
    void OnHeartbeatPong(SigResponse* pong) override;
    void OnServerEvent(SigNotice*, int32_t) override {}

    // Reconnection counters, reset by a successful join.
    std::atomic<int32_t> signalRetry{0};
    std::atomic<int32_t> messageRetry{0};
    std::atomic<uint64_t> firstLossMs{0}; // monotonic
    std::atomic<bool> channelOpen{false};

    void TryReJoinMeeting();
    void OpenMessageChannel(const char* who);

    void Drop(const char* name);
    void ApplyAnswer(const char* name, const std::string& gid, const std::string& requestId,
                     const std::string& resultCode, const std::string& resultDetail,
                     std::initializer_list<int32_t> kinds, CCustomerInfo replier);

private:
    // Books a reconnection attempt of request kind `kind`, its id the time
    // `now` (monotonic ms), and runs `attempt` as delayed task `task` after
    // `delayMs`.
    void ScheduleReconnect(int32_t kind, int32_t task, void (MTGSignalCallback::*attempt)(const std::string&),
                           uint64_t now, int32_t delayMs);
    void SignalSocketReconnect(const std::string& id);
    void MessageSocketReconnect(const std::string& id);
    bool DropUnlessCurrent(const char* name, const std::string& gid, bool allowLeaving = false);

    MTGSignalManage& m;
};

} // namespace mtgsignal
