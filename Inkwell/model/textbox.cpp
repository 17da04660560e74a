/*
 * Implements an editable text element: UTF-16 text, a layout built from it, and a caret and anchor
 * that together form the selection. Records arrive through SetAttr and Offset, local input through
 * the key and mouse handlers, and EmitAction puts a snapshot of the box into the action cache. The
 * box is Idle, Active (can be dragged by its body) or Editing (has a caret and a draggable
 * border). Caret, hit-test and size queries all read _layout, so a text change must be followed by
 * RebuildLayout before any of them is trusted.
 */
#include "model/textbox.h"

#include "graphics/geometryfuncs.h"
#include "graphics/textlayoutcache.h"
#include "model/authortips.h"
#include "model/colorcache.h"
#include "model/texteditevents.h"

#include <Common/clockmeter.h>
#include <Common/kobj.h>
#include <Common/log.h>
#include <Common/path.h>
#include <Common/tickcount.h>
#include <Common/wformat.h>
#include <platform/text.h>

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Boxes no larger than this in either direction get no author tip, and record sizes no larger than
// this are ignored.
constexpr float kMinExtent = 0.00001f;
constexpr uint32_t kRemoveButtonImage = 10;
constexpr uint32_t kStretch = 3;
// How long after the last recorded click a double click still selects the whole text.
constexpr uint64_t kDoubleClickMs = 1000;

bool IsShiftDown() { return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier; }
bool IsCtrlDown() { return QGuiApplication::keyboardModifiers() & Qt::ControlModifier; }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Two units that the caret must not stand between and that are deleted together: a surrogate pair
// or CR LF.
bool IsPair(char16_t a, char16_t b) { return (IsHighSurrogate(a) && IsLowSurrogate(b)) || (a == u'\r' && b == u'\n'); }

// The text goes in as an argument, not as the format, so a percent sign in it is printed as it
// stands.
void TraceConsole(const std::wstring& text) { Util::Log::Debug(L"CTextBox", L"%s", text.c_str()); }

Rect3D Normalized(Rect3D r)
{
    r.Normalize();
    return r;
}

} // namespace

// A new box starts at the centre of the visible area and reaches to its right and bottom edges,
// until a record gives it a position. Without a graph context the constructor stops before the
// layout and the blink callback are set up.
CTextBox::CTextBox(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
    : CElementBase(ObjTypeKey(ELEM_TEXT, ioi), tips), CElemCacheBase<IntermediateActionText>(sid),
      _font_size(18.0f, GetAxisWidth())
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return;
    const Rect3D clip = context->GetClipRect();
    _rt = Rect3D((clip.left + clip.right) / 2, (clip.top + clip.bottom) / 2, clip.right, clip.bottom);
    RebuildLayout();
    _caret_visible = 0;
    // The callback captures this, which is why the destructor stops the timer before it does
    // anything else.
    _blink.SetCallBack([this](const uint64_t&) {
        _caret_visible = _caret_visible ? 0 : 1;
        if (ISketchpadHostWnd* wnd = GetCurHostWnd())
            wnd->RequestRedraw(0);
    });
}

CTextBox::~CTextBox()
{
    _blink.Stop();
    // Measured before the layout goes, or a deleted box's tip would never finish.
    const Rect3D r = TextRect();
    if (_layout) {
        _layout->Release();
        _layout.reset();
    }
    // The tip is finished only for a box that someone deleted, as _delop_uid tells, and that had a
    // measurable size. TextRect gives an empty rectangle when there is no layout, so that case
    // drops out here as well.
    if (_delop_uid != 0 && _tips && r.AbsWidth() > kMinExtent && r.AbsHeight() > kMinExtent)
        _tips->FinishTip(_id, _delop_uid, r);
    const std::wstring text = platform::Utf16ToWide(_text);
    Util::Log::Info(L"CTextBox", L"~CTextBox, _color: 0x%x, _text: %s", _color, text.c_str());
    GetTextBoxDestroyedEvent()(_id.ioi);
}

void CTextBox::Dump(std::wstring& text)
{
    CElementBase::Dump(text);
    text += Util::Format::FormatW(L"\t\t\t CTextBox _color: 0x%x\n", _color);
    text += Util::Format::FormatW(L"\t\t\t CTextBox _text: %s\n", platform::Utf16ToWide(_text).c_str());
    text += Util::Format::FormatW(L"\t\t\t CTextBox _last_tick: %lld\n", static_cast<long long>(_last_tick));
}

// Setting the current state again does nothing, so callers need not check first. A real change
// rebuilds the layout.
void CTextBox::SetState(const int32_t& state)
{
    if (state == _state)
        return;
    _state = state;
    TraceConsole(Util::Format::FormatW(L"CEditInputState r: %d\n", state));
    RebuildLayout();
}

