/*
 * Drives the presenting side of a board through one table of work types, so that one exchange runs
 * at a time. Timer ticks, host calls and channel answers become events; the row found for an event
 * names the action and the next work type, and where the action makes a request the row is taken
 * after the request went out. A page switch runs from AddPage through the board's echo, the old
 * page's upload, the switch upload and the IM notice to the finish, where _target_sid becomes
 * _current_sid. StopHelper leaves the work type in place, and Restore reads it to repeat the
 * request that got no answer.
 */
#include "roles/presenterhandler.h"
#include "roles/worktake.h"

#include "channels/channeltext.h"
#include "model/datacache.h"

#include <Common/clockmeter.h>
#include <Common/log.h>
#include <Common/path.h>
#include <Common/tickcount.h>
#include <Common/wformat.h>
#include <Common/xdata/geometry.h>

#include <map>

using channeltext::SidText;

namespace {

constexpr wchar_t kTag[] = L"CPresenterHandler";
// The cast through int32_t sets the sign first, so the value stays negative even where long is
// wider than 32 bits, and a caller that tests for less than zero sees a failure.
constexpr long kInvalidArg = static_cast<long>(static_cast<int32_t>(0x80070057u));
constexpr long kUnexpected = static_cast<long>(static_cast<int32_t>(0x8000FFFFu));

// Asked afresh at each use. It decides who names the start page: on the IM channel the host has
// set it through SetStartBoardIdAndPageNo, otherwise the first page reply brings it.
bool IsImChannel()
{
    return Util::Path::GetIsKoIMChannel() != 0;
}

} // namespace

template <>
const PresenterWorkTypeWrap::NameTable& PresenterWorkTypeWrap::Names()
{
    // Built on the first call and shared by later ones. A work type added to the enum needs a row
    // here as well as in the state list of PresenterTransitions.
    static const NameTable names = {
        {PWT_NONE, L"PWT_NONE"},
        {PWT_FAILED, L"PWT_FAILED"},
        {PWT_NORMAL, L"PWT_NORMAL"},
        {PWT_INIT_GETSNAP, L"PWT_INIT_GETSNAP"},
        {PWT_SWITCHPAGE_UIRES, L"PWT_SWITCHPAGE_UIRES"},
        {PWT_SWITCHPAGE_UPLOADINC, L"PWT_SWITCHPAGE_UPLOADINC"},
        {PWT_SWITCHPAGE_UPLOADSW, L"PWT_SWITCHPAGE_UPLOADSW"},
        {PWT_SWITCHPAGE_REALSW, L"PWT_SWITCHPAGE_REALSW"},
        {PWT_ORDINARY_GETSNAP, L"PWT_ORDINARY_GETSNAP"},
        {PWT_TIMER_UPLOADINC, L"PWT_TIMER_UPLOADINC"},
        {PWT_TIMER_UPLOADSNAP, L"PWT_TIMER_UPLOADSNAP"},
        {PWT_TIMER_REALINC, L"PWT_TIMER_REALINC"},
        {PWT_FIRST_SWITCH, L"PWT_FIRST_SWITCH"},
    };
    return names;
}

const wchar_t* PresenterEventName(PresenterEvent event)
{
    // There is no default case, so a compiler can warn when an event is added without a name; a
    // value outside the enum falls through to the empty string.
    switch (event) {
    case PE_START: return L"START";
    case PE_START_FAILED: return L"START_FAILED";
    case PE_START_PAGE: return L"START_PAGE";
    case PE_FIRST_SWITCH: return L"FIRST_SWITCH";
    case PE_RESTORE: return L"RESTORE";
    case PE_PAGE_ASKED: return L"PAGE_ASKED";
    case PE_REAL_TICK: return L"REAL_TICK";
    case PE_UPLOAD_TICK: return L"UPLOAD_TICK";
    case PE_SNAP_TICK: return L"SNAP_TICK";
    case PE_SWITCH_WANTED: return L"SWITCH_WANTED";
    case PE_SWITCH_ECHO: return L"SWITCH_ECHO";
    case PE_OLD_PAGE_CLEAN: return L"OLD_PAGE_CLEAN";
    case PE_SWITCHED_PAGE_FETCH: return L"SWITCHED_PAGE_FETCH";
    case PE_REAL_RESULT: return L"REAL_RESULT";
    case PE_UPLOAD_RESULT: return L"UPLOAD_RESULT";
    case PE_VECTOR_REPLY: return L"VECTOR_REPLY";
    case PE_PAGE_REPLY: return L"PAGE_REPLY";
    case PE_PAGE_REPLY_REPEATED: return L"PAGE_REPLY_REPEATED";
    case PE_CATCHUP_TICK: return L"CATCHUP_TICK";
    case PE_UNDO_REDO: return L"UNDO_REDO";
    }
    return L"";
}

const wchar_t* PresenterActionName(PresenterAction action)
{
    switch (action) {
    case PA_NONE: return L"none";
    case PA_START: return L"start";
    case PA_REQUEST_START_PAGE: return L"request start page";
    case PA_UPLOAD_FIRST_SWITCH: return L"upload first switch";
    case PA_REQUEST_PAGE: return L"request page";
    case PA_SEND_REAL: return L"send real-time batch";
    case PA_SEND_UPLOAD: return L"upload vectors";
    case PA_UPLOAD_SNAP: return L"upload snapshot";
    case PA_NOTIFY_SWITCH: return L"notify board of switch";
    case PA_UPLOAD_OLD_PAGE: return L"upload old page's vectors";
    case PA_COMMIT_REAL: return L"commit real-time batch";
    case PA_COMMIT_REAL_NEXT: return L"commit real-time batch, next";
    case PA_FINISH_SWITCH: return L"finish switch";
    case PA_DROP_UPLOAD: return L"drop confirmed upload";
    case PA_UNLOCK_SNAP: return L"unlock snapshot page";
    case PA_UPLOAD_SWITCH: return L"upload switch";
    case PA_SEND_SWITCH_IM: return L"send switch over IM";
    case PA_FETCH_START_PAGE: return L"fetch start page";
    case PA_FETCH_SWITCHED_PAGE: return L"fetch switched page";
    case PA_APPLY_START_PAGE: return L"apply start page";
    case PA_APPLY_PAGE: return L"apply page";
    case PA_APPLY_VECTORS: return L"apply vectors";
    case PA_READY: return L"board ready";
    case PA_RESTORE_PAGE: return L"restore page";
    case PA_ECHO_AGAIN: return L"switch again from echo";
    case PA_RESEND_SWITCH_IM: return L"resend switch over IM";
    case PA_RESEND_FIRST_SWITCH: return L"resend first switch";
    case PA_DROP_SNAP_WAIT: return L"drop snapshot wait";
    case PA_FETCH_VECTORS: return L"fetch vectors";
    case PA_UNDO_REDO: return L"undo or redo";
    }
    return L"";
}

