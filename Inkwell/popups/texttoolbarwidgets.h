/*
 * Declares the tree, its drawing elements and the window that hosts them. Ownership runs downwards
 * through raw pointers: the window deletes its root and each widget deletes its children, while
 * styles and render elements are shared. A widget joins the tree through its parent but gets its
 * window separately through SetOwner. Sizes, margins and padding are inputs for the parent's box
 * or the widget's own, and the resulting geometry is what painting and hit testing use. A concrete
 * bar derives from CWindow and overrides OnWidgetEvent and OnLayout.
 */
#pragma once
// A small retained-mode widget tree for the text tool bar: rectangular
// widgets with state flags, placed by horizontal or vertical boxes, drawn by
// shared styles whose render elements each draw in the states of their mask,
// inside one frameless translucent window that routes the pointer to the
// widget under it and shows a tooltip for the hovered one.

#include <platform/types.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace SketchpadTextToolBarDetail {

// Bits that combine: a new widget starts as Normal and Unchecked, 17. CButton swaps the pointer
// bits and leaves the checked pair alone.
enum WidgetState : int32_t {
    Normal = 1,
    Hover = 2,
    Pressed = 4,
    Disabled = 8,
    Unchecked = 16,
    Checked = 32,
};

// With any other value a widget leaves its children where they are.
enum WidgetLayout : int32_t { Horizontal = 0, Vertical = 1 };

class CWindow;
class CWidget;

class CRenderElement : public std::enable_shared_from_this<CRenderElement> {
public:
    virtual ~CRenderElement() = default;
    virtual void Draw(CWidget* widget, QPainter& painter) = 0;
};

// Elements draw in list order, later ones over earlier ones. The state comes from the widget
// passed to Draw, so several widgets can share one style.
struct Style {
    std::vector<std::shared_ptr<CRenderElement>> elements;
};

class CWidget {
public:
    explicit CWidget(CWidget* parent = nullptr);
    // Copying is barred because two copies would both delete the same children.
    CWidget(const CWidget&) = delete;
    CWidget& operator=(const CWidget&) = delete;
    virtual ~CWidget();

    // The deepest widget under a client point (right and bottom edges out).
    virtual CWidget* HitTest(const POINT& point);
    virtual void OnMouseEnter() {}
    virtual void OnMouseMove(const POINT&) {}
    virtual void OnMouseDown(int, const POINT&) {}
    virtual void OnMouseUp(int, const POINT&) {}
    virtual void OnMouseLeave() {}
    virtual void Paint(QPainter& painter);

    // Sets this widget only: neither its children nor widgets added later inherit the window, so
    // each one that must repaint or report needs its own call.
    void SetOwner(CWindow* window) { owner = window; }
    CWindow* GetOwner() const { return owner; }
    void SetParent(CWidget* parent);
    CWidget* GetParent() const { return parent; }
    void SetLayout(int32_t kind);
    int32_t GetLayout() const { return layout; }
    void SetState(int32_t flags);
    // Clears first, then sets, so a bit given in both ends up set; the change is one SetState and
    // at most one repaint.
    void ModifyState(int32_t clear, int32_t set) { SetState((state & ~clear) | set); }
    int32_t GetState() const { return state; }
    bool IsEnabled() const { return !(state & Disabled); }
    void SetFixedSize(int width, int height);
    SIZE GetFixedSize() const { return fixed; }
    void SetMargins(int left, int top, int right, int bottom);
    RECT GetMargins() const { return margins; }
    void SetPadding(int left, int top, int right, int bottom);
    RECT GetPadding() const { return padding; }
    void SetGeometry(int x, int y, int width, int height);
    RECT GetGeometry() const { return geometry; }
    void SetStyle(std::shared_ptr<Style> style);
    std::shared_ptr<Style> GetStyle() const { return style; }
    void SetText(const std::wstring& text);
    const std::wstring& GetText() const { return text; }
    void SetTooltip(const std::wstring& text);
    const std::wstring& GetTooltip() const { return tooltip; }
    // Event 1 is a click.
    void NotifyOwner(int event);
    void Invalidate();
    // AddChild and RemoveChild change only this widget's list. SetParent keeps the list and the
    // child's parent pointer in step.
    void AddChild(CWidget* child);
    void RemoveChild(CWidget* child);
    void DeleteChildren();
    const std::vector<CWidget*>& Children() const { return children; }

private:
    void PlaceChildren();

