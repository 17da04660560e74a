/*
 * Passes commands down to the board worker in `_host_work` and notices up to whatever handler
 * CMeetingHub returns at that moment. Start belongs on the board thread: it makes the worker and
 * records the task to which RunOnBoardThread posts, which is how audio-effect signals reach the
 * worker. DoRreshUI rebuilds a page from `_cache`, while OnMoiveStatus keeps `_moive_table`, from
 * which the media queries answer. A plain stop and a failure both end in StopHelper. Closures that
 * may outlive the handler carry its cookie and test it before they touch the object.
 */
#include "roles/rolehandlerbase.h"

#include "model/datacache.h"
#include "model/urlcache.h"
#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/sketchpadtable.h"
#include "sketchpad/threadcontext.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/threadpool.h>
#include <Service/serviceevent.h>
#include <platform/com_types.h>

#include <cwctype>

namespace {

constexpr const wchar_t* kTag = L"CRoleHandlerBase";
// The board thread's inbox command through which the role handlers' work
// from other threads arrives.
constexpr uint16_t kBoardHopCmd = 0x2501;

// One piece of work on its way to the board thread. The closures posted below hold a raw handler
// pointer, so that handler's cookie travels beside them and can be tested without touching the
// handler.
struct BoardHop final : ThreadPoolV4::task_data_base {
    BoardHop(uint64_t cookie, std::function<void()> fn) : cookie(cookie), run(std::move(fn)) {}
    uint64_t cookie;
    std::function<void()> run;
};

// Installs, once per thread, the sink that runs hops whose handler still lives.
uint64_t RegisterBoardHopSink()
{
    // Remembers the task already served on this thread. A second Start under task 7 registers
    // nothing more, while the same thread later running task 9 registers again.
    thread_local uint64_t registered = 0;
    const uint64_t task = ThreadPoolV4::GetCurrentTaskID();
    // A zero id registers nothing and is returned as it is; RunOnBoardThread reads that zero as
    // having no board thread to post to.
    if (task && registered != task) {
        ThreadPoolV4::RegMsgSink(
            kBoardHopCmd,
            [](const uint64_t&, const uint16_t&, const ThreadPoolV4::task_data_ptr& payload,
               const ThreadPoolV4::task_data_ptr&) {
                // A payload of another type casts to null and is ignored. The cookie test must
                // come before the call, because the `this` inside the closure may have been
                // destroyed while the message was queued.
                auto* hop = dynamic_cast<BoardHop*>(payload.get());
                if (hop && CLifeValidBase::IsValid(hop->cookie))
                    hop->run();
            },
            nullptr);
        registered = task;
    }
    return task;
}

// Null `b` compares as an empty string. Sizes are compared first, so one index serves both strings
// in the loop: "A.MP4" matches "a.mp4", while "a.mp" is refused on 4 against 5 characters. Folding
// goes one wchar_t at a time and follows the current C locale.
bool SameNoCase(const std::wstring& a, const wchar_t* b)
{
    const std::wstring other = b ? b : L"";
    if (a.size() != other.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(other[i]))
            return false;
    }
    return true;
}

} // namespace

CRoleHandlerBase::CRoleHandlerBase(CMeetingHandler* handler, const meeting_id_t& meeting_id,
                                   std::shared_ptr<CCacheDataAccess> cache,
                                   std::shared_ptr<CCacheUrlAccess> url_cache)
    : _handler(handler), _meeting_id(meeting_id), _cache(std::move(cache)), _url_cache(std::move(url_cache))
{
    if (_url_cache) {
        // Copied into the closure so that the test needs no access to `this`. Asking the handler
        // for its cookie inside the callback would already read the object whose life is in
        // question.
        const uint64_t cookie = GetPrivCookie();
        _url_cache->SetCallback([this, cookie](const wid_t& sid, uint64_t tpl, int32_t is_thumb,
                                               const std::wstring& url) {
            if (CLifeValidBase::IsValid(cookie))
                OnDeleteDownloadFile(sid, tpl, is_thumb, url.c_str());
        });
    }
    // The three slots do no board work themselves; they repost to the board thread. Each
    // connection holds this object, so each needs its disconnect in the destructor.
    ServiceEvent::ConferenceAudioEffectError().connect(this, &CRoleHandlerBase::AudioEffectErrorSignalled);
    ServiceEvent::ConferenceAudioEffectDuration().connect(this, &CRoleHandlerBase::AudioEffectDurationSignalled);
    ServiceEvent::ConferenceAudioEffectProgress().connect(this, &CRoleHandlerBase::AudioEffectProgressSignalled);
    Util::Log::Info(kTag, L"Create CRoleHandlerBase, _presenter_id: %llu",
                    static_cast<unsigned long long>(_presenter_id));
    ThreadPoolV4::SetManagedClsAttri(L"sketchpad", 3, 0);
}

