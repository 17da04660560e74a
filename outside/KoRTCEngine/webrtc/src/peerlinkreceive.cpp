#include "peerlinkimpl.h"
#include "KoRTCWebRtc/rtxpairs.h"
#include "videorepair.h"
#include "vp8layers.h"
#include "vp8meta.h"

#include <opus/opus.h>

namespace kortc::webrtc {

// ---- receiving ----------------------------------------------------------------

void PeerLink::Impl::onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    Impl* self = g->owner;
    if (g->dead.load() || GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    // The name lives in the caps: kept before they go.
    const char* name = gst_structure_get_string(s, "encoding-name");
    const std::string enc = name ? name : "?";
    const bool audio = g_ascii_strcasecmp(enc.c_str(), "OPUS") == 0;
    const bool vp8 = g_ascii_strcasecmp(enc.c_str(), "VP8") == 0;
    gst_caps_unref(caps);
    if (!audio && !vp8) {
        self->log("a received stream of an unknown codec: " + enc);
        return;
    }
    guint mline = 0;
    GstWebRTCRTPTransceiver* trans = nullptr;
    g_object_get(pad, "transceiver", &trans, nullptr);
    if (trans) {
        g_object_get(trans, "mlineindex", &mline, nullptr);
        gst_object_unref(trans);
    }
    auto stream = std::make_unique<RecvStream>();
    stream->mline = mline;
    std::unique_lock<std::mutex> kinds(self->receiveMutex);
    stream->kind = mline < self->config.receive.size() ? self->config.receive[mline]
                   : audio                              ? StreamKind::Audio
                                                        : StreamKind::CameraBig;
    kinds.unlock();
    GstElement* depay = gst_element_factory_make(audio ? "rtpopusdepay" : "rtpvp8depay", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!depay || !sink) {
        self->log("missing depayloader or appsink");
        return;
    }
    g_object_set(sink, "sync", FALSE, "async", FALSE, "emit-signals", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    RecvStream* raw = stream.get();
    stream->depay = depay;
    stream->gen = g;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, raw, nullptr);
    gst_bin_add_many(GST_BIN(g->pipeline), depay, sink, nullptr);
    gst_element_link(depay, sink);
    GstPad* in = gst_element_get_static_pad(depay, "sink");
    gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, onDepayIn, raw, nullptr);
    {
        std::lock_guard<std::mutex> lock(g->recvMutex);
        g->recv.push_back(std::move(stream));
    }
    gst_element_sync_state_with_parent(depay);
    gst_element_sync_state_with_parent(sink);
    gst_pad_link(pad, in);
    gst_object_unref(in);
    (void)webrtc;
}

GstPadProbeReturn PeerLink::Impl::onDepayIn(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* r = static_cast<RecvStream*>(data);
    Gen* const g = r->gen;
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!buf || !gst_rtp_buffer_map(buf, GST_MAP_READ, &rtp))
        return GST_PAD_PROBE_OK;
    const uint16_t seq = gst_rtp_buffer_get_seq(&rtp);
    r->lastTs = gst_rtp_buffer_get_timestamp(&rtp);
    r->ssrc.store(gst_rtp_buffer_get_ssrc(&rtp));
    if (IsVideo(r->kind)) {
        const Vp8Descriptor d = ReadVp8Descriptor(static_cast<const uint8_t*>(gst_rtp_buffer_get_payload(&rtp)),
                                                  gst_rtp_buffer_get_payload_len(&rtp));
        if (d.valid && d.frameStart) {
            r->layerTs = r->lastTs;
            r->layerTid = d.temporalLayer;
            r->layerTl0 = d.tl0PicIdx;
        }
    }
    const bool empty = gst_rtp_buffer_get_payload_len(&rtp) == 0;
    gst_rtp_buffer_unmap(&rtp);
    // No payload: a packet given up on (or one that carried nothing).
    if (empty && IsVideo(r->kind))
        r->pendingLost += 1;
    if (r->lastSeq >= 0) {
        const int gap = int(uint16_t(seq - uint16_t(r->lastSeq))) - 1;
        // A jump this far is a new start of the stream, not a loss.
        if (gap > 0 && gap < 3000)
            r->pendingLost += gap;
        // The jitter buffer marks a break in the stream (after a pause of the
        // sender too), and the VP8 depayloader drops the frame it starts:
        // the frames after it must not be decoded as if nothing was missing.
        else if (GST_BUFFER_IS_DISCONT(buf) && IsVideo(r->kind))
            r->pendingLost += 1;
    }
    r->lastSeq = seq;
    if (r->kind == StreamKind::Audio)
        RaiseSoundThread();
    g->owner->activity(g);
    return GST_PAD_PROBE_OK;
}

