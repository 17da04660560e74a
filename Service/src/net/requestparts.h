#pragma once

// Pieces of the board service's HTTPS requests shared by the network and
// upload modules.

#include <string>

namespace ServiceNet {

// The public API's host name (from the public server line), for the "Host"
// header of a private deployment.
std::string PublicApiHost();
// `text` as one URL path segment: UTF-8, every byte outside A-Z a-z 0-9 - . _ ~
// percent-encoded, and "." / ".." encoded too, so the segment never changes
// the request's target.
std::wstring EncodePathSegment(const std::wstring& text);

} // namespace ServiceNet
