#pragma once

// How the older session controller brings the service's and the IM
// channel's events to the GUI thread: it has no signals for them; each
// listener hands its work over as a call tied to the controller, dropped
// when the controller has let go of the events meanwhile. The older stack
// relays no IM messages.

#include "appraisetype.h"
#include "guithread.h"
#include "sessioncontroller.h"

#include <QString>

#include <cstdint>

class OlderMainControlBase : public SessionController {
public:
    static constexpr bool kRelaysImMessages = false;

protected:
    template <class C>
    void connectEventRelays(C*) {}
    template <class C>
    void handImJoin(C* self, int32_t code)
    {
        later(self, [self, code] { self->OnTIMJoinRoom(code); });
    }
    template <class C>
    void handImRejoin(C* self, int32_t code)
    {
        later(self, [self, code] { self->OnTIMReJoinRoom(code); });
    }
    template <class C>
    void handImDisconnect(C* self, int32_t byUser)
    {
        later(self, [self, byUser] { self->onIMDisconnect(byUser); });
    }
    template <class C>
    void handImSend(C* self, QString mid, QString api, QString gid, QString guid, int code, QString desc, QString msg)
    {
        later(self, [=] { self->relaySend(mid, api, gid, guid, code, desc, msg); });
    }
    template <class C>
    void handImMessage(C* self, QString gid, QString guid, QString msg)
    {
        later(self, [=] { self->relayMessage(gid, guid, msg); });
    }
    template <class C>
    void handLoginResult(C* self, int32_t code)
    {
        later(self, [self, code] { self->OnWebsocketLoginResult(code); });
    }
    template <class C>
    void handWsTimAppraise(C* self, NetOverallAppraise noa)
    {
        later(self, [self, noa] { self->OnNetWsTimAppraiseChange(noa); });
    }
    template <class C>
    void handOverallAppraise(C* self, NetOverallAppraise noa)
    {
        later(self, [self, noa] { self->OnNetOverallAppraiseChange(noa); });
    }

private:
    template <class C, class F>
    static void later(C* self, F fn)
    {
        kowb::RunOnThreadOf(self, [self, fn] {
            if (self->m_subscribed)
                fn();
        });
    }
};
