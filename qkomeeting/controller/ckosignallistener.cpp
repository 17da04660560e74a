#include "ckosignallistener.h"

#include <QCoreApplication>
#include <QMetaObject>

CKoSignalListener* CKoSignalListener::GetInstance()
{
    // Never deleted: helpers keep the pointer for the life of the process.
    static CKoSignalListener* instance = [] {
        auto* l = new CKoSignalListener();
        if (QCoreApplication* app = QCoreApplication::instance())
            l->moveToThread(app->thread());
        return l;
    }();
    return instance;
}

CKoSignalListener::CKoSignalListener()
{
    qRegisterMetaType<KoMsgPayload>("KoMsgPayload");
    qRegisterMetaType<uintptr_t>("uintptr_t");
}

CKoSignalListener::~CKoSignalListener() = default;

void CKoSignalListener::Adapter::PostMsg(int msg, uintptr_t wParam, uintptr_t lParam)
{
    // Adopted here rather than on arrival: a call the UI thread never runs
    // (the object gone, the loop ended) still frees the payload.
    KoMsgPayload payload = KoMsgPayload::Adopt(msg, wParam, lParam);
    CKoSignalListener* owner = m_owner;
    QMetaObject::invokeMethod(
        owner, [owner, payload] { emit owner->PostMsg(payload); }, Qt::QueuedConnection);
}

void CKoSignalListener::Adapter::ToastMsg(QString textMessage, int timeout, int imageId)
{
    CKoSignalListener* owner = m_owner;
    QMetaObject::invokeMethod(
        owner, [owner, textMessage, timeout, imageId] { emit owner->ToastMsg(textMessage, timeout, imageId); },
        Qt::QueuedConnection);
}
