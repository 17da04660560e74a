/*
 * Ties one board together: it owns the input entry, the element table, the host window and the
 * drawing context, and stands between them and the role handler. Commands and board records come
 * in through the On methods, which check that the piece they need exists and pass the call on;
 * results and local actions go out through the role. Units change at this border: received
 * coordinates become world units on the way in, and local actions become protocol units on the way
 * out. OnInit has to run first, because until then the owned pieces are null and calls that need
 * them have no effect.
 */
#include "sketchpad/sketchpadhostwork.h"

#include "graphics/d2d1context.h"
#include "graphics/geometryfuncs.h"
#include "model/namecache.h"
#include "roles/rolehandlerbase.h"
#include "sketchpad/prensententry.h"
#include "sketchpad/protocolunits.h"
#include "sketchpad/sketchpadaxispolicy.h"
#include "sketchpad/sketchpadhostwnd.h"
#include "sketchpad/sketchpadtable.h"
#include "sketchpad/threadcontext.h"

#include <Common/clockmeter.h>
#include <Common/log.h>
#include <Common/path.h>
#include <Common/tickcount.h>
#include <platform/com_types.h>
#include <platform/draw/drawwindow.h>

#include <QApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

constexpr const wchar_t* kTag = L"CSketchpadHostWork";

// Stands in for null strings, which must reach neither a %ls format nor a std::wstring
// constructor.
const wchar_t* Text(const wchar_t* s)
{
    return s ? s : L"";
}

} // namespace

// Walks the program's top-level widgets and lifts the visible, non-minimised ones that carry the
// marker property. Callers run it after the board itself was raised or re-parented, since
// otherwise the board would cover them.
void RaiseMarkedWindows(HWND board)
{
    QWidget* board_widget = kmdraw::WindowWidget(board);
    if (!board_widget)
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Only the presence of the property counts: isValid() is true for any value that was set,
        // even false.
        if (w == board_widget || !w->isVisible() || w->isMinimized() ||
            !w->property("On_SketchpadHostWnd_Top").isValid())
            continue;
        // Both native windows must exist before one can be tied to the other. A widget without a
        // window handle yet is still raised, just not tied.
        if (w->windowHandle() && board_widget->window()->windowHandle())
            w->windowHandle()->setTransientParent(board_widget->window()->windowHandle());
        w->raise();
    }
}

// The scale at which an area of the given protocol size fits the context's axis rectangle. With a
// rectangle of 1600 by 900 and a world size of 800 by 300 the ratios are 2 and 3, and the smaller
// one, 2, keeps the whole width in view.
float FitScale(const SizeOpt& size)
{
    CGraphContext* context = GetCurGraphContext();
    // Written as negated comparisons so that NaN is refused along with zero, negative and tiny
    // sizes; the divisions below rely on it. The answer is then the neutral scale 1.
    if (!context || !(size.width > 1e-5f) || !(size.height > 1e-5f))
        return 1.0f;
    const SizeOpt world = ProtocolUnits::ToWorldSize(size);
    const Rect3D rect = context->GetAxisRect(0);
    return std::min(std::fabs(rect.right - rect.left) / world.width, std::fabs(rect.bottom - rect.top) / world.height);
}

// Registers itself as the current host work at once, before OnInit builds anything. The role is a
// borrowed pointer: it is not deleted here, may be null, and has to outlive the calls made through
// it.
CSketchpadHostWork::CSketchpadHostWork(CRoleHandlerBase* role) : _role(role)
{
    SetCurHostWork(this);
}

CSketchpadHostWork::~CSketchpadHostWork()
{
    const uint64_t begin = Util::Tick::GetTickCount64();
    Util::Log::Info(L"CSketchpadHostWork::OnWorkExit", L"OnWorkExit, Begin: %llu", static_cast<unsigned long long>(begin));
    // The teardown order matters. The table and the entry go while the context and the window
    // still exist and the current context is still set; the context goes before the window whose
    // handle it was initialised with.
    _table.reset();
    _entry.reset();
    if (_context) {
        // Withdraws the current context only if it is this one, so that no dangling pointer stays
        // behind and another context that took its place is left alone.
        if (GetCurGraphContext() == _context.get())
            SetCurGraphContext(nullptr);
        _context.reset();
    }
    // If Qt destroyed the window earlier, the handler connected in OnInit has already set the
    // pointer to null and this does nothing.
    delete _wnd;
    if (GetCurHostWork() == this)
        SetCurHostWork(nullptr);
    Util::Log::Info(L"CSketchpadHostWork::OnWorkExit", L"OnWorkExit, Cost: %llu",
                    static_cast<unsigned long long>(Util::Tick::GetTickCount64() - begin));
}

