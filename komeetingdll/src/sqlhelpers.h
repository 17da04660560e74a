/*
 * Converts between Qt and wide strings and reads or writes single values in the configs table.
 * Each config call opens its own connection and releases it on return.
 */
#pragma once

#include <QDateTime>
#include <QString>

#include <MySqlite/mysqlite.h>

#include <memory>
#include <string>

// Small helpers shared by the two local-database classes.
namespace sqlhelpers {

inline std::wstring Wide(const QString& s)
{
    return s.toStdWString();
}

inline QString FromWide(const wchar_t* s)
{
    return s ? QString::fromWCharArray(s) : QString();
}

using StatementPtr = std::unique_ptr<CSqlStatement>;

// The caller owns the statement; declare it after the database, as below, so it is destroyed
// first.
inline StatementPtr Prepare(CDbSQLite& db, const wchar_t* sql)
{
    return StatementPtr(db.Statement(sql));
}

// The value of the key in table configs; empty when absent or unreadable.
inline QString ReadConfig(const QString& dbPath, const QString& key)
{
    CDbSQLite db;
    if (!db.Open(Wide(dbPath).c_str()))
        return QString();
    StatementPtr st = Prepare(db, L"SELECT * FROM configs WHERE key = ?");
    st->Bind(1, Wide(key));
    QString value;
    // If several rows match, the last one wins. With SELECT *, index 1 depends on the table's
    // column order.
    while (st->NextRow())
        value = FromWide(st->ValueString(1));
    return value;
}

inline bool WriteConfig(const QString& dbPath, const QString& key, const QString& value)
{
    CDbSQLite db;
    if (!db.Open(Wide(dbPath).c_str()))
        return false;
    StatementPtr st = Prepare(db, L"REPLACE INTO configs(key, value) VALUES(?, ?)");
    // Stops at the first step that fails and returns false.
    return st->Bind(1, Wide(key)) && st->Bind(2, Wide(value)) && st->Execute();
}

} // namespace sqlhelpers