// The order matters: the signals are cut first so that they post no new hops, then the cookie is
// voided for the hops already queued, and only after that is the worker stopped and released.
CRoleHandlerBase::~CRoleHandlerBase()
{
    ServiceEvent::ConferenceAudioEffectError().disconnect(this);
    ServiceEvent::ConferenceAudioEffectDuration().disconnect(this);
    ServiceEvent::ConferenceAudioEffectProgress().disconnect(this);
    // Hops still queued for this handler find its cookie gone.
    InvalidCookie();
    // The qualified name spells out which Stop runs, as the derived parts are already destroyed
    // here. It passes 0 to StopHelper, so the worker changes state but no error is reported
    // upward.
    CRoleHandlerBase::Stop();
    if (_url_cache)
        _url_cache->SetCallback({});
    // Another handler may have been started since and become the current one; the comparison keeps
    // this destructor from clearing its entry.
    if (GetCurRoleHandler() == this)
        SetCurRoleHandler(nullptr);
    // Comes after Stop, which still sends the worker a state.
    _host_work.reset();
}

// Has to be called on the board thread, since the hop sink is registered for the task running now.
// The worker is made once and survives Stop, so a stop followed by another Start goes on with the
// same one. `parent` is only logged here; the worker gets it through IRoleBoard::OnInit.
int CRoleHandlerBase::Start(const HWND& parent, const RECT&, const SketchpadQualityType&)
{
    Util::Log::Info(kTag, L"Start, hWnd: 0x%p", static_cast<void*>(parent));
    if (!_host_work)
        _host_work = std::make_shared<CSketchpadHostWork>(this);
    SetCurRoleHandler(this);
    // Until this is set, RunOnBoardThread refuses work, and audio-effect signals that arrive
    // earlier are dropped.
    _board_task = RegisterBoardHopSink();
    return 1;
}

int CRoleHandlerBase::Stop()
{
    Util::Log::Info(kTag, L"Stop");
    return StopHelper(0, nullptr);
}

int CRoleHandlerBase::Restore()
{
    return 1;
}

void CRoleHandlerBase::UpdateParticipantName(const uint64_t&, const wchar_t*) {}

// Down: log, then the worker's operation; not ready without a worker.
#define ROLE_DOWN(name, fmt, ...)                                                                                  \
    Util::Log::Info(kTag, L"" #name fmt, ##__VA_ARGS__);                                                           \
    if (!_host_work)                                                                                                \
        return WB_E_NOT_READY;

// Returns the worker's own result, as DoCurrentThumbCapture does. The commands further down that
// end in `return 0` tell the caller only that a worker was there to take the call.
long CRoleHandlerBase::EnableSnapCapture(const int& enable)
{
    // The format has to be a plain string literal, because the macro joins it to the wide prefix
    // and the name, here into "EnableSnapCapture, enable: %d". The macro expands to several
    // statements with a return among them, so it cannot stand as the body of an unbraced `if`.
    ROLE_DOWN(EnableSnapCapture, ", enable: %d", enable)
    return _host_work->OnEnableSnapCapture(static_cast<uint32_t>(enable));
}

long CRoleHandlerBase::DoCurrentThumbCapture()
{
    ROLE_DOWN(DoCurrentThumbCapture, "")
    return _host_work->OnDoCurrentThumbCapture();
}

// Up: the hub is asked for the handler at each call, and `_handler` is not used. A null answer
// means there is nobody to tell, and the notice is dropped. The upward notices that follow work
// the same way.
void CRoleHandlerBase::OnResetType()
{
    Util::Log::Info(kTag, L"OnResetType");
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnResetOpType();
}

void CRoleHandlerBase::OnScaleScrollRange(const float& lower, const float& upper)
{
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnScaleScrollRange(lower, upper);
}

void CRoleHandlerBase::OnScaleScrollPos(const float& value)
{
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnScaleScrollPos(value);
}

void CRoleHandlerBase::OnHorzScrollRange(const float& lower, const float& upper)
{
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnHorzScrollRange(lower, upper);
}

void CRoleHandlerBase::OnHorzScrollPos(const float& value)
{
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnHorzScrollPos(value);
}

void CRoleHandlerBase::OnVertScrollRange(const float& lower, const float& upper)
{
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnVertScrollRange(lower, upper);
}

void CRoleHandlerBase::OnVertScrollPos(const float& value)
{
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnVertScrollPos(value);
}

void CRoleHandlerBase::OnNotifyWindowMessage(uint32_t msg, uint64_t wParam, int64_t lParam)
{
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnNotifyWindowMessage(msg, wParam, lParam);
}

void CRoleHandlerBase::OnErrorNotify(const long& code, const wchar_t* reason)
{
    Util::Log::Info(kTag, L"OnErrorNotify");
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnErrorNotify(code, reason);
}

void CRoleHandlerBase::OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t> frames)
{
    Util::Log::Info(kTag, L"OnAttachSnapCapture");
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnAttachSnapCapture(frames);
}

