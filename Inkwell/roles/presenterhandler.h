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

// What moves the presenter's work type: a send that went out and the
// answers. A websocket upload's answer does not say which upload it answers:
// only the work type that waits for one takes it.
enum PresenterEvent : int32_t {
    PE_REAL_SENT,
    PE_UPLOAD_SENT,
    PE_REAL_RESULT,
    PE_UPLOAD_RESULT,
    PE_VECTOR_REPLY,
    PE_PAGE_REPLY,
    PE_PAGE_REPLY_REPEATED, // a reply for a page already received
};

enum PresenterAction : int32_t {
    PA_NONE,
    PA_COMMIT_REAL,
    PA_COMMIT_REAL_NEXT,   // then the next switch or snapshot
    PA_FINISH_SWITCH,      // the switch's IM message confirmed
    PA_DROP_UPLOAD,
    PA_UNLOCK_SNAP,
    PA_UPLOAD_SWITCH,      // the page's vectors are in: the switch goes up
    PA_SEND_SWITCH_IM,
    PA_FETCH_START_PAGE,   // the first switch is stored: the page comes
    PA_APPLY_START_PAGE,
    PA_APPLY_PAGE,
    PA_APPLY_VECTORS,
};

using PresenterWorkTable = CWorkTable<PresenterWorkType, PresenterEvent, PresenterAction>;
const PresenterWorkTable& PresenterTransitions();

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
    void SetCurrentState(PresenterWorkType state);
    // Moves the work type by the table; the row it took (its `from` is the
    // work type to go back to when the action's request did not go out).
    PresenterWorkTable::Row Step(PresenterEvent event);
    void StepBack(const PresenterWorkTable::Row& row);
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
