/*
 * Runs the floating bar that sets text size and colour and deletes the active element.
 * CSketchpadTextToolBar is the outer handle: it owns one CTextToolBarWindow, forwards calls to it,
 * and does nothing or returns 0 or false while there is none. Clicks arrive in OnWidgetEvent,
 * change the window's state, redraw through Refresh and fire the size or colour signal. Values set
 * through the outer class take the same path without a signal, so a listener is not told of its
 * own change.
 */
#include "popups/texttoolbar.h"

#include "engine/enginebuild.h"

#include "sketchpad/prensententry.h"
#include "sketchpad/sketchpadhostwnd.h"
#include "sketchpad/sketchpadtable.h"
#include "sketchpad/threadcontext.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Inkwell/meetinghub.h>
#include <platform/draw/drawwindow.h>
#include <platform/msgbus.h>

#include <algorithm>

using namespace SketchpadTextToolBarDetail;

namespace {

// One colour of the bar with its picture and tooltip; a colour's index is its place in kPalette
// plus one.
struct Swatch {
    uint8_t r, g, b;
    const wchar_t* image;
    const wchar_t* tip;
};

// Colour indexes 1 to 8; 8 (white) has no swatch.
constexpr Swatch kPalette[8] = {
    {0, 0, 0, L"btn_color_black.png", L"黑色"},        {165, 166, 169, L"btn_color_gray.png", L"灰色"},
    {255, 60, 55, L"btn_color_red.png", L"红色"},      {247, 181, 1, L"btn_color_yellow.png", L"黄色"},
    {0, 191, 80, L"btn_color_green.png", L"绿色"},     {5, 120, 255, L"btn_color_blue.png", L"蓝色"},
    {120, 45, 250, L"btn_color_purple.png", L"紫色"}, {255, 255, 255, nullptr, nullptr},
};

// White, the last palette index. The bar has buttons for 1 to 7 only, so this value puts a tick on
// none of them.
constexpr int kNoSwatch = 8;
// Stands for a colour that is not in the palette, or an index out of range.
constexpr int kOther = 9;
constexpr int kClick = 1;

std::wstring Image(const wchar_t* name)
{
    return std::wstring(static_cast<const wchar_t*>(Util::Path::GetResMatFolder())) + L"/TextToolBar/" + name;
}

std::shared_ptr<CImageRenderElement> ImageElement(const wchar_t* name, int32_t mask)
{
    auto element = std::make_shared<CImageRenderElement>();
    element->SetImage(Image(name))->SetStateMask(mask);
    return element;
}

// Hover and Pressed share one picture, so three files cover the four states.
std::shared_ptr<Style> ButtonStyle(const wchar_t* disabled, const wchar_t* normal, const wchar_t* pressed)
{
    auto style = std::make_shared<Style>();
    style->elements.push_back(ImageElement(disabled, Disabled));
    style->elements.push_back(ImageElement(normal, Normal));
    style->elements.push_back(ImageElement(pressed, Hover | Pressed));
    return style;
}

// Hover and Pressed are in the first mask of both calls, so that a button switched while the
// pointer is on it does not keep that look.
void SetEnabledLook(CWidget* widget, bool enabled)
{
    if (!widget)
        return;
    if (enabled)
        widget->ModifyState(Hover | Pressed | Disabled, Normal);
    else
        widget->ModifyState(Normal | Hover | Pressed, Disabled);
}

// For elements that have to show whatever the state of their widget, such as the background and
// the size label.
constexpr int32_t kEveryState = Normal | Hover | Pressed | Disabled | Unchecked | Checked;

} // namespace

event::common_signal1<uint32_t>& GetTextFontSizeEvent()
{
    // A function-local static gives all callers the same signal and is built at the first call, so
    // it does not depend on the order in which other globals are initialised.
    static event::common_signal1<uint32_t> signal;
    return signal;
}

event::common_signal2<uint32_t, uint32_t>& GetTextColorEvent()
{
    // The arguments are colour indexes, background first and then text, not RGBA values.
    static event::common_signal2<uint32_t, uint32_t> signal;
    return signal;
}

