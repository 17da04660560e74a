/*
 * Steps through the rows of one prepared statement and reads their columns by index or by name.
 * The statement and its row flags sit in a State shared by all copies, so moving or finalizing one
 * copy affects the others. CSqlite3DB::Query fills the handle through the conversion operator and
 * then calls CheckEof, which makes the first step; callers read fields and call NextRow until it
 * returns true. The overloads by name look up the index and pass it to those by index.
 */
#include "TallyV2/sqlite3query.h"

#include "querystate.h"

#include <cstring>

namespace xdb {

namespace {
// Static storage, so the pointer stays valid after the query is gone.
const unsigned char kEmptyText[] = "";
}

// The state exists from the start and copies share it, so the other methods use m_state without a
// null test.
CSqlite3Query::CSqlite3Query()
    : m_state(std::make_shared<State>())
{
}

CSqlite3Query::~CSqlite3Query() = default;

sqlite3_stmt* CSqlite3Query::stmt() const
{
    return m_state->stmt;
}

void CSqlite3Query::Finalize()
{
    if (m_state->stmt) {
        sqlite3_finalize(m_state->stmt);
        // Nulled so that the State destructor does not finalize the statement again.
        m_state->stmt = nullptr;
    }
    m_state->eof = false;
    m_state->stepped = false;
}

void CSqlite3Query::CheckEof()
{
    if (m_state->stepped)
        return;
    // Set before the step, so a repeated call cannot skip the first row.
    m_state->stepped = true;
    NextRow();
}

bool CSqlite3Query::NextRow()
{
    if (!stmt())
        return false;
    // Once the end is reached no further step is made, because sqlite3_step after SQLITE_DONE
    // would restart the statement from its first row. An error sets the end flag just as
    // SQLITE_DONE does.
    if (!m_state->eof && sqlite3_step(stmt()) != SQLITE_ROW)
        m_state->eof = true;
    return m_state->eof;
}

bool CSqlite3Query::Eof() const
{
    return m_state->eof;
}

int CSqlite3Query::GetColumnCount() const
{
    return stmt() ? sqlite3_column_count(stmt()) : -1;
}

int CSqlite3Query::GetColumnDataType(int col) const
{
    if (!stmt() || col < 0 || col >= sqlite3_column_count(stmt()))
        return SQLITE_NULL;
    return sqlite3_column_type(stmt(), col);
}

int CSqlite3Query::GetInt32Field(int col, int defaultValue) const
{
    // The type is tested first because sqlite3_column_int turns NULL into 0, which would look like
    // a stored value.
    if (!stmt() || sqlite3_column_type(stmt(), col) == SQLITE_NULL)
        return defaultValue;
    return sqlite3_column_int(stmt(), col);
}

std::int64_t CSqlite3Query::GetInt64Field(int col, std::int64_t defaultValue) const
{
    if (!stmt() || sqlite3_column_type(stmt(), col) == SQLITE_NULL)
        return defaultValue;
    return sqlite3_column_int64(stmt(), col);
}

float CSqlite3Query::GetFloatField(int col, float defaultValue) const
{
    if (!stmt())
        return defaultValue;
    return static_cast<float>(sqlite3_column_double(stmt(), col));
}

const unsigned char* CSqlite3Query::GetUTF8TextField(int col) const
{
    return stmt() ? sqlite3_column_text(stmt(), col) : nullptr;
}

const unsigned char* CSqlite3Query::GetBlobField(int col, int& length) const
{
    length = 0;
    if (!stmt())
        return kEmptyText;
    length = sqlite3_column_bytes(stmt(), col);
    // The memory belongs to SQLite and lasts until the next step or the finalize at most. A
    // zero-length blob comes back as a null pointer with length 0.
    return static_cast<const unsigned char*>(sqlite3_column_blob(stmt(), col));
}

// The comparison is case-sensitive, and column is written only when a match is found.
bool CSqlite3Query::GetColumnByFeild(const char* name, int& column) const
{
    if (!name || !stmt())
        return false;
    const int count = sqlite3_column_count(stmt());
    for (int i = 0; i < count; ++i) {
        const char* columnName = sqlite3_column_name(stmt(), i);
        if (columnName && std::strcmp(columnName, name) == 0) {
            column = i;
            return true;
        }
    }
    return false;
}

int CSqlite3Query::GetInt32Field(const char* name, int defaultValue) const
{
    int col = 0;
    return GetColumnByFeild(name, col) ? GetInt32Field(col, defaultValue) : defaultValue;
}

std::int64_t CSqlite3Query::GetInt64Field(const char* name, std::int64_t defaultValue) const
{
    int col = 0;
    return GetColumnByFeild(name, col) ? GetInt64Field(col, defaultValue) : defaultValue;
}

float CSqlite3Query::GetFloatField(const char* name, float defaultValue) const
{
    int col = 0;
    return GetColumnByFeild(name, col) ? GetFloatField(col, defaultValue) : defaultValue;
}

const unsigned char* CSqlite3Query::GetUTF8TextField(const char* name) const
{
    int col = 0;
    // A name that is not found gives an empty text, while a found column holding NULL gives a null
    // pointer.
    return GetColumnByFeild(name, col) ? GetUTF8TextField(col) : kEmptyText;
}

const unsigned char* CSqlite3Query::GetBlobField(const char* name, int& length) const
{
    int col = 0;
    return GetColumnByFeild(name, col) ? GetBlobField(col, length) : kEmptyText;
}

CSqlite3Query::operator sqlite3_stmt**()
{
    // Points into the shared state, so it is valid while some copy of the query lives.
    return &m_state->stmt;
}

} // namespace xdb