// The one place that says which event is acted on in which work type. An On row names the work
// type it applies to and the one that follows; an Others row covers the remaining work types for
// its event and names no next one. PE_SWITCH_WANTED, for example, gives PA_NOTIFY_SWITCH in
// PWT_NORMAL, but PA_NONE in PWT_TIMER_REALINC, so a switch asked for while a batch is out has to
// wait.
const PresenterWorkTable& PresenterTransitions()
{
    using T = PresenterWorkTable;
    // The first two lists name the work types and events the rows are about, so a new enumerator
    // has to be added there as well as given its rows. The table is a function-local static, built
    // once on the first call.
    static const T table(
        {PWT_NONE, PWT_FAILED, PWT_NORMAL, PWT_INIT_GETSNAP, PWT_SWITCHPAGE_UIRES, PWT_SWITCHPAGE_UPLOADINC,
         PWT_SWITCHPAGE_UPLOADSW, PWT_SWITCHPAGE_REALSW, PWT_ORDINARY_GETSNAP, PWT_TIMER_UPLOADINC,
         PWT_TIMER_UPLOADSNAP, PWT_TIMER_REALINC, PWT_FIRST_SWITCH},
        {PE_START, PE_START_FAILED, PE_START_PAGE, PE_FIRST_SWITCH, PE_RESTORE, PE_PAGE_ASKED, PE_REAL_TICK,
         PE_UPLOAD_TICK, PE_SNAP_TICK, PE_SWITCH_WANTED, PE_SWITCH_ECHO, PE_OLD_PAGE_CLEAN, PE_SWITCHED_PAGE_FETCH,
         PE_REAL_RESULT, PE_UPLOAD_RESULT, PE_VECTOR_REPLY, PE_PAGE_REPLY, PE_PAGE_REPLY_REPEATED, PE_CATCHUP_TICK,
         PE_UNDO_REDO},
        {
            // A start only from a board not started or whose start failed.
            T::On(PWT_NONE, PE_START, PWT_NORMAL, PA_START),
            T::On(PWT_FAILED, PE_START, PWT_NORMAL, PA_START),
            T::Others(PE_START, PA_NONE),
            T::On(PWT_NORMAL, PE_START_FAILED, PWT_FAILED, PA_NONE),
            T::Others(PE_START_FAILED, PA_NONE),
            T::On(PWT_NORMAL, PE_START_PAGE, PWT_INIT_GETSNAP, PA_REQUEST_START_PAGE),
            T::Others(PE_START_PAGE, PA_NONE),
            T::On(PWT_NORMAL, PE_FIRST_SWITCH, PWT_FIRST_SWITCH, PA_UPLOAD_FIRST_SWITCH),
            T::Others(PE_FIRST_SWITCH, PA_NONE),

            // Restore takes up each work type's request.
            T::On(PWT_NONE, PE_RESTORE, PWT_NONE, PA_NONE),
            T::On(PWT_FAILED, PE_RESTORE, PWT_FAILED, PA_NONE),
            T::On(PWT_NORMAL, PE_RESTORE, PWT_INIT_GETSNAP, PA_RESTORE_PAGE),
            T::On(PWT_INIT_GETSNAP, PE_RESTORE, PWT_INIT_GETSNAP, PA_REQUEST_START_PAGE),
            T::On(PWT_SWITCHPAGE_UIRES, PE_RESTORE, PWT_SWITCHPAGE_UIRES, PA_ECHO_AGAIN),
            T::On(PWT_SWITCHPAGE_UPLOADINC, PE_RESTORE, PWT_SWITCHPAGE_UIRES, PA_ECHO_AGAIN),
            T::On(PWT_SWITCHPAGE_UPLOADSW, PE_RESTORE, PWT_SWITCHPAGE_UIRES, PA_ECHO_AGAIN),
            T::On(PWT_SWITCHPAGE_REALSW, PE_RESTORE, PWT_SWITCHPAGE_REALSW, PA_RESEND_SWITCH_IM),
            T::On(PWT_ORDINARY_GETSNAP, PE_RESTORE, PWT_ORDINARY_GETSNAP, PA_REQUEST_PAGE),
            T::On(PWT_TIMER_UPLOADINC, PE_RESTORE, PWT_NORMAL, PA_READY),
            T::On(PWT_TIMER_UPLOADSNAP, PE_RESTORE, PWT_NORMAL, PA_DROP_SNAP_WAIT),
            T::On(PWT_TIMER_REALINC, PE_RESTORE, PWT_NORMAL, PA_READY),
            T::On(PWT_FIRST_SWITCH, PE_RESTORE, PWT_FIRST_SWITCH, PA_RESEND_FIRST_SWITCH),

            // A page request made while a switch or fetch is under way is
            // left to that work: taking its state dropped the answer it waits for.
            T::On(PWT_NORMAL, PE_PAGE_ASKED, PWT_INIT_GETSNAP, PA_REQUEST_PAGE),
            T::Others(PE_PAGE_ASKED, PA_NONE),

            // One exchange at a time: sends start only in the normal work type.
            T::On(PWT_NORMAL, PE_REAL_TICK, PWT_TIMER_REALINC, PA_SEND_REAL),
            T::Others(PE_REAL_TICK, PA_NONE),
            T::On(PWT_NORMAL, PE_UPLOAD_TICK, PWT_TIMER_UPLOADINC, PA_SEND_UPLOAD),
            T::Others(PE_UPLOAD_TICK, PA_NONE),
            T::On(PWT_NORMAL, PE_SNAP_TICK, PWT_TIMER_UPLOADSNAP, PA_UPLOAD_SNAP),
            T::Others(PE_SNAP_TICK, PA_NONE),

            // The page switch, step by step.
            T::On(PWT_NORMAL, PE_SWITCH_WANTED, PWT_SWITCHPAGE_UIRES, PA_NOTIFY_SWITCH),
            T::Others(PE_SWITCH_WANTED, PA_NONE),
            T::On(PWT_SWITCHPAGE_UIRES, PE_SWITCH_ECHO, PWT_SWITCHPAGE_UPLOADINC, PA_UPLOAD_OLD_PAGE),
            T::Others(PE_SWITCH_ECHO, PA_NONE),
            T::On(PWT_SWITCHPAGE_UIRES, PE_OLD_PAGE_CLEAN, PWT_SWITCHPAGE_UPLOADSW, PA_UPLOAD_SWITCH),
            T::Others(PE_OLD_PAGE_CLEAN, PA_NONE),
            T::On(PWT_NORMAL, PE_SWITCHED_PAGE_FETCH, PWT_ORDINARY_GETSNAP, PA_FETCH_SWITCHED_PAGE),
            T::Others(PE_SWITCHED_PAGE_FETCH, PA_NONE),

            T::On(PWT_TIMER_REALINC, PE_REAL_RESULT, PWT_NORMAL, PA_COMMIT_REAL_NEXT),
            T::On(PWT_SWITCHPAGE_REALSW, PE_REAL_RESULT, PWT_NORMAL, PA_FINISH_SWITCH),
            // A batch's answer confirms the batch in any work type.
            T::Others(PE_REAL_RESULT, PA_COMMIT_REAL),
            T::On(PWT_TIMER_UPLOADINC, PE_UPLOAD_RESULT, PWT_NORMAL, PA_DROP_UPLOAD),
            T::On(PWT_TIMER_UPLOADSNAP, PE_UPLOAD_RESULT, PWT_NORMAL, PA_UNLOCK_SNAP),
            T::On(PWT_SWITCHPAGE_UPLOADINC, PE_UPLOAD_RESULT, PWT_SWITCHPAGE_UPLOADSW, PA_UPLOAD_SWITCH),
            T::On(PWT_SWITCHPAGE_UPLOADSW, PE_UPLOAD_RESULT, PWT_SWITCHPAGE_REALSW, PA_SEND_SWITCH_IM),
            T::On(PWT_FIRST_SWITCH, PE_UPLOAD_RESULT, PWT_INIT_GETSNAP, PA_FETCH_START_PAGE),
            T::Others(PE_UPLOAD_RESULT, PA_NONE),
            // The catch-up has no work type of its own.
            T::Others(PE_VECTOR_REPLY, PA_APPLY_VECTORS),
            T::On(PWT_INIT_GETSNAP, PE_PAGE_REPLY, PWT_NORMAL, PA_APPLY_START_PAGE),
            T::On(PWT_ORDINARY_GETSNAP, PE_PAGE_REPLY, PWT_NORMAL, PA_APPLY_PAGE),
            T::Others(PE_PAGE_REPLY, PA_NONE),
            T::On(PWT_INIT_GETSNAP, PE_PAGE_REPLY_REPEATED, PWT_NORMAL, PA_NONE),
            // The page came with the first reply: the board takes input again.
            T::On(PWT_ORDINARY_GETSNAP, PE_PAGE_REPLY_REPEATED, PWT_NORMAL, PA_READY),
            T::Others(PE_PAGE_REPLY_REPEATED, PA_NONE),

            // The catch-up waits while no page is there to catch up on.
            T::On(PWT_NONE, PE_CATCHUP_TICK, PWT_NONE, PA_NONE),
            T::On(PWT_FAILED, PE_CATCHUP_TICK, PWT_FAILED, PA_NONE),
            T::On(PWT_INIT_GETSNAP, PE_CATCHUP_TICK, PWT_INIT_GETSNAP, PA_NONE),
            T::On(PWT_ORDINARY_GETSNAP, PE_CATCHUP_TICK, PWT_ORDINARY_GETSNAP, PA_NONE),
            T::On(PWT_FIRST_SWITCH, PE_CATCHUP_TICK, PWT_FIRST_SWITCH, PA_NONE),
            T::Others(PE_CATCHUP_TICK, PA_FETCH_VECTORS),
            T::On(PWT_NORMAL, PE_UNDO_REDO, PWT_NORMAL, PA_UNDO_REDO),
            T::Others(PE_UNDO_REDO, PA_NONE),
        });
    return table;
}

