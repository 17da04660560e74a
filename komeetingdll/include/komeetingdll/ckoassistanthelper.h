#pragma once

#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <ws_client/AssistInstance.h>

#include "komeetingdll/komeetingdll_global.h"

class IKoMsgListener;

// Groups of the assistant's IM connection.
enum e_im_group : int {
    e_im_group_other = 0,   // the chat application's group
    e_im_group_quality = 1,
    e_im_group_zh = 2,      // Chinese captions
    e_im_group_en = 3,      // English captions
    e_im_group_summary = 4, // the AI summary
};

// Implemented by the client's main window: a grey overlay over itself.
class KOMEETINGDLL_EXPORT GrayProvider {
public:
    virtual void mainUiGrayWindow() = 0;
    virtual void mainUiDisableGrayWindow() = 0;
};

// A group's joined flag, read and set like a std::atomic<bool>. Clearing it
// (a caller about to join the group anew, a leave, a lost connection)
// supersedes the joins sent before: only the answer to a join sent after
// the last clear counts as joined.
class AssistJoinedFlag {
public:
    bool load() const { return m_joined.load(); }
    operator bool() const { return m_joined.load(); }
    bool operator=(bool joined)
    {
        if (!joined)
            ++m_clears;
        m_joined = joined;
        return joined;
    }
    AssistJoinedFlag& operator=(const AssistJoinedFlag&) = delete;
    // How often the flag was cleared: a join remembers it when it is sent.
    unsigned Clears() const { return m_clears.load(); }

private:
    std::atomic<bool> m_joined{false};
    std::atomic<unsigned> m_clears{0};
};

// The middle layer's client of the AI assistant: its IM connection with the
// meeting's groups, requests and pushed messages, and the audio channel that
// streams the local microphone for captions and the summary. Reconnection
// runs on short-lived threads with a doubling delay.
class KOMEETINGDLL_EXPORT CKoAssistantHelper : public IAssistEventCallback {
    Q_DECLARE_TR_FUNCTIONS(CKoAssistantHelper)
public:
    virtual ~CKoAssistantHelper();
    static CKoAssistantHelper& GetInstance();

    int Connect();
    int Disconnect();
    bool IsConnected() const { return m_bConnected; }
    bool IsJoined() const { return m_bJoined; }
    int GetTimeInterval() const { return m_iTimeInterval; }

    int join(AssistJoinParamV2* param, e_im_group group);
    void joinIMByGroupId(QString groupId);
    void Rejoin(const std::string& message);
    void CheckJoinedOrLeftGroup(const char* message, bool joined);
    int Leave(const char* message);
    int Send(char id[32], const char* api, const char* type, const char* groupId, const char* userId, const char* message);
    int GetGroupMemberToken(AssistTokenReqParam* req, AssistTokenInfo* info);
    void SetListener(IKoMsgListener* listener);
    void ResetWhenExitMeeting();

    // audio channel
    int ConnectAudio(const QString& roomId);
    int TestConnectAudio();
    void CheckAudioConnect();
    void DisconnectAudio();
    int SendAudioData(std::vector<unsigned char> data);
    void SetRoomId(const QString& roomId);
    void SetNickName(const QString& nickName);
    void SetIsAudioDataCapturedAgain(bool again) { m_bAudioDataCapturedAgain = again; }
    bool IsAudioConnected() const { return m_bAudioConnected; }
    bool IsAudioConnectClosed() const { return m_bAudioConnectClosed; }
    bool IsAudioRoomExist();
    int GetAudioTimeInterval() const { return m_iAudioTimeInterval; }
    // The audio address for the current values (also used by ConnectAudio).
    std::string BuildAudioUrl(int64_t timestamp);

    // library events
    void OnConnected() override;
    void OnDisconnected(bool byUser) override;
    void OnJoin(int code, const char* desc, const char* message) override;
    void OnLeave(int code, const char* desc, const char* message) override;
    void OnSend(const char* id, const char* api, const char* type, const char* groupId, int code, const char* desc,
                const char* message) override;
    void OnMessage(const char* api, const char* groupId, const char* userId, const char* type, const char* id, int64_t time,
                   const char* message) override;
    void OnMessage(const char* api, const char* groupId, const char* userId, int64_t time, const char* message) override;
    void OnPingError(int code, const char* text) override;
    void OnAudioConnected() override;
    void OnAudioDisconnected(bool byUser) override;
    void OnSendAudioError(int64_t code, const char* text) override;

    QString m_qstrZhGroupId;
    QString m_qstrEnGroupId;
    QString m_qstrSummaryGroupId;
    QString m_qstrBusinessTag;
    QString m_qstrGuid;
    QString m_qstrUserId;
    AssistJoinedFlag m_bQualityJoined;
    AssistJoinedFlag m_bZhJoined;
    AssistJoinedFlag m_bEnJoined;
    AssistJoinedFlag m_bSummaryJoined;

private:
    CKoAssistantHelper();
    void Initialize();
    bool IsPrivateMeetingRoom();
    AssistJoinedFlag* JoinedFlag(int group);
    void Retry(int seconds, void (*action)(const std::string&), std::string arg);
    static int Doubled(int value, int cap) { return value * 2 >= cap ? cap : value * 2; }

    std::atomic<IKoMsgListener*> m_pListener{nullptr};
    IAssistInstance* m_pAssist = nullptr;
    std::mutex m_mu; // the stored texts and join records
    AssistJoinParamV2 m_joinParams[5];
    // Per group: the flag's clear count when its latest join was sent.
    unsigned m_joinClears[5] = {};
    AssistTokenReqParam m_tokenReq;
    std::atomic<int> m_iTimeInterval{1};
    std::atomic<int> m_iAudioTimeInterval{1};
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bJoined{false};
    std::atomic<bool> m_bAudioConnected{false};
    std::atomic<bool> m_bAudioConnectClosed{true};
    QString m_qstrRoomId;
    QString m_qstrNickName;
    std::atomic<bool> m_bAudioDataCapturedAgain{false};
    // Pending retries hold this; they do nothing once it is cleared.
    std::shared_ptr<std::atomic<bool>> m_alive;
};