GstFlowReturn PeerLink::Impl::onSample(GstAppSink* sink, gpointer data)
{
    auto* r = static_cast<RecvStream*>(data);
    Gen* const g = r->gen;
    const Inside inside(g);
    if (!inside)
        return GST_FLOW_FLUSHING;
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    GstBuffer* buf = gst_sample_get_buffer(sample);
    ReceivedFrame frame;
    frame.kind = r->kind;
    frame.mline = r->mline;
    frame.rtpTimestamp = r->lastTs;
    frame.arrivedRtpTimestamp = r->lastTs;
    frame.lostBefore = r->pendingLost;
    r->pendingLost = 0;
    if (IsVideo(r->kind)) {
        const bool layered = r->layerTs == frame.rtpTimestamp && r->layerTid >= 0;
        frame.temporalLayer = layered ? r->layerTid : -1;
        frame.referenceLost =
            r->chain.ReferenceLost(frame.lostBefore > 0, frame.temporalLayer, layered ? r->layerTl0 : -1);
    } else {
        frame.referenceLost = frame.lostBefore > 0;
    }
    {
        std::lock_guard<std::mutex> lock(g->srMutex);
        auto sr = g->senderClocks.find(r->ssrc.load());
        if (sr != g->senderClocks.end()) {
            Gen::SenderClock& c = sr->second;
            frame.reportRtp = c.rtp;
            frame.reportUnixUs = c.unixUs;
            const int64_t rate = IsVideo(r->kind) ? 90000 : 48000;
            const int64_t nowUs = NowUs();
            if (c.fresh) {
                c.fresh = false;
                // Earlier than the best when it maps the best's timestamp to an earlier time.
                const int64_t shift =
                    c.unixUs - c.bestUnixUs - int64_t(int32_t(c.rtp - c.bestRtp)) * 1000000 / rate;
                if (!c.haveBest || shift < 0 || nowUs - c.bestAtUs > kSenderClockWindowUs) {
                    c.bestUnixUs = c.unixUs;
                    c.bestRtp = c.rtp;
                    c.bestAtUs = nowUs;
                    c.haveBest = true;
                }
            }
            if (c.haveBest) {
                const int32_t ticks = int32_t(frame.rtpTimestamp - c.bestRtp);
                frame.senderUnixUs = c.bestUnixUs + int64_t(ticks) * 1000000 / rate;
            }
        }
    }
    GstMapInfo map;
    if (buf && gst_buffer_map(buf, &map, GST_MAP_READ)) {
        frame.data.assign(map.data, map.data + map.size);
        gst_buffer_unmap(buf, &map);
    }
    gst_sample_unref(sample);
    if (frame.kind == StreamKind::Audio && !frame.data.empty()) {
        // A sender stamps its sound with when each frame was due; held up
        // for a while, it goes on from the time it got to, and the stamps
        // jump while the sound itself goes on whole. Numbered by the
        // stamps, the receiver made the jump up (or folded it away) and
        // the speech's delay moved by it for the rest of the meeting. A
        // packet that follows a full one with none missing continues it;
        // a jump is a pause only after a pause frame (DTX, two bytes at
        // most) or a loss. The sender reports keep the stamps as sent.
        const int samples = opus_packet_get_nb_samples(frame.data.data(), opus_int32(frame.data.size()), 48000);
        if (!r->soundStarted)
            r->soundOut = frame.rtpTimestamp;
        else if (frame.lostBefore == 0 && !r->soundPause && r->soundSamples > 0)
            r->soundOut += uint32_t(r->soundSamples);
        else
            r->soundOut += frame.rtpTimestamp - r->soundRtp;
        r->soundStarted = true;
        r->soundRtp = frame.rtpTimestamp;
        r->soundSamples = samples > 0 ? samples : 0;
        r->soundPause = frame.data.size() <= 2;
        frame.rtpTimestamp = r->soundOut;
    }
    // VP8's frame tag: bit 0 clear on a key frame.
    frame.keyFrame = IsVideo(frame.kind) && !frame.data.empty() && (frame.data[0] & 1) == 0;
    if (!g->dead.load() && !frame.data.empty())
        g->owner->deliver(std::move(frame));
    return GST_FLOW_OK;
}

