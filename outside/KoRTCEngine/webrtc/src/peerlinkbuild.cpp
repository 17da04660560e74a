/*
 * Builds and tears down the connection's generations, each one a GStreamer pipeline around
 * webrtcbin, and holds the time, address, SDP and thread-priority helpers that work needs. build()
 * configures webrtcbin and its ICE agent, connects the signal handlers, adds one appsrc, payloader
 * and caps filter per sent stream, starts the pipeline and then publishes the generation as
 * `current` under genMutex. Frames from PushFrame enter at a track's appsrc and pass the pad
 * probes set here on their way into webrtcbin. rebuild() retires the current generation before it
 * builds the next. abandon() is for a generation that was never published, retire() for one that
 * was and whose memory must outlive late callbacks.
 */
#include "peerlinkimpl.h"

#include <opus/opus.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kortc::webrtc {

// The streaming threads that carry sound ask for a higher share of the
// processor (as the engine's sound thread does), once each; where that is
// not allowed they stay as they were.
namespace {
// One flag for each thread: RaiseSoundThread sets it and OnBusSync clears it, both on the thread
// concerned, so it needs no lock.
thread_local bool soundThreadRaised = false;

} // namespace

void RaiseSoundThread()
{
    if (soundThreadRaised)
        return;
    // Set before the attempt and whatever its result, so a thread that is refused the priority
    // does not repeat the system calls on later calls.
    soundThreadRaised = true;
    // On Linux a thread id given with PRIO_PROCESS changes that one thread, not the whole process.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), -11);
}

// A streaming thread goes back to GStreamer's pool when its task ends and
// may run a picture's task next: it leaves at the ordinary priority. The
// message is posted on the leaving thread itself.
GstBusSyncReply OnBusSync(GstBus*, GstMessage* message, gpointer)
{
    // A sync handler runs on the posting thread, so the flag read here is that thread's own.
    // Threads that were not raised skip the parsing.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_STATUS && soundThreadRaised) {
        GstStreamStatusType type;
        GstElement* owner = nullptr;
        gst_message_parse_stream_status(message, &type, &owner);
        if (type == GST_STREAM_STATUS_TYPE_LEAVE) {
            soundThreadRaised = false;
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 0);
        }
    }
    // Passing the message on keeps it in the bus queue, where tick() later pops errors and
    // warnings.
    return GST_BUS_PASS;
}


// Monotonic time with an arbitrary start: good for differences and deadlines, but not to be
// compared with the 1970-based values NtpToUnixUs returns.
int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An NTP timestamp (RFC 3550: seconds since 1900, 32.32 fixed point) in
// microseconds since 1970; 0 for one before 1970.
int64_t NtpToUnixUs(uint64_t ntp)
{
    constexpr uint64_t kEpochOffset = 2208988800ull;
    const uint64_t seconds = ntp >> 32;
    // The subtraction below is unsigned and would wrap to a huge time for earlier dates.
    if (seconds < kEpochOffset)
        return 0;
    const uint64_t fraction = ntp & 0xffffffffull;
    // The fraction counts 1/2^32 seconds; its product with a million stays below 2^52, so it
    // cannot overflow. For example, 2208988801 seconds with fraction 0x80000000 gives 1000000 +
    // 500000 = 1500000.
    return int64_t((seconds - kEpochOffset) * 1000000ull + ((fraction * 1000000ull) >> 32));
}

// Callers that arrive during the first initialisation wait for it to end, so the load begun in the
// background by Loaded() and the PeerLink constructor can overlap.
void EnsureGst()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// The number goes both to the payloader's "pt" and into SendCaps; the two must agree or the caps
// filter refuses the stream. The values lie in RTP's dynamic range, 96 to 127.
unsigned PayloadType(StreamKind kind)
{
    switch (kind) {
    case StreamKind::CameraBig: return 96;
    case StreamKind::CameraSmall: return 98;
    case StreamKind::Share: return 100;
    case StreamKind::Audio: return 111;
    }
    return 96;
}

