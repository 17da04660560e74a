// The downlink's choice of camera streams (the small ones while it is
// poor) and the key frames asked for lines that give no frame.

#include "janusroadimpl.h"

namespace kortc::road {

std::string JanusRoad::Impl::midOfLocked(const std::string& feed, StreamKind kind) const
{
    auto p = publishers.find(feed);
    if (p == publishers.end())
        return {};
    for (const kj::PublisherStream& ps : p->second.streams) {
        StreamKind k;
        if (!ps.disabled && KindNamed(ps.description, k) && k == kind)
            return ps.mid;
    }
    return {};
}

// The choices are made in order, a later one overruling an earlier: a poor downlink or the owner's
// wish says small, a running no-small mark turns that to big, and a kind the member does not send
// gives way to the other. With a mark until 130000 and now at 100000, even a poor downlink gets
// big, if it is sent. A member sending neither still gets a kind back, so the caller checks its
// mid.
StreamKind JanusRoad::Impl::cameraForLocked(const std::string& feed, int64_t now) const
{
    auto w = wanted.find(feed);
    const bool small = downlink.Poor() || (w != wanted.end() && w->second == StreamKind::CameraSmall);
    StreamKind want = small ? StreamKind::CameraSmall : StreamKind::CameraBig;
    auto none = noSmallUntilMs.find(feed);
    if (want == StreamKind::CameraSmall && none != noSmallUntilMs.end() && now < none->second)
        want = StreamKind::CameraBig;
    if (midOfLocked(feed, want).empty())
        want = want == StreamKind::CameraSmall ? StreamKind::CameraBig : StreamKind::CameraSmall;
    return want;
}

// Picks the switches under the mutex, asks for them with it free, and settles the lines when the
// answer comes. Runs may overlap: the switching flag, set before the mutex is let go, keeps a
// second run off a line still waiting.
void JanusRoad::Impl::applyCameraChoice()
{
    std::vector<kj::StreamSwitch> switches;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped || !sub)
            return;
        const int64_t now = nowMs();
        for (auto& [mline, line] : lines) {
            // A choice that changes while a line waits is not lost, since checkDownlink runs this
            // again on its looks while there are lines.
            if (!IsCamera(line.kind) || line.switching || line.subMid.empty())
                continue;
            const StreamKind want = cameraForLocked(line.feed, now);
            const std::string mid = midOfLocked(line.feed, want);
            if (want == line.kind || mid.empty())
                continue;
            line.switching = true;
            line.asked = want;
            line.label.SwitchAsked(now);
            switches.push_back({line.feed, mid, line.subMid});
        }
    }
    if (switches.empty())
        return;
    std::weak_ptr<Impl> weak = shared_from_this();
    client->switchStreams(switches, [weak, switches](const kj::Incoming& in) {
        auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            const int64_t now = nowMs();
            for (const kj::StreamSwitch& s : switches)
                for (auto& [mline, line] : self->lines) {
                    // Lines can change before the answer comes, so they are found again by mid and
                    // feed and must still be waiting; the index they had is not relied on.
                    if (line.subMid != s.subMid || line.feed != s.feed || !line.switching)
                        continue;
                    line.switching = false;
                    // A refused switch leaves kind as it was; the key frame is then asked of the
                    // stream the line still carries.
                    if (in.isError()) {
                        line.label.SwitchRefused();
                        if (self->sub)
                            self->sub->RequestKeyFrameOn(mline);
                        continue;
                    }
                    for (StreamKind k : {StreamKind::CameraBig, StreamKind::CameraSmall})
                        if (self->midOfLocked(s.feed, k) == s.mid)
                            line.kind = k;
                    line.label.SwitchAnswered();
                    line.switchedMs = now;
                    if (self->sub)
                        self->sub->RequestKeyFrameOn(mline);
                    self->logLocked("member " + s.feed + ": the " + webrtc::KindName(line.kind) + " stream taken");
                }
        }
        if (in.isError())
            self->log("switch refused: " + std::to_string(in.errorCode) + " " + in.reason);
        self->flushLogs();
    });
}