void PeerLink::Impl::deliver(ReceivedFrame&& frame)
{
    std::lock_guard<std::mutex> lock(statsMutex);
    auto& c = counters[frame.kind];
    c.framesReceived++;
    if (frame.lostBefore > 0)
        c.framesDropped += IsVideo(frame.kind) ? 1 : uint64_t(frame.lostBefore);
    auto& l = lineCounters[frame.mline];
    l.framesReceived++;
    if (frame.lostBefore > 0)
        l.framesDropped += IsVideo(frame.kind) ? 1 : uint64_t(frame.lostBefore);
    // The caller is behind: the oldest goes, and the next frame of its
    // stream says so (a decoder must not build on what it never saw).
    for (QueuedFrame& old : delivery.DropOldest(kDeliveryQueueMax - 1)) {
        counters[old.frame.kind].framesDropped++;
        lineCounters[old.frame.mline].framesDropped++;
        LineGap& gap = lineGaps[old.frame.mline];
        gap.after = old.number;
        gap.lost += 1 + old.frame.lostBefore;
        // An upper-layer frame is one nothing builds on; any other is.
        gap.referenceLost = gap.referenceLost || old.frame.referenceLost || old.frame.temporalLayer <= 0;
    }
    delivery.Post(QueuedFrame{std::move(frame), ++framesHanded});
}

void PeerLink::Impl::handOver(QueuedFrame& queued)
{
    ReceivedFrame& f = queued.frame;
    {
        // Only a frame queued after those let go: one already on its way
        // to the caller came before them.
        std::lock_guard<std::mutex> lock(statsMutex);
        const auto gap = lineGaps.find(f.mline);
        if (gap != lineGaps.end() && queued.number > gap->second.after) {
            f.lostBefore += gap->second.lost;
            f.referenceLost = f.referenceLost || gap->second.referenceLost;
            lineGaps.erase(gap);
        }
    }
    if (f.keyFrame && IsVideo(f.kind)) {
        // Before the caller decodes it: a request it makes then stays kept.
        std::lock_guard<std::mutex> keys(keyMutex);
        keyAsking[f.kind].Answered();
        keyAskingLine[f.mline].Answered();
    }
    if (cb.frame)
        cb.frame(f);
}

