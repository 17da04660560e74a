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

void Clear()
{
    Store().clear();
}
} // namespace TipHook