// Builds each piece only when it is missing, so a second call keeps the existing entry, table and
// window and just starts the context again. The state and rect arguments count only in the call
// that creates the window. The table and the window must be there before InitContext, which
// refuses to run without them.
void CSketchpadHostWork::OnInit(const HWND& parent, const RECT* rect, const uint32_t& state, const uint32_t& is_layer)
{
    constexpr const wchar_t* kInit = L"CSketchpadHostWork::OnInit";
    Util::Log::Info(kInit, L"begin: state: %d, is_layer: %d", static_cast<int>(state), static_cast<int>(is_layer));
    const uint64_t begin = Util::Tick::GetTickCount64();
    uint64_t mark = begin;
    // Milliseconds since the previous call, or since begin for the first one. With a start at 1000
    // and calls at 1005 and 1012 it gives 5 and then 7, so each log line shows the cost of its own
    // step.
    auto cost = [&mark] {
        const uint64_t now = Util::Tick::GetTickCount64();
        const unsigned long long spent = now - mark;
        mark = now;
        return spent;
    };
    if (!_entry) {
        _entry = std::make_unique<CPrensentEntry>();
        Util::Log::Info(kInit, L"OnWorkInit, Create CPrensentEntry, Cost: %llu", cost());
    }
    if (!_table) {
        _table = std::make_unique<CSketchpadTable>();
        Util::Log::Info(kInit, L"OnWorkInit, Create CSketchpadTable, Cost: %llu", cost());
    }
    if (!_wnd) {
        _wnd = new CSketchpadHostWnd(static_cast<int>(is_layer));
        // The window can be destroyed by its Qt parent as well as by this class. Clearing the
        // pointer here keeps the null tests throughout the class truthful and prevents a second
        // delete.
        QObject::connect(_wnd, &QObject::destroyed, [this] { _wnd = nullptr; });
        Util::Log::Info(kInit, L"OnWorkInit, New CSketchpadHostWnd, Cost: %llu", cost());
        const RECT area = rect ? *rect : RECT{0, 0, 0, 0};
        // A layer board is created without a parent, as a top-level window; the handle passed in
        // is only remembered as the top window further down.
        _wnd->Create(is_layer ? nullptr : parent, area, is_layer ? L"LayerSketchpadWnd" : L"SketchpadWnd");
        if (is_layer)
            _wnd->RequestRedraw(0);
        // Has to follow the creation of the window, because OnState passes the input switch on
        // only when there is one.
        OnState(state);
        Util::Log::Info(kInit, L"OnWorkInit, Create CSketchpadHostWnd, hWnd:0x%p, Cost: %llu",
                        static_cast<void*>(_wnd->GetHwnd()), cost());
    }
    if (is_layer)
        _top_window = parent;
    // Local copies, because InitContext takes both by reference and may shrink them to fit the
    // window.
    uint32_t width = GetAxisWidth();
    uint32_t height = GetAxisHeight();
    InitContext(width, height);
    Util::Log::Info(kInit, L"end: Cost: %llu",
                    static_cast<unsigned long long>(Util::Tick::GetTickCount64() - begin));
}

// Starts or restarts the drawing context on the host window. Width and height are in-out: the
// caller gets back the size that was really used. True means that Init returned a non-negative
// code.
bool CSketchpadHostWork::InitContext(uint32_t& width, uint32_t& height)
{
    constexpr const wchar_t* kInitTag = L"CSketchpadHostWork::InitContext";
    if (!_table) {
        Util::Log::Error(kInitTag, L"SketchpadTable not exists");
        return false;
    }
    if (!_wnd || !_wnd->GetHwnd()) {
        Util::Log::Error(kInitTag, L"HostWnd not exists");
        return false;
    }
    const _WhiteboardSettings_ settings = CMeetingHub::GetWhiteboardSettings();
    // Everyone but the initiator gets the board size shrunk or grown to the window with its aspect
    // ratio kept. For a 1600 by 900 board, a 1000 by 1000 window gives 1000 by 562, and a 1000 by
    // 500 window gives 888 by 500; fractions are cut off. Zero sizes skip this, which also keeps
    // the divisions away from zero.
    if (!settings.bIsInitiator && width && height) {
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        const float cw = static_cast<float>(_wnd->width());
        const float ch = static_cast<float>(_wnd->height());
        // True when the window is at least as tall as the board would be at full window width, so
        // the width is the limit; otherwise the height is.
        if (ch >= cw / aspect) {
            width = static_cast<uint32_t>(cw);
            height = static_cast<uint32_t>(cw / aspect);
        } else {
            width = static_cast<uint32_t>(ch * aspect);
            height = static_cast<uint32_t>(ch);
        }
    }
    // The context and its axis policy are made once and kept. Later calls reuse them and only run
    // Init with the new size.
    if (!_context) {
        _policy = std::make_shared<CSketchpadAxisPolicy>();
        _context = std::make_unique<CD2D1Context>(_policy, width, height);
    }
    HWND hwnd = _wnd->GetHwnd();
    const int32_t code = _context->Init(hwnd, settings.bIsInitiator, width, height);
    // This code is also told to the role, once for every call that meets it; other failures show
    // only in the log and in the return value.
    if (code == WB_E_GRAPH_UNSUPPORTED) {
        NotifyNotSupportGraph();
        Util::Log::Error(kInitTag, L"EvtNotSupportGraph");
    }
    // Done whatever Init returned, so a current context being set does not prove that the start
    // succeeded; use the return value for that.
    SetCurGraphContext(_context.get());
    Util::Log::Info(kInitTag, L"clip_width=%u, clip_height=%u, hr=0x%x", width, height, static_cast<unsigned>(code));
    return code >= 0;
}

CSketchpadHostWnd* CSketchpadHostWork::GetHostWnd() const
{
    return _wnd;
}

