/*
 * Turns pointer, key, wheel and menu input into changes on the current sketchpad table, by the
 * tool held in _op_type. A drawing gesture lives in two fields, _curent_type and _current_ioi: a
 * press or held move with no fitting gesture sets both, later moves add to that object, and the
 * button's release clears them. They change together, since a zero id or a kind other than the
 * tool's means that nothing is being drawn. The table, host window and graph context are looked up
 * again at call time and may be absent. Local removals are also handed to the host work as
 * actions.
 */
#include "sketchpad/prensententry.h"

#include "graphics/geometryfuncs.h"
#include "graphics/graphcontext.h"
#include "popups/menuwindow.h"
#include "sketchpad/sketchpadhostwnd.h"
#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/sketchpadtable.h"
#include "sketchpad/threadcontext.h"

#include <Common/clockmeter.h>
#include <Common/kobj.h>
#include <Common/log.h>
#include <Common/path.h>
#include <Common/xdata/recordops.h>
#include <platform/draw/drawwindow.h>
#include <platform/text.h>

#include <QApplication>
#include <QPixmap>
#include <QPointer>

#include <cmath>

namespace {

constexpr const wchar_t* kTag = L"CPrensentEntry";

// Cursor files under the resource folder, in the order of the cursor slots.
constexpr const wchar_t* kCursorFiles[9] = {
    L"/cursor/cursor_line.cur",          L"/cursor/cursor_marker.cur",         L"/cursor/cursor_eraser.cur",
    L"/cursor/cursor_shape.cur",         L"/cursor/cursor_shape_rectangle.cur", L"/cursor/cursor_shape_rhombus.cur",
    L"/cursor/cursor_shape_triangle.cur", L"/cursor/cursor_shape_circle.cur",  L"/cursor/cursor_shape_ellipse.cur",
};

// The cursor slot of a tool, -1 for the arrow.
int CursorSlot(const uint32_t& op_type)
{
    // The numbers must keep to the order of kCursorFiles. Tools 10 and 11 share slot 3, the plain
    // shape cursor, while tool 14 takes slot 5, the rhombus.
    switch (op_type) {
    case WOT_PEN: return 0;
    case WOT_MARKER: return 1;
    case WOT_ERASER: return 2;
    case 10:
    case 11: return 3;
    case 8: return 4;
    case 14: return 5;
    case 9: return 6;
    case 12: return 7;
    case 13: return 8;
    default: return -1;
    }
}

int64_t NewTick() { return UtilClockMeter::ServerTimeMeter::GetUniqueClock(); }

// DiagramKindOfOpType and the default branches of MouseMove and LButtonUp rest on this range being
// unbroken.
bool IsShapeTool(const uint32_t& op_type) { return op_type >= 8 && op_type <= 14; }

ElemActiveDesc EmptyDesc() { return ElemActiveDesc(); }

// The element menu opened last; the entry never destroys it.
QPointer<QWidget>& MenuWindow()
{
    // A QPointer turns null by itself when the widget is destroyed elsewhere, so a menu that is
    // gone reads as no menu instead of a dangling pointer.
    static QPointer<QWidget> menu;
    return menu;
}

} // namespace

// Shape tools 8 to 14 become kinds 1 to 7, so tool 10 gives 3. Any other tool gives 0.
int32_t DiagramKindOfOpType(const uint32_t& op_type)
{
    return IsShapeTool(op_type) ? static_cast<int32_t>(op_type) - 7 : 0;
}

// Loads the cursors and makes this the current entry; with several entries the one built last is
// current.
CPrensentEntry::CPrensentEntry()
    : _line_color(StringByColor(0x000000FFu)), _line_width(1.0f, GetAxisWidth()),
      _marker_color(StringByColor(0x00000080u)), _marker_width(16.0f, GetAxisWidth()),
      _diagram_width(1.0f, GetAxisWidth()), _text_color(StringByColor(0xFF0000FFu)),
      _text_size(18.0f, GetAxisWidth())
{
    const std::wstring folder = static_cast<const wchar_t*>(Util::Path::GetResMatFolder());
    for (size_t i = 0; i < _cursors.size(); ++i) {
        const QPixmap pixmap(QString::fromStdWString(folder + kCursorFiles[i]));
        // A file that fails to load gives a null pixmap. That is remembered by slot, so
        // UpdateCursor can tell a missing cursor from a loaded one.
        _cursor_loaded[i] = !pixmap.isNull();
        if (_cursor_loaded[i])
            _cursors[i] = QCursor(pixmap);
    }
    SetCurPrensentEntry(this);
}

CPrensentEntry::~CPrensentEntry()
{
    // Another entry may have registered since; clearing without this test would unregister that
    // one.
    if (GetCurPrensentEntry() == this)
        SetCurPrensentEntry(nullptr);
}

// Null when there is no current table or when it is of another class, so callers test the result
// before use.
CSketchpadTable* CPrensentEntry::Table() const
{
    return dynamic_cast<CSketchpadTable*>(GetCurSketchpadTable());
}

// Without a table the id stays as default-built. Callers that need a page test it with IsZero.
wid_t CPrensentEntry::CurrentPageId() const
{
    wid_t sid;
    if (CSketchpadTable* table = Table())
        table->GetCurPageID(sid, nullptr);
    return sid;
}

void CPrensentEntry::HitTest(const Point3D& point, ElemActiveDesc& desc) const
{
    // Cleared first, so that without a table the caller gets an empty description and not what an
    // earlier hit left there.
    desc = EmptyDesc();
    if (CSketchpadTable* table = Table())
        table->HitTest(_op_type, point, desc);
}

