#pragma once

#include "KoChatComm/ikochatcomm.h"

#include "platform/qt/textsegment.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The bridge: sends texts to the meeting program over "share_memory_chat2meeting"
// / "event_chat2meeting" and hands its three-field replies, read from
// "share_memory_meeting2chat" / "event_meeting2chat" on a listener thread of
// its own, to the chat application's callback.
class CKoChatComm final : public QObject, public IKoChatComm {
    Q_OBJECT
public:
    // Installs the process-wide log handler, cleans old logs, creates the
    // incoming event and starts the listener thread (detached, for the life
    // of the process: the object is never deleted).
    CKoChatComm();

    int Init(std::string strFirst, std::string strSecond, std::string strThird) override;
    void SetMessageCallback(IKoMeetingCallback* pCallback) override;
    void SetMessageFromKoChat(std::string strAJsonMsg) override;
    void WriteLog(std::string strLog) override;

    virtual void OnAssistantMessage(std::string strA1, std::string strA2, std::string strA3, std::string strA4,
                                    std::string strA5, uint64_t nValue, std::string strA7);
    // Clears the callback and tells the meeting program to quit.
    void DeInit();
    // 0 when the text is in the segment; -1 when it could not be put there.
    int SendShareData(const QString& text);

public slots:
    // Splits a received text at every ";" and hands exactly three fields to
    // the callback; anything else is logged and dropped.
    void OnHandleReceiveData(QString text);

private:
    void ListenShareData();
    // Starts the meeting program on a detached thread with the current
    // start parameter.
    void StartMeetingProgramDetached();
    bool MeetingProgramRunning();

    const QString m_programPath;
    platform::TextSegmentSender m_outgoing;
    platform::TextSegmentReceiver m_incoming;
    std::atomic<IKoMeetingCallback*> m_pCallback{nullptr};

    std::mutex m_startLock;
    std::string m_strAInitMeetingMgrParam;
    // Starts under way: the new process may not be visible yet.
    int m_startsPending = 0;
};
