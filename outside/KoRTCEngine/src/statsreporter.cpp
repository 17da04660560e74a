#include "statsreporter.h"

#include "receivedtally.h"
#include "roadfigures.h"
#include "senttally.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kortc {

StatsReporter::StatsReporter(Neighbours neighbours, LinkStatistics& link, SentTally& sent, ReceivedTally& received)
    : m_n(std::move(neighbours)), m_link(link), m_sent(sent), m_received(received)
{
}

int StatsReporter::VideoKbps(int width, int height, int fps)
{
    // The encoder's budget: a twentieth of a bit per pixel and frame.
    return int((int64_t(width) * height * fps) / 20000);
}

TagKoCloudRTCNetworkQuality StatsReporter::LinkQuality(double lossPercent, int rttMs)
{
    if (lossPercent < 2 && rttMs < 100)
        return KoNetQuality_Excellent;
    if (lossPercent < 5 && rttMs < 200)
        return KoNetQuality_Good;
    if (lossPercent < 10 && rttMs < 400)
        return KoNetQuality_Poor;
    if (lossPercent < 20 && rttMs < 800)
        return KoNetQuality_Bad;
    return KoNetQuality_VeryBad;
}

void StatsReporter::SendProbe()
{
    m_link.Probe([this](uint32_t seq) {
        Json::Value probe;
        probe["type"] = "probe";
        probe["seq"] = seq;
        return m_n.post(probe);
    });
}

void StatsReporter::Run()
{
    m_link.RestartPeriod(std::chrono::steady_clock::now());
    SendProbe();
    for (;;) {
        if (!m_n.wait(Clock::now() + std::chrono::milliseconds(m_link.PeriodMs())))
            return;
        // A period without figures (before the first probe's answer) adds
        // to the next one: its counts are not thrown away, nor divided by
        // one period's time.
        ReportPeriod();
        SendProbe();
    }
}

