#pragma once

// Pictures for the user's render callbacks. Each stream has a slot that
// holds its latest picture and a thread of its own that hands it to the
// stream's callback, outside every engine lock: a callback may attach,
// detach or call the engine, and a slow one only drops its own stream's
// pictures.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KoRTCEngine/IKoCloudRTCEngine.h"

namespace kortc {

class RenderHub {
public:
    // A stream: a member's id and stream type, or the local camera's
    // preview and device test (no member).
    using Key = std::pair<std::string, int>;
    static constexpr int kPreview = -1, kCameraTest = -2;
    static Key Remote(const std::string& user, TagKoCloudRTCStreamType stream) { return {user, int(stream)}; }
    static Key Local(int which) { return {std::string(), which}; }

    // `log` hears of a callback that threw; `drawn` of each picture a
    // callback took (on its stream's thread, after the call).
    using Drawn = std::function<void(const Key&, const KoCloudRTCVideoFrame&)>;
    RenderHub(std::function<void(const std::string&)> log, Drawn drawn);
    ~RenderHub();
    RenderHub(const RenderHub&) = delete;
    RenderHub& operator=(const RenderHub&) = delete;

    // Sets the stream's callback (null: none). Once it returns the old
    // callback is not called again; a call of it under way finishes first,
    // unless this is that call (it then is the last).
    // `version` orders callers that decide concurrently: an attach older
    // than the last one applied to the stream is left out.
    void Attach(const Key& key, IKoCloudRTCVideoRenderCallback* callback, uint64_t version = 0);
    IKoCloudRTCVideoRenderCallback* Attached(const Key& key);
    // The picture is copied into the stream's slot, over one not yet drawn;
    // false when the stream has no callback (or the hub stopped).
    bool Offer(const Key& key, const std::string& user, TagKoCloudRTCStreamType stream,
               const KoCloudRTCVideoFrame& frame);
    // Forgets the stream's picture not yet drawn and, called from another
    // thread than the stream's own, waits for a call under way: no picture
    // of the stream is drawn once it returns.
    void Clear(const Key& key);
    // Pictures replaced in the stream's slot before its callback took them.
    uint64_t Dropped(const Key& key);
    // Detaches every callback and ends the threads; nothing is drawn after it.
    void Stop();

private:
    struct Slot;
    static void Run(std::shared_ptr<Slot> slot, std::function<void(const std::string&)> log, Drawn drawn);
    // Ends the slot: no call after this returns (see Attach).
    static void End(const std::shared_ptr<Slot>& slot);
    void ReapLocked(std::vector<std::thread>& done);

    std::function<void(const std::string&)> m_log;
    Drawn m_drawn;
    std::mutex m_mu; // the map and the ended slots; never held while a callback runs
    std::map<Key, std::shared_ptr<Slot>> m_slots;
    std::vector<std::shared_ptr<Slot>> m_ended;
    std::map<Key, uint64_t> m_versions;
    bool m_stopped = false;
};

} // namespace kortc
