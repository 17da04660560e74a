#pragma once
// The websocket relay's own tests (its raw media sockets, the cloud's
// scripted loss of its packets, its held socket) run on that road, the
// engines of this process and the peers it starts alike; the SFU is the
// road otherwise.

#include <cstdlib>

namespace kortc::test {

class RelayRoad final {
public:
    RelayRoad() { setenv("KORTC_MEDIA_ROAD", "relay", 1); }
    ~RelayRoad() { unsetenv("KORTC_MEDIA_ROAD"); }
    RelayRoad(const RelayRoad&) = delete;
    RelayRoad& operator=(const RelayRoad&) = delete;
};

} // namespace kortc::test
