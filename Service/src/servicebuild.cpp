#include "servicebuild.h"

#include <Service/serviceevent.h>

namespace servicebuild {

#if defined(KM_WB_V1)

bool PrivateDeploymentOn() { return false; }
bool PublicServerLine(ServerConfig::ServerConfigLine&) { return false; }

#else

bool PrivateDeploymentOn() { return ServerConfig::GetIsPrivateIpAndPort() != 0; }

bool PublicServerLine(ServerConfig::ServerConfigLine& line)
{
    return ServerConfig::GetServerConfigByType(ServerConfig::ServerConfigPublic, line) != 0;
}

#endif

} // namespace servicebuild

#if defined(KM_WB_V1)

// The older form: no annotation kind, no reply held.
unsigned int AccountApi::GuestLogin(const wchar_t* guid, const wchar_t* serviceId, const wchar_t* padding,
                                    Callback callback)
{
    return GuestLoginWith(guid, serviceId, padding, 0, false, callback);
}

#else

unsigned int AccountApi::GuestLogin(const wchar_t* guid, const wchar_t* serviceId, const wchar_t* padding,
                                    int annotate, int, bool hold, Callback callback)
{
    return GuestLoginWith(guid, serviceId, padding, annotate, hold, callback);
}

// The IM group session's messages between the engine's channel and the service.
ServiceEvent::SendSignal& ServiceEvent::OnSend()
{
    static SendSignal signal;
    return signal;
}

ServiceEvent::MessageSignal& ServiceEvent::OnMessage()
{
    static MessageSignal signal;
    return signal;
}

#endif
