#pragma once
// What every part of the room says and names: its words, translated in the
// dialog's context wherever the part lives, and a participant's meeting id.
#include <komeetingdll/koaccounthelper.h>

#include <QCoreApplication>
#include <QString>

#include <string>

inline QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

inline std::string UserIdOf(const CCustomerInfo& info)
{
    return CKoAccountHelper::GetInstance().GetMeetingUserId(info);
}
