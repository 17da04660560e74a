// The corner brackets around a local share.
#include "sharedesktopscreenframe.h"
#include "keepoutofshare.h"

#include <platform/x11windows.h>

#include <QDebug>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include <algorithm>

namespace {

// One bracket: its part of the frame's mask, filled blue.
class ShareFrameMark final : public QWidget {
public:
    explicit ShareFrameMark(QWidget* frame) : QWidget(frame)
    {
        // Qt::Tool makes the bracket a top-level window although it has a parent; a plain child
        // could not appear, as the frame itself is never mapped.
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // The frame is never mapped; its brackets are.
        setAttribute(Qt::WA_DontShowOnScreen, false);
        setWindowTitle(QStringLiteral("ShareFrameMark"));
        KeepOutOfShare(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Paints the whole rectangle; the L shape comes from the window mask that PlaceMarks sets.
        painter.fillRect(rect(), QColor(QStringLiteral("#5998FF")));
    }
};

} // namespace

QRegion ShareFrameMask(int w, int h)
{
    QRegion mask(0, 0, w, h);
    // Xor with the inner rectangle leaves a ring 4 pixels thick, and the next four xors cut the
    // middle out of each side. At width 400 the top loses x 120 to 279, leaving two arms of 120.
    // Under 240 the cut-out has a negative width, which is an empty region, so that side stays
    // whole.
    mask = mask.xored(QRegion(4, 4, w - 8, h - 8));
    mask = mask.xored(QRegion(120, 0, w - 240, 4));
    mask = mask.xored(QRegion(w - 4, 120, 4, h - 240));
    mask = mask.xored(QRegion(120, h - 4, w - 240, 4));
    mask = mask.xored(QRegion(0, 120, 4, h - 240));
    return mask;
}

std::array<QRect, 4> ShareFrameMarkRects(int w, int h)
{
    // Halves rounded up: brackets of a frame under two arms long meet (or
    // overlap by a pixel) and draw its whole edge, as the mask does.
    const int cw = std::max(0, std::min(120, (w + 1) / 2));
    // A height of 201 gives 101, so the upper and lower brackets share one pixel row; 400 gives
    // the full 120. The outer max keeps a negative size from producing a negative rectangle.
    const int ch = std::max(0, std::min(120, (h + 1) / 2));
    return {QRect(0, 0, cw, ch), QRect(w - cw, 0, cw, ch), QRect(0, h - ch, cw, ch), QRect(w - cw, h - ch, cw, ch)};
}

QRect ShareFrameRect(const QRect& window, const QRect& firstScreen, int secondLeft, double primaryScale,
                     double secondScale)
{
    // The window's centre picks the screen, so a window lying across two screens has all its edges
    // scaled by one factor.
    if (firstScreen.contains(window.center())) {
        return QRect(QPoint(int(window.left() / primaryScale), int(window.top() / primaryScale)),
                     QPoint(int(window.right() / primaryScale), int(window.bottom() / primaryScale)));
    }
    // Only the distance from the second screen's left edge is scaled: with that edge at 1920 and a
    // scale of 2, a window at 2120 starts at 1920 + 200 / 2 = 2020.
    const int left = int(secondLeft + (window.left() - secondLeft) / secondScale);
    const int top = int(window.top() / secondScale);
    const int right = int(left + window.width() / secondScale);
    const int bottom = int(top + window.height() / secondScale);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

ShareDesktopScreenFrame::ShareDesktopScreenFrame(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // Shown, moved and sized as one window, drawn by the corner windows: a
    // window over the whole share, left out of it, would take the desktop
    // beneath along.
    setAttribute(Qt::WA_DontShowOnScreen);
    for (QPointer<QWidget>& mark : m_marks)
        mark = new ShareFrameMark(this);
    // The X server tells where a shared window of any program lies.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_rectSource = [](quintptr window, QRect& devicePx) {
            int left, top, right, bottom;
            // An empty or inverted rectangle counts as unknown, like a failed query.
            if (!platform::x11::GetWindowRect(uintptr_t(window), left, top, right, bottom) || right <= left ||
                bottom <= top)
                return false;
            // The source's right and bottom are exclusive while QRect's corner points are
            // inclusive: 100 to 900 becomes 100 to 899, a width of 800.
            devicePx = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
            return true;
        };
    hide();
}

ShareDesktopScreenFrame::~ShareDesktopScreenFrame()
{
    // The brackets are also children of the frame. Deleting one here takes it off the child list,
    // so QObject's own cleanup does not delete it again, and a QPointer already cleared makes the
    // delete a no-op.
    for (QPointer<QWidget>& mark : m_marks)
        delete mark.data();
}

void ShareDesktopScreenFrame::SetShareWindow(quintptr window)
{
    qInfo() << "[APP]ShareDesktopScreenFrame::SetShareWindow, hwnd:" << window;
    m_hShareWindow = window;
    if (window) {
        // Going from one window to another keeps the running timer; a second startTimer would lose
        // the first id and leave that timer running.
        if (m_iTimerCheckID == 0) {
            m_iTimerCheckID = startTimer(200, Qt::CoarseTimer);
            qInfo() << "[APP]ShareDesktopScreenFrame::SetShareWindow, m_iTimerCheckID:" << m_iTimerCheckID;
        }
    } else if (m_iTimerCheckID != 0) {
        killTimer(m_iTimerCheckID);
        m_iTimerCheckID = 0;
    }
}

void ShareDesktopScreenFrame::PlaceMarks()
{
    const QRect place = geometry();
    const QRegion mask = ShareFrameMask(place.width(), place.height());
    const std::array<QRect, 4> parts = ShareFrameMarkRects(place.width(), place.height());
    for (size_t i = 0; i < m_marks.size(); ++i) {
        QWidget* mark = m_marks[i];
        if (!mark)
            continue;
        const QRect part = parts[i];
        // The mask is in frame coordinates but setMask wants the bracket's own, hence the shift.
        // In a 400 x 300 frame the bottom right part starts at (280, 180), and with the frame at
        // (100, 50) its window goes to (380, 230).
        const QRegion own = mask.intersected(part).translated(-part.topLeft());
        // This also covers a frame without area, whose brackets would have nothing to draw.
        if (!isVisible() || own.isEmpty()) {
            mark->hide();
            continue;
        }
        mark->setGeometry(QRect(place.topLeft() + part.topLeft(), part.size()));
        mark->setMask(own);
        if (!mark->isVisible())
            mark->show();
        mark->raise();
    }
}

void ShareDesktopScreenFrame::showEvent(QShowEvent* event)
{
    // The base class comes first because QDialog may still position the dialog while handling its
    // show event, and the brackets are placed from the final geometry.
    QDialog::showEvent(event);
    PlaceMarks();
}

void ShareDesktopScreenFrame::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // The brackets are windows of their own, and Qt's hiding of child widgets passes over those,
    // so each is hidden explicitly.
    for (QWidget* mark : m_marks)
        if (mark)
            mark->hide();
}

