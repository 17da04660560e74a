#pragma once
// The floating bar shown beside a text box while it is edited: smaller and
// larger font buttons around the size, seven colour swatches and a delete
// button, drawn with the tool bar widgets. The user's choices leave through
// two process-wide signals; the delete button removes the board's active
// element itself when the user may. In layer mode the bar asks the meeting
// client to leave it out of screen sharing.

#include "popups/texttoolbarwidgets.h"

// Qt's emit macro would break the helper's emit member.
#pragma push_macro("emit")
#undef emit
#include <Common/event.h>
#pragma pop_macro("emit")

#include <QPointer>

#include <array>
#include <cstdint>

// The font size the user picked.
event::common_signal1<uint32_t>& GetTextFontSizeEvent();
// The colour indexes the user picked: background, then text.
event::common_signal2<uint32_t, uint32_t>& GetTextColorEvent();

// 0xRRGGBBAA → the bar's colour index: 0 for alpha 0, 1..8 for the palette
// (black, grey, red, yellow, green, blue, purple, white), 9 for any other.
int TextToolBarColorIndex(const uint32_t& color);

// The meeting client's message from the board, and its code asking to leave
// a window out of screen sharing.
constexpr uint32_t MSG_WB2MT = 6024;
constexpr uint32_t WB2MT_UNSHARE_WND = 5;

namespace SketchpadTextToolBarDetail {

struct ITextPropertyController {
    virtual ~ITextPropertyController() = default;
    virtual void SetFontSizeRange(int a, int b) = 0;
    virtual int GetMinFontSize() = 0;
    virtual int GetMaxFontSize() = 0;
    virtual void SetFontSize(int size, bool notify) = 0;
    virtual int GetFontSize() = 0;
    virtual void SetColorIndexes(int background, int text, bool notify) = 0;
    virtual int GetBackgroundColorIndex() = 0;
    virtual int GetTextColorIndex() = 0;
};

class CTextToolBarWindow : public CWindow, public ITextPropertyController {
public:
    static constexpr int kWidth = 470;
    static constexpr int kHeight = 70;

    CTextToolBarWindow();

    void OnWidgetEvent(CWidget* widget, int event) override;
    void OnLayout(const QRect& window_rect) override;

    void SetFontSizeRange(int a, int b) override;
    int GetMinFontSize() override { return _min_size; }
    int GetMaxFontSize() override { return _max_size; }
    void SetFontSize(int size, bool notify) override;
    int GetFontSize() override { return _size; }
    void SetColorIndexes(int background, int text, bool notify) override;
    int GetBackgroundColorIndex() override;
    int GetTextColorIndex() override;

    // Stores the text box's visible rectangle and the board's (screen pixels) and places the bar.
    void SetPosition(const QRect& anchor, const QRect& bounds);
    // Where the bar goes for the stored rectangles: above the anchor when
    // there is room, else below, else above; then kept inside the bounds.
    QPoint PlacedAt() const;
    void EnableDelete(bool enable);
    void Delete();

    CWidget* DecreaseButton() const { return _decrease; }
    CWidget* SizeLabel() const { return _label; }
    CWidget* IncreaseButton() const { return _increase; }
    CWidget* DeleteButton() const { return _delete; }
    CWidget* Swatch(int index) const { return index >= 1 && index <= 7 ? _swatches[index] : nullptr; }

private:
    void Refresh();

    int _min_size = 8;
    int _max_size = 73;
    int _size = 12;
    int _background = 0;
    int _text = 1;
    QRect _anchor;
    QRect _bounds;
    CWidget* _decrease = nullptr;
    CWidget* _label = nullptr;
    CWidget* _increase = nullptr;
    CWidget* _delete = nullptr;
    std::array<CWidget*, 9> _swatches{};
};

} // namespace SketchpadTextToolBarDetail

class CSketchpadTextToolBar {
public:
    CSketchpadTextToolBar() = default;
    virtual ~CSketchpadTextToolBar();
    CSketchpadTextToolBar(const CSketchpadTextToolBar&) = delete;
    CSketchpadTextToolBar& operator=(const CSketchpadTextToolBar&) = delete;

    // Makes the window once, owned by parent.
    void Create(QWidget* parent);
    void UpdateState(bool visible);
    bool IsVisible() const;
    void SetPosition(const QRect& anchor, const QRect& bounds);
    void EnableDelete(bool enable);
    void Destroy();
    void SetFontSizeRange(int a, int b);
    int GetMinFontSize() const;
    int GetMaxFontSize() const;
    void SetFontSize(int size);
    int GetFontSize() const;
    void SetColorIndexes(int background, int text);
    int GetBackgroundColorIndex() const;
    int GetTextColorIndex() const;
    // The window, while it exists.
    SketchpadTextToolBarDetail::CTextToolBarWindow* Window() const { return _window; }

private:
    // Plays the part of the window property: empty once the window is gone.
    QPointer<SketchpadTextToolBarDetail::CTextToolBarWindow> _window;
};