    CWindow* owner = nullptr;
    CWidget* parent = nullptr;
    int32_t layout = Horizontal;
    int32_t state = Normal | Unchecked;
    std::vector<CWidget*> children;
    std::shared_ptr<Style> style;
    std::wstring text;
    std::wstring tooltip;
    // The size the parent's box gives this widget. While it is 0 by 0, a placed widget is empty
    // and cannot be hit itself.
    SIZE fixed{0, 0};
    RECT margins{0, 0, 0, 0};
    RECT padding{0, 0, 0, 0};
    // In window coordinates, not relative to the parent.
    RECT geometry{0, 0, 0, 0};
};

class CButton : public CWidget {
public:
    explicit CButton(CWidget* parent);
    void OnMouseEnter() override;
    void OnMouseDown(int button, const POINT& point) override;
    void OnMouseUp(int button, const POINT& point) override;
    void OnMouseLeave() override;
};

class CImageRenderElement : public CRenderElement {
public:
    std::shared_ptr<CImageRenderElement> SetImage(const std::wstring& path);
    std::shared_ptr<CImageRenderElement> SetNineGrid(int left, int top, int right, int bottom);
    std::shared_ptr<CImageRenderElement> SetStateMask(int32_t mask);
    void Draw(CWidget* widget, QPainter& painter) override;

private:
    std::shared_ptr<CImageRenderElement> Self();

    QImage image;
    std::wstring path;
    // With 0 the element draws in no state, so a mask has to be set before it shows.
    int32_t state_mask = 0;
    // All zeros stand for the whole picture.
    RECT source{0, 0, 0, 0};
    RECT nine_grid{0, 0, 0, 0};
};

class CTextRenderElement : public CRenderElement {
public:
    std::shared_ptr<CTextRenderElement> SetFontName(const std::wstring& name);
    std::shared_ptr<CTextRenderElement> SetFontSize(int pixels);
    std::shared_ptr<CTextRenderElement> SetColor(uint32_t argb);
    std::shared_ptr<CTextRenderElement> SetStateMask(int32_t mask);
    void Draw(CWidget* widget, QPainter& painter) override;

private:
    std::shared_ptr<CTextRenderElement> Self();

    std::wstring font_name;
    int font_size = 0;
    bool bold = false, italic = false, underline = false, strikeout = false;
    uint32_t color = 0;
    int32_t state_mask = 0;
};

class CWindow : public QWidget {
public:
    CWindow();
    ~CWindow() override;

    // The window's handle (made on the first call).
    HWND Create(QWidget* owner);
    void SetRoot(CWidget* root);
    CWidget* GetRoot() const { return root; }
    // Only remembers the size; the window itself is not resized here.
    void SetSize(int width, int height) { wanted = QSize(width, height); }
    QSize GetSize() const { return wanted; }
    void Show(bool visible);
    // Reports the last Show that took effect, not Qt's own visibility.
    bool IsVisible() const { return visible; }
    void DestroyWindow();
    void UpdateTooltip(CWidget* widget, const std::wstring& text);
    void HideTooltip();
    CWidget* HotWidget() const { return hot; }
    // The whole tree drawn into a transparent picture of the window's size.
    QImage Render();

    virtual void OnWidgetEvent(CWidget* widget, int event);
    virtual void OnLayout(const QRect& window_rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Relayout();

    QSize wanted;
    bool visible = false;
    // True between press and release of the left button, while the hot widget must not change.
    bool captured = false;
    // Show and UpdateTooltip do nothing until Create has set this.
    bool created = false;
    CWidget* root = nullptr;
    // Points into the root's tree without owning anything; null while no widget is under the
    // pointer.
    CWidget* hot = nullptr;
};

} // namespace SketchpadTextToolBarDetail
