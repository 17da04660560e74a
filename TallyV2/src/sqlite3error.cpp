/*
 * Keeps an error code and turns it into text, from a fixed table or, for code 1000, from the
 * stored SQLite message.
 */
#include "TallyV2/sqlite3error.h"

#include <map>

namespace xdb {

namespace {

// Built when the library loads; only read afterwards.
const std::map<int, std::string> kErrorTexts = {
    {CSqlite3Error::kOk, "ok"},
    {CSqlite3Error::kNotOpen, "db not open"},
    {CSqlite3Error::kAlreadyOpened, "db already opened"},
    {CSqlite3Error::kLocalPathError, "db local path error"},
    {CSqlite3Error::kOpenError, "db open error"},
};

} // namespace

std::string CSqlite3Error::GetErrorText() const
{
    if (m_code == kSqliteError)
        return m_text;
    const auto it = kErrorTexts.find(m_code);
    return it == kErrorTexts.end() ? "unknown error!" : it->second;
}

void CSqlite3Error::SetErrorCode(int code, const char* text)
{
    m_code = code;
    // Clearing first keeps an earlier SQLite message from showing up under a later code 1000 that
    // comes without text.
    m_text.clear();
    if (code == kSqliteError && text)
        m_text = text;
}

} // namespace xdb
