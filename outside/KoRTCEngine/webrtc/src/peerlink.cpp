#include "KoRTCWebRtc/peerlink.h"
#include "peerlinkimpl.h"
#include "vp8layers.h"
#include "vp8meta.h"

#include <algorithm>
#include <thread>

namespace kortc::webrtc {

// ---- the control thread -------------------------------------------------------

PeerLink::Impl::Impl(const PeerLinkConfig& c, PeerLinkCallbacks callbacks)
    : config(c), cb(std::move(callbacks)), rate(c.rate)
{
    retryMs = config.firstRetryMs;
}

void PeerLink::Impl::post(std::function<void()> task)
{
    control.Post(std::move(task));
}

void PeerLink::Impl::log(const std::string& text)
{
    if (cb.log)
        post([this, text] { cb.log(text); });
}

void PeerLink::Impl::setState(LinkState s)
{
    state.store(s);
}

LinkState PeerLink::Impl::getState() const
{
    return state.load();
}

void PeerLink::Impl::activity(Gen* gen)
{
    lastActivityUs.store(NowUs());
    activityGen.store(gen->id);
}

int64_t PeerLink::Impl::firstFailedSince(Gen* g, int64_t now)
{
    const bool failed = g->pcState.load() == int(GST_WEBRTC_PEER_CONNECTION_STATE_FAILED)
        || g->iceState.load() == int(GST_WEBRTC_ICE_CONNECTION_STATE_FAILED);
    if (!failed)
        firstFailedSinceUs = -1;
    else if (firstFailedSinceUs < 0)
        firstFailedSinceUs = now;
    return firstFailedSinceUs;
}

bool PeerLink::Impl::probing()
{
    Gen* g;
    {
        std::lock_guard<std::mutex> lock(genMutex);
        g = current;
    }
    if (!g || g->probe.untilUs == 0)
        return false;
    sendProbe(g, NowUs());
    return g->probe.untilUs != 0;
}

void PeerLink::Impl::tick()
{
    Gen* g;
    {
        std::lock_guard<std::mutex> lock(genMutex);
        g = current;
    }
    const int64_t now = NowUs();
    if (g) {
        GstBus* bus = gst_element_get_bus(g->pipeline);
        while (GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING))) {
            GError* err = nullptr;
            gchar* dbg = nullptr;
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR)
                gst_message_parse_error(m, &err, &dbg);
            else
                gst_message_parse_warning(m, &err, &dbg);
            if (cb.log)
                cb.log(std::string(GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR ? "error: " : "warning: ")
                       + (err ? err->message : "?") + " (" + (dbg ? dbg : "") + ")");
            if (err)
                g_error_free(err);
            g_free(dbg);
            gst_message_unref(m);
        }
        gst_object_unref(bus);
        // The RTP session exists once the transport does.
        if (!g->session && g->rtpbin) {
            GstElement* session = nullptr;
            g_signal_emit_by_name(g->rtpbin, "get-session", 0u, &session);
            if (session) {
                g->session = session;
                // Receiver reports once a second, not every five.
                g_object_set(session, "rtcp-min-interval", guint64(GST_SECOND), nullptr);
                g->connect(session, "notify::twcc-stats", G_CALLBACK(onTwccNotify));
                GstPad* rtcpOut = config.splitReports ? gst_element_get_static_pad(session, "send_rtcp_src") : nullptr;
                if (rtcpOut) {
                    gst_pad_add_probe(rtcpOut, GST_PAD_PROBE_TYPE_BUFFER, onRtcpOut, g, nullptr);
                    gst_object_unref(rtcpOut);
                }
            }
        }
        // The session tells of each packet the far end fed back on the pad
        // its media comes in by, once that pad is there.
        if (g->session && !g->fedBackWatched && config.role == Role::Offerer) {
            if (GstPad* in = gst_element_get_static_pad(g->session, "send_rtp_sink")) {
                gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, onPacketFeedback, g, nullptr);
                gst_object_unref(in);
                if (GstPad* out = gst_element_get_static_pad(g->session, "send_rtp_src")) {
                    gst_pad_add_probe(out, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                                      onSessionOut, g, nullptr);
                    gst_object_unref(out);
                }
                g->fedBackWatched = true;
            }
        }
        if (!g->internal && g->rtpbin) {
            GObject* internal = nullptr;
            g_signal_emit_by_name(g->rtpbin, "get-internal-session", 0u, &internal);
            if (internal) {
                g->internal = internal;
                g->connect(internal, "on-receiving-rtcp", G_CALLBACK(onRtcp));
            }
        }
        if (now - lastStatsPollUs >= int64_t(config.statsIntervalMs) * 1000) {
            lastStatsPollUs = now;
            pollStats(g);
        }
    }

    // Key frames asked for within the last second go when it is over.
    std::vector<StreamKind> askedDue, askingDue;
    std::vector<unsigned> linesDue;
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        for (auto& [line, t] : keyAskingLine)
            if (t.Due(now))
                linesDue.push_back(line);
        for (auto& [kind, t] : keyAsked)
            if (t.Due(now))
                askedDue.push_back(kind);
        for (auto& [kind, t] : keyAsking)
            if (t.Due(now))
                askingDue.push_back(kind);
    }
    for (StreamKind k : askedDue)
        if (cb.keyFrameRequest)
            cb.keyFrameRequest(k);
    for (StreamKind k : askingDue)
        sendKeyFrameRequest(k);
    for (unsigned line : linesDue)
        sendKeyFrameRequestOn(line);

    // The encoders follow the estimate within a second; the pacer at once.
    if (config.role == Role::Offerer) {
        // The estimate covers all that goes out: the sound's share and what
        // retransmissions take of it are not the encoders', and the
        // encoders are held a little under the rest, as they overshoot it
        // (what the pacer cannot send in time it drops).
        const int estimate = rate.TargetBps();
        const int encoders = int(kEncoderShare * estimate);
        const int target = std::max(config.rate.minBps, g ? encoders - g->rtx.RecentBps(now) : encoders);
        const VideoStep step = rate.Step();
        if (g) {
            // Nothing leaves faster than the estimate of the whole; a drain
            // after a cut is the encoders' to keep (their lower target).
            g->pacer.SetRates(rate.PacingBps(), rate.EstimateBps(), estimate);
            logSendState(g, now);
            if (getState() == LinkState::Connected && g->probe.untilUs == 0 && g->probe.repairPad.load()) {
                const ProbeCluster cluster = rate.ProbeDue(now / 1000);
                if (cluster.id != 0)
                    startProbe(g, cluster, now);
            }
        }
        const bool moved = lastTargetBps < 0 || step != lastStep
            || std::abs(target - lastTargetBps) > lastTargetBps / 20;
        if (moved && now - lastTargetUs >= 200000) {
            lastTargetBps = target;
            lastStep = step;
            lastTargetUs = now;
            {
                std::lock_guard<std::mutex> lock(statsMutex);
                stats.targetBps = target;
            }
            if (cb.targetBitrate)
                cb.targetBitrate(target, step);
        }
    }

    // Connection supervision.
    const LinkState st = getState();
    if (st == LinkState::Closed || st == LinkState::New || !g)
        return;
    const int ice = g->iceState.load();
    const int64_t stallUs = int64_t(config.stallMs) * 1000;
    // A sender that has sent nothing for a stall hears nothing back (the
    // far end reports on what it receives): its connection is up once the
    // handshake is done on a checked path, and the far end's silence counts
    // from when it sends again. A listener whose first connection failed
    // otherwise made a new one every 2 s for the rest of the call.
    const bool quiet = config.role == Role::Offerer && now - lastPushUs.load() > stallUs;
    const bool handshaken = g->connectedAtUs.load() >= 0
        && g->pcState.load() == int(GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
        && (ice == int(GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED) || ice == int(GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED));
    // Media of this connection, and since the path was last found lost.
    // A quiet connection kept after a loss is back once a check came through.
    const bool fresh = (activityGen.load() == g->id && lastActivityUs.load() >= std::max(g->startUs, reconnectingSinceUs))
        || (quiet && handshaken && (!inPlace || g->checkedAtUs.load() >= 0));
    const bool failed = g->pcState.load() == int(GST_WEBRTC_PEER_CONNECTION_STATE_FAILED)
        || (st == LinkState::Connected
            && (ice == int(GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
                || ice == int(GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED)));
    if (st == LinkState::Connecting || st == LinkState::Reconnecting) {
        if (fresh && !failed) {
            setState(LinkState::Connected);
            if (inPlace && cb.log)
                cb.log("media back on the same connection " + std::to_string((now - reconnectingSinceUs) / 1000)
                       + " ms after the path was found lost");
            inPlace = false;
            holdFrames = false;
            retryMs = config.firstRetryMs;
            const bool first = !everConnected;
            everConnected = true;
            const bool wasDown = reconnects.load() > 0;
            if (config.role == Role::Offerer)
                for (const auto& t : g->tracks)
                    if (IsVideo(t->kind) && cb.keyFrameRequest)
                        cb.keyFrameRequest(t->kind);
            if (first && cb.connected)
                cb.connected();
            // A first connection made again after it failed was reported down.
            if ((!first || wasDown) && cb.recovered)
                cb.recovered();
        } else if (st == LinkState::Connecting
                   && FirstConnectionGivenUp(firstFailedSince(g, now), now,
                                             config.role == Role::Answerer ? kFirstFailedAnswererUs : kFirstFailedUs)) {
            // The first connection failed (no UDP through while it was made,
            // say): made again as a lost one is, else nothing ever would.
            connectionLost(now, "first connection failed");
        } else if (st == LinkState::Reconnecting && inPlace) {
            lostInPlace(g, now);
        } else if (st == LinkState::Reconnecting && config.role == Role::Offerer) {
            // Kept or given up as retryrule.h says.
            const AttemptStep step = NextAttemptStep(
                AttemptView{attemptDeadlineUs, g->connectedAtUs.load(),
                            failed || ice == int(GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)},
                AttemptAge{g->startUs, g->checkedAtUs.load()}, now, int64_t(config.stallMs) * 1000,
                lostRule.consentUs);
            if (step == AttemptStep::Recheck && recheck(g)) {
                attemptDeadlineUs = now + int64_t(retryMs) * 1000;
            } else if (step != AttemptStep::Wait) {
                retryMs = std::min(config.maxRetryMs, retryMs * 2);
                attemptDeadlineUs = now + int64_t(retryMs) * 1000;
                if (cb.log)
                    cb.log("media path still down: a new connection, next try in " + std::to_string(retryMs) + " ms");
                rebuild();
            }
        }
        return;
    }
    // Connected: the far end gone quiet, or the connection failed.
    const int64_t heardUs = std::max({lastActivityUs.load(), lastReportUs.load(), sendingSinceUs.load()});
    if (failed || (!quiet && now - heardUs > stallUs))
        connectionLost(now, failed ? "connection failed" : "nothing from the far end for " + std::to_string(config.stallMs) + " ms");
}


// ---- the public face ----------------------------------------------------------

PeerLink::PeerLink(const PeerLinkConfig& config, PeerLinkCallbacks callbacks)
    : m(std::make_unique<Impl>(config, std::move(callbacks)))
{
    EnsureGst();
    Impl* self = m.get();
    m->control.StartTicking(
        "link-control", 0, [](std::function<void()>& task) { task(); }, Impl::kTick,
        [self] {
            self->tick();
            return self->probing() ? Impl::kProbeTick : Impl::kTick;
        });
    m->delivery.Start("link-delivery", 0, [self](QueuedFrame& queued) { self->handOver(queued); });
}

PeerLink::~PeerLink()
{
    m->control.Stop();
    m->setState(LinkState::Closed);
    std::vector<Gen*> all;
    {
        std::lock_guard<std::mutex> lock(m->genMutex);
        for (auto& g : m->gens)
            all.push_back(g.get());
        m->current = nullptr;
    }
    // GStreamer's threads may be inside a handler now, and some outlive the
    // pipeline's stop (GIO's, the ICE agent's) or hold its objects longer:
    // no handler may be left or running once the state they use goes.
    for (Gen* g : all) {
        g->dead.store(true);
        g->pacer.Stop();
        g->disconnect();
    }
    for (Gen* g : all) {
        g->close();
        gst_element_set_state(g->pipeline, GST_STATE_NULL);
    }
    m->delivery.Stop();
    for (Gen* g : all) {
        for (auto& t : g->tracks)
            gst_object_unref(t->appsrc);
        for (auto& p : g->jitter)
            gst_object_unref(p->jb);
        if (g->session)
            gst_object_unref(g->session);
        if (g->internal)
            g_object_unref(g->internal);
        if (g->agent)
            g_object_unref(g->agent);
        if (g->rtpbin)
            gst_object_unref(g->rtpbin);
        if (GstPad* pad = g->probe.repairPad.exchange(nullptr))
            gst_object_unref(pad);
        gst_object_unref(g->pipeline);
    }
}

std::shared_future<void> PeerLink::Loaded()
{
    static const std::shared_future<void> loaded = [] {
        std::promise<void> done;
        std::shared_future<void> f = done.get_future().share();
        std::thread([done = std::move(done)]() mutable {
            EnsureGst();
            done.set_value();
        }).detach();
        return f;
    }();
    return loaded;
}

std::vector<std::string> PeerLink::MissingElements()
{
    EnsureGst();
    std::vector<std::string> missing;
    for (const char* name : {"webrtcbin", "nicesrc", "nicesink", "dtlssrtpenc", "srtpenc", "rtpbin", "rtprtxsend",
                             "rtprtxreceive", "appsrc", "appsink", "rtpvp8pay", "rtpvp8depay", "rtpopuspay",
                             "rtpopusdepay"}) {
        GstElementFactory* f = gst_element_factory_find(name);
        if (!f)
            missing.push_back(name);
        else
            gst_object_unref(f);
    }
    return missing;
}

bool PeerLink::Start(std::string* error)
{
    const auto missing = MissingElements();
    if (!missing.empty()) {
        if (error) {
            *error = "missing GStreamer elements:";
            for (const auto& n : missing)
                *error += " " + n;
        }
        return false;
    }
    if (m->getState() != LinkState::New)
        return true;
    m->setState(LinkState::Connecting);
    if (m->config.role == Role::Answerer)
        return true; // built when the offer comes
    bool ok = false;
    std::string why;
    // Building touches no network: it only makes the pipeline.
    if (m->control.Post([&] { ok = m->build(&why); }))
        m->control.Drain();
    else
        why = "the link has ended";
    if (!ok) {
        m->setState(LinkState::New);
        if (error)
            *error = why;
    }
    return ok;
}

void PeerLink::SetRemoteDescription(const std::string& type, const std::string& sdp)
{
    Impl* self = m.get();
    m->post([self, type, sdp] { self->applyRemote(type, sdp); });
}

void PeerLink::AddRemoteCandidate(unsigned mline, const std::string& candidate)
{
    if (candidate.empty())
        return;
    Impl* self = m.get();
    m->post([self, mline, candidate] {
        Gen* g;
        {
            std::lock_guard<std::mutex> lock(self->genMutex);
            g = self->current;
        }
        if (!g)
            return;
        if (g->remoteSet)
            g_signal_emit_by_name(g->webrtc, "add-ice-candidate", mline, candidate.c_str());
        else
            g->pendingCandidates.emplace_back(mline, candidate);
    });
}

void PeerLink::ConnectionGone()
{
    m->post([this] {
        // The lost connection kept, or (the offerer's) the attempt kept in
        // its place: either is dead at the far end now.
        if (m->getState() != LinkState::Reconnecting || (!m->inPlace && m->config.role != Role::Offerer))
            return;
        if (m->cb.log)
            m->cb.log("the far end let the lost connection go: a new connection");
        m->newConnection(NowUs());
    });
}

void PeerLink::NewConnection()
{
    m->post([this] {
        const LinkState st = m->getState();
        if (st == LinkState::Closed || st == LinkState::New)
            return;
        const int64_t now = NowUs();
        if (st != LinkState::Reconnecting) {
            m->firstFailedSinceUs = -1;
            m->setState(LinkState::Reconnecting);
            m->reconnectingSinceUs = now;
            m->reconnects++;
            if (m->cb.reconnecting)
                m->cb.reconnecting();
        }
        if (m->cb.log)
            m->cb.log("the far end's session ended: a new connection");
        m->newConnection(now);
    });
}

void PeerLink::FarEndAnswered()
{
    const int64_t at = NowUs();
    m->post([this, at] {
        if (m->inPlace && m->getState() == LinkState::Reconnecting && m->heardSinceLossUs < 0
            && at >= m->reconnectingSinceUs)
            m->heardSinceLossUs = at;
    });
}

void PeerLink::CheckPath()
{
    m->post([this] {
        const int64_t now = NowUs();
        if (m->config.role != Role::Offerer || m->getState() != LinkState::Connected
            || now - m->lastPushUs.load() <= int64_t(m->config.stallMs) * 1000)
            return;
        m->connectionLost(now, "the path is in doubt and nothing is sent: its checks run again");
    });
}

bool PeerLink::PushFrame(StreamKind kind, const uint8_t* data, size_t size, bool keyFrame, int64_t timestampUs,
                         int temporalLayer)
{
    if (!data || !size)
        return false;
    const int64_t pushedUs = NowUs();
    if (IsVideo(kind))
        m->lastVideoPushUs.store(pushedUs);
    if (pushedUs - m->lastPushUs.load() > int64_t(m->config.stallMs) * 1000)
        m->sendingSinceUs.store(pushedUs); // sending again after a quiet stall
    m->lastPushUs.store(pushedUs);
    GstElement* src = nullptr;
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    {
        std::lock_guard<std::mutex> lock(m->genMutex);
        Gen* g = m->current;
        if (!g)
            return false;
        // Until the connection's DTLS is up its transport holds what comes,
        // and a new connection after a lost path then let seconds of old
        // pictures and sound out at once (2.8 times the rate in the second
        // the path came back): what was captured meanwhile is dropped, and
        // the pictures start again from the key frame the connection asks.
        if (g->pcState.load() != int(GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) || m->holdFrames.load())
            return false;
        SendTrack* track = nullptr;
        for (auto& t : g->tracks)
            if (t->kind == kind)
                track = t.get();
        if (!track)
            return false;
        // The sound and a camera's pictures leave the same time after their
        // capture: the SFU tells the far end their times as it forwarded
        // them. A picture handed over sooner waits for the sound's lag on
        // its way to the payloader.
        const int64_t nowUs = NowUs();
        int64_t leaveUs = 0;
        if (kind == StreamKind::Audio) {
            g->pacer.NoteSound(nowUs - timestampUs, nowUs);
        } else if (kind == StreamKind::CameraBig || kind == StreamKind::CameraSmall) {
            const int64_t lagUs = g->pacer.PictureLagUs(nowUs);
            if (lagUs > 0 && timestampUs + lagUs > nowUs)
                leaveUs = timestampUs + lagUs;
        }
        // A picture the link cannot take in time is dropped here, not
        // queued on the link; a stream whose chain that breaks asks for a
        // key frame and sends nothing until it comes.
        if (IsVideo(kind)) {
            const FrameChain::Verdict v = g->pacer.Admit(kind, size, keyFrame, temporalLayer, nowUs);
            if (v == FrameChain::Verdict::DropAskKeyFrame)
                m->askedForKeyFrame(g, kind);
            if (v != FrameChain::Verdict::Send)
                return false;
            if (keyFrame) {
                std::lock_guard<std::mutex> keys(m->keyMutex);
                m->keyAsked[kind].Answered();
            }
        }
        GstClock* clock = gst_element_get_clock(g->pipeline);
        if (!clock)
            return false;
        const GstClockTime running = gst_clock_get_time(clock) - gst_element_get_base_time(g->pipeline);
        gst_object_unref(clock);
        // The caller's spacing of frames, anchored to the pipeline's clock, and
        // anchored again when the two drift apart.
        if (track->anchorCallerUs < 0) {
            track->anchorCallerUs = timestampUs;
            track->anchorRunning = running;
        }
        pts = track->anchorRunning + GstClockTime((timestampUs - track->anchorCallerUs) * 1000);
        if (timestampUs < track->anchorCallerUs || GST_CLOCK_DIFF(pts, running) > 300 * GST_MSECOND
            || GST_CLOCK_DIFF(running, pts) > 300 * GST_MSECOND) {
            track->anchorCallerUs = timestampUs;
            track->anchorRunning = running;
            pts = running;
        }
        if (GST_CLOCK_TIME_IS_VALID(track->lastPts) && pts <= track->lastPts)
            pts = track->lastPts + GST_MSECOND;
        track->lastPts = pts;
        if (leaveUs > 0)
            track->NoteLeave(pts, leaveUs);
        src = GST_ELEMENT(gst_object_ref(track->appsrc));
    }
    GstBuffer* buf = gst_buffer_new_memdup(data, size);
    GST_BUFFER_PTS(buf) = pts;
    GST_BUFFER_DTS(buf) = pts;
    if (kind == StreamKind::Audio)
        GST_BUFFER_DURATION(buf) = 20 * GST_MSECOND;
    if (!keyFrame && IsVideo(kind))
        GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DELTA_UNIT);
    if (IsVideo(kind) && temporalLayer >= 0)
        MarkTemporalLayer(buf, keyFrame ? 0 : temporalLayer);
    const GstFlowReturn r = gst_app_src_push_buffer(GST_APP_SRC(src), buf);
    gst_object_unref(src);
    return r == GST_FLOW_OK;
}