// Only state 2 lets the user operate the board; any other value turns input off. Page switches
// flip the same window switch without changing the stored state.
void CSketchpadHostWork::OnState(const uint32_t& state)
{
    Util::Log::Info(L"CSketchpadHostWork::OnState", L"state: %d", static_cast<int>(state));
    _state = state;
    if (_wnd)
        _wnd->EnableOperate(state == 2 ? 1 : 0);
}

// Places the board over the given window and ties it to that window as its owner. Nothing happens
// when the handle belongs to no widget of this program or the board is already a child of that
// widget.
void CSketchpadHostWork::OnSetParentWnd(const HWND& parent)
{
    Util::Log::Info(kTag, L"OnSetParentWnd: hWnd=%p", static_cast<void*>(parent));
    QWidget* owner = kmdraw::WindowWidget(parent);
    if (!_wnd || !owner || _wnd->parentWidget() == owner)
        return;
    const QRect r = owner->geometry();
    // Built from left plus width because a RECT excludes its right and bottom edges while
    // QRect::right() includes the last pixel. For left 100 and width 800 this gives 900, where
    // right() would give 899 and lose a pixel.
    const RECT rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    OnMoveWin(rect, 1, (owner->windowFlags() & Qt::WindowStaysOnTopHint) ? 1 : 0);
    // Owned, not embedded: a top-level board stays a top-level window.
    if (_wnd->isWindow() && _wnd->windowHandle())
        _wnd->windowHandle()->setTransientParent(owner->windowHandle());
    _top_window = parent;
    // Needed again although OnMoveWin was called: that one lifts the marked windows only in layer
    // mode, and it ran before the board got its new owner.
    RaiseMarkedWindows(_wnd->GetHwnd());
}

void CSketchpadHostWork::OnSetMinimizeWnd(const uint32_t& is_minimize_wnd)
{
    Util::Log::Info(kTag, L"OnSetMinimizeWnd: is_minimize_wnd=%d", static_cast<int>(is_minimize_wnd));
    if (!_wnd)
        return;
    // Hides or shows the window instead of minimising it: zero shows it, any other value hides it.
    _wnd->setVisible(is_minimize_wnd == 0);
}

// Moves the board to a rectangle whose right and bottom edges are exclusive. The stacking order
// changes only for a layer board with bZorder set; isTopMost is just logged.
void CSketchpadHostWork::OnMoveWin(const RECT& rect, const int& bZorder, const int& isTopMost)
{
    Util::Log::Info(kTag, L"OnMoveWin: rect={%d, %d, %d, %d}, bZorder=%d, isTopMost=%d", rect.left, rect.top,
                    rect.right, rect.bottom, bZorder, isTopMost);
    if (!_wnd)
        return;
    _wnd->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (_wnd->IsLayer() && bZorder) {
        // The board goes first and the marked windows after it. The other way round, the board
        // would end up on top of them.
        _wnd->raise();
        RaiseMarkedWindows(_wnd->GetHwnd());
    }
}

// Switches a board between taking the pointer and letting it through. The window stays visible
// either way.
void CSketchpadHostWork::OnEnableLayerWindow(const uint32_t& enable)
{
    Util::Log::Info(kTag, L"OnEnableLayerWindow: enable=%d", static_cast<int>(enable));
    if (!_wnd)
        return;
    // Resets the active element with an empty descriptor before the pointer is cut off, since the
    // user could no longer act on it afterwards.
    if (!enable && _table)
        _table->SetActiveElem(ElemActiveDesc(), 0);
    if (enable)
        RaiseMarkedWindows(_wnd->GetHwnd());
    // Click-through: the pointer passes the board to the windows below.
    if (QWindow* window = _wnd->windowHandle())
        window->setFlag(Qt::WindowTransparentForInput, enable == 0);
    // Set in addition to the window flag: the flag works on the native window, this attribute on
    // how Qt delivers mouse events among its own widgets. A board without a native window of its
    // own has only the attribute.
    _wnd->setAttribute(Qt::WA_TransparentForMouseEvents, enable == 0);
    _wnd->RequestRedraw(0);
}

// Passed on only while the user may operate the board. The entry gets the message and wParam;
// lParam ends in the log, where both values are cut to 32 bits.
void CSketchpadHostWork::OnNotifyTopWindowMessage(HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam)
{
    const int enabled = _wnd ? _wnd->IsOperateEnabled() : 0;
    Util::Log::Info(kTag, L"OnNotifyTopWindowMessage, hWnd=%p, uMsg=%u, wParam=%u, lparam=%u, is_enable: %d",
                    static_cast<void*>(hwnd), msg, static_cast<unsigned>(wParam), static_cast<unsigned>(lParam),
                    enabled);
    if (enabled && _entry)
        _entry->OnNotifyTopWindowMessage(hwnd, msg, wParam);
}

// Like the text and movie calls below, this is logged even when input is off but reaches the entry
// only when it is on. Text() serves the log line alone: the entry gets the pointers as they came,
// null included.
void CSketchpadHostWork::OnAddImage(const wchar_t* url, const wchar_t* local_path)
{
    const int enabled = _wnd ? _wnd->IsOperateEnabled() : 0;
    Util::Log::Info(kTag, L"OnAddImage, url: %ls, local_path: %ls, is_enable: %d", Text(url), Text(local_path),
                    enabled);
    if (enabled && _entry)
        _entry->AddImage(url, local_path);
}

