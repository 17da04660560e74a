#include "sketchpad/sketchpadhostwork.h"

#include "roles/rolehandlerbase.h"
#include "sketchpad/threadcontext.h"

#include <Common/log.h>
#include <platform/com_types.h>

namespace {

constexpr const wchar_t* kTag = L"CSketchpadHostWork";

const wchar_t* Text(const wchar_t* s)
{
    return s ? s : L"";
}

} // namespace

CSketchpadHostWork::CSketchpadHostWork(CRoleHandlerBase* role) : _role(role)
{
    SetCurHostWork(this);
}

CSketchpadHostWork::~CSketchpadHostWork()
{
    Util::Log::Info(L"CSketchpadHostWork::OnWorkExit", L"exit");
    if (GetCurHostWork() == this)
        SetCurHostWork(nullptr);
}

void CSketchpadHostWork::OnState(const uint32_t& state)
{
    Util::Log::Info(L"CSketchpadHostWork::OnState", L"state: %d", static_cast<int>(state));
    _state = state;
}

void CSketchpadHostWork::OnSetParentWnd(const HWND& parent)
{
    Util::Log::Info(kTag, L"OnSetParentWnd: hWnd=%p", static_cast<void*>(parent));
    _top_window = parent;
}

void CSketchpadHostWork::OnSetMinimizeWnd(const uint32_t& is_minimize_wnd)
{
    Util::Log::Info(kTag, L"OnSetMinimizeWnd: is_minimize_wnd=%d", static_cast<int>(is_minimize_wnd));
}

void CSketchpadHostWork::OnMoveWin(const RECT& rect, const int& bZorder, const int& isTopMost)
{
    Util::Log::Info(kTag, L"OnMoveWin: rect={%d, %d, %d, %d}, bZorder=%d, isTopMost=%d", rect.left, rect.top,
                    rect.right, rect.bottom, bZorder, isTopMost);
}

void CSketchpadHostWork::OnEnableLayerWindow(const uint32_t& enable)
{
    Util::Log::Info(kTag, L"OnEnableLayerWindow: enable=%d", static_cast<int>(enable));
}

void CSketchpadHostWork::OnNotifyTopWindowMessage(HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam)
{
    Util::Log::Info(kTag, L"OnNotifyTopWindowMessage, hWnd=%p, uMsg=%u, wParam=%u, lparam=%u, is_enable: %d",
                    static_cast<void*>(hwnd), msg, static_cast<unsigned>(wParam), static_cast<unsigned>(lParam),
                    _state == 2 ? 1 : 0);
}

void CSketchpadHostWork::OnAddImage(const wchar_t* url, const wchar_t* local_path)
{
    Util::Log::Info(kTag, L"OnAddImage, url: %ls, local_path: %ls, is_enable: %d", Text(url), Text(local_path),
                    _state == 2 ? 1 : 0);
}

void CSketchpadHostWork::OnAddText(const wchar_t* text, const POINT&)
{
    Util::Log::Info(kTag, L"OnAddText, text: %ls, is_enable: %d", Text(text), _state == 2 ? 1 : 0);
}

void CSketchpadHostWork::OnAddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* title, const int32_t&,
                                    const int64_t&)
{
    Util::Log::Info(kTag, L"OnAddMoive, url: %ls, cover: %ls, title: %ls, is_enable: %d", Text(url), Text(cover),
                    Text(title), _state == 2 ? 1 : 0);
}

void CSketchpadHostWork::OnSetOpType(const uint32_t& type)
{
    Util::Log::Info(kTag, L"OnSetOpType, type: %d", static_cast<int>(type));
}

void CSketchpadHostWork::OnSetLineColor(const uint32_t& color)
{
    Util::Log::Info(kTag, L"OnSetLineColor, color: 0x%x", color);
}

void CSketchpadHostWork::OnSetLineWidth(const uint16_t& width)
{
    Util::Log::Info(kTag, L"OnSetLineWidth, width: %u", static_cast<unsigned>(width));
}

void CSketchpadHostWork::OnSetMarkerColor(const uint32_t& color)
{
    Util::Log::Info(L"CSketchpadHostWork::OnSetMarkerColor", L"color: 0x%x", color);
}

void CSketchpadHostWork::OnSetMarkerWidth(const uint16_t& width)
{
    Util::Log::Info(kTag, L"OnSetMarkerWidth, width: %u", static_cast<unsigned>(width));
}

