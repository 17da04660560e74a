/*
 * Runs the board's window: it turns Qt input into board points for the current CPrensentEntry,
 * schedules redraws, starts the graphics context once the window has a usable size, and shows
 * toasts and the text tool bar. The input handlers share _captured, _last_point and _touch to tie
 * a press to its moves and release. Redraw requests gather on a timer and end in Redraw, which
 * renders through the entry. Text events arrive through signals connected in the constructor, and
 * _active_text decides which of them concern the tool bar.
 */
#include "sketchpad/sketchpadhostwnd.h"

#include "engine/enginebuild.h"
#include "engine/windowhandle.h"
#include "graphics/geometryfuncs.h"
#include "graphics/graphcontext.h"
#include "model/actioncmdlist.h"
#include "model/elementbase.h"
#include "model/peernick.h"
#include "model/texteditevents.h"
#include "popups/sketchpadtoastwnd.h"
#include "popups/texttoolbar.h"
#include "sketchpad/layershape.h"
#include "sketchpad/prensententry.h"
#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/sketchpadtable.h"
#include "sketchpad/threadcontext.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/tickcount.h>
#include <Common/wformat.h>
#include <Inkwell/meetinghub.h>
#include <Service/userconfig.h>
#include <Slatehost/roomprotocol.h>
#include <platform/msgbus.h>
#include <platform/ini.h>
#include <platform/text.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTabletEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr const wchar_t* kTag = L"CSketchpadHostWnd";
constexpr QSize kToastSize(144, 40);

int64_t NowMs() { return static_cast<int64_t>(Util::Tick::GetTickCount64()); }

bool IsSamePoint(const Point3D& a, const Point3D& b)
{
    // The tolerance is in axis units, where the window height is 1, so it is far below one pixel.
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f;
}

// Null when there is no current entry or it is of another type. Callers test the result or call
// InputAllowed first.
CPrensentEntry* Entry() { return dynamic_cast<CPrensentEntry*>(GetCurPrensentEntry()); }

constexpr uint32_t kWmKeyDown = 0x0100;

// The key-down code the board's elements know (the Windows virtual-key set).
int32_t VirtualKeyOf(const QKeyEvent& event)
{
    const int key = event.key();
    // Letters and digits run in sequence in both sets, so an offset is enough: Key_C becomes 0x41
    // + 2 = 0x43. A key that is not listed gives 0, for which keyPressEvent sends no key-down.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x41 + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0x30 + (key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Escape: return 0x1B;
    default: return 0;
    }
}

std::string Utf8(const std::wstring& text) { return platform::WideToUtf8(text); }

} // namespace