int TextToolBarColorIndex(const uint32_t& color)
{
    // Zero alpha gives index 0 whatever the other bytes hold; any other alpha is ignored in the
    // comparison below.
    if ((color & 0xFFu) == 0)
        return 0;
    // The colour is packed as RGBA with red on top. 0xFF3C37FF splits into 255, 60, 55, which is
    // the third palette entry and returns 3; 0x112233FF matches none and returns 9.
    const uint8_t r = static_cast<uint8_t>(color >> 24), g = static_cast<uint8_t>(color >> 16),
                  b = static_cast<uint8_t>(color >> 8);
    for (int i = 0; i < 8; ++i)
        if (kPalette[i].r == r && kPalette[i].g == g && kPalette[i].b == b)
            return i + 1;
    return kOther;
}

namespace SketchpadTextToolBarDetail {

CTextToolBarWindow::CTextToolBarWindow()
{
    SetSize(kWidth, kHeight);
    auto* root = new CWidget;
    root->SetOwner(this);
    root->SetPadding(20, 17, 20, 23);
    auto background = std::make_shared<Style>();
    auto bkg = std::make_shared<CImageRenderElement>();
    bkg->SetImage(Image(L"bkg.png"))->SetNineGrid(16, 13, 16, 19)->SetStateMask(kEveryState);
    background->elements.push_back(bkg);
    root->SetStyle(background);

    // Creates one 30 × 30 button under root. All the controls are made here, the size label
    // included, so they share size and owner.
    auto add = [&](std::shared_ptr<Style> style, const wchar_t* tip) {
        auto* button = new CButton(root);
        button->SetOwner(this);
        button->SetStyle(std::move(style));
        button->SetFixedSize(30, 30);
        button->SetTooltip(tip);
        return button;
    };
    _decrease = add(ButtonStyle(L"btn_sub_disabled.png", L"btn_sub_normal.png", L"btn_sub_press.png"), L"减小字号");
    auto label_style = std::make_shared<Style>();
    auto text = std::make_shared<CTextRenderElement>();
    text->SetFontName(L"微软雅黑")->SetFontSize(16)->SetColor(0xFF000000u)->SetStateMask(kEveryState);
    label_style->elements.push_back(text);
    _label = add(label_style, L"");
    _increase = add(ButtonStyle(L"btn_add_disabled.png", L"btn_add_normal.png", L"btn_add_press.png"), L"增大字号");
    // Slots 1 to 7 of _swatches match the colour indexes, while the palette counts from 0, hence i
    // - 1. White is left out because its image is null.
    for (int i = 1; i <= 7; ++i) {
        auto style = std::make_shared<Style>();
        style->elements.push_back(ImageElement(L"btn_highlight_bkg.png", Hover | Pressed));
        style->elements.push_back(ImageElement(kPalette[i - 1].image, kEveryState));
        // Tied to Checked alone, the state that Refresh sets on the marked swatch.
        style->elements.push_back(ImageElement(L"btn_tick_white.png", Checked));
        _swatches[static_cast<size_t>(i)] = add(style, kPalette[i - 1].tip);
    }
    _delete = add(ButtonStyle(L"btn_del_disabled.png", L"btn_del_normal.png", L"btn_del_press.png"), L"删除对象");
    SetRoot(root);
    resize(kWidth, kHeight);
}

// Brings all widgets in line with the stored size, range and colours. Every setter calls it after
// changing a field, so the fields are the source and the widgets only mirror them.
void CTextToolBarWindow::Refresh()
{
    SetEnabledLook(_decrease, _size > _min_size);
    _label->SetText(std::to_wstring(_size));
    SetEnabledLook(_increase, _size < _max_size);
    // A background colour takes precedence over the text colour. Background 0 with text 3 ticks
    // swatch 3, background 5 with text 8 ticks swatch 5, and 0 with 9 ticks none.
    const int marked = _background != 0 ? _background : _text;
    for (int i = 1; i <= 7; ++i) {
        CWidget* swatch = _swatches[static_cast<size_t>(i)];
        if (i == marked)
            swatch->ModifyState(Unchecked, Checked);
        else
            swatch->ModifyState(Checked, Unchecked);
    }
    update();
}

void CTextToolBarWindow::SetFontSizeRange(int a, int b)
{
    // The bounds may come in either order. Sorting them also meets the precondition of std::clamp,
    // whose low bound must not exceed the high one.
    _min_size = std::min(a, b);
    _max_size = std::max(a, b);
    // A size outside the new range is pulled in without a signal: 50 becomes 40 when the range is
    // 12 to 40.
    _size = std::clamp(_size, _min_size, _max_size);
    Refresh();
}

void CTextToolBarWindow::SetFontSize(int size, bool notify)
{
    // The signal carries the clamped size, so a click on plus at the maximum reports the maximum
    // again.
    _size = std::clamp(size, _min_size, _max_size);
    Refresh();
    if (notify)
        GetTextFontSizeEvent()(static_cast<uint32_t>(_size));
}

void CTextToolBarWindow::SetColorIndexes(int background, int text, bool notify)
{
    // Stored as given, even when out of range; the getters turn such values into kOther.
    _background = background;
    _text = text;
    Refresh();
    if (notify)
        GetTextColorEvent()(static_cast<uint32_t>(background), static_cast<uint32_t>(text));
}

int CTextToolBarWindow::GetBackgroundColorIndex()
{
    // 0 to 8 pass through, and anything else, such as -1, reads as 9.
    return _background >= 0 && _background <= kNoSwatch ? _background : kOther;
}

int CTextToolBarWindow::GetTextColorIndex()
{
    return _text >= 0 && _text <= kNoSwatch ? _text : kOther;
}

void CTextToolBarWindow::OnWidgetEvent(CWidget* widget, int event)
{
    if (event != kClick || !widget)
        return;
    if (widget == _decrease) {
        SetFontSize(_size - 1, true);
    } else if (widget == _increase) {
        SetFontSize(_size + 1, true);
    } else if (widget == _delete) {
        Delete();
    } else {
        // A click on the size label also ends up here, matches no swatch and changes nothing.
        for (int i = 1; i <= 7; ++i)
            if (widget == _swatches[static_cast<size_t>(i)]) {
                // With background 0 the text itself takes the colour. Otherwise the chosen colour
                // goes to the background and the text becomes white, index 8.
                if (_background == 0)
                    SetColorIndexes(0, i, true);
                else
                    SetColorIndexes(i, kNoSwatch, true);
            }
    }
}

void CTextToolBarWindow::Delete()
{
    // dynamic_cast of a null pointer yields null, so having no current table leaves by the same
    // exit as having no active element.
    auto* table = dynamic_cast<CSketchpadTable*>(GetCurSketchpadTable());
    ElemActiveDesc active;
    if (!table || !table->GetActiveElem(active, nullptr))
        return;
    // The initiator may remove any element, everyone else only those whose key carries their own
    // uid.
    const bool may = CMeetingHub::GetWhiteboardSettings().bIsInitiator || active.key.uid == Util::Path::GetCurrentUID();
    if (may) {
        if (IPrensentEntry* entry = GetCurPrensentEntry())
            entry->RemoveElem(0, active.key, 0);
        // The bar refers to the active element, so it hides once that element's removal has been
        // requested.
        Show(false);
        return;
    }
    if (auto* wnd = dynamic_cast<CSketchpadHostWnd*>(GetCurHostWnd()))
        wnd->ToastAtBoardPoint(L"不能删除他人的批注", Point3D(active.point.x, active.point.y, 0.0f), 1000);
}

// Changes the look only; whether an element may be removed is decided in Delete().
void CTextToolBarWindow::EnableDelete(bool enable)
{
    SetEnabledLook(_delete, enable);
    update();
}

// Prefers the place directly above the anchor, then directly below, and finally pushes the result
// into the bounds. For a bar 70 high, an anchor from y 50 to 90 in bounds 0 to 800 leaves 50
// above, too little, and 710 below, so y is 90.
QPoint CTextToolBarWindow::PlacedAt() const
{
    const int w = GetSize().width(), h = GetSize().height();
    // Rectangles as left, top, right, bottom.
    const int at = _anchor.left(), atop = _anchor.top(), abottom = _anchor.top() + _anchor.height();
    // Edges are computed as left + width because QRect::right() and bottom() return one less than
    // that.
    const int bl = _bounds.left(), bt = _bounds.top(), br = _bounds.left() + _bounds.width(),
              bb = _bounds.top() + _bounds.height();
    // This value remains when neither side has room; the clamps below then move the bar over the
    // anchor.
    int y = atop - h;
    if (atop - bt >= h)
        y = atop - h;
    else if (bb - abottom >= h)
        y = abottom;
    int x = at;
    if (x < bl)
        x = bl;
    // Tested after the left edge, so a bar wider than the bounds lines up with the right edge and
    // sticks out on the left. The bottom edge wins over the top in the same way.
    if (x + w > br)
        x = br - w;
    if (y < bt)
        y = bt;
    if (y + h > bb)
        y = bb - h;
    return QPoint(x, y);
}

void CTextToolBarWindow::SetPosition(const QRect& anchor, const QRect& bounds)
{
    // Both rectangles are kept even while the bar is hidden, when OnLayout returns early; they
    // take effect once it is shown.
    _anchor = anchor;
    _bounds = bounds;
    OnLayout(geometry());
}

void CTextToolBarWindow::OnLayout(const QRect&)
{
    if (!IsVisible())
        return;
    const QPoint at = PlacedAt();
    const QRect wanted(at, GetSize());
    // Skips the move when the bar is already in place.
    if (geometry() != wanted)
        setGeometry(wanted);
    update();
}

} // namespace SketchpadTextToolBarDetail

