#pragma once
// Captured microphone audio (16 kHz mono, 16-bit) to the AI assistant: the
// engine's capture thread hands in frames; they are grouped into blocks of
// at least 1279 bytes, each block's peak level is measured, and loud
// blocks are sent over the assistant's audio channel. While that channel is
// closed (or the user is in a discussion group) a loud block only tells the
// assistant client that audio is being captured again.

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CAudioFrameManager final : public IKoCloudRTCAudioFrameCallback {
public:
    // Where blocks go; the process's manager uses the assistant helper.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual bool IsAudioConnected() = 0;
        virtual bool IsInGroupDiscussion() = 0;
        virtual int SendAudioData(std::vector<unsigned char> data) = 0;
        virtual void SetIsAudioDataCapturedAgain(bool again) = 0;
    };

    static CAudioFrameManager* GetInstance();
    explicit CAudioFrameManager(Sink* sink);
    ~CAudioFrameManager() override = default;

    void OnCapturedAudioFrame(const char* userId, TagKoCloudRTCStreamType type, KoCloudRTCAudioFrame* frame) override;

    // Peak level of 16-bit little-endian samples in dB of one step: 0 for
    // silence or an odd byte count, 90 at full scale.
    static int GetVolumeDb(const std::vector<unsigned char>& bytes);
    static constexpr size_t kBlockBytes = 1279;
    static constexpr int kLoudDb = 40;

    int SmoothedLevel() const { return m_iSmoothed; }
    size_t Collected() const { return m_buffer.size(); }

private:
    Sink* m_pSink;
    std::vector<unsigned char> m_buffer;
    int m_iSmoothed = 0;
};

// Blocks handed on to another sink by a thread of its own, so that the
// engine's sound thread never waits on the assistant's socket. While that
// sink is held up at most `depth` blocks wait; a newer one pushes out the
// oldest. The other calls pass straight through.
class QueuedAudioSink final : public CAudioFrameManager::Sink {
public:
    static constexpr size_t kDepth = 50; // two seconds of blocks
    explicit QueuedAudioSink(CAudioFrameManager::Sink* inner, size_t depth = kDepth);
    ~QueuedAudioSink() override; // what still waits is dropped; a send in progress is waited for
    QueuedAudioSink(const QueuedAudioSink&) = delete;
    QueuedAudioSink& operator=(const QueuedAudioSink&) = delete;

    bool IsAudioConnected() override { return m_inner->IsAudioConnected(); }
    bool IsInGroupDiscussion() override { return m_inner->IsInGroupDiscussion(); }
    // Queues the block: 0 always (a failed send is logged by the sender).
    int SendAudioData(std::vector<unsigned char> data) override;
    void SetIsAudioDataCapturedAgain(bool again) override { m_inner->SetIsAudioDataCapturedAgain(again); }

    uint64_t Dropped() const;
    uint64_t Sent() const; // blocks the inner sink took (its answer 0)
    // Until nothing waits and no send runs, at most `ms`; false when time ran out.
    bool WaitIdle(int ms) const;

private:
    void Run();
    CAudioFrameManager::Sink* m_inner;
    const size_t m_depth;
    mutable std::mutex m_mu;
    mutable std::condition_variable m_cv;
    std::deque<std::vector<unsigned char>> m_blocks;
    bool m_stop = false, m_sending = false;
    uint64_t m_dropped = 0, m_sent = 0;
    std::thread m_thread;
};
