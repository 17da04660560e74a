#pragma once
// What a test on a real X server learns of the buttons it sent.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace km::test {

// Counts the mouse buttons this application's windows were sent by the
// server. Qt reads its X connection on a thread of its own: on a loaded
// machine a button may reach the widgets many turns of the loop after the
// server sent it.
class ButtonWatch : public QObject {
public:
    ButtonWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~ButtonWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each button reaches the window first, then its widget: the window's counts.
        if (event->spontaneous() && watched->isWindowType()) {
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
                ++presses;
            else if (event->type() == QEvent::MouseButtonRelease)
                ++releases;
        }
        return false;
    }
    int presses = 0, releases = 0;
};

} // namespace km::test
