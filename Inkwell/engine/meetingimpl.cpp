/*
 * Keeps what a board start needs (parent window, rectangle, presenter, start page, quality) and
 * runs the one role handler that does the work. Setters store their values even while no handler
 * exists. Start and SetPresenter then meet in StartHelper, which checks those values, makes the
 * handler if needed, and hands it the stored state, any unsent records and a waiting page request.
 * SetPresenter and a rectangle that is not empty must therefore come before Start. The layer
 * methods at the end work on the host window itself instead of going through the handler.
 */
#include "engine/meetingimpl.h"
#include "engine/enginebuild.h"

#include "engine/windowhandle.h"

#include "model/datacache.h"
#include "model/qtclipboardhost.h"
#include "model/urlcache.h"
#include "roles/rolehandlerbase.h"
#include "sketchpad/layershape.h"
#include "sketchpad/sketchpadhostwnd.h"
#include "sketchpad/threadcontext.h"

#include <Common/kobj.h>
#include <Common/log.h>
#include <Common/path.h>
#include <platform/draw/drawwindow.h>
#include <platform/msgbus.h>

#include <QWidget>
#include <QRegion>
#include <QWindow>

#include <cstdlib>

namespace {

constexpr const wchar_t* kTag = L"CMeetingImpl";
constexpr const wchar_t* kRgnTag = L"CMeetingImpl::SetAnnotateRgn";

// The layer's own cut where no compositor runs; null for other windows.
CLayerShape* ShapeOf(QWidget* widget)
{
    // A null widget or one of another class casts to null, so callers can pass what they have and
    // fall back to Qt's own masks.
    auto* host = dynamic_cast<CSketchpadHostWnd*>(widget);
    return host ? host->LayerShape() : nullptr;
}

// Inverted rectangles count as empty too: left 100 and right 40 gives true, as does the all-zero
// rectangle held before SetWinRect.
bool IsEmptyRect(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

// Members are built in the order the class declares them, not the order of this list. _url_cache
// must stay declared before _cache, and _notifier before _handler, because the later one reads the
// earlier one. When a relay is made, the handler argument is not kept.
CMeetingImpl::CMeetingImpl(const HWND& parent, const std::wstring& room_code, CMeetingHandler* handler,
                           RoleHandlerFactory roles, CMeetingHub* hub)
    : _hWnd(EngineWindowHandle(parent)),
      _room_code(room_code),
      _url_cache(std::make_shared<CCacheUrlAccess>()),
      _cache(std::make_shared<CCacheDataAccess>(_url_cache)),
      _hub(hub),
      _notifier(inkwell::ThisEngineBuild().notifiesThroughHub ? MakeNotifyRelay(this) : nullptr),
      _handler(_notifier ? _notifier.get() : handler),
      _roles(std::move(roles))
{
}

// The role handler goes first because it was given the caches and the raw _handler pointer. That
// pointer may be the relay owned by _notifier, which is declared after _role_handler and would
// otherwise be destroyed before it.
CMeetingImpl::~CMeetingImpl()
{
    _role_handler.reset();
    _url_cache.reset();
    _cache.reset();
}

// The role follows from comparing the local user with _presenter_id, so that field must be up to
// date before the call. On false, _role_handler is null.
bool CMeetingImpl::CreateRoleHandler()
{
    const uint64_t self = Util::Path::GetCurrentUID();
    if (!_roles) {
        Util::Log::Error(kTag, L"no role handler can be made: the engine was given no roles");
        return false;
    }
    _role_handler = _roles(self == _presenter_id, _handler, _room_code, _presenter_id, _cache, _url_cache);
    if (!_role_handler)
        Util::Log::Error(kTag, L"the role handler could not be made");
    return _role_handler != nullptr;
}

void CMeetingImpl::SetStartBoardIdAndPageNo(int board_id, int page_no)
{
    _start_board_id = board_id;
    _start_page_no = page_no;
    if (_role_handler && Util::Path::GetIsKoIMChannel())
        _role_handler->SetStartBoardIdAndPageNo(board_id, page_no);
}

// Returns 1 when nothing had to start or the change worked, and 0 when the new role could not
// start. With local user 7, a change from 5 to 9 keeps the audience handler and redirects it,
// while 5 to 7 or 7 to 5 replaces the handler, as the user's own role changes.
int CMeetingImpl::SetPresenter(const uint64_t& presenter_id)
{
    const uint64_t self = Util::Path::GetCurrentUID();
    LogElapsedInfo(kTag,
                   L"SetPresenter self_id: %llu, presenter_id: %llu, _presenter_id: %llu, _started: %d, "
                   L"_role_handler: 0x%p, _sqt: %d",
                   static_cast<unsigned long long>(self), static_cast<unsigned long long>(presenter_id),
                   static_cast<unsigned long long>(_presenter_id), _started,
                   static_cast<void*>(_role_handler.get()), static_cast<int>(_sqt));
    if (presenter_id == _presenter_id)
        return 1;
    if (_presenter_id != self && presenter_id != self && _role_handler) {
        // The presenter moves between two other users: the handler stays and
        // is told whom to follow now.
        _presenter_id = presenter_id;
        _role_handler->SetPresenter(presenter_id);
        return 1;
    }
    _presenter_id = presenter_id;
    // What the old role has not sent yet goes out through the new one: the
    // drawer's board, the room's store and the others keep it.
    if (_role_handler) {
        // The records must be taken before the reset below lets the old handler go. They are added
        // page by page, so pages still kept from an earlier role under other keys stay in _unsent.
        RoleUnsentRecords unsent = _role_handler->TakeUnsentRecords();
        for (auto& page : unsent.real)
            _unsent.real[page.first].swap(page.second);
        for (auto& page : unsent.upload)
            _unsent.upload[page.first].swap(page.second);
    }
    _role_handler.reset();
    if (!_started)
        return 1;
    if (!CreateRoleHandler()) {
        // Cleared so that a later Start tries again and does not return early as already started.
        _started = 0;
        return 0;
    }
    if (Util::Path::GetIsKoIMChannel())
        _role_handler->SetStartBoardIdAndPageNo(_start_board_id, _start_page_no);
    // _started still holds the old role's value here. With check_started true, StartHelper would
    // return 1 and leave the new handler unstarted.
    HWND ignored = nullptr;
    return StartHelper(_sqt, ignored, false);
}

void CMeetingImpl::UpdateParticipantName(const uint64_t& uid, const wchar_t* name)
{
    if (_role_handler)
        _role_handler->UpdateParticipantName(uid, name);
}

int CMeetingImpl::Start(const SketchpadQualityType& sqt, HWND& out)
{
    return StartHelper(sqt, out, true);
}

// Shared by Start and SetPresenter. Every early return leaves out null, including the one that
// returns 1 for a board already started, so a result of 1 alone does not mean that out holds a
// window.
int CMeetingImpl::StartHelper(const SketchpadQualityType& sqt, HWND& out, bool check_started)
{
    out = nullptr;
    LogElapsedInfo(kTag,
                   L"SetPresenter self_id: %llu, sqt: %d, _presenter_id: %llu, _started: %d, _role_handler: 0x%p, "
                   L"sqt: %d, _sqt: %d",
                   static_cast<unsigned long long>(Util::Path::GetCurrentUID()), static_cast<int>(sqt),
                   static_cast<unsigned long long>(_presenter_id), _started,
                   static_cast<void*>(_role_handler.get()), static_cast<int>(sqt), static_cast<int>(_sqt));
    // Stored before the checks, so the quality from a refused start is still the one a later role
    // change uses.
    _sqt = sqt;
    if (!_hWnd || _room_code.empty() || _presenter_id == 0 || IsEmptyRect(_rtWnd))
        return 0;
    if (check_started && _started)
        return 1;
    // A handler that is already there, for example after Stop, is started again and not replaced.
    if (!_role_handler && !CreateRoleHandler())
        return 0;
    if (Util::Path::GetIsKoIMChannel()) {
        _role_handler->SetStartBoardIdAndPageNo(_start_board_id, _start_page_no);
        // A negative board id is sign-extended: board -1 with page 2 gives {18446744073709551615,
        // 2}.
        const wid_t sid{static_cast<uint64_t>(static_cast<int64_t>(_start_board_id)),
                        static_cast<uint32_t>(_start_page_no)};
        // Replays the page data AddPage remembered, under the start board and page and not under
        // the sid given then. If AddPage was never called, the defaults go out: no pages and empty
        // addresses.
        _role_handler->AddPage(sid, _page.material_tpl, _page.page_count, _page.url.c_str(), _page.thumb_url.c_str(),
                               _page.mft, _page.bkg_width, _page.bkg_height);
    }
    LogElapsedInfo(kTag, L"Start： _hWnd=0x%08llx, _rtWnd={%d, %d, %d, %d}",
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(_hWnd)), _rtWnd.left,
                   _rtWnd.top, _rtWnd.right, _rtWnd.bottom);
    // The board's text boxes copy and paste through Qt's clipboard unless the
    // host program gave its own.
    if (!Util::Clipboard::GetHost()) {
        // Static because SetHost is given its address: the object has to outlive this call and
        // this engine.
        static CQtClipboardHost qt_clipboard;
        Util::Clipboard::SetHost(&qt_clipboard);
    }
    _started = _role_handler->Start(_hWnd, _rtWnd, _sqt);
    // Handed over only after a successful start and then emptied, so each set goes out once. If
    // the start failed, the records stay for the next attempt.
    if (_started && !_unsent.Empty()) {
        _role_handler->HandOverUnsentRecords(_unsent);
        _unsent = RoleUnsentRecords();
    }
    if (_started && _page_request_waiting) {
        _page_request_waiting = false;
        LogElapsedInfo(kTag, L"the page request that came before the start goes now");
        _role_handler->SendPageGetRequest();
    }
    out = GetCurHostHwnd();
    return _started;
}

void CMeetingImpl::SendPageGetRequest()
{
    if (_role_handler && _started) {
        _role_handler->SendPageGetRequest();
        return;
    }
    // A flag and not a counter: several early calls end in one request after the start.
    _page_request_waiting = true;
}

// The handler is kept. With _started at 0, Start can run it again, and page requests made
// meanwhile wait for that start.
int CMeetingImpl::Stop()
{
    _started = 0;
    return _role_handler ? _role_handler->Stop() : 1;
}

int CMeetingImpl::Restore()
{
    return _role_handler ? _role_handler->Restore() : 1;
}

void CMeetingImpl::DumpCache(const wchar_t* path)
{
    if (_role_handler)
        _role_handler->DumpCache(path);
}

long CMeetingImpl::SetParentWnd(const HWND& given)
{
    // Converted first because _hWnd holds the converted handle. Comparing the raw one could miss
    // that the parent is unchanged.
    const HWND parent = EngineWindowHandle(given);
    if (parent == _hWnd)
        return 1;
    _hWnd = parent;
    return _role_handler ? _role_handler->SetParentWnd(parent) : 1;
}

// Only the rectangle is remembered. The z-order and topmost values reach a handler that exists now
// and are not replayed to a later one.
long CMeetingImpl::SetWinRect(const RECT& rect, const int& bZorder, const int& isTopMost)
{
    _rtWnd = rect;
    LogElapsedInfo(kTag, L"SetWinRect： _rtWnd={%d, %d, %d, %d}", rect.left, rect.top, rect.right, rect.bottom);
    return _role_handler ? _role_handler->SetWinRect(rect, bZorder, isTopMost) : 1;
}

long CMeetingImpl::MinimizeWnd(const int& minimised)
{
    _minimised = minimised;
    return _role_handler ? _role_handler->MinimizeWnd(minimised) : 1;
}

// Only the last page's data is remembered, with null addresses stored as empty strings. Without a
// handler the call returns WB_E_NOT_READY, but the stored data is still used by the next start.
long CMeetingImpl::AddPage(const wid_t& sid, const uint64_t& material_tpl, const uint32_t& page_count,
                           const wchar_t* url, const wchar_t* thumb_url, const MaterialFileType& mft,
                           const uint32_t& bkg_width, const uint32_t& bkg_height)
{
    _page.material_tpl = material_tpl;
    _page.page_count = page_count;
    _page.url = url ? url : L"";
    _page.thumb_url = thumb_url ? thumb_url : L"";
    _page.mft = mft;
    _page.bkg_width = bkg_width;
    _page.bkg_height = bkg_height;
    if (!_role_handler)
        return WB_E_NOT_READY;
    return _role_handler->AddPage(sid, material_tpl, page_count, url, thumb_url, mft, bkg_width, bkg_height);
}

void CMeetingImpl::SetAnnotateRgn(const RECT& r)
{
    LogElapsedInfo(kRgnTag, L"shareRect(%d, %d, %d, %d)", r.left, r.top, r.right, r.bottom);
    const HWND canvas = GetCurHostHwnd();
    if (!canvas) {
        Util::Log::Error(kRgnTag, L"hWndCanvas is null");
        return;
    }
    // Only the top-left corner is checked: 10000 passes, while 10001 or -10001 leaves the layer as
    // it was.
    if (std::abs(r.left) > 10000 || std::abs(r.top) > 10000) {
        Util::Log::Error(kRgnTag, L"shareRect is not correct");
        return;
    }
    QWidget* layer = kmdraw::WindowWidget(canvas);
    if (!layer) {
        // A handle of no window of this process: nothing to move.
        Util::Log::Error(kRgnTag, L"hWndCanvas is null");
        return;
    }
    const int width = static_cast<int>(r.right) - static_cast<int>(r.left);
    const int height = static_cast<int>(r.bottom) - static_cast<int>(r.top);
    if (width > 0 && height > 0) {
        // Read before setGeometry, since the input area below is remade only when the size really
        // changed.
        const QSize before = layer->size();
        layer->setGeometry(static_cast<int>(r.left), static_cast<int>(r.top), width, height);
        // The region is the whole window: a clipped window shows it all
        // (where no compositor runs, what it draws of it).
        if (CLayerShape* shape = ShapeOf(layer))
            shape->SetHidden(false);
        else
            layer->clearMask();
        // On X11 a window that took the pointer back after letting it
        // through keeps the input area of its size then: a grown layer took
        // strokes only in its old corner. The area is made anew.
        QWindow* window = layer->windowHandle();
        // A window that lets the pointer through now is skipped, because the second setFlag would
        // make it take input again.
        if (window && layer->size() != before && !(window->flags() & Qt::WindowTransparentForInput)) {
            window->setFlag(Qt::WindowTransparentForInput, true);
            window->setFlag(Qt::WindowTransparentForInput, false);
        }
    } else {
        // An empty share (minimised, in the small window) leaves nothing of
        // the layer on the screen; its drawing keeps its size. Qt takes an
        // empty mask for "no mask": the shape is one pixel outside it.
        layer->move(static_cast<int>(r.left), static_cast<int>(r.top));
        if (CLayerShape* shape = ShapeOf(layer))
            shape->SetHidden(true);
        else
            layer->setMask(QRegion(-1, -1, 1, 1));
    }
    layer->update();
    Util::Log::Info(kRgnTag, L"hWndCanvas=0x%p, setrgn ret=%d, err=%d", static_cast<void*>(canvas), 1, 0);
    RequestSketchpadRefresh(1);
}

namespace {

// The layer window lets the pointer through to what lies under it (an empty
// input shape on X11) while nobody draws, and takes it again for drawing.
bool PassInputThrough(HWND layer, bool pass_through)
{
    QWidget* widget = kmdraw::WindowWidget(layer);
    QWindow* window = widget ? widget->windowHandle() : nullptr;
    if (!window) {
        Util::Log::Error(kTag, L"PassInputThrough: the layer 0x%p has no window", static_cast<void*>(layer));
        return false;
    }
    window->setFlag(Qt::WindowTransparentForInput, pass_through);
    if (CLayerShape* shape = ShapeOf(widget))
        shape->Refresh();
    Util::Log::Info(kTag, L"PassInputThrough: pass_through=%d", pass_through ? 1 : 0);
    return true;
}

} // namespace

// The underlay only has to exist; the input flag is set on the canvas. Where it is missing,
// nothing is hidden here and the caller learns of it from the false result.
bool CMeetingImpl::OperateUnderlayWindow(bool pass_through)
{
    const HWND canvas = GetCurHostHwnd();
    if (!canvas || !kmdraw::IsLiveWindow(canvas)) {
        LogElapsedInfo(kTag, L"OperateUnderlayWindow: hWndCanvas=0x%p not exists, error", static_cast<void*>(canvas));
        return false;
    }
    // The older settings name no underlay window.
    const HWND underlay = inkwell::UnderlayWindow(CMeetingHub::GetWhiteboardSettings());
    if (!underlay || !IsWindow(underlay)) {
        LogElapsedInfo(kTag, L"OperateUnderlayWindow: hWndUnderlay=0x%p not exists, hide whiteboard canvas",
                       static_cast<void*>(underlay));
        return false;
    }
    return PassInputThrough(canvas, pass_through);
}

// Needs no underlay window, but the hub's current settings must have bIsLayer set. They are read
// afresh on each call.
bool CMeetingImpl::OperateUnderlayDesktop(bool pass_through)
{
    const HWND canvas = GetCurHostHwnd();
    if (!canvas || !kmdraw::IsLiveWindow(canvas)) {
        LogElapsedInfo(kTag, L"OperateUnderlayDesktop: hWndCanvas=0x%p not exists, error", static_cast<void*>(canvas));
        return false;
    }
    const _WhiteboardSettings_ settings = CMeetingHub::GetWhiteboardSettings();
    if (!settings.bIsLayer) {
        LogElapsedInfo(kTag, L"OperateUnderlayDesktop: Not desktop annotate, ignore");
        return false;
    }
    return PassInputThrough(canvas, pass_through);
}
