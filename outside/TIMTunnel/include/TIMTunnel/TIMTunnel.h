#pragma once
// TIMTunnel: the meeting's instant-messaging tunnel over the local cloud's IM
// socket. Two sessions share nothing but the cloud:
//  - TIMLogin / TIMSession: one process-wide IM login, one group, message
//    objects with text elements, sent and received through sinks;
//  - VelmoraIMSession: the group session of a room, plain texts under keys
//    of the caller's own.
// Every callback runs on one of the tunnel's own threads (its worker or its
// socket reader), never on the caller's; a sink may call back into the tunnel.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define TIMTUNNEL_API __attribute__((visibility("default")))

namespace Util {

namespace TIMLogin {

// Login callbacks, in this order.
class TIMTUNNEL_API ILoginSink {
public:
    virtual ~ILoginSink() = default;
    // The result of Login; reason is empty on success.
    virtual void OnLogin(bool ok, const wchar_t* reason) = 0;
    // The result of Reconn.
    virtual void OnReconnect(bool ok, const wchar_t* reason) = 0;
    // A login repeated by the tunnel itself (not raised by this tunnel: it
    // logs in again only when asked).
    virtual void OnRelogin(bool ok, const wchar_t* reason) = 0;
    // The socket was lost or closed by the cloud while logged in.
    virtual void OnDisconnected(int code, const wchar_t* reason) = 0;
    // The socket is open again after a loss (before the login answer).
    virtual void OnConnected() = 0;
    virtual void OnUserSigExpired() = 0;
    virtual void OnKickout() = 0;
    // The result of JoinGroup, with the group asked for.
    virtual void OnJoinResult(bool ok, const wchar_t* groupId) = 0;
    virtual void OnNetworkWeak(bool lossy) = 0;
};

TIMTUNNEL_API void AddLoginSink(ILoginSink* sink);
TIMTUNNEL_API void RemLoginSink(ILoginSink* sink);
// true: the login request is under way and OnLogin follows (also when the
// cloud cannot be reached). false: an argument is empty.
TIMTUNNEL_API bool Login(const wchar_t* appId, const wchar_t* accountType, const wchar_t* userId, const wchar_t* userSign);
// true: the join request is sent and OnJoinResult follows. false: not
// logged in, or an empty group.
TIMTUNNEL_API bool JoinGroup(const wchar_t* groupId);
// The current group; empty (never null) when there is none.
TIMTUNNEL_API const wchar_t* GetGroupId();
TIMTUNNEL_API void QuitGroup();
TIMTUNNEL_API void Logout();
// Opens the socket again and repeats the last login; the result comes
// through OnReconnect. false without an earlier login.
TIMTUNNEL_API bool Reconn();
// The logged-in user; empty when logged out.
TIMTUNNEL_API const wchar_t* GetUsrId();

} // namespace TIMLogin

namespace TIMSession {

// The longest message the tunnel carries: the UTF-8 bytes of its texts.
constexpr size_t kMaxTextBytes = 7500;

class TIMTUNNEL_API ITIMMessage {
public:
    enum ElemType { kElemText = 0 };
    enum Attribute {
        kAttrOnlineOnly = 0, // not kept in the receiver's history
        kAttrWhiteboard = 1, // delivered to whiteboard sinks, not to normal ones
    };
    virtual ~ITIMMessage() = default;
    // Unique within the process; the key of the message's reply.
    virtual int GetId() const = 0;
    virtual void SetAttribute(int which, int value) = 0;
    virtual int GetAttribute(int which) const = 0;
    virtual void AddTextElem(const char* utf8) = 0;
    virtual int GetElemCount() const = 0;
    virtual int GetElemType(int index) const = 0;
    // UTF-8; empty for an index out of range.
    virtual std::string GetElemText(int index) const = 0;
    // First identity: the sender's user id (received messages; the local
    // user for sent ones). Second identity: the group.
    virtual std::string GetSender() const = 0;
    virtual std::string GetGroupId() const = 0;
    // Milliseconds since 1970 stamped by the cloud; 0 for unsent messages.
    virtual int64_t GetTime() const = 0;
    // false for a received message whose content could not be read.
    virtual bool IsValid() const = 0;
};
using MessagePtr = std::shared_ptr<ITIMMessage>;

// Message callbacks, in this order.
class TIMTUNNEL_API IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual void OnNewMessage(MessagePtr message) = 0;
    // The send result of a message: 0, or the cloud's (or the tunnel's) code.
    virtual void OnReply(int id, MessagePtr message, int code) = 0;
    // The tunnel carries no images: DownloadImage always reports failure here.
    virtual void OnImageDownloaded(const wchar_t* /*url*/, bool /*ok*/) {}
    virtual void OnHistoryChanged() {}
    virtual void OnSendCancelled(int /*id*/) {}
};

// Error results of SendMessageW.
constexpr long kErrNotLoggedIn = -1;
constexpr long kErrNoGroup = -2;
constexpr long kErrTooLong = -3;
constexpr long kErrBadMessage = -4;
constexpr long kErrSendFailed = -5;

TIMTUNNEL_API void AddWhiteboardMsgSink(IMessageSink* sink);
TIMTUNNEL_API void RemWhiteboardMsgSink(IMessageSink* sink);
TIMTUNNEL_API void AddNormalMsgSink(IMessageSink* sink);
TIMTUNNEL_API void RemNormalMsgSink(IMessageSink* sink);

TIMTUNNEL_API MessagePtr CreateMessage();
// 0: sent to the current group, OnReply follows; negative: nothing sent.
TIMTUNNEL_API long SendMessageW(MessagePtr message);
// 1 when the message's texts fit kMaxTextBytes, else 0 (also for null).
TIMTUNNEL_API int CheckLength(MessagePtr message);
// Received messages kept by the tunnel (not online-only ones): all, oldest
// first; or those of a group after the message `afterId` (empty: from the
// oldest; newestFirst reverses), at most `count` (0: all).
TIMTUNNEL_API std::vector<MessagePtr> GetHistory();
TIMTUNNEL_API std::vector<MessagePtr> GetHistory(const wchar_t* groupId, const wchar_t* afterId, bool newestFirst,
                                                 unsigned count, unsigned reserved);
// GetHistory() and forgets what it returns.
TIMTUNNEL_API std::vector<MessagePtr> TakeHistory();
// The cloud carries no images: always false, and OnImageDownloaded(url, false).
TIMTUNNEL_API bool DownloadImage(const wchar_t* url);
// Forgets an unanswered message: its reply is dropped, sinks get
// OnSendCancelled. false when no such message waits.
TIMTUNNEL_API bool CancelSend(unsigned id);

} // namespace TIMSession

