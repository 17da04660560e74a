#include "requestrecords.h"

#include "mtgsignalmanage.h"

#include <cstring>

namespace mtgsignal {

namespace {

template <size_t N>
void Terminate(char (&text)[N])
{
    text[N - 1] = '\0';
}

} // namespace

bool IsChatAppDevice(int32_t deviceType)
{
    return deviceType == 30 || deviceType == 50;
}

MTGRequestParam StoredRequest(const MTGRequestParam& request)
{
    MTGRequestParam r = request;
    Terminate(r.meeting_id);
    Terminate(r.meeting_password);
    Terminate(r.nick_name);
    Terminate(r.app_version_code);
    Terminate(r.app_version_name);
    Terminate(r.device_msg);
    Terminate(r.token);
    Terminate(r.title);
    return r;
}

MeetingInfoReqParams MeetingLookupRequest(const MTGRequestParam& r)
{
    MeetingInfoReqParams p;
    std::memset(&p, 0, sizeof(p));
    p.customer_id = r.customer_id;
    CopyText(p.device_id, r.device_id);
    p.device_type = r.device_type;
    CopyText(p.meeting_id, Text(r.meeting_id));
    CopyText(p.meeting_password, Text(r.meeting_password));
    if (IsChatAppDevice(r.device_type)) {
        CopyText(p.title, Text(r.title));
        CopyText(p.product_code, "kochat");
    }
    p.company_id = r.company_id;
    p.join_type = r.join_type;
    p.customer_right_id = r.customer_right_id;
    p.customer_right_type = r.customer_right_type;
    CopyText(p.nick_name, Text(r.nick_name));
    p.meeting_type = r.meeting_type;
    p.launch_type = r.launch_type;
    p.appoint_id = r.appoint_id;
    p.call_type = r.call_type;
    p.use_meeting_minutes = r.use_meeting_minutes;
    p.subscriber_id = r.subscriber_id;
    p.meeting_scope = r.meeting_scope;
    CopyText(p.app_version_code, Text(r.app_version_code));
    CopyText(p.app_version_name, Text(r.app_version_name));
    CopyText(p.device_msg, Text(r.device_msg));
    CopyText(p.token, Text(r.token));
    p.reserved6 = 1;
    p.custom_id = r.custom_id;
    return p;
}

} // namespace mtgsignal
