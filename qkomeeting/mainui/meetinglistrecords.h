/*
 * Holds the data as plain values, without checks or signals. AppointmentInfoAll is filled in two
 * steps, the list entry through CopyEntry and the detail record by writing to detail.
 * MeetingDetailInfo is filled setter by setter, and no setter here updates a second field.
 */
#pragma once
// The my-meetings lists' records: one scheduled meeting (a copy of a list
// entry of the web API plus its detail record) and one past meeting.

#include <KoMeetingApi/KoMeetingApi.h>

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <string>

struct AppointmentInfoAll {
    // A fresh record starts with video_mute at 1 until a detail record is written over it.
    AppointmentInfoAll() { detail.video_mute = 1; }
    // The list entry's fields, copied one by one.
    void CopyEntry(const AttendListEntry& entry);

    std::string meeting_id;
    int64_t creator_id = 0;
    int64_t appointment_id = 0;
    std::string theme;
    int64_t start_time = 0;
    int64_t end_time = 0;
    std::string recurrence_a;
    std::string recurrence_b;
    int32_t entry_flag = 0;
    std::string unicode;
    std::string password;
    // Not part of the list entry: CopyEntry does not fill it.
    AppointmentInfoV2 detail;
};

class MeetingDetailInfo {
public:
    MeetingDetailInfo() = default;
    // Declaring the copy operations means no implicit moves exist, so even a std::move of a record
    // copies it.
    MeetingDetailInfo(const MeetingDetailInfo&) = default;
    MeetingDetailInfo& operator=(const MeetingDetailInfo&) = default;
    // Virtual, so an object of a derived class can be deleted through a pointer to this one.
    virtual ~MeetingDetailInfo() = default;

    int GetId() const { return m_iId; }
    void SetId(int id) { m_iId = id; }
    int GetCreatorId() const { return m_iCreatorId; }
    void SetCreatorId(int id) { m_iCreatorId = id; }
    QString GetTheme() const { return m_qstrTheme; }
    void SetTheme(const QString& theme) { m_qstrTheme = theme; }
    QDateTime GetStartTime() const { return m_startTime; }
    void SetStartTime(const QDateTime& t) { m_startTime = t; }
    QDateTime GetEndTime() const { return m_endTime; }
    void SetEndTime(const QDateTime& t) { m_endTime = t; }
    QString GetMeetingType() const { return m_qstrMeetingType; }
    void SetMeetingType(const QString& type) { m_qstrMeetingType = type; }
    QString GetPassword() const { return m_qstrPassword; }
    void SetPassword(const QString& pwd) { m_qstrPassword = pwd; }
    int GetAttendeeCount() const { return m_iAttendeeCount; }
    void SetAttendeeCount(int count) { m_iAttendeeCount = count; }
    QList<QString> GetAttendeeList() const { return m_listAttendee; }
    void SetAttendeeList(const QList<QString>& names) { m_listAttendee = names; }
    QString GetSummaryUrl() const { return m_qstrSummaryUrl; }
    void SetSummaryUrl(const QString& url) { m_qstrSummaryUrl = url; }
    // Returns the formatted text, not the number that was passed to SetMeetingNumber; do not use
    // it where the plain digits are needed.
    std::string GetMeetingNumber() const { return m_strMeetingNumber; }
    // Stores the number formatted for display.
    void SetMeetingNumber(const QString& number);
    // Kept apart from GetStartTime: setting one does not change the other, so a caller that needs
    // both must set both.
    int64_t GetStartMSecs() const { return m_llStartTime; }
    void SetStartMSecs(int64_t ms) { m_llStartTime = ms; }

private:
    int m_iId = 0;
    int m_iCreatorId = 0;
    QString m_qstrTheme;
    QDateTime m_startTime;
    QDateTime m_endTime;
    QString m_qstrMeetingType;
    QString m_qstrPassword;
    int m_iAttendeeCount = 0;
    QList<QString> m_listAttendee;
    QString m_qstrSummaryUrl;
    std::string m_strMeetingNumber;
    int64_t m_llStartTime = 0;
};
