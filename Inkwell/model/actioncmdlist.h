#pragma once
// A page's history of the local user's own edits (adds, removes, clears,
// moves) with a cursor between done and redoable steps. Undo and redo only
// make the records of one step; the role handler applies and sends them.

#include <Common/xdata/geometry.h>
#include <Common/xdata/records.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct sketchpad_page_data;

enum ActionCmdKind : int32_t {
    OET_ADD = 1,
    OET_REMOVE = 2,
    OET_CLEAR = 3,
    OET_MOVE = 4,
};

struct ActionCmdItem {
    ActionCmdItem(const IntermediateObjectID& ioi = IntermediateObjectID(), const int32_t& oet = 0,
                  const int64_t& begin_tick = 0, const int64_t& end_tick = 0, const int32_t& clearType = 0,
                  const int32_t& clearPage = 1)
        : ioi(ioi), oet(oet), clearType(clearType), clearPage(clearPage), begin_tick(begin_tick), end_tick(end_tick)
    {
    }

    IntermediateObjectID ioi;
    uint32_t iat = 0;
    int32_t oet;
    int32_t clearType;
    int32_t clearPage;
    PointOpt offset;
    PointOpt offset_old;
    int64_t begin_tick;
    int64_t end_tick;
};

class CActionCmdList {
public:
    using PagePtr = std::shared_ptr<sketchpad_page_data>;

    CActionCmdList();
    CActionCmdList(const CActionCmdList&) = delete;
    CActionCmdList& operator=(const CActionCmdList&) = delete;
    virtual ~CActionCmdList();

    int Append(PagePtr page, const IntermediateActionList& actions);
    int Undo(PagePtr page, IntermediateObjectList& out);
    int Redo(PagePtr page, IntermediateObjectList& out);
    // Bit 0 undo possible, bit 1 redo possible.
    uint32_t GetAvailable() const;
    // The ticks of the first step made on ioi; 0 when it has none.
    int GetObjTicks(const IntermediateObjectID& ioi, std::pair<int64_t, int64_t>& ticks) const;
    int InsertItem(const ActionCmdItem& item);
    // Takes what a clear removes out of the page's overlying snapshot and
    // keeps it under the clear's id for an undo; 1.
    int ClearContent(PagePtr page, const IntermediateActionClear& clear);
    // Drop the done (redo) steps back (forward) to the first whose effect is
    // (is not) visible on the page; 0 when the cursor's step is missing.
    int DropStaleDoneItems(PagePtr page);
    int DropStaleRedoItems(PagePtr page);
    void ClearForward();
    void DelForwardItems(const std::vector<int64_t>& keys);
    void Reset();
    void PrintForward(const std::wstring& label, bool use_debug) const;
    void ReplaceElementId(const IntermediateObjectID& new_id, const IntermediateObjectID& old_id);
    std::shared_ptr<IntermediateObjectBase> CloneElementWithNewId(const std::shared_ptr<IntermediateObjectBase>& object);

    int64_t GetCursor() const { return _cursor; }

private:
    // The older build's history (the build object chooses it).
    int OlderAppend(PagePtr page, const IntermediateActionList& actions);
    int OlderUndo(PagePtr page, IntermediateObjectList& out);
    int OlderRedo(PagePtr page, IntermediateObjectList& out);

public:
    size_t GetItemCount() const { return _items.size(); }

private:
    using IndexKey = std::pair<int32_t, IntermediateObjectID>;
    using Index = std::multimap<IndexKey, int64_t>;

    std::shared_ptr<IntermediateObjectBase> MakeRecord(const ActionCmdItem& item, bool undo) const;
    void NoteObjTicks(const ActionCmdItem& item);
    Index::iterator FindIndex(const ActionCmdItem& item, const int64_t& key);

    int64_t _last_key = 0;
    int64_t _cursor = -1;
    std::map<int64_t, ActionCmdItem> _items;
    Index _index;
    std::map<IntermediateObjectID, std::pair<int64_t, int64_t>> _obj_ticks;
};

// The kinds that make an element of their own: text, line, image, media,
// marker pen and diagram.
bool IsElementRecordType(const uint32_t& iat);

// Set while the left button is held on the board; shared by every page's list.
void UpdateGlobalFlag(bool mouse_down);
bool GetGlobalFlag();