void StatsReporter::ReportPeriod()
{
    using namespace std::chrono;
    const auto now = steady_clock::now();
    auto local = std::make_shared<std::vector<KoCloudRTCLocalStatistics>>();
    auto remote = std::make_shared<std::vector<KoCloudRTCRemoteStatistics>>();
    int rtt;
    double upLoss, downLoss;
    uint64_t upKbps = 0, downKbps = 0;
    TagKoCloudRTCNetworkQuality up, down;
    std::string self;
    struct Weak {
        std::string user;
        int direction;
        TagKoCloudRTCNetworkQuality quality;
    };
    std::vector<Weak> others; // members whose own link is poor or worse
    uint64_t sentBytes, receivedBytes;
    const LinkStatistics::CpuTimes cpu = ReadCpuTimes();
    uint32_t appCpu, systemCpu;
    std::map<std::string, int> soundDelay = m_n.soundDelaysMs();
    // Through the SFU the figures are the links' own, from RTCP and the
    // receive side.
    RoadFigures figures;
    const bool road = m_n.road(figures);
    const webrtc::LinkStats& pub = figures.publish;
    const webrtc::LinkStats& sub = figures.subscribe;
    std::map<std::string, std::vector<webrtc::ReceiveStreamStats>>& members = figures.members;
    if (!m_n.inRoom()) {
        m_link.RestartPeriod(now);
        return;
    }
    const LinkStatistics::Reading probe = m_link.Read(now);
    if (!probe.figures)
        return; // no figures before the first answer
    {
        const bool lost = probe.lost;
        const int waited = probe.waitedMs;
        rtt = lost ? waited : std::max(probe.rttMs, waited);
        upLoss = probe.upLoss;
        downLoss = probe.downLoss;
        if (road) {
            // The media path's round trip where RTCP measured one (the
            // probe crosses the cloud's socket, not the media's road).
            const double mediaRtt = std::max(pub.rttMs, sub.rttMs);
            if (mediaRtt > 0 && !lost)
                rtt = int(mediaRtt + 0.5);
            upLoss = std::max(upLoss, pub.remoteLossPct);
            downLoss = std::max(downLoss, sub.lossAfterRepairPct);
        }
        up = lost ? KoNetQuality_Down : LinkQuality(upLoss, rtt);
        down = lost ? KoNetQuality_Down : LinkQuality(downLoss, rtt);
        m_link.SetNetLevel(std::max(up, down));
        self = m_n.selfId();
        // The sending streams' own counts since the last figures (a period
        // without figures hands them on to the next), divided by the time
        // between the takes: the link's figures above can take long to come,
        // and a count over a longer span than the time it is divided by
        // makes a rate no stream had.
        const double seconds = m_link.TakePeriod(steady_clock::now());
        const SentTally::Period sent = m_sent.TakePeriod();
        const Local here = m_n.local();
        std::map<std::string, ReceivedTally::Counts> received = m_received.TakePeriod();

        // What was really sent and received, in kbps over the period.
        const auto kbps = [seconds](uint64_t bytes) { return int32_t(double(bytes) * 8.0 / 1000.0 / seconds + 0.5); };
        KoCloudRTCLocalStatistics mine{};
        mine.streamType = KoStream_Main;
        mine.upLoss = int(upLoss);
        if (here.camera) {
            mine.width = here.width;
            mine.height = here.height;
            mine.frameRate = int(double(sent.pictures) / seconds + 0.5);
            mine.videoBitrate = kbps(sent.videoBytes);
        }
        if (here.sound) {
            mine.audioSampleRate = 48000;
            mine.audioBitrate = kbps(sent.soundBytes);
            mine.audioLevel = here.haveMic ? uint32_t(std::clamp(here.micLevel, 0, 100)) : 0u;
        }
        uint64_t sentNow = sent.videoBytes + sent.soundBytes + sent.shareBytes, receivedNow = 0;
        // The parts' rates summed, as the entries give them (a rate of the summed bytes rounds otherwise).
        int64_t receivedKbps = 0;
        upKbps = uint64_t(mine.videoBitrate + mine.audioBitrate);
        local->push_back(mine);
        if (here.share) {
            // The share: its size and the frames actually grabbed.
            KoCloudRTCLocalStatistics share{};
            share.streamType = KoStream_Sub;
            share.upLoss = int(upLoss);
            share.width = here.shareWidth;
            share.height = here.shareHeight;
            share.frameRate = int(here.shareFrames / seconds + 0.5);
            share.videoBitrate = kbps(sent.shareBytes);
            upKbps += uint64_t(share.videoBitrate);
            local->push_back(share);
        }

        const RoomSession::Members remotes = m_n.members();
        for (const auto& [user, r] : remotes) {
            if (r.up >= KoNetQuality_Poor)
                others.push_back({user, 0, r.up});
            if (r.down >= KoNetQuality_Poor)
                others.push_back({user, 1, r.down});
            if (!r.audio && !r.video && !r.sub)
                continue;
            const ReceivedTally::Counts& c = received[user];
            KoCloudRTCRemoteStatistics e{};
            std::snprintf(e.userId, sizeof(e.userId), "%s", user.c_str());
            e.streamType = KoStream_Main;
            // The loss after repair has one definition, here and in the
            // link's figure: of the packets due over the period, the share
            // that never came, repairs counted (the cloud's scripted loss
            // where it states a worse one). Without the road the engine's
            // own count stands in: packets that never came against those
            // that did.
            const double lossPercent = c.packets + c.lost > 0 ? 100.0 * double(c.lost) / double(c.packets + c.lost) : 0;
            e.finalLoss = int(std::max(probe.downLoss, lossPercent) + 0.5);
            e.jitterBufferDelay = rtt / 2;
            double linkWaitMs = 0; // what the link's own buffer holds the member's sound back
            if (road) {
                // The member's streams after repair, over the last reading:
                // RTP packets both, never frames against packets.
                uint64_t got = 0, gone = 0;
                for (const webrtc::ReceiveStreamStats& st : members[user]) {
                    got += st.recentReceived;
                    gone += st.recentLost;
                    if (st.kind == webrtc::StreamKind::Audio)
                        linkWaitMs = st.jitterBufferDelayMs;
                }
                const double memberLoss = got + gone > 0 ? 100.0 * double(gone) / double(got + gone) : 0;
                e.finalLoss = int(std::max(probe.downLoss, memberLoss) + 0.5);
            }
            if (r.audio) {
                e.audioSampleRate = 48000;
                e.audioBitrate = kbps(c.soundBytes);
                e.audioLevel = uint32_t(r.level);
                if (soundDelay.count(user))
                    e.jitterBufferDelay = soundDelay[user] + int(linkWaitMs + 0.5);
            }
            if (r.video && r.videoWanted()) {
                e.videoBitrate = kbps(c.cameraBytes); // what arrived, shown or not
                if (c.cameraDrawn > 0) {
                    e.width = c.shownWidth;
                    e.height = c.shownHeight;
                    e.frameRate = int(c.cameraDrawn / seconds + 0.5);
                }
            }
            receivedNow += c.cameraBytes + c.soundBytes + c.shareBytes;
            receivedKbps += kbps(c.cameraBytes) + kbps(c.soundBytes) + kbps(c.shareBytes);
            if (r.audio || r.video)
                remote->push_back(e);
            if (r.sub && r.subViewed && c.shareDrawn > 0) {
                KoCloudRTCRemoteStatistics share{};
                std::snprintf(share.userId, sizeof(share.userId), "%s", user.c_str());
                share.streamType = KoStream_Sub;
                share.finalLoss = int(downLoss);
                share.jitterBufferDelay = rtt / 2;
                share.width = r.subWidth;
                share.height = r.subHeight;
                share.frameRate = int(c.shareDrawn / seconds + 0.5);
                share.videoBitrate = kbps(c.shareBytes);
                remote->push_back(share);
            }
        }
        // What arrived, whether shown, played or not: a member's streams
        // not taken still come (the SFU forwards regardless).
        downKbps = uint64_t(std::max<int64_t>(0, receivedKbps));
        // Bytes sent and received since the room was entered.
        m_link.AddTraffic(sentNow, receivedNow, sentBytes, receivedBytes);
        m_link.CpuSince(cpu, appCpu, systemCpu);
    }
    if (road) {
        // Received: the frames that came through the road, counted as they
        // came (the link's own counters beside it).
        m_n.log("media link: rtt " + std::to_string(rtt) + " ms, sent " + std::to_string(int(pub.sendKbps)) +
            " kbps (target " + std::to_string(pub.targetBps / 1000) + "), far loss " + std::to_string(pub.remoteLossPct) +
            " %; received " + std::to_string(downKbps) + " kbps (link " + std::to_string(int(sub.receiveKbps)) + "), loss " +
            std::to_string(sub.lossBeforeRepairPct) + " % before repair, " + std::to_string(sub.lossAfterRepairPct) +
            " % after, jitter " + std::to_string(sub.jitterMs) + " ms, buffer " + std::to_string(sub.jitterBufferDelayMs) +
            " ms, frames " + std::to_string(sub.framesReceived) + " received " + std::to_string(sub.framesDropped) +
            " dropped");
        // How far each member's pictures lie behind its sound as shown
        // (the receiver's own mapping of both onto the sender's clock).
        for (const auto& [user, offsetMs] : m_n.pictureOffsetsMs())
            m_n.log("member " + user + ": pictures " + std::to_string(offsetMs) + " ms behind the sound");
    }
    // The members learn how this end's link is, for their weak-link reports.
    Json::Value quality;
    quality["type"] = "quality";
    quality["up"] = int(up);
    quality["down"] = int(down);
    m_n.post(quality);
    m_n.report([=](IKoCloudRTCEngineCallback* cb) {
        KoCloudRTCStatistics head{};
        head.localStatisticsArray = local->data();
        head.localStatisticsArraySize = uint32_t(local->size());
        head.remoteStatisticsArray = remote->empty() ? nullptr : remote->data();
        head.remoteStatisticsArraySize = uint32_t(remote->size());
        head.rtt = uint32_t(rtt);
        head.upLoss = uint32_t(upLoss);
        head.downLoss = uint32_t(downLoss);
        head.appCpu = appCpu;
        head.systemCpu = systemCpu;
        head.sentBytes = sentBytes;
        head.receivedBytes = receivedBytes;
        cb->OnRTCStatistics(head);
        cb->OnRTCNetStats(1, rtt, upKbps, downKbps, upLoss, downLoss); // loopback: a wired link
        // A weak link is reported for each direction while it is poor or worse.
        if (up >= KoNetQuality_Poor)
            cb->OnUserWeakNetwork(self.c_str(), KoStream_Main, 0, up);
        if (down >= KoNetQuality_Poor)
            cb->OnUserWeakNetwork(self.c_str(), KoStream_Main, 1, down);
        for (const Weak& w : others)
            cb->OnUserWeakNetwork(w.user.c_str(), KoStream_Main, w.direction, w.quality);
    });
}

LinkStatistics::CpuTimes StatsReporter::ReadCpuTimes()
{
    LinkStatistics::CpuTimes t;
    // This process: user and system time, fields 14 and 15 of its stat line
    // (counted after the command name, which may hold blanks).
    if (FILE* f = std::fopen("/proc/self/stat", "r")) {
        char line[1024] = {};
        const size_t n = std::fread(line, 1, sizeof(line) - 1, f);
        std::fclose(f);
        line[n] = 0;
        if (const char* end = std::strrchr(line, ')')) {
            unsigned long long utime = 0, stime = 0;
            if (std::sscanf(end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) == 2)
                t.process = utime + stime;
        }
    }
    // The machine: the first line of /proc/stat, idle and iowait are not busy.
    if (FILE* f = std::fopen("/proc/stat", "r")) {
        unsigned long long v[8] = {};
        if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                        &v[7]) == 8) {
            for (unsigned long long x : v)
                t.total += x;
            t.busy = t.total - v[3] - v[4];
        }
        std::fclose(f);
    }
    return t;
}

} // namespace kortc
