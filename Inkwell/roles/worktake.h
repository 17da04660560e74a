#pragma once
// How a role takes a row of its work table: only from the work type the row
// was looked up in (a row looked up before another step moved on no longer
// applies), and each change logged with the event and action that made it.

#include <Common/log.h>

template <typename Wrap, typename Row, typename EventName, typename ActionName>
void TakeWorkRow(Wrap& current, const Row& row, const wchar_t* tag, EventName eventName, ActionName actionName)
{
    if (row.from != current.Value()) {
        Util::Log::Error(tag, L"row from %s not taken in %s", Wrap(row.from).Name().c_str(), current.Name().c_str());
        return;
    }
    if (row.to == row.from)
        return;
    current = row.to;
    Util::Log::Info(tag, L"state=%d, name=%s, event=%s from %s, action %s", static_cast<int>(row.to),
                    current.Name().c_str(), eventName(row.event), Wrap(row.from).Name().c_str(),
                    actionName(row.action));
}
