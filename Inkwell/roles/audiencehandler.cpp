/*
 * Keeps a participant's board in step with the room: it fetches the start page, follows the
 * presenter's page switches, pulls vectors on a timer and sends its own edits in batches. The work
 * type says what the handler waits for, and one table gives the next work type and an action for
 * each event. A handler whose request can fail looks its row up, sends, and takes the row only on
 * success, so a failed request starts no wait. Switch notices collect in _target_sid until
 * DoSwitchPage finds the work type normal. Serious failures end in StopHelper, which also stops
 * the catch-up timer.
 */
#include "roles/audiencehandler.h"
#include "engine/enginebuild.h"
#include "roles/worktake.h"

#include "channels/channeltext.h"
#include "model/datacache.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/tickcount.h>
#include <Common/wformat.h>

#include <cmath>
#include <cstdint>
#include <map>

using channeltext::SidText;

namespace {

constexpr wchar_t kTag[] = L"CAudienceHandler";
// Going through int32_t keeps the value negative where long has 64 bits; a plain widening would
// make this error look like a success to a test for hr < 0.
constexpr long kAccessDenied = static_cast<long>(static_cast<int32_t>(0x80070005u));

bool IsImChannel()
{
    return Util::Path::GetIsKoIMChannel() != 0;
}

} // namespace

template <>
const AudienceWorkTypeWrap::NameTable& AudienceWorkTypeWrap::Names()
{
    // The work types of this build's table.
    static const NameTable names = [] {
        NameTable n = {
            {AWT_NONE, L"AWT_NONE"},
            {AWT_FAILED, L"AWT_FAILED"},
            {AWT_NORMAL, L"AWT_NORMAL"},
            {AWT_INIT_GETSNAP, L"AWT_INIT_GETSNAP"},
            {AWT_SWITCHPAGE_GETSNAP, L"AWT_SWITCHPAGE_GETSNAP"},
            {AWT_TIMER_UPLOADINC, L"AWT_TIMER_UPLOADINC"},
            {AWT_TIMER_REALINC, L"AWT_TIMER_REALINC"},
        };
        // The same build setting adds this work type to the states in AudienceTransitions, so its
        // name and its rows exist together.
        if (inkwell::ThisEngineBuild().firstEntryFetchesOnce)
            n.emplace(AWT_FIRSTENTRY_INC, L"AWT_FIRSTENTRY_INC");
        return n;
    }();
    return names;
}

const wchar_t* AudienceEventName(AudienceEvent event)
{
    // There is no default label, so a compiler can warn about an event left out here. A value
    // outside the list gives an empty text, never null, which keeps it usable in log formats.
    switch (event) {
    case AE_START: return L"START";
    case AE_START_FAILED: return L"START_FAILED";
    case AE_REAL_TICK: return L"REAL_TICK";
    case AE_UPLOAD_TICK: return L"UPLOAD_TICK";
    case AE_REAL_RESULT: return L"REAL_RESULT";
    case AE_UPLOAD_RESULT: return L"UPLOAD_RESULT";
    case AE_VECTOR_REPLY: return L"VECTOR_REPLY";
    case AE_PAGE_REPLY: return L"PAGE_REPLY";
    case AE_PAGE_REPLY_REPEATED: return L"PAGE_REPLY_REPEATED";
    case AE_PAGE_REQUESTED: return L"PAGE_REQUESTED";
    case AE_SWITCH_FETCH: return L"SWITCH_FETCH";
    case AE_CATCHUP_TICK: return L"CATCHUP_TICK";
    case AE_UNDO_REDO: return L"UNDO_REDO";
    case AE_FIRSTENTRY_FETCH: return L"FIRSTENTRY_FETCH";
    }
    return L"";
}

const wchar_t* AudienceActionName(AudienceAction action)
{
    switch (action) {
    case AA_NONE: return L"none";
    case AA_START: return L"start";
    case AA_SEND_REAL: return L"send real-time batch";
    case AA_SEND_UPLOAD: return L"upload vectors";
    case AA_COMMIT_REAL: return L"commit real-time batch";
    case AA_DROP_UPLOAD: return L"drop confirmed upload";
    case AA_APPLY_VECTORS: return L"apply vectors";
    case AA_APPLY_START_PAGE: return L"apply start page";
    case AA_APPLY_SWITCH_PAGE: return L"apply switched page";
    case AA_READY: return L"board ready";
    case AA_REQUEST_PAGE: return L"request page";
    case AA_FOLLOW_SWITCH: return L"follow switch";
    case AA_FETCH_VECTORS: return L"fetch vectors";
    case AA_UNDO_REDO: return L"undo or redo";
    case AA_FETCH_FIRST_ENTRY: return L"fetch first entry";
    }
    return L"";
}

