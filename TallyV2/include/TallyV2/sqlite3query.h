#pragma once

// One prepared statement and its current row. Filled by
// CSqlite3DB::Query(query, sql), which leaves it on the first row.

#include <cstdint>
#include <memory>

struct sqlite3_stmt;

namespace xdb {

class CSqlite3Query {
public:
    CSqlite3Query();
    // Finalizes the statement when this is its last holder.
    ~CSqlite3Query();
    // Copies share the one statement (and its row position); it is
    // finalized once, when the last copy goes or Finalize is called.
    CSqlite3Query(const CSqlite3Query&) = default;
    CSqlite3Query& operator=(const CSqlite3Query&) = default;

    void Finalize();
    // Moves to the next row unless at the end already. Returns the end flag:
    // true when there is no current row. False with no statement.
    bool NextRow();
    bool Eof() const;

    // -1 with no statement.
    int GetColumnCount() const;
    // SQLite's type code (1 integer, 2 float, 3 text, 4 blob, 5 NULL); 5 with
    // no statement or a column outside 0 .. count - 1.
    int GetColumnDataType(int col) const;

    int GetInt32Field(int col, int defaultValue) const;
    std::int64_t GetInt64Field(int col, std::int64_t defaultValue) const;
    // A NULL column gives 0; the default only with no statement.
    float GetFloatField(int col, float defaultValue) const;
    // Null with no statement (and for a NULL column).
    const unsigned char* GetUTF8TextField(int col) const;
    // length = byte count; an empty text with no statement.
    const unsigned char* GetBlobField(int col, int& length) const;

    // The same by column name (the first column whose name matches exactly).
    // Not found: the default, or an empty text (GetBlobField then leaves
    // length as it was).
    int GetInt32Field(const char* name, int defaultValue) const;
    std::int64_t GetInt64Field(const char* name, std::int64_t defaultValue) const;
    float GetFloatField(const char* name, float defaultValue) const;
    const unsigned char* GetUTF8TextField(const char* name) const;
    const unsigned char* GetBlobField(const char* name, int& length) const;

    // The address of the statement handle, for SQLite calls of the caller's
    // own (e.g. sqlite3_bind_* after sqlite3_reset).
    operator sqlite3_stmt**();

private:
    friend class CSqlite3DB;
    struct State;

    // On its first call after a prepare: one NextRow; later calls nothing.
    void CheckEof();
    bool GetColumnByFeild(const char* name, int& column) const;
    sqlite3_stmt* stmt() const;

    std::shared_ptr<State> m_state;
};

} // namespace xdb