void CSketchpadHostWork::OnSetDragramWidth(const uint16_t& width)
{
    Util::Log::Info(kTag, L"OnSetDragramWidth, width: %u", static_cast<unsigned>(width));
}

void CSketchpadHostWork::OnSetEraserColor(const uint32_t& color)
{
    Util::Log::Info(kTag, L"OnSetEraserColor, color: 0x%x", color);
}

void CSketchpadHostWork::OnSetTextSize(const uint16_t& size)
{
    Util::Log::Info(kTag, L"OnSetTextSize, size: %u", static_cast<unsigned>(size));
}

void CSketchpadHostWork::OnSetTextColor(const uint32_t& color)
{
    Util::Log::Info(kTag, L"OnSetTextColor, color: 0x%x", color);
}

void CSketchpadHostWork::OnSetCursorAttr(const wchar_t* path, const int&, const int&)
{
    Util::Log::Info(kTag, L"OnSetCursorAttr, local_path: %ls", Text(path));
}

void CSketchpadHostWork::OnAddPage(const wid_t& sid, const wchar_t* local_path, const wchar_t* thumb_local_path,
                                   const uint32_t& mft, const float& clip_width, const float& clip_height,
                                   const uint32_t&)
{
    Util::Log::Info(L"CSketchpadHostWork::OnAddPage",
                    L"sid: %llu_%u, local_path: %ls, thumb_local_path: %ls, mft: %d, clip_width=%f, clip_height=%f",
                    static_cast<unsigned long long>(sid.board), sid.page, Text(local_path), Text(thumb_local_path),
                    static_cast<int>(mft), static_cast<double>(clip_width), static_cast<double>(clip_height));
}

void CSketchpadHostWork::OnRefresh(const wid_t& sid, const IntermediateObjectList& objects)
{
    Util::Log::Info(L"CSketchpadHostWork::OnRefresh", L"sid: %llu_%u, objects: %u",
                    static_cast<unsigned long long>(sid.board), sid.page, static_cast<unsigned>(objects.size()));
}

void CSketchpadHostWork::OnClearContent(const wid_t& sid, const int& clear_type)
{
    Util::Log::Info(L"CSketchpadHostWork::OnClearContent", L"sid: %llu_%u, clear_type: %d",
                    static_cast<unsigned long long>(sid.board), sid.page, clear_type);
}

void CSketchpadHostWork::OnSetScaleScrollPos(const float& value, const uint32_t&)
{
    Util::Log::Info(kTag, L"OnSetScaleScrollPos, value: %f", static_cast<double>(value));
}

void CSketchpadHostWork::OnSetHorzScrollPos(const float& value, const uint32_t&)
{
    Util::Log::Info(kTag, L"OnSetHorzScrollPos, value: %f", static_cast<double>(value));
}

void CSketchpadHostWork::OnSetVertScrollPos(const float& value, const uint32_t&)
{
    Util::Log::Info(kTag, L"OnSetVertScrollPos, value: %f", static_cast<double>(value));
}

void CSketchpadHostWork::OnGetFocusTextFontSize()
{
    // No input entry, so no focused text box: its size reads 0.
    if (_role)
        _role->OnFocusTextFontSize(0.0f);
}

void CSketchpadHostWork::OnSetMusicLimit(const uint64_t& limit)
{
    SetCurMusicLimit(limit);
}

void CSketchpadHostWork::OnEnableTrtcMusicMode(const int& enable)
{
    SetTrtcMusicMode(enable);
}

void CSketchpadHostWork::OnStopActivity()
{
    Util::Log::Info(kTag, L"OnStopActivity");
}

void CSketchpadHostWork::OnDumpUI(const wchar_t* path)
{
    Util::Log::Info(kTag, L"OnDumpUI, path: %ls", Text(path));
}

long CSketchpadHostWork::OnEnableSnapCapture(const uint32_t& enable)
{
    Util::Log::Warn(kTag, L"OnEnableSnapCapture: %d, snap capture is not available", static_cast<int>(enable));
    return static_cast<long>(E_NOTIMPL);
}

long CSketchpadHostWork::OnDoCurrentThumbCapture()
{
    Util::Log::Warn(kTag, L"OnDoCurrentThumbCapture: thumbnail capture is not available");
    return static_cast<long>(E_NOTIMPL);
}

void CSketchpadHostWork::OnAudioEffectError(const uint32_t& id, const int& code)
{
    if (IMediaPlayerAudio* player = FindPlayerAudio(id))
        player->OnAudioEffectError(code);
}