void CSketchpadHostWork::OnAddText(const wchar_t* text, const POINT& point)
{
    const int enabled = _wnd ? _wnd->IsOperateEnabled() : 0;
    Util::Log::Info(kTag, L"OnAddText, text: %ls, is_enable: %d", Text(text), enabled);
    if (enabled && _entry)
        _entry->AddText(text, point);
}

void CSketchpadHostWork::OnAddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* title, const int32_t& type,
                                    const int64_t& duration)
{
    const int enabled = _wnd ? _wnd->IsOperateEnabled() : 0;
    Util::Log::Info(kTag, L"OnAddMoive, url: %ls, cover: %ls, title: %ls, is_enable: %d", Text(url), Text(cover),
                    Text(title), enabled);
    if (enabled && _entry)
        _entry->AddMoive(url, cover, title, type, duration);
}

// The tool settings from here on do not ask whether input is enabled, so a tool or colour chosen
// while the board is locked still reaches the entry.
void CSketchpadHostWork::OnSetOpType(const uint32_t& type)
{
    Util::Log::Info(kTag, L"OnSetOpType, type: %d", static_cast<int>(type));
    if (!_entry)
        return;
    _entry->SetOpType(type);
    // After SetOpType, so that the cursor is worked out for the new tool and not for the one just
    // left.
    _entry->UpdateCursor();
}

void CSketchpadHostWork::OnSetLineColor(const uint32_t& color)
{
    Util::Log::Info(kTag, L"OnSetLineColor, color: 0x%x", color);
    if (_entry)
        _entry->SetLineColor(StringByColor(color));
}

void CSketchpadHostWork::OnSetLineWidth(const uint16_t& width)
{
    Util::Log::Info(kTag, L"OnSetLineWidth, width: %u", static_cast<unsigned>(width));
    if (_entry)
        _entry->SetLineWidth(width);
}

void CSketchpadHostWork::OnSetMarkerColor(const uint32_t& color)
{
    Util::Log::Info(L"CSketchpadHostWork::OnSetMarkerColor", L"color: 0x%x", color);
    if (_entry)
        _entry->SetMarkerColor(StringByColor(color));
}

void CSketchpadHostWork::OnSetMarkerWidth(const uint16_t& width)
{
    Util::Log::Info(kTag, L"OnSetMarkerWidth, width: %u", static_cast<unsigned>(width));
    if (_entry)
        _entry->SetMarkerWidth(width);
}

void CSketchpadHostWork::OnSetDragramWidth(const uint16_t& width)
{
    Util::Log::Info(kTag, L"OnSetDragramWidth, width: %u", static_cast<unsigned>(width));
    if (_entry)
        _entry->SetDiagramWidth(width);
}

// Takes the colour as a number, unlike the line, marker and text colours, which are turned into
// strings first.
void CSketchpadHostWork::OnSetEraserColor(const uint32_t& color)
{
    Util::Log::Info(kTag, L"OnSetEraserColor, color: 0x%x", color);
    if (_entry)
        _entry->SetEraserColor(color);
}

void CSketchpadHostWork::OnSetTextSize(const uint16_t& size)
{
    Util::Log::Info(kTag, L"OnSetTextSize, size: %u", static_cast<unsigned>(size));
    if (_entry)
        _entry->SetTextSize(size);
}

void CSketchpadHostWork::OnSetTextColor(const uint32_t& color)
{
    Util::Log::Info(kTag, L"OnSetTextColor, color: 0x%x", color);
    if (_entry)
        _entry->SetTextColor(StringByColor(color));
}

void CSketchpadHostWork::OnSetCursorAttr(const wchar_t* path, const int& x_offset, const int& y_offset)
{
    Util::Log::Info(kTag, L"OnSetCursorAttr, local_path: %ls", Text(path));
    if (_entry)
        _entry->SetCursorAttr(path, x_offset, y_offset);
}

void CSketchpadHostWork::OnAddPage(const wid_t& sid, const wchar_t* local_path, const wchar_t* thumb_local_path,
                                   const uint32_t& mft, const float& clip_width, const float& clip_height,
                                   const uint32_t& image_mode)
{
    Util::Log::Info(L"CSketchpadHostWork::OnAddPage",
                    L"sid: %s, local_path: %ls, thumb_local_path: %ls, mft: %d, clip_width=%f, clip_height=%f",
                    FormatPageID(sid).c_str(), Text(local_path), Text(thumb_local_path), static_cast<int>(mft),
                    static_cast<double>(clip_width), static_cast<double>(clip_height));
    if (!_entry)
        return;
    // Null paths arrive as empty strings. The refresh is asked for afterwards, when the entry has
    // already been told about the page.
    _entry->SelectPage(sid, mft, clip_width, clip_height, image_mode, Text(local_path), Text(thumb_local_path));
    RequestSketchpadRefresh(1);
}