// Touches only the stored width. DrawLine reads it when a stroke begins, so a stroke already under
// way keeps the width it was started with.
void CPrensentEntry::SetLineWidth(const uint16_t& width) { _line_width = AxisWidthValue(width, GetAxisWidth()); }
void CPrensentEntry::SetMarkerWidth(const uint16_t& width) { _marker_width = AxisWidthValue(width, GetAxisWidth()); }
void CPrensentEntry::SetDiagramWidth(const uint16_t& width) { _diagram_width = AxisWidthValue(width, GetAxisWidth()); }

void CPrensentEntry::SetCursorAttr(const wchar_t* path, const int& value1, const int& value2)
{
    _cursor_path = path ? path : L"";
    _cursor_value1 = value1;
    _cursor_value2 = value2;
}

// Picks the tool and settles what becomes of the active element. Choosing the same tool again does
// nothing, not even a redraw.
void CPrensentEntry::SetOpType(const uint32_t& type)
{
    if (type == _op_type)
        return;
    CSketchpadTable* table = Table();
    if (type == WOT_NONE && table)
        table->SetActiveElem(EmptyDesc(), 0);
    // A shape just drawn is the active element, so going from a shape tool to select keeps it
    // ready to be moved. This reads the old tool and must come before _op_type is set.
    const bool keep_active = type == WOT_TEXT || (type == WOT_SELECT && IsShapeTool(_op_type));
    // An empty description stands for a press on bare board.
    if (!keep_active && table)
        table->LButtonDown(EmptyDesc());
    _op_type = type;
    // Text must not stay active under another tool. This also covers the step from a shape tool to
    // select, where the press above was left out.
    if (type != WOT_TEXT && table) {
        ElemActiveDesc active;
        if (table->GetActiveElem(active, nullptr) && active.kind == ELEM_TEXT)
            table->LButtonDown(EmptyDesc());
    }
    RequestRedraw(1);
}

void CPrensentEntry::UpdateCursor()
{
    ISketchpadHostWnd* wnd = GetCurHostWnd();
    if (!wnd)
        return;
    auto* host = dynamic_cast<CSketchpadHostWnd*>(wnd);
    // The arrow is shown both for tools without a slot and while operating is disabled, whatever
    // the tool.
    const int slot = host && host->IsOperateEnabled() ? CursorSlot(_op_type) : -1;
    if (QWidget* widget = kmdraw::WindowWidget(wnd->GetHwnd())) {
        // A tool whose cursor file is missing shows the cross.
        if (slot < 0)
            widget->setCursor(Qt::ArrowCursor);
        else if (_cursor_loaded[static_cast<size_t>(slot)])
            widget->setCursor(_cursors[static_cast<size_t>(slot)]);
        else
            widget->setCursor(Qt::CrossCursor);
    }
    RequestRedraw(1);
}

// Gives 1 when a host window was there to take the request, else 0.
int CPrensentEntry::RequestRedraw(const int32_t& at_once)
{
    ISketchpadHostWnd* wnd = GetCurHostWnd();
    if (!wnd)
        return 0;
    wnd->RequestRedraw(at_once);
    return 1;
}

// A zero id drops whatever is being drawn; any other id drops it only if it is that very object.
// Only the entry's own note of the gesture is forgotten: the table is not called, so what was
// drawn so far is not removed here.
void CPrensentEntry::DropCurrent(const IntermediateObjectID& ioi)
{
    if (!ioi.IsZero() && ioi != _current_ioi)
        return;
    _curent_type = kNone;
    _current_ioi = IntermediateObjectID();
    RequestRedraw(1);
}

// Forgets the gesture once the table finds no page for its object, so that later points are not
// added to an object that is gone.
void CPrensentEntry::CheckCurrent()
{
    CSketchpadTable* table = Table();
    if (_current_ioi.IsZero() || !table)
        return;
    if (table->GetPageID(_current_ioi).IsZero()) {
        _curent_type = kNone;
        _current_ioi = IntermediateObjectID();
    }
}

void CPrensentEntry::ResetState()
{
    DropCurrent(IntermediateObjectID());
    if (CSketchpadTable* table = Table())
        table->ClearActiveState();
    RequestRedraw(1);
}

// Tests the bounding rectangle of the active element, not its outline, so a point in an empty
// corner of that rectangle counts as a hit.
int CPrensentEntry::HitActiveElem(const Point3D& point)
{
    CSketchpadTable* table = Table();
    ElemActiveDesc active;
    if (!table || !table->GetActiveElem(active, nullptr))
        return 0;
    Rect3D rect;
    if (!table->GetElemBoundRect(active.key, rect))
        return 0;
    return IsInRect(point, rect) ? 1 : 0;
}

void CPrensentEntry::DragBoard(const Point3D& prev, const Point3D& now)
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return;
    // The present parameters are read first and only the origin is altered, so the scale stays as
    // it was. A pointer step from x 10 to x 13 takes 3 off origin.x.
    ScaleParam param;
    context->GetScaleParam(param);
    param.origin.x -= now.x - prev.x;
    param.origin.y -= now.y - prev.y;
    context->SetScaleParam(param);
}

// Sends one laser point as a record whose path holds a single entry, keyed by its tick. The caller
// must have checked the table and set _current_ioi: neither is tested here. State 1 goes out while
// the button is held, 2 on release.
void CPrensentEntry::SendLaser(const wid_t& sid, const Point3D& point, const uint32_t& state)
{
    IntermediateObjectCursor record(_current_ioi);
    const int64_t tick = NewTick();
    record.begin_tick = record.end_tick = tick;
    record.state = state;
    record.path[tick] = PointOpt(point);
    Table()->SetLaserAttr(sid, record, 1);
}