CSketchpadTextToolBar::~CSketchpadTextToolBar()
{
    Destroy();
}

void CSketchpadTextToolBar::Create(QWidget* parent)
{
    // A second call keeps the existing window. After a failed creation _window stays null, so a
    // later call can try again.
    if (_window)
        return;
    auto* window = new CTextToolBarWindow;
    if (!window->CWindow::Create(parent)) {
        delete window;
        return;
    }
    _window = window;
    const _WhiteboardSettings_ settings = CMeetingHub::GetWhiteboardSettings();
    if (inkwell::ThisEngineBuild().reportsPopupsToRoom && settings.bIsLayer && settings.hWndMeeting) {
        // The meeting client leaves this window out of what it shares; a
        // native window id is what a capture on this system can exclude.
        const WId id = window->winId();
        Util::Log::Info(L"CSketchpadTextToolBar::Create", L"UnShare this window: m_hWnd: 0x%llx, name=%s",
                        static_cast<unsigned long long>(id), L"TextToolBar");
        // Posted rather than sent, so creation does not wait for the meeting window to handle it.
        PostMessageW(settings.hWndMeeting, MSG_WB2MT, WB2MT_UNSHARE_WND, static_cast<LPARAM>(id));
    }
}

void CSketchpadTextToolBar::UpdateState(bool visible)
{
    if (_window) {
        // Show has to come first: OnLayout ignores a hidden window, and the position stored
        // meanwhile would not be applied.
        _window->Show(visible);
        if (visible)
            _window->OnLayout(_window->geometry());
    }
}