namespace {
// Gives the address as digits without a name lookup, or an empty string on failure, which
// LocalAddressesTowards skips.
std::string NumericHost(const sockaddr* a, socklen_t len)
{
    char text[INET6_ADDRSTRLEN] = {};
    return getnameinfo(a, len, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0 ? text : "";
}

bool IsLoopback(const sockaddr* a)
{
    if (a->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr) >> 24) == 127;
    return a->sa_family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr);
}

} // namespace

// The ICE user fragment of a description: a new one means a new connection.
std::string IceUfrag(const std::string& sdp)
{
    return SdpLineValue(sdp, "a=ice-ufrag:");
}

// Returns the text between the first occurrence of the prefix and the line's end:
// "a=ice-ufrag:Ab3" followed by a line break gives "Ab3". Later media sections with the same
// attribute are not looked at, and an absent prefix gives an empty string.
std::string SdpLineValue(const std::string& sdp, const std::string& prefix)
{
    const auto at = sdp.find(prefix);
    if (at == std::string::npos)
        return {};
    const auto start = at + prefix.size();
    const auto end = sdp.find_first_of("\r\n", start);
    return sdp.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// webrtcbin answers without the offer's header extensions: the answer takes
// over the offer's transport-wide sequence number, which turns feedback on.
void KeepTransportFeedback(GstElement* webrtc, GstSDPMessage* answer)
{
    GstWebRTCSessionDescription* offer = nullptr;
    g_object_get(webrtc, "remote-description", &offer, nullptr);
    if (!offer)
        return;
    // Media sections are paired by index, as an SDP answer keeps the offer's order; the smaller
    // count keeps both lookups in range.
    const guint n = std::min(gst_sdp_message_medias_len(offer->sdp), gst_sdp_message_medias_len(answer));
    for (guint i = 0; i < n; ++i) {
        const GstSDPMedia* in = gst_sdp_message_get_media(offer->sdp, i);
        GstSDPMedia* out = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(answer, i));
        for (guint a = 0; a < gst_sdp_media_attributes_len(in); ++a) {
            const GstSDPAttribute* attr = gst_sdp_media_get_attribute(in, a);
            if (g_strcmp0(attr->key, "extmap") != 0 || !attr->value || !strstr(attr->value, kTwccUri))
                continue;
            bool present = false;
            // The whole value is compared, id included, so an extension already answered with the
            // same id is not added twice.
            for (guint b = 0; b < gst_sdp_media_attributes_len(out); ++b) {
                const GstSDPAttribute* have = gst_sdp_media_get_attribute(out, b);
                present = present || (g_strcmp0(have->key, "extmap") == 0 && g_strcmp0(have->value, attr->value) == 0);
            }
            if (!present)
                gst_sdp_media_add_attribute(out, "extmap", attr->value);
        }
    }
    // g_object_get handed out a copy of the description, which is this function's to free.
    gst_webrtc_session_description_free(offer);
}

// The local addresses the kernel sends from towards `host` (a connected UDP
// socket sends nothing; its bound name is the route's source). A forwarder
// on loopback offers the machine's own addresses, not loopback ones: then
// the machine's first address, which the agent also ranks first (it ranks
// by place among all the machine's addresses, loopback last, and aborts
// past 64).
std::vector<std::string> LocalAddressesTowards(const std::string& host)
{
    std::vector<std::string> out;
    bool loopback = false;
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // The port is there only because connect() needs one; no datagram is sent to it.
    if (getaddrinfo(host.c_str(), "9", &hints, &found) != 0)
        return out;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        sockaddr_storage local{};
        socklen_t len = sizeof local;
        // A family without a route fails here and adds nothing, so on a machine with IPv4 only, a
        // host's IPv6 addresses leave no entry.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
            const std::string text = NumericHost(reinterpret_cast<sockaddr*>(&local), len);
            // Several addresses of the host often share one route, and its source address is
            // listed once.
            if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end())
                out.push_back(text);
            loopback = loopback || IsLoopback(a->ai_addr);
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    ifaddrs* list = nullptr;
    if (loopback && getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            const sockaddr* a = i->ifa_addr;
            // Interfaces without an address are listed with a null pointer, which must be ruled
            // out before the family is read.
            if (!a || !(i->ifa_flags & IFF_UP) || IsLoopback(a))
                continue;
            const bool v4 = a->sa_family == AF_INET;
            // A link-local address needs its scope, which no candidate carries.
            const bool v6 = a->sa_family == AF_INET6
                && !IN6_IS_ADDR_LINKLOCAL(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr);
            const std::string text = v4 || v6 ? NumericHost(a, v4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6)) : "";
            if (!text.empty()) {
                // Replaces all that was gathered with this single address. If no interface
                // qualifies, the loopback addresses found above stay in the list.
                out.assign(1, text);
                break;
            }
        }
        freeifaddrs(list);
    }
    return out;
}