void CPrensentEntry::LaserAt(const Point3D& point)
{
    CSketchpadTable* table = Table();
    const wid_t sid = CurrentPageId();
    if (!table || sid.IsZero())
        return;
    // The first point of a laser gesture takes a new object id. Later points reuse it until
    // LButtonUp clears it, so they all belong to one object.
    if (_curent_type != kCursor || _current_ioi.IsZero()) {
        DropCurrent(_current_ioi);
        _curent_type = kCursor;
        _current_ioi = GetAutoObjectID();
        SendLaser(sid, point, 1);
    }
    SendLaser(sid, point, 1);
}

// Starts an empty box of no size at the point and makes it active. The caller must have checked
// the table.
void CPrensentEntry::NewTextBox(const Point3D& point)
{
    CSketchpadTable* table = Table();
    IntermediateObjectText record(GetAutoObjectID());
    record.op_uid = Util::Path::GetCurrentUID();
    record.xy = PointOpt(point);
    record.wh = SizeOpt(0.0f, 0.0f, 0.0f);
    record.font_size = _text_size;
    record.color = StringOpt(1, _text_color.c_str());
    record.text = StringOpt(1, "");
    record.begin_tick = record.end_tick = NewTick();
    // The record goes in before the box is made active, because the active description refers to
    // it by its key.
    table->SetTextAttr(CurrentPageId(), record, 1);
    ElemActiveDesc desc;
    desc.kind = ELEM_TEXT;
    desc.key = record.ioi;
    desc.state = 0;
    desc.point = PointOpt(point);
    table->SetActiveElem(desc, 1);
}

void CPrensentEntry::LButtonDown(const Point3D& point)
{
    Util::Log::Info(kTag, L"LButtonDown, _op_type: %d, point: (%.5f, %.5f)", static_cast<int>(_op_type),
                    static_cast<double>(point.x), static_cast<double>(point.y));
    CSketchpadTable* table = Table();
    if (!table)
        return;
    // Select is exempt because it also drags the board, which may begin outside the clip
    // rectangle. For other tools a press out there is dropped before it changes anything. Without
    // a graph context there is no such limit.
    if (_op_type != WOT_SELECT)
        if (CGraphContext* context = GetCurGraphContext())
            if (!IsInRect(point, context->GetClipRect()))
                return;
    if (table->NeedRetryBkg())
        if (auto* work = dynamic_cast<CSketchpadHostWork*>(GetCurHostWork()))
            work->RetryDownBkg(CurrentPageId());
    table->SetHoverElem(EmptyDesc());
    ElemActiveDesc desc;
    switch (_op_type) {
    case WOT_SELECT:
        HitTest(point, desc);
        table->LButtonDown(desc);
        break;
    case WOT_PEN:
    case WOT_MARKER:
        // The press is passed on as a held move of no length, so DrawLine opens the stroke right
        // here and a click without any movement still leaves a point. These tools never read the
        // window point, so null will do.
        MouseMove(1, point, point, nullptr);
        break;
    // Text under the pointer becomes active. If there is none but some element is active, the
    // press only moves the active state to what was hit. Only with nothing active is a new box
    // made, so a click beside an open box does not add another.
    case WOT_TEXT: {
        HitTest(point, desc);
        ElemActiveDesc active;
        if (desc.kind == ELEM_TEXT) {
            table->SetActiveElem(desc, 1);
            table->LButtonDown(desc);
        } else if (table->GetActiveElem(active, nullptr)) {
            table->SetActiveElem(desc, 0);
            table->LButtonDown(desc);
        } else {
            NewTextBox(point);
        }
        break;
    }
    case WOT_CURSOR:
        LaserAt(point);
        break;
    case WOT_ELEMENT: {
        ElemActiveDesc active;
        // The active element is asked first, and an answer of 1 removes it. Leaving the switch
        // then keeps the same press from also reaching whatever lies beneath.
        if (table->GetActiveElem(active, nullptr) && !active.key.IsZero() &&
            table->HitTestElem(WOT_ELEMENT, active.key, point) == 1) {
            RemoveElem(0, active.key, 0);
            break;
        }
        HitTest(point, desc);
        table->LButtonDown(desc);
        // The table gets the press before the element goes, since the description names an element
        // that must still exist.
        if (desc.state == 1)
            RemoveElem(0, desc.key, 0);
        break;
    }
    // The eraser and the shape tools have no case here: their work begins with the first held
    // move.
    default:
        break;
    }
}

// Adds a point to the stroke of this kind, opening one if needed. Gives 0 without a table or page,
// else 1.
int CPrensentEntry::DrawLine(const int32_t& type, const Point3D& now)
{
    CSketchpadTable* table = Table();
    const wid_t sid = CurrentPageId();
    if (!table || sid.IsZero())
        return 0;
    const bool marker = type == kMarker;
    if (_curent_type != type || _current_ioi.IsZero()) {
        // Passing the current id always drops: it is either zero or equal to itself. This ends a
        // gesture left over from another tool before its fields are reused.
        DropCurrent(_current_ioi);
        table->SetActiveElem(EmptyDesc(), 0);
        _curent_type = type;
        _current_ioi = GetAutoObjectID();
        // Colour and width are sent once, ahead of the first point, and the later calls carry
        // points only.
        const AxisWidthValue& width = marker ? _marker_width : _line_width;
        const PixelRational pixels(static_cast<uint32_t>(width.value), GetAxisWidth());
        if (marker)
            table->SetMarkerAttr(sid, _current_ioi, _marker_color.c_str(), pixels);
        else
            table->SetLineAttr(sid, _current_ioi, _line_color.c_str(), pixels);
    }
    // The 1 before the last argument marks a point of a stroke still going on; EndLine passes 2
    // there for the last one.
    if (marker)
        table->AddD3DMarker(sid, _current_ioi, NewTick(), now, 1, 1);
    else
        table->AddD3DLine(sid, _current_ioi, NewTick(), now, 1, 1);
    return 1;
}

