/*
 * Builds the three parts; two of them borrow hosts that this object keeps and the third takes its
 * own, so the destructor deletes the parts by hand.
 */
#include "roomasks.h"

#include <QWidget>

#include <utility>

RoomAsks::RoomAsks(QWidget* room, Hosts hosts, RoomRequests::Widgets requestPage)
    : QObject(room), m_handsHost(std::move(hosts.hands)), m_requestsHost(std::move(hosts.requests))
{
    m_hands = new RoomHands(room, *m_handsHost);
    m_requests = new RoomRequests(room, *m_requestsHost, requestPage);
    m_hostActions = new RoomHostActions(room, std::move(hosts.hostActions));
}

RoomAsks::~RoomAsks()
{
    // The parts go before the hosts they refer to.
    delete m_hostActions;
    delete m_requests;
    delete m_hands;
}
