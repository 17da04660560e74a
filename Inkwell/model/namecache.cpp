/*
 * Keeps one state per user id, so that repeated GetName calls share a single request and SetName
 * turns the answer into a stored name and a callback.
 */
#include "model/namecache.h"

#include "sketchpad/threadcontext.h"

#include <Common/log.h>

CNameCache::CNameCache(const NameArrived& on_name_arrived) : _on_name_arrived(on_name_arrived)
{
    SetCurNameCache(this);
}

CNameCache::~CNameCache()
{
    if (GetCurNameCache() == this)
        SetCurNameCache(nullptr);
}

int CNameCache::GetName(const uint32_t& uid, std::wstring& name)
{
    Entry& entry = _names[uid];
    Util::Log::Info(L"CNameCache", L"GetName, id: %u, line->state: %d", uid, entry.state);
    switch (entry.state) {
    case Absent:
        if (ISketchpadHostWork* work = GetCurHostWork()) {
            // Set before the request, since a SetName from inside that call makes the entry
            // Present and an assignment after it would undo that.
            entry.state = Requested;
            // May answer at once through SetName; the answer is announced by the callback.
            work->RequestUserName(uid);
        }
        return 0;
    case Requested:
        return 0;
    default:
        name = entry.name;
        return 1;
    }
}

void CNameCache::SetName(const uint32_t& uid, const std::wstring& name)
{
    Entry& entry = _names[uid];
    Util::Log::Debug(L"CNameCache", L"SetName, id: %u, name: %s, line->state: %d", uid, name.c_str(), entry.state);
    if (name.empty()) {
        entry.state = Absent;
        return;
    }
    entry.name = name;
    entry.state = Present;
    // Called last, so a GetName made from the callback already finds the name.
    if (_on_name_arrived)
        _on_name_arrived(uid);
}
