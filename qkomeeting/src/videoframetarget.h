#pragma once
// What the engine's render threads read of a participant control. A control
// shares it, so a delivery in flight keeps it (and its listener) alive after
// the control is gone.

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <atomic>

class VideoFrameTarget {
public:
    std::atomic<bool> hasCamera{true};
    std::atomic<bool> cameraOn{false};
    std::atomic<int> frameCount{0};
    // Frames the screen module took for this participant's tile.
    std::atomic<long long> framesShown{0};

    // Once SetListener returned no delivery into the old listener is
    // running: it waits for the deliveries that may have read the old one.
    // No lock is held while a listener takes a frame, so a render thread
    // never waits for another's hand-over.
    void SetListener(IKoCloudRTCVideoRenderCallback* listener);
    bool HasListener() const { return m_pListener.load() != nullptr; }
    IKoCloudRTCVideoRenderCallback* Listener() const { return m_pListener.load(); }
    // Hands the frame to the listener; false without one.
    bool CallListener(const char* userId, KoCloudRTCVideoFrame* frame);

private:
    std::atomic<IKoCloudRTCVideoRenderCallback*> m_pListener{nullptr};
    // Deliveries between their read of the listener and its return.
    std::atomic<int> m_calls{0};
};
