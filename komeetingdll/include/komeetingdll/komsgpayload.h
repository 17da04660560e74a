#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "komeetingdll/komeetingdll_global.h"
#include "komeetingdll/komsgids.h"

class IKoMsgListener;

// Records of other subsystems (participant records, media records) are freed
// through the deleter their owner registers for the kind; character arrays,
// QString and std::string payloads are freed here directly.
using KoMsgRecordDeleter = void (*)(void*);
// Returns the deleter it replaces (null when there was none).
KOMEETINGDLL_EXPORT KoMsgRecordDeleter RegisterMsgRecordDeleter(KoMsgPayloadKind kind, KoMsgRecordDeleter deleter);

// Frees what the message carries, as the ownership table says the receiver
// must. Values that stay their sender's (2178, 2179, 2196) are left alone.
// Returns false when a record kind has no registered deleter (it is then
// not freed, and a critical line is logged).
KOMEETINGDLL_EXPORT bool FreeMsgPayload(int msg, uintptr_t wParam, uintptr_t lParam);

// Hands a message to the listener. Without a listener nothing is delivered
// and the payload is freed at once, so a dropped message leaks nothing.
// Returns true when the listener got it.
KOMEETINGDLL_EXPORT bool KoPostMsg(IKoMsgListener* listener, int msg, uintptr_t wParam, uintptr_t lParam);

// A 64-byte character array with a participant user id, cut to 63
// characters and zero-terminated (2183, 2184, 2185).
KOMEETINGDLL_EXPORT char* NewUserIdArray(const std::string& userId);

// One message whose payload several receivers read. The listener adopts the
// payload when PostMsg arrives and passes copies of this holder to each
// receiver; receivers only read, and the payload is freed exactly once, when
// the last copy is gone. No receiver ever frees it.
class KOMEETINGDLL_EXPORT KoMsgPayload final {
public:
    KoMsgPayload() = default;
    static KoMsgPayload Adopt(int msg, uintptr_t wParam, uintptr_t lParam);

    int msg() const;
    uintptr_t wParam() const;
    uintptr_t lParam() const;
    bool isNull() const { return !m_d; }

private:
    struct Data;
    std::shared_ptr<const Data> m_d;
};