// Creates the shape on the first held move and afterwards only moves its endpoint. The start is
// therefore where that first move was reported, not where the button went down.
int CPrensentEntry::DrawShape(const Point3D& now)
{
    CSketchpadTable* table = Table();
    const wid_t sid = CurrentPageId();
    if (!table || sid.IsZero())
        return 0;
    if (_curent_type != kDiagram || _current_ioi.IsZero()) {
        DropCurrent(_current_ioi);
        table->SetActiveElem(EmptyDesc(), 0);
        _curent_type = kDiagram;
        _current_ioi = GetAutoObjectID();
        IntermediateObjectDiagram record(_current_ioi);
        record.begin_tick = record.end_tick = NewTick();
        record.op_uid = Util::Path::GetCurrentUID();
        record.xy = PointOpt(now);
        record.wh = SizeOpt(kShapeSeed, kShapeSeed, FLOAT_NA);
        record.pixel_width = PixelRational(static_cast<uint32_t>(_diagram_width.value), GetAxisWidth());
        // Shapes have a width of their own but take their colour from the line tool.
        record.color = _line_color;
        record.dpt = static_cast<uint32_t>(DiagramKindOfOpType(_op_type));
        record.points.push_back(PointOpt(now));
        table->SetDiagramAttr(sid, record, 1);
        // Making the new shape active is what lets SetOpType keep it when the user goes on to
        // select.
        ElemActiveDesc desc;
        desc.kind = ELEM_DIAGRAM;
        desc.key = _current_ioi;
        desc.state = 12;
        table->SetActiveElem(desc, 0);
    }
    // While the button is held the endpoint lies kShapeSeed off the pointer in y and the last
    // argument is 0. LButtonUp later sends the pointer's own place with 1.
    table->UpdateDiagramEndpoint(_current_ioi, NewTick(), Util::Path::GetCurrentUID(),
                                 PointOpt(now.x, now.y + kShapeSeed, 0.0f), 0);
    return 1;
}

// Hands a drag step to the element's own handling. The caller must have checked the table; an
// element that no longer has a page gives 0.
int CPrensentEntry::MoveFocused(const ElemActiveDesc& desc, const int32_t& held, const Point3D& prev,
                                const Point3D& now)
{
    CSketchpadTable* table = Table();
    if (table->GetPageID(desc.key).IsZero())
        return 0;
    table->UpdateElemCursor(_op_type, desc);
    // The table takes a pointer to the flags and `held` is const, so a copy is passed and whatever
    // is written to it is dropped.
    int32_t flags = held;
    table->MouseMoveFocus(desc, &flags, now, Size3D(now.x - prev.x, now.y - prev.y, 0.0f));
    return 1;
}

// Without a button this only follows the hover; with one it carries on the tool's gesture. The
// result is 1 when the move was used and 0 when not; dragging the board also gives 0.
int CPrensentEntry::MouseMove(const int32_t& held, const Point3D& prev, const Point3D& now, const POINT* win)
{
    CSketchpadTable* table = Table();
    if (!table)
        return 0;
    if (!held) {
        // Pen, marker, text and shape tools leave the hovered element as it was when no button is
        // held.
        if (_op_type != WOT_SELECT && _op_type != WOT_ERASER && _op_type != WOT_CURSOR && _op_type != WOT_ELEMENT)
            return 0;
        ElemActiveDesc desc;
        HitTest(now, desc);
        table->SetHoverElem(desc);
        table->UpdateElemCursor(_op_type, desc);
        return 1;
    }
    Util::Log::Debug(L"CPrensentEntry::MouseMove",
                     L"win_pt(%d, %d), now_pt: (%.5f, %.5f),_op_type: %d, _curent_type: %d, _current_ioi: %u_%llu",
                     win ? static_cast<int>(win->x) : 0, win ? static_cast<int>(win->y) : 0,
                     static_cast<double>(now.x), static_cast<double>(now.y), static_cast<int>(_op_type), _curent_type,
                     _current_ioi.uid, static_cast<unsigned long long>(_current_ioi.seq));
    switch (_op_type) {
    case WOT_SELECT: {
        ElemActiveDesc desc;
        if (!table->GetActiveElem(desc, nullptr)) {
            ElemActiveDesc hover;
            // With nothing active, a hovered text can be dragged without being clicked first. Its
            // state is set to 0 because KeyDown takes any other state of an active text as editing
            // and would send it the keys.
            if (table->GetHoverElem(hover) && hover.kind == ELEM_TEXT) {
                hover.state = 0;
                table->SetActiveElem(hover, 0);
                desc = hover;
            }
        }
        if (!desc.key.IsZero())
            return MoveFocused(desc, held, prev, now);
        // No element to move, so the drag shifts the board.
        DragBoard(prev, now);
        return 0;
    }
    case WOT_PEN:
        return DrawLine(kStroke, now);
    case WOT_MARKER:
        return DrawLine(kMarker, now);
    case WOT_ERASER: {
        Point3D point = now;
        // The tested point lies to the right of and above the pointer, by an offset in window
        // pixels, so it is applied before the conversion to the axis. Were the offset 4, window
        // point (100, 100) would be tested at (104, 96). Without a window point the axis point is
        // used as it is.
        if (win)
            point = WndPointToAxis(POINT{win->x + kEraserOffset, win->y - kEraserOffset});
        const IntermediateObjectID hit = table->EraserHit(WOT_ERASER, point);
        if (hit.IsZero())
            return 0;
        RemoveElem(0, hit, 0);
        return 1;
    }
    case WOT_TEXT: {
        ElemActiveDesc desc;
        // The text tool drags only a text that is already active; it does not pick one up from the
        // hover.
        if (CurrentPageId().IsZero() || !table->GetActiveElem(desc, nullptr) || desc.kind != ELEM_TEXT ||
            desc.key.IsZero())
            return 0;
        return MoveFocused(desc, held, prev, now);
    }
    case WOT_CURSOR:
        if (CurrentPageId().IsZero())
            return 0;
        LaserAt(now);
        return 1;
    default:
        return IsShapeTool(_op_type) ? DrawShape(now) : 0;
    }
}

