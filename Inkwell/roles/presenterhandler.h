#pragma once
// The role of the participant who presents. Everything drawn goes out twice:
// at once as real-time batches over the IM channel and later as vectors over
// the websocket; pages are snapshotted to the room after enough changes, and
// every page switch is announced over the websocket and then the IM channel.
// One exchange is outstanding at a time: the work type serialises them, and
// each answer moves it on.

#include "roles/rolepartnerhandler.h"
#include "roles/worktable.h"
#include "roles/worktypewrap.h"

#include <Common/threadpool.h>

#include <cstdint>
#include <map>
#include <string>

enum PresenterWorkType : int32_t {
    PWT_NONE = 0,
    PWT_FAILED = 1,
    PWT_NORMAL = 2,
    PWT_INIT_GETSNAP = 11,
    PWT_SWITCHPAGE_UIRES = 21,
    PWT_SWITCHPAGE_UPLOADINC = 22,
    PWT_SWITCHPAGE_UPLOADSW = 23,
    PWT_SWITCHPAGE_REALSW = 24,
    PWT_ORDINARY_GETSNAP = 25,
    PWT_TIMER_UPLOADINC = 31,
    PWT_TIMER_UPLOADSNAP = 32,
    PWT_TIMER_REALINC = 33,
    PWT_FIRST_SWITCH = 36,
};

// What moves the presenter's work type: the requests it makes and the
// answers. A row whose action makes a request is taken only once that request
// went out; one that did not go out leaves the work type where it was (the
// error path has run and Restore takes up from there). A websocket upload's
// answer does not say which upload it answers: only the work type that waits
// for one takes it.
enum PresenterEvent : int32_t {
    PE_START,
    PE_START_FAILED,       // the partner's start or the start page request failed
    PE_START_PAGE,         // the start's page request
    PE_FIRST_SWITCH,       // the IM-channel start announces its page
    PE_RESTORE,
    PE_PAGE_ASKED,         // the host asks for the current page
    PE_REAL_TICK,          // the 100 ms tick has a real-time batch to send
    PE_UPLOAD_TICK,        // the 3000 ms tick has vectors to upload
    PE_SNAP_TICK,          // a page has enough changes for a snapshot
    PE_SWITCH_WANTED,      // a page switch waits in the target page
    PE_SWITCH_ECHO,        // the board flushed the old page: its vectors go up
    PE_OLD_PAGE_CLEAN,     // nothing of the old page waits: the switch goes up
    PE_SWITCHED_PAGE_FETCH, // the page switched to has no data yet
    PE_REAL_RESULT,
    PE_UPLOAD_RESULT,
    PE_VECTOR_REPLY,
    PE_PAGE_REPLY,
    PE_PAGE_REPLY_REPEATED, // a reply for a page already received
    PE_CATCHUP_TICK,
    PE_UNDO_REDO,
};

enum PresenterAction : int32_t {
    PA_NONE,
    PA_START,
    PA_REQUEST_START_PAGE,
    PA_UPLOAD_FIRST_SWITCH,
    PA_REQUEST_PAGE,       // the current page, as it is
    PA_SEND_REAL,
    PA_SEND_UPLOAD,
    PA_UPLOAD_SNAP,
    PA_NOTIFY_SWITCH,      // the board flushes its edits and echoes
    PA_UPLOAD_OLD_PAGE,
    PA_COMMIT_REAL,
    PA_COMMIT_REAL_NEXT,   // then the next switch or snapshot
    PA_FINISH_SWITCH,      // the switch's IM message confirmed
    PA_DROP_UPLOAD,
    PA_UNLOCK_SNAP,
    PA_UPLOAD_SWITCH,      // the page's vectors are in: the switch goes up
    PA_SEND_SWITCH_IM,
    PA_FETCH_START_PAGE,   // the first switch is stored: the page comes
    PA_FETCH_SWITCHED_PAGE,
    PA_APPLY_START_PAGE,
    PA_APPLY_PAGE,
    PA_APPLY_VECTORS,
    PA_READY,              // the board takes input again
    PA_RESTORE_PAGE,       // the page again when marked for restore, else ready
    PA_ECHO_AGAIN,         // the switch again from the board's echo
    PA_RESEND_SWITCH_IM,
    PA_RESEND_FIRST_SWITCH,
    PA_DROP_SNAP_WAIT,     // the snapshot's answer will not come
    PA_FETCH_VECTORS,
    PA_UNDO_REDO,
};

using PresenterWorkTable = CWorkTable<PresenterWorkType, PresenterEvent, PresenterAction>;
const PresenterWorkTable& PresenterTransitions();
// Names for the logs.
const wchar_t* PresenterEventName(PresenterEvent event);
const wchar_t* PresenterActionName(PresenterAction action);

using PresenterWorkTypeWrap = CWorkTypeWrap<PresenterWorkType>;
template <>
const PresenterWorkTypeWrap::NameTable& PresenterWorkTypeWrap::Names();

class CPresenterHandler : public CRolePartnerHandler {
public:
    static constexpr unsigned kSnapPeriodMs = 30000;

    CPresenterHandler(CMeetingHandler* handler, const meeting_id_t& meeting_id, const uint64_t& ignored1,
                      const uint64_t& ignored2, std::shared_ptr<CCacheDataAccess> cache,
                      std::shared_ptr<CCacheUrlAccess> url_cache);
    ~CPresenterHandler() override;

    int SetPresenter(const uint64_t& presenter_id) override;
    int Start(const HWND& parent, const RECT& rect, const SketchpadQualityType& sqt) override;
    int Restore() override;
    // A stroke under way leaves with the rest: the board's cached edits are
    // flushed into the send caches before they are taken.
    UnsentRecords TakeUnsentRecords() override;
    void DumpCache(const wchar_t* path) override;
    long AddPage(const wid_t& sid, const uint64_t& material_tpl_t, const uint32_t& total_idx, const wchar_t* url,
                 const wchar_t* thumb_url, const MaterialFileType& mft, const uint32_t& bkg_width,
                 const uint32_t& bkg_height) override;
    void OnUISwitchPageEcho() override;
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

    PresenterWorkType State() const { return _current_state.Value(); }
    const wid_t& TargetSid() const { return _target_sid; }
    unsigned CatchUpPeriod() const { return _catchup_period; }

private:
    // The table's row for the event in the current work type.
    PresenterWorkTable::Row Look(PresenterEvent event) const;
    // Takes the row: the work type moves to its `to` (the only place the
    // work type changes). A row whose request did not go out is not taken.
    void Take(const PresenterWorkTable::Row& row);
    // Both at once, for rows whose action cannot fail.
    PresenterWorkTable::Row Step(PresenterEvent event);
    void DoCheckSwitchPage();
    void DoUploadSnapHelper();
    void OnFirstEntryTimer(const uint64_t& timer_id);
    // The first page request of a start or restore.
    int RequestStartPage();
    // The switch upload for `_target_sid`; false when it did not go out (the
    // error path has run).
    bool UploadTargetSwitch();
    bool SendTargetSwitchOverIm();
    void UnlockSnapPage(bool succeeded);

    PresenterWorkTypeWrap _current_state;
    wid_t _target_sid;
    ThreadPoolV4::CTaskTimerHelper _vec_get_timer;
    int64_t _begin_tick = 0;
    ThreadPoolV4::CTaskTimerHelper _snap_timer;
    // The page locked for a snapshot upload, until its result.
    wid_t _snap_sid;
    bool _snap_locked = false;
    // The catch-up's period while it runs (0: not started).
    unsigned _catchup_period = 0;
};
