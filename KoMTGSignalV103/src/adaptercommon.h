#pragma once
// Small conversions used by several of the adapter's files.

#include "KoMTGSignalV103/IMTGSignal.h"
#include "KoMeetingApi/KoMeetingApi.h"
#include "KoSignaling/KoSignaling.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace mtgsignal {

inline std::string str(int64_t v)
{
    return std::to_string(v);
}

// A web API error as the caller's status reports it: a transport failure
// becomes the general failure 100001.
inline int32_t reported(int error)
{
    return error == MEETINGAPI_ERR_GENERAL ? 100001 : error;
}

// The leading decimal number of a result code ("100034" -> 100034); 0 when
// it has none.
inline int32_t codeNumber(const std::string& code)
{
    return static_cast<int32_t>(std::strtol(code.c_str(), nullptr, 10));
}

inline CCustomerInfo customerOf(int64_t id, const std::string& device, int32_t type)
{
    CCustomerInfo out;
    out.customer_id = static_cast<int32_t>(id);
    out.device_id = device;
    out.device_type = type;
    return out;
}

inline CCustomerInfo customerOf(const SigCustomer& c)
{
    return customerOf(c.customer_id, c.device_id, c.device_type);
}

} // namespace mtgsignal