// The two unnamed ids are not used. The timers get their callbacks here but do not run yet: Start
// and Restore start the snapshot timer, and the catch-up timer starts with the first page's data.
CPresenterHandler::CPresenterHandler(CMeetingHandler* handler, const meeting_id_t& meeting_id, const uint64_t&,
                                     const uint64_t&, std::shared_ptr<CCacheDataAccess> cache,
                                     std::shared_ptr<CCacheUrlAccess> url_cache)
    : CRolePartnerHandler(handler, meeting_id, std::move(cache), std::move(url_cache))
{
    _vec_get_timer.SetCallBack([this](const uint64_t& id) { OnFirstEntryTimer(id); });
    _snap_timer.SetCallBack([this](const uint64_t&) { DoUploadSnapHelper(); });
}

CPresenterHandler::~CPresenterHandler()
{
    // Both callbacks capture this, so the timers are stopped before the members they reach are
    // destroyed.
    _vec_get_timer.Stop();
    _snap_timer.Stop();
}

// Finds the row without moving the work type. Callers that must send something first use Look,
// send, and then Take; if the send fails, the work type still describes the situation before it.
PresenterWorkTable::Row CPresenterHandler::Look(PresenterEvent event) const
{
    return PresenterTransitions().Find(_current_state.Value(), event);
}

void CPresenterHandler::Take(const PresenterWorkTable::Row& row)
{
    TakeWorkRow(_current_state, row, kTag, PresenterEventName, PresenterActionName);
}

// For events where nothing can fail between finding the row and taking it, such as an answer that
// has already arrived. Where a request must go out first, use Look and Take instead.
PresenterWorkTable::Row CPresenterHandler::Step(PresenterEvent event)
{
    const auto row = Look(event);
    Take(row);
    return row;
}

CRoleHandlerBase::UnsentRecords CPresenterHandler::TakeUnsentRecords()
{
    // The order matters: edits the board still holds must reach the send caches before the base
    // class collects the unsent records, or they would be left behind.
    FlushBoardEdits();
    return CRolePartnerHandler::TakeUnsentRecords();
}

int CPresenterHandler::SetPresenter(const uint64_t&)
{
    return 0;
}

// To be called before Start, which keeps this page on the IM channel and clears it otherwise. The
// board id is widened with its sign, so -1 becomes the largest 64-bit value and not 4294967295.
void CPresenterHandler::SetStartBoardIdAndPageNo(int board_id, int page_no)
{
    _current_sid = wid_t{static_cast<uint64_t>(static_cast<int64_t>(board_id)), static_cast<uint32_t>(page_no)};
}