namespace {
// Whether the remote description's ssrc lines put `ssrc` in an audio section.
bool RemoteSsrcIsAudio(GstElement* webrtc, guint ssrc)
{
    GstWebRTCSessionDescription* remote = nullptr;
    g_object_get(webrtc, "remote-description", &remote, nullptr);
    if (!remote)
        return false;
    bool audio = false;
    const std::string prefix = std::to_string(ssrc) + " ";
    for (guint m = 0; remote->sdp && m < gst_sdp_message_medias_len(remote->sdp) && !audio; ++m) {
        const GstSDPMedia* media = gst_sdp_message_get_media(remote->sdp, m);
        const char* type = gst_sdp_media_get_media(media);
        if (!type || std::strcmp(type, "audio") != 0)
            continue;
        for (guint a = 0; a < gst_sdp_media_attributes_len(media) && !audio; ++a) {
            const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
            audio = attr->key && attr->value && std::strcmp(attr->key, "ssrc") == 0 &&
                    std::string(attr->value).rfind(prefix, 0) == 0;
        }
    }
    gst_webrtc_session_description_free(remote);
    return audio;
}

// The remote description's attributes, by media line.
std::vector<SdpMediaAttributes> RemoteAttributes(GstElement* webrtc)
{
    std::vector<SdpMediaAttributes> medias;
    GstWebRTCSessionDescription* remote = nullptr;
    g_object_get(webrtc, "remote-description", &remote, nullptr);
    if (!remote)
        return medias;
    for (guint m = 0; remote->sdp && m < gst_sdp_message_medias_len(remote->sdp); ++m) {
        const GstSDPMedia* media = gst_sdp_message_get_media(remote->sdp, m);
        SdpMediaAttributes& out = medias.emplace_back();
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
            if (attr->key && attr->value)
                out.push_back({attr->key, attr->value});
        }
    }
    gst_webrtc_session_description_free(remote);
    return medias;
}

void CollectRtxReceivers(GstBin* bin, std::vector<GstElement*>& out)
{
    GstIterator* it = gst_bin_iterate_recurse(bin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* e = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* f = gst_element_get_factory(e);
        if (f && std::strcmp(GST_OBJECT_NAME(f), "rtprtxreceive") == 0)
            out.push_back(GST_ELEMENT(gst_object_ref(e)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}
} // namespace

void SetVideoRepairs(GstElement* jitterBuffer, int waitMs)
{
    // The buffer stops asking once the next request would come later than
    // its retry period (by default the wait less one spacing, which left out
    // the request past the SFU's hold-off): ask until an answer's round trip
    // before the wait ends. The period also ends the wait for a packet that
    // never came, counted from its picture's time.
    guint latencyMs = 0;
    g_object_get(jitterBuffer, "latency", &latencyMs, nullptr);
    const gint wait = waitMs >= 0 ? gint(waitMs) : gint(latencyMs);
    const gint period = std::max(wait - kRepairRoundTripMs, kRepairRetryMs);
    g_object_set(jitterBuffer, "rtx-retry-timeout", gint(kRepairRetryMs), "rtx-retry-period", period, nullptr);
}

GstBuffer* GivenUpStandIn(uint16_t seq, uint32_t timestamp, GstBuffer* like)
{
    GstRTPBuffer in = GST_RTP_BUFFER_INIT;
    if (!like || !gst_rtp_buffer_map(like, GST_MAP_READ, &in))
        return nullptr;
    const guint8 payloadType = gst_rtp_buffer_get_payload_type(&in);
    const guint32 ssrc = gst_rtp_buffer_get_ssrc(&in);
    gst_rtp_buffer_unmap(&in);
    GstBuffer* stand = gst_rtp_buffer_new_allocate(0, 0, 0);
    GstRTPBuffer out = GST_RTP_BUFFER_INIT;
    if (!stand || !gst_rtp_buffer_map(stand, GST_MAP_WRITE, &out)) {
        if (stand)
            gst_buffer_unref(stand);
        return nullptr;
    }
    gst_rtp_buffer_set_payload_type(&out, payloadType);
    gst_rtp_buffer_set_seq(&out, seq);
    gst_rtp_buffer_set_timestamp(&out, timestamp);
    gst_rtp_buffer_set_ssrc(&out, ssrc);
    gst_rtp_buffer_unmap(&out);
    // It arrives with the packet that told it was given up.
    GST_BUFFER_DTS(stand) = GST_BUFFER_DTS(like);
    GST_BUFFER_PTS(stand) = GST_BUFFER_PTS(like);
    return stand;
}

void PeerLink::Impl::onNewJitterBuffer(GstElement*, GstElement* jb, guint, guint ssrc, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    if (g->dead.load())
        return;
    // Sound is never retransmitted (its FEC covers a loss sooner), but
    // webrtcbin asks for it when it maps the stream to a video transceiver
    // (through the SFU all streams share one bundle): a lost sound packet then
    // held the sound back for the whole latency. The remote description's
    // ssrc lines name each stream's kind.
    const bool sound = RemoteSsrcIsAudio(g->webrtc, ssrc);
    if (sound)
        g_object_set(jb, "do-retransmission", FALSE, "latency", kSoundLatencyMs, nullptr);
    else
        SetVideoRepairs(jb);
    g->owner->pairRepairStreams(g);
    guint latencyMs = 0;
    g_object_get(jb, "latency", &latencyMs, nullptr);
    gboolean nacks = FALSE;
    g_object_get(jb, "do-retransmission", &nacks, nullptr);
    g->owner->log("jitter buffer for ssrc " + std::to_string(ssrc) + ": retransmissions " + (nacks ? "asked" : "not asked"));
    auto probe = std::make_unique<JitterProbe>();
    probe->ssrc = ssrc;
    probe->jb = GST_ELEMENT(gst_object_ref(jb));
    probe->meter = InterarrivalJitter(sound ? 48000 : 90000);
    probe->video = !sound;
    probe->gen = g;
    probe->waitUs = int64_t(latencyMs) * 1000;
    probe->keyWait = KeyFrameWait(probe->waitUs, kKeyFrameWaitUs);
    GstPad* in = gst_element_get_static_pad(jb, "sink");
    GstPad* out = gst_element_get_static_pad(jb, "src");
    if (in) {
        gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, onJitterIn, probe.get(), nullptr);
        gst_object_unref(in);
    }
    if (out) {
        gst_pad_add_probe(out, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), onJitterOut,
                          probe.get(), nullptr);
        gst_object_unref(out);
    }
    std::lock_guard<std::mutex> lock(g->recvMutex);
    g->jitter.push_back(std::move(probe));
}

