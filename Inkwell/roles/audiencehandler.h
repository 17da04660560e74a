#pragma once
// The role of every participant who does not present: it joins the room's
// page, catches up on the vectors stored since, follows the presenter's page
// switches from the IM channel and sends its own drawing as the presenter
// does. One work type tracks what it waits for.

#include "roles/rolepartnerhandler.h"
#include "roles/worktable.h"
#include "roles/worktypewrap.h"

#include <Common/threadpool.h>

#include <cstdint>
#include <string>
#include <vector>

enum AudienceWorkType : int32_t {
    AWT_NONE = 0,
    AWT_FAILED = 1,
    AWT_NORMAL = 2,
    AWT_INIT_GETSNAP = 11,
    AWT_SWITCHPAGE_GETSNAP = 22,
    AWT_TIMER_UPLOADINC = 31,
    AWT_TIMER_REALINC = 32,
    // The older first-entry timer's incremental download is running (the
    // older build's table only).
    AWT_FIRSTENTRY_INC = 33,
};

// What moves the audience's work type: the requests it makes and the
// answers. A row whose action makes a request is taken only once that request
// went out, or once what the answer confirms is committed.
enum AudienceEvent : int32_t {
    AE_START,
    AE_START_FAILED,  // the partner's start or the start page request failed
    AE_REAL_TICK,     // the 100 ms tick has a real-time batch to send
    AE_UPLOAD_TICK,   // the 3000 ms tick has vectors to upload
    AE_REAL_RESULT,
    AE_UPLOAD_RESULT,
    AE_VECTOR_REPLY,
    AE_PAGE_REPLY,
    AE_PAGE_REPLY_REPEATED, // a reply for a page already received
    AE_PAGE_REQUESTED,      // the start, Restore or the host asks for the page
    AE_SWITCH_FETCH,        // a switch of the presenter's is followed
    AE_CATCHUP_TICK,
    AE_UNDO_REDO,
    AE_FIRSTENTRY_FETCH, // the older first entry's one incremental download (its table only)
};

enum AudienceAction : int32_t {
    AA_NONE,
    AA_START,
    AA_SEND_REAL,
    AA_SEND_UPLOAD,
    AA_COMMIT_REAL,
    AA_DROP_UPLOAD,
    AA_APPLY_VECTORS,
    AA_APPLY_START_PAGE,
    AA_APPLY_SWITCH_PAGE,
    AA_READY,          // the board takes input again
    AA_REQUEST_PAGE,
    AA_FOLLOW_SWITCH,  // shown from the cache, or fetched when it has no data
    AA_FETCH_VECTORS,
    AA_UNDO_REDO,
    AA_FETCH_FIRST_ENTRY, // the older build's table only
};

using AudienceWorkTable = CWorkTable<AudienceWorkType, AudienceEvent, AudienceAction>;
const AudienceWorkTable& AudienceTransitions();
// Names for the logs.
const wchar_t* AudienceEventName(AudienceEvent event);
const wchar_t* AudienceActionName(AudienceAction action);

using AudienceWorkTypeWrap = CWorkTypeWrap<AudienceWorkType>;
template <>
const AudienceWorkTypeWrap::NameTable& AudienceWorkTypeWrap::Names();

class CAudienceHandler : public CRolePartnerHandler {
public:
    CAudienceHandler(CMeetingHandler* handler, const meeting_id_t& meeting_id, const uint64_t& ignored1,
                     const uint64_t& ignored2, std::shared_ptr<CCacheDataAccess> cache,
                     std::shared_ptr<CCacheUrlAccess> url_cache);
    ~CAudienceHandler() override;

    int SetPresenter(const uint64_t& presenter_id) override;
    int Start(const HWND& parent, const RECT& rect, const SketchpadQualityType& sqt) override;
    int Stop() override;
    int Restore() override;
    // A stroke under way leaves with the rest: the board's cached edits are
    // flushed into the send caches before they are taken.
    UnsentRecords TakeUnsentRecords() override;
    void DumpCache(const wchar_t* path) override;
    long AddPage(const wid_t& sid, const uint64_t& material_tpl_t, const uint32_t& total_idx, const wchar_t* url,
                 const wchar_t* thumb_url, const MaterialFileType& mft, const uint32_t& bkg_width,
                 const uint32_t& bkg_height) override;
    void SetStartBoardIdAndPageNo(int board_id, int page_no) override;
    void Undo() override;
    void Redo() override;
    void SendPageGetRequest() override;
    void StartVertorGetTimer(int period_ms, int run_now) override;
    int StopHelper(const long& hr, const wchar_t* reason) override;
    void OnRealIncTick(const uint64_t& timer_id) override;
    void OnUploadIncTick(const uint64_t& timer_id) override;

    void OnWebSocketDownloadSnapshotSucceed(const long& hr, const uint32_t& page_count, const uint64_t& tpl,
                                            const wchar_t* url, const wid_t& sid, const float& clip_width,
                                            const float& clip_height, const int32_t& image_mode,
                                            const uint64_t& snap_ts, const IntermediateObjectList& objects,
                                            const IntermediateActionList& vectors, const uint64_t& reserved) override;
    void OnWebSocketUploadSnapshotResult(const long& hr, const wid_t& sid, const uint64_t& reserved) override;
    void OnWebSocketDownloadIncActionSucceed(const wid_t& sid, const IntermediateActionList& vectors,
                                             const uint64_t& reserved, const uint64_t& ts,
                                             const wchar_t* data) override;
    void OnWebSocketDownloadIncActionFail(const long& hr, const wid_t& sid, const uint64_t& reserved) override;
    void OnTimNotifySwitchPage(const wid_t& sid, const uint64_t& ts, const uint64_t& tpl, const uint32_t& page_count,
                               const wchar_t* url, const float& width, const float& height,
                               const int32_t& image_mode, const uint64_t& reserved) override;
    void OnTimUploadRealActionResult(const long& hr, const wid_t& sid, const uint64_t& reserved) override;

    AudienceWorkType State() const { return _current_state.Value(); }
    unsigned CatchUpPeriod() const { return _catchup_period; }

protected:
    // The catch-up timer's routine; _begin_tick is when the page's wait began.
    void OnFirstEntryTimer(const uint64_t& timer_id);
    // The older first entry: one fetch, or a merge of the cache after 60 s.
    void OlderFirstEntry();
    void FirstEntryDone();
    // The table's row for the event in the current work type.
    AudienceWorkTable::Row Look(AudienceEvent event) const;
    // Takes the row: the work type moves to its `to` (the only place the
    // work type changes).
    void Take(const AudienceWorkTable::Row& row);
    // Both at once; the action the row asks for.
    AudienceAction Step(AudienceEvent event);
    bool CatchUpTimerRunning() { return _vec_get_timer.IsActive() != 0; }
    uint64_t _begin_tick = 0;

private:
    void DoSwitchPage();
    int RequestStartPage();

    AudienceWorkTypeWrap _current_state;
    std::vector<wid_t> _target_sid;
    ThreadPoolV4::CTaskTimerHelper _vec_get_timer;
    unsigned _catchup_period = 0;
};