void ShareDesktopScreenFrame::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    PlaceMarks();
}

void ShareDesktopScreenFrame::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    PlaceMarks();
}

void ShareDesktopScreenFrame::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_iTimerCheckID)
        return;
    if (!m_hShareWindow) {
        qInfo() << "m_hShareWindow == nullptr";
        killTimer(m_iTimerCheckID);
        m_iTimerCheckID = 0;
        return;
    }
    QRect window;
    // A failed lookup leaves the frame where it is and the timer running, so the next tick tries
    // again.
    if (!m_rectSource || !m_rectSource(m_hShareWindow, window))
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const QRect first = screens[0]->geometry();
    // With a single screen, a window centred off it is treated as lying on an unscaled screen that
    // begins just right of the first: for one spanning 0 to 1919, at 1920.
    const int secondLeft = screens.size() > 1 ? screens[1]->geometry().left() : first.right() + 1;
    const double secondScale = screens.size() > 1 ? screens[1]->devicePixelRatio() : 1.0;
    const QRect place = ShareFrameRect(window, first, secondLeft, screens[0]->devicePixelRatio(), secondScale);
    // Most of the work is skipped while the shared window stays put, including raising the
    // brackets again.
    if (place.topLeft() == pos() && place.size() == size())
        return;
    move(place.topLeft());
    setFixedSize(place.size());
    // The move and resize handlers may each have placed the brackets with only half of the change
    // applied; this call settles them on the final position and size.
    PlaceMarks();
}
