#include "peerlinkimpl.h"

#include "KoRTCWebRtc/dtlsflight.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kortc::webrtc {

namespace {
constexpr guint64 kSfuFeedbackIntervalMs = 100;
} // namespace

// ---- pacing -------------------------------------------------------------------

// Control thread. Quiet while the link takes all the camera gives and the
// pacer drops nothing.
void PeerLink::Impl::logSendState(Gen* g, int64_t nowUs)
{
    constexpr int64_t kEveryUs = 1000000;
    if (nowUs - lastSendLogUs < kEveryUs)
        return;
    lastSendLogUs = nowUs;
    if (const int64_t lagUs = g->pacer.PictureLagUs(nowUs); std::llabs(lagUs - lastLoggedPictureLagUs) >= 10000) {
        lastLoggedPictureLagUs = lagUs;
        if (cb.log)
            cb.log("uplink: camera pictures leave " + std::to_string(lagUs / 1000) +
                   " ms after their capture at the earliest, as the sound does");
    }
    PacerGate::Tally t;
    int64_t queueUs = 0;
    int paceBps = 0;
    {
        std::lock_guard<std::mutex> lock(g->pacer.mutex);
        t = g->pacer.tally;
        g->pacer.tally = {};
        queueUs = g->pacer.pacer.QueueUs(nowUs);
        paceBps = g->pacer.pacer.PaceBps();
    }
    int keyAsks;
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        keyAsks = keyAsksSinceLog;
        keyAsksSinceLog = 0;
    }
    const VideoStep step = rate.Step();
    const int fedAsked = g->fedRepairsAsked;
    g->fedRepairsAsked = 0;
    const bool held = step != rate.Steps().front() || t.droppedUpper || t.droppedBase || t.droppedLate || keyAsks || fedAsked;
    // The second the steps are back at the top is logged too.
    const bool stepped = step != lastLoggedStep;
    lastLoggedStep = step;
    if (!held && !stepped)
        return;
    char line[448];
    std::snprintf(line, sizeof line,
                  "uplink: estimate %d kbit/s, gave way at %d, video %d, pace %d, step %dx%d@%d, %s, loss %.1f %%; pacer queue %lld ms, "
                  "longest wait %lld ms; pictures sent %d, dropped %d upper %d base %d late, key frames %d (largest %zu B), "
                  "key frames asked %d; repairs of feedback losses %d",
                  rate.EstimateBps() / 1000, rate.CapacityBps() / 1000, rate.TargetBps() / 1000, paceBps / 1000, step.width, step.height, step.fps,
                  rate.DelayUsage() == RateController::Usage::Over ? "overused" : "normal", rate.LossPct(),
                  static_cast<long long>(queueUs / 1000), static_cast<long long>(t.mostWaitUs / 1000), t.sent,
                  t.droppedUpper, t.droppedBase, t.droppedLate, t.keyFrames, t.largestKey, keyAsks, fedAsked);
    if (cb.log)
        cb.log(line);
}

// ---- probe clusters ------------------------------------------------------------

void PeerLink::Impl::KeepForProbes(Gen* g, GstBuffer* buf)
{
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buf, GST_MAP_READ, &rtp))
        return;
    const uint32_t ssrc = gst_rtp_buffer_get_ssrc(&rtp);
    const uint16_t seq = gst_rtp_buffer_get_seq(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    g->probe.Sending(ssrc, seq, gst_buffer_get_size(buf), NowUs());
}

// The clock the RTP session stamps what it sends with.
static int64_t SessionNowUs()
{
    GstClock* clock = gst_system_clock_obtain();
    const GstClockTime t = gst_clock_get_time(clock);
    gst_object_unref(clock);
    return GST_CLOCK_TIME_IS_VALID(t) ? int64_t(t / 1000) : -1;
}

// The RTP session's thread that parsed a transport feedback: what it said of
// each packet, for the control thread.
GstPadProbeReturn PeerLink::Impl::onPacketFeedback(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside || g->dead.load())
        return GST_PAD_PROBE_OK;
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CUSTOM_UPSTREAM)
        return GST_PAD_PROBE_OK;
    const GstStructure* s = gst_event_get_structure(event);
    if (!s || !gst_structure_has_name(s, "RTPTWCCPackets"))
        return GST_PAD_PROBE_OK;
    const GValue* list = gst_structure_get_value(s, "packets");
    // GStreamer hands the packets over as a GValueArray, deprecated in GLib.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const GValueArray* packets
        = list && G_VALUE_HOLDS(list, g_value_array_get_type()) ? static_cast<const GValueArray*>(g_value_get_boxed(list)) : nullptr;
    std::vector<FedBackPacket> told;
    for (guint i = 0; packets && i < packets->n_values; ++i) {
        const GValue* v = g_value_array_get_nth(const_cast<GValueArray*>(packets), i);
        if (!v || !GST_VALUE_HOLDS_STRUCTURE(v))
            continue;
        const GstStructure* p = gst_value_get_structure(v);
        guint seq = 0, size = 0;
        guint64 sent = GST_CLOCK_TIME_NONE, arrived = GST_CLOCK_TIME_NONE;
        gboolean lost = FALSE;
        if (!gst_structure_get_uint(p, "seqnum", &seq) || !gst_structure_get_uint64(p, "local-ts", &sent)
            || !GST_CLOCK_TIME_IS_VALID(sent))
            continue;
        gst_structure_get_uint(p, "size", &size);
        gst_structure_get_boolean(p, "lost", &lost);
        if (!gst_structure_get_uint64(p, "remote-ts", &arrived))
            arrived = GST_CLOCK_TIME_NONE;
        FedBackPacket x;
        x.seq = uint16_t(seq);
        x.sentUs = int64_t(sent / 1000);
        x.arrivedUs = lost || !GST_CLOCK_TIME_IS_VALID(arrived) ? -1 : int64_t(arrived / 1000);
        x.bytes = int(std::min<guint>(size, 65535));
        told.push_back(x);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!told.empty()) {
        std::lock_guard<std::mutex> lock(g->fedBackMutex);
        // Taken a few times a second; bounded should the control thread stall.
        if (g->fedBack.size() < 20000)
            g->fedBack.insert(g->fedBack.end(), told.begin(), told.end());
    }
    return GST_PAD_PROBE_OK;
}

