/*
 * Takes the host program's calls and passes them on, either to the CMeetingImpl the hub owns or
 * through it to the role handler, which may be absent while the implementation exists. When the
 * target is missing a call does nothing but give a fixed answer: 0, 1, false, null or
 * WB_E_NOT_READY, depending on the method. Class-wide state sits beside this: the registered hub,
 * the class-wide handler and the board settings. The build's flags decide whether notifications go
 * through the registered hub or straight to that handler, and whether the settings are kept per
 * thread.
 */
#include <Inkwell/meetinghub.h>

#include "engine/enginebuild.h"
#include "engine/meetingimpl.h"
#include "roles/roleregistry.h"
#include "graphics/graphcontext.h"
#include "roles/rolehandlerbase.h"
#include "sketchpad/threadcontext.h"

#include <Common/framepool.h>

#include <Common/log.h>
#include <Common/wformat.h>

#include <chrono>
#include <cstdarg>
#include <mutex>

CMeetingHandler* CMeetingHub::_call_back = nullptr;
CMeetingHub* CMeetingHub::_registered = nullptr;

namespace {

// The hub's settings: one copy per board thread where the build says so,
// else one for the process.
_WhiteboardSettings_& Settings()
{
    if (inkwell::ThisEngineBuild().settingsPerBoardThread) {
        // Each thread starts with its own default-constructed copy, so settings stored on one
        // thread are not seen on another; they have to be set on the board thread that reads them.
        thread_local _WhiteboardSettings_ per_thread;
        return per_thread;
    }
    static _WhiteboardSettings_ shared;
    return shared;
}

} // namespace

CMeetingHandler::~CMeetingHandler() = default;

CMeetingHub* CMeetingHub::Instance()
{
    // Null until a hub registers, and again once the registered hub is gone, so callers have to
    // test it.
    return _registered;
}

CMeetingHandler* CMeetingHub::GetMeetingHandler()
{
    // Where the engine reports through its hub, notifications raised inside
    // it go through the implementation's notify interface to the hub, which
    // may have been told to drop them.
    if (inkwell::ThisEngineBuild().notifiesThroughHub)
        return _registered && _registered->_impl ? _registered->_impl->Notifier() : nullptr;
    // This way needs no registered hub: the handler is returned even before one exists.
    return _call_back;
}

void CMeetingHub::SetMeetingHandler(CMeetingHandler* handler)
{
    // Where the engine notifies through its hub this pointer is stored as well, but
    // GetMeetingHandler does not read it there.
    _call_back = handler;
}

_WhiteboardSettings_ CMeetingHub::GetWhiteboardSettings()
{
    // The caller gets a copy; changing it has no effect until it is handed back to
    // SetWhiteboardSettings.
    return Settings();
}

void CMeetingHub::SetWhiteboardSettings(const _WhiteboardSettings_& settings)
{
    // The settings are stored first and unconditionally, so they are kept even when no hub is
    // registered or the region below stays as it is.
    Settings() = settings;
    // A viewer's layer window follows the share rectangle; an initiator's
    // keeps its place. The older record has no share rectangle.
    RECT share{0, 0, 0, 0};
    // ShareRectOf stands last because it fills the rectangle. In the older build it answers false,
    // which keeps the zero rectangle from reaching SetAnnotateRgn.
    if (_registered && _registered->_impl && settings.bIsLayer && !settings.bIsInitiator &&
        inkwell::ShareRectOf(settings, share))
        _registered->_impl->SetAnnotateRgn(share);
}

IntermediateObjectID CMeetingHub::GetAutoIncrID()
{
    return GetAutoObjectID();
}

void CMeetingHub::RegisterHub(CMeetingHub* hub)
{
    // The last hub registered wins, and the one before it is not remembered.
    _registered = hub;
}

void CMeetingHub::UnregisterHub(CMeetingHub* hub)
{
    // Only the registered hub may clear the pointer. If hub A is made and then hub B, destroying A
    // leaves B registered; destroying B first leaves null, although A still lives.
    if (_registered == hub)
        _registered = nullptr;
}