// Builds the layout from the text, the size of _rt and the font size. It leaves the caret alone,
// and without a graph context the previous layout stays in place.
void CTextBox::RebuildLayout()
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return;
    const std::wstring text = platform::Utf16ToWide(_text);
    const Size3D box(_rt.AbsWidth(), _rt.AbsHeight(), 0.0f);
    context->TextLayout_Alloc(text.c_str(), box, nullptr, nullptr, _font_size, _layout);
}

// The factor from layout units to board units. It falls back to 1 when there is no usable scale,
// so callers can multiply by it without a check.
float CTextBox::ViewScale() const
{
    CGraphContext* context = GetCurGraphContext();
    ScaleParam param;
    if (!context || !context->GetScaleParam(param) || param.scale <= 0)
        return 1.0f;
    return param.scale;
}

// The caret's x on the board, or FLOAT_NA without a context or layout; test the result with
// IsFloatNA. A layout x of 40 at scale 0.5 in a box whose left is 10 gives 40 * 0.5 + 10 = 30.
float CTextBox::CaretX()
{
    CGraphContext* context = GetCurGraphContext();
    if (!context || !_layout)
        return FLOAT_NA;
    Point3D p;
    HitTestMetrics metrics;
    context->TextLayout_HitTestTextPosition(_layout, _caret, 0, p, metrics);
    return p.x * ViewScale() + _rt.left;
}

// The rectangle the text really takes up: it starts at the corner of _rt, but its size comes from
// the measured layout, not from _rt's right and bottom. Without a layout it is empty.
Rect3D CTextBox::TextRect()
{
    CGraphContext* context = GetCurGraphContext();
    if (!context || !_layout)
        return Rect3D();
    TextLayoutMetrics metrics;
    context->TextLayout_GetMetrics(_layout, metrics);
    const float scale = ViewScale();
    Rect3D r(_rt.left, _rt.top, _rt.left + metrics.rect.AbsWidth() * scale,
             _rt.top + metrics.rect.AbsHeight() * scale);
    // While editing, the rectangle keeps 6 units free on both sides of the caret, so a caret at
    // the very edge, or in an empty text, still lies inside. With left 10, unit 1 and the caret at
    // 10, left becomes 4 and right at least 16.
    if (_state == Editing) {
        const float u = context->GetUnitSize().width;
        const float x = CaretX();
        if (!IsFloatNA(x)) {
            r.left = std::min(r.left, x - 6 * u);
            r.right = std::max(r.right, x + 6 * u);
        }
    }
    return r;
}

// The area drawn behind the text: TextRect, widened around the given caret x and cut to the
// visible area. Pass FLOAT_NA when there is no caret to make room for.
Rect3D CTextBox::BackRect(const float& x)
{
    Rect3D r = TextRect();
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return r;
    if (!IsFloatNA(x)) {
        const float margin = _state == Editing ? 6 * context->GetUnitSize().width : 0.0f;
        r.left = std::min(r.left, x - margin);
        r.right = std::max(r.right, x + margin);
    }
    Intersect(r, context->GetClipRect());
    return r;
}

bool CTextBox::GetRect(Rect3D& rect)
{
    rect = TextRect();
    return true;
}

// Anchor and caret may be in either order and may lie past the end after the text was replaced.
// With anchor 7, caret 3 and 5 units of text, start is 3, end is cut to 5 and the length is 2.
CTextBox::Selection CTextBox::GetSelection() const
{
    const uint32_t length = static_cast<uint32_t>(_text.size());
    const uint32_t start = std::min(std::min(_anchor, _caret), length);
    const uint32_t end = std::min(std::max(_anchor, _caret), length);
    return Selection{start, end - start};
}

// Changes the text only. The caller moves the caret and rebuilds the layout, and the same goes for
// RemoveText.
void CTextBox::InsertText(uint32_t index, const std::u16string& text)
{
    index = std::min(index, static_cast<uint32_t>(_text.size()));
    _text.insert(index, text);
}

void CTextBox::RemoveText(uint32_t index, uint32_t count)
{
    if (index >= _text.size())
        return;
    // Limits the count to what is left after index: 4 units from index 3 of a 5-unit text removes
    // 2.
    count = std::min(count, static_cast<uint32_t>(_text.size()) - index);
    _text.erase(index, count);
}

// Does nothing without a selection, so the typing and pasting code calls it before every
// insertion. Afterwards caret and anchor both stand where the selection began, which is where the
// new text goes.
void CTextBox::DeleteSelection()
{
    const Selection sel = GetSelection();
    if (sel.length == 0)
        return;
    RemoveText(sel.start, sel.length);
    RebuildLayout();
    _caret = _anchor = sel.start;
}

bool CTextBox::IsPairBefore(uint32_t index) const
{
    // The test for at least 2 comes first because the index is unsigned and index - 2 would wrap
    // round.
    return index >= 2 && index <= _text.size() && IsPair(_text[index - 2], _text[index - 1]);
}

bool CTextBox::IsPairAt(uint32_t index) const
{
    return index + 2 <= _text.size() && IsPair(_text[index], _text[index + 1]);
}