namespace HostToast {

std::wstring LibraryPath()
{
    return std::wstring(static_cast<const wchar_t*>(Util::Path::GetExeFolder())) + L"/" +
           inkwell::ThisEngineBuild().windowLibrary;
}

void* FindExport(const char* name)
{
    // Only the copy the program already loaded from its own folder: never a
    // library found by a search of the loader's path.
    void* library = dlopen(platform::WideToUtf8(LibraryPath()).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    void* symbol = dlsym(library, name);
    // This gives back only the reference that dlopen added above. The program's own reference
    // keeps the library loaded, and the symbol is valid only as long as that one is held.
    dlclose(library);
    return symbol;
}

} // namespace HostToast

int HostDeviceKind()
{
    // Read once per process, so a later change to the ini file is not seen before a restart. A
    // missing value counts as 0.
    static const int kind = [] {
        const std::wstring ini =
            std::wstring(static_cast<const wchar_t*>(Util::Path::GetExeFolder())) + L"/user_data/sys_ver.ini";
        return static_cast<int>(GetPrivateProfileIntW(L"version", L"TV", 0, ini.c_str()));
    }();
    return kind;
}

std::string TextColorOfIndex(const int& index)
{
    static const char* const kColors[] = {"#000000FF", "#A5A6A9FF", "#FF3C37FF", "#F7B501FF",
                                          "#00BF50FF", "#0578FFFF", "#782DFAFF", "#FFFFFFFF"};
    // Indexes start at 1, so 3 picks kColors[2], the red "#FF3C37FF". An index outside 1 to 8
    // picks no colour.
    return index >= 1 && index <= 8 ? kColors[index - 1] : "";
}

CSketchpadHostWnd::CSketchpadHostWnd(const int& is_layer) : _is_layer(is_layer)
{
    if (is_layer) {
        // A layer lies over other windows, so it has no frame, takes no focus and lets what is
        // below show through. Only a layer gets a shape object, which is why Redraw tests _shape.
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        _shape = new CLayerShape(this);
    }
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // The three callbacks hold a bare this, so the destructor has to stop the timers.
    _redraw_timer.SetCallBack([this](const uint64_t&) { OnRedrawTimer(); });
    _activity_timer.SetCallBack([this](const uint64_t&) { ScheduleRedraw(); });
    _init_timer.SetCallBack([this](const uint64_t&) { OnInitTimer(); });
    _tool_bar = std::make_unique<CSketchpadTextToolBar>();
    SetCurHostWnd(this);
    Util::Log::Info(kTag, L"CSketchpadHostWnd, this: 0x%p", static_cast<void*>(this));
    GetTextEditBeginEvent().connect(this, &CSketchpadHostWnd::OnTextEditBegin);
    GetTextEditEndEvent().connect(this, &CSketchpadHostWnd::OnTextEditEnd);
    GetTextEditCancelEvent().connect(this, &CSketchpadHostWnd::OnTextEditCancel);
    GetTextBoxDestroyedEvent().connect(this, &CSketchpadHostWnd::OnTextBoxDestroyed);
    GetTextBoxMovedEvent().connect(this, &CSketchpadHostWnd::OnTextBoxMoved);
    GetToolBarRelayoutEvent().connect(this, &CSketchpadHostWnd::OnToolBarRelayout);
    GetTextFontSizeEvent().connect(this, &CSketchpadHostWnd::OnTextFontSizeChanged);
    GetTextColorEvent().connect(this, &CSketchpadHostWnd::OnTextColorChanged);
    HostDeviceKind();
}

CSketchpadHostWnd::~CSketchpadHostWnd()
{
    Util::Log::Info(kTag, L"~CSketchpadHostWnd, this: 0x%p", static_cast<void*>(this));
    // The signals are cut before the members go, since their handlers use _tool_bar, which is
    // freed below.
    GetTextEditBeginEvent().disconnect(this);
    GetTextEditEndEvent().disconnect(this);
    GetTextEditCancelEvent().disconnect(this);
    GetTextBoxDestroyedEvent().disconnect(this);
    GetTextBoxMovedEvent().disconnect(this);
    GetToolBarRelayoutEvent().disconnect(this);
    GetTextFontSizeEvent().disconnect(this);
    GetTextColorEvent().disconnect(this);
    // Another window may have registered itself since, and that registration must stay.
    if (GetCurHostWnd() == this)
        SetCurHostWnd(nullptr);
    for (auto& toast : _toasts)
        delete toast.data();
    _tool_bar.reset();
    // An override cursor applies to the whole application, so a blank one left behind would hide
    // the pointer over other windows too.
    ShowMouseCursor();
    _activity_timer.Stop();
    _redraw_timer.Stop();
    _init_timer.Stop();
}

HWND CSketchpadHostWnd::GetHwnd() const
{
    return kmdraw::WindowHandle(const_cast<CSketchpadHostWnd*>(this));
}

HWND CSketchpadHostWnd::Create(HWND parent, const RECT& rect, const wchar_t* name)
{
    QWidget* owner = kmdraw::WindowWidget(parent);
    setWindowTitle(QString::fromStdWString(name ? name : L""));
    // A child sits at its owner's corner and uses only the size of rect; a layer, or a window
    // without an owner, takes rect as its screen position. Qt hides a widget when its parent is
    // set, so show() has to come afterwards.
    if (owner && !_is_layer) {
        setParent(owner);
        setGeometry(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    } else {
        setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    Util::Log::Info(kTag, L"OnCreate, m_hWnd: 0x%p", static_cast<void*>(this));
    const _WhiteboardSettings_ settings = CMeetingHub::GetWhiteboardSettings();
    QWidget* toast_owner = settings.bIsLayer                                    ? nullptr
                           : inkwell::ThisEngineBuild().toastsOnBoardWindow ? this
                           : kmdraw::WindowWidget(EngineWindowHandle(inkwell::CanvasHost(settings)));
    for (auto& toast : _toasts) {
        toast = new CSketchpadToastWnd();
        toast->Create(toast_owner, QRect(QPoint(0, 0), kToastSize));
        toast->SetRoundRegion();
    }
    show();
    return GetHwnd();
}

CSketchpadToastWnd* CSketchpadHostWnd::GetToastWnd(size_t slot) const
{
    // Also null for a valid slot until Create has filled it, which the notice methods test for.
    return slot < _toasts.size() ? _toasts[slot].data() : nullptr;
}

unsigned int CSketchpadHostWnd::RedrawInterval() const
{
    return IsLayeredWnd(GetHwnd()) ? kRedrawLayeredMs : kRedrawMs;
}

// Redraw scheduling.

void CSketchpadHostWnd::RequestRedraw(const int32_t at_once)
{
    // Both ways ask for a full render. With at_once Qt is asked for a paint, whose handler queues
    // Redraw; otherwise requests made while the timer runs share the one redraw it brings.
    _full_redraw = 1;
    if (at_once) {
        update();
        return;
    }
    if (!_redraw_timer.IsActive())
        _redraw_timer.Start(RedrawInterval(), 0, 0);
}

void CSketchpadHostWnd::OnRedrawTimer()
{
    // Stopping first makes the timer fire once and lets a request made during Redraw start it
    // again.
    _redraw_timer.Stop();
    Redraw();
}

void CSketchpadHostWnd::Redraw()
{
    // Leaving early keeps _full_redraw as it is, so a request made before painting is enabled
    // still leads to a full render later.
    if (!_paint_enabled)
        return;
    CPrensentEntry* entry = Entry();
    if (!entry)
        return;
    // The context presents into this window, which repaints at once: that
    // paint only shows the new frame.
    _rendering = true;
    ++_render_count;
    entry->Render(_full_redraw);
    _rendering = false;
    const QRegion changed = TakeChanged();
    if (_shape)
        _shape->FrameShown(Frame(), changed);
    _full_redraw = 0;
}

void CSketchpadHostWnd::ForceRedraw()
{
    // Painting stays enabled after this call, so the ordinary redraws work from here on too.
    _paint_enabled = true;
    Redraw();
}

void CSketchpadHostWnd::MarkActivity(const int32_t& force)
{
    // A time of 0 means that no activity period is running. Without force a running period keeps
    // its start; with force it starts over from now.
    if (force || _last_activity == 0)
        _last_activity = NowMs();
}

void CSketchpadHostWnd::ScheduleRedraw()
{
    if (!GetCurGraphContext())
        return;
    const int64_t now = NowMs();
    // The activity timer calls this same method, so redraws go on until kActivityMs after the last
    // mark. Then the time returns to 0, which lets the next unforced MarkActivity open a new
    // period. A call outside a period still brings one redraw and one tool bar relayout.
    if (now < _last_activity + kActivityMs) {
        if (!_activity_timer.IsActive())
            _activity_timer.Start(RedrawInterval(), 0, 0);
    } else {
        _last_activity = 0;
        if (_activity_timer.IsActive())
            _activity_timer.Stop();
    }
    RequestRedraw(0);
    GetToolBarRelayoutEvent()();
}

void CSketchpadHostWnd::paintEvent(QPaintEvent* event)
{
    kmdraw::SurfaceWindow::paintEvent(event);
    // Without the _rendering test the paint caused by a Redraw would queue another Redraw, without
    // end. _paint_queued folds several paints into one render.
    if (_rendering || _paint_queued)
        return;
    // A paint the system asked for renders the page once the paint is done.
    _paint_queued = true;
    // The call runs from the event loop after this paint has returned, and Qt drops it if the
    // window is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _paint_queued = false;
            Redraw();
        },
        Qt::QueuedConnection);
}

void CSketchpadHostWnd::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    Util::Log::Info(L"CSketchpadHostWnd::OnSize", L"w=%d, h=%d", w, h);
    // An empty size asks for no refresh, but the init timer below is started all the same and
    // waits for a usable size.
    if (w && h && GetCurPrensentEntry() && GetCurGraphContext()) {
        _full_redraw = 1;
        RequestSketchpadRefresh(1);
    }
    if (!_init_timer.IsActive())
        _init_timer.Start(kInitRetryMs, 0, 0);
}