// ---- building a generation ----------------------------------------------------

namespace {

// The element comes back with a floating reference, which a bin takes over when it is added. A
// factory that fails is appended to `missing`, separated by commas.
GstElement* Make(const char* factory, std::string* missing)
{
    GstElement* e = gst_element_factory_make(factory, nullptr);
    if (!e && missing)
        *missing += std::string(missing->empty() ? "" : ", ") + factory;
    return e;
}

GstCaps* SendCaps(StreamKind kind, uint32_t ssrc)
{
    std::ostringstream s;
    // Opus is declared with two channels in RTP whatever is sent, so this does not conflict with
    // the one-channel caps build() puts on the appsrc.
    if (kind == StreamKind::Audio)
        s << "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,"
             "useinbandfec=(string)1,usedtx=(string)1,minptime=(string)10,";
    else
        s << "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,rtcp-fb-nack-pli=(boolean)true,"
             "rtcp-fb-ccm-fir=(boolean)true,";
    s << "payload=" << PayloadType(kind) << ",ssrc=(uint)" << ssrc << ",rtcp-fb-transport-cc=(boolean)true,extmap-1=(string)"
      << kTwccUri;
    // The caller owns the caps and must unref them.
    return gst_caps_from_string(s.str().c_str());
}

} // namespace