const AudienceWorkTable& AudienceTransitions()
{
    using T = AudienceWorkTable;
    // Built on first use and then kept, so the build setting is read once and a later change would
    // not reach the table.
    static const T table = [] {
        std::vector<AudienceWorkType> states{
            AWT_NONE, AWT_FAILED, AWT_NORMAL, AWT_INIT_GETSNAP, AWT_SWITCHPAGE_GETSNAP, AWT_TIMER_UPLOADINC,
            AWT_TIMER_REALINC,
        };
        std::vector<AudienceEvent> events{
            AE_START, AE_START_FAILED, AE_REAL_TICK, AE_UPLOAD_TICK, AE_REAL_RESULT, AE_UPLOAD_RESULT,
            AE_VECTOR_REPLY, AE_PAGE_REPLY, AE_PAGE_REPLY_REPEATED, AE_PAGE_REQUESTED, AE_SWITCH_FETCH,
            AE_CATCHUP_TICK, AE_UNDO_REDO,
        };
        // On names one work type with its next one; Others covers the work types an event has no
        // own row for and leaves them as they are. A real-time tick in AWT_NORMAL thus sends and
        // moves to AWT_TIMER_REALINC, while the same tick in AWT_TIMER_UPLOADINC does nothing.
        std::vector<T::Written> rows{
            T::On(AWT_NONE, AE_START, AWT_NORMAL, AA_START),
            T::On(AWT_FAILED, AE_START, AWT_NORMAL, AA_START),
            T::Others(AE_START, AA_NONE),
            T::On(AWT_NORMAL, AE_START_FAILED, AWT_FAILED, AA_NONE),
            T::Others(AE_START_FAILED, AA_NONE),
            // One own exchange at a time, from the normal work type.
            T::On(AWT_NORMAL, AE_REAL_TICK, AWT_TIMER_REALINC, AA_SEND_REAL),
            T::Others(AE_REAL_TICK, AA_NONE),
            T::On(AWT_NORMAL, AE_UPLOAD_TICK, AWT_TIMER_UPLOADINC, AA_SEND_UPLOAD),
            T::Others(AE_UPLOAD_TICK, AA_NONE),
            // A batch's answer confirms the batch whatever the role waits
            // for now; it ends only the wait that was its own.
            T::On(AWT_TIMER_REALINC, AE_REAL_RESULT, AWT_NORMAL, AA_COMMIT_REAL),
            T::Others(AE_REAL_RESULT, AA_COMMIT_REAL),
            T::On(AWT_TIMER_UPLOADINC, AE_UPLOAD_RESULT, AWT_NORMAL, AA_DROP_UPLOAD),
            T::Others(AE_UPLOAD_RESULT, AA_DROP_UPLOAD),
            // The catch-up has no work type of its own: its replies keep
            // whatever is waited for.
            T::Others(AE_VECTOR_REPLY, AA_APPLY_VECTORS),
            T::On(AWT_INIT_GETSNAP, AE_PAGE_REPLY, AWT_NORMAL, AA_APPLY_START_PAGE),
            T::On(AWT_SWITCHPAGE_GETSNAP, AE_PAGE_REPLY, AWT_NORMAL, AA_APPLY_SWITCH_PAGE),
            T::Others(AE_PAGE_REPLY, AA_NONE),
            T::On(AWT_INIT_GETSNAP, AE_PAGE_REPLY_REPEATED, AWT_NORMAL, AA_NONE),
            // The page came with the first reply: the board takes input again.
            T::On(AWT_SWITCHPAGE_GETSNAP, AE_PAGE_REPLY_REPEATED, AWT_NORMAL, AA_READY),
            T::Others(AE_PAGE_REPLY_REPEATED, AA_NONE),
            // A page request goes out from any work type and takes it.
            T::On(AWT_NONE, AE_PAGE_REQUESTED, AWT_INIT_GETSNAP, AA_REQUEST_PAGE),
            T::On(AWT_FAILED, AE_PAGE_REQUESTED, AWT_INIT_GETSNAP, AA_REQUEST_PAGE),
            T::On(AWT_NORMAL, AE_PAGE_REQUESTED, AWT_INIT_GETSNAP, AA_REQUEST_PAGE),
            T::On(AWT_INIT_GETSNAP, AE_PAGE_REQUESTED, AWT_INIT_GETSNAP, AA_REQUEST_PAGE),
            T::On(AWT_SWITCHPAGE_GETSNAP, AE_PAGE_REQUESTED, AWT_INIT_GETSNAP, AA_REQUEST_PAGE),
            T::On(AWT_TIMER_UPLOADINC, AE_PAGE_REQUESTED, AWT_INIT_GETSNAP, AA_REQUEST_PAGE),
            T::On(AWT_TIMER_REALINC, AE_PAGE_REQUESTED, AWT_INIT_GETSNAP, AA_REQUEST_PAGE),
            // Switches wait while anything else is outstanding.
            T::On(AWT_NORMAL, AE_SWITCH_FETCH, AWT_SWITCHPAGE_GETSNAP, AA_FOLLOW_SWITCH),
            T::Others(AE_SWITCH_FETCH, AA_NONE),
            T::On(AWT_NONE, AE_CATCHUP_TICK, AWT_NONE, AA_NONE),
            T::On(AWT_FAILED, AE_CATCHUP_TICK, AWT_FAILED, AA_NONE),
            T::On(AWT_INIT_GETSNAP, AE_CATCHUP_TICK, AWT_INIT_GETSNAP, AA_NONE),
            T::On(AWT_SWITCHPAGE_GETSNAP, AE_CATCHUP_TICK, AWT_SWITCHPAGE_GETSNAP, AA_NONE),
            T::Others(AE_CATCHUP_TICK, AA_FETCH_VECTORS),
            T::On(AWT_NORMAL, AE_UNDO_REDO, AWT_NORMAL, AA_UNDO_REDO),
            T::Others(AE_UNDO_REDO, AA_NONE),
        };
        // The older first entry's own work type and fetch, whose replies end
        // in the normal work type.
        if (inkwell::ThisEngineBuild().firstEntryFetchesOnce) {
            // Added before the table is built, so the Others rows above cover this work type as
            // well.
            states.push_back(AWT_FIRSTENTRY_INC);
            events.push_back(AE_FIRSTENTRY_FETCH);
            // Own rows are needed where Others would be wrong here: the vector reply has to end
            // the wait, a page request has to replace it, and a catch-up tick must not send a
            // second fetch.
            rows.insert(rows.end(), {
                T::On(AWT_FIRSTENTRY_INC, AE_VECTOR_REPLY, AWT_NORMAL, AA_APPLY_VECTORS),
                T::On(AWT_FIRSTENTRY_INC, AE_PAGE_REQUESTED, AWT_INIT_GETSNAP, AA_REQUEST_PAGE),
                T::On(AWT_FIRSTENTRY_INC, AE_CATCHUP_TICK, AWT_FIRSTENTRY_INC, AA_NONE),
                T::On(AWT_NORMAL, AE_FIRSTENTRY_FETCH, AWT_FIRSTENTRY_INC, AA_FETCH_FIRST_ENTRY),
                T::Others(AE_FIRSTENTRY_FETCH, AA_NONE),
            });
        }
        return T(std::move(states), std::move(events), rows);
    }();
    return table;
}