// A clear made on this side: it is applied to the board at once and then handed to the role as a
// local action.
void CSketchpadHostWork::OnClearContent(const wid_t& sid, const int& clear_type)
{
    constexpr const wchar_t* kClearTag = L"CSketchpadHostWork::OnClearContent";
    Util::Log::Info(kClearTag, L"sid: %s, clearType=%d", FormatPageID(sid).c_str(), clear_type);
    if (!_entry)
        return;
    const int64_t tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    auto clear = std::make_shared<IntermediateActionClear>(CMeetingHub::GetAutoIncrID());
    // One clock value serves as both begin and end, because a clear has no duration.
    clear->begin_tick = clear->end_tick = tick;
    clear->clearType = clear_type;
    clear->clearPage = static_cast<int32_t>(sid.page);
    clear->op_uid = Util::Path::GetCurrentUID();
    Util::Log::Info(kClearTag, L"Make local clear obj, ioi=%s, type=%d, ts:%lld", FormatObjID(clear->ioi).c_str(),
                    clear_type, static_cast<long long>(tick));
    // Must come before AppendLocalActions, which converts this very object to protocol units in
    // place.
    _entry->ClearContent(clear);
    AppendLocalActions(sid, IntermediateActionList{clear});
}

// Changes one value of the view: 0 is the scale, 1 the horizontal origin, anything else the
// vertical one. The parameters are read, changed and written back as a whole, so the other values
// survive.
void CSketchpadHostWork::SetViewValue(const int& which, const float& value)
{
    CGraphContext* context = _context.get();
    if (!context)
        return;
    ScaleParam param;
    context->GetScaleParam(param);
    if (which == 0)
        param.scale = value;
    else if (which == 1)
        param.origin.x = value;
    else
        param.origin.y = value;
    context->SetScaleParam(param);
    // Only a scale change marks activity, which keeps the window redrawing for a while; scrolling
    // makes do with the single refresh below.
    if (which == 0 && _wnd)
        _wnd->MarkActivity(1);
    RequestSketchpadRefresh(2);
}

void CSketchpadHostWork::OnSetScaleScrollPos(const float& value, const uint32_t&)
{
    Util::Log::Info(kTag, L"OnSetScaleScrollPos, value: %f", static_cast<double>(value));
    SetViewValue(0, value);
}

void CSketchpadHostWork::OnSetHorzScrollPos(const float& value, const uint32_t&)
{
    Util::Log::Info(kTag, L"OnSetHorzScrollPos, value: %f", static_cast<double>(value));
    SetViewValue(1, value);
}

void CSketchpadHostWork::OnSetVertScrollPos(const float& value, const uint32_t&)
{
    Util::Log::Info(kTag, L"OnSetVertScrollPos, value: %f", static_cast<double>(value));
    SetViewValue(2, value);
}

void CSketchpadHostWork::OnGetFocusTextFontSize()
{
    // Without an entry the role is still answered, with size 0.
    const float size = _entry ? _entry->GetActiveTextSize().value : 0.0f;
    if (_role)
        _role->OnFocusTextFontSize(size);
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
    if (_entry)
        _entry->ResetState();
}

void CSketchpadHostWork::OnDumpUI(const wchar_t* path)
{
    Util::Log::Info(kTag, L"OnDumpUI, path: %ls", Text(path));
    if (_table)
        _table->DoDump(Text(path));
}

void CSketchpadHostWork::OnUpdateUserName(const uint32_t& uid, const wchar_t* name)
{
    // A null name is stored as an empty one. The redraw is requested even when there is no cache
    // to store it in.
    if (CNameCache* names = GetCurNameCache())
        names->SetName(uid, Text(name));
    if (_wnd)
        _wnd->RequestRedraw(0);
}

// The result code is ignored: success and failure alike reset the page's download mark.
void CSketchpadHostWork::OnBkgDownloadResult(const wid_t& sid, const long&)
{
    if (_table)
        _table->ResetBkgDownload(sid);
}

// Rechecks the media of the page now shown, whatever page a member's change may concern.
void CSketchpadHostWork::OnMemberListChanged()
{
    if (!_table)
        return;
    wid_t sid;
    _table->GetCurPageID(sid, nullptr);
    _table->CheckMediaSync(sid);
}

void CSketchpadHostWork::OnMemberAttrChanged(const uint32_t&, const uint32_t&)
{
    // Which member and which attribute changed makes no difference here; the whole check is run
    // again.
    OnMemberListChanged();
}

// Board data.

void CSketchpadHostWork::ApplyRemoteView(const IntermediateObjectMagnifier& record)
{
    CGraphContext* context = _context.get();
    // The user's own view records are skipped: the view has usually moved on by the time one comes
    // back, and applying it would pull the board to an older position.
    if (!context || IsCurrentUid(record.op_uid))
        return;
    ScaleParam param;
    context->GetScaleParam(param);
    const PointOpt origin = ProtocolUnits::ToWorldPoint(record.xy);
    // The record has only x and y, so the depth of the current origin is kept.
    param.origin = Point3D(origin.x, origin.y, param.origin.z);
    // A NaN size marks a record that only scrolls; the scale then stays as it is.
    if (!record.wh.IsNan()) {
        const float scale = FitScale(record.wh);
        // Ignores rounding noise, which would otherwise start a redraw period for nothing. From
        // 1.5, a computed 1.500001 leaves the scale alone while 1.51 replaces it.
        if (std::fabs(scale - param.scale) > 1e-5f) {
            param.scale = scale;
            if (_wnd)
                _wnd->MarkActivity(1);
        }
    }
    context->SetScaleParam(param);
    RequestSketchpadRefresh(3);
}

