/*
 * Keeps a linear undo and redo history of board actions and turns single steps back into records.
 * Append filters incoming actions into items, and InsertItem files each under a growing key in
 * _items, with _index leading from kind and element id back to that key. _cursor holds the key of
 * the last step still in effect, or -1 when none is; Undo and Redo build a record through
 * MakeRecord and move the cursor without erasing anything. Only a new step cuts off what lies
 * after the cursor. Builds with the older history branch off at the start of Append, Undo and
 * Redo.
 */
#include "model/actioncmdlist.h"
#include "engine/enginebuild.h"

#include "model/elementbase.h"

#include <Common/clockmeter.h>
#include <Common/log.h>
#include <Common/path.h>
#include <Common/wformat.h>
#include <Inkwell/meetinghub.h>

namespace {

// Process-wide: the button state, and its value at the previous insert.
uint8_t g_mouse_down = 0;
uint8_t g_merge_move = 0;

} // namespace

// Tells the record types that stand for an element, which Append books as an add or a move, from
// commands such as remove and clear, which it handles by themselves.
bool IsElementRecordType(const uint32_t& iat)
{
    switch (iat) {
    case IT_TEXT:
    case IT_LINE:
    case IT_IMAGE:
    case IT_MEDIA:
    case IT_MARKERPEN:
    case IT_DIAGRAM:
        return true;
    default:
        return false;
    }
}

// The button state decides whether InsertItem folds successive moves into one step, so it has to
// be up to date before the actions of a drag are appended.
void UpdateGlobalFlag(bool mouse_down)
{
    const uint8_t value = mouse_down ? 1 : 0;
    if (g_mouse_down != value)
        g_mouse_down = value;
}

bool GetGlobalFlag() { return g_mouse_down != 0; }

CActionCmdList::CActionCmdList() { Reset(); }

CActionCmdList::~CActionCmdList() = default;

// Returns 1 even when every action was skipped, so the result does not tell whether the history
// grew. Null entries are passed over.
int CActionCmdList::Append(PagePtr page, const IntermediateActionList& actions)
{
    // The older history records and takes steps back its own way.
    if (inkwell::ThisEngineBuild().olderHistory)
        return OlderAppend(page, actions);
    for (const auto& action : actions) {
        if (!action)
            continue;
        Util::Log::Info(L"CActionCmdList::Append", L"ioi=%s, iat=%d, is_undoredo=%d, is_move=%d, mouse_down=%d, _merge_move=%d",
                        FormatObjID(action->ioi).c_str(), static_cast<int>(action->iat), action->is_undoredo ? 1 : 0,
                        action->is_move ? 1 : 0, g_mouse_down, g_merge_move);
        // MakeRecord sets this flag on what Undo and Redo produce. Without the skip, such a record
        // coming back through here would become a new step and cut off the redo steps.
        if (action->is_undoredo)
            continue;
        ActionCmdItem item;
        if (IsElementRecordType(action->iat)) {
            // The move test comes before the ownership test, so a move is recorded whoever made
            // it, while an add must pass IsOwnAction.
            if (action->is_move) {
                item = ActionCmdItem(action->ioi, OET_MOVE);
                item.offset = action->offset;
                item.offset_old = action->offset_old;
                Util::Log::Info(L"CActionCmdList::Append", L"offset(%f, %f)  offset_old(%f, %f)",
                                static_cast<double>(action->offset.x), static_cast<double>(action->offset.y),
                                static_cast<double>(action->offset_old.x), static_cast<double>(action->offset_old.y));
            } else if (IsOwnAction(*action)) {
                item = ActionCmdItem(action->ioi, OET_ADD);
            } else {
                continue;
            }
        } else if (action->iat == IT_REMOVE) {
            if (!IsOwnAction(*action))
                continue;
            // The step is filed under the id of the removed element, not the id of the remove
            // action, because undoing it has to recover that element.
            item = ActionCmdItem(static_cast<const IntermediateActionRemove&>(*action).rmId, OET_REMOVE);
        } else if (action->iat == IT_CLEAR) {
            const auto& clear = static_cast<const IntermediateActionClear&>(*action);
            item = ActionCmdItem(clear.ioi, OET_CLEAR, 0, 0, clear.clearType, clear.clearPage);
        } else {
            Util::Log::Info(L"CActionCmdList::Append", L"unsupport. type=%d, ioi=%s", static_cast<int>(action->iat),
                            FormatObjID(action->ioi).c_str());
            continue;
        }
        // Set after the branches, since each of them assigns a whole new item. InsertItem needs
        // the type to choose how offsets merge, and MakeRecord passes it on in a move record.
        item.iat = action->iat;
        item.begin_tick = action->begin_tick;
        item.end_tick = action->end_tick;
        InsertItem(item);
    }
    return 1;
}


