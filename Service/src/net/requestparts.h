#pragma once

// Pieces of the board service's HTTPS requests shared by the network and
// upload modules.

#include <HttpsCom/httpsrequest.h>

#include <string>

namespace ServiceNet {

// The public API's host name (from the public server line), for the "Host"
// header of a private deployment.
std::string PublicApiHost();
// Sets that "Host" header when the client talks to a private deployment.
void AddDeploymentHost(Util::HttpsRequest::ST_HttpsReqInfo& info);
// `text` as one URL path segment: UTF-8, every byte outside A-Z a-z 0-9 - . _ ~
// percent-encoded, and "." / ".." encoded too, so the segment never changes
// the request's target.
std::wstring EncodePathSegment(const std::wstring& text);

} // namespace ServiceNet
