#pragma once

#include <platform/cstring.h>

#include <string>

namespace AccountApi {

// The guest-login body, which is also the signed text.
std::wstring GuestBody(const CString& guid, const CString& serviceId);

} // namespace AccountApi