CAudienceHandler::CAudienceHandler(CMeetingHandler* handler, const meeting_id_t& meeting_id, const uint64_t&,
                                   const uint64_t&, std::shared_ptr<CCacheDataAccess> cache,
                                   std::shared_ptr<CCacheUrlAccess> url_cache)
    : CRolePartnerHandler(handler, meeting_id, std::move(cache), std::move(url_cache))
{
    // The callback holds a bare this, which is why the destructor stops the timer.
    _vec_get_timer.SetCallBack([this](const uint64_t& id) { OnFirstEntryTimer(id); });
}

CAudienceHandler::~CAudienceHandler()
{
    _vec_get_timer.Stop();
}

// Reads the row without moving, so that a caller can try its request first and call Take only when
// it went out.
AudienceWorkTable::Row CAudienceHandler::Look(AudienceEvent event) const
{
    return AudienceTransitions().Find(_current_state.Value(), event);
}

void CAudienceHandler::Take(const AudienceWorkTable::Row& row)
{
    TakeWorkRow(_current_state, row, kTag, AudienceEventName, AudienceActionName);
}

// Looks up and moves in one go, for events whose move does not depend on a request succeeding.
AudienceAction CAudienceHandler::Step(AudienceEvent event)
{
    const auto row = Look(event);
    Take(row);
    return row.action;
}

CRoleHandlerBase::UnsentRecords CAudienceHandler::TakeUnsentRecords()
{
    // The flush comes first so that edits it hands over are among the records the base collects.
    FlushBoardEdits();
    return CRolePartnerHandler::TakeUnsentRecords();
}

int CAudienceHandler::SetPresenter(const uint64_t& presenter_id)
{
    // Page switches are followed from this participant only.
    SetPresenterId(presenter_id);
    return 1;
}

void CAudienceHandler::SetStartBoardIdAndPageNo(int board_id, int page_no)
{
    // The board number is widened with its sign: -1 becomes the largest 64-bit value, not
    // 4294967295.
    _current_sid = wid_t{static_cast<uint64_t>(static_cast<int64_t>(board_id)), static_cast<uint32_t>(page_no)};
}

int CAudienceHandler::RequestStartPage()
{
    // Outside the IM channel a default id goes out, and the page is learnt from the reply, whose
    // sid becomes the current one. The callers read 0 as a request that was not sent.
    const int res = _ws_channel->DownloadSnapshot(IsImChannel() ? _current_sid : wid_t(), 0);
    Util::Log::Info(kTag, L"Start DownloadSnapshot, _ws_channel->DownloadSnapshot(), res: %d", res);
    return res;
}

