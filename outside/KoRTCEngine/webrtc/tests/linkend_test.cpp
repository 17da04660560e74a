// A link's end against GStreamer's threads: a handler of the link that one of
// them is running when the link ends finishes before the state it uses goes,
// and the link's objects that outlive it (a thread of GStreamer's may hold one
// a while) call nothing of it afterwards.

#include "KoRTCWebRtc/peerlink.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kortc::webrtc;
using namespace std::chrono_literals;

namespace {

// Keeps a reference on every connection element a bin takes in while it
// lives, as any of GStreamer's own threads may.
class HeldConnections {
public:
    HeldConnections()
    {
        gst_init(nullptr, nullptr);
        m_signal = g_signal_lookup("element-added", GST_TYPE_BIN);
        m_hook = g_signal_add_emission_hook(m_signal, 0, onAdded, this, nullptr);
    }
    ~HeldConnections()
    {
        g_signal_remove_emission_hook(m_signal, m_hook);
        for (GstElement* e : m_held)
            gst_object_unref(e);
    }
    GstElement* first()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held.empty() ? nullptr : m_held.front();
    }

private:
    static gboolean onAdded(GSignalInvocationHint*, guint n, const GValue* values, gpointer data)
    {
        auto* self = static_cast<HeldConnections*>(data);
        if (n < 2)
            return TRUE;
        auto* element = static_cast<GstElement*>(g_value_get_object(&values[1]));
        if (element && g_strcmp0(G_OBJECT_TYPE_NAME(element), "GstWebRTCBin") == 0) {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_held.push_back(GST_ELEMENT(gst_object_ref(element)));
        }
        return TRUE;
    }

    guint m_signal = 0;
    gulong m_hook = 0;
    std::mutex m_mutex;
    std::vector<GstElement*> m_held;
};

// Handlers still connected to any signal of `object`.
std::vector<std::string> HandlersLeft(gpointer object)
{
    std::vector<std::string> left;
    for (GType type = G_OBJECT_TYPE(object); type; type = g_type_parent(type)) {
        guint n = 0;
        guint* ids = g_signal_list_ids(type, &n);
        for (guint i = 0; i < n; ++i)
            if (g_signal_has_handler_pending(object, ids[i], 0, FALSE))
                left.push_back(std::string(g_type_name(type)) + "::" + g_signal_name(ids[i]));
        g_free(ids);
    }
    return left;
}

class LinkEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto missing = PeerLink::MissingElements();
        if (!missing.empty())
            GTEST_SKIP() << "GStreamer lacks " << missing.front() << " (scripts/install-deps.sh installs it)";
        PeerLinkConfig config;
        config.role = Role::Offerer;
        config.send = {StreamKind::Audio};
        config.farHost = "127.0.0.1";
        PeerLinkCallbacks callbacks;
        callbacks.log = [this](const std::string& text) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.push_back(text);
        };
        m_link = std::make_unique<PeerLink>(config, callbacks);
        std::string error;
        ASSERT_TRUE(m_link->Start(&error)) << error;
        m_webrtc = m_held.first();
        ASSERT_NE(m_webrtc, nullptr) << "the link made no connection element";
    }

    HeldConnections m_held;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
    std::unique_ptr<PeerLink> m_link;
    GstElement* m_webrtc = nullptr;
};

// A pad whose caps query holds the thread that asks until it is let go.
struct HeldQuery {
    std::mutex mutex;
    std::condition_variable cv;
    bool inside = false, released = false;

    static gboolean onQuery(GstPad* pad, GstObject*, GstQuery* query)
    {
        if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS)
            return FALSE;
        auto* self = static_cast<HeldQuery*>(gst_pad_get_element_private(pad));
        {
            std::unique_lock<std::mutex> lock(self->mutex);
            self->inside = true;
            self->cv.notify_all();
            self->cv.wait_for(lock, 60s, [self] { return self->released; });
        }
        // A codec the link does not take: it only logs the stream.
        GstCaps* caps = gst_caps_from_string("application/x-rtp,media=video,encoding-name=H264");
        gst_query_set_caps_result(query, caps);
        gst_caps_unref(caps);
        return TRUE;
    }
};

TEST_F(LinkEnd, AHandlerRunningWhenTheLinkEndsFinishesBeforeTheLinksStateGoes)
{
    HeldQuery held;
    GstPad* pad = gst_pad_new("src", GST_PAD_SRC);
    gst_pad_set_element_private(pad, &held);
    gst_pad_set_query_function(pad, HeldQuery::onQuery);
    // A thread of GStreamer's announcing a stream: the link's handler asks the
    // pad for its caps, and stays there.
    std::thread streaming([&] { g_signal_emit_by_name(m_webrtc, "pad-added", pad); });
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        ASSERT_TRUE(held.cv.wait_for(lock, 20s, [&] { return held.inside; })) << "the link's handler never ran";
    }

    std::atomic<bool> ended{false};
    std::thread ender([&] {
        m_link.reset();
        ended = true;
    });
    // The end has begun once the link's handlers are off the element (or,
    // without that, once it is over).
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!ended && !HandlersLeft(m_webrtc).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    const bool endedWhileRunning = ended;
    const std::vector<std::string> left = HandlersLeft(m_webrtc);
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.released = true;
        held.cv.notify_all();
    }
    streaming.join();
    ender.join();
    EXPECT_FALSE(endedWhileRunning) << "the link ended while its handler was still running";
    EXPECT_TRUE(left.empty()) << "handler left: " << left.front();
    EXPECT_TRUE(ended);
    gst_object_unref(pad);
}

TEST_F(LinkEnd, AConnectionThatOutlivesTheLinkKeepsNoHandlerOfIt)
{
    EXPECT_FALSE(HandlersLeft(m_webrtc).empty()) << "the link listens to its connection";
    m_link.reset();
    // Held here, the connection outlives the link: a signal of its own now
    // would reach handlers whose state is gone.
    const auto left = HandlersLeft(m_webrtc);
    std::string names;
    for (const auto& name : left)
        names += " " + name;
    EXPECT_TRUE(left.empty()) << "left:" << names;
}

} // namespace
