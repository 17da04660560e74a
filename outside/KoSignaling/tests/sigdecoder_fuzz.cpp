// libFuzzer entry: any bytes as one signalling message of the cloud.
#include "sigdecoder.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Feeds arbitrary bytes to DecodeServerMessage and reads a little of each decoded structure, so
// that a bad pointer or damaged member shows up as a crash or sanitizer report.
// LLVMFuzzerTestOneInput wraps the input in a string and passes it with a new NullSink. The
// decoder calls the matching override, and those that receive a structure add a member's size to a
// running total.
class NullSink final : public IKoSignalingCallback {
public:
    void OnConnected() override {}
    void OnDisconnected(bool) override {}
    void OnMessageChannelOpened() override {}
    void OnMessageChannelClosed(bool) override {}
    void OnJoinMeetingResponse(SigJoinMeetingResponse* r) override { touch(r->participants.size()); }
    void OnJoinMeetingBroadcast(SigJoinMeetingBroadcast* b) override { touch(b->participant.userName.size()); }
    void OnServerNotice(SigNotice* n) override { touch(n->text.size()); }
    void OnLeaveMeetingResponse(SigResponse* r) override { touch(r->result_code.size()); }
    void OnLeaveMeetingBroadcast(SigLeaveMeetingBroadcast* b) override { touch(b->device_id.size()); }
    void OnMeetingPrivilegeManageResponse(SigResponse* r) override { touch(r->request_id.size()); }
    void OnMeetingPrivilegeManageBroadcast(SigMeetingPrivilegeBroadcast* b) override { touch(b->meeting_event.size()); }
    void OnCustomerPrivilegeManageResponse(SigResponse* r) override { touch(r->request_id.size()); }
    void OnCustomerPrivilegeManageBroadcast(SigCustomerPrivilegeBroadcast* b) override { touch(b->customer_event.size()); }
    void OnCustomerInfoUpdateResponse(SigCustomerInfoUpdateResponse* r) override { touch(r->share_code.size()); }
    void OnCustomerInfoUpdateBroadcast(SigCustomerInfoUpdateBroadcast* b) override { touch(b->share_list.size()); }
    void OnCustomerPrivilegeApply(SigCustomerPrivilegeApply* a) override { touch(a->meeting_event.size()); }
    void OnCustomerPrivilegeApplyResponse(SigCustomerPrivilegeApplyResponse* r) override { touch(r->result_code.size()); }
    void OnCustomerPrivilegeApplyBroadcast(SigCustomerPrivilegeApplyBroadcast* b) override { touch(b->meeting_event.size()); }
    void OnCustomerMessageResponse(SigCustomerMessageResponse* r) override { touch(r->message_id.size()); }
    void OnCustomerMessageBroadcast(SigCustomerMessageBroadcast* b) override { touch(b->items.size()); }
    void OnDiscussPrivilegeApply(SigDiscussPrivilegeApply* a) override { touch(a->req_uuid.size()); }
    void OnDiscussPrivilegeApplyResponse(SigResponse* r) override { touch(r->result_code.size()); }
    void OnDiscussPrivilegeApplyBroadcast(SigDiscussPrivilegeApplyBroadcast* b) override { touch(b->req_uuid.size()); }
    void OnHeartbeatPingRequest() override {}
    void OnHeartbeatPong(SigResponse* r) override { touch(r->request_id.size()); }
    // The cast may wrap for a negative code, which is well defined for size_t: a text of 3 bytes
    // with code -1 adds 2.
    void OnServerEvent(SigNotice* n, int32_t code) override { touch(n->text.size() + static_cast<size_t>(code)); }

    // Only collects the sizes; no result is checked against it.
    size_t total = 0;

private:
    void touch(size_t n) { total += n; }
};

} // namespace

// The length is passed along with the pointer, so zero bytes inside the input reach the decoder
// instead of cutting it short.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A new sink for each input keeps runs independent, so a failing input can be replayed alone.
    NullSink sink;
    kosignaling::DecodeServerMessage(std::string(reinterpret_cast<const char*>(data), size), sink);
    // Returned whether or not the message was understood, since rejecting malformed input is a
    // normal outcome.
    return 0;
}
