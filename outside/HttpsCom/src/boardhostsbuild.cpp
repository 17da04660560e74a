/*
 * Returns the private deployment's HTTP, WSS and CDN addresses, read from ServerConfig at each
 * call, or an empty list when KM_WB_V1 is defined.
 */
#include "boardhostsbuild.h"

#include <Common/serverconfig.h>

namespace httpscom {

#if defined(KM_WB_V1)

std::vector<std::wstring> PrivateDeploymentAddresses() { return {}; }

#else

std::vector<std::wstring> PrivateDeploymentAddresses()
{
    return {ServerConfig::GetPrivateHttpIpAndPort().GetString(), ServerConfig::GetPrivateWssIpAndPort().GetString(),
            ServerConfig::GetPrivateCdnIpAndPort().GetString()};
}

#endif

} // namespace httpscom