void CSketchpadHostWnd::OnInitTimer()
{
    // The early returns leave the timer running, so a window that is still hidden or empty, or has
    // no work object yet, is looked at again on the next tick.
    if (!isVisible())
        return;
    auto* work = dynamic_cast<CSketchpadHostWork*>(GetCurHostWork());
    if (!work)
        return;
    const QRect r(mapToGlobal(QPoint(0, 0)), size());
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // Position and size must all be within the limit to count as unchanged. A difference of
    // kInitMovePixels in one of the four is enough to initialise for the new rectangle.
    if (std::abs(r.left() - _last_init_rect.left()) < kInitMovePixels &&
        std::abs(r.top() - _last_init_rect.top()) < kInitMovePixels &&
        std::abs(r.width() - _last_init_rect.width()) < kInitMovePixels &&
        std::abs(r.height() - _last_init_rect.height()) < kInitMovePixels)
        return;
    _last_init_rect = r;
    Util::Log::Info(L"CSketchpadHostWnd::OnTimer", L"rect(%d, %d, %d, %d)", r.left(), r.top(), r.left() + r.width(),
                    r.top() + r.height());
    ++_init_attempts;
    uint32_t w = static_cast<uint32_t>(r.width());
    uint32_t h = static_cast<uint32_t>(r.height());
    if (work->InitContext(w, h)) {
        _init_timer.Stop();
        Util::Log::Info(L"CSketchpadHostWnd::OnTimer", L"call work->InitContext ok");
    }
}

