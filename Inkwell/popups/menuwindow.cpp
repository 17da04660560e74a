/*
 * Shows a small popup menu as its own top-level window and reports the chosen item through a
 * callback. PopupElemMenu turns a bit mask into items and calls Show, which lays them out, so
 * items have to be added before that. Mouse moves set hovered, a press freezes it, and a release
 * inside the same item runs the callback. Painting goes through Render, which builds the whole
 * picture off screen. Every way of closing goes through CloseLater, and a menu that was shown
 * deletes itself on closing.
 */
#include "popups/menuwindow.h"

#include "popups/popupdraw.h"

#include <Common/path.h>
#include <platform/draw/drawwindow.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace SketchpadMenuDetail {

namespace {
// Items span x 10 to 97 of this width, which leaves 10 pixels free on either side.
constexpr int kMenuWidth = 108;
} // namespace

// Drops the loaded picture only when the path changes; Draw loads the new one when it is first
// needed. The setters return shared_from_this() for chaining, so the element must already be held
// by a shared_ptr, or the call throws.
std::shared_ptr<CImageRenderElement> CImageRenderElement::SetImage(const std::wstring& file)
{
    if (file != path) {
        image = QImage();
        path = file;
    }
    return shared_from_this();
}

std::shared_ptr<CImageRenderElement> CImageRenderElement::SetNineGrid(int left, int top, int right, int bottom)
{
    margins[0] = left;
    margins[1] = top;
    margins[2] = right;
    margins[3] = bottom;
    return shared_from_this();
}

void CImageRenderElement::Draw(QPainter& painter, int x, int y, int width, int height)
{
    // Loading happens here rather than in SetImage. A file that fails to load leaves image null,
    // so nothing is drawn and the load is tried again at the next Draw.
    if (image.isNull() && !path.empty())
        image.load(QString::fromStdWString(path));
    if (image.isNull())
        return;
    DrawNineGrid(painter, image, QRectF(image.rect()), QRectF(x, y, width, height), margins[0], margins[1],
                 margins[2], margins[3]);
}

std::shared_ptr<CTextRenderElement> CTextRenderElement::SetFontName(const std::wstring& name)
{
    font_name = name;
    return shared_from_this();
}

std::shared_ptr<CTextRenderElement> CTextRenderElement::SetFontSize(int pixels)
{
    size = pixels;
    return shared_from_this();
}

std::shared_ptr<CTextRenderElement> CTextRenderElement::SetColor(uint32_t argb)
{
    color = argb;
    return shared_from_this();
}

void CTextRenderElement::Draw(QPainter& painter, int x, int y, int width, int height, const std::wstring& text)
{
    DrawCentredText(painter, QRectF(x, y, width, height), text, font_name, size, bold, italic, color);
}

CMenuWindow::CMenuWindow(const IntermediateObjectID& id, MenuCallback handler)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), element(id),
      callback(std::move(handler))
{
    // Needed for the transparent parts of the rendered picture to show what lies behind the
    // window.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Close therefore also destroys the window, and nobody has to keep a pointer to it after Show
    // succeeds.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, Qt sends move events only while a button is held, and hovered would never
    // be set before a press.
    setMouseTracking(true);
    background = std::make_shared<CImageRenderElement>();
    const std::wstring folder = static_cast<const wchar_t*>(Util::Path::GetResMatFolder());
    // Four zero margins make DrawNineGrid stretch the picture as a whole.
    background->SetImage(folder + L"/TextToolBar/deleteBkg.png")->SetNineGrid(0, 0, 0, 0);
    label = std::make_shared<CTextRenderElement>();
    label->SetFontName(L"微软雅黑")->SetFontSize(22)->SetColor(0xFFFFFFFFu);
}

CMenuWindow::~CMenuWindow() = default;

void CMenuWindow::AddItem(int32_t id, const wchar_t* text, const wchar_t* hint)
{
    auto item = std::make_shared<MenuItem>();
    item->id = id;
    // A null text becomes an empty string, since std::wstring must not be built from a null
    // pointer.
    item->label = text ? text : L"";
    item->hint = hint ? hint : L"";
    items.push_back(item);
}

