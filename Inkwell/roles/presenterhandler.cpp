#include "roles/presenterhandler.h"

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
constexpr long kInvalidArg = static_cast<long>(static_cast<int32_t>(0x80070057u));
constexpr long kUnexpected = static_cast<long>(static_cast<int32_t>(0x8000FFFFu));

bool IsImChannel()
{
    return Util::Path::GetIsKoIMChannel() != 0;
}

} // namespace

template <>
const PresenterWorkTypeWrap::NameTable& PresenterWorkTypeWrap::Names()
{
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

const PresenterWorkTable& PresenterTransitions()
{
    using T = PresenterWorkTable;
    static const T table(
        {
            T::On(PWT_NORMAL, PE_REAL_SENT, PWT_TIMER_REALINC, PA_NONE),
            T::On(PWT_NORMAL, PE_UPLOAD_SENT, PWT_TIMER_UPLOADINC, PA_NONE),
            T::On(PWT_TIMER_REALINC, PE_REAL_RESULT, PWT_NORMAL, PA_COMMIT_REAL_NEXT),
            T::On(PWT_SWITCHPAGE_REALSW, PE_REAL_RESULT, PWT_NORMAL, PA_FINISH_SWITCH),
            // A batch's answer confirms the batch in any work type.
            T::OnAny(PE_REAL_RESULT, PA_COMMIT_REAL),
            T::On(PWT_TIMER_UPLOADINC, PE_UPLOAD_RESULT, PWT_NORMAL, PA_DROP_UPLOAD),
            T::On(PWT_TIMER_UPLOADSNAP, PE_UPLOAD_RESULT, PWT_NORMAL, PA_UNLOCK_SNAP),
            T::On(PWT_SWITCHPAGE_UPLOADINC, PE_UPLOAD_RESULT, PWT_SWITCHPAGE_UPLOADSW, PA_UPLOAD_SWITCH),
            T::On(PWT_SWITCHPAGE_UPLOADSW, PE_UPLOAD_RESULT, PWT_SWITCHPAGE_REALSW, PA_SEND_SWITCH_IM),
            T::On(PWT_FIRST_SWITCH, PE_UPLOAD_RESULT, PWT_INIT_GETSNAP, PA_FETCH_START_PAGE),
            T::OnAny(PE_VECTOR_REPLY, PA_APPLY_VECTORS),
            T::On(PWT_INIT_GETSNAP, PE_PAGE_REPLY, PWT_NORMAL, PA_APPLY_START_PAGE),
            T::On(PWT_ORDINARY_GETSNAP, PE_PAGE_REPLY, PWT_NORMAL, PA_APPLY_PAGE),
            T::On(PWT_INIT_GETSNAP, PE_PAGE_REPLY_REPEATED, PWT_NORMAL, PA_NONE),
            T::On(PWT_ORDINARY_GETSNAP, PE_PAGE_REPLY_REPEATED, PWT_NORMAL, PA_NONE),
        },
        PA_NONE);
    return table;
}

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
    _vec_get_timer.Stop();
    _snap_timer.Stop();
}

void CPresenterHandler::SetCurrentState(PresenterWorkType state)
{
    _current_state = state;
    Util::Log::Info(kTag, L"state=%d, name=%s", static_cast<int>(state), _current_state.Name().c_str());
}

PresenterWorkTable::Row CPresenterHandler::Step(PresenterEvent event)
{
    const auto row = PresenterTransitions().Find(_current_state.Value(), event);
    if (row.to != _current_state.Value())
        SetCurrentState(row.to);
    return row;
}

void CPresenterHandler::StepBack(const PresenterWorkTable::Row& row)
{
    if (_current_state != row.from)
        SetCurrentState(row.from);
}

int CPresenterHandler::SetPresenter(const uint64_t&)
{
    return 0;
}

void CPresenterHandler::SetStartBoardIdAndPageNo(int board_id, int page_no)
{
    _current_sid = wid_t{static_cast<uint64_t>(static_cast<int64_t>(board_id)), static_cast<uint32_t>(page_no)};
}

int CPresenterHandler::RequestStartPage()
{
    return _ws_channel->DownloadSnapshot(IsImChannel() ? _current_sid : wid_t(), 0);
}

