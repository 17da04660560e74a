/*
 * Keeps the ownership rules for heap data that travels as plain integers in a message's two
 * parameters. The message number gives a payload kind, and the kind decides which parameter is
 * freed and how. KoPostMsg frees the data itself when there is no listener, while KoMsgPayload
 * holds adopted data until its last copy goes.
 */
#include "komeetingdll/komsgpayload.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <algorithm>
#include <cstring>

#include "komeetingdll/ikomsglistener.h"

namespace {

// AssistantText has to stay the highest kind, since the kind is used unchecked as an index into
// the table.
constexpr size_t kKinds = size_t(KoMsgPayloadKind::AssistantText) + 1;
std::array<std::atomic<KoMsgRecordDeleter>, kKinds> g_deleters{};

constexpr size_t kUserIdArrayBytes = 64;

bool DeleteRecord(KoMsgPayloadKind kind, uintptr_t value, int msg)
{
    // A null record counts as freed, whether or not a deleter is registered.
    if (value == 0)
        return true;
    KoMsgRecordDeleter deleter = g_deleters[size_t(kind)].load();
    if (!deleter) {
        qCritical("[MID]no record deleter registered for message %d; its record is not freed", msg);
        return false;
    }
    deleter(reinterpret_cast<void*>(value));
    return true;
}

void DeleteChars(uintptr_t value)
{
    delete[] reinterpret_cast<char*>(value);
}

} // namespace

// Returns the deleter that was there before, so a caller can put it back.
KoMsgRecordDeleter RegisterMsgRecordDeleter(KoMsgPayloadKind kind, KoMsgRecordDeleter deleter)
{
    return g_deleters[size_t(kind)].exchange(deleter);
}

// False means only that a record's deleter was not registered and the record is still allocated.
// Call it once per message, as the parameters are not cleared.
bool FreeMsgPayload(int msg, uintptr_t wParam, uintptr_t lParam)
{
    const KoMsgPayloadKind kind = KoMsgPayloadKindOf(msg);
    switch (kind) {
    case KoMsgPayloadKind::None:
    case KoMsgPayloadKind::SharedEmptyString:
        return true;
    case KoMsgPayloadKind::MeetingOngoing:
        DeleteChars(wParam);
        DeleteChars(lParam);
        return true;
    case KoMsgPayloadKind::RtcErrorText:
        DeleteChars(lParam);
        return true;
    case KoMsgPayloadKind::RtcWarningText:
        delete reinterpret_cast<QString*>(lParam);
        return true;
    case KoMsgPayloadKind::UserIdArray:
    case KoMsgPayloadKind::AssistantText:
        DeleteChars(wParam);
        return true;
    case KoMsgPayloadKind::ShortUrl:
        delete reinterpret_cast<std::string*>(wParam);
        return true;
    case KoMsgPayloadKind::EventRecord:
    case KoMsgPayloadKind::DeviceChange:
    case KoMsgPayloadKind::AudioVolume:
    case KoMsgPayloadKind::Statistics:
    case KoMsgPayloadKind::NetStats:
    case KoMsgPayloadKind::ReceivedMessage:
    case KoMsgPayloadKind::SubtitleText:
    case KoMsgPayloadKind::HistoryPage:
    case KoMsgPayloadKind::AppointmentPage:
        return DeleteRecord(kind, wParam, msg);
    }
    return true;
}

// The caller gives up the payload in both cases: false means it was not posted and has gone to
// FreeMsgPayload.
bool KoPostMsg(IKoMsgListener* listener, int msg, uintptr_t wParam, uintptr_t lParam)
{
    if (!listener) {
        FreeMsgPayload(msg, wParam, lParam);
        return false;
    }
    listener->PostMsg(msg, wParam, lParam);
    return true;
}

// The buffer is always 64 zeroed bytes and at most 63 are copied, so it stays terminated; a
// 70-byte id loses its last 7. Free it with delete[], as DeleteChars does.
char* NewUserIdArray(const std::string& userId)
{
    char* out = new char[kUserIdArrayBytes]();
    std::memcpy(out, userId.data(), std::min(userId.size(), kUserIdArrayBytes - 1));
    return out;
}

// Shared by all copies of a KoMsgPayload, so the destructor frees the parameters once, with the
// last copy.
struct KoMsgPayload::Data {
    int msg = 0;
    uintptr_t wParam = 0;
    uintptr_t lParam = 0;
    ~Data() { FreeMsgPayload(msg, wParam, lParam); }
};

KoMsgPayload KoMsgPayload::Adopt(int msg, uintptr_t wParam, uintptr_t lParam)
{
    KoMsgPayload p;
    auto d = std::make_shared<Data>();
    d->msg = msg;
    d->wParam = wParam;
    d->lParam = lParam;
    p.m_d = std::move(d);
    return p;
}

// A payload that adopted nothing reads as 0 in all three getters.
int KoMsgPayload::msg() const { return m_d ? m_d->msg : 0; }
uintptr_t KoMsgPayload::wParam() const { return m_d ? m_d->wParam : 0; }
uintptr_t KoMsgPayload::lParam() const { return m_d ? m_d->lParam : 0; }