void CRoleHandlerBase::OnFocusTextFontSize(const float& size)
{
    Util::Log::Info(kTag, L"OnFocusTextFontSize, font_size: %.4f", static_cast<double>(size));
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnFocusTextFontSize(size);
}

void CRoleHandlerBase::OnMoiveAudio(std::shared_ptr<audio_frame_pool_t> frames)
{
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnMoiveAudio(frames);
}

void CRoleHandlerBase::OnMoiveBitrate(const IntermediateObjectID& ioi, const int& bitrate)
{
    Util::Log::Info(kTag, L"OnMoiveBitrate, ioi: %u_%llu, bitrate: %d", ioi.uid,
                    static_cast<unsigned long long>(ioi.seq), bitrate);
    // Remembered even when no handler is there to hear the rate, so that OnMoiveStatus can send a
    // closing rate of 0 once this item leaves states 2 and 3.
    _bitrate_ioi = ioi;
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnMoiveBitrate(ioi, bitrate);
}

// Keeps `_moive_table` in step with the reported states. A `pms` of 0 removes the item; any other
// value adds or updates it. Listeners hear of a change in existence when an item is added or
// removed, and of a change in state when a known item's type or `pms` differs; a repeated
// identical report causes neither. The table is changed before each of these calls, so a listener
// that queries back sees the new contents.
void CRoleHandlerBase::OnMoiveStatus(const wid_t& sid, const IntermediateObjectID& ioi, const MediaSubType& type,
                                     const PlayerMoiveStatus& pms, const wchar_t* url)
{
    constexpr const wchar_t* tag = L"CRoleHandlerBase::OnMoiveStatus";
    Util::Log::Info(tag, L"sid: %ls, ioi: %u_%llu, type: %d, pms: %d", FormatSid(sid).c_str(), ioi.uid,
                    static_cast<unsigned long long>(ioi.seq), static_cast<int>(type), static_cast<int>(pms));
    CMeetingHandler* up = CMeetingHub::GetMeetingHandler();
    if (pms != 0) {
        // Creates the page on its first item. The insertion below follows at once, so no empty
        // page is left behind.
        auto& page = _moive_table[sid];
        auto it = page.find(ioi);
        if (it == page.end()) {
            // The url is stored only here. Later reports update type and `pms`, and
            // ExistMoivesByUrl goes on matching the url of the first report.
            page.emplace(ioi, MoiveEntry{static_cast<int32_t>(type), static_cast<int32_t>(pms), url ? url : L""});
            if (up)
                up->OnMoiveExistChanged(sid);
        } else if (it->second.type != type || it->second.pms != pms) {
            it->second.type = type;
            it->second.pms = pms;
            if (up)
                up->OnMoiveStateChanged(sid, ioi);
        }
        // Only states 2 and 3 keep a rate alive. If the item last given a rate of 500 now reports
        // 1, listeners get a rate of 0; a report of 3 leaves the rate alone.
        if (ioi == _bitrate_ioi && pms != 2 && pms != 3) {
            // Forgetting the item makes the zero rate a single event: the next report of state 1
            // no longer matches and sends nothing.
            _bitrate_ioi = IntermediateObjectID();
            Util::Log::Info(tag, L"OnMoiveStatus, reset bitrate2 ioi: %u_%llu", ioi.uid,
                            static_cast<unsigned long long>(ioi.seq));
            if (up)
                up->OnMoiveBitrate(ioi, 0);
        }
        return;
    }
    // Nothing was tracked on this page, so a removal ends here without any notice.
    auto page = _moive_table.find(sid);
    if (page == _moive_table.end())
        return;
    page->second.erase(ioi);
    // A page without items is taken out of the table. The queries depend on this: they treat an
    // unknown page as an error or S_FALSE, and a page that is found has at least one item.
    if (page->second.empty())
        _moive_table.erase(page);
    if (ioi == _bitrate_ioi) {
        _bitrate_ioi = IntermediateObjectID();
        Util::Log::Info(tag, L"OnMoiveStatus, reset bitrate1 ioi: %u_%llu", ioi.uid,
                        static_cast<unsigned long long>(ioi.seq));
        if (up)
            up->OnMoiveBitrate(ioi, 0);
    }
    // Sent last, after the closing rate, so the removal is complete when listeners hear of it.
    if (up)
        up->OnMoiveExistChanged(sid);
}

