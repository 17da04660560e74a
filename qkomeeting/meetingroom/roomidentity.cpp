#include "roomidentity.h"

void RoomIdentity::StartJoin(const std::string& globalId)
{
    m_globalId = globalId;
    m_otherDeviceIds.clear();
}

bool RoomIdentity::OwnDeviceSeenTwice() const
{
    // An unknown own id matches no participant's, not even an empty one.
    return !m_ownDeviceId.empty() && m_otherDeviceIds.count(m_ownDeviceId) != 0;
}
