// The media socket's entries and leaves as the SFU sees them: every member
// the cloud admits gets a seat (a token of its own) in its room's VideoRoom.
#include "mediahub.h"

#include "cloudserver.h"
#include "janusgate.h"
#include "janusrooms.h"

#include <mutex>
#include <set>
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace localcloud {


namespace {
// Members reach the SFU where they reach the cloud: its first network
// listener, else loopback.
std::string SfuAddress(const CloudServer& cloud)
{
    for (const std::string& url : cloud.listeners()) {
        const std::string scheme = "https://";
        if (url.compare(0, scheme.size(), scheme) != 0)
            continue;
        std::string host = url.substr(scheme.size(), url.rfind(':') - scheme.size());
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        return host;
    }
    return "127.0.0.1";
}
} // namespace

MediaHub::MediaHub(CloudServer& cloud) : m_cloud(cloud)
{
    JanusRooms::Options options;
    options.folder = cloud.folder();
    options.randomHex = [this](int bytes) { return m_cloud.randomHex(bytes); };
    options.address = [this] { return SfuAddress(m_cloud); };
    options.gateUrl = [this] { return JanusGateUrl(m_cloud); };
    m_janus = std::make_unique<JanusRooms>(options);
}

} // namespace localcloud

namespace localcloud {

void MediaHub::endSfu()
{
    m_janus->end();
}

std::pair<int, int> MediaHub::sfuRoomsAndSeats()
{
    std::lock_guard<std::mutex> lock(m_seatMutex);
    std::set<std::string> rooms;
    for (const auto& [conn, seat] : m_seats)
        rooms.insert(seat.room);
    return {static_cast<int>(rooms.size()), static_cast<int>(m_seats.size())};
}

Json::Value MediaHub::sfuStatsOf(const std::string& room)
{
    return m_janus->receivedOf(room);
}

bool MediaHub::admitToSfu(const MediaConnection* conn, const std::string& room, const std::string& userId,
                          Json::Value& answer)
{
    releaseSfu(conn); // a second entry on one socket leaves the first seat
    Json::Value entry;
    std::string why;
    if (!m_janus->admit(room, userId, entry, &why)) {
        answer["code"] = kEnterSfuUnavailable;
        answer["message"] = "SFU unavailable: " + why;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_seatMutex);
        m_seats[conn] = SfuSeat{room, userId, jr::ScalarText(entry, "token")};
    }
    answer["janus"] = entry;
    return true;
}

void MediaHub::releaseSfu(const MediaConnection* conn)
{
    SfuSeat seat;
    {
        std::lock_guard<std::mutex> lock(m_seatMutex);
        auto it = m_seats.find(conn);
        if (it == m_seats.end())
            return;
        seat = it->second;
        m_seats.erase(it);
    }
    m_janus->release(seat.room, seat.userId, seat.token);
}

} // namespace localcloud
