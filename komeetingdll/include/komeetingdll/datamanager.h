#pragma once

#include <QString>

#include <string>
#include <vector>

#include "komeetingdll/conferenceinfo.h"
#include "komeetingdll/komeetingdll_global.h"

// The user data folder's local databases: configuration values (config.db,
// table configs) and the meeting-id history (meetingidhistory.db, table
// records). Every operation opens its own connection. The history is kept
// per account: queries and clearing see only the given customer's entries.
class KOMEETINGDLL_EXPORT DataManager final {
public:
    static DataManager& GetInstance();

    std::wstring GetConfig(const QString& key);
    bool SetConfig(const QString& key, const QString& value);

    bool InsertMeetingHistoryRecord(const QString& meetingId, const QString& customerId);
    // Entries of the account in use (the account client's customer id) whose
    // meeting id begins with the prefix; at most 15.
    std::vector<ConferenceInfo> QueryMeetingHistory(const QString& prefix);
    std::vector<ConferenceInfo> QueryMeetingHistory(const QString& prefix, const std::string& customerId);
    // The customer's 15 newest entries, newest first.
    std::vector<ConferenceInfo> QueryMeetingHistoryByCustomerId(const std::string& customerId);
    bool ClearMeetingHistoryByCustomerID(const std::string& customerId);
    std::vector<QString> GetHistroyList();

    static constexpr int kMaxHistory = 15;

private:
    DataManager();
    QString GetConfigDbPath();
    QString GetMeetingIdHistoryDbPath();
    void InitConfigDb();
    void InitMeetingIdHistoryDb();

    std::vector<QString> m_vecHistoryList;
};
