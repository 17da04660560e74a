// The negotiation: offers, answers and candidates, and the connection's
// states as webrtcbin tells them.

#include "peerlinkimpl.h"

namespace kortc::webrtc {

// Carries one connection's SDP negotiation with webrtcbin and reports its progress. A remote
// description enters through applyRemote, which reuses, replaces or builds the connection's Gen.
// Once webrtcbin has taken the description, held candidates are flushed and an Answerer asks for
// an answer. Offers and answers both end in takeLocalDescription, which hands the text to the
// owner and then sets it locally. The webrtcbin callbacks get a Gen as their data, enter through
// an Inside guard, and pass results on with post; posted work tests dead again, because the Gen
// may be retired before it runs.
void PeerLink::Impl::takeLocalDescription(GstPromise* p, Gen* g, const char* type)
{
    const Inside inside(g);
    if (!inside) {
        // The promise is this callback's to release, also when it may not go on.
        gst_promise_unref(p);
        return;
    }
    const std::string kind(type);
    const GstStructure* reply = gst_promise_get_reply(p);
    GstWebRTCSessionDescription* desc = nullptr;
    // The type doubles as the reply's field name. A reply without that field, such as one holding
    // an error, leaves desc null.
    if (reply && gst_structure_has_field(reply, type))
        gst_structure_get(reply, type, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
    // The description read out is a copy, so it outlives the promise and its reply.
    gst_promise_unref(p);
    if (!desc || g->dead.load()) {
        if (desc)
            gst_webrtc_session_description_free(desc);
        else
            g->owner->log("no " + kind + " made");
        return;
    }
    // Done before the text is made, so the far end gets the same answer that is set locally.
    if (kind == "answer")
        KeepTransportFeedback(g->webrtc, desc->sdp);
    gchar* text = gst_sdp_message_as_text(desc->sdp);
    std::string sdp(text);
    g_free(text);
    Impl* self = g->owner;
    // Handed out before any candidate can be (they follow the local description).
    self->post([self, g, kind, sdp] {
        if (!g->dead.load() && self->cb.localDescription)
            self->cb.localDescription(kind, sdp);
    });
    g_signal_emit_by_name(g->webrtc, "set-local-description", desc, nullptr);
    gst_webrtc_session_description_free(desc);
}

void PeerLink::Impl::makeOffer(Gen* g)
{
    GstPromise* promise = gst_promise_new_with_change_func(
        [](GstPromise* p, gpointer data) { takeLocalDescription(p, static_cast<Gen*>(data), "offer"); },
        g, nullptr);
    g_signal_emit_by_name(g->webrtc, "create-offer", nullptr, promise);
}

// Takes an offer when this end is the Answerer and an answer otherwise; a type other than "offer"
// counts as an answer.
void PeerLink::Impl::applyRemote(const std::string& type, const std::string& sdp)
{
    const bool isOffer = type == "offer";
    if (isOffer != (config.role == Role::Answerer)) {
        if (cb.log)
            cb.log("ignored a remote " + type + " for this role");
        return;
    }
    GstSDPMessage* msg = nullptr;
    if (gst_sdp_message_new_from_text(sdp.c_str(), &msg) != GST_SDP_OK || !msg) {
        if (cb.log)
            cb.log("remote description does not parse");
        return;
    }
    const std::string ufrag = IceUfrag(sdp);
    Gen* g;
    {
        std::lock_guard<std::mutex> lock(genMutex);
        g = current;
    }
    // The ICE ufrag tells a renegotiation from a new connection. An offer with ufrag "abc" after
    // one with "abc" goes to the same Gen; one with "xyz" retires it. A Gen that has had no remote
    // description yet is kept, and an answer never retires one.
    if (isOffer && g && g->remoteSet && ufrag != g->remoteUfrag) {
        // The far end starts a new connection: so does this end.
        retire(g);
        g = nullptr;
    }
    if (!g) {
        std::string error;
        if (!build(&error)) {
            if (cb.log)
                cb.log("connection not built: " + error);
            // Until a session description takes msg over, it must be freed here.
            gst_sdp_message_free(msg);
            return;
        }
        std::lock_guard<std::mutex> lock(genMutex);
        g = current;
    }
    g->remoteSet = true;
    g->remoteUfrag = ufrag;
    g->remotePwd = SdpLineValue(sdp, "a=ice-pwd:");
    // From here desc owns msg, and freeing desc at the end frees both.
    GstWebRTCSessionDescription* desc =
        gst_webrtc_session_description_new(isOffer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, msg);
    GstPromise* promise = gst_promise_new_with_change_func(
        [](GstPromise* p, gpointer data) {
            auto* g = static_cast<Gen*>(data);
            gst_promise_unref(p);
            const Inside inside(g);
            if (!inside || g->dead.load())
                return;
            Impl* self = g->owner;
            // Candidates can be added only once the remote description is in place, so the flush
            // starts from its promise.
            self->post([self, g] { self->flushCandidates(g); });
            if (self->config.role != Role::Answerer)
                return;
            // Sound goes without retransmission: its FEC covers a loss sooner.
            GArray* list = nullptr;
            g_signal_emit_by_name(g->webrtc, "get-transceivers", &list);
            const GstWebRTCSessionDescription* remote = nullptr;
            GstWebRTCSessionDescription* remoteOwned = nullptr;
            g_object_get(g->webrtc, "remote-description", &remoteOwned, nullptr);
            remote = remoteOwned;
            for (guint i = 0; list && i < list->len; ++i) {
                auto* t = g_array_index(list, GstWebRTCRTPTransceiver*, i);
                GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
                // Stays out of range if the transceiver has no media line, so the bounds test
                // below skips it.
                guint mline = G_MAXUINT;
                g_object_get(t, "kind", &kind, "mlineindex", &mline, nullptr);
                // Overrides the TRUE that onNewTransceiver set before the kind was looked at. It
                // must come before create-answer to show in the answer.
                g_object_set(t, "do-nack", gboolean(kind != GST_WEBRTC_KIND_AUDIO), nullptr);
                // The offer's own formats with their header extensions, so the
                // answer keeps transport-wide feedback on.
                if (remote && mline < gst_sdp_message_medias_len(remote->sdp)) {
                    const GstSDPMedia* media = gst_sdp_message_get_media(remote->sdp, mline);
                    GstCaps* prefs = gst_caps_new_empty();
                    for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
                        const int pt = std::atoi(gst_sdp_media_get_format(media, f));
                        GstCaps* c = gst_sdp_media_get_caps_from_media(media, pt);
                        // A format that yields no caps is left out of the preferences, and the
                        // rest still count.
                        if (!c)
                            continue;
                        // Borrowed from c: valid only while c is, and edits to it change c.
                        GstStructure* s = gst_caps_get_structure(c, 0);
                        const char* enc = gst_structure_get_string(s, "encoding-name");
                        // Retransmission is webrtcbin's to add.
                        if (enc && g_ascii_strcasecmp(enc, "RTX") == 0) {
                            gst_caps_unref(c);
                            continue;
                        }
                        gst_sdp_media_attributes_to_caps(media, c);
                        // The media line's other attributes are the far end's own (its ICE
                        // credentials, fingerprint, ssrcs): in a renegotiation's answer they
                        // would stand beside ours, and the SFU took its own credentials there
                        // for an ICE restart that never completes.
                        gst_structure_filter_and_map_in_place(
                            s, [](GQuark field, GValue*, gpointer) -> gboolean {
                                // TRUE keeps a field. The media line's plain attributes were
                                // copied in with an "a-" prefix, so "a-ice-ufrag" goes while
                                // "extmap-3" stays.
                                return !g_str_has_prefix(g_quark_to_string(field), "a-");
                            },
                            nullptr);
                        // Caps read from SDP carry another name, and codec preferences have to be
                        // RTP caps.
                        gst_structure_set_name(s, "application/x-rtp");
                        // The append takes c over, so only the skipped RTX caps are unreferenced
                        // by hand.
                        gst_caps_append(prefs, c);
                    }
                    // With no usable format the transceiver keeps the preferences it had.
                    if (!gst_caps_is_empty(prefs))
                        g_object_set(t, "codec-preferences", prefs, nullptr);
                    gst_caps_unref(prefs);
                }
            }
            if (remoteOwned)
                gst_webrtc_session_description_free(remoteOwned);
            if (list)
                g_array_unref(list);
            // Asked for last, since the answer is made from the transceiver settings above.
            GstPromise* answer = gst_promise_new_with_change_func(
                [](GstPromise* p, gpointer data) {
                    takeLocalDescription(p, static_cast<Gen*>(data), "answer");
                },
                g, nullptr);
            g_signal_emit_by_name(g->webrtc, "create-answer", nullptr, answer);
        },
        g, nullptr);
    g_signal_emit_by_name(g->webrtc, "set-remote-description", desc, promise);
    gst_webrtc_session_description_free(desc);
}

void PeerLink::Impl::flushCandidates(Gen* g)
{
    if (g->dead.load())
        return;
    for (const auto& [mline, cand] : g->pendingCandidates)
        g_signal_emit_by_name(g->webrtc, "add-ice-candidate", mline, cand.c_str());
    // Emptied so that the flush after a later remote description does not add them again.
    g->pendingCandidates.clear();
}

void PeerLink::Impl::onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    if (g->dead.load() || !candidate)
        return;
    Impl* self = g->owner;
    // The string belongs to the signal's emission, so the posted work needs its own copy.
    std::string text(candidate);
    self->post([self, g, mline, text] {
        if (!g->dead.load() && self->cb.localCandidate)
            self->cb.localCandidate(mline, text);
    });
}