// Off the IM channel the request carries a zero id, and the reply tells which page the room is on;
// OnWebSocketDownloadSnapshotSucceed then stores it in _current_sid. A zero result means that the
// request did not go out, and the callers handle that.
int CPresenterHandler::RequestStartPage()
{
    return _ws_channel->DownloadSnapshot(IsImChannel() ? _current_sid : wid_t(), 0);
}

// Returns 0 on failure and a non-zero value otherwise, including 1 when the board is already
// started. Success means that the start is under way; the page itself comes with a later answer.
int CPresenterHandler::Start(const HWND& parent, const RECT& rect, const SketchpadQualityType& sqt)
{
    Util::Log::Info(kTag, L"Start, sqt: %d, _current_state: %d", static_cast<int>(sqt),
                    static_cast<int>(_current_state.Value()));
    const auto start = Look(PE_START);
    if (start.action != PA_START) {
        Util::Log::Info(kTag, L"Already Start, ignore");
        return 1;
    }
    _sqt = sqt;
    if (IsImChannel()) {
        // With the target set to the start page, that page also goes through the ordinary switch:
        // after the first page reply a tick in PWT_NORMAL finds the target pending. AddPage
        // refuses other pages until that switch has finished and cleared it.
        _target_sid = _current_sid;
    } else {
        _current_sid = wid_t();
        _target_sid = wid_t();
    }
    // Taken before the base class starts because PE_START_FAILED has its effect only in
    // PWT_NORMAL. That way a failed start ends in PWT_FAILED, from where Start is accepted again.
    Take(start);
    const int started = CRolePartnerHandler::Start(parent, rect, sqt);
    if (!started) {
        Step(PE_START_FAILED);
        StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        return 0;
    }
    _snap_timer.Start(kSnapPeriodMs, 0, 0);
    if (IsImChannel()) {
        sketchpad_meta meta;
        if (!_cache || !_cache->GetMeta(_current_sid, meta)) {
            Util::Log::Error(kTag, L"GetMeta failed and StopHelper");
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
            return 0;
        }
        // The IM start uploads its page as a switch before fetching it. The upload's answer, met
        // in PWT_FIRST_SWITCH, then requests the snapshot and leads to PWT_INIT_GETSNAP.
        const auto first = Look(PE_FIRST_SWITCH);
        if (_ws_channel->UploadSwitchPage(_current_sid, meta.tpl, meta.total_idx, meta.url.c_str(), meta.clip_width,
                                          meta.clip_height, static_cast<uint32_t>(meta.image_mode),
                                          meta.create_ts))
            Take(first);
        return started;
    }
    const auto page = Look(PE_START_PAGE);
    const int res = RequestStartPage();
    Util::Log::Info(kTag, L"Start DownloadSnapshot, _ws_channel->DownloadSnapshot(), res: %d", res);
    if (res) {
        Take(page);
        return res;
    }
    Step(PE_START_FAILED);
    StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
    return 0;
}

// Gives back the page that DoUploadSnapHelper locked and tells the cache whether its upload was
// confirmed. The flag makes a second call harmless, so the answer and Restore can both come here
// without unlocking twice.
void CPresenterHandler::UnlockSnapPage(bool succeeded)
{
    if (!_snap_locked)
        return;
    _snap_locked = false;
    if (_cache)
        _cache->UnlockOverlyingSnap(_snap_sid, succeeded);
}

// Picks up after StopHelper. The timers and the base class are started again first, then the work
// type decides what to repeat. It returns 1 even when a repeated request fails; that failure goes
// through StopHelper.
int CPresenterHandler::Restore()
{
    Util::Log::Info(kTag, L"_current_state: %d", static_cast<int>(_current_state.Value()));
    _snap_timer.Start(kSnapPeriodMs, 0, 0);
    CRolePartnerHandler::Restore();
    // Zero means that the catch-up never began. Otherwise it goes on at its last pace, 500 ms
    // while still catching up or 5000 ms afterwards, and waits one period before its first fetch.
    if (_catchup_period)
        StartVertorGetTimer(static_cast<int>(_catchup_period), 0);
    const auto row = Look(PE_RESTORE);
    switch (row.action) {
    case PA_RESTORE_PAGE:
        // Nothing was awaited, so the page is fetched again only if the cache marks it for
        // restoring or the IM channel is in use. Without a fetch the row is not taken: the work
        // type stays PWT_NORMAL and the board is told directly that it may go on.
        if ((_cache && _cache->GetRestoreFlag(_current_sid)) || IsImChannel()) {
            const int res = RequestStartPage();
            Util::Log::Info(kTag, L"Restore DownloadSnapshot, _ws_channel->DownloadSnapshot(), res: %d", res);
            if (res)
                Take(row);
            else
                StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        } else if (_host_work) {
            Board().OnState(2);
        }
        break;
    // The start page was still awaited. The request is repeated and the row is not taken, as it
    // would lead back to the same work type.
    case PA_REQUEST_START_PAGE: {
        const int res = RequestStartPage();
        Util::Log::Info(kTag, L"Restore DownloadSnapshot2, _ws_channel->DownloadSnapshot(), res: %d", res);
        if (!res)
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        break;
    }
    case PA_ECHO_AGAIN:
        // The row must be taken before the echo is replayed, because PE_SWITCH_ECHO is accepted
        // only in PWT_SWITCHPAGE_UIRES. A switch that stopped in PWT_SWITCHPAGE_UPLOADSW thus goes
        // back and repeats its steps from the old page's upload.
        Take(row);
        OnUISwitchPageEcho();
        break;
    // Both uploads were already confirmed, so only the IM notice is repeated. A failure has
    // already gone through StopHelper inside the call, hence the unused result.
    case PA_RESEND_SWITCH_IM:
        SendTargetSwitchOverIm();
        break;
    case PA_REQUEST_PAGE:
        if (!_ws_channel->DownloadSnapshot(_current_sid, 0))
            StopHelper(WB_E_WS_REQUEST_FAILED, nullptr);
        break;
    case PA_DROP_SNAP_WAIT:
        // The upload's answer will not come: the page may be offered again.
        UnlockSnapPage(false);
        Take(row);
        if (_host_work)
            Board().OnState(2);
        break;
    // The answer to a vector upload or real-time batch was lost with the channels. Returning to
    // PWT_NORMAL lets the next ticks send again; staying would block every later send.
    case PA_READY:
        Take(row);
        if (_host_work)
            Board().OnState(2);
        break;
    case PA_RESEND_FIRST_SWITCH: {
        // The first switch is sent again; its answer leads on as at start.
        sketchpad_meta meta;
        if (!_cache || !_cache->GetMeta(_current_sid, meta) ||
            !_ws_channel->UploadSwitchPage(_current_sid, meta.tpl, meta.total_idx, meta.url.c_str(),
                                           meta.clip_width, meta.clip_height,
                                           static_cast<uint32_t>(meta.image_mode), meta.create_ts))
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        break;
    }
    default:
        break;
    }
    return 1;
}

