#include "videoframetarget.h"

#include <thread>

void VideoFrameTarget::SetListener(IKoCloudRTCVideoRenderCallback* listener)
{
    // Sequentially consistent with CallListener: a delivery either counted
    // itself before this store (and is waited for) or reads the new value.
    m_pListener.store(listener);
    while (m_calls.load() != 0)
        std::this_thread::yield();
}

bool VideoFrameTarget::CallListener(const char* userId, KoCloudRTCVideoFrame* frame)
{
    if (!m_pListener.load(std::memory_order_relaxed))
        return false;
    m_calls.fetch_add(1);
    IKoCloudRTCVideoRenderCallback* listener = m_pListener.load();
    if (listener)
        listener->OnRenderVideoFrame(userId, KoStream_Main, frame);
    m_calls.fetch_sub(1, std::memory_order_release);
    return listener != nullptr;
}
