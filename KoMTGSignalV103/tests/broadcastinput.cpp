/*
 * Turns one byte string into one call on the adapter, so that a test and a fuzz target can share
 * the same mapping. The first byte modulo 4 chooses among three broadcast handlers and a pair of
 * text checks, and the byte divided by 4 chooses the event code. With 37, 37 % 4 = 1 takes the
 * participant handler and 37 / 4 = 9, 9 % 6 = 3 takes "020500".
 */
#include "broadcastinput.h"

#include "mtgsignalcallback.h"
#include "mtgsignalmanage.h"

#include <string>

namespace adaptertest {
namespace {

constexpr const char* kMeetingEvents[] = {"011001", "011100", "011101", "010300", "010301",
                                          "010302", "010303", "010102", "010700", "010100"};
constexpr const char* kCustomerEvents[] = {"020100", "020101", "020102", "020500", "020401", "021000"};
constexpr const char* kInfoEvents[] = {"030501", "030701", "030721", "030500", "030800"};

template <size_t N>
const char* pick(const char* const (&table)[N], uint8_t b)
{
    // The modulo keeps the index inside tables of any length.
    return table[b % N];
}

} // namespace

void FeedBroadcast(mtgsignal::MTGSignalManage& adapter, const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const uint8_t selector = data[0];
    // Copies the rest, which may hold zero bytes; one input byte gives an empty parameter.
    const std::string params(reinterpret_cast<const char*>(data + 1), size - 1);
    // Set on each call, since an earlier event may have ended the meeting.
    adapter.SetState(mtgsignal::STATE_IN_MEETING);
    adapter.SetCurrentGid("g-fuzz");
    mtgsignal::MTGSignalCallback* cb = adapter.callbackObject();
    mtgsignal::MTGSignalCallback local(adapter);
    if (!cb)
        cb = &local;
    switch (selector % 4) {
    case 0: {
        SigMeetingPrivilegeBroadcast bc;
        bc.global_meeting_id = "g-fuzz";
        bc.customer_id = 5;
        bc.meeting_event = pick(kMeetingEvents, selector / 4);
        bc.meeting_event_param = params;
        cb->OnMeetingPrivilegeManageBroadcast(&bc);
        break;
    }
    case 1: {
        SigCustomerPrivilegeBroadcast bc;
        bc.global_meeting_id = "g-fuzz";
        bc.customer_event = pick(kCustomerEvents, selector / 4);
        bc.customer_event_param = params;
        cb->OnCustomerPrivilegeManageBroadcast(&bc);
        break;
    }
    case 2: {
        SigCustomerInfoUpdateBroadcast bc;
        bc.global_meeting_id = "g-fuzz";
        bc.customer_info_event = pick(kInfoEvents, selector / 4);
        bc.customer_info_event_param = params;
        cb->OnCustomerInfoUpdateBroadcast(&bc);
        break;
    }
    default:
        mtgsignal::RedactedParams(pick(kMeetingEvents, selector / 4), params);
        adapter.IsAcceptableChannelUrl(params);
        break;
    }
}

} // namespace adaptertest
