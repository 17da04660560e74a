/*
 * Runs one end of a WebRTC call on a GStreamer pipeline built around webrtcbin, and reports
 * progress through the handlers given at construction. A publisher's negotiation begins once
 * start() sets the pipeline playing: an offer is created, set locally and handed out, and the
 * reply comes back through setRemoteAnswer. A subscriber waits for setRemoteOffer, answers it, and
 * builds a decoder for each source pad that webrtcbin then adds. Probes before the sinks do the
 * counting on GStreamer's streaming threads, so the counters are atomic and the list of streams
 * has a mutex.
 */
#include "gstpeer.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <KoRTCWebRtc/peerlink.h>

#include <cstring>
#include <mutex>
#include <string>

namespace kortctest {

namespace {
// The caps ahead of each "w." tell webrtcbin what it will offer, so their payload numbers must
// match the pt of the payloader before them. A key frame at least every 15 frames at 15 frames a
// second means a late receiver can start decoding within about a second.
constexpr const char* kPublisher =
    "webrtcbin name=w bundle-policy=max-bundle "
    "videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=15/1 ! "
    "vp8enc deadline=1 keyframe-max-dist=15 ! rtpvp8pay pt=96 ! "
    "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000 ! w. "
    "audiotestsrc is-live=true wave=sine ! audioconvert ! audioresample ! opusenc ! rtpopuspay pt=111 ! "
    "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000 ! w.";
// No media is named here: the sections come from the remote offer.
constexpr const char* kSubscriber = "webrtcbin name=w bundle-policy=max-bundle";

// Returns null when the text does not parse. Otherwise the caller owns the description and must
// free it.
GstWebRTCSessionDescription* Description(GstWebRTCSDPType type, const std::string& text)
{
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new(&sdp);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.data()), guint(text.size()), sdp) != GST_SDP_OK) {
        gst_sdp_message_free(sdp);
        return nullptr;
    }
    // The description takes over the message, so only the failure path above frees it.
    return gst_webrtc_session_description_new(type, sdp);
}

std::string Text(GstWebRTCSessionDescription* d)
{
    gchar* t = gst_sdp_message_as_text(d->sdp);
    std::string out = t ? t : "";
    g_free(t);
    return out;
}

// Runs once per buffer. Behind a decoder that is one decoded piece of sound, and OK lets it pass
// on to the sink.
GstPadProbeReturn Count(GstPad*, GstPadProbeInfo*, gpointer counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn CountStream(GstPad*, GstPadProbeInfo*, gpointer data)
{
    auto* stream = static_cast<GstPeer::Stream*>(data);
    // Both counts rise together: pictures of 12 and 7 on two streams make a total of 19.
    stream->pictures.fetch_add(1);
    stream->total->fetch_add(1);
    return GST_PAD_PROBE_OK;
}

// Travels as the raw user data of a promise. It is made with new when a negotiation step starts,
// and OnCreated deletes it on both its success and failure paths. The offer flag picks the reply
// field to read and the error text.
struct Call {
    GstPeer* peer;
    GstElement* webrtc;
    std::function<void(const std::string&)> done;
    std::function<void(const std::string&)> failed;
    bool offer;
};

// A created offer or answer becomes the local description and goes out.
void OnCreated(GstPromise* promise, gpointer data)
{
    Call* call = static_cast<Call*>(data);
    const GstStructure* reply = gst_promise_get_reply(promise);
    GstWebRTCSessionDescription* d = nullptr;
    // The structure belongs to the promise, but this call copies the description out, so it
    // outlives the unref below.
    if (reply)
        gst_structure_get(reply, call->offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr);
    gst_promise_unref(promise);
    if (!d) {
        if (call->failed)
            call->failed(call->offer ? "no offer made" : "no answer made");
        delete call;
        return;
    }
    // No promise is passed, so the text goes to the handler without waiting for the outcome of
    // this step.
    g_signal_emit_by_name(call->webrtc, "set-local-description", d, nullptr);
    const std::string text = Text(d);
    gst_webrtc_session_description_free(d);
    if (call->done)
        call->done(text);
    delete call;
}

// The remote offer is in: the answer is made.
void OnRemoteOfferSet(GstPromise* promise, gpointer data)
{
    Call* call = static_cast<Call*>(data);
    gst_promise_unref(promise);
    // The answer depends on the remote offer, so it is requested only from this callback. The same
    // Call moves on to the next promise and must not be deleted here.
    GstPromise* next = gst_promise_new_with_change_func(OnCreated, call, nullptr);
    g_signal_emit_by_name(call->webrtc, "create-answer", nullptr, next);
}
} // namespace