// One received or cached record, converted on a copy: the list handed in
// holds shared objects (the data cache's among them) that stay as they are.
void CSketchpadHostWork::ApplyRecord(const wid_t& sid, const IntermediateObjectBase& source, const bool& refresh)
{
    CSketchpadTable* table = _table.get();
    // An appended undo or redo record gets 3; an ordinary append gets 2, and so does everything in
    // a refresh, even when its undo flag is set.
    const int32_t eot = refresh ? 2 : (source.is_undoredo ? 3 : 2);
    // A text record from another user takes the focus away from the local text box. Records with
    // uid 0 or the user's own uid leave it alone, or typing would be interrupted by one's own
    // text.
    auto text_focus_rule = [this](const uint32_t& op_uid) {
        if (op_uid != 0 && !IsCurrentUid(op_uid) && _entry)
            _entry->KillTextFocus();
    };
    switch (source.iot) {
    case IT_CURSOR:
        // Here and in the other cases the cast checks that the object really has the class its
        // type number claims. A mismatch gives null and the record is passed over.
        if (auto* r = dynamic_cast<const IntermediateObjectCursor*>(&source)) {
            IntermediateObjectCursor copy = *r;
            ProtocolUnits::RecordToWorld(copy);
            if (table)
                table->SetLaserAttr(sid, copy, eot);
        }
        break;
    case IT_TEXT:
        if (auto* r = dynamic_cast<const IntermediateObjectText*>(&source)) {
            IntermediateObjectText copy = *r;
            ProtocolUnits::RecordToWorld(copy);
            if (table)
                table->SetTextAttr(sid, copy, eot);
            text_focus_rule(copy.op_uid);
        }
        break;
    case IT_LINE:
    case IT_MARKERPEN: {
        const bool marker = source.iot == IT_MARKERPEN;
        // Strokes and markers share their fields through a common base. A failed dynamic_cast
        // stays null through the static_cast, so the single test below covers both kinds.
        const IntermediateStrokeFields* fields =
            marker ? static_cast<const IntermediateStrokeFields*>(dynamic_cast<const IntermediateObjectMarker*>(&source))
                   : static_cast<const IntermediateStrokeFields*>(dynamic_cast<const IntermediateObjectStroke*>(&source));
        if (!fields || !table)
            break;
        IntermediateStrokeFields copy = *fields;
        const int32_t end = static_cast<int32_t>(copy.state);
        // Runs exactly once per stroke: before the points on an append, after the points and the
        // offset on a refresh.
        auto attrs = [&] {
            if (marker)
                table->SetMarkerAttr(sid, source.ioi, copy.color.c_str(), copy.pixel_width);
            else
                table->SetLineAttr(sid, source.ioi, copy.color.c_str(), copy.pixel_width);
        };
        if (!refresh)
            attrs();
        // Points are converted one by one as they are handed over, since strokes do not go through
        // RecordToWorld. An empty path adds nothing, but colour, width and offset are still
        // applied.
        for (const auto& entry : copy.path) {
            const PointOpt p = ProtocolUnits::ToWorldPoint(entry.second);
            if (marker)
                table->AddD3DMarker(sid, source.ioi, entry.first, p, end, eot);
            else
                table->AddD3DLine(sid, source.ioi, entry.first, p, end, eot);
        }
        // NaN means that the record carries no offset. Passing it on would put NaN into the
        // stroke's position.
        if (!source.offset.IsNan()) {
            const PointOpt offset = ProtocolUnits::ToWorldPoint(source.offset);
            if (marker)
                table->SetMarkerOffset(sid, source.ioi, source.end_tick, source.op_uid, offset, end, eot);
            else
                table->SetLineOffset(sid, source.ioi, source.end_tick, source.op_uid, offset, end, eot);
        }
        if (refresh)
            attrs();
        break;
    }
    case IT_IMAGE:
        if (auto* r = dynamic_cast<const IntermediateObjectImage*>(&source)) {
            IntermediateObjectImage copy = *r;
            ProtocolUnits::RecordToWorld(copy);
            if (table)
                table->SetImageAttr(sid, copy, eot);
        }
        break;
    case IT_MEDIA:
        if (auto* r = dynamic_cast<const IntermediateObjectMoive*>(&source)) {
            if (!GetPlaybackElementFactory())
                Util::Log::Warn(kTag, L"no playback elements, media record skipped: ioi=%s",
                                FormatObjID(source.ioi).c_str());
            IntermediateObjectMoive copy = *r;
            ProtocolUnits::RecordToWorld(copy);
            if (table)
                table->SetMediaAttr(sid, copy, eot, nullptr);
        }
        break;
    case IT_MEDIALIST:
        // Handed over as it is, with neither a copy nor a unit conversion.
        if (auto* r = dynamic_cast<const IntermediateObjectMediaList*>(&source))
            if (table)
                table->SetMediaList(sid, *r, eot);
        break;
    case IT_DIAGRAM:
        if (auto* r = dynamic_cast<const IntermediateObjectDiagram*>(&source)) {
            IntermediateObjectDiagram copy = *r;
            ProtocolUnits::RecordToWorld(copy);
            if (table)
                table->SetDiagramAttr(sid, copy, eot);
        }
        break;
    case IT_MAGNIFIER:
        if (auto* r = dynamic_cast<const IntermediateObjectMagnifier*>(&source))
            ApplyRemoteView(*r);
        break;
    default:
        // The types below act on elements that are already on the board, so they count only when
        // appended; a refresh leaves them out. A type that matches none of them is dropped without
        // a message.
        if (refresh || !table)
            break;
        if (source.iot == IT_CLEAR) {
            if (auto* r = dynamic_cast<const IntermediateObjectClear*>(&source)) {
                // The entry lets go of its current element before the table clears the page, so
                // that it does not go on working on something that is about to disappear.
                if (_entry) {
                    _entry->DropCurrent(IntermediateObjectID());
                    _entry->CheckCurrent();
                }
                table->ClearContent(sid, std::make_shared<IntermediateObjectClear>(*r));
            }
        } else if (source.iot == IT_REMOVE) {
            if (auto* r = dynamic_cast<const IntermediateObjectRemove*>(&source)) {
                // Same order as for a clear, but limited to the element being removed.
                if (_entry)
                    _entry->DropCurrent(r->rmId);
                table->RemoveElem(r->rmId, r->op_uid);
            }
        } else if (source.iot == IT_RECOVER) {
            if (auto* r = dynamic_cast<const IntermediateObjectRecover*>(&source))
                table->RecoverElem(std::make_shared<IntermediateObjectRecover>(*r));
        } else if (source.iot == IT_MOVE) {
            if (auto* r = dynamic_cast<const IntermediateObjectMove*>(&source)) {
                // Only the offset needs converting, and it is converted in a new object so that
                // the shared record keeps its protocol units.
                auto copy = std::make_shared<IntermediateObjectMove>(*r);
                copy->offset = ProtocolUnits::ToWorldPoint(r->offset);
                table->MoveItem(copy);
            }
        } else if (source.iot == IT_SEL) {
            if (auto* r = dynamic_cast<const IntermediateObjectSel*>(&source)) {
                Util::Log::Info(L"CSketchpadHostWork::OnAppend", L"ioi=%s, selId=%s, tick=%llu",
                                FormatObjID(r->ioi).c_str(), FormatObjID(r->selId).c_str(),
                                static_cast<unsigned long long>(r->begin_tick));
                table->SetSelAttr(sid, *r, eot);
            }
        }
        break;
    }
}

