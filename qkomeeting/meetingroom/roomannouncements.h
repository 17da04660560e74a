#pragma once
// What the room tells its user by itself: the notices of a host's change of
// a meeting-wide setting, the connection-lost notice, the blue tip and the
// passing tip over the room. The room makes one; it owns both parts.

#include "roomnotices.h"
#include "roomtoasts.h"

#include <memory>

class QWidget;

class RoomAnnouncements : public QObject {
    Q_OBJECT
public:
    static constexpr int kTipMs = 3000;
    // Tips and notices stand over `room`.
    RoomAnnouncements(QWidget* room, std::unique_ptr<RoomNoticesHost> notices,
                      std::unique_ptr<RoomToastsHost> toasts);
    ~RoomAnnouncements() override;

    RoomNotices& Notices() { return *m_notices; }
    RoomToasts& Toasts() { return *m_toasts; }
    const RoomToasts& Toasts() const { return *m_toasts; }
    // A passing tip over the room, for kTipMs.
    void Tip(const QString& text);

private:
    QWidget* m_room;
    RoomNotices* m_notices = nullptr;
    RoomToasts* m_toasts = nullptr;
};