void CSketchpadHostWnd::EnableOperate(const int32_t& enable)
{
    Util::Log::Info(kTag, L"EnableOperate _enable: %d, enable: %d", _enable, enable);
    // A repeated value does nothing, so the entry's state is reset only when the setting really
    // changes.
    if (_enable == enable)
        return;
    _enable = enable;
    if (CPrensentEntry* entry = Entry()) {
        entry->ResetState();
        entry->UpdateCursor();
        entry->EnableOperate(enable);
    }
}

// Input.

bool CSketchpadHostWnd::InputAllowed() const
{
    // Once this returns true, Entry() is not null, and the input handlers use it without another
    // test. A new handler must keep that order.
    CPrensentEntry* entry = Entry();
    return _enable && entry && entry->HasOpType();
}

Point3D CSketchpadHostWnd::BoardPoint(const QPoint& client) const
{
    CGraphContext* context = GetCurGraphContext();
    // Without a context there is no scale to convert by, so the answer is the board's centre.
    if (!context)
        return Point3D(0.0f, 0.0f, 0.0f);
    return context->PixelToAxisPoint(POINT{client.x(), client.y()});
}

void CSketchpadHostWnd::HidePointerCursor()
{
    _mouse_move_run = 0;
    _touch = true;
    // Qt keeps override cursors on a stack. The flag limits this window to one entry on it, which
    // ShowMouseCursor takes off again.
    if (!_cursor_hidden) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        _cursor_hidden = true;
    }
}

void CSketchpadHostWnd::ShowMouseCursor()
{
    if (_cursor_hidden) {
        QGuiApplication::restoreOverrideCursor();
        _cursor_hidden = false;
    }
}

void CSketchpadHostWnd::NoteMoveSource(const QMouseEvent& event)
{
    // Qt makes mouse events of pen and touch input; those keep the cursor hidden.
    if (event.source() != Qt::MouseEventNotSynthesized) {
        HidePointerCursor();
        return;
    }
    // It takes an unbroken run of real mouse moves to show the cursor again; pen or touch input in
    // between sets the count back to 0.
    if (++_mouse_move_run >= kMouseMovesToShowCursor) {
        _mouse_move_run = 0;
        ShowMouseCursor();
    }
}

void CSketchpadHostWnd::tabletEvent(QTabletEvent* event)
{
    HidePointerCursor();
    // Not taken: Qt goes on to make the mouse events the board draws with.
    event->ignore();
}

void CSketchpadHostWnd::LeftDown(const QPoint& client)
{
    _move_count = 0;
    setFocus(Qt::MouseFocusReason);
    if (!InputAllowed())
        return;
    const Point3D p = BoardPoint(client);
    // A press that comes while another is held starts no second stroke; it only moves _last_point.
    if (!_captured) {
        _captured = 1;
        UpdateGlobalFlag(true);
        Entry()->LButtonDown(p);
        RequestRedraw(0);
    }
    _last_point = p;
}

void CSketchpadHostWnd::LeftUp(const QPoint& client)
{
    // Released before the input test, so that input disabled in the middle of a stroke does not
    // leave the capture and the global flag set.
    if (_captured) {
        _captured = 0;
        UpdateGlobalFlag(false);
    }
    if (!InputAllowed())
        return;
    // _move_count has counted the moves since LeftDown set it to 0. Up to three of them, a slight
    // tremble of the hand, still pass for a click below.
    _last_point = BoardPoint(client);
    Entry()->LButtonUp(_last_point);
    // A click without dragging opens a picture's menu.
    if (_move_count <= 3)
        Entry()->ShowElemMenu(GetHwnd(), POINT{client.x(), client.y()});
    RequestRedraw(0);
    _move_count = 0;
}

void CSketchpadHostWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->source() != Qt::MouseEventNotSynthesized)
        HidePointerCursor();
    // y goes into the upper 16 bits and x into the lower: (300, 200) gives 0x00C8012C. The mask
    // keeps the sign bits of a negative x out of y.
    const LPARAM where = (event->pos().y() << 16) | (event->pos().x() & 0xFFFF);
    auto* work = dynamic_cast<CSketchpadHostWork*>(GetCurHostWork());
    if (event->button() == Qt::RightButton) {
        Util::Log::Info(kTag, L"OnRButtonDown: msg=0x%x, wParam=0x%x, lParam=0x%x, handler=%d", 0x0204u, 0u,
                        static_cast<unsigned>(where), 1);
        if (work)
            work->NotifyWindowMessage(0x0204u, 0, where);
        // A press and hold of pen or touch comes as a right press: it draws.
        if (_touch)
            LeftDown(event->pos());
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        if (work)
            work->NotifyWindowMessage(0x0207u, 0, where);
        return;
    }
    if (event->button() == Qt::LeftButton)
        LeftDown(event->pos());
}

void CSketchpadHostWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so LeftDown does not run for it, and the
    // release that follows reaches LeftUp with nothing captured.
    if (event->button() != Qt::LeftButton || !InputAllowed())
        return;
    Entry()->LButtonDBlick(BoardPoint(event->pos()));
    RequestRedraw(0);
}

void CSketchpadHostWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (CPrensentEntry* entry = Entry()) {
            entry->RButtonUp(GetHwnd(), POINT{event->pos().x(), event->pos().y()});
            RequestRedraw(0);
        }
        // Ends the stroke that a right press began for pen or touch. _touch is cleared so that a
        // later right click of the mouse does not draw.
        if (_touch) {
            _touch = false;
            LeftUp(event->pos());
        }
        return;
    }
    if (event->button() == Qt::LeftButton)
        LeftUp(event->pos());
}

void CSketchpadHostWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (!InputAllowed())
        return;
    NoteMoveSource(*event);
    const Point3D p = BoardPoint(event->pos());
    // Moves that stay on the same board point skip the entry but are still counted below.
    // _last_point advances after MouseMove has had it, so the entry gets the step from the old
    // point to the new one.
    if (!IsSamePoint(p, _last_point)) {
        const POINT win{event->pos().x(), event->pos().y()};
        if (Entry()->MouseMove(_captured, _last_point, p, &win))
            RequestRedraw(0);
        _last_point = p;
    }
    ++_move_count;
}

void CSketchpadHostWnd::leaveEvent(QEvent*)
{
    if (!InputAllowed())
        return;
    const QPoint client = mapFromGlobal(QCursor::pos());
    // A leave event can also come when another window opens over the board under the pointer. With
    // the pointer still inside, nothing has to be done.
    if (rect().contains(client))
        return;
    const Point3D p = BoardPoint(client);
    if (!IsSamePoint(p, _last_point)) {
        // The entry gets a last move to a point outside the window, with null in place of the
        // window position that mouseMoveEvent passes.
        if (Entry()->MouseMove(_captured, _last_point, p, nullptr))
            RequestRedraw(0);
        _last_point = p;
    }
}

void CSketchpadHostWnd::keyPressEvent(QKeyEvent* event)
{
    // Keys first, as the key-down message; then the characters they type.
    const int32_t vk = VirtualKeyOf(*event);
    // The work object gets the key only when KeyDown returned false. Pressing A gives KeyDown with
    // 0x41 and then OnChar with 0x61, or with 0x41 when shifted.
    if (vk && InputAllowed()) {
        if (Entry()->KeyDown(vk, (event->modifiers() & Qt::ControlModifier) != 0))
            RequestRedraw(0);
        else if (auto* work = dynamic_cast<CSketchpadHostWork*>(GetCurHostWork()))
            work->NotifyWindowMessage(kWmKeyDown, static_cast<uint64_t>(vk), 0);
    }
    CPrensentEntry* entry = Entry();
    // Control combinations stop here, since their text can be a control character that nobody
    // meant to type.
    if (!entry || (event->modifiers() & Qt::ControlModifier))
        return;
    const QString text = event->text();
    for (const QChar ch : text) {
        // Return and Backspace pass as characters, while Tab, Escape and the other codes below
        // 0x20 are dropped. The text is walked in UTF-16 units, so an emoji can reach OnChar in
        // two calls.
        if (ch.unicode() < 0x20 && ch.unicode() != 0x0D && ch.unicode() != 0x08)
            continue;
        if (entry->OnChar(ch.unicode()))
            RequestRedraw(0);
    }
}

void CSketchpadHostWnd::wheelEvent(QWheelEvent* event)
{
    if (IsLayeredWnd(GetHwnd()) || !InputAllowed())
        return;
    // Whole notches only: a delta under one notch zooms by nothing.
    const int delta = event->angleDelta().y();
    // The integer division cuts towards zero: a delta of 250 gives 2 notches, and -60 gives 0. The
    // menu is hidden and a redraw requested even then.
    const float notches = static_cast<float>(delta / 120);
    Entry()->HideElemMenu();
    Entry()->MouseWheel(notches);
    RequestRedraw(0);
    event->accept();
}

// Notices.