// Treats a release with no gesture behind it as a click. Inside the active element's rectangle
// nothing changes; elsewhere the table gets a press on what lies there, which may be nothing.
void CPrensentEntry::TapElement(const Point3D& point)
{
    if (HitActiveElem(point))
        return;
    ElemActiveDesc desc;
    HitTest(point, desc);
    Table()->LButtonDown(desc);
}

void CPrensentEntry::EndLine(const int32_t& type, const Point3D& point)
{
    CSketchpadTable* table = Table();
    if (_curent_type != type || _current_ioi.IsZero()) {
        TapElement(point);
        return;
    }
    // The page is looked up from the object, not taken as the current one, so the last point goes
    // to the page that holds the stroke. If the object is gone no point is sent, but the gesture
    // is still cleared below.
    const wid_t sid = table->GetPageID(_current_ioi);
    if (!sid.IsZero()) {
        if (type == kMarker)
            table->AddD3DMarker(sid, _current_ioi, NewTick(), point, 2, 1);
        else
            table->AddD3DLine(sid, _current_ioi, NewTick(), point, 2, 1);
    }
    _curent_type = kNone;
    _current_ioi = IntermediateObjectID();
}

void CPrensentEntry::LButtonUp(const Point3D& point)
{
    Util::Log::Info(kTag, L"LButtonUp, _op_type: %d, point: (%.5f, %.5f), _curent_type: %d, _current_ioi: %u_%llu",
                    static_cast<int>(_op_type), static_cast<double>(point.x), static_cast<double>(point.y),
                    _curent_type, _current_ioi.uid, static_cast<unsigned long long>(_current_ioi.seq));
    CSketchpadTable* table = Table();
    if (!table)
        return;
    ElemActiveDesc desc;
    switch (_op_type) {
    case WOT_SELECT: {
        HitTest(point, desc);
        // A release over bare board has nothing to bring back inside.
        if (desc.key.IsZero())
            break;
        ElemActiveDesc active;
        int32_t editing = 0;
        const bool has_active = table->GetActiveElem(active, &editing) != 0;
        // The table is asked again as long as it reports a non-zero result, but at most three
        // times, so the loop ends even if the element never settles.
        for (int i = 0; i < 3 && table->InsureInside(desc.key); ++i) {
        }
        // The active text is set again with its state unchanged, after the calls above may have
        // moved it.
        if (has_active && active.kind == ELEM_TEXT && active.key == desc.key)
            table->SetActiveElem(active, active.state);
        break;
    }
    case WOT_PEN:
        EndLine(kStroke, point);
        break;
    case WOT_MARKER:
        EndLine(kMarker, point);
        break;
    case WOT_CURSOR: {
        if (_curent_type != kCursor || _current_ioi.IsZero()) {
            Util::Log::Info(kTag, L"LButtonUp, WOT_CURSOR ioi empty, type: %d", _curent_type);
            break;
        }
        const wid_t sid = table->GetPageID(_current_ioi);
        if (!sid.IsZero())
            SendLaser(sid, point, 2);
        _curent_type = kNone;
        _current_ioi = IntermediateObjectID();
        break;
    }
    case WOT_ELEMENT:
        HitTest(point, desc);
        table->LButtonUp(desc);
        break;
    default:
        if (!IsShapeTool(_op_type))
            break;
        if (_curent_type != kDiagram || _current_ioi.IsZero()) {
            TapElement(point);
            break;
        }
        // The last argument 1 closes the shape at the pointer's exact place. The gesture is
        // cleared even when there is no page to send to.
        if (!CurrentPageId().IsZero())
            table->UpdateDiagramEndpoint(_current_ioi, NewTick(), Util::Path::GetCurrentUID(), PointOpt(point), 1);
        _curent_type = kNone;
        _current_ioi = IntermediateObjectID();
        break;
    }
}

void CPrensentEntry::LButtonDBlick(const Point3D& point)
{
    CSketchpadTable* table = Table();
    if (!table)
        return;
    ElemActiveDesc desc;
    if (_op_type == WOT_SELECT) {
        HitTest(point, desc);
        if (desc.kind == ELEM_TEXT) {
            ElemActiveDesc active;
            // Read before the table handles the double click, which may change what is active.
            // Only if nothing was active before is the text made active here.
            table->GetActiveElem(active, nullptr);
            table->LButtonDBlick(desc);
            if (active.key.IsZero())
                table->SetActiveElem(desc, 1);
        } else if (desc.kind == ELEM_MUSIC) {
            table->LButtonDBlick(desc);
        }
    } else if (_op_type == WOT_TEXT) {
        HitTest(point, desc);
        if (desc.kind == ELEM_TEXT)
            table->LButtonDBlick(desc);
        else if (desc.key.IsZero())
            table->SetActiveElem(EmptyDesc(), 0);
    }
}

