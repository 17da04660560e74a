// libFuzzer entry: any bytes as the parameter of a meeting, participant or
// attendee-update broadcast.
#include "broadcastinput.h"

#include "mtgsignalmanage.h"

#include <cstddef>
#include <cstdint>

namespace {

// Sink for the fuzz target: its callbacks drop what they are given, so a run spends its time in
// the adapter's own handling of the parameter. The override on each method lets the compiler
// report a signature that no longer matches the interface.
class NullSink final : public IMTGSignalCallback {
public:
    void OnRequestMeeting(MTGInfo*) override {}
    void OnJoinedMeeting(JoinedMTGResponse*) override {}
    void OnStatus(int32_t, int32_t, int32_t) override {}
    void OnMeetingOnGoing(const char*, const char*) override {}
    void OnJoinedMTGBroadcast(JoinedMTGBroadcast*) override {}
    void OnLeaveMTGResponse(RespParam*) override {}
    void OnLeftMTGBroadcast(LeftMTGBroadcast*) override {}
    void OnMeetingPrivilegeManageResponse(PrivilegeResponse*) override {}
    void OnMeetingPrivilegeManageBroadcast(MeetingPrivilegeBroadcast*) override {}
    void OnCustomerPrivilegeManageResponse(CustomerPrivilegeResponse*, CCustomerInfo*) override {}
    void OnCustomerPrivilegeManageBroadcast(CustomerPrivilegeBroadcast*, CCustomerInfo*) override {}
    void OnCustomerInfoUpdateResponse(CustomerInfoUpdateResponse*) override {}
    void OnCustomerInfoUpdateBroadcast(CustomerInfoUpdateBroadcast*, CCustomerInfo*) override {}
    void OnCustomerPrivilegeApply(CustPrivilegeApply*) override {}
    void OnCustomerPrivilegeApplyResponse(PrivilegeResponse*, CCustomerInfo*) override {}
    void OnCustomerPrivilegeApplyBroadcast(PrivilegeBroadcast*, CCustomerInfo*) override {}
    void OnCustomerMessageResponse(MessageResponse*) override {}
    void OnCustomerMessageBroadcast(MTGCustomerMessageBroadcast*) override {}
    void OnGetSysConfig(MTGSysConfig*) override {}
    void OnSignalGetUserInfo(MTGUserInfo*) override {}
    void OnModifyNickname(bool) override {}
    void OnWriter(int32_t, const char*) override {}
    // Returns 0 and leaves the reference unwritten, so a caller that reads its variable afterwards
    // finds the value it held before the call.
    int32_t OnGetNetLevelStatus(int&) override { return 0; }
    void OnGetContactsInfo(MTGContactsInfo*) override {}
    void OnMessageChannelOpened() override {}
    void OnMessageChannelClosed(bool) override {}
    void OnAddMeetingAppointment(int32_t) override {}
    void OnGetMeetingAppointment(MTGAppointmentsInfo*) override {}
    void OnUpdateMeetingAppointment(int32_t, int32_t) override {}
    void OnDeleteMeetingAppointment(int32_t, bool) override {}
    void OnGetMeetingHistoryInfo(MTGHistoryInfo*) override {}
    void OnDownloadMeetingNotes(bool) override {}
    void OnGetShortUrl(MTGShortUrl*) override {}
    void OnSetMeetingCompanyName(char*) override {}
    void OnSetMeetingRoomName(char*) override {}
    void OnSetMaingGlobalMeetingId(char*) override {}
    void OnSetMainMeetingId(char*) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static because the adapter is handed this address once and goes on being used in later runs;
    // a local sink would be gone after the first input.
    static NullSink sink;
    // Built on the first input and reused for the later ones, which saves the construction on each
    // run. State that one input leaves in the adapter is therefore still there for the next, apart
    // from the meeting state and meeting id that FeedBroadcast sets again. To reproduce a finding
    // may take more than its last input.
    static mtgsignal::MTGSignalManage* adapter = [] {
        auto* m = new mtgsignal::MTGSignalManage();
        m->SetCallback(&sink);
        return m;
    }();
    adaptertest::FeedBroadcast(*adapter, data, size);
    // libFuzzer takes 0 as the normal result.
    return 0;
}
