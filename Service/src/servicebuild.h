#pragma once

// What the service library's two builds do differently. The older library
// knows no private deployment, keeps no guest-login reply and relays no IM
// group session; its exports differ accordingly, so the forms below are
// defined in servicebuild.cpp for the build that has them, the one place
// that knows the build. Every other source is one program for both.

#include <Common/serverconfig.h>
#include <Service/accountapi.h>

namespace servicebuild {

// A private deployment's addresses are in use (the older library: never).
bool PrivateDeploymentOn();
// The public service's line of the server table (the older library has
// none to give).
bool PublicServerLine(ServerConfig::ServerConfigLine& line);

} // namespace servicebuild

namespace AccountApi {

// The guest login behind both builds' exported forms.
unsigned int GuestLoginWith(const wchar_t* guid, const wchar_t* serviceId, const wchar_t* padding, int annotate,
                            bool hold, Callback callback);

} // namespace AccountApi
