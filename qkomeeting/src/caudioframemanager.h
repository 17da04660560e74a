#pragma once
// Captured microphone audio (16 kHz mono, 16-bit) to the AI assistant: the
// engine's capture thread hands in frames; they are grouped into blocks of
// at least 1279 bytes, each block's peak level is measured, and loud
// blocks are sent over the assistant's audio channel. While that channel is
// closed (or the user is in a discussion group) a loud block only tells the
// assistant client that audio is being captured again.

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <cstdint>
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