// Control thread: what the far end told of each packet since, read for a
// cluster under way.
double PeerLink::Impl::takePacketFeedback(Gen* g, int64_t nowMs)
{
    std::vector<FedBackPacket> told;
    {
        std::lock_guard<std::mutex> lock(g->fedBackMutex);
        told.swap(g->fedBack);
    }
    if (told.empty())
        return 0;
    resendFedBackLosses(g, told);
    const double arrived = QueuedArrivalBps(told);
    if (!g->packetFeedback) {
        g->packetFeedback = true;
        rate.PacketFeedback();
    }
    ClusterReading& reading = g->probe.reading;
    if (!reading.Active())
        return arrived;
    for (const FedBackPacket& x : told)
        reading.Add(x);
    if (reading.Done()) {
        const ProbeReading r = reading.Read(nowMs);
        const int before = rate.EstimateBps();
        rate.OnProbeReading(r);
        reading.End();
        if (cb.log) {
            char line[192];
            std::snprintf(line, sizeof line, "uplink: probe at %d kbit/s left at %.0f, arrived at %.0f (%d packets, %d lost%s): estimate %d -> %d",
                          g->probe.cluster.bps / 1000, r.sentBps / 1000, r.receivedBps / 1000, r.packets, r.lost,
                          r.valid ? "" : ", too few", before / 1000, rate.EstimateBps() / 1000);
            cb.log(line);
        }
    }
    return arrived;
}

// Control thread: a cluster the controller asks for starts.
void PeerLink::Impl::startProbe(Gen* g, const ProbeCluster& cluster, int64_t nowUs)
{
    ProbeSender& p = g->probe;
    if (!p.repairPad.load())
        return;
    p.cluster = cluster;
    p.startUs = nowUs;
    p.untilUs = nowUs + int64_t(cluster.durationMs) * 1000;
    // Its repairs reach the session a little after they are asked for.
    const int64_t sessionUs = SessionNowUs();
    if (sessionUs >= 0)
        p.reading.Begin(sessionUs, sessionUs + int64_t(cluster.durationMs) * 1000 + kClusterTailUs);
    else
        p.reading.End();
    p.sentBits = 0;
    p.budgetFreeUntilUs = p.untilUs + 100000;
    sendProbe(g, nowUs);
}

// Control thread: the repairs the cluster owes by now, above what the
// pictures and the sound send themselves.
void PeerLink::Impl::sendProbe(Gen* g, int64_t nowUs)
{
    ProbeSender& p = g->probe;
    GstPad* pad = p.repairPad.load();
    if (p.untilUs == 0 || !pad)
        return;
    const int64_t until = std::min(nowUs, p.untilUs);
    const double own = p.RecentBps(nowUs) + config.rate.audioBps;
    const double owed = std::max(0.0, double(p.cluster.bps) - own) * double(until - p.startUs) / 1e6;
    ProbeSender::Sent x;
    while (p.sentBits < owed && p.Pick(nowUs, &x)) {
        GstStructure* s = gst_structure_new("GstRTPRetransmissionRequest", "seqnum", G_TYPE_UINT, guint(x.seq), "ssrc",
                                            G_TYPE_UINT, guint(x.ssrc), nullptr);
        gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, s));
        p.sentBits += 8.0 * x.bytes;
    }
    if (nowUs >= p.untilUs)
        p.untilUs = 0;
}

// What the probe reads of a picture GLib's queue handed over: its stamp and
// flags, written before the hand-over (whose lock the thread checker cannot
// see, so these reads alone are left out of its watch, by this name).
struct HandedPicture {
    bool stamped = false;
    GstClockTime pts = 0;
    bool key = false, droppable = false;
};

