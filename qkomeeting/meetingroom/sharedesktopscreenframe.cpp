// The corner brackets around a local share.
#include "sharedesktopscreenframe.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

QRegion ShareFrameMask(int w, int h)
{
    QRegion mask(0, 0, w, h);
    mask = mask.xored(QRegion(4, 4, w - 8, h - 8));
    mask = mask.xored(QRegion(120, 0, w - 240, 4));
    mask = mask.xored(QRegion(w - 4, 120, 4, h - 240));
    mask = mask.xored(QRegion(120, h - 4, w - 240, 4));
    mask = mask.xored(QRegion(0, 120, 4, h - 240));
    return mask;
}

QRect ShareFrameRect(const QRect& window, const QRect& firstScreen, int secondLeft, double primaryScale,
                     double secondScale)
{
    if (firstScreen.contains(window.center())) {
        return QRect(QPoint(int(window.left() / primaryScale), int(window.top() / primaryScale)),
                     QPoint(int(window.right() / primaryScale), int(window.bottom() / primaryScale)));
    }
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
    hide();
}

void ShareDesktopScreenFrame::SetShareWindow(quintptr window)
{
    qInfo() << "[APP]ShareDesktopScreenFrame::SetShareWindow, hwnd:" << window;
    m_hShareWindow = window;
    if (window) {
        if (m_iTimerCheckID == 0) {
            m_iTimerCheckID = startTimer(200, Qt::CoarseTimer);
            qInfo() << "[APP]ShareDesktopScreenFrame::SetShareWindow, m_iTimerCheckID:" << m_iTimerCheckID;
        }
    } else if (m_iTimerCheckID != 0) {
        killTimer(m_iTimerCheckID);
        m_iTimerCheckID = 0;
    }
}

void ShareDesktopScreenFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(QStringLiteral("#5998FF")));
}

void ShareDesktopScreenFrame::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    setMask(ShareFrameMask(width(), height()));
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
    if (!m_rectSource || !m_rectSource(m_hShareWindow, window))
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const QRect first = screens[0]->geometry();
    const int secondLeft = screens.size() > 1 ? screens[1]->geometry().left() : first.right() + 1;
    const double secondScale = screens.size() > 1 ? screens[1]->devicePixelRatio() : 1.0;
    const QRect place = ShareFrameRect(window, first, secondLeft, screens[0]->devicePixelRatio(), secondScale);
    if (place.topLeft() == pos() && place.size() == size())
        return;
    move(place.topLeft());
    setFixedSize(place.size());
}
