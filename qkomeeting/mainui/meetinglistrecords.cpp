/*
 * Fills the meeting records from list entries and from raw meeting numbers.
 */
#include "meetinglistrecords.h"

#include "qglobalfunc.h"

// Leaves detail untouched, so a detail record set earlier survives a new copy of the entry.
void AppointmentInfoAll::CopyEntry(const AttendListEntry& entry)
{
    meeting_id = entry.meeting_id;
    creator_id = entry.creator_id;
    appointment_id = entry.appointment_id;
    theme = entry.theme;
    start_time = entry.start_time;
    end_time = entry.end_time;
    recurrence_a = entry.recurrence_a;
    recurrence_b = entry.recurrence_b;
    entry_flag = entry.entry_flag;
    unicode = entry.unicode;
    password = entry.password;
}

void MeetingDetailInfo::SetMeetingNumber(const QString& number)
{
    m_strMeetingNumber = QGlobalFunc::FormatMeetingNumber(number.toUtf8().toStdString());
}
