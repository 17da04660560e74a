#pragma once
// The client's one listener of the middle layer. Helpers call it on their own
// threads; every call is carried to the thread this object lives on (the UI
// thread) and re-emitted there. A message's payload is adopted as soon as it
// arrives, so it is freed exactly once after the last receiver let go of it,
// also when the UI thread never gets to the call.

#include <komeetingdll/ikomsglistener.h>
#include <komeetingdll/komsgpayload.h>

#include <QObject>
#include <QString>

Q_DECLARE_METATYPE(KoMsgPayload)

class CKoSignalListener : public QObject {
    Q_OBJECT
public:
    // Made on first use; lives until the process ends.
    static CKoSignalListener* GetInstance();

    CKoSignalListener();
    ~CKoSignalListener() override;

    // What the helpers are given.
    IKoMsgListener* Listener() { return &m_adapter; }

signals:
    // Receivers only read the payload; none frees it.
    void PostMsg(KoMsgPayload payload);
    void ToastMsg(QString textMessage, int timeout, int imageId);

private:
    class Adapter final : public IKoMsgListener {
    public:
        explicit Adapter(CKoSignalListener* owner) : m_owner(owner) {}
        void PostMsg(int msg, uintptr_t wParam, uintptr_t lParam) override;
        void ToastMsg(QString textMessage, int timeout, int imageId) override;

    private:
        CKoSignalListener* m_owner;
    };
    Adapter m_adapter{this};
};