void CPresenterHandler::DumpCache(const wchar_t* path)
{
    const std::wstring line = Util::Format::FormatW(
        L"PresenterWorkTypeWrap: %d, _target_sid: %s, meeting_id_t: %s, _presenter_id: %llu, _sqt: %d, "
        L"_current_sid: %s",
        static_cast<int>(_current_state.Value()), SidText(_target_sid).c_str(), _meeting_id.c_str(),
        static_cast<unsigned long long>(_presenter_id), static_cast<int>(_sqt), SidText(_current_sid).c_str());
    DumpHelper(line.c_str(), path);
}

// Queues a switch to the page and returns 0 once it is accepted, which may be long before the
// switch is finished. A zero id is refused as an invalid argument, and any page is refused while
// another switch is pending.
long CPresenterHandler::AddPage(const wid_t& sid, const uint64_t& material_tpl_t, const uint32_t& total_idx,
                                const wchar_t* url, const wchar_t* thumb_url, const MaterialFileType& mft,
                                const uint32_t& bkg_width, const uint32_t& bkg_height)
{
    Util::Log::Info(kTag,
                    L"sketchpad_id: %s, _current_sid: %s, _target_sid: %s, material_tpl_t: %llu, total_idx: %u, "
                    L"url: %s, thumb_url: %s, _current_state: %s, bkg_width: %u, bkg_height: %u",
                    SidText(sid).c_str(), SidText(_current_sid).c_str(), SidText(_target_sid).c_str(),
                    static_cast<unsigned long long>(material_tpl_t), total_idx, url ? url : L"",
                    thumb_url ? thumb_url : L"", _current_state.Name().c_str(), bkg_width, bkg_height);
    if (sid.IsZero())
        return kInvalidArg;
    // There is room for one pending switch. Replacing the target midway would make the remaining
    // steps, which read _target_sid afresh, announce a different page from the one already
    // uploaded.
    if (!_target_sid.IsZero())
        return kUnexpected;
    sketchpad_meta meta;
    meta.tpl = material_tpl_t;
    meta.total_idx = total_idx;
    meta.url = url ? url : L"";
    meta.create_ts = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    meta.mft = static_cast<uint32_t>(mft);
    meta.clip_width = static_cast<float>(GetAxisWidth());
    meta.clip_height = static_cast<float>(GetAxisHeight());
    // The background's size is used only when there is a material and both sides are known; a
    // width of 1280 with a height of 0 leaves the axis size in place for both.
    if (material_tpl_t && bkg_width && bkg_height) {
        meta.clip_width = static_cast<float>(bkg_width);
        meta.clip_height = static_cast<float>(bkg_height);
    }
    // Stays set even if the switch cannot begin now: the ticks call DoCheckSwitchPage again, which
    // finds it once the work type is back to PWT_NORMAL.
    _target_sid = sid;
    sketchpad_meta known;
    // A page the cache already knows keeps its stored size, side by side: with a stored width of
    // 1920 and height of 0, a request for 1280 by 720 becomes 1920 by 720. The small threshold
    // treats a zero size as not known.
    if (_cache && _cache->GetMeta(sid, known)) {
        if (known.clip_width > 0.001f)
            meta.clip_width = known.clip_width;
        if (known.clip_height > 0.001f)
            meta.clip_height = known.clip_height;
    }
    meta.image_mode = material_tpl_t ? 1 : 0;
    // The metadata must be in the cache before the switch is tried, because UploadTargetSwitch
    // reads it from there, and without a host window the echo runs inside the very next call.
    if (_cache)
        _cache->SetMeta(sid, meta);
    DoCheckSwitchPage();
    if (url && *url)
        AddMaterial(url, material_tpl_t, sid, meta.clip_width, meta.clip_height);
    return 0;
}

// Begins a pending switch if nothing else is under way. It is called from AddPage, from both send
// ticks and after a confirmed real-time batch, so being refused here costs only a delay.
void CPresenterHandler::DoCheckSwitchPage()
{
    const auto row = Look(PE_SWITCH_WANTED);
    if (row.action != PA_NOTIFY_SWITCH) {
        Util::Log::Error(kTag, L"_current_state=%s not PWT_NORMAL", _current_state.Name().c_str());
        return;
    }
    // With no switch pending the free moment is offered to a snapshot upload, so snapshots can go
    // out on the send ticks as well as on their own timer.
    if (_target_sid.IsZero()) {
        DoUploadSnapHelper();
        return;
    }
    Util::Log::Info(kTag, L"_target_sid: %s, _current_state: %s", SidText(_target_sid).c_str(),
                    _current_state.Name().c_str());
    // Taken before the board is told, since the echo may come back at once, as it does in the
    // direct call below, and would be ignored in any work type but PWT_SWITCHPAGE_UIRES.
    Take(row);
    // The target equals the current page when the host adds the page already shown, and after an
    // IM start, where Start sets both ids alike. The board has its own notice for that, but the
    // echo and later steps are the same.
    if (_host_work && _target_sid == _current_sid)
        Board().OnSamePageSwitch_Notify([this] { OnUISwitchPageEcho(); });
    else if (_host_work)
        Board().OnSwitchPage_Notify([this] { OnUISwitchPageEcho(); });
    else
        OnUISwitchPageEcho();
}

// Sends the target page's stored metadata to the server. On false, StopHelper has already run, so
// callers just leave their row untaken. It does not move the work type itself, as the step before
// it may be PWT_SWITCHPAGE_UIRES or PWT_SWITCHPAGE_UPLOADINC.
bool CPresenterHandler::UploadTargetSwitch()
{
    sketchpad_meta meta;
    if (!_cache || !_cache->GetMeta(_target_sid, meta)) {
        StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        return false;
    }
    if (!_ws_channel->UploadSwitchPage(_target_sid, meta.tpl, meta.total_idx, meta.url.c_str(), meta.clip_width,
                                       meta.clip_height, static_cast<uint32_t>(meta.image_mode), meta.create_ts)) {
        StopHelper(WB_E_WS_REQUEST_FAILED, nullptr);
        return false;
    }
    return true;
}