// Called for repeated actions too, before InsertItem decides whether to keep them.
void CActionCmdList::NoteObjTicks(const ActionCmdItem& item)
{
    _obj_ticks.emplace(item.ioi, std::make_pair(item.begin_tick, item.end_tick));
}

// Several moves of one element share an index key, so the entry is picked by its item key as well;
// taking the first match could unlink a different step.
CActionCmdList::Index::iterator CActionCmdList::FindIndex(const ActionCmdItem& item, const int64_t& key)
{
    auto range = _index.equal_range(IndexKey(item.oet, item.ioi));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == key)
            return it;
    }
    return _index.end();
}

int CActionCmdList::InsertItem(const ActionCmdItem& item)
{
    // Copies for the rollback below: a repeated add, remove or clear must not cost the user the
    // redo steps that ClearForward drops.
    auto saved_items = _items;
    auto saved_index = _index;
    // Runs before the duplicate test, so that test sees only steps up to the cursor. If the add of
    // an element was undone and the same add arrives again, its old entry is already gone and it
    // is recorded as a new step.
    ClearForward();
    // Merging looks at the button state of the previous insert, not the current one. In a drag
    // after an insert with the button up, the first move starts a step, later ones join it, and so
    // does one arriving just after the release; the move after that starts a new step.
    const uint8_t prev = g_merge_move;
    g_merge_move = g_mouse_down;

    if (_index.count(IndexKey(item.oet, item.ioi)) > 0) {
        NoteObjTicks(item);
        if (item.oet != OET_MOVE) {
            Util::Log::Info(L"CActionCmdList::InsertItem", L"Action already exists, ignore. ioi=%s, oet=%d",
                            FormatObjID(item.ioi).c_str(), item.oet);
            _items.swap(saved_items);
            _index.swap(saved_index);
            return 1;
        }
        if (prev && !_items.empty()) {
            // With the forward steps gone, the highest key is the step at the cursor, so a merge
            // needs no cursor change. Another element or kind in between prevents the merge.
            ActionCmdItem& last = _items.rbegin()->second;
            if (last.ioi == item.ioi && last.oet == item.oet) {
                // A line keeps its absolute offset; other kinds report steps.
                if (item.iat == IT_LINE || item.iat == IT_MARKERPEN) {
                    // offset_old stays as the first move of the drag set it, so undo returns to
                    // the start. Reports of 3 and then 5 leave 5 here, while steps of 3 and then 2
                    // add up to 5 in the other branch.
                    last.offset = item.offset;
                } else {
                    last.offset += item.offset;
                    last.offset_old += item.offset_old;
                }
                Util::Log::Info(L"CActionCmdList::InsertItem",
                                L"Merge offset, ioi=%s, iot=%d, offset(%f, %f), offset_old(%f, %f)",
                                FormatObjID(item.ioi).c_str(), static_cast<int>(item.iat),
                                static_cast<double>(last.offset.x), static_cast<double>(last.offset.y),
                                static_cast<double>(last.offset_old.x), static_cast<double>(last.offset_old.y));
                return 1;
            }
        }
    }
    // Keys grow until Reset and are not reused after a cut, so key order is step order but gaps
    // occur. With steps 1, 2, 3 and two undos, the next insert drops 2 and 3 and gets key 4.
    const int64_t key = ++_last_key;
    _items.emplace(key, item);
    _index.emplace(IndexKey(item.oet, item.ioi), key);
    _cursor = key;
    NoteObjTicks(item);
    PrintForward(L"InsertItem", false);
    return 1;
}

// With the cursor at -1 every step has been undone, so all of them go. Keys are gathered first
// because DelForwardItems erases from the map being walked.
void CActionCmdList::ClearForward()
{
    std::vector<int64_t> keys;
    if (_cursor == -1) {
        for (const auto& entry : _items)
            keys.push_back(entry.first);
    } else {
        auto it = _items.find(_cursor);
        if (it == _items.end())
            return;
        for (++it; it != _items.end(); ++it)
            keys.push_back(it->first);
    }
    DelForwardItems(keys);
}