void CRoleHandlerBase::OnAppendMusic(const wid_t& sid)
{
    Util::Log::Info(kTag, L"sid: %ls", FormatSid(sid).c_str());
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnAppendMusic(sid);
}

// The base takes these notices and does nothing with them. OnUISwitchPageEcho is among them, so
// the worker's echo for a page switch ends here without effect.
void CRoleHandlerBase::OnUISwitchPageEcho() {}
void CRoleHandlerBase::OnFtechUserName(const uint32_t&) {}
void CRoleHandlerBase::OnRetryDownBkg(const wid_t&) {}
void CRoleHandlerBase::OnNotifyMagnifier(const wid_t&, const IntermediateObjectID&, const PointOpt&, const SizeOpt&) {}
void CRoleHandlerBase::OnPageThumb(const wid_t&, std::shared_ptr<video_frame_image_t>) {}
void CRoleHandlerBase::OnAudioStart(const uint32_t&, const wchar_t*, const int&, const uint64_t&) {}
void CRoleHandlerBase::OnAudioRelease(const uint32_t&) {}
void CRoleHandlerBase::OnAudioStop(const uint32_t&) {}
void CRoleHandlerBase::OnAudioResume(const uint32_t&, const uint32_t&) {}
void CRoleHandlerBase::OnAudioVolume(const uint32_t&, const uint16_t&) {}
void CRoleHandlerBase::OnAudioSeek(const uint32_t&, const int64_t&, const uint32_t&) {}

// `count` is cleared before the lookup, so it reads 0 after a failure too. A page with no items is
// not in the table and gives E_INVALIDARG rather than a count of 0.
long CRoleHandlerBase::GetMoivesNum(const wid_t& sid, uint16_t& count)
{
    count = 0;
    auto page = _moive_table.find(sid);
    if (page == _moive_table.end())
        return E_INVALIDARG;
    count = static_cast<uint16_t>(page->second.size());
    return 0;
}

long CRoleHandlerBase::GetMoivesType(const wid_t& sid, const IntermediateObjectID& ioi, MediaSubType& type)
{
    type = static_cast<MediaSubType>(0);
    auto page = _moive_table.find(sid);
    if (page == _moive_table.end())
        return E_INVALIDARG;
    // A zero id asks about the whole page and yields the numerically largest type on it: items of
    // types 1 and 2 give 2.
    if (ioi.IsZero()) {
        int32_t largest = 0;
        for (const auto& entry : page->second)
            largest = std::max(largest, entry.second.type);
        type = static_cast<MediaSubType>(largest);
        return 0;
    }
    auto it = page->second.find(ioi);
    if (it == page->second.end())
        return E_INVALIDARG;
    type = static_cast<MediaSubType>(it->second.type);
    return 0;
}

