#pragma once

// An error code of the SQLite wrapper with SQLite's message for code 1000.

#include <string>

namespace xdb {

class CSqlite3Error {
public:
    enum : int {
        kOk = 0,
        kNotOpen = 1,
        kAlreadyOpened = 2,
        kLocalPathError = 3,
        kOpenError = 4,
        kSqliteError = 1000, // the text is SQLite's own message
    };

    CSqlite3Error() = default;

    int GetErrorCode() const { return m_code; }
    // Code 1000: the stored SQLite message (empty when none was given);
    // otherwise the fixed text of the code, "unknown error!" for codes
    // outside the table.
    std::string GetErrorText() const;
    void Reset() { m_code = kOk; }
    // Stores the code; the text is kept only with code 1000.
    void SetErrorCode(int code, const char* text);

private:
    int m_code = kOk;
    std::string m_text;
};

} // namespace xdb
