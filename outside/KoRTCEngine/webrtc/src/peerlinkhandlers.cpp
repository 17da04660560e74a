// The scope of a generation's handlers: GStreamer's threads call them until
// the generation closes, and its end waits for the last one.

#include "peerlinkimpl.h"

namespace kortc::webrtc {

void Gen::connect(gpointer instance, const char* signal, GCallback handler)
{
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        ++liveHandlers;
    }
    if (g_signal_connect_data(instance, signal, handler, this, handlerGone, GConnectFlags(0)) == 0)
        handlerGone(this, nullptr); // not connected: GLib never lets go of it
}

void Gen::handlerGone(gpointer data, GClosure*)
{
    auto* g = static_cast<Gen*>(data);
    std::lock_guard<std::mutex> lock(g->handlerMutex);
    --g->liveHandlers;
    g->handlerCv.notify_all();
}

bool Gen::enter()
{
    std::lock_guard<std::mutex> lock(handlerMutex);
    if (closed)
        return false;
    ++running;
    return true;
}

void Gen::leave()
{
    std::lock_guard<std::mutex> lock(handlerMutex);
    --running;
    handlerCv.notify_all();
}

void Gen::disconnect()
{
    for (gpointer instance : {gpointer(webrtc), gpointer(rtpbin), gpointer(session), gpointer(internal), gpointer(agent)})
        if (instance)
            g_signal_handlers_disconnect_by_data(instance, this);
}

void Gen::close()
{
    std::unique_lock<std::mutex> lock(handlerMutex);
    closed = true;
    handlerCv.wait(lock, [this] { return running == 0 && liveHandlers == 0; });
}

Inside::Inside(Gen* g) : m_g(g), m_in(g->enter()) {}

Inside::~Inside()
{
    if (m_in)
        m_g->leave();
}

} // namespace kortc::webrtc
