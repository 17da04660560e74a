/*
 * Keeps all records in one static list, created on first use; Records returns a copy that later
 * calls leave unchanged.
 */
#include "tiphook.h"

namespace {
QList<TipRecord>& Store()
{
    static QList<TipRecord> records;
    return records;
}
} // namespace

namespace TipHook {
void Record(const TipRecord& record)
{
    Store().append(record);
}

QList<TipRecord> Records()
{
    return Store();
}

QStringList Texts()
{
    QStringList out;
    for (const TipRecord& r : Store())
        out << r.text;
    return out;
}

void Clear()
{
    Store().clear();
}
} // namespace TipHook
