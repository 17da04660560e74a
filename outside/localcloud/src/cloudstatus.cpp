// The operator's view of a running cloud: how much it serves, in counts,
// and whether its store and SFU answer.
#include "cloudserver.h"

#include "cloudnet.h"
#include "janusprocess.h"
#include "mediahub.h"
#include "signalhub.h"

#include <unistd.h>

namespace localcloud {

Json::Value CloudServer::statusReport()
{
    Json::Value reply;
    reply["code"] = 0;
    int meetings = 0;
    Json::ArrayIndex members = 0;
    // A running meeting has its run entry, by global meeting id.
    for (const auto& [gid, run] : m_store.list("run")) {
        ++meetings;
        const Json::Value inMeeting = m_hub->members(gid);
        if (inMeeting.isArray() || inMeeting.isObject())
            members += inMeeting.size();
    }
    reply["meetings"] = meetings;
    reply["members"] = static_cast<Json::UInt>(members);
    const auto [rooms, seats] = m_media->sfuRoomsAndSeats();
    reply["sfu_rooms"] = rooms;
    reply["sfu_seats"] = seats;
    reply["connections"] = m_gate ? m_gate->total() : 0;
    reply["max_connections"] = m_gate ? m_gate->maxConnections() : 0;
    reply["media_ports"] = JanusProcess::MediaPortsOf(m_folder);
    reply["sms_delivery"] = m_options.smsCommand.empty() ? "log" : "command";
    reply["pid"] = static_cast<int>(::getpid());
    return reply;
}

void CloudServer::addHealthChecks(Json::Value& reply)
{
    std::string why;
    const bool store = m_store.check(&why);
    reply["store"] = store ? "ok" : "failed: " + why;
    const std::string sfu = JanusProcess::StateOf(m_folder);
    reply["sfu"] = sfu;
    // An SFU not started yet (no meeting so far) is no fault.
    if (!store || sfu.rfind("failed", 0) == 0)
        reply["code"] = 1;
}

} // namespace localcloud