bool CSketchpadTextToolBar::IsVisible() const
{
    // Asks the window itself, because Delete() can hide it without going through this class.
    return _window && _window->IsVisible();
}

void CSketchpadTextToolBar::SetPosition(const QRect& anchor, const QRect& bounds)
{
    if (_window)
        _window->SetPosition(anchor, bounds);
}

void CSketchpadTextToolBar::EnableDelete(bool enable)
{
    if (_window)
        _window->EnableDelete(enable);
}

void CSketchpadTextToolBar::Destroy()
{
    if (_window) {
        _window->DestroyWindow();
        delete _window.data();
    }
    // Clearing the pointer makes a repeated Destroy harmless, such as the one from the destructor,
    // and lets Create build a new window.
    _window = nullptr;
}

void CSketchpadTextToolBar::SetFontSizeRange(int a, int b)
{
    if (_window)
        _window->SetFontSizeRange(a, b);
}

int CSketchpadTextToolBar::GetMinFontSize() const
{
    return _window ? _window->GetMinFontSize() : 0;
}

int CSketchpadTextToolBar::GetMaxFontSize() const
{
    return _window ? _window->GetMaxFontSize() : 0;
}

void CSketchpadTextToolBar::SetFontSize(int size)
{
    if (_window)
        _window->SetFontSize(size, false);
}

int CSketchpadTextToolBar::GetFontSize() const
{
    return _window ? _window->GetFontSize() : 0;
}

void CSketchpadTextToolBar::SetColorIndexes(int background, int text)
{
    if (_window)
        _window->SetColorIndexes(background, text, false);
}

int CSketchpadTextToolBar::GetBackgroundColorIndex() const
{
    // Without a window this gives 0, the same value as for no background colour.
    return _window ? _window->GetBackgroundColorIndex() : 0;
}

int CSketchpadTextToolBar::GetTextColorIndex() const
{
    return _window ? _window->GetTextColorIndex() : 0;
}