GstPeer::GstPeer(Role role, Handlers handlers) : m_role(role), m_handlers(std::move(handlers))
{
    static std::once_flag once;
    // GStreamer is initialised once per process, however many peers the tests make.
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
    GError* error = nullptr;
    m_pipeline = gst_parse_launch(role == Role::Publisher ? kPublisher : kSubscriber, &error);
    // The parser can report an error and still return a pipeline, so the error and the null
    // pointer are checked separately. With no pipeline, start() returns false.
    if (error) {
        if (m_handlers.failed)
            m_handlers.failed(error->message);
        g_error_free(error);
    }
    if (!m_pipeline)
        return;
    // The subscriber's description takes this path. The lookup by name below needs a bin, and the
    // element has to run inside a pipeline.
    if (!GST_IS_PIPELINE(m_pipeline)) {
        // A description of one element gives that element alone.
        GstElement* pipeline = gst_pipeline_new(nullptr);
        gst_bin_add(GST_BIN(pipeline), m_pipeline);
        m_pipeline = pipeline;
    }
    // This lookup returns a reference, which the destructor gives back.
    m_webrtc = gst_bin_get_by_name(GST_BIN(m_pipeline), "w");
    // The tests' Janus is on loopback. As the engine's links do, the ICE
    // agent gathers only on the address that reaches it: left to itself it
    // takes every address of the machine, and aborts past 64 of them (which
    // the namespace tests running beside make).
    GObject* ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        for (const std::string& address : kortc::webrtc::LocalAddressesTowards("127.0.0.1")) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.c_str(), &added);
        }
        g_object_unref(ice);
    }
    // Only the publisher makes offers; only the subscriber handles incoming media. The callbacks
    // get a bare this, so the peer must stay at its address while the pipeline runs.
    if (role == Role::Publisher)
        g_signal_connect(m_webrtc, "on-negotiation-needed", G_CALLBACK(OnNegotiationNeeded), this);
    else
        g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(OnPadAdded), this);
    g_signal_connect(m_webrtc, "on-ice-candidate", G_CALLBACK(OnIceCandidate), this);
    g_signal_connect(m_webrtc, "notify::ice-gathering-state", G_CALLBACK(OnGatheringState), this);
}

GstPeer::~GstPeer()
{
    if (m_pipeline) {
        // Going to NULL stops the streaming threads first, because the probes write to counters
        // that are destroyed with this object.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_webrtc);
        gst_object_unref(m_pipeline);
    }
}

bool GstPeer::start()
{
    // A live pipeline may report an asynchronous change or no preroll, and both count as started.
    // True does not mean that media flows yet.
    return m_pipeline && gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void GstPeer::OnNegotiationNeeded(GstElement* webrtc, void* data)
{
    GstPeer* self = static_cast<GstPeer*>(data);
    GstPromise* p = gst_promise_new_with_change_func(
        OnCreated, new Call{self, webrtc, self->m_handlers.offer, self->m_handlers.failed, true}, nullptr);
    g_signal_emit_by_name(webrtc, "create-offer", nullptr, p);
}

void GstPeer::OnIceCandidate(GstElement*, unsigned mline, char* candidate, void* data)
{
    GstPeer* self = static_cast<GstPeer*>(data);
    // An empty candidate only marks the end of gathering, which the gathered handler reports
    // instead.
    if (self->m_handlers.candidate && candidate && *candidate)
        self->m_handlers.candidate(int(mline), candidate);
}

void GstPeer::OnGatheringState(GstElement* webrtc, void*, void* data)
{
    GstPeer* self = static_cast<GstPeer*>(data);
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    // The notification carries no value, so the state is read back; of its changes only COMPLETE
    // is passed on.
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE && self->m_handlers.gathered)
        self->m_handlers.gathered();
}

