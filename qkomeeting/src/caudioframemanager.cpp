// Captured audio grouped into blocks, measured and sent to the assistant.
#include "caudioframemanager.h"

#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>

#include <cmath>
#include <cstdlib>

namespace {

class AssistantSink final : public CAudioFrameManager::Sink {
public:
    bool IsAudioConnected() override { return CKoAssistantHelper::GetInstance().IsAudioConnected(); }
    bool IsInGroupDiscussion() override { return CKoSignalHelper::GetInstance().IsInGroupDiscussion(); }
    int SendAudioData(std::vector<unsigned char> data) override
    {
        return CKoAssistantHelper::GetInstance().SendAudioData(std::move(data));
    }
    void SetIsAudioDataCapturedAgain(bool again) override
    {
        CKoAssistantHelper::GetInstance().SetIsAudioDataCapturedAgain(again);
    }
};

} // namespace

CAudioFrameManager* CAudioFrameManager::GetInstance()
{
    static auto* sink = new AssistantSink;
    static auto* manager = new CAudioFrameManager(sink);
    return manager;
}

CAudioFrameManager::CAudioFrameManager(Sink* sink) : m_pSink(sink) {}

int CAudioFrameManager::GetVolumeDb(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() % 2 != 0)
        return 0;
    double peak = 1.0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The engine's PCM is little-endian: low byte first.
        const auto sample = static_cast<int16_t>(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
        const double magnitude = std::abs(static_cast<int>(sample));
        if (magnitude > peak)
            peak = magnitude;
    }
    return static_cast<int>(20.0 * std::log10(peak));
}

void CAudioFrameManager::OnCapturedAudioFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCAudioFrame* frame)
{
    if (!frame || !frame->data || frame->length == 0)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame->data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + frame->length);
    if (m_buffer.size() < kBlockBytes)
        return;
    const int level = GetVolumeDb(m_buffer);
    if (!m_pSink->IsAudioConnected() || m_pSink->IsInGroupDiscussion()) {
        if (level > kLoudDb)
            m_pSink->SetIsAudioDataCapturedAgain(true);
        m_buffer.clear();
        return;
    }
    if (m_iSmoothed < level)
        m_iSmoothed = level;
    else
        m_iSmoothed = static_cast<int>(0.99 * m_iSmoothed + 0.01 * level);
    if (m_iSmoothed > kLoudDb && m_pSink->SendAudioData(m_buffer) != 0)
        qWarning() << "SendAudioData failed";
    m_buffer.clear();
}
