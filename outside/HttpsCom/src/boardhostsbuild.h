#pragma once

// The board-service addresses the two builds' basis libraries know of beyond
// the server table: the private deployment's (the older basis has none).
// Defined in boardhostsbuild.cpp, the one place here that knows the build.

#include <string>
#include <vector>

namespace httpscom {

std::vector<std::wstring> PrivateDeploymentAddresses();

} // namespace httpscom