// The public parameters of the group session.
struct AssistPublicParam {
    int isPrivate = 0;
    int appEnv = 0;
};
// Connection options of the group session; zero-filled means the defaults.
struct AssistClientParamV2 {
    int connectTimeoutMs = 0; // 0: 5000
    int reserved[7] = {};
};

namespace VelmoraIMSession {

// Group session callbacks, in this order.
class TIMTUNNEL_API VelmoraIMJoinSink {
public:
    virtual ~VelmoraIMJoinSink() = default;
    virtual void OnJoinGroup(bool ok, const char* groupId) = 0;
    // Not raised: the session joins again only through Connect.
    virtual void OnRejoinGroup(bool ok, const char* groupId) = 0;
    // One per accepted SendMessageW: mid is the caller's key, code 0 or the
    // cloud's code, message the text sent.
    virtual void OnSendResult(const char* mid, const char* api, const char* group_id, const char* group_uid, int code,
                              const char* desc, const char* message) = 0;
    // A message of another member: message id, api (empty), group, group
    // again, sender's user id, cloud time (ms), text.
    virtual void OnGroupMessage(const char* mid, const char* api, const char* group_id, const char* group_uid,
                                const char* sender, int64_t time, const char* message) = 0;
    // byUser: after Disconnect; false: the socket was lost or closed by the cloud.
    virtual void OnDisconnect(bool byUser) = 0;
};

TIMTUNNEL_API void AddLoginSink(VelmoraIMJoinSink* sink);
TIMTUNNEL_API void RemLoginSink(VelmoraIMJoinSink* sink);
// The room's group: the user, the group, a business tag, the IM signature
// of the user (the cloud checks it at login) and a device guid.
TIMTUNNEL_API void SetGroupInfo(const char* user_id, const char* group_id, const char* business_tag,
                                const char* group_token, const char* guid);
// 0, or -1 for a null record.
TIMTUNNEL_API int SetPublicParameters(AssistPublicParam* param, int reserved);
// Logs in and joins the group in the background; OnJoinGroup reports it.
// 0, or -1 when no group information was set.
TIMTUNNEL_API int Connect(AssistClientParamV2* param, bool isPrivate);
// 0: sent, OnSendResult follows; -1: not joined or an empty key.
TIMTUNNEL_API int SendMessageW(const char* key, const char* text);
// Leaves the group and closes the socket; OnDisconnect(true) follows.
TIMTUNNEL_API void Disconnect();

} // namespace VelmoraIMSession

} // namespace Util