// Applies records strictly in list order, because a clear, remove or move works on what earlier
// records put there. Null entries are skipped. One redraw request at the end serves the whole
// list.
void CSketchpadHostWork::OnAppend(const wid_t& sid, const IntermediateObjectList& objects)
{
    constexpr const wchar_t* kAppend = L"CSketchpadHostWork::OnAppend";
    const uint32_t me = Util::Path::GetCurrentUID();
    for (const auto& object : objects) {
        if (!object)
            continue;
        const IntermediateObjectBase& r = *object;
        const std::wstring id = FormatObjID(r.ioi);
        const std::wstring page = FormatPageID(sid);
        const long long tick = static_cast<long long>(r.begin_tick);
        // These branches differ only in what they log; every record then goes through ApplyRecord
        // below.
        if (r.iot == IT_CLEAR) {
            if (auto* c = dynamic_cast<const IntermediateObjectClear*>(&r))
                Util::Log::Info(kAppend,
                                L"ioi=%s, iot=%d, op_uid=%u, me_uid=%u, tick=%lld, sid=%s, clearPage=%d, clearType=%d",
                                id.c_str(), static_cast<int>(r.iot), r.op_uid, me, tick, page.c_str(), c->clearPage,
                                c->clearType);
        } else if (r.iot == IT_REMOVE) {
            if (auto* m = dynamic_cast<const IntermediateObjectRemove*>(&r))
                Util::Log::Info(kAppend, L"ioi=%s, , iot=%d, op_uid=%u, me_uid=%u, tick=%lld, sid=%s, rmID=%s",
                                id.c_str(), static_cast<int>(r.iot), r.op_uid, me, tick, page.c_str(),
                                FormatObjID(m->rmId).c_str());
        } else if (r.iot == IT_RECOVER) {
            if (auto* v = dynamic_cast<const IntermediateObjectRecover*>(&r))
                Util::Log::Info(kAppend,
                                L"ioi=%s, , iot=%d, op_uid=%u, me_uid=%u, tick=%lld, sid=%s, redoType=%d, redoID=%s",
                                id.c_str(), static_cast<int>(r.iot), r.op_uid, me, tick, page.c_str(),
                                static_cast<int>(v->doFor), FormatObjID(v->redoId).c_str());
        } else {
            Util::Log::Info(kAppend, L"ioi=%s, iot=%d, op_uid=%u, me_uid=%u, tick=%lld, sid=%s", id.c_str(),
                            static_cast<int>(r.iot), r.op_uid, me, tick, page.c_str());
        }
        ApplyRecord(sid, r, false);
    }
    if (_table)
        if (const auto page = _table->GetPage(wid_t(), 0))
            Util::Log::Info(kAppend, L"wid=%s, obj count=%u", FormatPageID(page->GetSid()).c_str(),
                            static_cast<unsigned>(page->GetObjCount()));
    if (_wnd)
        _wnd->RequestRedraw(0);
}

