#pragma once
// The element menu drawn over the board: a column of items on a stretched
// background picture in a frameless translucent tool window; a click on an
// item calls the opener back with the item id and the element id, then the
// menu closes. Losing the focus closes it without a call.

#include <Common/xdata/records.h>
#include <platform/types.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SketchpadMenuDetail {

struct MenuItem {
    int32_t id = 0;
    std::wstring label;
    std::wstring hint;
    QRect rect; // menu client coordinates
};

class CImageRenderElement : public std::enable_shared_from_this<CImageRenderElement> {
public:
    virtual ~CImageRenderElement() = default;
    std::shared_ptr<CImageRenderElement> SetImage(const std::wstring& path);
    std::shared_ptr<CImageRenderElement> SetNineGrid(int left, int top, int right, int bottom);
    void Draw(QPainter& painter, int x, int y, int width, int height);

private:
    QImage image;
    std::wstring path;
    int margins[4] = {0, 0, 0, 0};
};

class CTextRenderElement : public std::enable_shared_from_this<CTextRenderElement> {
public:
    std::shared_ptr<CTextRenderElement> SetFontName(const std::wstring& name);
    std::shared_ptr<CTextRenderElement> SetFontSize(int pixels);
    std::shared_ptr<CTextRenderElement> SetColor(uint32_t argb);
    void Draw(QPainter& painter, int x, int y, int width, int height, const std::wstring& text);

private:
    std::wstring font_name;
    int size = 0;
    bool bold = false, italic = false, underline = false, strikeout = false;
    uint32_t color = 0;
};

using MenuCallback = std::function<void(int32_t, IntermediateObjectID)>;

class CMenuWindow final : public QWidget {
public:
    CMenuWindow(const IntermediateObjectID& element, MenuCallback callback);
    ~CMenuWindow() override;

    void AddItem(int32_t id, const wchar_t* label, const wchar_t* hint);
    // Places the menu centred 5 pixels above anchor (parent client
    // coordinates), kept on the screen; its handle, or null.
    HWND Show(QWidget* parent, const QPoint& anchor);
    const std::vector<std::shared_ptr<MenuItem>>& Items() const { return items; }
    std::shared_ptr<MenuItem> Hovered() const { return hovered; }
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // A press anywhere outside the menu takes the focus from it: the menu
    // never holds the keyboard focus itself, so it watches for that press.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CloseLater();

    IntermediateObjectID element;
    MenuCallback callback;
    int item_height = 42;
    std::vector<std::shared_ptr<MenuItem>> items;
    std::shared_ptr<MenuItem> hovered;
    bool pressed = false;
    std::shared_ptr<CImageRenderElement> background;
    std::shared_ptr<CTextRenderElement> label;
};

} // namespace SketchpadMenuDetail

// Opens the element menu with the items of mask (1 copy, 2 paste, 4 delete);
// null for mask 0 or when the window cannot be made.
HWND PopupElemMenu(QWidget* parent, const QPoint& anchor, const uint32_t& mask, const IntermediateObjectID& element,
                   SketchpadMenuDetail::MenuCallback callback);
