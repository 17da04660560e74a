#pragma once
// The blue corner brackets around what the local user shares. The frame is
// the frameless, always-on-top tool window the room moves, sizes, shows and
// hides; it is never mapped itself. Each bracket is a small window of its
// own at one corner of the frame, left out of what the share sends: a
// window left out of the share is composed again from what lies beneath
// it, which a screen-wide window would make the whole desktop (and, with
// nothing beneath that can be read back, black). For a window share the
// frame follows the shared window every 200 ms, from the rectangle a source
// reports: on an X server the window's place there; without a source the
// frame stays where the room put it.

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <array>
#include <functional>

// Four L-shaped brackets, 4 pixels thick with 120-pixel arms, for a
// widget of w x h.
QRegion ShareFrameMask(int w, int h);

// The four corner windows' places within a frame of w x h (top left, top
// right, bottom left, bottom right): each holds one bracket whole, and
// together they hold all of ShareFrameMask.
std::array<QRect, 4> ShareFrameMarkRects(int w, int h);

// The frame's rectangle for a window rectangle in device pixels (edges
// inclusive): on the first screen divided by the primary scale; on the
// second screen left from that screen's left edge by the second scale (the
// top is not offset).
QRect ShareFrameRect(const QRect& windowDevicePx, const QRect& firstScreen, int secondScreenLeft,
                     double primaryScale, double secondScale);

class ShareDesktopScreenFrame final : public QDialog {
    Q_OBJECT
public:
    explicit ShareDesktopScreenFrame(QWidget* parent = nullptr);
    ~ShareDesktopScreenFrame() override;

    // A window id to follow, or 0 to stop following.
    void SetShareWindow(quintptr window);
    bool IsFollowing() const { return m_iTimerCheckID != 0; }
    int TimerId() const { return m_iTimerCheckID; }
    // Where a window is, in device pixels; false when unknown.
    using WindowRectSource = std::function<bool(quintptr window, QRect& devicePx)>;
    void SetWindowRectSource(WindowRectSource source) { m_rectSource = std::move(source); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The corner windows over the frame's place, shown while it is.
    void PlaceMarks();

    int m_iTimerCheckID = 0;
    quintptr m_hShareWindow = 0;
    WindowRectSource m_rectSource;
    std::array<QPointer<QWidget>, 4> m_marks;
};