// Moves the caret as `mode` says. With collapse set the anchor follows and the selection is gone;
// without it the anchor stays, so the selection grows or shrinks with the caret. Nothing happens
// without a layout, because the word, cluster and line modes are answered from it.
void CTextBox::SetSelection(const int32_t& mode, const int32_t& collapse)
{
    CGraphContext* context = GetCurGraphContext();
    if (!context || !_layout)
        return;
    const uint32_t length = static_cast<uint32_t>(_text.size());
    switch (mode) {
    case TSM_HOME:
        _caret = 0;
        break;
    case TSM_END:
        _caret = length;
        break;
    case TSM_LEFT:
        // In "a\r\n" with the caret at 3, the two units before it form a pair, so the caret goes
        // to 1 and never stops between CR and LF.
        if (_caret > 0)
            _caret -= std::min(_caret, IsPairBefore(_caret) ? 2u : 1u);
        break;
    case TSM_RIGHT:
        if (_caret < length)
            _caret = std::min(length, _caret + (IsPairAt(_caret) ? 2u : 1u));
        break;
    case TSM_WORD_LEFT:
    case TSM_WORD_RIGHT: {
        uint32_t count = 0;
        // The first call passes no buffer and only fetches the count; the second fills a vector of
        // that size.
        context->TextLayout_GetClusterMetrics(_layout, nullptr, 0, count);
        std::vector<ClusterMetrics> clusters(count);
        if (count)
            context->TextLayout_GetClusterMetrics(_layout, clusters.data(), count, count);
        const uint32_t old = _caret;
        uint32_t pos = 0;
        if (mode == TSM_WORD_LEFT) {
            // Keeps the last marked boundary strictly before the old caret, or 0 if there is none.
            // With boundaries after 4 and 8, a caret at 8 goes to 4, and one at 4 goes to 0.
            _caret = 0;
            for (const ClusterMetrics& c : clusters) {
                pos += c.length;
                if ((c.flags & 1) && pos < old)
                    _caret = pos;
            }
        } else {
            // Stops at the first marked boundary past the old caret. If none follows, the caret
            // ends behind the last cluster, since it is moved along in every round.
            for (const ClusterMetrics& c : clusters) {
                pos += c.length;
                _caret = pos;
                if (pos > old && (c.flags & 1))
                    break;
            }
        }
        break;
    }
    case TSM_CLUSTER_START:
    case TSM_CLUSTER_END: {
        Point3D p;
        HitTestMetrics metrics;
        // The layout reports the whole cluster that holds the caret, so the caret snaps to that
        // cluster's start or end.
        context->TextLayout_HitTestTextPosition(_layout, _caret, 0, p, metrics);
        _caret = metrics.text_position + (mode == TSM_CLUSTER_END ? metrics.length : 0);
        break;
    }
    case TSM_ALL:
        _anchor = 0;
        _caret = length;
        // Returns before the collapse step, which would otherwise move the anchor to the end and
        // lose the selection just made.
        return;
    case TSM_LINE_UP:
    case TSM_LINE_DOWN:
        MoveLine(mode == TSM_LINE_UP);
        break;
    default:
        break;
    }
    if (collapse)
        _anchor = _caret;
}

// Moves the caret to the neighbouring line at about the same x. It finds the caret's line by
// adding up line lengths, then hit-tests at the caret's x and the other line's y. It uses the
// context and layout unchecked; SetSelection has tested both. On the first line going up, or the
// last going down, the caret stays.
void CTextBox::MoveLine(const bool& up)
{
    CGraphContext* context = GetCurGraphContext();
    TextLayoutMetrics metrics;
    context->TextLayout_GetMetrics(_layout, metrics);
    std::vector<LineMetrics> lines(metrics.line_count);
    uint32_t count = 0;
    if (lines.empty() || context->TextLayout_GetLineMetrics(_layout, lines.data(), metrics.line_count, count) < 0)
        return;
    // The layout may report fewer lines than the metrics promised, so only those it filled in are
    // used.
    lines.resize(std::min<size_t>(count, lines.size()));
    if (lines.empty())
        return;
    size_t line = lines.size() - 1;
    uint32_t start = 0, pos = 0;
    // With lines of 6, 4 and 5 units and the caret at 8, the second line is found with start 6. Up
    // then aims at 6 - 6 = 0 and down at 6 + 4 = 10, the starts of the neighbouring lines.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (pos + lines[i].length > _caret) {
            line = i;
            start = pos;
            break;
        }
        pos += lines[i].length;
        if (i + 1 == lines.size())
            start = pos - lines[i].length; // the caret at the very end: the last line
    }
    uint32_t target = 0;
    if (up) {
        if (line == 0)
            return;
        target = start - lines[line - 1].length;
    } else {
        if (line + 1 >= lines.size())
            return;
        target = start + lines[line].length;
    }
    Point3D caret_point, line_point;
    HitTestMetrics hm;
    context->TextLayout_HitTestTextPosition(_layout, _caret, 0, caret_point, hm);
    context->TextLayout_HitTestTextPosition(_layout, target, 0, line_point, hm);
    BOOL trailing = 0, inside = 0;
    // The tiny addition to y puts the point just inside the target line instead of on the edge it
    // shares with the line above.
    context->TextLayout_HitTestPoint(_layout, Point3D(caret_point.x, line_point.y + 0.00001f, 0.0f), trailing, inside, hm);
    // A hit on the trailing half of a cluster places the caret behind it, and on the leading half
    // in front of it.
    _caret = hm.text_position + (trailing ? hm.length : 0);
}