namespace {
const char* PcStateName(GstWebRTCPeerConnectionState s)
{
    switch (s) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return "new";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return "connecting";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return "connected";
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return "disconnected";
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return "failed";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return "closed";
    }
    // Reached only by a value outside the listed states.
    return "?";
}

const char* IceStateName(GstWebRTCICEConnectionState s)
{
    switch (s) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_NEW: return "new";
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: return "checking";
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED: return "connected";
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: return "completed";
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED: return "failed";
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED: return "disconnected";
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: return "closed";
    }
    return "?";
}
} // namespace

// Turns retransmission on for an Answerer's transceiver as soon as it exists; applyRemote later
// turns it off for sound.
void PeerLink::Impl::onNewTransceiver(GstElement*, GstWebRTCRTPTransceiver* trans, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    if (g->owner->config.role == Role::Answerer)
        g_object_set(trans, "do-nack", TRUE, nullptr);
}

void PeerLink::Impl::onStateNotify(GObject* webrtc, GParamSpec*, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    GstWebRTCPeerConnectionState s = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &s, nullptr);
    if (s == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) {
        int64_t none = -1;
        // Succeeds only while the field is still -1, so a reconnect keeps the time of the first
        // connection.
        g->connectedAtUs.compare_exchange_strong(none, NowUs());
    }
    // The exchange returns the state before, so a repeated notification logs nothing. With startUs
    // at 2000000 and the clock at 2350000, the log says 350 ms.
    if (g->pcState.exchange(int(s)) != int(s))
        g->owner->log("connection " + std::string(PcStateName(s)) + " " + std::to_string((NowUs() - g->startUs) / 1000)
                      + " ms after it was made");
}

void PeerLink::Impl::onIceStateNotify(GObject* webrtc, GParamSpec*, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    GstWebRTCICEConnectionState s = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &s, nullptr);
    // Kept apart from pcState, so ICE and the whole connection each log their own changes.
    if (g->iceState.exchange(int(s)) != int(s))
        g->owner->log("ICE " + std::string(IceStateName(s)) + " " + std::to_string((NowUs() - g->startUs) / 1000)
                      + " ms after the connection was made");
}

} // namespace kortc::webrtc
