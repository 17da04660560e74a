/*
 * Drives a widget tree inside one Qt window. Mouse events reach CWindow, which hit-tests the tree,
 * remembers the widget it found as the hot one and forwards enter, press, release and leave to it.
 * Buttons turn these into state flags; a changed flag asks the window to repaint that widget's
 * rectangle, and the render elements whose mask matches the flags draw it. A click travels back
 * through NotifyOwner to OnWidgetEvent. Geometry flows the other way, from the window's size down
 * through the boxes. A widget without an owner neither requests repaints nor reports clicks.
 */
#include "popups/texttoolbarwidgets.h"

#include "popups/popupdraw.h"

#include <platform/draw/drawwindow.h>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace SketchpadTextToolBarDetail {

namespace {
bool PtInRect(const RECT& r, const POINT& p)
{
    // Right and bottom are outside: a rectangle from 0 to 10 holds x 0 to 9, so two neighbours
    // sharing an edge are never both hit.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

QRect ToQRect(const RECT& r)
{
    // QRect takes its second corner as inclusive, so a RECT from 0 to 10 becomes 0 to 9 and keeps
    // its width of 10.
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

POINT ToPoint(const QPoint& p)
{
    return POINT{p.x(), p.y()};
}
} // namespace

CWidget::CWidget(CWidget* parent_widget)
{
    if (parent_widget)
        SetParent(parent_widget);
}

CWidget::~CWidget()
{
    DeleteChildren();
}

CWidget* CWidget::HitTest(const POINT& point)
{
    // Walks against the paint order, so the child drawn last, on top, wins. Children are asked
    // before this widget's own rectangle, so one placed outside it can still be hit.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (CWidget* hit = (*it)->HitTest(point))
            return hit;
    return PtInRect(geometry, point) ? this : nullptr;
}

void CWidget::Paint(QPainter& painter)
{
    if (style)
        for (const auto& element : style->elements)
            element->Draw(this, painter);
    for (CWidget* child : children)
        child->Paint(painter);
}

void CWidget::SetParent(CWidget* new_parent)
{
    if (new_parent == parent)
        return;
    // Leaving the old parent comes first, so that a single parent holds the widget and later
    // deletes it. After a null parent the caller owns it.
    if (parent)
        parent->RemoveChild(this);
    if (new_parent)
        new_parent->AddChild(this);
    parent = new_parent;
}

void CWidget::SetLayout(int32_t kind)
{
    if (kind == layout)
        return;
    layout = kind;
    Invalidate();
}

void CWidget::SetState(int32_t flags)
{
    // ModifyState ends here too, so setting flags the widget already has costs no repaint.
    if (flags == state)
        return;
    state = flags;
    Invalidate();
}

void CWidget::SetFixedSize(int width, int height)
{
    fixed = SIZE{width, height};
    Invalidate();
}

void CWidget::SetMargins(int left, int top, int right, int bottom)
{
    margins = RECT{left, top, right, bottom};
    Invalidate();
}

void CWidget::SetPadding(int left, int top, int right, int bottom)
{
    padding = RECT{left, top, right, bottom};
    Invalidate();
}

void CWidget::SetGeometry(int x, int y, int width, int height)
{
    const RECT r{x, y, x + width, y + height};
    // An unchanged rectangle ends the pass for the whole subtree. A layout, size, margin or
    // padding set later therefore moves nothing until the rectangle changes.
    if (r.left == geometry.left && r.top == geometry.top && r.right == geometry.right && r.bottom == geometry.bottom)
        return;
    geometry = r;
    PlaceChildren();
}

void CWidget::PlaceChildren()
{
    if (children.empty() || (layout != Horizontal && layout != Vertical))
        return;
    const RECT content{geometry.left + padding.left, geometry.top + padding.top, geometry.right - padding.right,
                       geometry.bottom - padding.bottom};
    const int n = static_cast<int>(children.size());
    if (layout == Horizontal) {
        int total = 0;
        for (CWidget* c : children)
            total += c->fixed.cx + c->margins.left + c->margins.right;
        // Children keep their fixed sizes and the spare width goes between them. With 100 pixels
        // and three children of 20 the gap is (100 - 60) / 2 = 20 and they start at 0, 40 and 80.
        // A single child has no gap, which also avoids dividing by zero; too little room gives 0.
        const int gap = n > 1 ? std::max(0, (content.right - content.left - total) / (n - 1)) : 0;
        int x = content.left;
        for (int i = 0; i < n; ++i) {
            CWidget* c = children[i];
            const int left = x + c->margins.left + (i > 0 ? gap : 0);
            c->SetGeometry(left, content.top + c->margins.top, c->fixed.cx, c->fixed.cy);
            x = c->geometry.right + c->margins.right;
        }
    } else {
        int total = 0;
        for (CWidget* c : children)
            total += c->fixed.cy + c->margins.top + c->margins.bottom;
        // Divided by the count: a gap stays below the last child.
        const int gap = std::max(0, (content.bottom - content.top - total) / n);
        // With 100 pixels and three children of 20 the gap is 40 / 3 = 13, so the tops are 0, 33
        // and 66 and 14 pixels stay free at the bottom.
        int y = content.top;
        for (int i = 0; i < n; ++i) {
            CWidget* c = children[i];
            const int top = y + c->margins.top + (i > 0 ? gap : 0);
            c->SetGeometry(content.left + c->margins.left, top, c->fixed.cx, c->fixed.cy);
            y = c->geometry.bottom + c->margins.bottom;
        }
    }
}

void CWidget::SetStyle(std::shared_ptr<Style> new_style)
{
    style = std::move(new_style);
    Invalidate();
}

void CWidget::SetText(const std::wstring& new_text)
{
    if (new_text == text)
        return;
    text = new_text;
    Invalidate();
}

void CWidget::SetTooltip(const std::wstring& new_tooltip)
{
    if (new_tooltip == tooltip)
        return;
    tooltip = new_tooltip;
    // The window ignores this unless the widget is the hovered one; any other widget just keeps
    // the text until the pointer rests on it.
    if (owner)
        owner->UpdateTooltip(this, tooltip);
}

void CWidget::NotifyOwner(int event)
{
    if (owner)
        owner->OnWidgetEvent(this, event);
}

void CWidget::Invalidate()
{
    if (owner)
        owner->update(ToQRect(geometry));
}

void CWidget::AddChild(CWidget* child)
{
    // A child listed twice would be painted twice and deleted twice.
    if (std::find(children.begin(), children.end(), child) == children.end())
        children.push_back(child);
}

void CWidget::RemoveChild(CWidget* child)
{
    auto it = std::find(children.begin(), children.end(), child);
    if (it != children.end())
        children.erase(it);
}

void CWidget::DeleteChildren()
{
    // The list is emptied before any child is deleted, so nothing can reach a dying child through
    // it.
    std::vector<CWidget*> doomed;
    doomed.swap(children);
    for (CWidget* child : doomed) {
        child->DeleteChildren();
        delete child;
    }
}

CButton::CButton(CWidget* parent) : CWidget(parent) {}

void CButton::OnMouseEnter()
{
    // Normal, Hover and Pressed replace one another while the checked bits stay: from 17 (Normal,
    // Unchecked) this goes to 18 (Hover, Unchecked).
    if (IsEnabled())
        ModifyState(Normal | Pressed, Hover);
}

void CButton::OnMouseDown(int button, const POINT&)
{
    if (button == 1 && IsEnabled())
        ModifyState(Normal | Hover, Pressed);
}

void CButton::OnMouseUp(int, const POINT& point)
{
    if (!IsEnabled())
        return;
    // A release outside the button drops the click. The state is settled before the owner is told,
    // so a handler that disables the button is not overwritten afterwards.
    if (PtInRect(GetGeometry(), point)) {
        ModifyState(Normal | Pressed, Hover);
        NotifyOwner(1);
    } else {
        ModifyState(Hover | Pressed, Normal);
    }
}

void CButton::OnMouseLeave()
{
    if (IsEnabled())
        ModifyState(Hover | Pressed, Normal);
    else
        ModifyState(Normal | Hover | Pressed, Disabled);
}

std::shared_ptr<CImageRenderElement> CImageRenderElement::Self()
{
    // shared_from_this needs the element to be held by a shared_ptr already; the cast restores the
    // derived type so that setters can be chained.
    return std::static_pointer_cast<CImageRenderElement>(shared_from_this());
}

std::shared_ptr<CImageRenderElement> CImageRenderElement::SetImage(const std::wstring& file)
{
    if (file != path) {
        // Dropping the old picture makes the next Draw load the new file; the same path keeps the
        // loaded one.
        image = QImage();
        path = file;
    }
    return Self();
}

std::shared_ptr<CImageRenderElement> CImageRenderElement::SetNineGrid(int left, int top, int right, int bottom)
{
    nine_grid = RECT{left, top, right, bottom};
    return Self();
}

std::shared_ptr<CImageRenderElement> CImageRenderElement::SetStateMask(int32_t mask)
{
    state_mask = mask;
    return Self();
}

void CImageRenderElement::Draw(CWidget* widget, QPainter& painter)
{
    // One common bit is enough: a mask of Hover and Pressed (6) draws in state 18, since 18 & 6 is
    // 2.
    if (!widget || !(widget->GetState() & state_mask))
        return;
    // Loaded at the first draw that needs it. A failed load leaves the image null, so the next
    // draw tries again.
    if (image.isNull() && !path.empty())
        image.load(QString::fromStdWString(path));
    if (image.isNull())
        return;
    const bool part = source.left || source.top || source.right || source.bottom;
    const QRectF src = part ? QRectF(source.left, source.top, source.right - source.left, source.bottom - source.top)
                            : QRectF(image.rect());
    const RECT g = widget->GetGeometry();
    DrawNineGrid(painter, image, src, QRectF(g.left, g.top, g.right - g.left, g.bottom - g.top), nine_grid.left,
                 nine_grid.top, nine_grid.right, nine_grid.bottom);
}

std::shared_ptr<CTextRenderElement> CTextRenderElement::Self()
{
    return std::static_pointer_cast<CTextRenderElement>(shared_from_this());
}

std::shared_ptr<CTextRenderElement> CTextRenderElement::SetFontName(const std::wstring& name)
{
    font_name = name;
    return Self();
}

std::shared_ptr<CTextRenderElement> CTextRenderElement::SetFontSize(int pixels)
{
    font_size = pixels;
    return Self();
}

std::shared_ptr<CTextRenderElement> CTextRenderElement::SetColor(uint32_t argb)
{
    color = argb;
    return Self();
}

std::shared_ptr<CTextRenderElement> CTextRenderElement::SetStateMask(int32_t mask)
{
    state_mask = mask;
    return Self();
}

void CTextRenderElement::Draw(CWidget* widget, QPainter& painter)
{
    if (!widget || !(widget->GetState() & state_mask))
        return;
    const RECT g = widget->GetGeometry();
    DrawCentredText(painter, QRectF(g.left, g.top, g.right - g.left, g.bottom - g.top), widget->GetText(), font_name,
                    font_size, bold, italic, color);
}

CWindow::CWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without tracking, Qt reports moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

CWindow::~CWindow()
{
    delete root;
}

HWND CWindow::Create(QWidget* owner)
{
    if (!created) {
        // Passing the flags again keeps this a separate tool window; setParent without them would
        // turn it into a child inside the owner.
        setParent(owner, windowFlags());
        created = true;
    }
    return kmdraw::WindowHandle(this);
}

void CWindow::SetRoot(CWidget* new_root)
{
    if (new_root == root)
        return;
    // The hot widget belongs to the tree about to be deleted; kept, it would be called at the next
    // mouse event.
    if (root && hot)
        hot = nullptr;
    delete root;
    root = new_root;
    Relayout();
}

void CWindow::Show(bool show)
{
    if (!created)
        return;
    visible = show;
    setVisible(show);
}

void CWindow::DestroyWindow()
{
    if (created) {
        // Only hides: the tree stays, and a later Create may attach the window to another owner.
        hide();
        created = false;
    }
}

void CWindow::UpdateTooltip(CWidget* widget, const std::wstring& text)
{
    if (!created || !hot || hot != widget)
        return;
    if (text.empty()) {
        HideTooltip();
        return;
    }
    // The root starts at 0, 0, so widget rectangles are already window coordinates. Qt takes the
    // tip away when the pointer leaves this area.
    const QRect area = ToQRect(widget->GetGeometry());
    QToolTip::showText(mapToGlobal(area.bottomLeft()), QString::fromStdWString(text), this, area);
}

void CWindow::HideTooltip()
{
    if (QToolTip::isVisible())
        QToolTip::hideText();
}

QImage CWindow::Render()
{
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    if (root) {
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        root->Paint(painter);
    }
    return canvas;
}

void CWindow::OnWidgetEvent(CWidget*, int) {}

void CWindow::OnLayout(const QRect&) {}

void CWindow::Relayout()
{
    // The tree works in window coordinates while OnLayout gets the window's own rectangle. A move
    // leaves the root unchanged, so only OnLayout acts on it.
    if (root)
        root->SetGeometry(0, 0, width(), height());
    OnLayout(geometry());
}

void CWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Replaces the pixels with their alpha instead of blending over what was there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, Render());
}

