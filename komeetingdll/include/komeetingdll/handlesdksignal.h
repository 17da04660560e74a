#pragma once

#include <QObject>

#include "komeetingdll/komeetingdll_global.h"

class QueuedCalls;

// What the main-thread hop runs: the signalling controller's handlers.
class ISDKSignalHandlers {
public:
    virtual void HandleGetSysConfig(int iType, int iRet) = 0;
    virtual void HandleGetUserInfo(void* pMTGUserInfo) = 0;
    virtual void HandleGetSysConfig(void* pConfigData) = 0;
    virtual void HandleOnJoinMeeting(void* pResponse) = 0;
    virtual void HandleOnJoinMeetingBroadcast(void* pBroadcast) = 0;
    virtual bool GetSysConfig2(bool bAsyn, bool bAll) = 0;

protected:
    ~ISDKSignalHandlers() = default;
};

// Carries six SDKSignal signals that arrive on library threads to the thread
// that created this object (the UI thread) and runs the controller's handler
// there; an emission on the UI thread runs the handler at once.
class KOMEETINGDLL_EXPORT HandleSDKSignal : public QObject {
    Q_OBJECT

public:
    static HandleSDKSignal* GetInstance();
    void InitSDKSlotMap();
    // The handlers are the signalling controller's unless replaced here.
    void SetHandlers(ISDKSignalHandlers* handlers);

private:
    HandleSDKSignal();
    ISDKSignalHandlers* Handlers();
    ISDKSignalHandlers* m_handlers = nullptr;
    QueuedCalls* m_calls; // child of this object
};
