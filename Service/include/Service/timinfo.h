#pragma once

// The IM account's login data (account type, application id, user id,
// signature), fetched from the board service with the user's token.
// ServiceEvent::TIMInfoGet is raised when a fetch succeeded; failures are
// retried every 500 ms, except a refusal of the token: nothing is asked
// with that token again until the next Update (another token is asked for
// at the next retry tick).

#include <Service/serviceexport.h>
#include <platform/cstring.h>

namespace Aux::TIMInfo {

// Fetches unless a fetch is in flight. The retry timer runs on the task of
// the first caller, which must run a task loop.
SERVICE_API void Update();
SERVICE_API CString GetAccountType();
SERVICE_API CString GetAppID();
SERVICE_API CString GetUserID();
SERVICE_API CString GetUserSign();
// The service's code when it refused the token (a 401 answer), 0 otherwise.
SERVICE_API int GetRefusal();
SERVICE_API void DoExit();

} // namespace Aux::TIMInfo