long CRoleHandlerBase::GetMoivesState(const wid_t& sid, const IntermediateObjectID& ioi, PlayerMoiveStatus& pms)
{
    pms = static_cast<PlayerMoiveStatus>(0);
    auto page = _moive_table.find(sid);
    if (page == _moive_table.end())
        return E_INVALIDARG;
    // The same whole-page question for states: items in states 1, 3 and 2 give 3. It is a plain
    // numeric maximum, so the numbering of the states decides which one stands for the page.
    if (ioi.IsZero()) {
        int32_t largest = 0;
        for (const auto& entry : page->second)
            largest = std::max(largest, entry.second.pms);
        pms = static_cast<PlayerMoiveStatus>(largest);
        return 0;
    }
    auto it = page->second.find(ioi);
    if (it == page->second.end())
        return E_INVALIDARG;
    pms = static_cast<PlayerMoiveStatus>(it->second.pms);
    return 0;
}

// An untracked page gives S_FALSE, which is a success code, where the other queries give
// E_INVALIDARG. Callers therefore have to read `exist` and not just test for failure.
long CRoleHandlerBase::ExistMoivesByUrl(const wid_t& sid, const wchar_t* url, int& exist)
{
    exist = 0;
    auto page = _moive_table.find(sid);
    if (page == _moive_table.end())
        return S_FALSE;
    for (const auto& entry : page->second) {
        if (SameNoCase(entry.second.url, url)) {
            exist = 1;
            break;
        }
    }
    return 0;
}

// Having no worker counts as success, since there is no activity to stop; the commands built on
// ROLE_DOWN return WB_E_NOT_READY instead.
long CRoleHandlerBase::StopActivity()
{
    if (!_host_work)
        return 0;
    _host_work->OnStopActivity();
    return 0;
}

int CRoleHandlerBase::IsDataSending()
{
    return 0;
}

long CRoleHandlerBase::SetParentWnd(const HWND& parent)
{
    ROLE_DOWN(SetParentWnd, ", hWnd: %p", static_cast<void*>(parent))
    _host_work->OnSetParentWnd(parent);
    return 0;
}

long CRoleHandlerBase::MinimizeWnd(const int& is_minimize_wnd)
{
    ROLE_DOWN(MinimizeWnd, ", is_minimize_wnd: %d", is_minimize_wnd)
    _host_work->OnSetMinimizeWnd(static_cast<uint32_t>(is_minimize_wnd));
    return 0;
}

// Only the rectangle is logged; the two window flags go to the worker without a trace in the log.
long CRoleHandlerBase::SetWinRect(const RECT& rect, const int& bZorder, const int& isTopMost)
{
    ROLE_DOWN(SetWinRect, ", rect: {%d, %d, %d, %d}", rect.left, rect.top, rect.right, rect.bottom)
    _host_work->OnMoveWin(rect, bZorder, isTopMost);
    return 0;
}

// The page is checked before the worker, so with neither present the caller gets E_UNEXPECTED and
// no log line. AddMoive and AddText keep the same order.
long CRoleHandlerBase::AddImage(const wchar_t* url, const wchar_t* local_path)
{
    if (_current_sid.IsZero())
        return E_UNEXPECTED;
    ROLE_DOWN(AddImage, "")
    _host_work->OnAddImage(url, local_path);
    return 0;
}

long CRoleHandlerBase::AddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* name,
                                const MediaSubType& type, const int64_t& duration)
{
    if (_current_sid.IsZero())
        return E_UNEXPECTED;
    ROLE_DOWN(AddMoive, ", type: %d", static_cast<int>(type))
    _host_work->OnAddMoive(url, cover, name, type, duration);
    return 0;
}

long CRoleHandlerBase::AddText(const wchar_t* text, const POINT& point)
{
    if (_current_sid.IsZero())
        return E_UNEXPECTED;
    ROLE_DOWN(AddText, "")
    _host_work->OnAddText(text, point);
    return 0;
}

long CRoleHandlerBase::NotifyTopWindowMessage(HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam)
{
    ROLE_DOWN(NotifyTopWindowMessage, ", msg: %u", msg)
    _host_work->OnNotifyTopWindowMessage(hwnd, msg, wParam, lParam);
    return 0;
}

