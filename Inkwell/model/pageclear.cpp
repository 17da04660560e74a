/*
 * Decides which elements a clear takes off a page, carries the clear out, and trims undo and redo
 * steps that no longer match the page. ClearContent puts each shown object through
 * ShouldClearWithTicks, the test that shouldClearObj runs with the list of a cached page. The
 * objects it takes out of overlying_snap are filed in clear_objs under the clear's id, unless the
 * undo list is reset. The two DropStale methods compare steps with overlying_snap and del_objs,
 * one backward and one forward from _cursor.
 */
#include "model/actioncmdlist.h"
#include "model/datacache.h"
#include "model/elementbase.h"
#include "model/pagedata.h"

#include <Common/log.h>
#include <Common/path.h>

bool CElementBase::shouldClearObj(const wid_t& sid, uint32_t op_uid, int32_t clear_type, int64_t clear_tick)
{
    const CActionCmdList* ticks = nullptr;
    // Declared outside the if so that the page, and with it the list that ticks points into, stays
    // alive until the test is done.
    std::shared_ptr<sketchpad_page_data> page;
    if (auto cache = GetBoardDataCache()) {
        page = cache->GetSketchpadData(sid);
        if (page)
            ticks = &page->cmd_list;
    }
    return ShouldClearWithTicks(ticks, op_uid, clear_type, clear_tick);
}

bool CElementBase::ShouldClearWithTicks(const CActionCmdList* ticks, uint32_t op_uid, int32_t clear_type,
                                        int64_t clear_tick)
{
    const wchar_t* tag = L"CElementBase::shouldClearObj";
    std::pair<int64_t, int64_t> obj_ticks;
    if (ticks && ticks->GetObjTicks(_id.ioi, obj_ticks)) {
        // A tie goes to the clear: for an object tick of 100, a clear at 99 is ignored and one at
        // 100 goes on to the owner rules.
        if (clear_tick < obj_ticks.second) {
            Util::Log::Warn(tag, L"clear action is earlier than the object, ignore: clearTick=%llu, obj_tick=%llu, ioi=%s",
                            static_cast<unsigned long long>(clear_tick), static_cast<unsigned long long>(obj_ticks.second),
                            FormatObjID(_id.ioi).c_str());
            return false;
        }
    } else {
        // Missing ticks do not spare the object; the owner rules alone decide then.
        Util::Log::Warn(tag, L"the ticks of object not found: ioi=%s", FormatObjID(_id.ioi).c_str());
    }
    const bool by_me = op_uid == Util::Path::GetCurrentUID();
    const bool owners = (by_me && IsOwnedBySelf()) || (!by_me && op_uid == GetOwnerUid());
    // If user 7 clears from elsewhere, an object owned by 7 goes under type 1 and stays under type
    // 2.
    switch (clear_type) {
    case 1: return owners;
    case 2: return !owners;
    default: return true;
    }
}

int CActionCmdList::ClearContent(PagePtr page, const IntermediateActionClear& clear)
{
    const wchar_t* tag = L"CActionCmdList::ClearContent";
    const bool reset = clear.clearType == 0 && clear.ioi.uid != Util::Path::GetCurrentUID();
    Util::Log::Info(tag, L"begin: overlying_snap size=%d", static_cast<int>(page->overlying_snap.size()));
    ObjectTable removed;
    for (auto it = page->overlying_snap.begin(); it != page->overlying_snap.end();) {
        // Built from the id alone, just to run the tick and owner rules on it.
        CElementBase probe(ObjTypeKey(0, it->first), nullptr);
        if (probe.ShouldClearWithTicks(this, clear.op_uid, clear.clearType, clear.end_tick)) {
            removed.emplace(it->first, it->second);
            it = page->overlying_snap.erase(it);
        } else {
            ++it;
        }
    }
    // Reset has to wait until the loop is over, because the test reads object ticks from this very
    // list. The clear's id then keeps an empty group.
    if (reset) {
        Reset();
        page->clear_objs[clear.ioi] = ObjectTable();
    } else {
        page->clear_objs[clear.ioi] = removed;
    }
    std::wstring list;
    int n = 0;
    for (const auto& entry : removed) {
        list += FormatObjID(entry.first) + L", ";
        if (++n == 10) {
            list += L"...";
            break;
        }
    }
    Util::Log::Info(tag,
                    L"end: ioi=%s, op_uid=%u, clearType=%d, clearPage=%d, clear obj_num=%d, clear obj_list=%s, "
                    L"overlying_snap size=%d",
                    FormatObjID(clear.ioi).c_str(), clear.op_uid, clear.clearType, clear.clearPage,
                    static_cast<int>(removed.size()), list.c_str(), static_cast<int>(page->overlying_snap.size()));
    return 1;
}

namespace {

// Whether a step's effect shows on the page: an added element is there, a
// removed one is gone. Clears always count as shown.
bool StepVisible(const ActionCmdItem& item, const sketchpad_page_data& page)
{
    const bool shown = page.overlying_snap.count(item.ioi) != 0;
    const bool deleted = page.del_objs.count(item.ioi) != 0;
    switch (item.oet) {
    case OET_ADD: return shown && !deleted;
    case OET_REMOVE: return deleted && !shown;
    case OET_CLEAR: return true;
    default: return false;
    }
}

// The opposite test for redo steps: still undone on the page.
bool StepUndone(const ActionCmdItem& item, const sketchpad_page_data& page)
{
    const bool shown = page.overlying_snap.count(item.ioi) != 0;
    const bool deleted = page.del_objs.count(item.ioi) != 0;
    switch (item.oet) {
    case OET_ADD: return deleted && !shown;
    case OET_REMOVE: return shown && !deleted;
    case OET_CLEAR: return true;
    default: return false;
    }
}

} // namespace

int CActionCmdList::DropStaleDoneItems(PagePtr page)
{
    if (_cursor < 0 || !_items.count(_cursor))
        return 0;
    std::vector<int64_t> stale;
    int64_t stop = -1;
    // std::next makes the reverse walk start at the cursor's own step. With steps 10, 20 and 30,
    // the cursor at 30 and only 20 visible, 30 is stale, the cursor moves to 20 and step 10 is not
    // tested.
    for (auto it = std::make_reverse_iterator(std::next(_items.find(_cursor))); it != _items.rend(); ++it) {
        if (StepVisible(it->second, *page)) {
            stop = it->first;
            break;
        }
        stale.push_back(it->first);
    }
    DelForwardItems(stale);
    _cursor = stop >= 0 ? stop : (_items.empty() ? -1 : _items.rbegin()->first);
    return 1;
}

int CActionCmdList::DropStaleRedoItems(PagePtr page)
{
    // A cursor of -1 means no step is done, so the redo steps start at the first item instead of
    // just after the cursor.
    auto it = _items.begin();
    if (_cursor != -1) {
        it = _items.find(_cursor);
        if (it == _items.end())
            return 0;
        ++it;
    }
    std::vector<int64_t> stale;
    for (; it != _items.end(); ++it) {
        // The first step that is still undone ends the search; later ones are kept untested.
        if (StepUndone(it->second, *page))
            break;
        stale.push_back(it->first);
    }
    DelForwardItems(stale);
    return 1;
}