void LogElapsedInfo(const wchar_t* tag, const wchar_t* format, ...)
{
    // The base is taken on the first call and shared by all tags, so the times count from the
    // first logged line, not from the program's start. The steady clock keeps them from jumping
    // when the system time is changed.
    static const auto base = std::chrono::steady_clock::now();
    va_list args;
    va_start(args, format);
    const std::wstring message = Util::Format::VFormatW(format, args);
    va_end(args);
    const long long elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - base).count();
    // The finished message goes in as an argument, not as the format, so a percent sign in it is
    // not expanded a second time.
    Util::Log::Info(tag, L"(%lld)%s", elapsed, message.c_str());
}

AxisWidthValue MakeAxisWidthValue(int value)
{
    return AxisWidthValue(static_cast<float>(value), GetAxisWidth());
}

CMeetingHub::CMeetingHub(const HWND& parent, const std::wstring& room_code, CMeetingHandler* handler)
{
    _pull_data_finished = false;
    _handler = handler;
    // The newer engine's reports go to the class-wide handler.
    if (!inkwell::ThisEngineBuild().notifiesThroughHub)
        _call_back = handler;
    // The implementation is made after the class-wide handler is set, so in the newer build
    // notifications raised during its construction already find that handler. The hub itself
    // registers only afterwards: until then Instance() still gives the former hub or null.
    _impl = new CMeetingImpl(parent, room_code, handler, BoardRoles(), this);
    RegisterHub(this);
}

CMeetingHub::~CMeetingHub()
{
    // This runs even when the caller has already stopped the hub, so the implementation's Stop has
    // to bear being called twice.
    Stop();
    delete _impl;
    // Cleared before the hub is unregistered, so a call that still arrives through Instance() in
    // between takes the fallback answer instead of using the deleted object.
    _impl = nullptr;
    UnregisterHub(this);
}

namespace {

// The role handler's answer, or not ready while there is none.
template <typename Call>
long PassToRole(CMeetingImpl* impl, Call call)
{
    if (!impl || !impl->GetRoleHandler())
        return WB_E_NOT_READY;
    // The call runs before this returns, which is why the lambdas below may capture their
    // parameters by reference. One kept for later would refer to arguments that are gone.
    return call(*impl->GetRoleHandler());
}

// The same, for operations that answer 1 while there is no role handler.
template <typename Call>
long PassToRoleOr1(CMeetingImpl* impl, Call call)
{
    if (!impl || !impl->GetRoleHandler())
        return 1;
    return call(*impl->GetRoleHandler());
}

} // namespace

int CMeetingHub::SetPresenter(const unsigned long long& presenter_id, const _WhiteboardSettings_& settings)
{
    // The settings go in before the presenter changes, so the implementation already finds the new
    // ones when it handles the change.
    SetWhiteboardSettings(settings);
    return _impl ? _impl->SetPresenter(presenter_id) : 0;
}

void CMeetingHub::SetStartBoardIdAndPageNo(int board_id, int page_no)
{
    if (_impl)
        _impl->SetStartBoardIdAndPageNo(board_id, page_no);
}

int CMeetingHub::SetPresenter(const unsigned long long& presenter_id)
{
    return _impl ? _impl->SetPresenter(presenter_id) : 0;
}

void CMeetingHub::UpdateParticipantName(const unsigned long long& uid, const wchar_t* name)
{
    if (_impl)
        _impl->UpdateParticipantName(uid, name);
}

int CMeetingHub::Start(const SketchpadQualityType& sqt, HWND& out)
{
    // Cleared first, so a start that never reaches the implementation does not leave an old window
    // handle with the caller.
    out = nullptr;
    return _impl ? _impl->Start(sqt, out) : 0;
}

int CMeetingHub::Stop()
{
    // Without an implementation there is nothing to stop and the answer is 1, whereas Start
    // answers 0 in the same case.
    return _impl ? _impl->Stop() : 1;
}

int CMeetingHub::Restore()
{
    return _impl ? _impl->Restore() : 1;
}

void CMeetingHub::DumpCache(const wchar_t* path)
{
    if (_impl)
        _impl->DumpCache(path);
}

