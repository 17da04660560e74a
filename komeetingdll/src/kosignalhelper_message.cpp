// Custom messages (live captions): send, resend after a failure answer (at
// most three times), and the broadcast every participant receives.
#include <QDateTime>
#include <QDebug>

#include "kosignalhelper_internal.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"

namespace {

const int kMaxResends = 3;
const size_t kLoggedBodyBytes = 99;

// Caption bodies reach the log only as hex of their first bytes.
std::string HexPrefix(const std::string& body)
{
    static const char digits[] = "0123456789abcdef";
    const size_t n = std::min(body.size(), kLoggedBodyBytes);
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(body[i]);
        out += digits[byte >> 4];
        out += digits[byte & 0x0f];
    }
    return out;
}

} // namespace

void CKoSignalHelper::SendCustomerMessage(std::string messageId, std::vector<MTGMessageInfo> messages)
{
    MTGMessageReq req;
    req.message_id = messageId;
    req.timestamp = QDateTime::currentSecsSinceEpoch();
    req.items = std::move(messages);
    std::lock_guard<std::mutex> lock(m_customerMsgLock);
    // A pending id keeps its first record (items and timestamp) for the
    // resends; what goes out now is the new one: an utterance's final text
    // shares the id of its interim one, whose answer may not be back yet.
    m_mapCustomerMsg.emplace(messageId, req);
    m_mapCustomerMsgRetry.emplace(messageId, 0);
    qDebug() << "[SIG]SendCustomerMessage-messageID:" << messageId.c_str() << ",timestamp:" << req.timestamp;
    if (!m_pSignal)
        return;
    m_pSignal->SendCustomerMessage(&req);
    m_mapCustomerMsgRetry[messageId] = 1;
}

void CKoSignalHelper::ClearCustomerMessageMap()
{
    qDebug() << "[SIG]ClearCustomerMessageMap";
    std::lock_guard<std::mutex> lock(m_customerMsgLock);
    m_mapCustomerMsg.clear();
    m_mapCustomerMsgRetry.clear();
}

void CKoSignalHelper::OnCustomerMessageResponse(MessageResponse* resp)
{
    qDebug() << "[SIG]CKoSignalHelper::OnCustomerMessageResponse";
    if (!resp)
        return;
    std::lock_guard<std::mutex> lock(m_customerMsgLock);
    if (kosignal::LeadingInt(resp->result_code) == 0) {
        qDebug() << "[SIG]CKoSignalHelper::OnCustomerMessageResponse-Send Successs:" << resp->message_id.c_str();
        m_mapCustomerMsg.erase(resp->message_id);
        m_mapCustomerMsgRetry.erase(resp->message_id);
        return;
    }
    qDebug() << "[SIG]ReSendCustomerMessage-messageId:" << resp->message_id.c_str();
    auto pending = m_mapCustomerMsg.find(resp->message_id);
    auto count = m_mapCustomerMsgRetry.find(resp->message_id);
    if (!m_pSignal || pending == m_mapCustomerMsg.end() || count == m_mapCustomerMsgRetry.end() ||
        count->second > kMaxResends) {
        return;
    }
    MTGMessageReq toSend = pending->second;
    m_pSignal->SendCustomerMessage(&toSend);
    ++count->second;
}

void CKoSignalHelper::OnCustomerMessageBroadcast(MTGCustomerMessageBroadcast* bc)
{
    qDebug() << "[SIG]CKoSignalHelper::OnCustomerMessageBroadcast";
    if (!bc) {
        Toast(QStringLiteral("OnCustomerMessageBroadcast信令返回为空!"), 3000);
        return;
    }
    auto* record = new stMsgContent;
    record->message_sender = bc->customer;
    record->message_id = bc->message_id;
    record->message_timestamp = bc->timestamp;
    record->message_items = bc->items;
    qDebug() << "[SIG]customer_subtitle-messageid:" << bc->message_id.c_str();
    qDebug() << "[SIG]customer_subtitle-arraySize:" << bc->items.size();
    for (const MTGMessageInfo& item : bc->items) {
        qDebug() << "[SIG]customer_subtitle-messagebody:" << HexPrefix(item.message_body).c_str();
        qDebug() << "[SIG]customer_subtitle-targetlanguage:" << item.message_type;
    }
    PostMsg(WM_CUSTOMER_MESSAGE_BROADCAST, reinterpret_cast<uintptr_t>(record), 0);
}