void GstPeer::OnPadAdded(GstElement*, GstPad* pad, void* data)
{
    GstPeer* self = static_cast<GstPeer*>(data);
    // Sink pads carry media being sent; only source pads bring received media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    // Current caps are missing until a caps event has reached the pad; the query then gives what
    // the pad can produce.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const gchar* media = gst_structure_get_string(s, "media");
    // The media string lives inside the caps, so it is compared before they are released.
    const bool video = media && std::strcmp(media, "video") == 0;
    gst_caps_unref(caps);
    GError* error = nullptr;
    // TRUE gives the bin a ghost pad for the depayloader's open input, which is fetched as "sink"
    // below. Anything not marked as video takes the Opus branch.
    GstElement* bin = gst_parse_bin_from_description(
        video ? "rtpvp8depay ! vp8dec ! fakesink name=sink sync=false"
              : "rtpopusdepay ! opusdec ! fakesink name=sink sync=false",
        TRUE, &error);
    if (!bin) {
        if (error)
            g_error_free(error);
        return;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    if (video) {
        Stream* stream = nullptr;
        {
            // The probe keeps a raw pointer to the Stream. Holding each one by unique_ptr keeps
            // that pointer valid when the vector grows.
            std::lock_guard<std::mutex> lock(self->m_streamsMutex);
            self->m_streams.push_back(std::make_unique<Stream>());
            stream = self->m_streams.back().get();
            stream->total = &self->m_video;
        }
        gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, CountStream, stream, nullptr);
    } else {
        gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, Count, &self->m_audio, nullptr);
    }
    gst_object_unref(sinkPad);
    gst_object_unref(sink);
    // The order matters: the bin joins the pipeline and takes its state before the link, since an
    // element still in NULL would refuse the first buffers. The probe is already in place, so
    // those are counted too.
    gst_bin_add(GST_BIN(self->m_pipeline), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad* in = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, in);
    gst_object_unref(in);
}

std::vector<int> GstPeer::picturesByStream() const
{
    // The lock guards the vector against a pad arriving meanwhile; the counts themselves are
    // atomic.
    std::lock_guard<std::mutex> lock(m_streamsMutex);
    std::vector<int> out;
    for (const auto& s : m_streams)
        out.push_back(s->pictures.load());
    return out;
}

void GstPeer::setRemoteAnswer(const std::string& sdp)
{
    GstWebRTCSessionDescription* d = Description(GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    if (!d) {
        if (m_handlers.failed)
            m_handlers.failed("the answer is no SDP");
        return;
    }
    g_signal_emit_by_name(m_webrtc, "set-remote-description", d, nullptr);
    gst_webrtc_session_description_free(d);
}

void GstPeer::setRemoteOffer(const std::string& sdp)
{
    GstWebRTCSessionDescription* d = Description(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
    if (!d) {
        if (m_handlers.failed)
            m_handlers.failed("the offer is no SDP");
        return;
    }
    // The false flag makes OnCreated read "answer" from the reply, at the end of the chain that
    // OnRemoteOfferSet continues.
    GstPromise* p = gst_promise_new_with_change_func(
        OnRemoteOfferSet, new Call{this, m_webrtc, m_handlers.answer, m_handlers.failed, false}, nullptr);
    g_signal_emit_by_name(m_webrtc, "set-remote-description", d, p);
    gst_webrtc_session_description_free(d);
}

void GstPeer::addRemoteCandidate(int mline, const std::string& candidate)
{
    // The index is that of the media section, as the candidate handler hands it out on the other
    // side.
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(mline), candidate.c_str());
}

} // namespace kortctest