long CMeetingHub::SetParentWnd(const HWND& parent)
{
    return _impl ? _impl->SetParentWnd(parent) : 1;
}

long CMeetingHub::SetWinRect(const RECT& rect, const int& bZorder, const int& isTopMost)
{
    return _impl ? _impl->SetWinRect(rect, bZorder, isTopMost) : 1;
}

long CMeetingHub::MinimizeWnd(const int& minimised)
{
    return _impl ? _impl->MinimizeWnd(minimised) : 1;
}

long CMeetingHub::EnableSnapCapture(const int& on)
{
    return PassToRoleOr1(_impl, [&](CRoleHandlerBase& r) { return r.EnableSnapCapture(on); });
}

long CMeetingHub::DoCurrentThumbCapture()
{
    return PassToRoleOr1(_impl, [&](CRoleHandlerBase& r) { return r.DoCurrentThumbCapture(); });
}

long CMeetingHub::AddPage(const wid_t& sid, const unsigned long long& material_tpl, const unsigned int& page_count,
                          const wchar_t* url, const wchar_t* thumb_url, const MaterialFileType& mft,
                          const unsigned int& bkg_width, const unsigned int& bkg_height)
{
    if (!_impl)
        return WB_E_NOT_READY;
    // Goes to the implementation, not to the role handler, so WB_E_NOT_READY from this method's
    // own test says nothing about whether a role handler exists.
    return _impl->AddPage(sid, material_tpl, page_count, url, thumb_url, mft, bkg_width, bkg_height);
}

long CMeetingHub::AddImage(const wchar_t* url, const wchar_t* local_path)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.AddImage(url, local_path); });
}

long CMeetingHub::AddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* title, const MediaSubType& type,
                           const long long& duration)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.AddMoive(url, cover, title, type, duration); });
}

long CMeetingHub::AddText(const wchar_t* text, const POINT& point)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.AddText(text, point); });
}

long CMeetingHub::NotifyTopWindowMessage(HWND hwnd, unsigned int msg, unsigned long long wParam, long long lParam)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.NotifyTopWindowMessage(hwnd, msg, wParam, lParam); });
}

long CMeetingHub::SetOpType(const WhiteBoardOpType& type)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetOpType(type); });
}

long CMeetingHub::SetLineColor(const unsigned long& color)
{
    // Where unsigned long has 64 bits the cast keeps the low 32: 0x1FF0000FF becomes 0xFF0000FF.
    // The other colour setters do the same.
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetLineColor(static_cast<uint32_t>(color)); });
}

long CMeetingHub::SetMarkerColor(const unsigned long& color)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetMarkerColor(static_cast<uint32_t>(color)); });
}

long CMeetingHub::SetEraserColor(const unsigned long& color)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetEraserColor(static_cast<uint32_t>(color)); });
}

long CMeetingHub::SetTextColor(const unsigned long& color)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetTextColor(static_cast<uint32_t>(color)); });
}

long CMeetingHub::SetLineWidth(const unsigned short& width)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetLineWidth(width); });
}

long CMeetingHub::SetMarkerWidth(const unsigned short& width)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetMarkerWidth(width); });
}

long CMeetingHub::SetDiagramWidth(const unsigned short& width)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetDiagramWidth(width); });
}

long CMeetingHub::SetTextSize(const unsigned short& size)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetTextSize(size); });
}

long CMeetingHub::SetCursorAttr(const wchar_t* path, const int& x, const int& y)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetCursorAttr(path, x, y); });
}

long CMeetingHub::ClearContent()
{
    // The form without an argument is the same as clear type 0.
    return ClearContent(0);
}

long CMeetingHub::ClearContent(int clear_type)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.ClearContent(clear_type); });
}

long CMeetingHub::SetScaleScrollPos(const float& value, const int& is_manual)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetScaleScrollPos(value, is_manual); });
}

long CMeetingHub::SetHorzScrollPos(const float& value, const int& is_manual)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetHorzScrollPos(value, is_manual); });
}

long CMeetingHub::SetVertScrollPos(const float& value, const int& is_manual)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetVertScrollPos(value, is_manual); });
}

