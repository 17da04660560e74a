/*
 * Runs two independent timers: the meeting tick from construction on, and a discussion timer that
 * adds 1 per second to the caller's int, which must outlive this object.
 */
#include "roomclock.h"

#include <utility>

RoomClock::RoomClock(QObject* parent, std::function<void()> tick, int& discussSeconds)
    : QObject(parent), m_tick(std::move(tick)), m_seconds(discussSeconds)
{
    connect(&m_meeting, &QTimer::timeout, this, [this] {
        // An empty tick function is allowed; the timer then fires without effect.
        if (m_tick)
            m_tick();
    });
    m_meeting.start(kMeetingTickMs);
    connect(&m_discuss, &QTimer::timeout, this, &RoomClock::CountDiscussSecond);
}

RoomClock::~RoomClock() = default;

void RoomClock::StartDiscussCount()
{
    m_seconds = 0;
    m_discuss.start(kDiscussTickMs);
}

void RoomClock::StopDiscussCount()
{
    if (m_discuss.isActive())
        m_discuss.stop();
}