int CAudienceHandler::Start(const HWND& parent, const RECT& rect, const SketchpadQualityType& sqt)
{
    Util::Log::Info(kTag, L"Start, sqt: %d, _current_state: %d", static_cast<int>(sqt),
                    static_cast<int>(_current_state.Value()));
    const auto start = Look(AE_START);
    // Only AWT_NONE and AWT_FAILED can start. In any other work type the call changes nothing and
    // still returns 1.
    if (start.action != AA_START)
        return 1;
    _target_sid.clear();
    // The IM channel knows its start page already. It is both current and queued, which leads
    // DoSwitchPage into its branch for a target equal to the current page.
    if (IsImChannel())
        _target_sid.push_back(_current_sid);
    else
        _current_sid = wid_t();
    // Taken before the base starts, because AE_START_FAILED leads to AWT_FAILED from AWT_NORMAL
    // only, and AWT_FAILED is what lets a later Start try again.
    Take(start);
    bool ok = CRolePartnerHandler::Start(parent, rect, sqt) != 0;
    if (ok && sqt == SQT_NORMAL) {
        // The row is taken after the request went out. A failed request therefore still finds
        // AWT_NORMAL below, and the start can be marked as failed.
        const auto page = Look(AE_PAGE_REQUESTED);
        if (RequestStartPage())
            Take(page);
        else
            ok = false;
    }
    // The failure is told through StopHelper; the return value is 1 either way.
    if (!ok) {
        Step(AE_START_FAILED);
        StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
    }
    return 1;
}

int CAudienceHandler::Stop()
{
    Util::Log::Info(kTag, L"Stop");
    return CRolePartnerHandler::Stop();
}

int CAudienceHandler::Restore()
{
    Util::Log::Info(kTag, L"Restore, _current_state: %d", static_cast<int>(_current_state.Value()));
    CRolePartnerHandler::Restore();
    // The catch-up goes on at the period it had.
    if (_catchup_period)
        StartVertorGetTimer(static_cast<int>(_catchup_period), 0);
    // This event has a row for each work type, so a wait that was cut off is simply replaced by
    // the wait for the page.
    const auto page = Look(AE_PAGE_REQUESTED);
    if (RequestStartPage())
        Take(page);
    else
        StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
    return 1;
}

void CAudienceHandler::DumpCache(const wchar_t* path)
{
    const std::wstring line = Util::Format::FormatW(
        L"AudienceWorkTypeWrap: %d, _target_sid.size: %u, meeting_id_t: %s, _presenter_id: %llu, _sqt: %d, "
        L"_current_sid: %llu_%u",
        static_cast<int>(_current_state.Value()), static_cast<unsigned>(_target_sid.size()), _meeting_id.c_str(),
        static_cast<unsigned long long>(_presenter_id), static_cast<int>(_sqt),
        static_cast<unsigned long long>(_current_sid.board), _current_sid.page);
    DumpHelper(line.c_str(), path);
}

long CAudienceHandler::AddPage(const wid_t& sid, const uint64_t& tpl, const uint32_t& total_idx, const wchar_t* url,
                               const wchar_t* thumb_url, const MaterialFileType&, const uint32_t&, const uint32_t&)
{
    // This role adds no pages: the call is logged and refused, and no state changes.
    Util::Log::Info(kTag, L"Unexcepted, sketchpad_id: %s, material_tpl_t: %llu, total_idx: %u, url: %s, thumb_url: %s",
                    SidText(sid).c_str(), static_cast<unsigned long long>(tpl), total_idx, url ? url : L"",
                    thumb_url ? thumb_url : L"");
    return kAccessDenied;
}

void CAudienceHandler::Undo()
{
    // Undo and redo work in AWT_NORMAL only. During an exchange, such as AWT_TIMER_REALINC, the
    // call is dropped, not queued.
    if (Look(AE_UNDO_REDO).action != AA_UNDO_REDO)
        return;
    CRolePartnerHandler::Undo();
    UpdateActionCmdAvailable(_current_sid);
}

void CAudienceHandler::Redo()
{
    if (Look(AE_UNDO_REDO).action != AA_UNDO_REDO)
        return;
    CRolePartnerHandler::Redo();
    UpdateActionCmdAvailable(_current_sid);
}

void CAudienceHandler::SendPageGetRequest()
{
    const auto page = Look(AE_PAGE_REQUESTED);
    // Unlike in Start and Restore, a request that fails here does not stop the role; the work type
    // stays as it was.
    if (RequestStartPage())
        Take(page);
}

void CAudienceHandler::StartVertorGetTimer(int period_ms, int run_now)
{
    Util::Log::Info(kTag, L"bExecRightnow=%d", run_now);
    // The running timer is stopped first, so the new period replaces the old one: 500 ms while
    // catching up, 5000 ms afterwards.
    _vec_get_timer.Stop();
    _vec_get_timer.Start(static_cast<unsigned>(period_ms), run_now, 0);
    // Kept for Restore. A page switch also reads it: 0 tells it that no catch-up has begun yet.
    _catchup_period = static_cast<unsigned>(period_ms);
}