long CMeetingHub::AsyncGetScaleScrollMeta()
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.AsyncGetScaleScrollMeta(); });
}

long CMeetingHub::GetFocusTextFontSize()
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.GetFocusTextFontSize(); });
}

long CMeetingHub::SetMusicLimitCountPerPage(const unsigned long long& count)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.SetMusicLimitCountPerPage(count); });
}

long CMeetingHub::EnableTrtcMusicMode(const int& on)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.EnableTrtcMusicMode(on); });
}

long CMeetingHub::EnableLayerWindow(const int& on)
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.EnableLayerWindow(on); });
}

long CMeetingHub::Undo()
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) {
        r.Undo();
        // PassToRole has to return a number, so the lambda supplies 0. It tells only that a role
        // handler took the call, not that there was a step to undo; Redo and StopActivity answer
        // likewise.
        return 0L;
    });
}

long CMeetingHub::Redo()
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) {
        r.Redo();
        return 0L;
    });
}

long CMeetingHub::StopActivity()
{
    return PassToRole(_impl, [&](CRoleHandlerBase& r) {
        r.StopActivity();
        return 0L;
    });
}

long CMeetingHub::GetMoivesNum(const wid_t& sid, unsigned short& count)
{
    // Set before the role handler is looked for, so a caller that gets WB_E_NOT_READY still reads
    // a defined value. The three queries after this one do the same with their outputs.
    count = 0;
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.GetMoivesNum(sid, count); });
}

long CMeetingHub::GetMoivesType(const wid_t& sid, const IntermediateObjectID& ioi, MediaSubType& type)
{
    type = static_cast<MediaSubType>(0);
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.GetMoivesType(sid, ioi, type); });
}

long CMeetingHub::GetMoivesState(const wid_t& sid, const IntermediateObjectID& ioi, PlayerMoiveStatus& pms)
{
    pms = static_cast<PlayerMoiveStatus>(0);
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.GetMoivesState(sid, ioi, pms); });
}

long CMeetingHub::ExistMoivesByUrl(const wid_t& sid, const wchar_t* url, int& exist)
{
    exist = 0;
    return PassToRole(_impl, [&](CRoleHandlerBase& r) { return r.ExistMoivesByUrl(sid, url, exist); });
}

int CMeetingHub::IsDataSending()
{
    // 0 means either that nothing is being sent or that there is no role handler to ask.
    return (_impl && _impl->GetRoleHandler()) ? _impl->GetRoleHandler()->IsDataSending() : 0;
}

void CMeetingHub::SendPageGetRequest()
{
    if (_impl)
        _impl->SendPageGetRequest();
}

void CMeetingHub::StartVertorGetTimer(int period_ms, int run_now)
{
    // A request made before the role handler exists is dropped, not remembered, so it has to be
    // repeated once there is one.
    if (_impl && _impl->GetRoleHandler())
        _impl->GetRoleHandler()->StartVertorGetTimer(period_ms, run_now);
}

bool CMeetingHub::OperateUnderlayWindow(bool pass_through)
{
    return _impl && _impl->OperateUnderlayWindow(pass_through);
}

bool CMeetingHub::OperateUnderlayDesktop(bool pass_through)
{
    return _impl && _impl->OperateUnderlayDesktop(pass_through);
}

int CMeetingHub::CaptureCurpageImage(const wchar_t* path)
{
    // The page comes from the current graph context and not from _impl, so the result depends on
    // which context is current at the time of the call.
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return 0;
    video_frame_image_t image;
    // A result below zero counts as failure: -1 gives 0, while 0 and above give 1. The frame is a
    // local and is gone on return, so the caller gets no pixels back from here.
    return context->Capture420PBits(&image, 2, path, 0xFFFFFFFFu, 1.0f, nullptr) >= 0 ? 1 : 0;
}

std::shared_ptr<CCacheDataAccess> CMeetingHub::GetDataCache()
{
    // The caller shares ownership, so a cache it holds can outlive the hub; without an
    // implementation the pointer is empty.
    return _impl ? _impl->GetDataCache() : nullptr;
}