// Announces the switch to the others with the same stored metadata that was uploaded, create_ts
// serving as its timestamp. As in UploadTargetSwitch, false means that StopHelper has already run;
// here the channel's own error code is passed on.
bool CPresenterHandler::SendTargetSwitchOverIm()
{
    sketchpad_meta meta;
    if (!_cache || !_cache->GetMeta(_target_sid, meta)) {
        StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        return false;
    }
    const long hr = _tim_channel->SendSwitchPage(_target_sid, static_cast<uint64_t>(meta.create_ts), meta.tpl,
                                                 meta.total_idx, meta.url.c_str(), meta.clip_width,
                                                 meta.clip_height, static_cast<uint32_t>(meta.image_mode));
    if (hr < 0) {
        StopHelper(hr, nullptr);
        return false;
    }
    return true;
}

// Runs when the board has answered the switch notice, and again from Restore. If the old page has
// vectors to upload, the switch waits for their answer; if it has none, the switch itself is
// uploaded at once and PWT_SWITCHPAGE_UPLOADINC is skipped.
void CPresenterHandler::OnUISwitchPageEcho()
{
    Util::Log::Info(kTag, L"target_sid: %llu_%u, _current_state: %d", static_cast<unsigned long long>(_target_sid.board),
                    _target_sid.page, static_cast<int>(_current_state.Value()));
    const auto echo = Look(PE_SWITCH_ECHO);
    if (echo.action != PA_UPLOAD_OLD_PAGE) {
        Util::Log::Info(kTag, L"_current_state error, ignore");
        return;
    }
    // _current_sid is still the page being left. It may have no entry in the send cache, which
    // counts as nothing to upload.
    if (auto it = _upload_send_cache.find(_current_sid); it != _upload_send_cache.end()) {
        if (DoUploadActionHelper(it->second, 1)) {
            Take(echo);
            return;
        }
        // A failed helper call has two meanings, and the batch tells them apart: an empty one
        // means there was nothing to send, and the switch goes on below.
        if (!it->second->sending.empty())
            return; // the upload did not go out: the error path has run
    }
    // The echo row was not taken on this path, so the work type is still PWT_SWITCHPAGE_UIRES, the
    // one in which PE_OLD_PAGE_CLEAN has an action.
    const auto clean = Look(PE_OLD_PAGE_CLEAN);
    if (UploadTargetSwitch())
        Take(clean);
}

// Undo is carried out only in PWT_NORMAL, when no answer is awaited. The availability of the
// commands is refreshed either way, also after a refused call.
void CPresenterHandler::Undo()
{
    if (Look(PE_UNDO_REDO).action == PA_UNDO_REDO)
        CRolePartnerHandler::Undo();
    else
        Util::Log::Info(kTag, L"_current_state(%d ==> %s) is not PWT_NORMAL, ignore",
                        static_cast<int>(_current_state.Value()), _current_state.Name().c_str());
    UpdateActionCmdAvailable(_current_sid);
}

void CPresenterHandler::Redo()
{
    if (Look(PE_UNDO_REDO).action == PA_UNDO_REDO)
        CRolePartnerHandler::Redo();
    else
        Util::Log::Info(kTag, L"_current_state(%d ==> %s) is not PWT_NORMAL, ignore",
                        static_cast<int>(_current_state.Value()), _current_state.Name().c_str());
    UpdateActionCmdAvailable(_current_sid);
}

void CPresenterHandler::SendPageGetRequest()
{
    // A page switch or fetch under way fetches its page itself; taking its
    // state here would drop the answer it waits for and stall every later send.
    const auto row = Look(PE_PAGE_ASKED);
    if (row.action != PA_REQUEST_PAGE) {
        Util::Log::Info(kTag, L"_current_state=%s, the page comes with the work under way",
                        _current_state.Name().c_str());
        return;
    }
    // If the request does not go out, the work type stays PWT_NORMAL and a later call can ask
    // again.
    if (_ws_channel->DownloadSnapshot(_current_sid, 0))
        Take(row);
}

// Replaces a running catch-up timer, so it serves both to start it and to change its pace. The
// period is kept for Restore, because StopHelper stops the timer without clearing it.
void CPresenterHandler::StartVertorGetTimer(int period_ms, int run_now)
{
    _vec_get_timer.Stop();
    _vec_get_timer.Start(static_cast<unsigned>(period_ms), run_now, 0);
    _catchup_period = static_cast<unsigned>(period_ms);
}

// Ends the traffic but leaves _current_state, _target_sid and a locked snapshot page as they are.
// Restore depends on that: they tell it which request lost its answer.
int CPresenterHandler::StopHelper(const long& hr, const wchar_t* reason)
{
    Util::Log::Info(kTag, L"hr=0x%x, pszReason=%s", static_cast<unsigned>(hr), reason ? reason : L"");
    _snap_timer.Stop();
    // No fetch while the channels are off; Restore starts it again.
    _vec_get_timer.Stop();
    CRolePartnerHandler::StopHelper(hr, reason);
    return 1;
}

// Strokes go before a pending switch. When a batch goes out, the work type becomes
// PWT_TIMER_REALINC and the switch check below is refused; the batch's answer then makes that
// check again without waiting for a tick.
void CPresenterHandler::OnRealIncTick(const uint64_t&)
{
    const auto row = Look(PE_REAL_TICK);
    if (row.action == PA_SEND_REAL && SendTickBatch(true))
        Take(row);
    DoCheckSwitchPage();
}

void CPresenterHandler::OnUploadIncTick(const uint64_t&)
{
    const auto row = Look(PE_UPLOAD_TICK);
    if (row.action == PA_SEND_UPLOAD && SendTickBatch(false))
        Take(row);
    // An upload that just went out holds a pending switch back. Its answer does not start the
    // switch either; the next tick after it does.
    DoCheckSwitchPage();
}

void CPresenterHandler::DoUploadSnapHelper()
{
    const auto row = Look(PE_SNAP_TICK);
    if (row.action != PA_UPLOAD_SNAP || !_cache)
        return;
    wid_t sid;
    int64_t snap_ts = 0;
    IntermediateObjectList objects;
    // False means that no page is waiting for a snapshot upload. On true the page stays locked
    // until UnlockSnapPage is called.
    if (!_cache->LockOverlyingSnap(sid, snap_ts, objects))
        return;
    // The page is noted before the request, as the failed send below, the answer and Restore all
    // unlock it through these two members.
    _snap_sid = sid;
    _snap_locked = true;
    const int res = _ws_channel->UploadSnap(sid, snap_ts, objects);
    Util::Log::Info(kTag, L"sketchpad_id: %s, snap_ts: %lld", SidText(sid).c_str(), static_cast<long long>(snap_ts));
    if (res)
        Take(row);
    else
        UnlockSnapPage(false); // offered again at a later tick
}