int CAudienceHandler::StopHelper(const long& hr, const wchar_t* reason)
{
    Util::Log::Info(kTag, L"hr=0x%x, pszReason=%s", static_cast<unsigned>(hr), reason ? reason : L"");
    // Ticks end before the base stops, but the period is left in place so that Restore can resume
    // it.
    _vec_get_timer.Stop();
    CRolePartnerHandler::StopHelper(hr, reason);
    return 1;
}

void CAudienceHandler::OnWebSocketDownloadSnapshotSucceed(const long& hr, const uint32_t& page_count,
                                                          const uint64_t& tpl, const wchar_t* url, const wid_t& sid,
                                                          const float& clip_width, const float& clip_height,
                                                          const int32_t& image_mode, const uint64_t& snap_ts,
                                                          const IntermediateObjectList& objects,
                                                          const IntermediateActionList& vectors, const uint64_t&)
{
    Util::Log::Info(kTag,
                    L"sketchpad_id: %s, error_code: 0x%x, mid: %lld, url: %s, snap_ts: %lld, s_size: %d, v_size: %d, "
                    L"_current_state: %s, page_count=%d, clip_width=%f, clip_height=%f",
                    SidText(sid).c_str(), static_cast<unsigned>(hr), static_cast<long long>(tpl), url ? url : L"",
                    static_cast<long long>(snap_ts), static_cast<int>(objects.size()),
                    static_cast<int>(vectors.size()), _current_state.Name().c_str(), static_cast<int>(page_count),
                    static_cast<double>(clip_width), static_cast<double>(clip_height));
    // Negative codes are failures. The value 1 is a success without a page and is handled further
    // down.
    if (hr < 0) {
        StopHelper(hr, nullptr);
        return;
    }
    // Stored before the check for a repeated reply, so a second reply still refreshes the address
    // and size. Sizes lose their fraction: 1280.75 becomes 1280.
    sketchpad_meta meta;
    meta.tpl = tpl;
    meta.total_idx = page_count;
    meta.url = url ? url : L"";
    meta.create_ts = static_cast<int64_t>(snap_ts);
    meta.clip_width = std::trunc(clip_width);
    meta.clip_height = std::trunc(clip_height);
    meta.image_mode = image_mode;
    _cache->SetMeta(sid, meta);
    if (!TakePageReply(sid)) {
        Util::Log::Error(kTag, L"is second page.get, ignore");
        // The page came with the first reply: the board takes input again.
        if (Step(AE_PAGE_REPLY_REPEATED) == AA_READY && _host_work)
            Board().OnState(2);
        return;
    }
    _cache->SetMaxDataTimestamp(sid, snap_ts + 1, true);
    _cache->SetLastVecName(sid, std::wstring());
    // The action decides these three flags and the steps below carry them out in a fixed order. A
    // start page with hr 0 sets all of them; with hr 1 it sets none, and the current page stays as
    // it was.
    bool apply = false;
    bool refresh = false;
    bool catch_up = false;
    const AudienceAction action = Step(AE_PAGE_REPLY);
    if (action == AA_APPLY_START_PAGE) {
        if (hr != 1) {
            _current_sid = sid;
            _begin_tick = Util::Tick::GetTickCount64();
            UpdateActionCmdAvailable(sid);
            if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
                up->OnSwitchPage(sid, page_count);
            apply = refresh = catch_up = true;
        }
    } else if (action == AA_APPLY_SWITCH_PAGE) {
        apply = true;
        // A reply for a page that is not the current one is still merged and appended, but does
        // not refresh the display.
        refresh = sid == _current_sid;
        // A start that found no page in the room (or asked for none) never
        // caught up: the first page the presenter switches to is this
        // board's first entry. Without it no vector is ever pulled and the
        // board is never painted.
        if (refresh && _catchup_period == 0) {
            _begin_tick = Util::Tick::GetTickCount64();
            catch_up = true;
        }
    }
    // Stays empty when nothing is applied, so the append below then gets an empty list.
    IntermediateObjectList merged;
    if (apply && !ApplyPageData(sid, snap_ts, objects, vectors, merged)) {
        StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        return;
    }
    if (url && *url)
        AddMaterial(url, tpl, sid, clip_width, clip_height);
    if (refresh)
        DoRreshUI(sid);
    if (_host_work)
        Board().OnAppend(sid, merged);
    CheckCommonFileDownload(_current_sid);
    // Refreshed a second time, now that the merged objects have been handed to the board.
    if (refresh)
        DoRreshUI(sid);
    // A room without a page shows none, and a press found no page: the board
    // takes strokes once the presenter's first page shows (DoSwitchPage).
    if (_host_work && !(action == AA_APPLY_START_PAGE && hr == 1))
        Board().OnState(2);
    // Comes last because the timer is asked to run at once: by now the page is applied and the
    // work type is normal, so the tick is allowed to fetch.
    if (catch_up)
        StartVertorGetTimer(500, 1);
}

