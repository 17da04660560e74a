// The older undo history: only the local user's own creations and removals,
// emptied by anybody's clear. Undoing a removal (or redoing a creation)
// re-creates the object under a new id, and every entry of the old id takes
// the new one; a kind that cannot be re-created (a media object) fails.
#include "model/actioncmdlist.h"

#include "model/elementbase.h"
#include "model/pagedata.h"

#include <Common/clockmeter.h>
#include <Common/log.h>
#include <Common/path.h>
#include <Inkwell/meetinghub.h>

namespace {

constexpr const wchar_t* kTag = L"CActionCmdList";

bool MadeLocally(const IntermediateObjectID& ioi)
{
    return ioi.uid == Util::Path::GetCurrentUID();
}

} // namespace

int CActionCmdList::OlderAppend(PagePtr, const IntermediateActionList& actions)
{
    for (const auto& action : actions) {
        if (!action || action->is_undoredo)
            continue;
        if (action->iat == IT_CLEAR) {
            // Anybody's clear takes the whole page's history with it.
            Reset();
            continue;
        }
        if (!MadeLocally(action->ioi))
            continue;
        if (IsElementRecordType(action->iat))
            InsertItem(ActionCmdItem(action->ioi, OET_ADD, action->begin_tick, action->end_tick));
        else if (action->iat == IT_REMOVE)
            InsertItem(ActionCmdItem(static_cast<const IntermediateActionRemove&>(*action).rmId, OET_REMOVE,
                                     action->begin_tick, action->end_tick));
    }
    return 1;
}

namespace {

// The record that brings a history entry about again (`recreate`) or takes it
// back: a remove record of the object, or a copy of its removed last state
// under a new id. Null when the object cannot be re-created.
std::shared_ptr<IntermediateObjectBase> StepRecord(CActionCmdList& list, const ActionCmdItem& item,
                                                  const sketchpad_page_data& page, bool recreate)
{
    std::shared_ptr<IntermediateObjectBase> record;
    if (recreate) {
        const auto removed = page.del_objs.find(item.ioi);
        if (removed == page.del_objs.end())
            return nullptr;
        record = list.CloneElementWithNewId(removed->second);
        if (!record)
            return nullptr;
        list.ReplaceElementId(record->ioi, item.ioi);
    } else {
        record = std::make_shared<IntermediateObjectRemove>(item.ioi);
        record->ioi = CMeetingHub::GetAutoIncrID();
    }
    const int64_t now = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    record->begin_tick = now;
    record->end_tick = now;
    record->op_uid = Util::Path::GetCurrentUID();
    record->is_undoredo = true;
    return record;
}

// Hands the step's record out; 0 when there is none.
int Emit(const std::shared_ptr<IntermediateObjectBase>& record, const wchar_t* what, const ActionCmdItem& item,
         IntermediateObjectList& out)
{
    if (!record) {
        Util::Log::Error(kTag, L"%s: ioi=%s cannot be re-created", what, FormatObjID(item.ioi).c_str());
        return 0;
    }
    out.clear();
    out.push_back(record);
    return 1;
}

} // namespace

int CActionCmdList::OlderUndo(PagePtr page, IntermediateObjectList& out)
{
    if (_cursor < 0 || !page)
        return 0;
    // Entries another participant has made void are dropped first. When none
    // up to the cursor applies any more, the undo ends there: what remains
    // was all undone already.
    const int64_t before = _cursor;
    DropStaleDoneItems(page);
    if (_cursor > before)
        _cursor = -1;
    const auto it = _items.find(_cursor);
    if (it == _items.end()) {
        Util::Log::Info(kTag, L"Undo: nothing left to undo");
        return 0;
    }
    if (!Emit(StepRecord(*this, it->second, *page, it->second.oet == OET_REMOVE), L"Undo", it->second, out))
        return 0;
    _cursor = it == _items.begin() ? -1 : std::prev(it)->first;
    PrintForward(L"After Undo", false);
    return 1;
}

int CActionCmdList::OlderRedo(PagePtr page, IntermediateObjectList& out)
{
    if (!page)
        return 0;
    DropStaleRedoItems(page);
    auto next = _items.begin();
    if (_cursor != -1) {
        const auto at = _items.find(_cursor);
        next = at == _items.end() ? _items.end() : std::next(at);
    }
    if (next == _items.end()) {
        Util::Log::Info(kTag, L"Redo: nothing to redo");
        return 0;
    }
    if (!Emit(StepRecord(*this, next->second, *page, next->second.oet == OET_ADD), L"Redo", next->second, out))
        return 0;
    _cursor = next->first;
    PrintForward(L"After Redo", false);
    return 1;
}
