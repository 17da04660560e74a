/*
 * Carries service and IM events from whichever thread raises them to the derived controller's
 * handlers. The derived class calls connectEventRelays once on itself; after that each listener
 * calls the matching hand method, which only emits a signal. The connections are of Qt's automatic
 * kind: an emit from another thread is queued to the controller's thread, while one from that same
 * thread runs the handler at once.
 */
#pragma once

// How the newer session controller brings the service's and the IM
// channel's events to the GUI thread: each listener re-emits one of the
// controller's own signals, whose queued connection reaches the handler.
// The IM channel's messages are relayed both ways.

#include "appraisetype.h"
#include "sessioncontroller.h"

#include <QString>

#include <cstdint>

class MainControlBase : public SessionController {
    Q_OBJECT
public:
    // Compile-time switch telling the controller that this base passes IM messages on; the older
    // base sets it to false.
    static constexpr bool kRelaysImMessages = true;

Q_SIGNALS:
    void joinRoom(int32_t nCode);
    void rejoinRoom(int32_t nCode);
    void SendMsg(QString mid, QString api, QString group_id, QString group_uid, int code, QString desc,
                 QString message);
    void sgTIMMsgCome(QString group_id, QString group_uid, QString message);
    void sgIMDisconnect(int32_t byUser);
    void sgWebsocketLoginResult(int32_t nCode);
    void sgNetWsTimAppraiseChange(NetOverallAppraise noa);
    void sgNetOverallAppraiseChange(NetOverallAppraise noa);

protected:
    // C is the controller, whose handlers these signals reach.
    template <class C>
    void connectEventRelays(C* self)
    {
        // Connecting twice would run each handler twice per event. Some handlers, such as
        // relaySend, are private in the controller, which therefore names this base as a friend.
        connect(this, &MainControlBase::joinRoom, self, &C::OnTIMJoinRoom);
        connect(this, &MainControlBase::rejoinRoom, self, &C::OnTIMReJoinRoom);
        connect(this, &MainControlBase::SendMsg, self, &C::relaySend);
        connect(this, &MainControlBase::sgTIMMsgCome, self, &C::relayMessage);
        connect(this, &MainControlBase::sgIMDisconnect, self, &C::onIMDisconnect);
        connect(this, &MainControlBase::sgWebsocketLoginResult, self, &C::OnWebsocketLoginResult);
        connect(this, &MainControlBase::sgNetWsTimAppraiseChange, self, &C::OnNetWsTimAppraiseChange);
        connect(this, &MainControlBase::sgNetOverallAppraiseChange, self, &C::OnNetOverallAppraiseChange);
    }
    // The unnamed controller pointer is unused here; it keeps the signature equal to the older
    // base's, so the caller compiles against either.
    template <class C>
    void handImJoin(C*, int32_t code) { Q_EMIT joinRoom(code); }
    template <class C>
    void handImRejoin(C*, int32_t code) { Q_EMIT rejoinRoom(code); }
    template <class C>
    void handImDisconnect(C*, int32_t byUser) { Q_EMIT sgIMDisconnect(byUser); }
    template <class C>
    void handImSend(C*, QString mid, QString api, QString gid, QString guid, int code, QString desc, QString msg)
    {
        Q_EMIT SendMsg(mid, api, gid, guid, code, desc, msg);
    }
    template <class C>
    void handImMessage(C*, QString gid, QString guid, QString msg) { Q_EMIT sgTIMMsgCome(gid, guid, msg); }
    template <class C>
    void handLoginResult(C*, int32_t code) { Q_EMIT sgWebsocketLoginResult(code); }
    template <class C>
    void handWsTimAppraise(C*, NetOverallAppraise noa) { Q_EMIT sgNetWsTimAppraiseChange(noa); }
    template <class C>
    void handOverallAppraise(C*, NetOverallAppraise noa) { Q_EMIT sgNetOverallAppraiseChange(noa); }
};