__attribute__((noinline)) static HandedPicture ReadHandedPicture(const GstBuffer* buf)
{
    HandedPicture p;
    p.stamped = GST_BUFFER_PTS_IS_VALID(buf);
    p.pts = GST_BUFFER_PTS(buf);
    p.key = !GST_BUFFER_FLAG_IS_SET(buf, GST_BUFFER_FLAG_DELTA_UNIT);
    p.droppable = GST_BUFFER_FLAG_IS_SET(buf, GST_BUFFER_FLAG_DROPPABLE);
    return p;
}

// A picture leaves the track's queue for the payloader, on the track's
// streaming thread. Let go while the pace was higher, it may have waited
// there far past any use; dropped before it has packets, it leaves no gap
// in the stream's numbering for the far end to ask after. A camera's
// picture handed over sooner after its capture than the sound is waits
// here for the sound's lag first.
GstPadProbeReturn PeerLink::Impl::onPictureLeaves(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* track = static_cast<SendTrack*>(data);
    Gen* const g = track->gen;
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buf)
        return GST_PAD_PROBE_OK;
    const HandedPicture picture = ReadHandedPicture(buf);
    if (!picture.stamped || g->dead.load())
        return GST_PAD_PROBE_OK;
    if (const int64_t leaveUs = track->LeaveAt(picture.pts); leaveUs > 0)
        g->pacer.HoldUntil(leaveUs);
    GstClock* clock = gst_element_get_clock(g->pipeline);
    if (!clock)
        return GST_PAD_PROBE_OK;
    const GstClockTime running = gst_clock_get_time(clock) - gst_element_get_base_time(g->pipeline);
    gst_object_unref(clock);
    const int64_t waitedUs = GST_CLOCK_DIFF(picture.pts, running) / 1000;
    const int layer = picture.droppable ? 1 : 0;
    const FrameChain::Verdict v = g->pacer.Release(track->kind, gst_buffer_get_size(buf), picture.key, layer, waitedUs);
    if (v == FrameChain::Verdict::DropAskKeyFrame)
        g->owner->askedForKeyFrame(g, track->kind);
    return v == FrameChain::Verdict::Send ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

GstPadProbeReturn PeerLink::Impl::onPacedOut(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    PacerGate* pacer = &g->pacer;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        if (GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info)) {
            pacer->Wait(gst_buffer_get_size(buf), NowUs());
            KeepForProbes(g, buf);
        }
        return GST_PAD_PROBE_OK;
    }
    // A picture's packets come as one list: each goes out in its own slot.
    GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    if (!list || pacer->targetBps.load() <= 0)
        return GST_PAD_PROBE_OK;
    const guint n = gst_buffer_list_length(list);
    GstPad* peer = gst_pad_get_peer(pad);
    if (!peer)
        return GST_PAD_PROBE_OK;
    GstFlowReturn flow = GST_FLOW_OK;
    for (guint i = 0; i < n && flow == GST_FLOW_OK; ++i) {
        GstBuffer* buf = gst_buffer_list_get(list, i);
        pacer->Wait(gst_buffer_get_size(buf), NowUs());
        KeepForProbes(g, buf);
        flow = gst_pad_chain(peer, gst_buffer_ref(buf));
    }
    gst_object_unref(peer);
    gst_buffer_list_unref(list);
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = flow;
    return GST_PAD_PROBE_HANDLED;
}

// The sound goes at once, ahead of the pictures waiting: its time on the
// link is taken from theirs.
GstPadProbeReturn PeerLink::Impl::onSoundOut(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    RaiseSoundThread();
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    size_t bytes = 0;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        if (GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info))
            bytes = gst_buffer_get_size(buf);
    } else if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info)) {
        bytes = gst_buffer_list_calculate_size(list);
    }
    if (bytes > 0)
        g->pacer.Ahead(bytes, NowUs());
    return GST_PAD_PROBE_OK;
}

void PeerLink::Impl::onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    GstElementFactory* f = gst_element_get_factory(element);
    if (f && std::strcmp(GST_OBJECT_NAME(f), "nicesink") == 0) {
        if (GstPad* wire = gst_element_get_static_pad(element, "sink")) {
            gst_pad_add_probe(wire, GST_PAD_PROBE_TYPE_BUFFER, onWireOut, nullptr, nullptr);
            gst_object_unref(wire);
        }
        return;
    }
    if (f && std::strcmp(GST_OBJECT_NAME(f), "rtpsession") == 0 && g->owner->config.role == Role::Answerer) {
        // Feedback goes early at most once per report interval, which the
        // session takes from its share of the bandwidth, estimated from what
        // has come: at first far too little, so for the first seconds (15 in
        // one run through the SFU) retransmission requests went 0.25-0.45 s
        // apart and their repairs came after the buffer had given up.
        // Set before the session plans its first report.
        g_object_set(element, "rtcp-rr-bandwidth", gint(kReportBytesPerSecond), "rtcp-rs-bandwidth",
                     gint(kReportBytesPerSecond), nullptr);
        // Through the SFU our transport feedback drives no estimator of ours
        // (the publisher's reads the SFU's own feedback), yet sent per
        // picture it came every 33 ms from each member, each a compound of
        // its own for the SFU to take in: ten a second are enough.
        if (g->owner->config.splitReports) {
            GObject* internal = nullptr;
            g_object_get(element, "internal-session", &internal, nullptr);
            if (internal && g_object_class_find_property(G_OBJECT_GET_CLASS(internal), "twcc-feedback-interval"))
                g_object_set(internal, "twcc-feedback-interval", guint64(kSfuFeedbackIntervalMs * GST_MSECOND), nullptr);
            if (internal)
                g_object_unref(internal);
        }
        return;
    }
    if (!f || std::strcmp(GST_OBJECT_NAME(f), "rtprtxsend") != 0 || g->owner->config.role != Role::Offerer)
        return;
    GstElement* none = nullptr;
    g->rtxSend.compare_exchange_strong(none, element);
    if (GstPad* src = gst_element_get_static_pad(element, "src")) {
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, onRtxOut, data, nullptr);
        GstPad* noPad = nullptr;
        if (!g->probe.repairPad.compare_exchange_strong(noPad, src))
            gst_object_unref(src);
    }
}

