/*
 * Builds the two parts over the room and moves each host object into the part that uses it; a
 * passing tip goes through neither of them and calls Toast directly.
 */
#include "roomannouncements.h"

#include "toast.h"

#include <QWidget>

#include <utility>

RoomAnnouncements::RoomAnnouncements(QWidget* room, std::unique_ptr<RoomNoticesHost> notices,
                                     std::unique_ptr<RoomToastsHost> toasts)
    : QObject(room), m_room(room)
{
    m_toasts = new RoomToasts(room, std::move(toasts));
    m_notices = new RoomNotices(room, std::move(notices));
}

// Both parts are the room's children and go with it.
RoomAnnouncements::~RoomAnnouncements() = default;

void RoomAnnouncements::Tip(const QString& text)
{
    Toast::showTipMeetingRoom(text, m_room, nullptr, QString(), kTipMs, true);
}
