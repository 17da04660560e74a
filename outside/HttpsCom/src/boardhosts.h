#pragma once

#include <string>

namespace httpscom {

// True for the host of a configured board-service address (public or private
// deployment): such requests are served by the local cloud.
bool IsBoardServiceHost(const std::string& host);

} // namespace httpscom
