#pragma once
// The room's clocks: the meeting tick every 500 ms from the room's start,
// and the seconds spent in a discussion group's room, counted afresh from
// 0 at each entry into one and stopped back in the main meeting.
#include <QObject>
#include <QTimer>

#include <functional>

class RoomClock : public QObject {
    Q_OBJECT
public:
    static constexpr int kMeetingTickMs = 500;
    static constexpr int kDiscussTickMs = 1000;
    // `tick` runs on every meeting tick, which starts at once; the
    // discussion's seconds go to `discussSeconds`.
    RoomClock(QObject* parent, std::function<void()> tick, int& discussSeconds);
    ~RoomClock() override;

    // Entered a group's room: the count starts again at 0.
    void StartDiscussCount();
    // Back in the main meeting.
    void StopDiscussCount();
    bool IsDiscussCounting() const { return m_discuss.isActive(); }
    void CountDiscussSecond() { ++m_seconds; }
    bool IsMeetingTickRunning() const { return m_meeting.isActive(); }
    // The room is going: no tick reaches it any more.
    void StopMeetingTick() { m_meeting.stop(); }

private:
    std::function<void()> m_tick;
    int& m_seconds;
    QTimer m_meeting;
    QTimer m_discuss;
};