int CPresenterHandler::Start(const HWND& parent, const RECT& rect, const SketchpadQualityType& sqt)
{
    Util::Log::Info(kTag, L"Start, sqt: %d, _current_state: %d", static_cast<int>(sqt),
                    static_cast<int>(_current_state.Value()));
    if (_current_state != PWT_NONE && _current_state != PWT_FAILED) {
        Util::Log::Info(kTag, L"Already Start, ignore");
        return 1;
    }
    _sqt = sqt;
    if (IsImChannel()) {
        _target_sid = _current_sid;
    } else {
        _current_sid = wid_t();
        _target_sid = wid_t();
    }
    SetCurrentState(PWT_NORMAL);
    const int started = CRolePartnerHandler::Start(parent, rect, sqt);
    if (!started) {
        SetCurrentState(PWT_FAILED);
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
        if (_ws_channel->UploadSwitchPage(_current_sid, meta.tpl, meta.total_idx, meta.url.c_str(), meta.clip_width,
                                          meta.clip_height, static_cast<uint32_t>(meta.image_mode),
                                          meta.create_ts))
            SetCurrentState(PWT_FIRST_SWITCH);
        return started;
    }
    const int res = RequestStartPage();
    Util::Log::Info(kTag, L"Start DownloadSnapshot, _ws_channel->DownloadSnapshot(), res: %d", res);
    if (res) {
        SetCurrentState(PWT_INIT_GETSNAP);
        return res;
    }
    SetCurrentState(PWT_FAILED);
    StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
    return 0;
}

void CPresenterHandler::UnlockSnapPage(bool succeeded)
{
    if (!_snap_locked)
        return;
    _snap_locked = false;
    if (_cache)
        _cache->UnlockOverlyingSnap(_snap_sid, succeeded);
}

