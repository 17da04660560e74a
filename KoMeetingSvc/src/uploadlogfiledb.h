#pragma once
// The upload records: one row per package of 7-Zip volumes until every volume
// is uploaded or the row expires. Every operation uses its own short-lived
// connection, so the three threads of the program can share the file.

#include <cstdint>
#include <string>
#include <vector>

namespace komeetingsvc {

struct UploadRecord {
    int32_t id = 0;
    int32_t begintime = 0; // seconds since 1970 (UTC)
    int32_t trytimes = 0;
    std::wstring msg;
    std::wstring segments; // volume paths joined by '|'
    std::wstring oks;      // "0"/"1" per volume, joined by '|'
};

class UploadLogfileDB final {
public:
    // "<userDataFolder>/uploadlogfile.db"; the table is created here. The
    // folder is the client's and is not created.
    explicit UploadLogfileDB(const std::string& userDataFolder);

    bool Insert(const UploadRecord& record);
    bool Delete(int id);
    // Appends every row in id order; true whenever the database opened.
    bool SelectAll(std::vector<UploadRecord>& records);
    bool AddTries(int id, int n);
    bool SetSegments(int id, const std::wstring& segments, const std::wstring& oks);

    const std::wstring& path() const { return m_path; }

private:
    std::wstring m_path;
};

} // namespace komeetingsvc
