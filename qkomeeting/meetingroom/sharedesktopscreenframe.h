#pragma once
// The blue corner brackets around what the local user shares: a frameless,
// always-on-top tool window that takes no focus. For a window share it
// follows the shared window every 200 ms, from the rectangle a source
// reports (no portable way reads a foreign window's place on Linux: without
// a source the frame stays where the room put it).

#include <QDialog>
#include <QRect>
#include <QRegion>

#include <functional>

// Four L-shaped brackets, 4 pixels thick with 120-pixel arms, for a
// widget of w x h.
QRegion ShareFrameMask(int w, int h);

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

    // A window id to follow, or 0 to stop following.
    void SetShareWindow(quintptr window);
    bool IsFollowing() const { return m_iTimerCheckID != 0; }
    int TimerId() const { return m_iTimerCheckID; }
    // Where a window is, in device pixels; false when unknown.
    using WindowRectSource = std::function<bool(quintptr window, QRect& devicePx)>;
    void SetWindowRectSource(WindowRectSource source) { m_rectSource = std::move(source); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_iTimerCheckID = 0;
    quintptr m_hShareWindow = 0;
    WindowRectSource m_rectSource;
};
