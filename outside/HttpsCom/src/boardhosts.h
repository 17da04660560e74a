#pragma once

// Where the whiteboard stack's outside libraries may send a request.

#include <string>

namespace httpscom {

// True for the host of a configured board-service address (public or private
// deployment): such requests are served by the local cloud.
bool IsBoardServiceHost(const std::string& host);
// "localhost", 127.0.0.0/8 or ::1.
bool IsLoopbackHost(const std::string& host);
// The URL to fetch: board-service hosts point at the local cloud (toCloud
// set); https anywhere else; plain http only to loopback. Empty when refused.
std::string ResolveUrl(const std::string& url, bool& toCloud);
// For a transfer to the cloud (toCloud): a remote cloud's certificate is
// checked by its fingerprint or CA file from the settings. `curl` is a CURL*.
void ApplyCloudTls(void* curl);
// An http(s) URL of a configured board-service host or of loopback.
bool IsConfiguredOrLocal(const std::string& url);

} // namespace httpscom