// Puts the caret at the character boundary nearest the point. Without collapse the anchor stays,
// which is how dragging and shift-clicking extend a selection.
void CTextBox::PlaceCaret(const Point3D& point, const bool& collapse)
{
    CGraphContext* context = GetCurGraphContext();
    if (!context || !_layout)
        return;
    BOOL trailing = 0, inside = 0;
    HitTestMetrics metrics;
    context->TextLayout_HitTestPoint(_layout, Point3D(point.x - _rt.left, point.y - _rt.top, 0.0f), trailing, inside,
                                     metrics);
    _caret = metrics.text_position + (trailing ? metrics.length : 0);
    if (collapse)
        _anchor = _caret;
}

void CTextBox::CopySelection()
{
    const Selection sel = GetSelection();
    // With nothing selected the clipboard keeps what it holds.
    if (sel.length == 0)
        return;
    const std::wstring wide = platform::Utf16ToWide(_text.substr(sel.start, sel.length));
    Util::Clipboard::SetText(wide.c_str(), static_cast<int>(wide.size()));
}

void CTextBox::CopyAll()
{
    const std::wstring wide = platform::Utf16ToWide(_text);
    Util::Clipboard::SetText(wide.c_str(), static_cast<int>(wide.size()));
}

// Replaces the selection with the clipboard's text and leaves the caret behind it. Returns 0 when
// the clipboard had no text; KeyDown then reports Ctrl+V as not handled.
int CTextBox::Paste()
{
    DeleteSelection();
    const CStringW clip = Util::Clipboard::GetText();
    const std::u16string text = platform::WideToUtf16(std::wstring(static_cast<const wchar_t*>(clip)));
    if (!text.empty()) {
        InsertText(_caret, text);
        RebuildLayout();
    }
    // The length is counted after conversion to UTF-16, the units the caret counts in. A character
    // outside the basic plane therefore moves it by 2.
    _caret = std::min(static_cast<uint32_t>(_text.size()), _caret + static_cast<uint32_t>(text.size()));
    _anchor = _caret;
    return text.empty() ? 0 : 1;
}

// Editing keys work on the selection and caret; outside editing only C and X do anything, and they
// take the whole text. Every path with a graph context ends in EmitAction, even for a key that
// moves only the caret or is not handled.
bool CTextBox::KeyDown(const int32_t& vk)
{
    if (!GetCurGraphContext())
        return false;
    bool handled = true;
    if (_state == Editing) {
        const bool shift = IsShiftDown(), ctrl = IsCtrlDown();
        switch (vk) {
        case TBK_BACK:
            if (GetSelection().length) {
                DeleteSelection();
            } else if (_caret > 0) {
                // The count must be taken before the caret moves, because the pair is looked for
                // in front of the old position. In "a\r\n" with the caret at 3 the count is 2, the
                // caret goes to 1 and units 1 and 2 are erased.
                const uint32_t count = IsPairBefore(_caret) ? 2 : 1;
                _caret -= std::min(_caret, count);
                _anchor = _caret;
                RemoveText(_caret, count);
                RebuildLayout();
            }
            break;
        // Marked as handled but inserts nothing, since Char takes character 9 as text.
        case TBK_TAB:
            break;
        case TBK_RETURN:
            DeleteSelection();
            // The line break is inserted here and nowhere else: Char ignores character 13, so one
            // key press can't give two breaks.
            InsertText(_caret, u"\n");
            _caret += 1;
            _anchor = _caret;
            RebuildLayout();
            break;
        case TBK_END: SetSelection(TSM_END, 1); break;
        case TBK_HOME: SetSelection(TSM_HOME, 1); break;
        // Shift keeps the anchor and so extends the selection; Ctrl goes by words instead of
        // characters.
        case TBK_LEFT: SetSelection(ctrl ? TSM_WORD_LEFT : TSM_LEFT, shift ? 0 : 1); break;
        case TBK_UP: SetSelection(TSM_LINE_UP, 1); break;
        case TBK_RIGHT: SetSelection(ctrl ? TSM_WORD_RIGHT : TSM_RIGHT, shift ? 0 : 1); break;
        case TBK_DOWN: SetSelection(TSM_LINE_DOWN, 1); break;
        case TBK_INSERT:
            if (ctrl)
                CopySelection();
            else if (shift)
                Paste();
            break;
        case TBK_DELETE:
            if (GetSelection().length) {
                DeleteSelection();
            } else if (_layout) {
                Point3D p;
                HitTestMetrics metrics;
                GetCurGraphContext()->TextLayout_HitTestTextPosition(_layout, _caret, 0, p, metrics);
                // Never half of a surrogate pair or of CR LF, whatever the layout's cluster says.
                const uint32_t whole = IsPairAt(metrics.text_position) ? 2u : 1u;
                // Removes the cluster at the caret. If the layout reports a length of 1 at the CR
                // of a CR LF, max(1, 2) takes both units. The caret stays, as the text behind it
                // closes up.
                RemoveText(metrics.text_position, std::max(metrics.length, whole));
                RebuildLayout();
            }
            break;
        case TBK_A:
            if (ctrl)
                SetSelection(TSM_ALL, 0);
            break;
        case TBK_C:
            if (ctrl)
                CopySelection();
            break;
        case TBK_V:
            if (ctrl)
                handled = Paste() != 0;
            break;
        case TBK_X:
            if (ctrl) {
                // Copied before it is deleted; the other way round there would be no selection
                // left to copy.
                CopySelection();
                DeleteSelection();
            }
            break;
        default:
            handled = false;
            break;
        }
    } else if (vk == TBK_C) {
        CopyAll();
    } else if (vk == TBK_X) {
        CopyAll();
        // The removal is requested from the entry with the element's own id and author, after the
        // text has reached the clipboard.
        if (IPrensentEntry* entry = GetCurPrensentEntry())
            entry->RemoveElem(ELEM_TEXT, _id.ioi, _id.ioi.uid);
    } else {
        handled = false;
    }
    _caret_visible = 0;
    EmitAction(false, false, PointOpt());
    return handled;
}