void CSketchpadHostWork::OnRefresh(const wid_t& sid, const IntermediateObjectList& objects)
{
    // The sequence number is raised before any record is applied, and the table's washout runs
    // after the last one. Keep the records between the two.
    IncCurRefreshSeq();
    Util::Log::Info(L"CSketchpadHostWork::OnRefresh", L"sid=%s, refresh_id=%llu", FormatPageID(sid).c_str(),
                    static_cast<unsigned long long>(GetCurRefreshSeq()));
    // Tips are off while the list is replayed. There must be no early return before the matching
    // call with 0, or they would stay off.
    if (_table)
        _table->SuppressTips(1);
    for (const auto& object : objects)
        if (object)
            ApplyRecord(sid, *object, true);
    if (_table) {
        _table->SuppressTips(0);
        // Also runs for an empty list, so a refresh without objects is not the same as no refresh.
        _table->WashoutRefreshSeq();
    }
    // After the washout, so that the entry checks its current element against the table's final
    // content.
    if (_entry)
        _entry->CheckCurrent();
    if (_wnd)
        _wnd->RequestRedraw(0);
}

void CSketchpadHostWork::OnFileUpdate(const wchar_t* local_path, const uint32_t& state)
{
    Util::Log::Info(kTag, L"OnFileUpdate, local_path: %ls, state: %d", Text(local_path), static_cast<int>(state));
    if (!_table)
        return;
    _table->UpdateFileState(Text(local_path), static_cast<int32_t>(state));
    if (_wnd)
        _wnd->RequestRedraw(0);
}

// Locks input, flushes the table's actions and then sends the echo. The flush has to come first,
// so that the role hears of the switch only after it has run.
void CSketchpadHostWork::OnSwitchPage_Notify()
{
    Util::Log::Info(kTag, L"OnSwitchPage_Notify");
    if (_wnd)
        _wnd->EnableOperate(0);
    if (_table)
        _table->FlushActions();
    PostSwitchPageEcho();
}

// The same sequence without the lock, as the user stays on the page.
void CSketchpadHostWork::OnSamePageSwitch_Notify()
{
    Util::Log::Info(kTag, L"OnSamePageSwitch_Notify");
    if (_table)
        _table->FlushActions();
    PostSwitchPageEcho();
}

// Gives back the input that OnSwitchPage_Notify took away; until this call the board stays locked
// unless OnState unlocks it.
void CSketchpadHostWork::OnSwitchPage_Finish()
{
    Util::Log::Info(L"CSketchpadHostWork::OnSwitchPage_Finish", L"enter");
    if (_wnd)
        _wnd->EnableOperate(1);
}

// Answers E_NOTIMPL for switching on and switching off alike.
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

// Audio results are matched to a player by id. An id that no player has is ignored, so a late
// result for a player that is gone does no harm.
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
    // The cast keeps the bits, so a seek number of -1 would arrive as 4294967295.
    if (IMediaPlayerAudio* player = FindPlayerAudio(id))
        player->OnAudioEffectProgress(position, static_cast<uint32_t>(seek_seq));
}

// The calls from here down report outwards to the role. Without a role they are dropped silently;
// nothing is queued for later.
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

// Takes the pointer by value, so moving it on leaves the caller's own pointer untouched.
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

// Converts the actions themselves, not copies, and does so even without a role. A caller must be
// finished with the world values and must not pass the same action twice, or it would be converted
// twice. Null entries are skipped here but stay in the list the role receives.
void CSketchpadHostWork::AppendLocalActions(const wid_t& sid, const IntermediateActionList& actions)
{
    for (const auto& action : actions)
        if (action)
            ProtocolUnits::ActionToProtocol(*action);
    if (_role)
        _role->AppendLocalActions(sid, actions);
}

void CSketchpadHostWork::RequestUserName(uint32_t uid)
{
    if (_role)
        _role->OnFtechUserName(uid);
}

// Sends the whole view state from one snapshot, so the values belong together. Each range goes
// before its position, so that a receiver that limits positions to the range already has the new
// one.
void CSketchpadHostWork::NotifyScaleScrollMeta()
{
    if (!_context || !_role)
        return;
    ScaleParam param;
    _context->GetScaleParam(param);
    _role->OnScaleScrollRange(param.min_scale, param.max_scale);
    _role->OnScaleScrollPos(param.scale);
    _role->OnHorzScrollRange(param.horz_lower, param.horz_upper);
    _role->OnHorzScrollPos(param.origin.x);
    _role->OnVertScrollRange(param.vert_lower, param.vert_upper);
    _role->OnVertScrollPos(param.origin.y);
}

// The sending side of ApplyRemoteView. It reports the visible area's size and not the scale, so
// that each receiver can work out, through FitScale, the scale that shows the same area in its own
// window.
void CSketchpadHostWork::NotifyMagnifier()
{
    if (!_context || !_table || !_role)
        return;
    ScaleParam param;
    _context->GetScaleParam(param);
    const PointOpt origin = ProtocolUnits::ToProtocolPoint(PointOpt(param.origin));
    Rect3D visible = _context->GetAxisRect(1);
    // Cuts off what lies outside the clip rectangle. With 0 to 1600 as the clip and -100 to 900 in
    // view, 0 to 900 remains and a width of 900 is sent.
    Intersect(visible, _context->GetClipRect());
    const SizeOpt size = ProtocolUnits::ToProtocolSize(SizeOpt(visible.right - visible.left, visible.bottom - visible.top));
    wid_t sid;
    _table->GetCurPageID(sid, nullptr);
    _role->OnNotifyMagnifier(sid, GetCurUserViewID(), origin, size);
}

void CSketchpadHostWork::NotifyPageCleared(const uint32_t& op_uid, const int32_t& clear_type)
{
    if (_wnd)
        _wnd->ShowClearNotice(op_uid, clear_type);
}