void CSketchpadHostWnd::ShowAuthorTip(const Point3D& point, const IntermediateObjectID& ioi)
{
    if (!inkwell::ShowsNicknameTip(CMeetingHub::GetWhiteboardSettings()) || !IsApplyingRealActions())
        return;
    // Without a context the tip appears at the window's top left corner.
    QPoint pixel(0, 0);
    if (CGraphContext* context = GetCurGraphContext()) {
        const POINT p = context->AxisToPixelPoint(point);
        pixel = QPoint(p.x, p.y);
    }
    const QPoint screen = mapToGlobal(pixel);
    ToastWithPeerName(PeerNick::Get(ioi.uid), L"", screen.x(), screen.y(), 1000);
}

void CSketchpadHostWnd::ShowClearNotice(const uint32_t& uid, const int32_t& clear_type)
{
    if (!GetToastWnd(0))
        return;
    // Users get no notice of their own clear, nor of one that arrives while real actions are not
    // being applied.
    if (uid == Util::Path::GetCurrentUID() || !IsApplyingRealActions())
        return;
    const _WhiteboardSettings_ settings = CMeetingHub::GetWhiteboardSettings();
    if (inkwell::ThisEngineBuild().clearNoticeToRoom) {
        ShowClearNoticeToRoom(uid, settings);
        return;
    }
    std::wstring text = L"清空白板";
    // On a layer the wording tells a clear of the person's own marks, type 1, from a clear of
    // everyone's.
    if (settings.bIsLayer)
        text = std::wstring(L"清空了") + (clear_type == 1 ? L"自己" : L"所有人") + L"的批注";
    const std::wstring message = PeerNick::Get(uid) + text;
    // Boards and the initiator of a layer get the common toast for 3 seconds. Other layer users
    // get theirs at the centre of this window for 1 second.
    if (!settings.bIsLayer || settings.bIsInitiator) {
        ToastCommon(message, 3000);
    } else {
        const QRect r(mapToGlobal(QPoint(0, 0)), size());
        ToastAtScreenPoint(message, QPoint((2 * r.left() + r.width()) / 2, (2 * r.top() + r.height()) / 2), 1000);
    }
}

void CSketchpadHostWnd::ShowClearNoticeToRoom(const uint32_t& uid, const _WhiteboardSettings_& settings)
{
    // A clear without a type: the whole page.
    const std::wstring message = PeerNick::Get(uid) + (settings.bIsLayer ? L"清空批注" : L"清空白板");
    if (settings.hWndMeeting) {
        // The room shows it: a toast record of the room protocol.
        const auto bytes = slatehost::room::EncodeToastText(std::u16string(
            Util::Format::WideToUtf16(message)));
        // The structure only points at the local bytes, which is enough because
        // SendMessageTimeoutW does not return before the receiver is done or the wait is over. The
        // wait is at most 1 second and ends early for a hung window; the result is not used.
        COPYDATASTRUCT cds;
        cds.dwData = slatehost::room::CPDATA_TOAST_TEXT;
        cds.cbData = static_cast<DWORD>(bytes.size());
        cds.lpData = const_cast<uint8_t*>(bytes.data());
        DWORD_PTR result = 0;
        SendMessageTimeoutW(settings.hWndMeeting, WM_COPYDATA, reinterpret_cast<WPARAM>(GetHwnd()),
                            reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 1000, &result);
    } else {
        const QRect r(mapToGlobal(QPoint(0, 0)), size());
        ToastAtScreenPoint(message, QPoint((2 * r.left() + r.width()) / 2, (2 * r.top() + r.height()) / 2), 1000);
    }
}

void CSketchpadHostWnd::ToastWithPeerName(const std::wstring& peer, const std::wstring& text, int x, int y, int ms)
{
    if (inkwell::ThisEngineBuild().oneToastExport) {
        // An export that is found ends the method, and the window's own toasts serve only when it
        // is missing. The temporary UTF-8 strings live until the call returns.
        if (auto fn = reinterpret_cast<HostToast::ToastFn>(HostToast::FindExport(HostToast::kToastSymbol))) {
            fn(Utf8(peer), Utf8(text), x, y, ms);
            return;
        }
    } else if (void* named = HostToast::FindExport("toast_with_peername")) {
        reinterpret_cast<HostToast::ToastWithPeerNameFn>(named)(Utf8(peer).c_str(), Utf8(text).c_str(), x, y, ms);
        return;
    }
    if (!GetToastWnd(0) || !GetToastWnd(1) || !GetToastWnd(2) || !GetToastWnd(3))
        return;
    CSketchpadToastWnd* chosen = nullptr;
    // Slots 0 to 2 are held by peer name and slot 3 is shared. A peer's own slot is looked for
    // before a free one, or the same peer could hold two. With the slots named A, B and C, a toast
    // for D goes to slot 3 and one for B to slot 1.
    for (size_t i = 0; i < 3 && !chosen; ++i)
        if (_toasts[i]->GetPeerName() == peer)
            chosen = _toasts[i].data();
    for (size_t i = 0; i < 3 && !chosen; ++i)
        if (_toasts[i]->GetPeerName().empty()) {
            chosen = _toasts[i].data();
            chosen->SetPeerName(peer);
        }
    if (!chosen) {
        Util::Log::Info(kTag, L"Use common toast window");
        chosen = _toasts[3].data();
    }
    chosen->Show(peer + text, x, y, ms);
}