void CActionCmdList::DelForwardItems(const std::vector<int64_t>& keys)
{
    std::wstring text;
    for (const int64_t key : keys) {
        const auto it = _items.find(key);
        if (it == _items.end())
            continue;
        // The index entry goes first, since finding it needs the item's kind and id, which are
        // lost once the item is erased.
        const auto index = FindIndex(it->second, key);
        if (index != _index.end())
            _index.erase(index);
        _items.erase(it);
        text += Util::Format::FormatW(L"key=%lld, ", static_cast<long long>(key));
    }
    if (!text.empty())
        Util::Log::Info(L"CActionCmdList::DelForwardItems", L"del items: %s", text.c_str());
}

// Builds the record that reverses a step (undo) or repeats it (redo). Add and remove mirror each
// other: undoing an add and redoing a remove both give a remove record. An unknown kind gives
// null, which callers must check.
std::shared_ptr<IntermediateObjectBase> CActionCmdList::MakeRecord(const ActionCmdItem& item, bool undo) const
{
    std::shared_ptr<IntermediateObjectBase> record;
    switch (item.oet) {
    case OET_ADD:
        if (undo)
            record = std::make_shared<IntermediateObjectRemove>(item.ioi);
        else
            record = std::make_shared<IntermediateObjectRecover>(item.ioi, 0);
        break;
    case OET_REMOVE:
        if (undo)
            record = std::make_shared<IntermediateObjectRecover>(item.ioi, 0);
        else
            record = std::make_shared<IntermediateObjectRemove>(item.ioi);
        break;
    case OET_CLEAR:
        if (undo) {
            // The recover record names the clear itself, by its id and type, rather than single
            // elements.
            record = std::make_shared<IntermediateObjectRecover>(item.ioi, IT_CLEAR);
        } else {
            auto clear = std::make_shared<IntermediateObjectClear>();
            clear->clearType = item.clearType;
            clear->clearPage = item.clearPage;
            record = clear;
        }
        break;
    case OET_MOVE: {
        auto move = std::make_shared<IntermediateObjectMove>(item.ioi, item.iat);
        // Undo sends offset_old as the offset to apply, which is why merging has to maintain both
        // values.
        move->offset = undo ? item.offset_old : item.offset;
        move->is_move = true;
        record = move;
        break;
    }
    default:
        return nullptr;
    }
    // A redone clear keeps its own id, so peers see the same clear again.
    record->ioi = (item.oet == OET_CLEAR && !undo) ? item.ioi : CMeetingHub::GetAutoIncrID();
    const int64_t now = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    record->begin_tick = now;
    record->end_tick = now;
    record->op_uid = item.oet == OET_MOVE ? 0 : Util::Path::GetCurrentUID();
    record->is_undoredo = true;
    return record;
}

// Returns 1 with one record in out, or 0. The cursor moves only once the record exists, so a
// failed call leaves the history as it was.
int CActionCmdList::Undo(PagePtr page, IntermediateObjectList& out)
{
    if (inkwell::ThisEngineBuild().olderHistory)
        return OlderUndo(page, out);
    Util::Log::Info(L"CActionCmdList::Undo", L"enter");
    if (_cursor < 0)
        return 0;
    out.clear();
    const auto it = _items.find(_cursor);
    if (it == _items.end()) {
        Util::Log::Error(L"CActionCmdList::Undo", L"obj in cursor[%lld] not found!", static_cast<long long>(_cursor));
        PrintForward(L"Undo", false);
        return 0;
    }
    auto record = MakeRecord(it->second, true);
    if (!record) {
        Util::Log::Error(L"CActionCmdList::Undo", L"unsupport type. eot=%d", it->second.oet);
        return 0;
    }
    out.push_back(record);
    // Steps to the neighbouring item instead of subtracting one, because keys have gaps: with keys
    // 1 and 4, undoing 4 leads to 1, and undoing 1 leads to -1.
    _cursor = it == _items.begin() ? -1 : std::prev(it)->first;
    PrintForward(L"After Undo", false);
    return 1;
}

// Repeats the step after the cursor, or the first one when the cursor is -1. With nothing to redo,
// out keeps its former content.
int CActionCmdList::Redo(PagePtr page, IntermediateObjectList& out)
{
    if (inkwell::ThisEngineBuild().olderHistory)
        return OlderRedo(page, out);
    Util::Log::Info(L"CActionCmdList::Redo", L"enter");
    auto next = _items.end();
    if (_cursor == -1) {
        next = _items.begin();
    } else {
        const auto at = _items.find(_cursor);
        if (at != _items.end())
            next = std::next(at);
    }
    if (next == _items.end()) {
        Util::Log::Error(L"CActionCmdList::Redo", L"noting to be redo!");
        PrintForward(L"Redo", false);
        return 0;
    }
    out.clear();
    auto record = MakeRecord(next->second, false);
    if (!record) {
        Util::Log::Error(L"CActionCmdList::Redo", L"unsupport type. eot=%d, ioi=%s", next->second.oet,
                         FormatObjID(next->second.ioi).c_str());
        return 0;
    }
    out.push_back(record);
    _cursor = next->first;
    PrintForward(L"After Redo", false);
    return 1;
}


