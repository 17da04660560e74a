/*
 * Each step repaints the room and arms the next single-shot timer; once kRepaints is reached, a
 * last step only resets the count.
 */
#include "roomrepaintchain.h"

#include <QDebug>
#include <QTimer>
#include <QWidget>

RoomRepaintChain::RoomRepaintChain(QWidget* room, int stepMs) : QObject(room), m_room(room), m_stepMs(stepMs) {}

void RoomRepaintChain::Schedule()
{
    QTimer::singleShot(m_stepMs, this, &RoomRepaintChain::Step);
}

void RoomRepaintChain::Step()
{
    qInfo() << "[APP]slot_TimerUpdate";
    if (m_count++ < kRepaints) {
        m_room->update();
        Schedule();
        return;
    }
    m_count = 0;
}