// On failure everything made here is released, `error` is filled if given, and `current` is left
// as it was. On success `gens` owns the generation.
bool PeerLink::Impl::build(std::string* error)
{
    auto gen = std::make_unique<Gen>();
    gen->owner = this;
    gen->id = nextGenId++;
    gen->startUs = NowUs();
    gen->madeOn = MachineAddresses();
    std::string missing;
    gen->pipeline = gst_pipeline_new(nullptr);
    gen->webrtc = Make("webrtcbin", &missing);
    if (!gen->webrtc) {
        // No handler is connected yet, so dropping the pipeline is enough and abandon() is not
        // needed.
        if (error)
            *error = "missing GStreamer elements: " + missing;
        gst_object_unref(gen->pipeline);
        return false;
    }
    Gen* g = gen.get();
    GstBus* bus = gst_element_get_bus(g->pipeline);
    gst_bus_set_sync_handler(bus, OnBusSync, nullptr, nullptr);
    gst_object_unref(bus);
    g_object_set(g->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", config.jitterLatencyMs,
                 nullptr);
    gst_bin_add(GST_BIN(g->pipeline), g->webrtc);

    GObject* ice = nullptr;
    g_object_get(g->webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        GObjectClass* klass = G_OBJECT_GET_CLASS(ice);
        // Properties are looked up before they are set, here and below, as GObject only warns
        // about an unknown one and which exist depends on the installed plugins.
        if (g_object_class_find_property(klass, "ice-tcp"))
            g_object_set(ice, "ice-tcp", gboolean(config.iceTcp), nullptr);
        // libnice asks the local router over UPnP to open ports unless told
        // not to: nothing the user allowed, and of no use through the SFU.
        if (g_object_class_find_property(klass, "agent")) {
            GObject* agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent) {
                if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
                    g_object_set(agent, "upnp", FALSE, nullptr);
                g->agent = agent; // kept: a lost path's checks run again on it
                g->connect(agent, "component-state-changed", G_CALLBACK(onComponentState));
            }
        }
        if (config.iceMaxPort && g_object_class_find_property(klass, "min-rtp-port"))
            g_object_set(ice, "min-rtp-port", guint(config.iceMinPort), "max-rtp-port", guint(config.iceMaxPort), nullptr);
        // Left to itself the agent takes every address of the machine, and
        // aborts the process past 64 of them.
        if (!config.farHost.empty()) {
            const auto addresses = LocalAddressesTowards(config.farHost);
            if (addresses.empty())
                log("no local address reaches " + config.farHost + ": ICE gathers on all");
            // Narrows the set taken from MachineAddresses() to the addresses offered to the agent;
            // with none found, the wider set stays.
            if (!addresses.empty())
                g->madeOn = std::set<std::string>(addresses.begin(), addresses.end());
            for (const std::string& address : addresses) {
                gboolean added = FALSE;
                g_signal_emit_by_name(ice, "add-local-ip-address", address.c_str(), &added);
                if (!added)
                    log("ICE refused the local address " + address);
            }
        }
        g_object_unref(ice);
    }

    g->rtpbin = gst_bin_get_by_name(GST_BIN(g->webrtc), "rtpbin");
    if (g->rtpbin) {
        g_object_set(g->rtpbin, "drop-on-latency", TRUE, "do-lost", TRUE, nullptr);
        g->connect(g->rtpbin, "new-jitterbuffer", G_CALLBACK(onNewJitterBuffer));
        g->connect(g->webrtc, "deep-element-added", G_CALLBACK(onDeepElementAdded));
    }
    // Connected before the pads are requested and the pipeline starts, so the transceivers made in
    // the loop below and the first state changes are reported too.
    g->connect(g->webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate));
    g->connect(g->webrtc, "pad-added", G_CALLBACK(onPadAdded));
    g->connect(g->webrtc, "on-new-transceiver", G_CALLBACK(onNewTransceiver));
    g->connect(g->webrtc, "notify::connection-state", G_CALLBACK(onStateNotify));
    g->connect(g->webrtc, "notify::ice-connection-state", G_CALLBACK(onIceStateNotify));

    if (config.role == Role::Offerer) {
        std::random_device rd;
        for (StreamKind kind : config.send) {
            auto track = std::make_unique<SendTrack>();
            track->kind = kind;
            // Clearing the top bit and setting the lowest keeps the SSRC odd and never zero: a
            // random 0x80000000 becomes 1.
            track->ssrc = (uint32_t(rd()) & 0x7fffffffu) | 1u;
            const bool audio = kind == StreamKind::Audio;
            GstElement* src = Make("appsrc", &missing);
            GstElement* pay = Make(audio ? "rtpopuspay" : "rtpvp8pay", &missing);
            GstElement* filter = Make("capsfilter", &missing);
            if (!src || !pay || !filter) {
                if (error)
                    *error = "missing GStreamer elements: " + missing;
                // These elements are in no bin yet and may still be floating: sinking turns the
                // floating reference into an owned one, and the unref then frees the element.
                for (GstElement* e : {src, pay, filter})
                    if (e)
                        gst_object_unref(gst_object_ref_sink(e));
                abandon(g);
                return false;
            }
            GstCaps* in = audio ? gst_caps_from_string("audio/x-opus,channel-mapping-family=0,channels=1,rate=48000")
                                : gst_caps_from_string("video/x-vp8");
            // PushFrame stamps the buffers itself, so appsrc must not, and a full queue must not
            // block its caller. The queue holds 4 MiB; where "leaky-type" exists, the oldest data
            // is dropped beyond that.
            g_object_set(src, "caps", in, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE, "block",
                         FALSE, "max-bytes", guint64(4u << 20), nullptr);
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(src), "leaky-type"))
                gst_util_set_object_arg(G_OBJECT(src), "leaky-type", "downstream");
            gst_caps_unref(in);
            // The SSRC and payload type must match the filter's caps made from the same values.
            g_object_set(pay, "pt", PayloadType(kind), "ssrc", track->ssrc, "mtu", 1200u, nullptr);
            if (audio)
                g_object_set(pay, "dtx", TRUE, nullptr);
            else
                gst_util_set_object_arg(G_OBJECT(pay), "picture-id-mode", "15-bit");
            GstCaps* caps = SendCaps(kind, track->ssrc);
            g_object_set(filter, "caps", caps, nullptr);
            gst_bin_add_many(GST_BIN(g->pipeline), src, pay, filter, nullptr);
            gst_element_link_many(src, pay, filter, nullptr);
            GstPad* sink = gst_element_request_pad_simple(g->webrtc, "sink_%u");
            GstPad* out = gst_element_get_static_pad(filter, "src");
            // The probes go on before the pad is linked, so no packet can reach webrtcbin without
            // passing one.
            if (!audio)
                gst_pad_add_probe(out, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                                  onPacedOut, g, nullptr);
            else
                gst_pad_add_probe(out, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                                  onSoundOut, g, nullptr);
            gst_pad_link(out, sink);
            gst_object_unref(out);
            GstWebRTCRTPTransceiver* trans = nullptr;
            g_object_get(sink, "transceiver", &trans, nullptr);
            if (trans) {
                // Set before the offer is made, which is written from the transceiver's direction
                // and codecs. Retransmission on request is for pictures only.
                g_object_set(trans, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "do-nack", gboolean(!audio),
                             "codec-preferences", caps, nullptr);
                gst_object_unref(trans);
            }
            gst_caps_unref(caps);
            gst_object_unref(sink);
            track->gen = g;
            GstPad* paySink = gst_element_get_static_pad(pay, "sink");
            // The probes hold the bare track pointer. It stays valid when the unique_ptr moves
            // into `tracks`, since the object itself does not move; its `gen` is set first because
            // a probe may use it.
            gst_pad_add_probe(paySink, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, onUpstreamEvent, track.get(), nullptr);
            if (!audio)
                gst_pad_add_probe(paySink, GST_PAD_PROBE_TYPE_BUFFER, onPictureLeaves, track.get(), nullptr);
            gst_object_unref(paySink);
            // A reference of the track's own, apart from the pipeline's; abandon() or the PeerLink
            // destructor gives it back.
            track->appsrc = GST_ELEMENT(gst_object_ref(src));
            g->sendsVideo = g->sendsVideo || !audio;
            g->tracks.push_back(std::move(track));
        }
    }

    if (gst_element_set_state(g->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (error)
            *error = "the connection's pipeline does not start";
        abandon(g);
        return false;
    }
    {
        // Published only once the pipeline has been started, so PushFrame cannot find a half-built
        // one. `g` stays usable after the move, as the object stays where it is.
        std::lock_guard<std::mutex> lock(genMutex);
        gens.push_back(std::move(gen));
        current = g;
    }
    // An answerer makes no offer; its generation waits for the far end's description.
    if (config.role == Role::Offerer)
        makeOffer(g);
    return true;
}