// Takes a full code point and inserts it as one or two UTF-16 units in place of the selection.
// Control characters other than tab insert nothing, but while editing they still count as handled.
bool CTextBox::Char(const uint32_t& ch)
{
    if (_state != Editing)
        return false;
    if (ch >= 32 || ch == 9) {
        DeleteSelection();
        std::u16string units;
        if (ch >= 0x10000) {
            // 0xD7C0 is 0xD800 less the 0x40 that 0x10000 >> 10 contributes. For 0x1F600 the high
            // unit is 0xD7C0 + 0x7D = 0xD83D and the low one is 0xDC00 | 0x200 = 0xDE00.
            units.push_back(static_cast<char16_t>(0xD7C0 + (ch >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 | (ch & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(ch));
        }
        InsertText(_caret, units);
        _caret += static_cast<uint32_t>(units.size());
        _anchor = _caret;
        _caret_visible = 0;
        RebuildLayout();
    }
    EmitAction(false, false, PointOpt());
    return true;
}

void CTextBox::StartBlink()
{
    // A running timer is left alone, so calling this again does not restart its interval.
    if (!_blink.IsActive())
        _blink.Start(kBlinkMs, 0, 0);
}

// A first press on an idle box only activates it; the caret is placed only if the box was already
// being edited. A press on any part but the body is left to others.
bool CTextBox::LButtonDown(const int32_t& state, const PointOpt& point)
{
    if (state != PartBody)
        return false;
    if (_state == Idle)
        SetState(Active);
    if (_state == Editing) {
        // LButtonDBlick measures from this time, so a double click in a box being edited follows
        // its own first press.
        _last_click = Util::Tick::GetTickCount64();
        PlaceCaret(point, !IsShiftDown());
    }
    return true;
}

// Opens an idle or active box for editing, then either places the caret or selects everything,
// depending on how recent the last recorded click is. In a box being edited, a press at 5000 and a
// double click at 5200 select all, as 5200 < 6000.
bool CTextBox::LButtonDBlick(const int32_t& state, const PointOpt& point)
{
    if (state != PartBody)
        return true;
    const uint64_t now = Util::Tick::GetTickCount64();
    TraceConsole(Util::Format::FormatW(L"xx[%d] %lld\n", state, static_cast<long long>(now - _last_click)));
    if (_state == Idle || _state == Active) {
        SetState(Editing);
        StartBlink();
    }
    if (now < _last_click + kDoubleClickMs) {
        // Forgets the time, so the next double click selects everything only after a new press has
        // been recorded.
        _last_click = 0;
        SetSelection(TSM_ALL, 0);
    } else {
        _last_click = now;
        PlaceCaret(point, !IsShiftDown());
    }
    return true;
}

void CTextBox::LButtonUp(const int32_t&, const PointOpt&) {}

// Tells the listeners that editing ends while the box is still in its old state; StopActivity
// tells them after it has gone idle. Both put caret and anchor at the end, which matters because
// Draw paints a selection in any state.
void CTextBox::KillFocus()
{
    GetTextEditEndEvent()(_id.ioi);
    _caret = _anchor = static_cast<uint32_t>(_text.size());
    _blink.Stop();
    SetState(Idle);
}

void CTextBox::StopActivity()
{
    _caret = _anchor = static_cast<uint32_t>(_text.size());
    _blink.Stop();
    SetState(Idle);
    GetTextEditEndEvent()(_id.ioi);
}

bool CTextBox::MouseMove_Focus(const int32_t& button, const Point3D& point, const int32_t& state, const Size3D& delta)
{
    bool moved = false;
    // The border drags the box in any state, the body only when Active, since in Editing a drag
    // over the body selects text.
    if (state == PartBorder || (state == PartBody && _state == Active)) {
        _rt.left += delta.width;
        _rt.top += delta.height;
        moved = true;
    } else if (state == PartBody && _state == Editing && (button & 1)) {
        PlaceCaret(point, false);
        if (ISketchpadHostWnd* wnd = GetCurHostWnd())
            wnd->RequestRedraw(0);
    }
    if (moved) {
        const std::wstring line = Util::Format::FormatW(
            L"MouseMove_Focus, event_type: %d, _rt(%.4f, %.4f, %.4f, %.4f)", state, static_cast<double>(_rt.left),
            static_cast<double>(_rt.top), static_cast<double>(_rt.right), static_cast<double>(_rt.bottom));
        TraceConsole(line + L"\n");
        Util::Log::Info(L"CTextBox", L"%s", line.c_str());
        GetTextBoxMovedEvent()(_id.ioi);
        RebuildLayout();
        // EmitAction negates the shift to get the new offset. A drag by 5 passes -5, so the action
        // carries offset 5 and offset_old -5.
        EmitAction(false, true, PointOpt(-delta.width, -delta.height, -delta.depth));
    }
    return true;
}

void CTextBox::SetCursor(const uint32_t&, const int32_t& state)
{
    // Shows the move cursor over the body when active and over the border when editing.
    if ((state == PartBody && _state == Active) || (state == PartBorder && _state == Editing))
        SetHostCursor(Qt::SizeAllCursor);
}

// The parts are tried from the most specific to the least: remove icon, border, body. The icon and
// the border overlap the body's rectangle, so testing the body first would hide them.
bool CTextBox::HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc)
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return false;
    const Rect3D r = Normalized(TextRect());
    if (op_type == 7) {
        Rect3D icon;
        if (PlaceCornerIcon(nullptr, &icon, AliasImageAxisSize(kRemoveButtonImage), r, 0) && IsInRect(point, icon))
            return MakeActiveDesc(desc, PartRemove, point);
    }
    // The border exists only while editing, as a band 5 units to each side of the edge. For a box
    // from 0 to 100 with unit 1 it covers -5 to 105 except for 5 to 95.
    if (_state == Editing) {
        const Size3D u = context->GetUnitSize();
        Rect3D outer = r, inner = r;
        outer.Inflate(5 * u.width, 5 * u.height);
        inner.Inflate(-5 * u.width, -5 * u.height);
        if (IsInRect(point, outer) && !IsInRect(point, inner))
            return MakeActiveDesc(desc, PartBorder, point);
    }
    if (IsInRect(point, r))
        return MakeActiveDesc(desc, PartBody, point);
    return false;
}

// Paints from back to front: background, selection, caret, text, remove icon, frame. The layout is
// rebuilt first, and all positions below are measured on that new layout.
void CTextBox::Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state)
{
    CGraphContext* context = param.context;
    if (!context)
        return;
    RebuildLayout();
    if (!_layout)
        return;
    const float scale = ViewScale();
    Point3D caret_point;
    HitTestMetrics caret_metrics;
    context->TextLayout_HitTestTextPosition(_layout, _caret, 0, caret_point, caret_metrics);
    const float caret_left = caret_point.x * scale + _rt.left;
    const float caret_top = caret_point.y * scale + _rt.top;
    const float caret_bottom = caret_top + caret_metrics.rect.AbsHeight() * scale;
    // FLOAT_NA outside editing tells BackRect to leave no room for a caret.
    const float caret_x = _state == Editing ? caret_left : FLOAT_NA;
    const Rect3D back = BackRect(caret_x);
    auto fill = [&](const Rect3D& r, uint32_t color) {
        const Point3D centre((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0.0f);
        context->FillRoundRect2(1, centre, Size3D(r.AbsWidth(), r.AbsHeight(), 0.0f), 0.0f, 0.0f, color, nullptr);
    };
    if (_bg_set)
        fill(back, _bg_color);
    const Selection sel = GetSelection();
    if (sel.length) {
        uint32_t count = 0;
        // Asks for the number of ranges first, then fetches them; a selection over several lines
        // gives several rectangles.
        context->TextLayout_HitTestTextRange(_layout, sel.start, sel.length, Point3D(), nullptr, 0, count);
        std::vector<HitTestMetrics> ranges(count);
        if (count)
            context->TextLayout_HitTestTextRange(_layout, sel.start, sel.length, Point3D(), ranges.data(), count, count);
        const uint32_t r8 = (_color >> 24) & 0xFF, g8 = (_color >> 16) & 0xFF, b8 = (_color >> 8) & 0xFF;
        // Inverts red, green and blue and makes the result opaque, so the highlight contrasts with
        // the text: 0x102030FF becomes 0xEFDFCFFF.
        const uint32_t inverse = ((255 - r8) << 24) | ((255 - g8) << 16) | ((255 - b8) << 8) | 0xFFu;
        for (size_t i = 0; i < ranges.size(); ++i) {
            Rect3D r = ranges[i].rect;
            // Scaled first and then moved. The ranges are relative to the layout's origin, so the
            // other order would scale the box's position too.
            r.Multipy(scale);
            r.Offset(_rt.left, _rt.top);
            // Selected lines reach the box's right edge, except the last.
            if (i + 1 < ranges.size())
                r.right = back.right;
            fill(r, inverse);
        }
    }
    if (_state == Editing && _caret_visible)
        context->DrawLine(1, Point3D(), Point3D(caret_left, caret_top, 0.0f), Point3D(caret_left, caret_bottom, 0.0f),
                          _color, AxisWidthValue(3.0f, 0));
    TextLayoutMetrics metrics;
    context->TextLayout_GetMetrics(_layout, metrics);
    RoundClip clip;
    clip.rect = Rect3D(_rt.left, _rt.top, _rt.left + metrics.rect.AbsWidth() * scale,
                       _rt.top + metrics.rect.AbsHeight() * scale);
    clip.radius = Size3D(0.0f, 0.0f, 0.0f);
    // The text's alpha is forced to opaque, whatever alpha the stored colour has.
    const uint32_t text_color = (_text.empty() && _state != Editing) ? 0x3F3F3FFFu : (_color | 0xFFu);
    context->TextLayout_Draw(_layout, 1, _rt.LeftTop(), text_color, &clip);
    if (param.op_type == 7 && focus_state != -1) {
        Rect3D r = BackRect(caret_x);
        r.Normalize();
        Rect3D icon;
        if (PlaceCornerIcon(nullptr, &icon, AliasImageAxisSize(kRemoveButtonImage), r, 0))
            context->DrawImage2(1, kRemoveButtonImage, icon, kStretch, nullptr);
    }
    // A value of -1 means neither focused nor hovered, and then no frame is drawn.
    if (focus_state != -1 || hover_state != -1) {
        const std::vector<Point3D> corners = RectCorners(back);
        const AxisWidthValue width(1.0f, static_cast<uint32_t>(GetCurrentScaleRatio(0)));
        if (param.op_type == 7)
            context->DrawLineDashStrip(1, Point3D(), corners.data(), corners.size(), 0xFF0000FFu, width);
        else
            context->DrawLineStrip(1, Point3D(), corners.data(), corners.size(),
                                   SelectionFrameColor(focus_state, hover_state), width, 1);
    }
}

// Describes the box as a record of the current user, with one fresh clock value as both begin and
// end. Colours that were never set are marked invalid.
IntermediateObjectText CTextBox::MakeRecord()
{
    IntermediateObjectText record(_id.ioi);
    record.begin_tick = record.end_tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    record.op_uid = Util::Path::GetCurrentUID();
    record.color = StringOpt(_color_set, StringByColor(_color).c_str());
    record.bgColor = StringOpt(_bg_set, StringByColor(_bg_color).c_str());
    record.font_size = _font_size;
    record.state = 2;
    record.xy = PointOpt(_rt.left, _rt.top, 0.0f);
    record.wh = SizeOpt(_rt.AbsWidth(), _rt.AbsHeight(), 0.0f);
    record.text = StringOpt(1, platform::Utf16ToUtf8(_text).c_str());
    return record;
}

void CTextBox::SetActive(const int32_t& active)
{
    if (active) {
        if (_state == Idle)
            SetState(Active);
        IntermediateObjectText record = MakeRecord();
        // The record is a local, so a listener must copy what it wants to keep after the call
        // returns.
        GetTextEditBeginEvent()(&record);
    } else {
        SetState(Idle);
        GetTextEditEndEvent()(_id.ioi);
    }
}

// Losing the edit focus leads back to Active, not to Idle, so the box can still be dragged by its
// body.
void CTextBox::SetFocus(const int32_t& edit)
{
    if (edit) {
        SetState(Editing);
        StartBlink();
    } else {
        SetState(Active);
    }
}

bool CTextBox::IsEditing() { return _state == Editing; }

bool CTextBox::InsureInside()
{
    // Leaves editing first, so the room kept for the caret no longer widens TextRect when the base
    // class runs.
    SetState(Active);
    return CElementBase::InsureInside();
}

void CTextBox::GetText(std::wstring& text, AxisWidthValue* font_size) const
{
    text = platform::Utf16ToWide(_text);
    if (font_size)
        *font_size = _font_size;
}

void CTextBox::Offset(const int64_t& tick, const Point3D& shift, const int& eot)
{
    // Moves that are not newer than the last change are dropped, unless real actions are being
    // applied. With _last_tick at 100, a move with tick 100 is ignored and one with 101 is
    // applied.
    if (!IsApplyingRealActions() && _last_tick >= tick)
        return;
    _last_tick = std::max(_last_tick, tick);
    _rt.left += shift.x;
    _rt.top += shift.y;
    // An eot of 1 emits the move as an ordinary action and 3 as an undo or redo; other values only
    // shift the box.
    if (eot == 1 || eot == 3)
        EmitAction(eot == 3, true, PointOpt(shift));
}

// Applies a record field by field, leaving alone whatever the record does not give, then updates
// the layout, the author tip and the listeners, and emits an action if eot asks for one.
void CTextBox::SetAttr(const IntermediateObjectText& record, const int& eot)
{
    _refresh_seq = GetCurRefreshSeq();
    // Read before _last_tick moves on below; after that, a first record could no longer be told
    // from a later one.
    const bool first = _last_tick == 0;
    // A stale record changes nothing: out-of-order or repeated records must not
    // overwrite newer text. The first record always applies.
    const bool allowed = IsApplyingRealActions() || record.end_tick > _last_tick || first;
    _last_tick = std::max(_last_tick, record.end_tick);
    CGraphContext* context = GetCurGraphContext();
    if (!context || !allowed)
        return;
    if (record.color.valid) {
        uint32_t color = 0;
        // A colour string that can't be read gives 0 and still counts as set. An unreadable
        // background, by contrast, counts as no background.
        _color = SafeColorByString(record.color.value.c_str(), color) ? color : 0;
        _color_set = 1;
    }
    if (record.bgColor.valid) {
        uint32_t color = 0;
        _bg_set = SafeColorByString(record.bgColor.value.c_str(), color) ? 1 : 0;
        _bg_color = color;
    }
    if (record.op_uid != 0) {
        // The operator's colour is the background if there is one with some alpha, otherwise the
        // text colour, and it is stored as opaque.
        if (CColorCache* cache = GetCurColorCache())
            cache->SetColor(record.op_uid, ((_bg_set && (_bg_color & 0xFF)) ? _bg_color : _color) | 0xFFu);
    }
    // Sizes below 1 are ignored and the current size stays.
    if (record.font_size.value >= 1.0f)
        _font_size = record.font_size;
    bool changed = false;
    if (!record.xy.IsNan()) {
        _rt.left = record.xy.x;
        _rt.top = record.xy.y;
        changed = true;
    }
    if (!IsFloatNA(record.wh.width) && !IsFloatNA(record.wh.height) && record.wh.width > kMinExtent &&
        record.wh.height > kMinExtent)
        changed = true;
    if (record.text.valid) {
        const std::u16string text = platform::Utf8ToUtf16(record.text.value);
        // Only a different text counts as a change, so a repeated one costs no layout rebuild.
        if (text != _text) {
            _text = text;
            changed = true;
        }
    }
    if (changed)
        RebuildLayout();
    // The caret starts at the end of the first text. This comes after the rebuild because
    // SetSelection does nothing without a layout.
    if (first)
        SetSelection(TSM_END, 1);
    const Rect3D r = TextRect();
    if (r.AbsWidth() > kMinExtent && r.AbsHeight() > kMinExtent) {
        if (_tips)
            _tips->UpdateTip(_id, record.op_uid, r, 1);
        GetTextBoxMovedEvent()(_id.ioi);
    }
    if (eot == 1) {
        EmitAction(false, false, PointOpt());
    } else if (eot == 3) {
        // The true marks the action as an undo or redo. An eot of 2 emits nothing and only shows
        // the author's tip if something changed.
        EmitAction(true, false, PointOpt());
    } else if (eot == 2 && changed) {
        if (ISketchpadHostWnd* wnd = GetCurHostWnd())
            wnd->ShowAuthorTip(_rt.LeftTop(), _id.ioi);
    }
}

// Caches a snapshot of the box, with its full text, whichever edit led to it. Position and size
// are those measured by TextRect, so the layout must be up to date before the call.
void CTextBox::EmitAction(const bool& is_undoredo, const bool& is_move, const PointOpt& shift)
{
    auto action = std::make_shared<IntermediateActionText>(_id.ioi);
    action->begin_tick = action->end_tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    const Rect3D r = TextRect();
    action->xy = PointOpt(r.left, r.top, 0.0f);
    action->wh = SizeOpt(r.Width(), r.Height(), 0.0f);
    action->state = 2;
    action->font_size = _font_size;
    // A colour that was never set goes out as invalid instead of as colour 0.
    action->bgColor = _bg_set ? StringOpt(1, StringByColor(_bg_color).c_str()) : StringOpt();
    action->color = _color_set ? StringOpt(1, StringByColor(_color).c_str()) : StringOpt();
    action->text = StringOpt(1, platform::Utf16ToUtf8(_text).c_str());
    // The two offsets are opposites: offset is the negated shift, offset_old the shift as passed
    // in.
    action->offset = PointOpt(-shift.x, -shift.y, -shift.z);
    action->offset_old = shift;
    action->is_move = is_move;
    action->is_undoredo = is_undoredo;
    CacheAction(action, true);
}