void CSketchpadHostWnd::ToastAtBoardPoint(const std::wstring& text, const Point3D& point, const uint32_t& ms)
{
    QPoint pixel(0, 0);
    // Without a context the notice is placed at the window's top left corner.
    if (CGraphContext* context = GetCurGraphContext()) {
        const POINT p = context->AxisToPixelPoint(point);
        pixel = QPoint(p.x, p.y);
    }
    ToastAtScreenPoint(text, mapToGlobal(pixel), ms);
}

void CSketchpadHostWnd::ToastAtScreenPoint(const std::wstring& text, const QPoint& point, const uint32_t& ms)
{
    if (inkwell::ThisEngineBuild().oneToastExport) {
        // The older library has one toast export: with no peer name, else the
        // board's common toast window.
        if (auto fn = reinterpret_cast<HostToast::ToastFn>(HostToast::FindExport(HostToast::kToastSymbol)))
            fn(std::string(), Utf8(text), point.x(), point.y(), static_cast<int>(ms));
        else if (CSketchpadToastWnd* common = GetToastWnd(3))
            common->Show(text, point.x(), point.y(), static_cast<int>(ms));
        return;
    }
    // No own window for this notice: without the window library nothing shows.
    if (auto fn = reinterpret_cast<HostToast::ToastCommonFn>(HostToast::FindExport("toast_common")))
        fn(Utf8(text).c_str(), point.x(), point.y(), static_cast<int>(ms));
    else
        Util::Log::Info(kTag, L"toast_common not found, notice not shown: %s", text.c_str());
}

void CSketchpadHostWnd::ToastCommon(const std::wstring& text, const uint32_t& ms)
{
    // Unlike toast_common, this export is given no position.
    if (auto fn = reinterpret_cast<HostToast::ToastCommonWbFn>(HostToast::FindExport("toast_common_wb")))
        fn(Utf8(text).c_str(), static_cast<int>(ms));
    else
        Util::Log::Info(kTag, L"toast_common_wb not found, notice not shown: %s", text.c_str());
}

// The text tool bar.

void CSketchpadHostWnd::OnTextEditBegin(IntermediateObjectText* record)
{
    if (!record)
        return;
    // Later text events are compared with this id, so those of other texts leave the bar alone.
    _active_text = record->ioi;
    _tool_bar->Create(this);
    _tool_bar_shown = 1;
    _tool_bar->UpdateState(_tool_bar_shown && IsShownWithAncestors());
    _tool_bar->SetFontSizeRange(8, 72);
    _tool_bar->SetFontSize(static_cast<int>(record->font_size.value));
    uint32_t background = 0, text = 0;
    SafeColorByString(record->bgColor.value.c_str(), background);
    SafeColorByString(record->color.value.c_str(), text);
    _tool_bar->SetColorIndexes(TextToolBarColorIndex(background), TextToolBarColorIndex(text));
    // Placed last, because this may hide the bar again when the text lies outside the view.
    PositionTextToolBar(_active_text);
    ShowTouchKeyboard();
}

void CSketchpadHostWnd::OnTextEditEnd(const IntermediateObjectID& ioi)
{
    // End, cancel and destruction can follow one another for the same text. The first clears
    // _active_text, so the later ones no longer match and change nothing.
    if (ioi != _active_text)
        return;
    _active_text = IntermediateObjectID();
    _tool_bar_shown = 0;
    _tool_bar->UpdateState(false);
    CloseTouchKeyboard(true);
}

void CSketchpadHostWnd::OnTextEditCancel(const IntermediateObjectID& ioi) { OnTextEditEnd(ioi); }

void CSketchpadHostWnd::OnTextBoxDestroyed(const IntermediateObjectID& ioi) { OnTextEditEnd(ioi); }

void CSketchpadHostWnd::OnTextBoxMoved(const IntermediateObjectID& ioi)
{
    if (ioi == _active_text)
        PositionTextToolBar(_active_text);
}

void CSketchpadHostWnd::OnToolBarRelayout()
{
    // A uid or seq of 0 means that no text is being edited, and there is no bar to place.
    if (_active_text.uid != 0 && _active_text.seq != 0)
        PositionTextToolBar(_active_text);
}