// Stores the page's metadata, then lets the work type decide what the data is for: the start page,
// a page just switched to, or nothing. A failed reply leaves the work type alone, so Restore
// requests the page again.
void CPresenterHandler::OnWebSocketDownloadSnapshotSucceed(const long& hr, const uint32_t& page_count,
                                                           const uint64_t& tpl, const wchar_t* url, const wid_t& sid,
                                                           const float& clip_width, const float& clip_height,
                                                           const int32_t& image_mode, const uint64_t& snap_ts,
                                                           const IntermediateObjectList& objects,
                                                           const IntermediateActionList& vectors, const uint64_t&)
{
    Util::Log::Info(kTag,
                    L"sketchpad_id: %s, error_code: 0x%x, mid: %lld, url: %s, s_size: %d, v_size: %d, "
                    L"_current_state: %s, image_mode: %d, clip_width: %.4f, clip_height: %.4f, page_count=%d",
                    SidText(sid).c_str(), static_cast<unsigned>(hr), static_cast<long long>(tpl), url ? url : L"",
                    static_cast<int>(objects.size()), static_cast<int>(vectors.size()), _current_state.Name().c_str(),
                    image_mode, static_cast<double>(clip_width), static_cast<double>(clip_height),
                    static_cast<int>(page_count));
    if (hr < 0) {
        StopHelper(hr, nullptr);
        return;
    }
    if (!TakePageReply(sid)) {
        Util::Log::Error(kTag, L"is second page.get, ignore");
        // The page came with the first reply: the board takes input again.
        if (Step(PE_PAGE_REPLY_REPEATED).action == PA_READY && _host_work)
            Board().OnState(2);
        return;
    }
    // The mark is set one past the snapshot's own time: a snapshot taken at 1000 stores 1001. The
    // name of the last vector is cleared with it, as it belonged to the data before this reply.
    _cache->SetMaxDataTimestamp(sid, snap_ts + 1, true);
    _cache->SetLastVecName(sid, std::wstring());
    sketchpad_meta meta;
    meta.tpl = tpl;
    meta.total_idx = page_count;
    meta.url = url ? url : L"";
    // A reply without a snapshot time gets a fresh clock value, so the page's metadata never
    // carries a zero timestamp from here.
    meta.create_ts = snap_ts ? static_cast<int64_t>(snap_ts) : UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    meta.clip_width = clip_width;
    meta.clip_height = clip_height;
    meta.image_mode = image_mode;
    _cache->SetMeta(sid, meta);
    IntermediateObjectList merged;
    bool refresh = false;
    bool catch_up = false;
    // The work type is already back to PWT_NORMAL when the data is applied. In a work type that
    // awaited no page the action is PA_NONE: the metadata above is kept, but objects and vectors
    // are not applied.
    const PresenterAction action = Step(PE_PAGE_REPLY).action;
    const bool initial = action == PA_APPLY_START_PAGE;
    if (initial || action == PA_APPLY_PAGE) {
        // A start reply with hr equal to 1 is the empty room: no page becomes current, no data is
        // applied and no catch-up starts. The board is just redrawn at the end.
        if (!(initial && hr == 1)) {
            if (initial)
                _current_sid = sid;
            if (!ApplyPageData(sid, snap_ts, objects, vectors, merged)) {
                StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
                return;
            }
            if (initial) {
                // The catch-up timer hands this tick to each fetch as the beginning of the wait,
                // so it has to be set before the timer is started below.
                _begin_tick = static_cast<int64_t>(Util::Tick::GetTickCount64());
                catch_up = true;
                UpdateActionCmdAvailable(_current_sid);
                if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
                    up->OnSwitchPage(_current_sid, page_count);
            }
            // A fetched page is drawn only if it is still the current one.
            refresh = initial || sid == _current_sid;
        }
    }
    if (_host_work)
        Board().OnState(2);
    if (url && *url)
        AddMaterial(url, tpl, sid, clip_width, clip_height);
    if (refresh)
        DoRreshUI(sid);
    CheckCommonFileDownload(_current_sid);
    if (refresh)
        DoRreshUI(sid);
    // The merged list is empty when nothing was applied above.
    if (_host_work)
        Board().OnAppend(sid, merged);
    // The first fetch runs at once and then every 500 ms, until a reply that has caught up slows
    // the timer to 5000 ms.
    if (catch_up)
        StartVertorGetTimer(500, 1);
    else if (initial && hr == 1)
        ForceRedrawBoard(); // an empty room: nothing to catch up before the board shows
}

// The tick of the catch-up timer, which keeps running after the first entry. A refused tick needs
// no retry of its own, as the timer is periodic. The row is not taken: a fetch has no work type,
// so it can run beside a send or a switch.
void CPresenterHandler::OnFirstEntryTimer(const uint64_t& tid)
{
    Util::Log::Info(kTag, L"tid=%llu, _current_state=%d", static_cast<unsigned long long>(tid),
                    static_cast<int>(_current_state.Value()));
    if (Look(PE_CATCHUP_TICK).action != PA_FETCH_VECTORS) {
        Util::Log::Info(kTag, L"not suitable _current_state(%d, %s), try later",
                        static_cast<int>(_current_state.Value()), _current_state.Name().c_str());
        return;
    }
    FetchVectorsSince(static_cast<int64_t>(_begin_tick), L"DownloadIncAction");
}

void CPresenterHandler::OnWebSocketDownloadIncActionSucceed(const wid_t& sid, const IntermediateActionList& vectors,
                                                            const uint64_t&, const uint64_t& ts, const wchar_t* data)
{
    Util::Log::Info(kTag, L"sketchpad_id: %s, _current_state: %s, size=%u, snap_ts=%ld", SidText(sid).c_str(),
                    _current_state.Name().c_str(), static_cast<unsigned>(vectors.size()), static_cast<long>(ts));
    // Vector replies are applied in any work type. Unless the page has caught up, the method ends
    // here and the 500 ms timer keeps fetching.
    if (Step(PE_VECTOR_REPLY).action != PA_APPLY_VECTORS ||
        ApplyVectorReply(sid, vectors, ts, data) != VectorReply::CaughtUp)
        return;
    // Starting the timer anew also moves its next tick, so the next fetch comes 5000 ms after this
    // reply. Every later reply that finds the page caught up passes here again.
    StartVertorGetTimer(5000, 0);
    if (CMeetingHub* hub = CMeetingHub::Instance())
        hub->SetPullDataFinished(true);
}