// The repair receiver pairs a repair stream with the stream whose request
// its first packet answers, by sequence number alone. Through the SFU the
// streams of one bundle number their packets alike, so a repair stream
// could be taken for another stream's for good: the one's repairs then went
// into the other's pictures (damaged pictures, nothing missing to wait for)
// and the one had none. The remote description names every pair; each
// receiver is told them all (payload types of every media line too), once
// for each description.
void PeerLink::Impl::pairRepairStreams(Gen* g)
{
    const RtxPairs pairs = ReadRtxPairs(RemoteAttributes(g->webrtc));
    if (pairs.Empty())
        return;
    const std::string key = pairs.Key();
    {
        std::lock_guard<std::mutex> lock(g->recvMutex);
        if (key == g->rtxPairsSet)
            return;
        g->rtxPairsSet = key;
    }
    std::vector<GstElement*> receivers;
    CollectRtxReceivers(GST_BIN(g->webrtc), receivers);
    for (GstElement* rx : receivers) {
        if (!pairs.ssrcs.empty()) {
            GstStructure* map = gst_structure_new_empty("application/x-rtp-ssrc-map");
            for (const auto& [ssrc, rtx] : pairs.ssrcs)
                gst_structure_set(map, std::to_string(ssrc).c_str(), G_TYPE_UINT, rtx, nullptr);
            g_object_set(rx, "ssrc-map", map, nullptr);
            gst_structure_free(map);
        }
        if (!pairs.payloads.empty()) {
            GstStructure* had = nullptr;
            g_object_get(rx, "payload-type-map", &had, nullptr);
            GstStructure* map = had ? had : gst_structure_new_empty("application/x-rtp-pt-map");
            // Field: the original payload type; value: its repair's.
            for (const auto& [rtx, pt] : pairs.payloads)
                gst_structure_set(map, std::to_string(pt).c_str(), G_TYPE_UINT, rtx, nullptr);
            g_object_set(rx, "payload-type-map", map, nullptr);
            gst_structure_free(map);
        }
        gst_object_unref(rx);
    }
    log("repair streams paired from the description: " + key + "(" + std::to_string(receivers.size()) + " receivers)");
}