void CSketchpadHostWnd::OnTopWindowMoved()
{
    // The bar is placed in screen coordinates, so it needs a new layout when the top window moves,
    // though nothing on the board has changed.
    OnToolBarRelayout();
}

bool CSketchpadHostWnd::IsShownWithAncestors() const
{
    for (const QWidget* w = this; w; w = w->parentWidget())
        if (!w->isVisible())
            return false;
    return true;
}

void CSketchpadHostWnd::PositionTextToolBar(const IntermediateObjectID& ioi)
{
    CGraphContext* context = GetCurGraphContext();
    auto* table = dynamic_cast<CSketchpadTable*>(GetCurSketchpadTable());
    if (!context || !table)
        return;
    Rect3D visible = context->GetAxisRect(1);
    // Only the part of the page that is in view counts, so the view is cut to the clip before it
    // is turned into pixels.
    Intersect(visible, context->GetClipRect());
    const RECT v = context->AxisToPixelRect(visible);
    Rect3D element;
    // A text the table cannot find leaves the bar as it is.
    if (!table->GetElemRect(ioi, element))
        return;
    RECT b = context->AxisToPixelRect(element);
    // An element outside the view ends up with crossed edges, which the test below detects: if the
    // view ends at 800 and the element starts at 900, its left edge stays 900 and lies past 800.
    b.left = std::max(b.left, v.left);
    b.top = std::max(b.top, v.top);
    b.right = std::min(b.right, v.right);
    b.bottom = std::min(b.bottom, v.bottom);
    const QPoint vo = mapToGlobal(QPoint(v.left, v.top)), ve = mapToGlobal(QPoint(v.right, v.bottom));
    QPoint bo = mapToGlobal(QPoint(b.left, b.top)), be = mapToGlobal(QPoint(b.right, b.bottom));
    // An ancestor may show less than the whole board, so the rectangle is cut to each of them in
    // screen coordinates. Left plus width is used because QRect::right() is one less.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        bo = QPoint(std::max(bo.x(), r.left()), std::max(bo.y(), r.top()));
        be = QPoint(std::min(be.x(), r.left() + r.width()), std::min(be.y(), r.top() + r.height()));
    }
    // Edges that just touch still count as visible. When the bar is hidden here _active_text is
    // kept, so a later move or relayout can bring it back.
    if (bo.x() > ve.x() || bo.y() > ve.y() || be.x() < vo.x() || be.y() < vo.y()) {
        _tool_bar_shown = 0;
        _tool_bar->UpdateState(false);
        CloseTouchKeyboard(true);
    } else {
        _tool_bar_shown = 1;
        _tool_bar->UpdateState(IsShownWithAncestors());
        _tool_bar->SetPosition(QRect(bo, be), QRect(vo, ve));
    }
    if (ioi.uid == Util::Path::GetCurrentUID())
        _tool_bar->EnableDelete(true);
}

void CSketchpadHostWnd::OnTextFontSizeChanged(uint32_t size)
{
    // The size goes to the entry at once. On builds that store it, it is saved even without an
    // entry, with the layer flag passed along.
    if (CPrensentEntry* entry = Entry()) {
        entry->SetTextSize(static_cast<uint16_t>(size));
        RequestRedraw(0);
    }
    if (inkwell::ThisEngineBuild().storesTextSize)
        Aux::UserConfig::SetWbTextFontSize(static_cast<int>(size), CMeetingHub::GetWhiteboardSettings().bIsLayer);
}

void CSketchpadHostWnd::OnTextColorChanged(uint32_t, uint32_t text)
{
    // The bar reports an index: the entry is given the colour string for it, while the settings
    // keep the index itself. The first argument is not used.
    const std::string color = TextColorOfIndex(static_cast<int>(text));
    Util::Log::Info(kTag, L"OnTextColorChanged, text_color: %s", platform::Utf8ToWide(color).c_str());
    if (CPrensentEntry* entry = Entry()) {
        entry->SetTextColor(color);
        RequestRedraw(0);
    }
    Aux::UserConfig::SetWbTextColorIndex(static_cast<int>(text), CMeetingHub::GetWhiteboardSettings().bIsLayer);
}

void CSketchpadHostWnd::ShowTouchKeyboard()
{
    // No keyboard is opened here; the method only logs for device kind 1.
    if (HostDeviceKind() == 1)
        Util::Log::Warn(kTag, L"ShowTouchKeyboard: no system touch keyboard on this platform");
}

void CSketchpadHostWnd::CloseTouchKeyboard(const bool& force)
{
    // This only logs as well. With force, as passed when the tool bar is hidden, it does so for
    // any device kind.
    if (force || HostDeviceKind() == 1)
        Util::Log::Info(kTag, L"CloseTouchKeyboard: no system touch keyboard on this platform");
}