// Removes an element from the table and passes the removal on. The tools call it with kind 0 when
// they have only an id; the removal is still passed on, but the text focus step is skipped.
void CPrensentEntry::RemoveElem(const int32_t& kind, const IntermediateObjectID& ioi, const uint32_t&)
{
    CSketchpadTable* table = Table();
    if (!table)
        return;
    // Looked up before the removal, since the action below needs the page and the table may not
    // know it afterwards. An id without a page ends the call, so removing an element twice does no
    // harm.
    const wid_t sid = table->GetPageID(ioi);
    if (sid.IsZero())
        return;
    if (kind == ELEM_TEXT)
        if (const auto page = table->GetPage(sid, 0))
            page->KillFocus(ioi);
    table->PreLocalRemoveItem(ioi);
    table->RemoveElem(ioi, Util::Path::GetCurrentUID());
    // The kinds listed here are also sent to the host work as an action. An element of another
    // kind is taken off the table only.
    switch (kind) {
    case 0:
    case ELEM_LINE:
    case ELEM_TEXT:
    case ELEM_SCALE_IMAGE:
    case ELEM_MOIVE:
    case ELEM_MUSIC:
    case ELEM_DIAGRAM: {
        // The action has an id of its own and names the removed element as its target.
        auto remove = std::make_shared<IntermediateActionRemove>(GetAutoObjectID(), ioi);
        remove->begin_tick = remove->end_tick = NewTick();
        if (ISketchpadHostWork* work = GetCurHostWork())
            work->AppendLocalActions(sid, IntermediateActionList{remove});
        break;
    }
    default:
        break;
    }
    RequestRedraw(1);
}

// The colour is kept for text made later and also given to the active text, if there is one. That
// record fills in only the user, the colour and the ticks.
void CPrensentEntry::SetTextColor(const std::string& color)
{
    _text_color = color;
    CSketchpadTable* table = Table();
    ElemActiveDesc active;
    if (!table || !table->GetActiveElem(active, nullptr) || active.kind != ELEM_TEXT || active.key.IsZero())
        return;
    IntermediateObjectText record(active.key);
    record.op_uid = Util::Path::GetCurrentUID();
    record.color = StringOpt(1, color.c_str());
    record.begin_tick = record.end_tick = NewTick();
    table->SetTextAttr(CurrentPageId(), record, 1);
    RequestRedraw(1);
}

void CPrensentEntry::SetTextSize(const uint16_t& size)
{
    // The size is paired with the current scale ratio, where the width setters use the axis width.
    _text_size = AxisWidthValue(static_cast<float>(size), static_cast<uint32_t>(GetCurrentScaleRatio(0)));
    CSketchpadTable* table = Table();
    ElemActiveDesc active;
    if (!table || !table->GetActiveElem(active, nullptr) || active.kind != ELEM_TEXT || active.key.IsZero())
        return;
    IntermediateObjectText record(active.key);
    record.op_uid = Util::Path::GetCurrentUID();
    record.font_size = _text_size;
    record.begin_tick = record.end_tick = NewTick();
    table->SetTextAttr(CurrentPageId(), record, 1);
    RequestRedraw(1);
}

// A value of 0 means that no text is active.
AxisWidthValue CPrensentEntry::GetActiveTextSize()
{
    CSketchpadTable* table = Table();
    ElemActiveDesc active;
    if (!table || !table->GetActiveElem(active, nullptr) || active.kind != ELEM_TEXT)
        return AxisWidthValue(0.0f, GetAxisWidth());
    AxisWidthValue size(0.0f, GetAxisWidth());
    // Called for the size it writes through the pointer; the text it returns is not used.
    table->GetElemText(active.key, &size);
    return size;
}

long CPrensentEntry::SelectPage(const wid_t& sid, const uint32_t& mft, const float& clip_width,
                                const float& clip_height, const uint32_t& image_mode, const wchar_t* local_path,
                                const wchar_t* thumb_path)
{
    CSketchpadTable* table = Table();
    // 0x80004005 is E_FAIL, a negative result like the other failures.
    if (!table)
        return static_cast<long>(0x80004005L);
    // Going to another page ends the gesture and the active state first, so neither is carried
    // over. Choosing the page already shown, or passing a zero id, leaves them alone.
    if (!sid.IsZero() && sid != CurrentPageId())
        ResetState();
    const long hr = table->SelectPage(sid, mft, clip_width, clip_height, image_mode, local_path, thumb_path);
    Util::Log::Info(L"CPrensentEntry::SelectPage", L"wid: %s, hr: 0x%x, clip_width=%f, clip_height=%f",
                    FormatPageID(sid).c_str(), static_cast<unsigned>(hr), static_cast<double>(clip_width),
                    static_cast<double>(clip_height));
    RequestRedraw(1);
    return hr;
}

long CPrensentEntry::ClearContent(const std::shared_ptr<IntermediateActionClear>& clear)
{
    // Done even if the clear then fails, so no stroke goes on across it.
    DropCurrent(IntermediateObjectID());
    CSketchpadTable* table = Table();
    if (!table || !clear)
        return WB_E_NO_PAGE;
    // IntermediateAssign is given a pointer that can be written through, so it gets a copy and the
    // caller's shared action stays untouched.
    IntermediateActionClear copy = *clear;
    const long hr = table->ClearContent(CurrentPageId(), IntermediateAssign(&copy));
    if (hr < 0)
        return hr;
    Util::Log::Info(L"CPrensentEntry::ClearContent", L"will reresh wnd");
    RequestRedraw(0);
    return hr;
}

