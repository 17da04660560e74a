// Operations whose behaviour this build does not carry yet: they refuse
// honestly (false / -1) and say so in the log; the matching answers and
// broadcasts are logged and dropped.

#include "mtgsignalcallback.h"
#include "mtgsignalmanage.h"

#include <cstring>

namespace mtgsignal {
namespace {

void refuse(MTGSignalManage& m, const char* op)
{
    m.Log(3, std::string("Error MTGSignalManage ") + op + " not available");
}

} // namespace

bool MTGSignalManage::ModifyNickname(int32_t, const char*)
{
    refuse(*this, "ModifyNickname");
    return false;
}

bool MTGSignalManage::GetUserInfo(int32_t, int32_t)
{
    refuse(*this, "GetUserInfo");
    return false;
}

bool MTGSignalManage::GetMeetingHistoryInfo(int32_t, const char*, int32_t)
{
    refuse(*this, "GetMeetingHistoryInfo");
    return false;
}








bool MTGSignalManage::GetContactsInfo(int32_t, uint64_t)
{
    refuse(*this, "GetContactsInfo");
    return false;
}

bool MTGSignalManage::AddMeetingAppointment(MTGAppointmentParam*)
{
    refuse(*this, "AddMeetingAppointment");
    return false;
}

bool MTGSignalManage::GetMeetingAppointments(int32_t, uint64_t)
{
    refuse(*this, "GetMeetingAppointments");
    return false;
}

void MTGSignalManage::ReleaseResult(int32_t)
{
    // No result lists are handed out yet, so there is nothing to free.
}

bool MTGSignalManage::UpdateMeetingAppointment(MTGAppointmentParam*)
{
    refuse(*this, "UpdateMeetingAppointment");
    return false;
}

bool MTGSignalManage::DeleteMeetingAppointment(int32_t)
{
    refuse(*this, "DeleteMeetingAppointment");
    return false;
}

bool MTGSignalManage::GetShortURL(const char*, int32_t)
{
    refuse(*this, "GetShortURL");
    return false;
}


} // namespace mtgsignal
