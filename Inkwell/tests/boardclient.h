#pragma once
// A board participant's connections to the local cloud, as the window
// library makes them: the board websocket logged in with a guest token, the
// IM signature of a token, the IM tunnel's login and group. Shared by the
// channel tests and the two-process test host; no test framework here.

#include <Common/threadpool.h>
#include <Service/serviceevent.h>
#include <TIMTunnel/TIMTunnel.h>

#include <atomic>

#include <chrono>
#include <string>
#include <thread>

namespace boardclient {

// Runs this thread's task until pred holds; false when the real-time limit
// passes first.
template <typename Pred>
bool Pump(Pred pred, int limitMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        int busy = 0;
        ThreadPoolV4::DispatchInternal(&busy);
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The window library's part in IM-channel mode: the group session's results
// and messages become the service signals.
class GroupRelay final : public Util::VelmoraIMSession::VelmoraIMJoinSink {
public:
    std::atomic<int> joined{-1};
    void OnJoinGroup(bool ok, const char*) override { joined = ok ? 1 : 0; }
    void OnRejoinGroup(bool, const char*) override {}
    void OnSendResult(const char* mid, const char* api, const char* group, const char* guid, int code,
                      const char* desc, const char* message) override
    {
        ServiceEvent::OnSend()(mid, api, group, guid, code, desc, message);
    }
    void OnGroupMessage(const char*, const char*, const char* group, const char*, const char* sender, int64_t,
                        const char* message) override
    {
        ServiceEvent::OnMessage()("", "", "", group, sender, 0, message);
    }
    void OnDisconnect(bool) override {}
};

// Sets the session values of `user` (ids, room "room-1") and logs the
// websocket library in with a board token the cloud knows for that user.
// Then leads the room as the meeting client would (LeadRoom).
bool ConnectBoard(int port, const std::string& user, const std::string& token);
// Starts the board of "room-1" for the token's user on a socket of its own,
// unless it runs: the first start of a room of no meeting, by a signed-in
// account's board login, makes its user the room's owner and holder; a
// later user's start is refused and changes nothing.
void LeadRoom(int port, const std::string& token);
// The IM signature the cloud hands out for a board token.
std::string ImSignature(int port, const std::string& token);
// Logs the IM tunnel in and joins "room-1".
bool LogInIm(const std::string& user, const std::string& signature);

} // namespace boardclient
