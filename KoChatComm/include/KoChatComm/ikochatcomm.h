#pragma once

// The chat-app bridge: the interface a chat application drives meetings
// through, and the callback it receives the meeting program's messages on.
// Strings cross the boundary by value, so the library and its caller are
// built with the same compiler and standard library.

#include <string>

#if defined(KOCHATCOMM_BUILDING)
#define KOCHATCOMM_EXPORT __attribute__((visibility("default")))
#else
#define KOCHATCOMM_EXPORT
#endif

// Implemented by the chat application; the library never deletes it.
class IKoMeetingCallback {
public:
    virtual ~IKoMeetingCallback() {}
    // The three fields of a message from the meeting program, in UTF-8.
    // Called on the bridge's listener thread.
    virtual void OnMeetingMessage(std::string strFirst, std::string strSecond, std::string strThird) = 0;
};

class IKoChatComm {
public:
    virtual ~IKoChatComm() {}
    // Stores the meeting program's start parameter, ends running copies of
    // the program and starts a new one. Always 0.
    virtual int Init(std::string strFirst, std::string strSecond, std::string strThird) = 0;
    // Null clears it. The chat application does not replace it while
    // messages may arrive.
    virtual void SetMessageCallback(IKoMeetingCallback* pCallback) = 0;
    // A JSON text in UTF-8, passed to the meeting program unchanged.
    virtual void SetMessageFromKoChat(std::string strAJsonMsg) = 0;
    // One line of the bridge's log.
    virtual void WriteLog(std::string strLog) = 0;
};

extern "C" {

// The process's one bridge, created on the first call; the same pointer on
// every later call.
KOCHATCOMM_EXPORT IKoChatComm* GetIKoChatCommInstance();
// Clears the callback of *ppKoChatComm and tells the meeting program to quit.
// The object stays alive and usable; *ppKoChatComm is left unchanged.
KOCHATCOMM_EXPORT void DestroyIKoChatCommInstance(IKoChatComm** ppKoChatComm);

}
