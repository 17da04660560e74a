// The library's two exports.

#include "KoChatComm/ikochatcomm.h"

#include "ckochatcomm.h"
#include "kochatlog.h"


#include <mutex>

namespace {

// Guards the creation and reading of the pointer below, so that two first calls at once cannot
// make two bridges.
std::mutex g_instanceLock;
// Never deleted: its listener thread runs until the process ends.
CKoChatComm* g_pKoChatComm = nullptr;

} // namespace

extern "C" {

IKoChatComm* GetIKoChatCommInstance()
{
    kochat::Log(QStringLiteral("GetIKoChatCommInstance"));
    std::lock_guard<std::mutex> lk(g_instanceLock);
    if (!g_pKoChatComm)
        g_pKoChatComm = new CKoChatComm;
    return g_pKoChatComm;
}

void DestroyIKoChatCommInstance(IKoChatComm** ppKoChatComm)
{
    kochat::Log(QStringLiteral("DestroyIKoChatCommInstance"));
    if (ppKoChatComm && *ppKoChatComm)
        (*ppKoChatComm)->SetMessageCallback(nullptr);
    CKoChatComm* instance = nullptr;
    {
        // Only the pointer is read under the lock; DeInit sends a text and may start a program,
        // which should not hold up other callers. Without an instance nothing is sent.
        std::lock_guard<std::mutex> lk(g_instanceLock);
        instance = g_pKoChatComm;
    }
    if (instance)
        instance->DeInit();
}

}
