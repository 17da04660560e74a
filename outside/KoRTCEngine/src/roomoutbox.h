#pragma once
// What the engine sends to the room, queued so that no caller waits on the
// media socket: one thread of its own writes it out.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kortc {

class RoomOutbox {
public:
    // Puts one frame on the socket (text or binary); it may block.
    using Write = std::function<bool(bool binary, const std::string& bytes)>;
    // Called on the writer's thread after a media frame went out.
    using Written = std::function<void(int tag, size_t bytes)>;
    struct Limits {
        size_t mediaBytes = 1 << 20;          // media waiting beyond this: the oldest goes
        std::chrono::milliseconds mediaAge{1000}; // media waiting longer is stale and goes
        size_t texts = 1024;                  // messages without a key waiting beyond this: the oldest goes
        // Keyed messages replace their waiting copy only once this many
        // messages wait: a socket that keeps up carries every change.
        size_t coalesceFrom = 16;
        // The writer carries the sound: its thread asks for this nice value
        // (as the sound thread does) where it may.
        int nice = 0;
    };

    RoomOutbox(Write write, Written written);
    RoomOutbox(Write write, Written written, Limits limits);
    ~RoomOutbox();
    RoomOutbox(const RoomOutbox&) = delete;
    RoomOutbox& operator=(const RoomOutbox&) = delete;

    // A control message. One with a key states a current condition (what is
    // published, what is subscribed): while the socket is backed up it
    // replaces the older one with that key still waiting. Control messages
    // go before media.
    void PostText(std::string text, const std::string& key = {});
    // A media packet, tagged for the written callback.
    void PostMedia(std::string bytes, int tag);
    // Ends the writer: the control messages still waiting go out for at most
    // `flush` (media no longer does); if the writer is still inside a write
    // then, the rest is dropped and `unblock` is called, which must make the
    // write return (the socket shut down). No written call follows.
    void Stop(std::chrono::milliseconds flush, const std::function<void()>& unblock);

    uint64_t DroppedMedia() const;
    uint64_t DroppedTexts() const;

private:
    struct Text {
        std::string bytes, key;
    };
    struct Media {
        std::string bytes;
        int tag;
        std::chrono::steady_clock::time_point queued;
    };
    void Run();

    Write m_write;
    Written m_written;
    const Limits m_limits;
    mutable std::mutex m_mu;
    std::condition_variable m_cv;     // work for the writer
    std::condition_variable m_doneCv; // the writer ended
    std::deque<Text> m_texts;
    std::deque<Media> m_media;
    size_t m_mediaBytes = 0;
    uint64_t m_droppedMedia = 0, m_droppedTexts = 0;
    bool m_stopping = false, m_abandoned = false, m_done = false;
    std::thread m_thread;
};

} // namespace kortc