void CWindow::resizeEvent(QResizeEvent*)
{
    Relayout();
}

void CWindow::moveEvent(QMoveEvent*)
{
    Relayout();
}

void CWindow::mouseMoveEvent(QMouseEvent* event)
{
    const POINT p = ToPoint(event->pos());
    // While the button is held the hot widget stays fixed, so the one pressed also gets the
    // release, wherever the pointer is.
    if (!captured && root) {
        CWidget* hit = root->HitTest(p);
        if (hit != hot) {
            if (hot)
                hot->OnMouseLeave();
            hot = hit;
            if (hot)
                hot->OnMouseEnter();
            HideTooltip();
        }
    }
    if (hot)
        hot->OnMouseMove(p);
}

void CWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (!captured) {
        // The grab brings the release here even from outside the window.
        grabMouse();
        captured = true;
    }
    if (hot)
        hot->OnMouseDown(1, ToPoint(event->pos()));
}

void CWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The grab ends before the widget hears of the release, so a click handler that hides the
    // window does not leave the mouse captured.
    if (captured) {
        releaseMouse();
        captured = false;
    }
    if (hot)
        hot->OnMouseUp(1, ToPoint(event->pos()));
}

void CWindow::leaveEvent(QEvent*)
{
    if (hot) {
        hot->OnMouseLeave();
        hot = nullptr;
        HideTooltip();
    }
}

bool CWindow::event(QEvent* event)
{
    // The pointer rests: the hovered widget's tooltip.
    if (event->type() == QEvent::ToolTip) {
        if (hot)
            UpdateTooltip(hot, hot->GetTooltip());
        // Handled even with nothing hovered, which keeps QWidget's own tooltip handling out.
        return true;
    }
    return QWidget::event(event);
}

} // namespace SketchpadTextToolBarDetail