long CRoleHandlerBase::SetOpType(const WhiteBoardOpType& type)
{
    ROLE_DOWN(SetOpType, ", type: %d", static_cast<int>(type))
    _host_work->OnSetOpType(static_cast<uint32_t>(type));
    return 0;
}

long CRoleHandlerBase::SetLineColor(const uint32_t& color)
{
    ROLE_DOWN(SetLineColor, ", color: 0x%x", color)
    _host_work->OnSetLineColor(color);
    return 0;
}

long CRoleHandlerBase::SetLineWidth(const uint16_t& width)
{
    ROLE_DOWN(SetLineWidth, ", width: %u", static_cast<unsigned>(width))
    _host_work->OnSetLineWidth(width);
    return 0;
}

long CRoleHandlerBase::SetMarkerColor(const uint32_t& color)
{
    ROLE_DOWN(SetMarkerColor, ", color: 0x%x", color)
    _host_work->OnSetMarkerColor(color);
    return 0;
}

long CRoleHandlerBase::SetMarkerWidth(const uint16_t& width)
{
    ROLE_DOWN(SetMarkerWidth, ", width: %u", static_cast<unsigned>(width))
    _host_work->OnSetMarkerWidth(width);
    return 0;
}

long CRoleHandlerBase::SetDiagramWidth(const uint16_t& width)
{
    ROLE_DOWN(SetDiagramWidth, ", width: %u", static_cast<unsigned>(width))
    _host_work->OnSetDragramWidth(width);
    return 0;
}

long CRoleHandlerBase::SetEraserColor(const uint32_t& color)
{
    ROLE_DOWN(SetEraserColor, ", color: 0x%x", color)
    _host_work->OnSetEraserColor(color);
    return 0;
}

long CRoleHandlerBase::SetTextSize(const uint16_t& size)
{
    ROLE_DOWN(SetTextSize, ", size: %u", static_cast<unsigned>(size))
    _host_work->OnSetTextSize(size);
    return 0;
}

long CRoleHandlerBase::SetTextColor(const uint32_t& color)
{
    ROLE_DOWN(SetTextColor, ", color: 0x%x", color)
    _host_work->OnSetTextColor(color);
    return 0;
}

long CRoleHandlerBase::SetCursorAttr(const wchar_t* path, const int& x_offset, const int& y_offset)
{
    ROLE_DOWN(SetCursorAttr, ", x: %d, y: %d", x_offset, y_offset)
    _host_work->OnSetCursorAttr(path, x_offset, y_offset);
    return 0;
}

// Written out instead of using ROLE_DOWN so that the page is logged before either check, which
// leaves a trace of refused calls as well. The worker is given the page explicitly, unlike in the
// Add calls.
long CRoleHandlerBase::ClearContent(int clear_type)
{
    Util::Log::Info(kTag, L"current sketchpad_id: %llu_%u", static_cast<unsigned long long>(_current_sid.board),
                    _current_sid.page);
    if (_current_sid.IsZero())
        return E_UNEXPECTED;
    if (!_host_work)
        return WB_E_NOT_READY;
    _host_work->OnClearContent(_current_sid, clear_type);
    return 0;
}

long CRoleHandlerBase::SetScaleScrollPos(const float& value, const int& is_manual)
{
    ROLE_DOWN(SetScaleScrollPos, ", value: %f", static_cast<double>(value))
    _host_work->OnSetScaleScrollPos(value, static_cast<uint32_t>(is_manual));
    return 0;
}

long CRoleHandlerBase::SetHorzScrollPos(const float& value, const int& is_manual)
{
    ROLE_DOWN(SetHorzScrollPos, ", value: %f", static_cast<double>(value))
    _host_work->OnSetHorzScrollPos(value, static_cast<uint32_t>(is_manual));
    return 0;
}

long CRoleHandlerBase::SetVertScrollPos(const float& value, const int& is_manual)
{
    ROLE_DOWN(SetVertScrollPos, ", value: %f", static_cast<double>(value))
    _host_work->OnSetVertScrollPos(value, static_cast<uint32_t>(is_manual));
    return 0;
}

