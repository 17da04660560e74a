#pragma once
// Page change requests of the client's windows, sent with
// QGlobalData::sigAppUIMsg (parameter 1: continue the waiting join after the
// login).

constexpr int APP_MSG_SHOW_LOGIN = 65540;
constexpr int APP_MSG_LOGIN_PRI_ACCOUNT = 65557;
constexpr int APP_MSG_LOGIN_ENTERPRISE_ACCOUNT = 65558;
constexpr int APP_MSG_LOGIN_INTER_ACCOUNT = 65559;

// The client's own listener message: the room window posts it 500 ms after
// a local recording ended (no payload).
constexpr int WM_RECORD_FINISHED = 2197;