GstPadProbeReturn PeerLink::Impl::onRtxOut(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!buf || !gst_rtp_buffer_map(buf, GST_MAP_READ, &rtp))
        return GST_PAD_PROBE_OK;
    const unsigned pt = gst_rtp_buffer_get_payload_type(&rtp);
    // A repair carries the number of the packet it repairs first (RFC 4588).
    int repairsSeq = -1;
    if (gst_rtp_buffer_get_payload_len(&rtp) >= 2) {
        const auto* payload = static_cast<const uint8_t*>(gst_rtp_buffer_get_payload(&rtp));
        repairsSeq = (payload[0] << 8) | payload[1];
    }
    gst_rtp_buffer_unmap(&rtp);
    // The media's own packets pass; only retransmissions (their own payload type) are counted.
    for (StreamKind k : {StreamKind::CameraBig, StreamKind::CameraSmall, StreamKind::Share, StreamKind::Audio})
        if (pt == PayloadType(k))
            return GST_PAD_PROBE_OK;
    // A probe cluster's repairs are the estimate's test, not the loss's.
    if (NowUs() < g->probe.budgetFreeUntilUs.load())
        return GST_PAD_PROBE_OK;
    const size_t bytes = gst_buffer_get_size(buf);
    const int64_t now = NowUs();
    std::vector<uint32_t> video;
    for (const auto& t : g->tracks)
        if (IsVideo(t->kind))
            video.push_back(t->ssrc);
    const int64_t ageUs = repairsSeq < 0 ? -1 : g->probe.SentAgoUs(video, uint16_t(repairsSeq), now);
    if (!g->pacer.RepairWorth(bytes, ageUs, int64_t(g->owner->config.jitterLatencyMs) * 1000, now))
        return GST_PAD_PROBE_DROP;
    if (!g->rtx.Take(bytes, g->pacer.targetBps.load(), now))
        return GST_PAD_PROBE_DROP;
    // A repair goes at once; the pictures behind it wait its time.
    g->pacer.Ahead(bytes, now);
    return GST_PAD_PROBE_OK;
}

// The number the caps give the transport-wide sequence number's extension;
// 0 if they give it none.
static int TwccIdOf(GstPad* pad)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        return 0;
    int id = 0;
    const GstStructure* s = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    for (int i = 0; s && id == 0 && i < gst_structure_n_fields(s); ++i) {
        const char* name = gst_structure_nth_field_name(s, guint(i));
        int n = 0;
        if (!name || std::sscanf(name, "extmap-%d", &n) != 1 || n < 1 || n > 14)
            continue;
        const GValue* v = gst_structure_get_value(s, name);
        // Either the URI alone or (direction, URI, attributes).
        if (v && GST_VALUE_HOLDS_ARRAY(v) && gst_value_array_get_size(v) >= 2)
            v = gst_value_array_get_value(v, 1);
        if (v && G_VALUE_HOLDS_STRING(v) && g_strcmp0(g_value_get_string(v), kTwccUri) == 0)
            id = n;
    }
    gst_caps_unref(caps);
    return id;
}

// The media payload type a repair's payload type stands for, by the repair
// sender's own map; 0 if it maps none.
static unsigned RepairedPayloadType(GstElement* rtxSend, unsigned rtxPt)
{
    GstStructure* map = nullptr;
    if (!rtxSend)
        return 0;
    g_object_get(rtxSend, "payload-type-map", &map, nullptr);
    unsigned media = 0;
    for (int i = 0; map && media == 0 && i < gst_structure_n_fields(map); ++i) {
        const char* name = gst_structure_nth_field_name(map, guint(i));
        guint pt = 0;
        if (name && gst_structure_get_uint(map, name, &pt) && pt == rtxPt)
            media = unsigned(std::strtoul(name, nullptr, 10));
    }
    if (map)
        gst_structure_free(map);
    return media;
}