// A generation that never came into use: its handlers go before it does.
void PeerLink::Impl::abandon(Gen* g)
{
    // Handlers are marked dead and disconnected before the pipeline stops, because the caller's
    // unique_ptr destroys the generation right after this returns. It was never in `gens`, so the
    // destructor does not release these references again.
    g->dead.store(true);
    g->pacer.Stop();
    g->disconnect();
    g->close();
    gst_element_set_state(g->pipeline, GST_STATE_NULL);
    for (auto& t : g->tracks)
        gst_object_unref(t->appsrc);
    if (g->rtpbin)
        gst_object_unref(g->rtpbin);
    gst_object_unref(g->pipeline);
}

// Takes a generation out of use but leaves it in `gens` with its references and handlers: threads
// that outlive the stop can still reach it and find `dead` set. The PeerLink destructor releases
// it. Null is allowed, as rebuild() may find no current generation.
void PeerLink::Impl::retire(Gen* g)
{
    if (!g)
        return;
    g->dead.store(true);
    g->pacer.Stop();
    {
        std::lock_guard<std::mutex> lock(genMutex);
        if (current == g)
            current = nullptr;
    }
    // Done after the lock is given back: stopping waits for streaming threads, and one waiting for
    // genMutex would otherwise hang both.
    gst_element_set_state(g->pipeline, GST_STATE_NULL);
}

void PeerLink::Impl::rebuild()
{
    Gen* old;
    {
        std::lock_guard<std::mutex> lock(genMutex);
        old = current;
    }
    // The old pipeline is stopped before the new one is made, so the two never send together.
    // Until build() publishes its generation `current` is null, and PushFrame returns false.
    retire(old);
    std::string error;
    if (!build(&error) && cb.log)
        cb.log("new connection failed: " + error);
}

} // namespace kortc::webrtc
