#pragma once

// Usage-tracking reports: a sink that logs the results of requests sent
// with it. The library itself sends none.

#include <HttpsCom/httpsrequest.h>
#include <Service/serviceexport.h>

namespace Aux::EventTracking {

SERVICE_API void Init();
SERVICE_API void DoExit();
// The reporter while one exists (requests name it as their sink), else null.
SERVICE_API Util::HttpsRequest::IHttpsRequestSink* GetSink();

} // namespace Aux::EventTracking