// The RTP session's output, where each packet bears its transport-wide
// number: which media packet each copy (itself or a repair) is of.
GstPadProbeReturn PeerLink::Impl::onSessionOut(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside || g->dead.load())
        return GST_PAD_PROBE_OK;
    int id = g->wireTwccId.load();
    if (id == 0) {
        id = TwccIdOf(pad);
        if (id == 0)
            return GST_PAD_PROBE_OK;
        g->wireTwccId.store(id);
    }
    const int64_t now = NowUs();
    auto note = [g, id, now](GstBuffer* buf) {
        GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
        if (!buf || !gst_rtp_buffer_map(buf, GST_MAP_READ, &rtp))
            return;
        gpointer ext = nullptr;
        guint extSize = 0;
        const bool numbered = (gst_rtp_buffer_get_extension_onebyte_header(&rtp, guint8(id), 0, &ext, &extSize)
                               || gst_rtp_buffer_get_extension_twobytes_header(&rtp, nullptr, guint8(id), 0, &ext, &extSize))
                              && extSize >= 2;
        const uint16_t wireSeq = numbered ? uint16_t((static_cast<const uint8_t*>(ext)[0] << 8) | static_cast<const uint8_t*>(ext)[1]) : 0;
        unsigned pt = gst_rtp_buffer_get_payload_type(&rtp);
        uint16_t seq = gst_rtp_buffer_get_seq(&rtp);
        uint32_t ssrc = gst_rtp_buffer_get_ssrc(&rtp);
        bool repair = false;
        if (numbered && gst_rtp_buffer_get_payload_len(&rtp) >= 2) {
            bool media = false;
            for (StreamKind k : {StreamKind::CameraBig, StreamKind::CameraSmall, StreamKind::Share, StreamKind::Audio})
                media = media || pt == PayloadType(k);
            if (!media) {
                // A repair carries the number of the packet it repairs first (RFC 4588).
                const auto* payload = static_cast<const uint8_t*>(gst_rtp_buffer_get_payload(&rtp));
                seq = uint16_t((payload[0] << 8) | payload[1]);
                repair = true;
            }
        }
        gst_rtp_buffer_unmap(&rtp);
        if (!numbered)
            return;
        if (repair) {
            pt = RepairedPayloadType(g->rtxSend.load(), pt);
            ssrc = 0;
        }
        bool video = false;
        for (const auto& t : g->tracks)
            if (IsVideo(t->kind) && pt == PayloadType(t->kind)) {
                video = true;
                if (repair)
                    ssrc = t->ssrc;
            }
        if (!video || ssrc == 0)
            return;
        std::lock_guard<std::mutex> lock(g->fedRepairMutex);
        g->fedRepairs.Sent(wireSeq, {ssrc, seq}, now);
    };
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
        note(GST_PAD_PROBE_INFO_BUFFER(info));
    else if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info))
        for (guint i = 0; i < gst_buffer_list_length(list); ++i)
            note(gst_buffer_list_get(list, i));
    return GST_PAD_PROBE_OK;
}

// Control thread: the packets the feedback reports lost with no copy left
// on its way are asked of the repair sender, whose repairs the budget bounds
// (onRtxOut).
void PeerLink::Impl::resendFedBackLosses(Gen* g, const std::vector<FedBackPacket>& told)
{
    std::vector<FeedbackRepairs::Packet> again;
    {
        std::lock_guard<std::mutex> lock(g->fedRepairMutex);
        again = g->fedRepairs.Told(told, NowUs(), int64_t(config.jitterLatencyMs) * 1000);
    }
    GstPad* pad = g->probe.repairPad.load();
    if (!pad)
        return;
    g->fedRepairsAsked += int(again.size());
    for (const FeedbackRepairs::Packet& p : again) {
        GstStructure* s = gst_structure_new("GstRTPRetransmissionRequest", "seqnum", G_TYPE_UINT, guint(p.seq), "ssrc",
                                            G_TYPE_UINT, guint(p.ssrc), nullptr);
        gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, s));
    }
}

// ---- key frames ---------------------------------------------------------------

GstPadProbeReturn PeerLink::Impl::onUpstreamEvent(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* track = static_cast<SendTrack*>(data);
    Gen* const g = track->gen;
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    GstEvent* ev = GST_PAD_PROBE_INFO_EVENT(info);
    if (ev && gst_video_event_is_force_key_unit(ev) && !g->dead.load()) {
        track->keyRequests++;
        g->pacer.FarEndLost(track->kind);
        g->owner->askedForKeyFrame(g, track->kind);
    }
    return GST_PAD_PROBE_OK;
}

void PeerLink::Impl::askedForKeyFrame(Gen* g, StreamKind kind)
{
    if (!IsVideo(kind))
        return;
    // One on its way answers it.
    if (g && !g->pacer.KeyFrameWanted(kind, NowUs()))
        return;
    bool now;
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        now = keyAsked[kind].Take(NowUs());
        keyAsksSinceLog++;
    }
    if (now)
        post([this, kind] {
            if (cb.keyFrameRequest)
                cb.keyFrameRequest(kind);
        });
}

void PeerLink::Impl::sendKeyFrameRequestOn(unsigned mline)
{
    sendKeyFrameRequestWhere([mline](const RecvStream& r) { return r.mline == mline; });
}

void PeerLink::Impl::sendKeyFrameRequest(StreamKind kind)
{
    sendKeyFrameRequestWhere([kind](const RecvStream& r) { return r.kind == kind; });
}