// A failed fetch is only logged. The work type was not waiting for it, and the catch-up timer asks
// again at its next tick.
void CPresenterHandler::OnWebSocketDownloadIncActionFail(const long& hr, const wid_t& sid, const uint64_t&)
{
    Util::Log::Info(kTag, L"error_code: 0x%x, sketchpad_id: %s", static_cast<unsigned>(hr), SidText(sid).c_str());
}

// Only logged: this role's page changes come from AddPage and the start reply, not from switch
// notices.
void CPresenterHandler::OnTimNotifySwitchPage(const wid_t& sid, const uint64_t&, const uint64_t&, const uint32_t&,
                                              const wchar_t*, const float&, const float&, const int32_t&,
                                              const uint64_t&)
{
    Util::Log::Info(kTag, L"Unexcepted, sketchpad_id: %s", SidText(sid).c_str());
}

// Vector uploads, snapshot uploads and page switches are all answered here, and the work type
// alone tells which one was meant. That is why no two of them may be under way together.
void CPresenterHandler::OnWebSocketUploadSnapshotResult(const long& hr, const wid_t& sid, const uint64_t&)
{
    Util::Log::Info(kTag, L"error_code: 0x%x, sketchpad_id: %s, _current_state: %s", static_cast<unsigned>(hr),
                    SidText(sid).c_str(), _current_state.Name().c_str());
    if (hr < 0) {
        // The work type and a locked snapshot page stay as they are; Restore unlocks the page or
        // repeats the step.
        StopHelper(hr, nullptr);
        return;
    }
    // Each row is taken once its next request went out.
    const auto row = Look(PE_UPLOAD_RESULT);
    switch (row.action) {
    case PA_DROP_UPLOAD:
        Take(row);
        DropUploadBatch(sid);
        break;
    case PA_UNLOCK_SNAP:
        Take(row);
        UnlockSnapPage(true);
        break;
    case PA_UPLOAD_SWITCH:
        // The old page's vectors are confirmed, but they are dropped only after the switch went
        // out. If it does not, the work type stays PWT_SWITCHPAGE_UPLOADINC and Restore goes
        // through the echo again with the batch still there. _current_sid is the old page until
        // the switch finishes.
        if (UploadTargetSwitch()) {
            Take(row);
            DropUploadBatch(_current_sid);
        }
        break;
    case PA_SEND_SWITCH_IM:
        // The others are told of the switch only now, after the server has confirmed it.
        if (SendTargetSwitchOverIm())
            Take(row);
        break;
    case PA_FETCH_START_PAGE: {
        const int res = _ws_channel->DownloadSnapshot(_current_sid, 0);
        Util::Log::Info(kTag, L"Start DownloadSnapshot, _ws_channel->DownloadSnapshot(), res: %d", res);
        if (res)
            Take(row);
        else
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr); // Restore sends the switch again
        break;
    }
    default:
        break;
    }
}

// Answers both real-time batches and the switch notice sent over IM. In PWT_SWITCHPAGE_REALSW it
// finishes the switch; in other work types it confirms a batch, even one whose wait Restore has
// already given up.
void CPresenterHandler::OnTimUploadRealActionResult(const long& hr, const wid_t& sid, const uint64_t&)
{
    Util::Log::Info(kTag, L"error_code: 0x%x, sketchpad_id: %s, _current_state: %s", static_cast<unsigned>(hr),
                    SidText(sid).c_str(), _current_state.Name().c_str());
    if (hr < 0) {
        StopHelper(hr, nullptr);
        return;
    }
    // The batch is committed before the row is taken: one that the cache
    // refuses leaves the work type for Restore.
    const auto row = Look(PE_REAL_RESULT);
    if (row.action == PA_COMMIT_REAL || row.action == PA_COMMIT_REAL_NEXT) {
        if (!CommitRealBatch(sid)) {
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
            return;
        }
        Take(row);
        // A switch may have been asked for while the batch was out, so it is tried at once instead
        // of at the next tick.
        if (row.action == PA_COMMIT_REAL_NEXT)
            DoCheckSwitchPage();
    } else if (row.action == PA_FINISH_SWITCH) {
        if (!CommitRealBatch(sid)) {
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
            return;
        }
        sketchpad_meta meta;
        // Read before the row is taken: if the metadata is missing, the work type stays
        // PWT_SWITCHPAGE_REALSW, and Restore takes up the switch from there.
        if (!_cache->GetMeta(_target_sid, meta)) {
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
            return;
        }
        Take(row);
        if (_host_work)
            Board().OnSwitchPage_Finish();
        // From here the new page is the current one. Clearing the target lets AddPage accept
        // another page and keeps the ticks from starting this switch again.
        _current_sid = _target_sid;
        _target_sid = wid_t();
        UpdateActionCmdAvailable(_current_sid);
        if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
            up->OnSwitchPage(_current_sid, meta.total_idx);
        uint32_t state = 0;
        const int known = _cache->GetStateByPage(_current_sid, state);
        const uint32_t restore = _cache->GetRestoreFlag(_current_sid);
        Util::Log::Info(kTag, L"OnTimUploadRealActionResult, GetStateByPage: %d, GetRestoreFlag: %d",
                        static_cast<int>(state), static_cast<int>(restore));
        // The page is fetched when the cache does not know it, holds it in state 0 or 1, or marks
        // it for restoring. A page known in state 2 without the mark is drawn straight from the
        // cache.
        if (!known || state == 0 || state == 1 || restore) {
            // The finishing row has moved the work type to PWT_NORMAL, which this event needs.
            // Once the request is out the method returns early, because the page's reply does the
            // drawing and the file check.
            const auto fetch = Look(PE_SWITCHED_PAGE_FETCH);
            if (_ws_channel->DownloadSnapshot(_current_sid, 0)) {
                Take(fetch);
                // No strokes until the page is there: a press meanwhile found
                // no page and the stroke began wherever the page came.
                if (_host_work)
                    Board().OnState(1);
                return;
            }
            // The page is still drawn below from what the cache holds.
            StopHelper(WB_E_WS_REQUEST_FAILED, nullptr);
        }
        DoRreshUI(_current_sid);
    } else {
        return;
    }
    CheckCommonFileDownload(sid);
}