// Bit 1 means undo is possible, bit 2 redo. With three steps and the cursor on the second the
// result is 3, on the last 1, at -1 it is 2, and an empty history gives 0.
uint32_t CActionCmdList::GetAvailable() const
{
    uint32_t bits = 0;
    if (_cursor >= 0)
        bits |= 1;
    if (!_items.empty() && _items.rbegin()->first != _cursor)
        bits |= 2;
    return bits;
}

// Leaves ticks untouched when it returns 0. Entries outlive the steps they came from, as cutting
// off forward steps does not remove them.
int CActionCmdList::GetObjTicks(const IntermediateObjectID& ioi, std::pair<int64_t, int64_t>& ticks) const
{
    const auto it = _obj_ticks.find(ioi);
    if (it == _obj_ticks.end())
        return 0;
    ticks = it->second;
    return 1;
}

// Also gives a new list its starting state. The noted ticks and the process-wide button flags are
// left alone.
void CActionCmdList::Reset()
{
    _items.clear();
    _index.clear();
    _cursor = -1;
    _last_key = 0;
    PrintForward(L"After Reset", false);
}

// The text lists the whole history and is built whichever level is chosen, so the cost grows with
// the number of steps.
void CActionCmdList::PrintForward(const std::wstring& label, bool use_debug) const
{
    std::wstring text = Util::Format::FormatW(L"[_cursor=%lld total=%d], ", static_cast<long long>(_cursor),
                                              static_cast<int>(_items.size()));
    for (const auto& entry : _items)
        text += Util::Format::FormatW(L"key=%lld, ioi=%s, oet=%d; ", static_cast<long long>(entry.first),
                                      FormatObjID(entry.second.ioi).c_str(), entry.second.oet);
    if (use_debug)
        Util::Log::Debug(L"CActionCmdList::PrintForward", L"%s: %s", label.c_str(), text.c_str());
    else
        Util::Log::Info(L"CActionCmdList::PrintForward", L"%s: %s", label.c_str(), text.c_str());
}

// Item and index must change together, or later lookups by the new id would miss the step. The key
// is kept, so order and cursor are unaffected. One find per kind is enough because InsertItem
// refuses a repeated add, remove or clear.
void CActionCmdList::ReplaceElementId(const IntermediateObjectID& new_id, const IntermediateObjectID& old_id)
{
    for (const int32_t oet : {OET_ADD, OET_REMOVE, OET_CLEAR}) {
        const auto index = _index.find(IndexKey(oet, old_id));
        if (index == _index.end())
            continue;
        const int64_t key = index->second;
        _index.erase(index);
        auto item = _items.find(key);
        if (item == _items.end())
            continue;
        item->second.ioi = new_id;
        _index.emplace(IndexKey(oet, new_id), key);
    }
}

// Each case casts to the concrete type so that the copy keeps the fields of that type; iot must
// therefore match the real object. Types without a case, media among them, give null, as does a
// null object.
std::shared_ptr<IntermediateObjectBase>
CActionCmdList::CloneElementWithNewId(const std::shared_ptr<IntermediateObjectBase>& object)
{
    if (!object)
        return nullptr;
    std::shared_ptr<IntermediateObjectBase> copy;
    switch (object->iot) {
    case IT_TEXT:
        copy = std::make_shared<IntermediateObjectText>(static_cast<const IntermediateObjectText&>(*object));
        break;
    case IT_LINE:
        copy = std::make_shared<IntermediateObjectStroke>(static_cast<const IntermediateObjectStroke&>(*object));
        break;
    case IT_IMAGE:
        copy = std::make_shared<IntermediateObjectImage>(static_cast<const IntermediateObjectImage&>(*object));
        break;
    case IT_MARKERPEN:
        copy = std::make_shared<IntermediateObjectMarker>(static_cast<const IntermediateObjectMarker&>(*object));
        break;
    case IT_DIAGRAM:
        copy = std::make_shared<IntermediateObjectDiagram>(static_cast<const IntermediateObjectDiagram&>(*object));
        break;
    default:
        return nullptr;
    }
    copy->ioi = CMeetingHub::GetAutoIncrID();
    return copy;
}
