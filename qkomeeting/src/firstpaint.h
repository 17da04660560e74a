#pragma once
// Calls `done` once, after the first paint of `window` while it is mapped
// (exposed on the screen), when that paint has gone to the window system.

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

class FirstPaintNotice final : public QObject {
public:
    static void Watch(QWidget* window, std::function<void()> done)
    {
        window->installEventFilter(new FirstPaintNotice(window, std::move(done)));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == m_window && m_window->windowHandle() &&
            m_window->windowHandle()->isExposed()) {
            m_window->removeEventFilter(this);
            // After this event the backing store is flushed to the window.
            QTimer::singleShot(0, m_window, m_done);
            deleteLater();
        }
        return false;
    }

private:
    FirstPaintNotice(QWidget* window, std::function<void()> done)
        : QObject(window), m_window(window), m_done(std::move(done))
    {
    }
    QWidget* m_window;
    std::function<void()> m_done;
};