void CAudienceHandler::OnFirstEntryTimer(const uint64_t&)
{
    if (inkwell::ThisEngineBuild().firstEntryFetchesOnce) {
        OlderFirstEntry();
        return;
    }
    // The table lets a tick fetch in AWT_NORMAL and during the two batch waits. Otherwise the
    // timer just runs on and the next tick tries again. The row is not taken, since this fetch has
    // no work type of its own here.
    if (Look(AE_CATCHUP_TICK).action != AA_FETCH_VECTORS) {
        Util::Log::Info(kTag, L"not suitable _current_state(%d, %s), try later",
                        static_cast<int>(_current_state.Value()), _current_state.Name().c_str());
        return;
    }
    FetchVectorsSince(static_cast<int64_t>(_begin_tick), L"OnFirstEntryTimer, DownloadIncAction");
}

// The older first entry: after 60 s of waiting the page is merged from what
// the cache holds; otherwise, once the work type is normal, the actions
// between the newest websocket time stamp and the oldest real-time action
// are fetched once.
void CAudienceHandler::OlderFirstEntry()
{
    // Without a current page there is nothing to merge or fetch; the timer keeps running until one
    // is set.
    if (_current_sid.IsZero())
        return;
    const long long begin = static_cast<long long>(_begin_tick);
    const long long tick = static_cast<long long>(Util::Tick::GetTickCount64());
    // The limit itself still waits: with a start at 10000, tick 70000 goes on and 70001 merges.
    if (tick - begin > 60000) {
        Util::Log::Info(kTag, L"OnFirstEntryTimer, timeout _begin_tick: %lld, tick: %lld", begin, tick);
        IntermediateObjectList merged;
        const uint64_t start = Util::Tick::GetTickCount64();
        _cache->ForceMerge(_current_sid, &merged);
        Util::Log::Info(kTag, L"OnFirstEntryTimer, ForceMerge cost: %llu",
                        static_cast<unsigned long long>(Util::Tick::GetTickCount64() - start));
        if (_host_work)
            Board().OnAppend(_current_sid, merged);
        DoRreshUI(_current_sid);
        _vec_get_timer.Stop();
        FirstEntryDone();
        return;
    }
    const auto fetch = Look(AE_FIRSTENTRY_FETCH);
    // The timer still runs at this point, so the entry is tried again at each tick until the work
    // type is normal or the limit above is passed.
    if (fetch.action != AA_FETCH_FIRST_ENTRY) {
        Util::Log::Info(kTag, L"OnFirstEntryTimer, not suitable _current_state: %lld",
                        static_cast<long long>(_current_state.Value()));
        return;
    }
    // From here on each path ends the entry or sends its one request, so no further tick is
    // wanted.
    _vec_get_timer.Stop();
    const wid_t sid = _current_sid;
    uint32_t state = 0;
    int64_t tim_ts_min = 0;
    int64_t ws_ts_max = 0;
    // State 2 is not among the states DoSwitchPage fetches a page for. In any other state, or
    // without both time stamps, the entry ends without a request.
    if (!_cache->GetStateByPage(sid, state) || state != 2 || !_cache->GetSyncTimestamps(sid, tim_ts_min, ws_ts_max)) {
        Util::Log::Info(kTag, L"OnFirstEntryTimer, timeout, sketchpad_id: %llu_%u, _begin_tick: %lld, tick: %lld",
                        static_cast<unsigned long long>(sid.board), sid.page, begin, tick);
        FirstEntryDone();
        return;
    }
    // 0 stands for no real-time action yet. Raised to the largest value, it makes the test below
    // choose the fetch instead of finding the cache complete.
    if (tim_ts_min == 0)
        tim_ts_min = INT64_MAX;
    // With a newest websocket stamp of 500, an oldest real-time stamp of 480 overlaps and nothing
    // is fetched; one of 900 leaves a gap, and actions are asked for from 500 on.
    if (ws_ts_max >= tim_ts_min) {
        Util::Log::Info(kTag, L"OnFirstEntryTimer, not_need_update, sketchpad_id: %llu_%u, ws_ts_max: %lld, tim_ts_min: %lld",
                        static_cast<unsigned long long>(sid.board), sid.page, static_cast<long long>(ws_ts_max),
                        static_cast<long long>(tim_ts_min));
        FirstEntryDone();
        return;
    }
    // A missing channel counts as a request that failed, and so ends in StopHelper.
    const int res = WsChannel() ? WsChannel()->DownloadIncAction(sid, 0, ws_ts_max) : 0;
    Util::Log::Info(kTag,
                    L"OnFirstEntryTimer, DownloadIncAction sketchpad_id: %llu_%u, _begin_tick: %lld, tick: %lld, "
                    L"ws_ts_max: %lld, tim_ts_min: %lld, res: %d",
                    static_cast<unsigned long long>(sid.board), sid.page, begin, tick,
                    static_cast<long long>(ws_ts_max), static_cast<long long>(tim_ts_min), res);
    if (res)
        Take(fetch);
    else
        StopHelper(WB_E_WS_REQUEST_FAILED, nullptr);
}