void CSketchpadHostWork::OnAudioEffectDuration(const uint32_t& id, const int64_t& duration)
{
    if (IMediaPlayerAudio* player = FindPlayerAudio(id))
        player->OnAudioEffectDuration(duration);
}

void CSketchpadHostWork::OnAudioEffectProgress(const uint32_t& id, const int64_t& position, const int& seek_seq)
{
    if (IMediaPlayerAudio* player = FindPlayerAudio(id))
        player->OnAudioEffectProgress(position, static_cast<uint32_t>(seek_seq));
}

void CSketchpadHostWork::NotifyWindowMessage(uint32_t msg, uint64_t wParam, int64_t lParam)
{
    if (_role)
        _role->OnNotifyWindowMessage(msg, wParam, lParam);
}

void CSketchpadHostWork::RetryDownBkg(const wid_t& sid)
{
    if (_role)
        _role->OnRetryDownBkg(sid);
}

void CSketchpadHostWork::NotifyError(const long& code, const wchar_t* reason)
{
    if (_role)
        _role->OnErrorNotify(code, reason);
}

void CSketchpadHostWork::NotifyNotSupportGraph()
{
    Util::Log::Info(kTag, L"EvtNotSupportGraph");
    NotifyError(WB_E_GRAPH_UNSUPPORTED, L"");
}

void CSketchpadHostWork::NotifyMoiveAudio(std::shared_ptr<audio_frame_pool_t> frames)
{
    if (_role)
        _role->OnMoiveAudio(std::move(frames));
}

void CSketchpadHostWork::NotifyMoiveBitrate(const IntermediateObjectID& ioi, const int& bitrate)
{
    if (_role)
        _role->OnMoiveBitrate(ioi, bitrate);
}

void CSketchpadHostWork::NotifyMoiveStatus(const wid_t& sid, const IntermediateObjectID& ioi, const MediaSubType& type,
                                           const PlayerMoiveStatus& pms, const wchar_t* url)
{
    if (_role)
        _role->OnMoiveStatus(sid, ioi, type, pms, url);
}

void CSketchpadHostWork::NotifyAppendMusic(const wid_t& sid)
{
    if (_role)
        _role->OnAppendMusic(sid);
}

void CSketchpadHostWork::NotifyAudioStart(const uint32_t& id, const wchar_t* url, const int& start_flag,
                                          const uint64_t& seek_seq)
{
    if (_role)
        _role->OnAudioStart(id, url, start_flag, seek_seq);
}

void CSketchpadHostWork::NotifyAudioRelease(const uint32_t& id)
{
    if (_role)
        _role->OnAudioRelease(id);
}

void CSketchpadHostWork::NotifyAudioStop(const uint32_t& id)
{
    if (_role)
        _role->OnAudioStop(id);
}

void CSketchpadHostWork::NotifyAudioResume(const uint32_t& id, const uint32_t& seek_seq)
{
    if (_role)
        _role->OnAudioResume(id, seek_seq);
}

void CSketchpadHostWork::NotifyAudioVolume(const uint32_t& id, const uint16_t& volume)
{
    if (_role)
        _role->OnAudioVolume(id, volume);
}

void CSketchpadHostWork::NotifyAudioSeek(const uint32_t& id, const int64_t& position, const uint32_t& seek_seq)
{
    if (_role)
        _role->OnAudioSeek(id, position, seek_seq);
}

void CSketchpadHostWork::PostSwitchPageEcho()
{
    Util::Log::Info(L"CSketchpadHostWork::PostSwitchPageEcho", L"PostSwitchPageEcho");
    if (_role)
        _role->OnUISwitchPageEcho();
}

void CSketchpadHostWork::AppendLocalActions(const wid_t& sid, const IntermediateActionList& actions)
{
    if (_role)
        _role->AppendLocalActions(sid, actions);
}

void CSketchpadHostWork::RequestUserName(uint32_t uid)
{
    if (_role)
        _role->OnFtechUserName(uid);
}

void CSketchpadHostWork::NotifyScaleScrollMeta()
{
    // Reported from the drawing context's view, which this board has not yet.
}

void CSketchpadHostWork::NotifyMagnifier()
{
    // The visible area comes from the drawing context, which this board has not yet.
}

void CSketchpadHostWork::NotifyPageCleared(const uint32_t& op_uid, const int32_t& clear_type)
{
    // The clear notice is shown by the host window, which this board has not yet.
    Util::Log::Info(kTag, L"NotifyPageCleared, op_uid: %u, clear_type: %d, no host window for the notice", op_uid,
                    clear_type);
}
