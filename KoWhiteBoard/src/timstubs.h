#pragma once

// The IM channel of a session. CTIMEngineStub logs in to the IM service
// with the service library's login information, joins the room's group (a
// request made before the login waits up to 30 s), follows reconnects,
// signature expiry and kick-out and reports the channel to the network
// monitor. CVelmoraIMStub turns the group session's callbacks into the
// library's IM event channels.
//
// The tunnel calls back on its own threads; CTIMEngineStub hands every
// callback to the thread that made it (the GUI thread), so its state is
// touched on one thread only.

#include <Common/threadpool.h>
#include <Service/netmon.h>
#include <TIMTunnel/TIMTunnel.h>
#include <platform/cstring.h>

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace kowb {
constexpr long WB_E_IM_SEND_FAILED = static_cast<long>(static_cast<int32_t>(0xE0660067u));
constexpr long WB_E_IM_ALREADY_IN_GROUP = static_cast<long>(static_cast<int32_t>(0xE066006Bu));
// Join results of the IM event channel: joined, failed, waited too long.
constexpr int IM_JOIN_OK = 0;
constexpr int IM_JOIN_FAILED = 1;
constexpr int IM_JOIN_TIMEOUT = 2;
} // namespace kowb

class CTIMEngineStub : public CTIMNetControl,
                       public Util::TIMLogin::ILoginSink,
                       public Util::TIMSession::IMessageSink {
public:
    static CTIMEngineStub* GetInstance();
    // Makes the instance (releasing one there was) with what a kick-out does
    // on the GUI thread; empty: end the session (notice 3), as GetInstance's.
    static CTIMEngineStub* MakeInstance(std::function<void()> onKickout);
    static void ReleaseInstance();

    long JoinGroup(const CString& groupId);
    CString GetGroupId();
    void QuitGroup();
    void Logout();
    Util::TIMSession::MessagePtr CreateMessage();
    long SendMessage(Util::TIMSession::MessagePtr message);
    void ResendMessage(int id);
    static bool CheckTextLength(const CString& text);
    int CheckLength(Util::TIMSession::MessagePtr message);
    bool Reconnect();
    CString GetUserId();

    bool IsLoggedIn() const { return m_loggedIn != 0; }
    CString PendingGroupId() const { return m_pendingGroup; }
    size_t OutstandingMessages() const { return m_outstanding.size(); }

    // CTIMNetControl: the monitor's reconnect request is not acted on.
    void ReConnect() override {}

    // Tunnel callbacks (any thread).
    void OnLogin(bool ok, const wchar_t* reason) override;
    void OnReconnect(bool ok, const wchar_t* reason) override;
    void OnRelogin(bool ok, const wchar_t* reason) override;
    void OnDisconnected(int code, const wchar_t* reason) override;
    void OnConnected() override {}
    void OnUserSigExpired() override;
    void OnKickout() override;
    void OnJoinResult(bool ok, const wchar_t* groupId) override;
    void OnNetworkWeak(bool lossy) override;
    void OnNewMessage(Util::TIMSession::MessagePtr) override {}
    void OnReply(int id, Util::TIMSession::MessagePtr message, int code) override;

private:
    explicit CTIMEngineStub(std::function<void()> onKickout);
    ~CTIMEngineStub() override;
    const std::function<void()> m_onKickout;

    void Here(std::function<void()> fn);
    void OnTimInfo();
    void DoLogin();
    void HandleLogin(bool ok, const std::wstring& reason);
    void HandleJoinResult(bool ok);
    void OnJoinCacheTimeout();
    static void Report(int code);

    QObject m_context; // queued calls of the tunnel's threads end here
    int m_loggedIn = 0;
    int m_joinPending = 0;
    int m_reloginPending = 0;
    bool m_loginSinkAdded = false;
    bool m_msgSinkAdded = false;
    CString m_pendingGroup;
    ThreadPoolV4::CTaskTimerHelper m_loginRetry;
    ThreadPoolV4::CTaskTimerHelper m_joinCache;
    ThreadPoolV4::CTaskTimerHelper m_sendFailure;
    std::map<int, Util::TIMSession::MessagePtr> m_outstanding;
    std::map<int, bool> m_failedResends;
};

class CVelmoraIMStub : public Util::VelmoraIMSession::VelmoraIMJoinSink {
public:
    static CVelmoraIMStub* GetInstance();
    static void ReleaseInstance();

    void OnJoinGroup(bool ok, const char* groupId) override;
    void OnRejoinGroup(bool ok, const char* groupId) override;
    void OnSendResult(const char* mid, const char* api, const char* group_id, const char* group_uid, int code,
                      const char* desc, const char* message) override;
    void OnGroupMessage(const char* mid, const char* api, const char* group_id, const char* group_uid,
                        const char* sender, int64_t time, const char* message) override;
    void OnDisconnect(bool byUser) override;

private:
    CVelmoraIMStub() = default;
    ~CVelmoraIMStub() override;
};
