#pragma once

// The AI assistant's websocket library: one instance per process with an IM
// connection (groups, requests, pushed messages) and an audio channel.
// Events arrive on the library's threads, never after
// DestroyAssistInstanceV2 has returned.

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(WS_CLIENT_BUILD)
#define WS_CLIENT_API __attribute__((visibility("default")))
#else
#define WS_CLIENT_API
#endif

// Texts are NUL-terminated and cut to their field.
struct AssistJoinParamV2 {
    char businessTag[32];
    char kind[32]; // "client" or "terminal"
    char guid[64];
    char message[1024];
};
static_assert(sizeof(AssistJoinParamV2) == 1152, "1152-byte join record");
static_assert(offsetof(AssistJoinParamV2, message) == 128, "join message at 128");

struct AssistTokenReqParam {
    char nonce[128];
    char groupId[64];
    char businessTag[32];
    char guid[64];
    char userId[64];
};
static_assert(sizeof(AssistTokenReqParam) == 352, "352-byte token request");
static_assert(offsetof(AssistTokenReqParam, userId) == 288, "user id at 288");

struct AssistTokenInfo {
    char token[512];
    int32_t expiresInS;
};

struct AssistConfigParam {
    int32_t privateCloud; // 1 private cloud, 0 public
    int32_t appEnv;
    char reserved[196];
};
static_assert(sizeof(AssistConfigParam) == 204, "204-byte configuration record");

class IAssistEventCallback;

struct AssistConnectParam {
    char url[1024];
    char extra[64]; // the caller's access token, shown as its bearer in the upgrade
    int32_t heartbeatMs;
    int32_t reserved;
    IAssistEventCallback* callback;
};
static_assert(sizeof(AssistConnectParam) == 1104, "1104-byte connection record");
static_assert(offsetof(AssistConnectParam, callback) == 1096, "callback at 1096");

struct AssistAudioConnectParam {
    char url[2048];
    char extra[64]; // the caller's access token, as for the IM socket
    IAssistEventCallback* callback;
};

// Library errors.
constexpr int kAssistErrNotConnected = -1;
constexpr int kAssistErrRefusedHost = -2; // not a loopback host: never reached
constexpr int kAssistErrTimeout = -3;
constexpr int kAssistErrBadArgument = -4;

class IAssistEventCallback {
public:
    virtual void OnConnected() = 0;
    virtual void OnDisconnected(bool byUser) = 0;
    virtual void OnJoin(int code, const char* desc, const char* message) = 0;
    virtual void OnLeave(int code, const char* desc, const char* message) = 0;
    virtual void OnSend(const char* id, const char* api, const char* type, const char* groupId, int code, const char* desc,
                        const char* message) = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
    virtual void OnMessage(const char* api, const char* groupId, const char* userId, const char* type, const char* id,
                           int64_t time, const char* message)
    {
    }
#pragma GCC diagnostic pop
    virtual void OnMessage(const char* api, const char* groupId, const char* userId, int64_t time, const char* message) = 0;
    virtual void OnPingError(int code, const char* text) = 0;
    virtual void OnAudioConnected() = 0;
    virtual void OnAudioDisconnected(bool byUser) = 0;
    virtual void OnSendAudioError(int64_t code, const char* text) = 0;

protected:
    ~IAssistEventCallback() = default;
};

class IAssistInstance {
public:
    virtual void Init(const char* logFolder) = 0;
    virtual void SetConfig(const AssistConfigParam* config, int count) = 0;
    virtual void Reserved2() = 0;
    // The address "ws[s]://host[:port]/path"; an empty host means the local
    // cloud this machine runs. Answers at once; OnConnected or
    // OnDisconnected(false) follows.
    virtual int Connect(const AssistConnectParam* param, bool privateCloud) = 0;
    virtual int GetGroupMemberToken(AssistTokenReqParam* req, AssistTokenInfo* info) = 0;
    virtual int Join(AssistJoinParamV2* param, bool privateCloud) = 0;
    virtual int Leave(const char* message, bool privateCloud) = 0;
    virtual int Send(char id[32], const char* api, const char* type, const char* groupId, const char* userId,
                     const char* message, bool privateCloud) = 0;
    virtual void Disconnect(bool privateCloud) = 0;
    virtual void Reserved9() = 0;
    virtual void Reserved10() = 0;
    virtual int ConnectAudio(const AssistAudioConnectParam* param) = 0;
    virtual void DisconnectAudio() = 0;
    virtual int SendAudioData(std::vector<uint8_t> data) = 0;

protected:
    ~IAssistInstance() = default;
};

extern "C" {
WS_CLIENT_API IAssistInstance* GetAssistInstanceV2();
WS_CLIENT_API void DestroyAssistInstanceV2();
}
