#pragma once
// After a display change in dual mode the second display shows the room
// late: the room repaints five times, one step apart.
#include <QObject>

class QWidget;

class RoomRepaintChain final : public QObject {
    Q_OBJECT
public:
    static constexpr int kRepaints = 5;
    // `room` owns the chain and is the one repainted.
    RoomRepaintChain(QWidget* room, int stepMs);

    // The first repaint one step from now.
    void Schedule();
    // A repaint and the next one scheduled, or the end of the chain. A second
    // chain started meanwhile shares the count; the step that finds it full
    // ends and starts the count again.
    void Step();
    int Count() const { return m_count; }

private:
    QWidget* m_room;
    int m_stepMs;
    int m_count = 0;
};