int CPresenterHandler::Restore()
{
    Util::Log::Info(kTag, L"_current_state: %d", static_cast<int>(_current_state.Value()));
    _snap_timer.Start(kSnapPeriodMs, 0, 0);
    CRolePartnerHandler::Restore();
    if (_catchup_period)
        StartVertorGetTimer(static_cast<int>(_catchup_period), 0);
    switch (_current_state.Value()) {
    case PWT_NORMAL:
        if ((_cache && _cache->GetRestoreFlag(_current_sid)) || IsImChannel()) {
            SetCurrentState(PWT_INIT_GETSNAP);
            const int res = RequestStartPage();
            Util::Log::Info(kTag, L"Restore DownloadSnapshot, _ws_channel->DownloadSnapshot(), res: %d", res);
            if (!res)
                StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        } else if (_host_work) {
            Board().OnState(2);
        }
        break;
    case PWT_INIT_GETSNAP: {
        const int res = RequestStartPage();
        Util::Log::Info(kTag, L"Restore DownloadSnapshot2, _ws_channel->DownloadSnapshot(), res: %d", res);
        if (!res)
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        break;
    }
    case PWT_SWITCHPAGE_UPLOADINC:
    case PWT_SWITCHPAGE_UPLOADSW:
        SetCurrentState(PWT_SWITCHPAGE_UIRES);
        OnUISwitchPageEcho();
        break;
    case PWT_SWITCHPAGE_UIRES:
        OnUISwitchPageEcho();
        break;
    case PWT_SWITCHPAGE_REALSW:
        SendTargetSwitchOverIm();
        break;
    case PWT_ORDINARY_GETSNAP:
        if (!_ws_channel->DownloadSnapshot(_current_sid, 0))
            StopHelper(WB_E_WS_REQUEST_FAILED, nullptr);
        break;
    case PWT_TIMER_UPLOADSNAP:
        // The upload's answer will not come: the page may be offered again.
        UnlockSnapPage(false);
        SetCurrentState(PWT_NORMAL);
        if (_host_work)
            Board().OnState(2);
        break;
    case PWT_TIMER_UPLOADINC:
    case PWT_TIMER_REALINC:
        SetCurrentState(PWT_NORMAL);
        if (_host_work)
            Board().OnState(2);
        break;
    case PWT_FIRST_SWITCH: {
        // The first switch is sent again; its answer leads on as at start.
        sketchpad_meta meta;
        if (!_cache || !_cache->GetMeta(_current_sid, meta) ||
            !_ws_channel->UploadSwitchPage(_current_sid, meta.tpl, meta.total_idx, meta.url.c_str(),
                                           meta.clip_width, meta.clip_height,
                                           static_cast<uint32_t>(meta.image_mode), meta.create_ts))
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        break;
    }
    case PWT_NONE:
    case PWT_FAILED:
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
    if (material_tpl_t && bkg_width && bkg_height) {
        meta.clip_width = static_cast<float>(bkg_width);
        meta.clip_height = static_cast<float>(bkg_height);
    }
    _target_sid = sid;
    sketchpad_meta known;
    if (_cache && _cache->GetMeta(sid, known)) {
        if (known.clip_width > 0.001f)
            meta.clip_width = known.clip_width;
        if (known.clip_height > 0.001f)
            meta.clip_height = known.clip_height;
    }
    meta.image_mode = material_tpl_t ? 1 : 0;
    if (_cache)
        _cache->SetMeta(sid, meta);
    DoCheckSwitchPage();
    if (url && *url)
        AddMaterial(url, material_tpl_t, sid, meta.clip_width, meta.clip_height);
    return 0;
}

void CPresenterHandler::DoCheckSwitchPage()
{
    if (_current_state != PWT_NORMAL) {
        Util::Log::Error(kTag, L"_current_state=%s not PWT_NORMAL", _current_state.Name().c_str());
        return;
    }
    if (_target_sid.IsZero()) {
        DoUploadSnapHelper();
        return;
    }
    Util::Log::Info(kTag, L"_target_sid: %s, _current_state: %s", SidText(_target_sid).c_str(),
                    _current_state.Name().c_str());
    SetCurrentState(PWT_SWITCHPAGE_UIRES);
    if (_host_work && _target_sid == _current_sid)
        Board().OnSamePageSwitch_Notify([this] { OnUISwitchPageEcho(); });
    else if (_host_work)
        Board().OnSwitchPage_Notify([this] { OnUISwitchPageEcho(); });
    else
        OnUISwitchPageEcho();
}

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

void CPresenterHandler::OnUISwitchPageEcho()
{
    Util::Log::Info(kTag, L"target_sid: %llu_%u, _current_state: %d", static_cast<unsigned long long>(_target_sid.board),
                    _target_sid.page, static_cast<int>(_current_state.Value()));
    if (_current_state != PWT_SWITCHPAGE_UIRES) {
        Util::Log::Info(kTag, L"_current_state error, ignore");
        return;
    }
    if (auto it = _upload_send_cache.find(_current_sid); it != _upload_send_cache.end()) {
        if (DoUploadActionHelper(it->second, 1)) {
            SetCurrentState(PWT_SWITCHPAGE_UPLOADINC);
            return;
        }
        if (!it->second->sending.empty())
            return; // the upload did not go out: the error path has run
    }
    if (UploadTargetSwitch())
        SetCurrentState(PWT_SWITCHPAGE_UPLOADSW);
}

void CPresenterHandler::Undo()
{
    if (_current_state == PWT_NORMAL)
        CRolePartnerHandler::Undo();
    else
        Util::Log::Info(kTag, L"_current_state(%d ==> %s) is not PWT_NORMAL, ignore",
                        static_cast<int>(_current_state.Value()), _current_state.Name().c_str());
    UpdateActionCmdAvailable(_current_sid);
}

void CPresenterHandler::Redo()
{
    if (_current_state == PWT_NORMAL)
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
    if (_current_state != PWT_NORMAL) {
        Util::Log::Info(kTag, L"_current_state=%s, the page comes with the work under way",
                        _current_state.Name().c_str());
        return;
    }
    if (_ws_channel->DownloadSnapshot(_current_sid, 0))
        SetCurrentState(PWT_INIT_GETSNAP);
}

void CPresenterHandler::StartVertorGetTimer(int period_ms, int run_now)
{
    _vec_get_timer.Stop();
    _vec_get_timer.Start(static_cast<unsigned>(period_ms), run_now, 0);
    _catchup_period = static_cast<unsigned>(period_ms);
}

int CPresenterHandler::StopHelper(const long& hr, const wchar_t* reason)
{
    Util::Log::Info(kTag, L"hr=0x%x, pszReason=%s", static_cast<unsigned>(hr), reason ? reason : L"");
    _snap_timer.Stop();
    // No fetch while the channels are off; Restore starts it again.
    _vec_get_timer.Stop();
    CRolePartnerHandler::StopHelper(hr, reason);
    return 1;
}

void CPresenterHandler::OnRealIncTick(const uint64_t&)
{
    if (_current_state == PWT_NORMAL) {
        if (SendTickBatch(true))
            Step(PE_REAL_SENT);
    }
    DoCheckSwitchPage();
}

void CPresenterHandler::OnUploadIncTick(const uint64_t&)
{
    if (_current_state == PWT_NORMAL) {
        if (SendTickBatch(false))
            Step(PE_UPLOAD_SENT);
    }
    DoCheckSwitchPage();
}

void CPresenterHandler::DoUploadSnapHelper()
{
    if (_current_state != PWT_NORMAL || !_cache)
        return;
    wid_t sid;
    int64_t snap_ts = 0;
    IntermediateObjectList objects;
    if (!_cache->LockOverlyingSnap(sid, snap_ts, objects))
        return;
    _snap_sid = sid;
    _snap_locked = true;
    const int res = _ws_channel->UploadSnap(sid, snap_ts, objects);
    Util::Log::Info(kTag, L"sketchpad_id: %s, snap_ts: %lld", SidText(sid).c_str(), static_cast<long long>(snap_ts));
    if (res)
        SetCurrentState(PWT_TIMER_UPLOADSNAP);
    else
        UnlockSnapPage(false); // offered again at a later tick
}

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
        if (Step(PE_PAGE_REPLY_REPEATED).from == PWT_ORDINARY_GETSNAP && _host_work)
            Board().OnState(2);
        return;
    }
    _cache->SetMaxDataTimestamp(sid, snap_ts + 1, true);
    _cache->SetLastVecName(sid, std::wstring());
    sketchpad_meta meta;
    meta.tpl = tpl;
    meta.total_idx = page_count;
    meta.url = url ? url : L"";
    meta.create_ts = snap_ts ? static_cast<int64_t>(snap_ts) : UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    meta.clip_width = clip_width;
    meta.clip_height = clip_height;
    meta.image_mode = image_mode;
    _cache->SetMeta(sid, meta);
    IntermediateObjectList merged;
    bool refresh = false;
    bool catch_up = false;
    const PresenterAction action = Step(PE_PAGE_REPLY).action;
    const bool initial = action == PA_APPLY_START_PAGE;
    if (initial || action == PA_APPLY_PAGE) {
        if (!(initial && hr == 1)) {
            if (initial)
                _current_sid = sid;
            if (!ApplyPageData(sid, snap_ts, objects, vectors, merged)) {
                StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
                return;
            }
            if (initial) {
                _begin_tick = static_cast<int64_t>(Util::Tick::GetTickCount64());
                catch_up = true;
                UpdateActionCmdAvailable(_current_sid);
                if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
                    up->OnSwitchPage(_current_sid, page_count);
            }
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
    if (_host_work)
        Board().OnAppend(sid, merged);
    if (catch_up)
        StartVertorGetTimer(500, 1);
    else if (initial && hr == 1)
        ForceRedrawBoard(); // an empty room: nothing to catch up before the board shows
}

void CPresenterHandler::OnFirstEntryTimer(const uint64_t& tid)
{
    Util::Log::Info(kTag, L"tid=%llu, _current_state=%d", static_cast<unsigned long long>(tid),
                    static_cast<int>(_current_state.Value()));
    switch (_current_state.Value()) {
    case PWT_NONE:
    case PWT_FAILED:
    case PWT_INIT_GETSNAP:
    case PWT_ORDINARY_GETSNAP:
    case PWT_FIRST_SWITCH:
        Util::Log::Info(kTag, L"not suitable _current_state(%d, %s), try later",
                        static_cast<int>(_current_state.Value()), _current_state.Name().c_str());
        return;
    default:
        break;
    }
    FetchVectorsSince(static_cast<int64_t>(_begin_tick), L"DownloadIncAction");
}

void CPresenterHandler::OnWebSocketDownloadIncActionSucceed(const wid_t& sid, const IntermediateActionList& vectors,
                                                            const uint64_t&, const uint64_t& ts, const wchar_t* data)
{
    Util::Log::Info(kTag, L"sketchpad_id: %s, _current_state: %s, size=%u, snap_ts=%ld", SidText(sid).c_str(),
                    _current_state.Name().c_str(), static_cast<unsigned>(vectors.size()), static_cast<long>(ts));
    if (Step(PE_VECTOR_REPLY).action != PA_APPLY_VECTORS ||
        ApplyVectorReply(sid, vectors, ts, data) != VectorReply::CaughtUp)
        return;
    StartVertorGetTimer(5000, 0);
    if (CMeetingHub* hub = CMeetingHub::Instance())
        hub->SetPullDataFinished(true);
}

void CPresenterHandler::OnWebSocketDownloadIncActionFail(const long& hr, const wid_t& sid, const uint64_t&)
{
    Util::Log::Info(kTag, L"error_code: 0x%x, sketchpad_id: %s", static_cast<unsigned>(hr), SidText(sid).c_str());
}

void CPresenterHandler::OnTimNotifySwitchPage(const wid_t& sid, const uint64_t&, const uint64_t&, const uint32_t&,
                                              const wchar_t*, const float&, const float&, const int32_t&,
                                              const uint64_t&)
{
    Util::Log::Info(kTag, L"Unexcepted, sketchpad_id: %s", SidText(sid).c_str());
}

void CPresenterHandler::OnWebSocketUploadSnapshotResult(const long& hr, const wid_t& sid, const uint64_t&)
{
    Util::Log::Info(kTag, L"error_code: 0x%x, sketchpad_id: %s, _current_state: %s", static_cast<unsigned>(hr),
                    SidText(sid).c_str(), _current_state.Name().c_str());
    if (hr < 0) {
        StopHelper(hr, nullptr);
        return;
    }
    const auto row = Step(PE_UPLOAD_RESULT);
    switch (row.action) {
    case PA_DROP_UPLOAD:
        DropUploadBatch(sid);
        break;
    case PA_UNLOCK_SNAP:
        UnlockSnapPage(true);
        break;
    case PA_UPLOAD_SWITCH:
        if (UploadTargetSwitch())
            DropUploadBatch(_current_sid);
        else
            StepBack(row);
        break;
    case PA_SEND_SWITCH_IM:
        if (!SendTargetSwitchOverIm())
            StepBack(row);
        break;
    case PA_FETCH_START_PAGE: {
        const int res = _ws_channel->DownloadSnapshot(_current_sid, 0);
        Util::Log::Info(kTag, L"Start DownloadSnapshot, _ws_channel->DownloadSnapshot(), res: %d", res);
        if (!res) {
            StepBack(row); // Restore sends the switch again
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        }
        break;
    }
    default:
        break;
    }
}

void CPresenterHandler::OnTimUploadRealActionResult(const long& hr, const wid_t& sid, const uint64_t&)
{
    Util::Log::Info(kTag, L"error_code: 0x%x, sketchpad_id: %s, _current_state: %s", static_cast<unsigned>(hr),
                    SidText(sid).c_str(), _current_state.Name().c_str());
    if (hr < 0) {
        StopHelper(hr, nullptr);
        return;
    }
    const auto row = Step(PE_REAL_RESULT);
    if (row.action == PA_COMMIT_REAL || row.action == PA_COMMIT_REAL_NEXT) {
        if (!CommitRealBatch(sid)) {
            StepBack(row);
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
            return;
        }
        if (row.action == PA_COMMIT_REAL_NEXT)
            DoCheckSwitchPage();
    } else if (row.action == PA_FINISH_SWITCH) {
        if (!CommitRealBatch(sid)) {
            StepBack(row);
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
            return;
        }
        sketchpad_meta meta;
        if (!_cache->GetMeta(_target_sid, meta)) {
            StepBack(row);
            StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
            return;
        }
        if (_host_work)
            Board().OnSwitchPage_Finish();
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
        if (!known || state == 0 || state == 1 || restore) {
            if (_ws_channel->DownloadSnapshot(_current_sid, 0)) {
                SetCurrentState(PWT_ORDINARY_GETSNAP);
                // No strokes until the page is there: a press meanwhile found
                // no page and the stroke began wherever the page came.
                if (_host_work)
                    Board().OnState(1);
                return;
            }
            StopHelper(WB_E_WS_REQUEST_FAILED, nullptr);
        }
        DoRreshUI(_current_sid);
    } else {
        return;
    }
    CheckCommonFileDownload(sid);
}
