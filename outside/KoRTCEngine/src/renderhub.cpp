/*
 * Hands each stream's newest picture to its callback on a worker thread kept in a Slot. Attach
 * creates the slot and starts Run, Offer copies a picture in and wakes it, and Run takes the
 * picture out and calls the callback with no lock held. Detached slots move from m_slots to
 * m_ended, since their thread may still be busy, and are joined by a later Attach or by Stop. m_mu
 * guards the maps and each slot's `mu` its picture and flags; where both are held, m_mu is taken
 * first.
 */
#include "renderhub.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace kortc {

// `key` is set before the thread starts and stays fixed, which is why Run can read it without
// `mu`.
struct RenderHub::Slot {
    Key key;
    std::mutex mu;
    std::condition_variable cv;
    IKoCloudRTCVideoRenderCallback* callback = nullptr;
    bool pending = false; // a picture waits in `data`
    bool calling = false; // the callback runs now
    bool ending = false, finished = false;
    std::string user;
    TagKoCloudRTCStreamType stream = KoStream_Main;
    KoCloudRTCVideoFrame frame{};
    std::vector<char> data;
    uint64_t dropped = 0;
    std::thread thread;
    std::thread::id worker;
};

RenderHub::RenderHub(std::function<void(const std::string&)> log, Drawn drawn)
    : m_log(std::move(log)), m_drawn(std::move(drawn))
{
}

RenderHub::~RenderHub() { Stop(); }

// Works on its own copies of `log` and `drawn` and on a shared slot, touching no hub member, so a
// detached worker can outlive the hub.
void RenderHub::Run(std::shared_ptr<Slot> s, std::function<void(const std::string&)> log, Drawn drawn)
{
    pthread_setname_np(pthread_self(), "kortc-render");
    std::vector<char> drawing; // the picture being drawn; swapped with the slot's
    std::string user;
    std::unique_lock<std::mutex> lock(s->mu);
    for (;;) {
        s->cv.wait(lock, [&] { return s->ending || s->pending; });
        if (s->ending)
            break;
        // The swap leaves the slot an empty buffer, so Offer can fill in the next picture while
        // this one is drawn unlocked.
        drawing.swap(s->data);
        KoCloudRTCVideoFrame frame = s->frame;
        frame.data = drawing.data();
        const KoCloudRTCVideoFrame given = frame; // the callback may write into its copy
        user = s->user;
        const TagKoCloudRTCStreamType stream = s->stream;
        IKoCloudRTCVideoRenderCallback* callback = s->callback;
        s->pending = false;
        s->calling = true;
        lock.unlock();
        // The user's code: whatever it throws ends here, not in the engine.
        std::string failure;
        try {
            callback->OnRenderVideoFrame(user.c_str(), stream, &frame);
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "an exception";
        }
        if (!failure.empty() && log)
            log("render callback of " + (user.empty() ? std::string("the camera") : user) + " threw: " + failure);
        lock.lock();
        s->calling = false;
        s->cv.notify_all();
        // Not once the slot ended: the engine may be going (a callback that stopped it).
        const bool tell = drawn && !s->ending;
        lock.unlock();
        // `given` still points into `drawing`, so this has to come before the buffer is released.
        if (tell)
            drawn(s->key, given);
        // The picture drawn is let go, so a stream keeps no picture between
        // its frames, not two (the next one comes in a buffer of its own).
        std::vector<char>().swap(drawing);
        lock.lock();
    }
    s->finished = true;
    s->cv.notify_all();
}

// Harmless to repeat, as Stop does for slots that Attach has ended. The worker itself must not
// wait here: `calling` turns false only after its callback returns, so it would block forever.
void RenderHub::End(const std::shared_ptr<Slot>& s)
{
    std::unique_lock<std::mutex> lock(s->mu);
    s->ending = true;
    s->callback = nullptr;
    s->pending = false;
    s->cv.notify_all();
    if (std::this_thread::get_id() != s->worker)
        s->cv.wait(lock, [&] { return !s->calling; });
}

// The caller holds m_mu. Only threads past their loop are handed over, so the later join is brief
// and cannot be a thread joining itself.
void RenderHub::ReapLocked(std::vector<std::thread>& done)
{
    for (auto it = m_ended.begin(); it != m_ended.end();) {
        bool finished;
        {
            std::lock_guard<std::mutex> lock((*it)->mu);
            finished = (*it)->finished;
        }
        if (finished) {
            done.push_back(std::move((*it)->thread));
            it = m_ended.erase(it);
        } else {
            ++it;
        }
    }
}

