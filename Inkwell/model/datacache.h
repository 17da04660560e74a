#pragma once
// The data cache of one board: a record per page, filled from downloaded
// snapshots and vectors and from real-time actions, each merged exactly once
// into the page's overlying snapshot, which the page shows and the presenter
// uploads. Sketchpad thread only.

#include "wire/boardrights.h"
#include "model/pagedata.h"
#include "model/urlcache.h"

#include <functional>
#include <map>
#include <memory>

class CCacheDataAccess {
public:
    // What a sender is on the board (presenter, assistant, …); a real-time
    // action is applied only if the rights table lets its sender make it.
    using SenderRoles = std::function<boardrights::Sender(uint32_t uid)>;

    static constexpr int32_t kSnapUploadThreshold = 2000;

    explicit CCacheDataAccess(std::shared_ptr<CCacheUrlAccess> urls);
    CCacheDataAccess(const CCacheDataAccess&) = delete;
    CCacheDataAccess& operator=(const CCacheDataAccess&) = delete;
    virtual ~CCacheDataAccess();

    std::shared_ptr<sketchpad_page_data> CreateSketchpadData(const wid_t& sid, const int& create);
    std::shared_ptr<sketchpad_page_data> GetSketchpadData(const wid_t& sid);
    // Who took what away on the page, as applied so far (the lookup keeps
    // the page; nobody for a page not held).
    TakenBy TakenAway(const wid_t& sid);
    size_t RemoveSketchpadData(const wid_t& sid);
    void Clear();

    int SetMeta(const wid_t& sid, const sketchpad_meta& meta);
    int GetMeta(const wid_t& sid, sketchpad_meta& meta);
    int GetStateByPage(const wid_t& sid, uint32_t& state);
    int ReplaceOriginSnapVec(const wid_t& sid, const int64_t& snap_ts, const IntermediateObjectList& snap,
                             const IntermediateActionList& vec, IntermediateObjectList* inc);
    int AppendVec(const uint32_t& op_uid, const wid_t& sid, const IntermediateActionList& vec,
                  IntermediateObjectList* inc);
    // sender: the user the channel authenticated; it becomes every action's
    // operator, and clears and removes are checked against its rights.
    int AppendReal(const uint32_t& sender, const wid_t& sid, const IntermediateActionList& real,
                   IntermediateObjectList* inc);
    int ForceMerge(const wid_t& sid, IntermediateObjectList* inc);
    // The page's gap: the oldest waiting real-time action (0 without one) and
    // the newest websocket time stamp (snapshot or last vector).
    int GetSyncTimestamps(const wid_t& sid, int64_t& tim_ts_min, int64_t& ws_ts_max);
    int GetOverlyingSnap(const wid_t& sid, IntermediateObjectList& objects);
    uint64_t GetMaxDataTimestamp(const wid_t& sid);
    void SetMaxDataTimestamp(const wid_t& sid, const uint64_t& ts, bool reset);
    std::wstring GetLastVecName(const wid_t& sid);
    void SetLastVecName(const wid_t& sid, const std::wstring& name);
    int LockOverlyingSnap(wid_t& sid, int64_t& snap_ts, IntermediateObjectList& objects);
    // After the upload: success commits the snapshot time stamp; a failure
    // only releases the page, which can then be offered again.
    int UnlockOverlyingSnap(const wid_t& sid, bool succeeded = true);
    void MarkAllPagesDirty();
    uint32_t GetRestoreFlag(const wid_t& sid);
    void MarkPageSynced(const wid_t& sid);
    int Append(const wid_t& sid, const IntermediateActionList& actions);
    int Undo(const wid_t& sid, IntermediateObjectList& out);
    int Redo(const wid_t& sid, IntermediateObjectList& out);
    uint32_t GetActionCmdFlags(const wid_t& sid);
    int FilterDeletedActions(const wid_t& sid, IntermediateActionList& actions);
    void FilterDuplicatedAction(const std::shared_ptr<sketchpad_page_data>& page, const IntermediateActionList& actions,
                                IntermediateActionList& out);
    void ClearIMObjs(const wid_t& sid);
    void DumpCache(const wchar_t* env, const wchar_t* path);

    void SetSenderRoles(const SenderRoles& roles) { _sender_roles = roles; }
    const std::shared_ptr<CCacheUrlAccess>& GetUrlCache() const { return _urls; }

private:
    int MergeOverlyingSnap(const std::shared_ptr<sketchpad_page_data>& page, const ObjectTable& previous,
                           const IntermediateActionList& actions, IntermediateObjectList* inc);
    // 1 applied, 0 refused because its element is removed or cleared.
    int UpdateOverlyingSnap(const std::shared_ptr<sketchpad_page_data>& page,
                            const std::shared_ptr<IntermediateActionBase>& action, IntermediateObjectList* inc);
    template <typename Action, typename Object>
    void UpdateOverlyingSnap2(const std::shared_ptr<sketchpad_page_data>& page,
                              const std::shared_ptr<IntermediateActionBase>& action, IntermediateObjectList* inc,
                              const wchar_t* action_name, const wchar_t* object_name, const uint32_t& kind);
    void ApplyClear(const std::shared_ptr<sketchpad_page_data>& page, const IntermediateActionClear& clear,
                    IntermediateObjectList* inc);
    void ApplyRemove(const std::shared_ptr<sketchpad_page_data>& page, const IntermediateActionRemove& remove,
                     IntermediateObjectList* inc);
    void ApplyRecover(const std::shared_ptr<sketchpad_page_data>& page, const IntermediateActionRecover& recover,
                      IntermediateObjectList* inc);
    void ApplyMove(const std::shared_ptr<sketchpad_page_data>& page, const IntermediateActionMove& move,
                   IntermediateObjectList* inc);
    int CheckDelObj(const std::shared_ptr<sketchpad_page_data>& page, const std::shared_ptr<IntermediateActionBase>& action);
    void UpdateUrlRefs(const wid_t& sid, const ObjectTable& previous, const ObjectTable& current);
    void CheckPageState(const std::shared_ptr<sketchpad_page_data>& page, bool settled = false);
    // The rights table's answer for a real-time action of `sender`.
    bool SenderMay(const uint32_t& sender, const IntermediateActionBase& action,
                   const std::shared_ptr<sketchpad_page_data>& page) const;

    std::shared_ptr<CCacheUrlAccess> _urls;
    std::map<wid_t, std::shared_ptr<sketchpad_page_data>> _pages;
    SenderRoles _sender_roles;
};

// The engine registers its data cache here while it runs; the element clear
// rule reads page ticks through it.
void SetBoardDataCache(const std::weak_ptr<CCacheDataAccess>& cache);
std::shared_ptr<CCacheDataAccess> GetBoardDataCache();

// "%llu_%lu": board id, page number.
std::wstring FormatSid(const wid_t& sid);
