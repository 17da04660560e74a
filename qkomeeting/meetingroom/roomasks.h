#pragma once
// Asks between this client and the host: raised hands, requests to the
// host with their list, and the host's asks of this client's devices. The
// room makes one; it owns the three parts and what each needs of the room.

#include "roomhands.h"
#include "roomhostactions.h"
#include "roomrequests.h"

#include <memory>

class QWidget;

class RoomAsks : public QObject {
    Q_OBJECT
public:
    // What the parts need of the room around them.
    struct Hosts {
        std::unique_ptr<RoomHandsHost> hands;
        std::unique_ptr<RoomRequestsHost> requests;
        std::unique_ptr<RoomHostActionsHost> hostActions;
    };
    // The parts' widgets and boxes stand over `room`.
    RoomAsks(QWidget* room, Hosts hosts, RoomRequests::Widgets requestPage);
    ~RoomAsks() override;

    RoomHands& Hands() { return *m_hands; }
    const RoomHands& Hands() const { return *m_hands; }
    RoomRequests& Requests() { return *m_requests; }
    const RoomRequests& Requests() const { return *m_requests; }
    RoomHostActions& HostActions() { return *m_hostActions; }

private:
    // The hands and the requests keep a reference to their host.
    std::unique_ptr<RoomHandsHost> m_handsHost;
    std::unique_ptr<RoomRequestsHost> m_requestsHost;
    RoomHands* m_hands = nullptr;
    RoomRequests* m_requests = nullptr;
    RoomHostActions* m_hostActions = nullptr;
};