// The first entry ends here whatever it found: the board shows from now on.
// (The newer build's catch-up timer does this once it caught up; the older
// entry runs once, and a board left unpainted would show no stroke at all.)
void CAudienceHandler::FirstEntryDone()
{
    ForceRedrawBoard();
    if (CMeetingHub* hub = CMeetingHub::Instance())
        hub->SetPullDataFinished(true);
}

void CAudienceHandler::OnWebSocketDownloadIncActionSucceed(const wid_t& sid, const IntermediateActionList& vectors,
                                                           const uint64_t&, const uint64_t& ts, const wchar_t* data)
{
    Util::Log::Info(kTag, L"sketchpad_id: %s, _current_state: %s, size=%u, snap_ts=%ld", SidText(sid).c_str(),
                    _current_state.Name().c_str(), static_cast<unsigned>(vectors.size()), static_cast<long>(ts));
    // The returned action can be ignored: each row of this event says to apply the vectors, and
    // only the move matters, which ends the older first entry's wait.
    Step(AE_VECTOR_REPLY);
    // The older first entry fetches once: no catch-up timer after it, and
    // the board shows what it has.
    const bool once = inkwell::ThisEngineBuild().firstEntryFetchesOnce;
    const VectorReply reply = ApplyVectorReply(sid, vectors, ts, data);
    // The newer build goes on asking every 500 ms until a reply says it caught up, then slows to
    // 5000 ms. The older one is satisfied with any reply other than Same.
    if (once ? reply != VectorReply::Same : reply == VectorReply::CaughtUp) {
        if (once)
            ForceRedrawBoard();
        else
            StartVertorGetTimer(5000, 0);
        if (CMeetingHub* hub = CMeetingHub::Instance())
            hub->SetPullDataFinished(true);
    }
}

void CAudienceHandler::OnWebSocketDownloadIncActionFail(const long& hr, const wid_t& sid, const uint64_t&)
{
    Util::Log::Info(kTag, L"error_code: 0x%x, sketchpad_id: %s", static_cast<unsigned>(hr), SidText(sid).c_str());
    // A failed fetch ends the role with the reported code; unlike a tick that came too early, it
    // is not tried again.
    StopHelper(hr, nullptr);
}

void CAudienceHandler::OnTimNotifySwitchPage(const wid_t& sid, const uint64_t& ts, const uint64_t& tpl,
                                             const uint32_t& page_count, const wchar_t* url, const float& width,
                                             const float& height, const int32_t& image_mode, const uint64_t&)
{
    Util::Log::Info(kTag,
                    L"sketchpad_id: %s, material_tpl_t: %llu, total_idx: %u, url: %s, ts: %lld, clip_width=%f, "
                    L"clip_height=%f",
                    SidText(sid).c_str(), static_cast<unsigned long long>(tpl), page_count, url ? url : L"",
                    static_cast<long long>(ts), static_cast<double>(width), static_cast<double>(height));
    sketchpad_meta meta;
    meta.tpl = tpl;
    meta.total_idx = page_count;
    meta.url = url ? url : L"";
    meta.create_ts = static_cast<int64_t>(ts);
    meta.clip_width = std::trunc(width);
    meta.clip_height = std::trunc(height);
    meta.image_mode = image_mode;
    // DoSwitchPage reads this entry back for size and address and stops the role when it is
    // absent, so it has to be stored before the switch.
    _cache->SetMeta(sid, meta);
    // Before the switch, the page being left is merged from the cache once more and the result
    // goes to its board.
    if (!_current_sid.IsZero()) {
        IntermediateObjectList merged;
        _cache->ForceMerge(_current_sid, &merged);
        if (_host_work)
            Board().OnAppend(_current_sid, merged);
        CheckCommonFileDownload(_current_sid);
    }
    // The notice is only queued. When DoSwitchPage cannot follow it now, the ticks and the
    // real-time batch's answer call it again.
    _target_sid.push_back(sid);
    DoSwitchPage();
}

