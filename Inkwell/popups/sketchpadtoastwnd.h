#pragma once
// The board's own notice: a rounded 144 × 40 pill with one line of white
// text that hides itself after a time counted in 500 ms ticks. A frameless,
// translucent tool window that never takes the focus.

#include <QImage>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <string>

namespace kmdraw {
class RenderTarget;
}

class CSketchpadToastWnd final : public QWidget {
public:
    CSketchpadToastWnd();
    ~CSketchpadToastWnd() override;

    // Makes the window: owned by owner (or top-most without one) at rect.
    bool Create(QWidget* owner, const QRect& rect);
    void SetRoundRegion();
    // Shows text with its top-left corner at the screen point for duration
    // milliseconds (at least one tick).
    void Show(const std::wstring& text, int x, int y, int duration_ms);
    std::wstring GetPeerName() const { return _peer_name; }
    void SetPeerName(const std::wstring& name) { _peer_name = name; }
    const std::wstring& GetText() const { return _text; }
    int TicksLeft() const { return _ticks_left; }

    // One 500 ms tick of the countdown.
    void OnTimer();
    // The window's picture, as painted.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The pill and its text into the box of a target being drawn.
    void DrawContent(kmdraw::RenderTarget& target, const QRectF& box) const;

    std::wstring _text;
    QTimer _timer;
    int _ticks_left = 0;
    std::wstring _peer_name;
};