// The return value says only that the request reached the worker; no scroll values come back
// through it.
long CRoleHandlerBase::AsyncGetScaleScrollMeta()
{
    ROLE_DOWN(AsyncGetScaleScrollMeta, "")
    _host_work->NotifyScaleScrollMeta();
    return 0;
}

// Despite the name, the result is a status and not a size. A size travels upward through
// OnFocusTextFontSize.
long CRoleHandlerBase::GetFocusTextFontSize()
{
    ROLE_DOWN(GetFocusTextFontSize, "")
    _host_work->OnGetFocusTextFontSize();
    return 0;
}

long CRoleHandlerBase::SetMusicLimitCountPerPage(const uint64_t& count)
{
    ROLE_DOWN(SetMusicLimitCountPerPage, ", count: %llu", static_cast<unsigned long long>(count))
    _host_work->OnSetMusicLimit(count);
    return 0;
}

long CRoleHandlerBase::EnableTrtcMusicMode(const int& enable)
{
    ROLE_DOWN(EnableTrtcMusicMode, ", enable: %d", enable)
    _host_work->OnEnableTrtcMusicMode(enable);
    return 0;
}

long CRoleHandlerBase::EnableLayerWindow(const int& enable)
{
    ROLE_DOWN(EnableLayerWindow, ", enable: %d", enable)
    _host_work->OnEnableLayerWindow(static_cast<uint32_t>(enable));
    return 0;
}

#undef ROLE_DOWN

void CRoleHandlerBase::OnDeleteDownloadFile(const wid_t&, const uint64_t&, const int&, const wchar_t*) {}

// Records local edits in the cache, leaving out what its filter removes. Without a cache the edits
// are dropped and no flags are sent.
void CRoleHandlerBase::AppendLocalActions(const wid_t& sid, const IntermediateActionList& actions)
{
    if (!_cache)
        return;
    // The filter edits its list in place and `actions` is const, so it works on a copy.
    IntermediateActionList kept = actions;
    _cache->FilterDeletedActions(sid, kept);
    _cache->Append(sid, kept);
    // Follows the append because the flags are read back from the cache and have to reflect the
    // new actions.
    UpdateActionCmdAvailable(sid);
}

// A worker may exist while it has no table, so both are tested before the flush.
void CRoleHandlerBase::FlushBoardEdits()
{
    if (_host_work && _host_work->GetTable())
        _host_work->GetTable()->FlushActions();
}

void CRoleHandlerBase::SendPageGetRequest() {}
void CRoleHandlerBase::StartVertorGetTimer(int, int) {}

// Ends work for a plain stop and for a failure; the sign of `hr` decides which. Either way the
// worker is put into state 1 and kept, and the result is 1, so the return value does not tell the
// two apart.
int CRoleHandlerBase::StopHelper(const long& hr, const wchar_t* reason)
{
    Util::Log::Info(kTag, L"StopHelper, hr: 0x%x", static_cast<unsigned>(hr));
    if (_host_work)
        _host_work->OnState(1);
    // Zero and positive codes stop here: 0 and S_FALSE leave the cache as it is and report
    // nothing.
    if (hr >= 0)
        return 1;
    // After a failure every cached page is marked before the error goes up, so a handler that
    // reacts at once finds the marks already set.
    if (_cache)
        _cache->MarkAllPagesDirty();
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnErrorNotify(hr, reason);
    return 1;
}

