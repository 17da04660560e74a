#pragma once

// Carries a session from nothing to a joined board room: guest login over
// HTTPS, the websocket login, then "room.join". Every attempt ends in one
// OnLoginFinished(code, request, data); later websocket results (relogin,
// refusal, logout) log in or join again.

#include "boardbuild.h"

#include <Common/lifevalid.h>
#include <Common/xdata/ixdata.h>
#include <HttpsCom/httpsrequest.h>
#include <ZedUdidudOre/zedudidudore.h>
#include <platform/cstring.h>

#include <QObject>

#include <cstdint>
#include <functional>

namespace kowb {
// Results of a login attempt besides the service's own codes.
constexpr int LOGIN_ERR_NOT_STARTED = 10000001;
constexpr int LOGIN_ERR_JOIN_TIMEOUT = 10000002;
constexpr int LOGIN_ERR_REFUSED = 10000004;

// The 32-bit id this library gives a user id text: a UUID's hash (distinct
// UUIDs may collide), a decimal id within 32 bits as its number, 0 for any
// other text (the null UUID's hash).
uint32_t UserIdHash(const CString& userId);
} // namespace kowb

class CLoginDelegate : public QObject, public Util::HttpsRequest::IHttpsRequestSink, public CLifeValidBase {
    Q_OBJECT
public:
    CLoginDelegate();
    ~CLoginDelegate() override;

    void StartLogin(const wchar_t* roomCode, const wchar_t* serviceId, const wchar_t* serviceKey);
    void ConnectEvents();
    void SetRoomCode(const wchar_t* roomCode);
    int SendJoinRoom(const wchar_t* roomCode);

    void OnServiceApiEvent(int code, unsigned type, unsigned requestId, IXData* data);
    void OnWebsocketLoginResult(const int& code);
    void OnJoinReply(IXData* reply, IXData* request);
    void OnJoinTimeout(IXData* request);
    void OnLogoutResult();

    void OnHttpsReqResult(const unsigned int& key, const wchar_t* reqText, const wchar_t* respText,
                          const int& success) override;

    CString LoginRoomCode() const { return m_loginRoomCode; }

    // 0 idle, 1 logging in, 2 joined, 3 stopped: a stopped attempt drops
    // whatever its requests still answer and never joins.
    enum LoginState { kLoginIdle = 0, kLoginRunning = 1, kLoginJoined = 2, kLoginStopped = 3 };
    int LoginState() const { return m_loginState; }
    // Ends a running attempt and leaves the service's signals.
    void StopLogin();

protected:
    // Leaves the service's signals (ConnectEvents joins them again).
    void DisconnectEvents();
    virtual void OnLoginStarted() {}
    virtual void CanForceLogin(bool& allowed) { allowed = false; }
    virtual void OnLoginFinished(int code, IXData* request, IXData* data) = 0;

    const kowb::BoardBuild& m_build = kowb::ThisBoardBuild();

private:
    void ClearLogin();
    // Tells the board the attempt ended with `code`, then forgets it.
    void EndLogin(int code);
    bool Stopped() const { return m_loginState == kLoginStopped; }
    // Service results arrive on library threads; the login goes on here.
    void RunHere(std::function<void()> fn);
    void HandleGuestLogin(int code, IXData* data);
    // The login results of a build with the plain table.
    void OnPlainLoginResult(int code);

    unsigned char m_aliveMark[16];
    int32_t m_aliveValue = 24;
    CString m_loginRoomCode;
    CString m_loginServiceId;
    CString m_loginPadding;
    CCSSinkHelper m_request;
    CString m_savedRoomCode;
    CString m_savedServiceId;
    CString m_savedPadding;
    int32_t m_isAnnotate = 0;
    int32_t m_isPrivate = 0;
    bool m_connected = false;
    int m_loginState = kLoginIdle;
};