HWND CMenuWindow::Show(QWidget* parent, const QPoint& anchor)
{
    if (!parent)
        return nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        const int top = 7 + static_cast<int>(i) * item_height;
        // QRect built from two points includes both corners, hence the - 1. Item 0 covers x 10 to
        // 97 and y 7 to 48, which is 88 × 42; item 1 starts at y 49.
        items[i]->rect = QRect(QPoint(10, top), QPoint(98 - 1, top + item_height - 1));
    }
    // The extra 20 is the 7 pixels above the first item and 13 below the last. Three items give 3
    // * 42 + 20 = 146.
    const int h = static_cast<int>(items.size()) * item_height + 20;
    int x = anchor.x() - kMenuWidth / 2;
    int y = anchor.y() - (h + 5);
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    // A menu that would cross an edge is shifted by its own full width or height. With anchor x
    // 30, x is 30 - 54 = -24 and becomes 84.
    if (x < 0)
        x += kMenuWidth;
    if (y < 0)
        y += h;
    if (x + kMenuWidth > screen.width())
        x -= kMenuWidth;
    if (y + h > screen.height())
        y -= h;
    setGeometry(QRect(parent->mapToGlobal(QPoint(x, y)), QSize(kMenuWidth, h)));
    // Installed on the application, so that presses on its other windows reach eventFilter as
    // well.
    qApp->installEventFilter(this);
    QWidget::show();
    update();
    return kmdraw::WindowHandle(this);
}

QImage CMenuWindow::Render() const
{
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    background->Draw(painter, 0, 0, width(), height());
    for (const auto& item : items)
        label->Draw(painter, item->rect.left() + 10, item->rect.top(), item->rect.width() - 20, item->rect.height(),
                    item->label);
    // The painter has to finish before canvas is handed out, because an image must not be copied
    // while it is being painted on.
    painter.end();
    return canvas;
}

void CMenuWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode replaces the window's pixels, alpha included, instead of blending the
    // translucent picture over what was there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, Render());
}

void CMenuWindow::mouseMoveEvent(QMouseEvent* event)
{
    // The hovered item stays fixed during a press, so dragging to another item cannot change which
    // one the release is checked against.
    if (pressed)
        return;
    std::shared_ptr<MenuItem> hit;
    for (const auto& item : items)
        if (item->rect.contains(event->pos())) {
            hit = item;
            break;
        }
    if (hit != hovered) {
        hovered = hit;
        update();
    }
}

void CMenuWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || pressed)
        return;
    // The grab brings the release here even when the pointer has left the window;
    // mouseReleaseEvent ends it.
    grabMouse();
    pressed = true;
}

void CMenuWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed)
        return;
    releaseMouse();
    pressed = false;
    // Releasing off the pressed item cancels the click and leaves the menu open.
    if (!hovered || !hovered->rect.contains(event->pos()))
        return;
    if (callback)
        callback(hovered->id, element);
    CloseLater();
}

void CMenuWindow::leaveEvent(QEvent*)
{
    if (hovered) {
        hovered.reset();
        update();
    }
}

void CMenuWindow::focusOutEvent(QFocusEvent*)
{
    CloseLater();
}

bool CMenuWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only a press on another top-level widget counts; presses on the menu go to its own
        // handlers.
        if (widget && widget->isWindow() && widget != this)
            CloseLater();
    } else if (event->type() == QEvent::ApplicationDeactivate) {
        CloseLater();
    }
    // The base returns false, so the press that dismisses the menu still reaches its target.
    return QWidget::eventFilter(watched, event);
}

void CMenuWindow::CloseLater()
{
    // Queued, so the close runs from the event loop once the current handler, or the item
    // callback, has returned.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

} // namespace SketchpadMenuDetail

HWND PopupElemMenu(QWidget* parent, const QPoint& anchor, const uint32_t& mask, const IntermediateObjectID& element,
                   SketchpadMenuDetail::MenuCallback callback)
{
    if (mask == 0)
        return nullptr;
    static const struct {
        uint32_t bit;
        const wchar_t* label;
        const wchar_t* hint;
    } kItems[] = {{1, L"复制", L"Ctrl+C"}, {2, L"粘贴", L"Ctrl+V"}, {4, L"删除", L"Delete"}};
    auto* menu = new SketchpadMenuDetail::CMenuWindow(element, std::move(callback));
    // The bit doubles as the item id given to the callback: mask 5 yields copy with id 1 and
    // delete with id 4.
    for (const auto& item : kItems)
        if (mask & item.bit)
            menu->AddItem(static_cast<int32_t>(item.bit), item.label, item.hint);
    HWND hwnd = menu->Show(parent, anchor);
    // A menu that was not shown never gets a close event to delete it, so it is freed here.
    if (!hwnd)
        delete menu;
    return hwnd;
}
