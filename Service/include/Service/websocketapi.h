#pragma once

// The whiteboard's websocket session: login, relogin after a loss, logout,
// pings, pulls of missed board messages, automatic reconnection. Outcomes are
// raised as ServiceEvent::LoginResult / LogoutResult.

#include <Service/serviceexport.h>

namespace WebsocketApi {

// LoginResult codes.
constexpr int kLoginOk = 0;
constexpr int kLoginNetDown = 20000000;      // also: a login refused with another code
constexpr int kLoginTimeout = 20000001;
constexpr int kReloginOk = 30000001;
constexpr int kReloginFailed = 30000002;
constexpr int kReloginTimeout = 30000003;

SERVICE_API int Restart();
SERVICE_API int Login(const int& is_force);
SERVICE_API int Logout();
SERVICE_API void DoExit();

} // namespace WebsocketApi