void PeerLink::Impl::sendKeyFrameRequestWhere(const std::function<bool(const RecvStream&)>& wanted)
{
    Gen* g;
    {
        std::lock_guard<std::mutex> lock(genMutex);
        g = current;
    }
    if (!g)
        return;
    std::vector<GstElement*> depays;
    {
        std::lock_guard<std::mutex> lock(g->recvMutex);
        for (const auto& r : g->recv)
            if (wanted(*r))
                depays.push_back(GST_ELEMENT(gst_object_ref(r->depay)));
    }
    for (GstElement* d : depays) {
        // Travels up to the RTP session, which sends the far end a PLI.
        gst_element_send_event(d, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, FALSE, 0));
        gst_object_unref(d);
    }
}

// A handshake datagram goes on the wire twice (dtlsflight.h): the copy is
// handed to the sink before the datagram itself, on the same thread.
GstPadProbeReturn PeerLink::Impl::onWireOut(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    static thread_local bool copying = false;
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (copying || !buf)
        return GST_PAD_PROBE_OK;
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    const bool twice = SentTwice(map.data, map.size);
    gst_buffer_unmap(buf, &map);
    if (twice) {
        copying = true;
        gst_pad_chain(pad, gst_buffer_copy(buf));
        copying = false;
    }
    return GST_PAD_PROBE_OK;
}

// ---- feedback and statistics --------------------------------------------------

void PeerLink::Impl::onRtcp(GObject*, GstBuffer* buffer, gpointer data)
{
    // A far end that gets nothing still sends its reports: for a sender they
    // count only where no better sign exists (sound alone, or no pictures of
    // late; pictures bring transport feedback). A receiver counts them beside
    // the media: a member who sends nothing leaves the path alive, and the
    // forwarder goes on reporting.
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    Impl* self = g->owner;
    const bool noPictures = !g->sendsVideo
        || NowUs() - self->lastVideoPushUs.load() > int64_t(self->config.stallMs) * 1000 / 2;
    if (!g->dead.load() && (self->config.role == Role::Answerer || !g->sendsVideo))
        self->activity(g);
    else if (!g->dead.load() && noPictures && self->activityGen.load() == g->id)
        self->lastReportUs.store(NowUs()); // keeps a path up, never brings one back

    // Sender reports tie each stream's RTP clock to the sender's wall clock:
    // the receiver's capture times and its lip sync come from them.
    GstRTCPBuffer rtcp = GST_RTCP_BUFFER_INIT;
    if (!buffer || g->dead.load() || !gst_rtcp_buffer_map(buffer, GST_MAP_READ, &rtcp))
        return;
    GstRTCPPacket packet;
    for (gboolean more = gst_rtcp_buffer_get_first_packet(&rtcp, &packet); more;
         more = gst_rtcp_packet_move_to_next(&packet)) {
        if (gst_rtcp_packet_get_type(&packet) != GST_RTCP_TYPE_SR)
            continue;
        guint32 ssrc = 0, rtpTime = 0, packets = 0, octets = 0;
        guint64 ntp = 0;
        gst_rtcp_packet_sr_get_sender_info(&packet, &ssrc, &ntp, &rtpTime, &packets, &octets);
        g->reportSplitter.SenderReport(ssrc, ntp, NowUs());
        const int64_t unixUs = NtpToUnixUs(ntp);
        if (unixUs <= 0)
            continue;
        std::lock_guard<std::mutex> lock(g->srMutex);
        Gen::SenderClock& clock = g->senderClocks[ssrc];
        clock.unixUs = unixUs;
        clock.rtp = rtpTime;
        clock.fresh = true;
    }
    gst_rtcp_buffer_unmap(&rtcp);
}

// Reports go to the SFU one stream at a time (reportsplit.h).
GstPadProbeReturn PeerLink::Impl::onRtcpOut(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buf || g->dead.load())
        return GST_PAD_PROBE_OK;
    std::vector<ReportSplitter::Compound> parts;
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    parts = g->reportSplitter.Split(map.data, map.size, NowUs());
    gst_buffer_unmap(buf, &map);
    if (parts.empty()) {
        buf = gst_buffer_make_writable(buf);
        GST_PAD_PROBE_INFO_DATA(info) = buf;
        if (gst_buffer_map(buf, &map, GST_MAP_READWRITE)) {
            LengthenRoundTrip(map.data, map.size, kSfuRoundTripFloor);
            gst_buffer_unmap(buf, &map);
        }
        return GST_PAD_PROBE_OK;
    }
    GstPad* peer = gst_pad_get_peer(pad);
    if (!peer)
        return GST_PAD_PROBE_OK;
    GstFlowReturn flow = GST_FLOW_OK;
    for (auto& part : parts) {
        if (flow != GST_FLOW_OK)
            break;
        LengthenRoundTrip(part.data(), part.size(), kSfuRoundTripFloor);
        GstBuffer* out = gst_buffer_new_memdup(part.data(), part.size());
        gst_buffer_copy_into(out, buf, GST_BUFFER_COPY_TIMESTAMPS, 0, -1);
        flow = gst_pad_chain(peer, out);
    }
    gst_object_unref(peer);
    gst_buffer_unref(buf);
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = flow;
    return GST_PAD_PROBE_HANDLED;
}

