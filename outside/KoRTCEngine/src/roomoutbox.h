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
    // Puts one message on the socket; it may block.
    using Write = std::function<bool(const std::string& text)>;
    struct Limits {
        size_t texts = 1024; // messages without a key waiting beyond this: the oldest goes
        // Keyed messages replace their waiting copy only once this many
        // messages wait: a socket that keeps up carries every change.
        size_t coalesceFrom = 16;
    };

    explicit RoomOutbox(Write write);
    RoomOutbox(Write write, Limits limits);
    ~RoomOutbox();
    RoomOutbox(const RoomOutbox&) = delete;
    RoomOutbox& operator=(const RoomOutbox&) = delete;

    // A control message. One with a key states a current condition (what is
    // published, what is subscribed): while the socket is backed up it
    // replaces the older one with that key still waiting.
    void PostText(std::string text, const std::string& key = {});
    // Ends the writer: the messages still waiting go out for at most
    // `flush`; if the writer is still inside a write then, the rest is
    // dropped and `unblock` is called, which must make the write return
    // (the socket shut down).
    void Stop(std::chrono::milliseconds flush, const std::function<void()>& unblock);

    uint64_t DroppedTexts() const;

private:
    struct Text {
        std::string bytes, key;
    };
    void Run();

    Write m_write;
    const Limits m_limits;
    mutable std::mutex m_mu;
    std::condition_variable m_cv;     // work for the writer
    std::condition_variable m_doneCv; // the writer ended
    std::deque<Text> m_texts;
    uint64_t m_droppedTexts = 0;
    bool m_stopping = false, m_abandoned = false, m_done = false;
    std::thread m_thread;
};

} // namespace kortc
