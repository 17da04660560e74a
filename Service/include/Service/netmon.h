#pragma once

// The network channel monitor: one appraisal per whiteboard channel
// (websocket, IM, media) and the overall ones, raised through ServiceEvent.
// Channels report through the small event interfaces below.

#include <Service/serviceevent.h>
#include <Service/serviceexport.h>

#include <cstdint>

class SERVICE_API CWSNetControl {
public:
    CWSNetControl();
    virtual ~CWSNetControl();
    virtual void ReConnect() = 0;
};

class SERVICE_API CTIMNetControl {
public:
    CTIMNetControl();
    virtual ~CTIMNetControl();
    virtual void ReConnect() = 0;
};

class SERVICE_API CTRTCNetControl {
public:
    CTRTCNetControl();
    virtual ~CTRTCNetControl();
};

class SERVICE_API INetMon {
public:
    INetMon();
    virtual ~INetMon();
    virtual void SetTimCtrl(CTIMNetControl* ctrl) = 0;
    virtual void SetWsCtrl(CWSNetControl* ctrl) = 0;
    virtual void SetTrtcCtrl(CTRTCNetControl* ctrl) = 0;
};

class SERVICE_API CWSNetEvent {
public:
    CWSNetEvent();
    virtual ~CWSNetEvent();
    virtual void OnWsConnected() = 0;
    virtual void OnWsDisConnected() = 0;
};

class SERVICE_API CTIMNetEvent {
public:
    CTIMNetEvent();
    virtual ~CTIMNetEvent();
    virtual void OnTimConnected() = 0;
    virtual void OnTimDisConnected() = 0;
};

class SERVICE_API CTRTCNetEvent {
public:
    CTRTCNetEvent();
    virtual ~CTRTCNetEvent();
    virtual void OnTrtcConnected() = 0;
    virtual void OnTrtcDisConnected() = 0;
};

namespace Aux::NetMon {

SERVICE_API void Exit();
SERVICE_API void SetTimCtrl(CTIMNetControl* ctrl);
SERVICE_API void SetWsCtrl(CWSNetControl* ctrl);
SERVICE_API void SetTrtcCtrl(CTRTCNetControl* ctrl);
SERVICE_API WsNetState GetWsChannelState();
SERVICE_API TimNetState GetTimChannelState();
SERVICE_API TrtcNetState GetTrtcChannelState();
SERVICE_API NetOverallAppraise GetOverallAppraiseState();
SERVICE_API NetOverallAppraise GetWsTimAppraiseState();
SERVICE_API void EnableWsTimAppraise(const int& enable);

namespace EventByChannel {
SERVICE_API void Notify_WsConnected();
SERVICE_API void Notify_WsDisConnected();
SERVICE_API void Notify_WsWeakByLoss(const int& is_weak);
SERVICE_API void Notify_TimConnected();
SERVICE_API void Notify_TimDisConnected();
SERVICE_API void Notify_TimReset();
SERVICE_API void Notify_TimWeakByLoss(const int& is_weak);
SERVICE_API void Notify_TrtcConnected();
SERVICE_API void Notify_TrtcDisConnected();
SERVICE_API void Notify_TrtcReset();
SERVICE_API void Notify_TrtcWeakByLoss(const int& is_weak);
SERVICE_API void Notify_HttpDownWeakByLoss(const int& is_weak, const unsigned long long& speed);
} // namespace EventByChannel

namespace Helper {
SERVICE_API int IsWSChannelAvailable();
SERVICE_API int IsTIMChannelAvailable();
SERVICE_API int IsTRTCChannelAvailable();
} // namespace Helper

} // namespace Aux::NetMon