void RenderHub::Attach(const Key& key, IKoCloudRTCVideoRenderCallback* callback, uint64_t version)
{
    std::shared_ptr<Slot> ended, changed;
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        ReapLocked(done);
        // Versions outlive their slots: after a detach with version 5, a late attach with version
        // 4 is stale and cannot bring the callback back. Version 0 is always applied and leaves
        // the stored number as it is.
        uint64_t& last = m_versions[key];
        const bool stale = version != 0 && version < last;
        if (!stale)
            last = std::max(last, version);
        auto it = m_slots.find(key);
        if (stale) {
            // nothing to apply
        } else if (!callback) {
            if (it != m_slots.end()) {
                ended = it->second;
                m_slots.erase(it);
                m_ended.push_back(ended);
            }
        } else if (it != m_slots.end()) {
            changed = it->second;
        } else if (!m_stopped) {
            auto s = std::make_shared<Slot>();
            s->key = key;
            s->callback = callback;
            s->thread = std::thread(&RenderHub::Run, s, m_log, m_drawn);
            // Written before the slot enters the map and with m_mu still held, so whoever finds
            // the slot there sees its worker's id.
            s->worker = s->thread.get_id();
            m_slots[key] = s;
        }
    }
    // Joined outside the lock: these threads have left their loops.
    for (std::thread& t : done)
        t.join();
    if (ended)
        End(ended);
    if (changed) {
        std::unique_lock<std::mutex> lock(changed->mu);
        // A picture still pending goes to the new callback, since Run reads the pointer only when
        // it takes the picture.
        changed->callback = callback;
        if (std::this_thread::get_id() != changed->worker)
            changed->cv.wait(lock, [&] { return !changed->calling; });
    }
}

IKoCloudRTCVideoRenderCallback* RenderHub::Attached(const Key& key)
{
    std::shared_ptr<Slot> s;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        auto it = m_slots.find(key);
        if (it == m_slots.end())
            return nullptr;
        s = it->second;
    }
    std::lock_guard<std::mutex> lock(s->mu);
    return s->callback;
}

bool RenderHub::Offer(const Key& key, const std::string& user, TagKoCloudRTCStreamType stream,
                      const KoCloudRTCVideoFrame& frame)
{
    std::shared_ptr<Slot> s;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        auto it = m_slots.find(key);
        if (it == m_slots.end())
            return false;
        s = it->second;
    }
    std::lock_guard<std::mutex> lock(s->mu);
    if (s->ending || !s->callback)
        return false;
    // Three pictures offered during one long call count two as dropped: the second replaces the
    // first, the third the second.
    if (s->pending)
        ++s->dropped; // the callback is still busy with an older one
    s->data.resize(frame.length);
    if (frame.length && frame.data)
        std::memcpy(s->data.data(), frame.data, frame.length);
    // This copy still holds the caller's data pointer; Run puts its own buffer's in place before
    // the callback sees it.
    s->frame = frame;
    s->user = user;
    s->stream = stream;
    s->pending = true;
    s->cv.notify_all();
    return true;
}

void RenderHub::Clear(const Key& key)
{
    std::shared_ptr<Slot> s;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        auto it = m_slots.find(key);
        if (it == m_slots.end())
            return;
        s = it->second;
    }
    std::unique_lock<std::mutex> lock(s->mu);
    s->pending = false;
    if (std::this_thread::get_id() != s->worker)
        s->cv.wait(lock, [&] { return !s->calling; });
}

// The count belongs to the slot: replacing the callback keeps it, while detaching and attaching
// again starts it at 0.
uint64_t RenderHub::Dropped(const Key& key)
{
    std::shared_ptr<Slot> s;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        auto it = m_slots.find(key);
        if (it == m_slots.end())
            return 0;
        s = it->second;
    }
    std::lock_guard<std::mutex> lock(s->mu);
    return s->dropped;
}

void RenderHub::Stop()
{
    std::vector<std::shared_ptr<Slot>> all;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_stopped = true;
        for (auto& [key, s] : m_slots)
            m_ended.push_back(s);
        m_slots.clear();
        // A copy, because End has to run without m_mu: it waits for callbacks, and those may call
        // the hub themselves.
        all = m_ended;
    }
    for (const auto& s : all)
        End(s);
    std::vector<std::shared_ptr<Slot>> ended;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        // Emptying the list lets the destructor call Stop after an explicit Stop and find nothing
        // left to join.
        ended.swap(m_ended);
    }
    for (const auto& s : ended) {
        // A callback that stops the engine is on its own slot's thread:
        // that thread ends by itself once the callback returns.
        if (s->thread.get_id() == std::this_thread::get_id())
            s->thread.detach();
        else if (s->thread.joinable())
            s->thread.join();
    }
}

} // namespace kortc