void PeerLink::Impl::onTwccNotify(GObject*, GParamSpec*, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    if (g->dead.load())
        return;
    Impl* self = g->owner;
    self->post([self, g] { self->onTwcc(g); });
}

void PeerLink::Impl::onTwcc(Gen* g)
{
    if (g->dead.load() || !g->session)
        return;
    // A cluster's own packets first: a probe this ends takes its queue with it.
    const double queuedBps = takePacketFeedback(g, NowUs() / 1000);
    GstStructure* s = nullptr;
    g_object_get(g->session, "twcc-stats", &s, nullptr);
    if (!s)
        return;
    TransportFeedback f;
    f.atMs = NowUs() / 1000;
    guint sent = 0, recv = 0, packets = 0;
    gdouble loss = 0;
    gint64 dod = G_MININT64;
    gst_structure_get_uint(s, "bitrate-sent", &sent);
    gst_structure_get_uint(s, "bitrate-recv", &recv);
    gst_structure_get_double(s, "packet-loss-pct", &loss);
    gst_structure_get_int64(s, "avg-delta-of-delta", &dod);
    gst_structure_get_uint(s, "packets-recv", &packets);
    gst_structure_free(s);
    activity(g);
    // A feedback too short to measure carries no rates and no delay.
    if (sent == 0 || dod == G_MININT64)
        return;
    // The figures are the window's: a notice that repeats them adds nothing.
    if (sent == g->lastTwcc[0] && recv == g->lastTwcc[1] && packets == g->lastTwcc[2] && dod == g->lastTwccDod)
        return;
    g->lastTwcc = {sent, recv, packets};
    g->lastTwccDod = dod;
    f.sentBps = sent;
    f.receivedBps = recv;
    f.lossPct = loss;
    f.deltaOfDeltaMs = double(dod) / 1e6;
    f.packets = int(packets);
    f.queuedBps = queuedBps;
    if (NowUs() < lossHeldUntilUs.load())
        return;
    rate.OnTransportFeedback(f);
}

