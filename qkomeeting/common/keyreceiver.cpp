/*
 * Works as an event filter: it consumes Enter and Return presses, so the watched object never
 * receives them.
 */
#include "keyreceiver.h"

#include <QKeyEvent>

bool KeyReceiver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Enter || key == Qt::Key_Return) {
            emit enterKey();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