void CAudienceHandler::DoSwitchPage()
{
    const auto row = Look(AE_SWITCH_FETCH);
    // Returns with the queue untouched while something is outstanding, so no notice is lost.
    if (row.action != AA_FOLLOW_SWITCH || _target_sid.empty())
        return;
    // Only the newest notice counts: if pages 2, 3 and 4 were announced during a wait, the board
    // goes straight to 4.
    const wid_t target = _target_sid.back();
    _target_sid.clear();
    if (target.IsZero())
        return;
    if (target == _current_sid) {
        // An IM-channel session started without a page request holds its
        // start page as the current page before it was ever shown: it is
        // shown once its size is known. Left alone, the board had no page
        // and dropped every stroke that came.
        // No page reply comes to such a start, so no catch-up ever turns
        // painting on: the page is painted from what the cache holds and
        // the IM group adds to it.
        // Nor does anything else make the board take input: the shown page
        // is ready for strokes (a watcher's layer drew nothing otherwise).
        sketchpad_meta meta;
        // _refreshed_sid keeps a repeated notice from showing the same page again, and both sizes
        // must be positive before anything is drawn.
        if (target != _refreshed_sid && _cache->GetMeta(target, meta) && meta.clip_width > 0
            && meta.clip_height > 0 && DoRreshUI(target)) {
            ForceRedrawBoard();
            if (_host_work)
                Board().OnState(2);
        }
        return;
    }
    _current_sid = target;
    sketchpad_meta meta;
    if (!_cache->GetMeta(target, meta)) {
        StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        return;
    }
    UpdateActionCmdAvailable(target);
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnSwitchPage(target, meta.total_idx);
    uint32_t state = 0;
    const int ok = _cache->GetStateByPage(target, state);
    const uint32_t restore = _cache->GetRestoreFlag(target);
    Util::Log::Info(kTag,
                    L"sketchpad_id: %llu_%u, total_idx: %d, GetSnap res: 0x%x, state: %d, _current_state: %d, "
                    L"GetRestoreFlag: %d",
                    static_cast<unsigned long long>(target.board), target.page, static_cast<int>(meta.total_idx), ok,
                    static_cast<int>(state), static_cast<int>(_current_state.Value()), static_cast<int>(restore));
    // A page is requested when the cache does not know it, holds it in state 0 or 1, or has its
    // restore flag set. In state 2 without the flag it is shown from the cache at once.
    const bool fetch = !ok || state == 0 || state == 1 || restore;
    if (fetch) {
        if (!_ws_channel->DownloadSnapshot(target, 0)) {
            StopHelper(WB_E_WS_REQUEST_FAILED, nullptr);
            return;
        }
        // Taken only for a request that went out: the work type then holds back further switches
        // until the page reply. A page shown from the cache leaves it normal.
        Take(row);
        // No strokes until the page is there (its reply replaces it).
        if (_host_work)
            Board().OnState(1);
    }
    if (!meta.url.empty())
        AddMaterial(meta.url, meta.tpl, target, meta.clip_width, meta.clip_height);
    DoRreshUI(target);
    // A page the cache holds is shown now: strokes land on it.
    if (!fetch && _host_work)
        Board().OnState(2);
}

void CAudienceHandler::OnRealIncTick(const uint64_t&)
{
    const auto row = Look(AE_REAL_TICK);
    // When SendTickBatch returns false the row is not taken, as no answer would come to end the
    // wait.
    if (row.action == AA_SEND_REAL && SendTickBatch(true))
        Take(row);
    // After a batch went out this returns at once, because the work type is no longer normal; the
    // queued switch then follows once the batch is answered.
    DoSwitchPage();
}

void CAudienceHandler::OnUploadIncTick(const uint64_t&)
{
    const auto row = Look(AE_UPLOAD_TICK);
    // Both ticks need AWT_NORMAL, so an upload does not begin while the answer to a real-time
    // batch is awaited, nor the other way round.
    if (row.action == AA_SEND_UPLOAD && SendTickBatch(false))
        Take(row);
    DoSwitchPage();
}

void CAudienceHandler::OnTimUploadRealActionResult(const long& hr, const wid_t& sid, const uint64_t&)
{
    Util::Log::Info(kTag, L"error_code: 0x%x, sketchpad_id: %s, _current_state: %s", static_cast<unsigned>(hr),
                    SidText(sid).c_str(), _current_state.Name().c_str());
    if (hr < 0) {
        // The role stops with one general code for failed sends; the code received appears only in
        // the log line above.
        StopHelper(WB_E_IM_SEND_FAILED, nullptr);
        return;
    }
    const auto row = Look(AE_REAL_RESULT);
    // Committed before the row is taken, so a commit that fails stops the role without first
    // ending the wait as if it had succeeded.
    if (row.action == AA_COMMIT_REAL && !CommitRealBatch(sid)) {
        StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        return;
    }
    Take(row);
    // If the answer ended its own wait, the work type is normal again and a queued switch can go
    // out now, without waiting for a tick.
    DoSwitchPage();
}

void CAudienceHandler::OnWebSocketUploadSnapshotResult(const long& hr, const wid_t& sid, const uint64_t&)
{
    Util::Log::Info(kTag, L"error_code: 0x%x, sketchpad_id: %s, _current_state: %s", static_cast<unsigned>(hr),
                    SidText(sid).c_str(), _current_state.Name().c_str());
    if (hr < 0) {
        StopHelper(hr, nullptr);
        return;
    }
    // The batch is dropped in whatever work type the answer arrives; the move to AWT_NORMAL
    // happens only from AWT_TIMER_UPLOADINC. A queued switch is picked up by the next tick.
    if (Step(AE_UPLOAD_RESULT) == AA_DROP_UPLOAD)
        DropUploadBatch(sid);
}