void CPrensentEntry::KillTextFocus()
{
    CSketchpadTable* table = Table();
    ElemActiveDesc active;
    if (table && table->GetActiveElem(active, nullptr) && active.kind == ELEM_TEXT)
        table->SetActiveElem(ElemActiveDesc(), 0);
}

void CPrensentEntry::EnableOperate(const int32_t& enable)
{
    if (CSketchpadTable* table = Table())
        table->EnableOperate(enable);
}

int CPrensentEntry::Render(int32_t& full)
{
    CSketchpadTable* table = Table();
    return table ? table->Render(_op_type, static_cast<uint32_t>(full)) : 0;
}

// Keys, wheel and the element menu.

int CPrensentEntry::KeyDown(const int32_t& vk)
{
    // For callers that do not know the state of Ctrl: Qt is asked for the modifiers it holds now.
    return KeyDown(vk, (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0);
}

int CPrensentEntry::KeyDown(const int32_t& vk, const bool& control_held)
{
    CSketchpadTable* table = Table();
    if (!table)
        return 0;
    ElemActiveDesc active;
    table->GetActiveElem(active, nullptr);
    // A text being edited gets the key before anything else. Delete and Ctrl+C then belong to the
    // editor and do not remove or copy the whole element.
    if (active.kind == ELEM_TEXT && active.state != 0)
        return table->KeyDownActive(&vk);
    if (vk == kVkDelete) {
        // With nothing active the id has no page and RemoveElem returns early, yet the key still
        // counts as handled.
        RemoveElem(active.kind, active.key, 0);
        return 1;
    }
    if (vk == kVkC && control_held) {
        // If there is no active text to copy, the key falls through and is reported as not
        // handled.
        if (!CurrentPageId().IsZero() && active.kind == ELEM_TEXT && !active.key.IsZero()) {
            const std::wstring text = table->GetElemText(active.key, nullptr);
            Util::Clipboard::SetText(text.c_str(), -1);
            return 1;
        }
    }
    return 0;
}

int CPrensentEntry::OnChar(const uint32_t& ch)
{
    CSketchpadTable* table = Table();
    return table ? table->CharActive(&ch) : 0;
}

void CPrensentEntry::OnNotifyTopWindowMessage(HWND, const uint32_t& msg, const uint64_t& wParam)
{
    auto* wnd = dynamic_cast<CSketchpadHostWnd*>(GetCurHostWnd());
    if (!wnd)
        return;
    constexpr uint32_t kMove = 0x0003;
    constexpr uint32_t kKeyDown = 0x0100;
    // Of the top window's keys only C is passed on; KeyDown then asks Qt whether Ctrl is held, so
    // a plain C copies nothing.
    if (msg == kMove)
        wnd->OnTopWindowMoved();
    else if (msg == kKeyDown && wParam == static_cast<uint64_t>(kVkC))
        KeyDown(kVkC);
}

void CPrensentEntry::MouseWheel(const float& delta)
{
    Util::Log::Debug(kTag, L"MouseWheel: delta=%.5f", static_cast<double>(delta));
    CSketchpadTable* table = Table();
    if (!table)
        return;
    ElemActiveDesc hover;
    // Over a picture the wheel belongs to the picture. The return stands outside the page test, so
    // the board does not zoom even when the picture has just been removed.
    if (table->GetHoverElem(hover) && hover.kind == ELEM_SCALE_IMAGE && !hover.key.IsZero()) {
        if (!table->GetPageID(hover.key).IsZero())
            table->WheelActive(delta * kPictureWheelFactor);
        return;
    }
    CGraphContext* context = GetCurGraphContext();
    if (_op_type > 14 || !context)
        return;
    ScaleParam param;
    context->GetScaleParam(param);
    // The step is added, not multiplied: a delta of 2 changes the scale by twice kZoomPerNotch
    // whether the board is large or small.
    param.scale += kZoomPerNotch * delta;
    context->SetScaleParam(param);
    if (auto* wnd = dynamic_cast<CSketchpadHostWnd*>(GetCurHostWnd()))
        wnd->MarkActivity(1);
    RequestSketchpadRefresh(1);
}

void CPrensentEntry::HideElemMenu()
{
    QWidget* menu = MenuWindow();
    if (menu && menu->isVisible())
        menu->hide();
}

HWND CPrensentEntry::GetMenuWindow() const
{
    return kmdraw::WindowHandle(MenuWindow());
}

void CPrensentEntry::ShowElemMenu(HWND hwnd, const POINT& client)
{
    CSketchpadTable* table = Table();
    if (_op_type != WOT_SELECT || !table || !table->GetPage(wid_t(), 0))
        return;
    ElemActiveDesc desc;
    table->HitTest(WOT_SELECT, WndPointToAxis(client), desc);
    // Only pictures have this menu; a click on anything else shows none.
    if (desc.kind != ELEM_SCALE_IMAGE || desc.key.IsZero())
        return;
    Rect3D rect;
    if (!table->GetElemRect(desc.key, rect))
        return;
    const RECT r = AxisRectToWnd(rect);
    // Centred over the picture and 5 pixels above its top edge: left 100, right 300 and top 80
    // give (200, 75).
    const QPoint anchor(r.left + (r.right - r.left) / 2, r.top - 5);
    // The callback keeps a plain pointer to this entry, so the entry must outlive the menu.
    HWND menu = PopupElemMenu(kmdraw::WindowWidget(hwnd), anchor, 4, desc.key,
                              [this](int32_t id, IntermediateObjectID object) { OnMenuCommand(id, object); });
    MenuWindow() = kmdraw::WindowWidget(menu);
}

void CPrensentEntry::OnMenuCommand(const int32_t& id, const IntermediateObjectID& object)
{
    CSketchpadTable* table = Table();
    if (!table)
        return;
    const wid_t sid = table->GetPageID(object);
    // The menu may stay open while the element is removed or the page changes; a choice made after
    // that is ignored.
    if (sid.IsZero() || sid != CurrentPageId())
        return;
    if (id == 1) {
        const std::wstring text = table->GetElemText(object, nullptr);
        Util::Clipboard::SetText(text.c_str(), -1);
    } else if (id == 2) {
        const std::wstring text = static_cast<const wchar_t*>(Util::Clipboard::GetText());
        Rect3D rect;
        if (text.empty() || !table->GetElemRect(object, rect))
            return;
        // The record reuses the element's id and is laid over its rectangle, unlike AddText, which
        // takes a new id.
        IntermediateObjectText record(object);
        record.op_uid = Util::Path::GetCurrentUID();
        record.color = StringOpt(1, _text_color.c_str());
        record.begin_tick = record.end_tick = NewTick();
        record.xy = PointOpt(rect.Origin());
        // The differences may be negative, depending on which way the axis runs: top 5 and bottom
        // 2 still give a height of 3.
        record.wh = SizeOpt(std::fabs(rect.right - rect.left), std::fabs(rect.bottom - rect.top), FLOAT_NA);
        record.text = StringOpt(1, platform::WideToUtf8(text).c_str());
        table->SetTextAttr(sid, record, 1);
    } else if (id == 4) {
        RemoveElem(0, object, 0);
    }
}

// Content commands.

void CPrensentEntry::AddText(const wchar_t* text, const POINT& screen)
{
    CGraphContext* context = GetCurGraphContext();
    CSketchpadTable* table = Table();
    if (!context || !table || !text || !*text)
        return;
    DropCurrent(IntermediateObjectID());
    IntermediateObjectText record(GetAutoObjectID());
    record.op_uid = Util::Path::GetCurrentUID();
    record.color = StringOpt(1, _text_color.c_str());
    record.font_size = AxisWidthValue(_text_size.value, static_cast<uint32_t>(GetCurrentScaleRatio(0)));
    record.begin_tick = record.end_tick = NewTick();
    record.state = 2;
    record.text = StringOpt(1, platform::WideToUtf8(text).c_str());
    POINT client = screen;
    // The point comes in screen coordinates and the context expects window ones. Without a host
    // widget it is used unconverted.
    if (QWidget* widget = GetCurHostWnd() ? kmdraw::WindowWidget(GetCurHostWnd()->GetHwnd()) : nullptr) {
        const QPoint local = widget->mapFromGlobal(QPoint(screen.x, screen.y));
        client = POINT{local.x(), local.y()};
    }
    Point3D at = context->PixelToAxisPoint(client);
    const Rect3D visible = context->GetAxisRect(1);
    // Text aimed outside the visible part of the board is put at that part's origin, so it does
    // not land out of sight.
    if (!IsInRect(at, visible))
        at = visible.Origin();
    record.xy = PointOpt(at);
    table->SetTextAttr(CurrentPageId(), record, 1);
    RequestRedraw(1);
}

void CPrensentEntry::AddImage(const wchar_t* url, const wchar_t*)
{
    CSketchpadTable* table = Table();
    const wid_t sid = CurrentPageId();
    if (!table || sid.IsZero())
        return;
    IntermediateObjectImage record(GetAutoObjectID());
    record.begin_tick = record.end_tick = NewTick();
    record.url = platform::WideToUtf8(url ? url : L"");
    record.state = 2;
    table->SetImageAttr(sid, record, 1);
    // The new picture is pressed as if the user had clicked it. This must follow SetImageAttr,
    // which makes the key known to the table.
    ElemActiveDesc desc;
    desc.kind = ELEM_SCALE_IMAGE;
    desc.key = record.ioi;
    desc.state = 0;
    table->LButtonDown(desc);
    RequestRedraw(1);
}

void CPrensentEntry::AddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* title, const int32_t& sub_type,
                              const int64_t& duration)
{
    CSketchpadTable* table = Table();
    const wid_t sid = CurrentPageId();
    if (!table || sid.IsZero())
        return;
    const IntermediateObjectID item_id = GetAutoObjectID();
    const int64_t tick = NewTick();
    auto utf8 = [](const wchar_t* text) { return platform::WideToUtf8(text ? text : L""); };
    constexpr int32_t kMusic = 1;
    // Music becomes a music item only outside this mode. Within it, the same call goes on as a
    // media record whose kind is 1.
    if (!IsTrtcMusicMode() && sub_type == kMusic) {
        IntermediateMediaItem item;
        item.url = utf8(url);
        item.cover = utf8(cover);
        item.title = utf8(title);
        item.category = 1;
        // Only the low 32 bits are kept, so 0x100000005 would become 5.
        item.duration = static_cast<uint32_t>(duration & 0xFFFFFFFF);
        table->AddMusic(sid, item_id, item);
    } else {
        IntermediateObjectMoive record(GetAutoObjectID());
        record.begin_tick = record.end_tick = tick;
        record.url = utf8(url);
        record.cover = utf8(cover);
        record.title = utf8(title);
        record.state = 2;
        record.manualPlayTs = 0;
        record.autoPlayTs = 0;
        record.op_uid = Util::Path::GetCurrentUID();
        record.owner = Util::Path::GetCurrentUID();
        record.status = 1;
        record.kind = static_cast<uint32_t>(sub_type);
        record.duration = static_cast<uint32_t>(duration & 0xFFFFFFFF);
        // The record has an id of its own, and item_id is passed beside it; in the music branch
        // item_id is the only id.
        table->SetMediaAttr(sid, record, 1, &item_id);
    }
    RequestRedraw(1);
}
