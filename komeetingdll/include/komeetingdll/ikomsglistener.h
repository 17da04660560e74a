#pragma once

#include <QString>

#include <cstdint>

// The client's side of the middle layer's numbered messages. Each helper holds
// one non-owning pointer to it. Calls arrive on whatever thread the event
// happened on; the implementation carries them to its UI thread itself.
// Message ids and the ownership of their payloads: komsgids.h, komsgpayload.h.
class IKoMsgListener {
public:
    virtual void PostMsg(int msg, uintptr_t wParam, uintptr_t lParam) = 0;
    virtual void ToastMsg(QString textMessage, int timeout, int imageId) = 0;
};
