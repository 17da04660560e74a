// Check-in and the meeting-minutes switch.
#include <QDateTime>
#include <QDebug>

#include <json/json.h>

#include <memory>
#include <mutex>

#include "kosignalhelper_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"
#include "testhooks.h"

namespace {

std::mutex g_checkInClockLock;
std::function<int64_t()> g_checkInClock;

int64_t CheckInNowMs()
{
    std::lock_guard<std::mutex> lock(g_checkInClockLock);
    return g_checkInClock ? g_checkInClock() : QDateTime::currentMSecsSinceEpoch();
}

// E-mail for a private room, else the phone number; the other when empty.
std::string CheckInContact(const std::string& meetingId)
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const bool privateRoom = CGlobal::Instance().IsPrivateRoom(QString::fromStdString(meetingId));
    QString contact = privateRoom ? account.GetMail() : account.GetPhone();
    if (contact.isEmpty())
        contact = privateRoom ? account.GetPhone() : account.GetMail();
    return contact.toStdString();
}

std::string WriteEntry(const Json::Value& entry)
{
    Json::FastWriter writer; // compact, keys sorted, ends with a line feed
    return writer.write(entry);
}

} // namespace

#ifdef KOMEETINGDLL_TEST_HOOKS
void komeeting_test::SetCheckInClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> lock(g_checkInClockLock);
    g_checkInClock = std::move(clock);
}
#endif // KOMEETINGDLL_TEST_HOOKS

int CKoSignalHelper::LaunchCheckIn(bool withOwnEntry, std::string nick)
{
    std::string param;
    if (withOwnEntry) {
        Json::Value entry(Json::objectValue);
        const Json::Int64 now = CheckInNowMs();
        entry["uuid"] = CKoAccountHelper::GetInstance().GetMeetingUserId();
        entry["device_type"] = CGlobal::Instance().GetDeviceType();
        entry["nick"] = nick;
        entry["contact"] = CheckInContact(m_strCurMeetingId);
        entry["time"] = now;
        param = WriteEntry(entry);
    }
    return SendMeetingEvent("011901", param);
}

int CKoSignalHelper::FinishCheckIn()
{
    return SendMeetingEvent("011900", "");
}

int CKoSignalHelper::UpdateCheckIn(std::string signCode, std::string nick)
{
    Json::Value entry(Json::objectValue);
    const Json::Int64 now = CheckInNowMs();
    entry["nick"] = nick;
    entry["sign_code"] = signCode;
    entry["contact"] = CheckInContact(m_strCurMeetingId);
    entry["time"] = now;
    return SendInfoUpdate("032000", WriteEntry(entry));
}

int CKoSignalHelper::OpenMeetingMinutes()
{
    qDebug() << "[SIG]OpenMeetingMinutes";
    return SendMeetingEvent("011301", "");
}

int CKoSignalHelper::CloseMeetingMinutes()
{
    qDebug() << "[SIG]CloseMeetingMinutes";
    return SendMeetingEvent("011300", "");
}