namespace {
bool RtpSeq(GstPadProbeInfo* info, uint16_t* seq)
{
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!buf || !gst_rtp_buffer_map(buf, GST_MAP_READ, &rtp))
        return false;
    *seq = gst_rtp_buffer_get_seq(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    return true;
}
} // namespace

GstPadProbeReturn PeerLink::Impl::onJitterIn(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* p = static_cast<JitterProbe*>(data);
    Gen* const g = p->gen;
    const Inside inside(g);
    if (!inside || p->givingUp) // a stand-in of ours (below) is no arrival
        return GST_PAD_PROBE_OK;
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!buf || !gst_rtp_buffer_map(buf, GST_MAP_READ, &rtp))
        return GST_PAD_PROBE_OK;
    const uint16_t seq = gst_rtp_buffer_get_seq(&rtp);
    const uint32_t timestamp = gst_rtp_buffer_get_timestamp(&rtp);
    std::vector<Vp8GapWatch::GivenUp> givenUp;
    const int64_t now = NowUs();
    if (p->video) {
        Vp8GapWatch::Packet packet;
        packet.seq = seq;
        packet.timestamp = timestamp;
        packet.marker = gst_rtp_buffer_get_marker(&rtp);
        packet.d = ReadVp8Descriptor(static_cast<const uint8_t*>(gst_rtp_buffer_get_payload(&rtp)),
                                     gst_rtp_buffer_get_payload_len(&rtp));
        p->gaps.Arrived(packet, now);
        // VP8's payload header, in a picture's first packet: bit 0 clear on a key frame.
        const auto* payload = static_cast<const uint8_t*>(gst_rtp_buffer_get_payload(&rtp));
        const bool keyStart = packet.d.valid && packet.d.frameStart && gst_rtp_buffer_get_payload_len(&rtp) > packet.d.size &&
                              (payload[packet.d.size] & 1) == 0;
        const int64_t wait = p->keyWait.Arrived(seq, timestamp, keyStart, packet.marker, now);
        if (wait != p->waitUs) {
            p->waitUs = wait;
            SetVideoRepairs(p->jb, int(wait / 1000));
        }
        givenUp = p->gaps.GiveUp(now, kUpperLayerWaitUs);
    }
    gst_rtp_buffer_unmap(&rtp);
    // Packets of upper-layer pictures missing too long go in ahead of this one.
    for (const Vp8GapWatch::GivenUp& lost : givenUp) {
        GstBuffer* stand = GivenUpStandIn(lost.seq, lost.timestamp, buf);
        if (!stand)
            continue;
        p->hold.GivenUp(lost.seq);
        p->givenUp.fetch_add(1, std::memory_order_relaxed);
        p->givingUp = true;
        gst_pad_chain(pad, stand);
        p->givingUp = false;
    }
    p->late.Arrived(seq);
    p->hold.Arrived(seq, now);
    if (!GST_BUFFER_FLAG_IS_SET(buf, GST_RTP_BUFFER_FLAG_RETRANSMISSION)) {
        p->meter.Add(now, timestamp);
        p->jitterMs.store(p->meter.Ms(), std::memory_order_relaxed);
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn PeerLink::Impl::onJitterOut(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* p = static_cast<JitterProbe*>(data);
    Gen* const g = p->gen;
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        // The buffer gave up on a packet: its turn has gone.
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        const GstStructure* s = event ? gst_event_get_structure(event) : nullptr;
        guint lostSeq = 0;
        if (s && gst_structure_has_name(s, "GstRTPPacketLost") && gst_structure_get_uint(s, "seqnum", &lostSeq))
            p->late.Passed(uint16_t(lostSeq), false);
        return GST_PAD_PROBE_OK;
    }
    uint16_t seq;
    if (RtpSeq(info, &seq)) {
        // A stand-in for a given-up packet: that one never came in time.
        p->late.Passed(seq, p->hold.Left(seq, NowUs()));
    }
    return GST_PAD_PROBE_OK;
}

} // namespace kortc::webrtc
