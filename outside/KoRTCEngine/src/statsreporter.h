#pragma once
// The engine's figures, period by period, on one of the room's threads: a
// link probe over the room's socket, then what was sent, received and
// drawn since the last figures (each count divided by the time between
// the takes), the links' quality, the processor's load and the members'
// weak links, reported to the user and told to the room. It holds no lock
// of its own: the tallies and the link's state keep theirs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <json/json.h>

#include "KoRTCEngine/IKoCloudRTCEngine.h"
#include "linkstatistics.h"
#include "roomsession.h"

namespace kortc {

class SentTally;
class ReceivedTally;
struct RoadFigures; // roadfigures.h

class StatsReporter {
public:
    using Clock = std::chrono::steady_clock;
    // This end's streams as they go out now.
    struct Local {
        bool camera = false; // the camera's pictures go out
        int width = 0, height = 0; // as encoded
        bool sound = false; // the microphone runs
        bool haveMic = false;
        int micLevel = 0;
        bool share = false;
        int shareWidth = 0, shareHeight = 0;
        uint32_t shareFrames = 0; // grabbed since the last figures (the count starts again)
    };
    using Report = std::function<void(IKoCloudRTCEngineCallback*)>;
    struct Neighbours {
        // Waits until `until`; false once the loop is to end.
        std::function<bool(Clock::time_point until)> wait;
        // A message for the room; false when it was not taken.
        std::function<bool(const Json::Value& message)> post;
        std::function<bool()> inRoom;
        std::function<std::string()> selfId;
        std::function<RoomSession::Members()> members;
        // The media road's figures; false without a road.
        std::function<bool(RoadFigures& out)> road;
        std::function<Local()> local;
        // Per member: how long its sound waits here; how far its pictures lie behind it.
        std::function<std::map<std::string, int>()> soundDelaysMs, pictureOffsetsMs;
        std::function<void(Report report)> report;
        std::function<void(const std::string& line)> log;
    };

    StatsReporter(Neighbours neighbours, LinkStatistics& link, SentTally& sent, ReceivedTally& received);
    StatsReporter(const StatsReporter&) = delete;
    StatsReporter& operator=(const StatsReporter&) = delete;

    // Every period until `wait` says to end.
    void Run();
    // One probe, unless one is outstanding.
    void SendProbe();
    // Reports the period since the last take and starts the next at its
    // take; a period with no figures to report carries on.
    void ReportPeriod();

    // The bit rate the engine reports for a video stream, in kbps.
    static int VideoKbps(int width, int height, int fps);
    // A link's quality from its loss in percent and its round trip in ms.
    static TagKoCloudRTCNetworkQuality LinkQuality(double lossPercent, int rttMs);
    // CPU time in clock ticks: this process's, and the machine's busy and total.
    static LinkStatistics::CpuTimes ReadCpuTimes();

private:
    const Neighbours m_n;
    LinkStatistics& m_link;
    SentTally& m_sent;
    ReceivedTally& m_received;
};

} // namespace kortc