void JanusRoad::Impl::checkDownlink()
{
    bool apply = false;
    std::vector<std::pair<std::string, StreamKind>> keyless;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const int64_t now = nowMs();
        // Calls may come more often than looks are due: one within a second of the last look
        // returns before any counter is read.
        if (stopped || !sub || (lastCheckMs >= 0 && now - lastCheckMs < 1000))
            return;
        lastCheckMs = now;
        const webrtc::LinkStats st = sub->Stats();
        uint64_t got = 0, missed = 0, lost = 0;
        for (const webrtc::ReceiveStreamStats& r : st.received) {
            auto line = lines.find(r.mline);
            if (line == lines.end() || !IsCamera(line->second.kind))
                continue;
            auto& last = lastCounts[r.mline];
            // The counters run from the link's start, so a look takes differences: 1000 received
            // then and 1300 now is 300. When one of them falls, say to 40 received, a new link is
            // counting and the 40 are taken whole.
            if (r.packetsReceived < last[0] || r.packetsMissed < last[1] || r.packetsLost < last[2])
                last = {0, 0, 0}; // a new link's counters
            got += r.packetsReceived - last[0];
            missed += r.packetsMissed - last[1];
            lost += r.packetsLost - last[2];
            last = {r.packetsReceived, r.packetsMissed, r.packetsLost};
        }
        switch (downlink.Look(got, missed, lost, now)) {
        case DownlinkJudge::Turn::Poor:
            apply = true;
            logLocked("downlink poor (" + std::to_string(int(downlink.LossPct())) +
                      " % of the camera's packets missing): the small streams taken");
            break;
        case DownlinkJudge::Turn::Clean:
            apply = true;
            logLocked("downlink clean for " + std::to_string(downlink.HoldMs() / 1000) +
                      " s: the streams wanted taken again");
            break;
        case DownlinkJudge::Turn::None:
            break;
        }
        // A small stream its member does not send (no dual stream): the big one for a while.
        for (auto& [mline, line] : lines) {
            if (!line.label.Awaiting())
                continue;
            // Both times must be past: switched at 10000 with the last frame at 9900, the small
            // stream is given up at 14001 and big is chosen until 74001.
            if (line.kind == StreamKind::CameraSmall && now - line.switchedMs > kSmallWaitMs
                && now - line.lastFrameMs > kSmallWaitMs) {
                noSmallUntilMs[line.feed] = now + kNoSmallMs;
                logLocked("member " + line.feed + " sends no small stream");
            } else {
                sub->RequestKeyFrameOn(mline); // at most one a second goes out
            }
        }
        apply = apply || !lines.empty();
        keyless = framelessLinesLocked(st, now);
    }
    flushLogs();
    // The owner's callback runs with the mutex free, so it can call the road back.
    for (const auto& [feed, kind] : keyless)
        if (cb.keyFrameWanted)
            cb.keyFrameWanted(feed, kind);
    if (apply)
        applyCameraChoice();
}

std::vector<std::pair<std::string, StreamKind>> JanusRoad::Impl::framelessLinesLocked(const webrtc::LinkStats& st, int64_t now)
{
    std::map<unsigned, uint64_t> packets;
    for (const webrtc::ReceiveStreamStats& r : st.received)
        packets[r.mline] += r.packetsReceived;
    std::vector<std::pair<std::string, StreamKind>> keyless;
    for (auto& [mline, line] : lines) {
        // The camera lines have their switch's requests, and a camera
        // starts a subscription with a key frame the SFU asks for.
        if (line.kind != StreamKind::Share)
            continue;
        const uint64_t count = packets.count(mline) ? packets[mline] : 0;
        uint64_t& last = linePackets[mline];
        const bool arriving = count > last;
        last = count; // a new link's counters start again below the old ones
        auto since = framelessSinceMs.try_emplace(mline, -1).first;
        // A look with no new packets, or a frame within the last second, ends the wait, so the
        // next one starts from its own first packets.
        if (!arriving || now - line.lastFrameMs < kFramelessMs) {
            since->second = -1;
            continue;
        }
        if (since->second < 0) {
            since->second = now; // the first packets may be the key frame itself
            continue;
        }
        if (now - since->second < kFramelessMs)
            continue;
        // With looks at 5000, 6000 and 7000, the first notes the time, the second asks and logs,
        // and the third asks again without logging, so one stall gives one line.
        if (now - since->second < 2 * kFramelessMs)
            logLocked("member " + line.feed + ": the " + webrtc::KindName(line.kind) +
                  " stream's packets come but no frame: a key frame asked");
        // sub is not null here: checkDownlink returns early without one and holds the mutex
        // throughout.
        sub->RequestKeyFrameOn(mline);
        keyless.emplace_back(line.feed, line.kind);
    }
    return keyless;
}

} // namespace kortc::road