void PeerLink::Impl::pollStats(Gen* g)
{
    // The jitter buffers' counts: what was missing, repaired, lost for good.
    std::map<uint32_t, ReceiveStreamStats> jb;
    double rtxRttMs = 0;
    {
        std::lock_guard<std::mutex> lock(g->recvMutex);
        for (const auto& p : g->jitter) {
            // Read first: every notice seen by then is in the lost count read below.
            const kortc::webrtc::LateArrivals::Tally seen = p->late.Read();
            GstStructure* s = nullptr;
            g_object_get(p->jb, "stats", &s, nullptr);
            if (!s)
                continue;
            guint64 pushed = 0, lost = 0, rtxOk = 0, rtt = 0;
            gst_structure_get_uint64(s, "num-pushed", &pushed);
            gst_structure_get_uint64(s, "num-lost", &lost);
            gst_structure_get_uint64(s, "rtx-success-count", &rtxOk);
            gst_structure_get_uint64(s, "rtx-rtt", &rtt);
            gst_structure_free(s);
            // The stand-ins for given-up packets went out among the pushed,
            // each told lost here as a notice of the buffer's would be.
            const uint64_t givenUp = std::min<uint64_t>(p->givenUp.load(std::memory_order_relaxed), pushed);
            auto& r = jb[p->ssrc];
            r.packetsReceived = pushed - givenUp;
            r.packetsLost = lost + givenUp;
            r.packetsRepaired = rtxOk;
            r.packetsMissed = lost + givenUp + rtxOk;
            r.packetsLate = p->late.Count(seen, lost + givenUp);
            r.jitterBufferDelayMs = p->hold.DelayMs();
            r.jitterMs = p->jitterMs.load();
            if (rtt)
                rtxRttMs = double(rtt) / 1e6;
        }
    }
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(g->webrtc, "get-stats", nullptr, promise);
    // Answered by webrtcbin's own thread; waiting here is bounded.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        gst_promise_unref(promise);
        return;
    }
    const GstStructure* reply = gst_promise_get_reply(promise);
    const int64_t now = NowUs();
    const double seconds = lastStatsUs ? double(now - lastStatsUs) / 1e6 : 0;
    LinkStats out;
    std::map<uint32_t, StreamKind> recvKind;
    std::map<uint32_t, unsigned> recvLine;
    {
        std::lock_guard<std::mutex> lock(g->recvMutex);
        for (const auto& r : g->recv)
            if (r->ssrc.load()) {
                recvKind[r->ssrc.load()] = r->kind;
                recvLine[r->ssrc.load()] = r->mline;
            }
    }
    std::map<uint32_t, StreamKind> sendKind;
    std::map<uint32_t, uint64_t> keyReq;
    for (const auto& t : g->tracks) {
        sendKind[t->ssrc] = t->kind;
        keyReq[t->ssrc] = t->keyRequests.load();
    }
    std::map<uint32_t, SendStreamStats> sent;
    std::map<uint32_t, uint64_t> bytesNow;
    double rttMs = 0;
    const int n = reply ? gst_structure_n_fields(reply) : 0;
    for (int i = 0; i < n; ++i) {
        const GValue* v = gst_structure_get_value(reply, gst_structure_nth_field_name(reply, i));
        if (!v || !GST_VALUE_HOLDS_STRUCTURE(v))
            continue;
        const GstStructure* s = gst_value_get_structure(v);
        GstWebRTCStatsType type;
        if (!gst_structure_get_enum(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, reinterpret_cast<gint*>(&type)))
            continue;
        guint ssrc = 0;
        gst_structure_get_uint(s, "ssrc", &ssrc);
        if (type == GST_WEBRTC_STATS_INBOUND_RTP && recvKind.count(ssrc)) {
            auto& r = jb[ssrc];
            r.kind = recvKind[ssrc];
            guint64 bytes = 0;
            gst_structure_get_uint64(s, "bytes-received", &bytes);
            bytesNow[ssrc] = bytes;
            r.kbps = KbpsBetween(lastBytes.count(ssrc) ? lastBytes[ssrc] : bytes, bytes, seconds);
            if (!r.packetsReceived) {
                guint64 got = 0;
                gint64 lost = 0;
                gst_structure_get_uint64(s, "packets-received", &got);
                gst_structure_get_int64(s, "packets-lost", &lost);
                r.packetsReceived = got;
                r.packetsLost = r.packetsMissed = uint64_t(std::max<gint64>(0, lost));
            }
        } else if (type == GST_WEBRTC_STATS_OUTBOUND_RTP && sendKind.count(ssrc)) {
            auto& t = sent[ssrc];
            t.kind = sendKind[ssrc];
            guint64 bytes = 0, packets = 0;
            gst_structure_get_uint64(s, "bytes-sent", &bytes);
            gst_structure_get_uint64(s, "packets-sent", &packets);
            bytesNow[ssrc] = bytes;
            t.packetsSent = packets;
            t.kbps = KbpsBetween(lastBytes.count(ssrc) ? lastBytes[ssrc] : bytes, bytes, seconds);
            guint nack = 0;
            if (gst_structure_get_uint(s, "nack-count", &nack))
                t.nackCount = nack;
            t.keyFrameRequests = keyReq[ssrc];
        } else if (type == GST_WEBRTC_STATS_REMOTE_INBOUND_RTP) {
            double v2 = 0;
            // The round trip is the link's, whichever stream's report carries it
            // (retransmission streams have theirs too).
            if (gst_structure_get_double(s, "round-trip-time", &v2) && v2 > 0)
                rttMs = std::max(rttMs, v2 * 1000.0);
            if (!sendKind.count(ssrc))
                continue;
            auto& t = sent[ssrc];
            t.kind = sendKind[ssrc];
            if (gst_structure_get_double(s, "fraction-lost", &v2))
                t.remoteLossPct = v2 * 100.0;
            if (gst_structure_get_double(s, "jitter", &v2))
                t.remoteJitterMs = v2 * 1000.0;
        }
    }
    gst_promise_unref(promise);
    lastBytes = bytesNow;
    lastStatsUs = now;
    for (auto& [ssrc, r] : jb)
        if (recvKind.count(ssrc)) {
            r.kind = recvKind[ssrc];
            r.mline = recvLine[ssrc];
            const auto before = lastCounts.count(ssrc) ? lastCounts[ssrc] : ReceiveStreamStats{};
            auto since = [](uint64_t now, uint64_t then) { return now >= then ? now - then : now; };
            r.recentReceived = since(r.packetsReceived, before.packetsReceived);
            r.recentMissed = since(r.packetsMissed, before.packetsMissed);
            r.recentLost = since(r.packetsLost, before.packetsLost);
            lastCounts[ssrc] = r;
            out.received.push_back(r);
        }
    for (auto& [ssrc, t] : sent)
        out.sent.push_back(t);
    out.rttMs = rttMs > 0 ? rttMs : rtxRttMs;
    if (config.role == Role::Offerer && rttMs > 0 && now >= lossHeldUntilUs.load()) {
        ReceiverReport rr;
        rr.atMs = now / 1000;
        rr.rttMs = rttMs;
        for (const auto& t : out.sent)
            rr.fractionLost = std::max(rr.fractionLost, t.remoteLossPct / 100.0);
        rate.OnReceiverReport(rr);
    }
    out.targetBps = rate.TargetBps();
    // Transport-wide feedback sees every packet sent; receiver reports come
    // once a second per stream and may not cover each one.
    for (auto& t : out.sent)
        t.remoteLossPct = std::max(t.remoteLossPct, rate.LossPct());
    std::lock_guard<std::mutex> lock(statsMutex);
    for (auto& r : out.received) {
        // Per line where the caller tells decodes by line, else per kind.
        const auto& c = linesReported.count(r.mline) ? lineCounters[r.mline] : counters[r.kind];
        r.framesReceived = lineCounters[r.mline].framesReceived;
        r.framesDecoded = c.framesDecoded;
        r.framesDropped = c.framesDropped;
    }
    SumUp(out);
    stats = std::move(out);
}

} // namespace kortc::webrtc