bool PeerLink::PicturesBacklogged() const
{
    std::lock_guard<std::mutex> lock(m->genMutex);
    Gen* g = m->current;
    if (!g)
        return false;
    std::lock_guard<std::mutex> pacing(g->pacer.mutex);
    return g->pacer.pacer.Backlogged(NowUs());
}

void PeerLink::RequestKeyFrame(StreamKind kind)
{
    bool now;
    {
        std::lock_guard<std::mutex> lock(m->keyMutex);
        now = m->keyAsking[kind].Take(NowUs());
    }
    if (now) {
        Impl* self = m.get();
        m->post([self, kind] { self->sendKeyFrameRequest(kind); });
    }
}

void PeerLink::RequestKeyFrameOn(unsigned mline)
{
    bool now;
    {
        std::lock_guard<std::mutex> lock(m->keyMutex);
        now = m->keyAskingLine[mline].Take(NowUs());
    }
    if (now) {
        Impl* self = m.get();
        m->post([self, mline] { self->sendKeyFrameRequestOn(mline); });
    }
}

void PeerLink::ReportDecodedOn(unsigned mline, bool decoded)
{
    std::lock_guard<std::mutex> lock(m->statsMutex);
    m->linesReported.insert(mline);
    auto& c = m->lineCounters[mline];
    if (decoded)
        c.framesDecoded++;
    else
        c.framesDropped++;
}

void PeerLink::SetReceiveKinds(const std::vector<StreamKind>& kinds)
{
    std::lock_guard<std::mutex> lock(m->receiveMutex);
    m->config.receive = kinds;
}

void PeerLink::ReportDecoded(StreamKind kind, bool decoded)
{
    std::lock_guard<std::mutex> lock(m->statsMutex);
    auto& c = m->counters[kind];
    if (decoded)
        c.framesDecoded++;
    else
        c.framesDropped++;
}

void PeerLink::SetQosPreference(QosPreference preference)
{
    Impl* self = m.get();
    m->post([self, preference] { self->rate.SetPreference(preference); });
}

void PeerLink::SetVideoSource(const VideoStep& source)
{
    Impl* self = m.get();
    m->post([self, source] { self->rate.SetSource(source); });
}

LinkStats PeerLink::Stats() const
{
    std::lock_guard<std::mutex> lock(m->statsMutex);
    return m->stats;
}

LinkState PeerLink::State() const
{
    return m->getState();
}

int PeerLink::Reconnects() const
{
    return m->reconnects.load();
}

} // namespace kortc::webrtc
