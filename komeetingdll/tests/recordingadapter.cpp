/*
 * Stores one event request and returns the result the test chose.
 */
#include "recordingadapter.h"

int32_t RecordingAdapter::event(const char* op, const MTGEventReq& r, const CCustomerInfo& t)
{
    events.push_back({op, r.request_id, r.event_code, r.event_params, t, 0});
    return intResult;
}
