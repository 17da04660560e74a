// What the engine's figures read of the engine (the figures themselves:
// src/statsreporter.cpp).

#include "engine.h"

#include "KoRTCRoad/janusroad.h"
#include "roadfigures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kortc {

// ReportPeriod stores this level as the worse of the up and down directions.
TagKoCloudRTCNetworkQuality Engine::GetNetLevelStatus()
{
    return m_link.NetLevel();
}

// The product is cut, not rounded: 640 x 480 at 15 fps is 4608000 / 20000, so 230 kbps.
int Engine::VideoKbps(int width, int height, int fps)
{
    return StatsReporter::VideoKbps(width, height, fps);
}

// Both limits of a step must hold, so the worse figure decides: 1 % loss with 250 ms gives Poor.
TagKoCloudRTCNetworkQuality Engine::LinkQuality(double lossPercent, int rttMs)
{
    return StatsReporter::LinkQuality(lossPercent, rttMs);
}

Engine::CpuTimes Engine::ReadCpuTimes()
{
    return StatsReporter::ReadCpuTimes();
}

// The lambdas capture this engine by pointer, so it must outlive every copy of what is returned
// here.
StatsReporter::Neighbours Engine::StatsNeighbours()
{
    StatsReporter::Neighbours n;
    n.wait = [this](StatsReporter::Clock::time_point until) { return m_session.Wait(until); };
    n.post = [this](const Json::Value& message) { return m_session.Post(message); };
    n.inRoom = [this] { return m_session.InRoom(); };
    n.selfId = [this] { return m_session.SelfId(); };
    n.members = [this] {
        // Returned by value: ReportPeriod walks its own copy after WithMembers has ended.
        return m_session.WithMembers([](const RoomSession::Members& members, bool) { return members; });
    };
    n.road = [this](RoadFigures& out) {
        // The shared pointer keeps the road alive through the three reads below, even if the
        // session lets go of it meanwhile.
        const std::shared_ptr<road::JanusRoad> road = m_session.Road();
        if (!road)
            return false;
        out.publish = road->PublishStats();
        out.subscribe = road->SubscribeStats();
        out.members = road->MemberStats();
        return true;
    };
    n.local = [this] {
        StatsReporter::Local l;
        l.sound = m_sound.Capturing();
        // The size as encoded: through the SFU the link's step may be below the camera's.
        m_camera.SentSize(l.width, l.height);
        // Taking the frames restarts their count, so a second call within a period would lose
        // frames from the reported rate.
        const LocalShare::Shape sub = m_share.TakeFrames(l.shareFrames);
        l.share = sub.sharing;
        l.shareWidth = sub.width;
        l.shareHeight = sub.height;
        const LocalDevices::Now devices = m_localDevices.Present();
        l.haveMic = devices.mic;
        l.micLevel = devices.micLevel;
        // ReportPeriod uses the encoded size read above only when this is true.
        l.camera = CameraSending();
        return l;
    };
    n.soundDelaysMs = [this] { return m_inbound.SoundDelaysMs(); };
    n.pictureOffsetsMs = [this] { return m_inbound.PictureOffsetsMs(); };
    n.report = [this](StatsReporter::Report r) { Report_(std::move(r)); };
    n.log = [this](const std::string& line) { Log(line); };
    return n;
}

void Engine::CpuShares(const CpuTimes& before, const CpuTimes& after, uint32_t& app, uint32_t& system)
{
    LinkStatistics::CpuShares(before, after, app, system);
}

} // namespace kortc