// Rebuilds one page on the board from the cache: first the page with its background, then its
// objects. A missing cache, missing meta or missing snapshot goes through StopHelper and returns
// 0. A missing worker is no failure; the cache is still read and the result is 1.
int CRoleHandlerBase::DoRreshUI(const wid_t& sid)
{
    constexpr const wchar_t* tag = L"CRoleHandlerBase::DoRreshUI";
    Util::Log::Info(tag, L"sketchpad_id: %ls", FormatSid(sid).c_str());
    sketchpad_meta meta;
    if (!_cache || !_cache->GetMeta(sid, meta)) {
        StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        return 0;
    }
    std::wstring material;
    std::wstring thumb;
    // With `tpl` at 0 there is no material file, and the worker gets two empty strings, not null
    // pointers.
    if (meta.tpl != 0) {
        material = Util::Path::GetMaterialFilePath(meta.tpl, sid.page);
        thumb = Util::Path::GetWhiteBoardThumbPath(sid.board, static_cast<int>(sid.page)).GetString();
    }
    // The page goes in before its objects, so OnRefresh finds the page it is to fill. If the
    // snapshot then fails, the page has been added but not refreshed.
    if (_host_work)
        _host_work->OnAddPage(sid, material.c_str(), thumb.c_str(), meta.mft, meta.clip_width, meta.clip_height,
                              static_cast<uint32_t>(meta.image_mode));
    IntermediateObjectList objects;
    if (!_cache->GetOverlyingSnap(sid, objects)) {
        StopHelper(WB_E_SNAPSHOT_FAILED, nullptr);
        return 0;
    }
    Util::Log::Info(tag, L"snap.size: %u", static_cast<unsigned>(objects.size()));
    if (_host_work)
        _host_work->OnRefresh(sid, objects);
    return 1;
}

// Without a cache the flags are 0 and are still sent, so the receiver does not keep showing
// commands from earlier flags.
void CRoleHandlerBase::UpdateActionCmdAvailable(const wid_t& sid)
{
    const uint32_t flags = _cache ? _cache->GetActionCmdFlags(sid) : 0;
    Util::Log::Info(L"CRoleHandlerBase::UpdateActionCmdAvailable", L"sid: %ls, flags: 0x%x", FormatSid(sid).c_str(),
                    flags);
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnActionCmdAvailable(flags);
}

void CRoleHandlerBase::OnPageSwitched(uint64_t board_no, uint32_t page_no)
{
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnPageSwitched(board_no, page_no);
}

// The two halves are independent: either is written when its source exists, and both are given the
// same path.
void CRoleHandlerBase::DumpHelper(const wchar_t* env_text, const wchar_t* path)
{
    if (_cache)
        _cache->DumpCache(env_text, path);
    if (_host_work)
        _host_work->OnDumpUI(path);
}

// Returns 1 when the worker took the event and 0 when there is none. It calls the worker directly,
// so it belongs on the board thread, where the signal slots below bring it.
int CRoleHandlerBase::OnAudioEffectError(const int& id, const int& code)
{
    if (!_host_work)
        return 0;
    _host_work->OnAudioEffectError(static_cast<uint32_t>(id), code);
    return 1;
}

int CRoleHandlerBase::OnAudioEffectDuration(const int& id, const int64_t& duration)
{
    if (!_host_work)
        return 0;
    _host_work->OnAudioEffectDuration(static_cast<uint32_t>(id), duration);
    return 1;
}

int CRoleHandlerBase::OnAudioEffectProgress(const int& id, const int64_t& position, const uint32_t& sequence)
{
    if (!_host_work)
        return 0;
    _host_work->OnAudioEffectProgress(static_cast<uint32_t>(id), position, static_cast<int>(sequence));
    return 1;
}

// True means that the work was queued, not that it has run: it is still skipped if the handler is
// gone by then. False means that Start has recorded no task or that the post failed.
bool CRoleHandlerBase::RunOnBoardThread(std::function<void()> fn)
{
    // Read once, so the test and the post use the same id.
    const uint64_t task = _board_task;
    if (!task)
        return false;
    return ThreadPoolV4::PostMsg(task, kBoardHopCmd, std::make_shared<BoardHop>(GetPrivCookie(), std::move(fn))) ==
           ThreadPoolV4::TaskErrorSuccess;
}

// The arguments are references that need only last as long as the signal, while the closure runs
// later on another thread, so they are captured by value. A refused post is ignored and the event
// is lost. The two slots below do the same.
void CRoleHandlerBase::AudioEffectErrorSignalled(const int& id, const int& code)
{
    RunOnBoardThread([this, id, code] { OnAudioEffectError(id, code); });
}

void CRoleHandlerBase::AudioEffectDurationSignalled(const int& id, const int64_t& duration)
{
    RunOnBoardThread([this, id, duration] { OnAudioEffectDuration(id, duration); });
}

void CRoleHandlerBase::AudioEffectProgressSignalled(const int& id, const int64_t& position, const unsigned& sequence)
{
    RunOnBoardThread([this, id, position, sequence] { OnAudioEffectProgress(id, position, sequence); });
}
