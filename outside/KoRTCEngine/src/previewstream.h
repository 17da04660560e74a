#pragma once

// The local camera's picture for this end's own eyes: the preview for the
// local renderer and the device test (its own callback, else the local
// renderer's). One thread draws while either runs, at the rate and size
// its owner gives for each picture; the pictures go to the render hub's
// local slots, so a slow callback only drops its own pictures. Its lock
// guards only what it owns and is never held while the owner is asked
// for its figures or a callback runs.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "renderhub.h"

namespace kortc {

class PreviewStream final {
public:
    // What the next picture shows, read from its owner for each picture.
    struct Shape {
        int width = 0, height = 0, fps = 25;
        std::string self; // the local user, whose pattern is drawn
        bool clip = false; // the camera-like clip instead of the pattern
    };
    using Source = std::function<Shape()>;

    struct Counts {
        uint64_t drawn = 0;   // pictures made for someone watching
        uint64_t preview = 0; // offered to the preview's slot
        uint64_t test = 0;    // offered to the device test's slot
    };

    // What the camera's opening and each picture's figures read of the
    // rest of the engine, each asked with no lock of this stream held.
    struct Neighbours {
        // The camera's encoding now: size and rate (0 or less: 25 a second).
        std::function<void(int& width, int& height, int& fps)> encoding;
        std::function<std::string()> self; // the local user
        std::function<bool()> clip;         // the clip chosen for the camera
        std::function<bool()> anyCamera;
        std::function<bool()> inRoom;
        // The members learn that the camera's picture comes or goes.
        std::function<void()> announce;
    };

    PreviewStream(RenderHub& render, Neighbours neighbours);
    // The figures from `source`, and no camera to open (SetCamera refuses).
    PreviewStream(RenderHub& render, Source source);
    ~PreviewStream();
    PreviewStream(const PreviewStream&) = delete;
    PreviewStream& operator=(const PreviewStream&) = delete;

    // Starts or stops the preview (else the device test, with its own
    // callback or null). Returns whether it ran before. Once a stop returns
    // no picture of it is drawn any more.
    bool Set(bool preview, bool on, IKoCloudRTCVideoRenderCallback* testCallback = nullptr);
    // The camera opened or closed for the preview (else the device test):
    // false when opening without a camera, and stopping answers whether it
    // ran. In a room the members are told when the preview comes or goes.
    bool SetCamera(bool preview, bool on, IKoCloudRTCVideoRenderCallback* testCallback = nullptr);
    // The next picture's figures, from the neighbours.
    Shape ShapeNow() const;
    // The local renderer: the preview's callback, and the test's without one of its own.
    void SetLocalRenderer(IKoCloudRTCVideoRenderCallback* callback);
    bool PreviewOn() const;
    bool TestOn() const;
    // Both stopped and the thread ended.
    void Stop();
    Counts Totals() const;

private:
    void Loop(uint64_t generation);
    // With m_mu held: who the test's pictures go to.
    IKoCloudRTCVideoRenderCallback* TestRendererLocked() const;

    RenderHub& m_render;
    const Neighbours m_n;
    const Source m_source;
    mutable std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_previewOn = false, m_testOn = false;
    IKoCloudRTCVideoRenderCallback* m_localRenderer = nullptr;
    IKoCloudRTCVideoRenderCallback* m_testRenderer = nullptr;
    // Orders the attaches of the local slots made by concurrent callers.
    uint64_t m_attachVersion = 0;
    // Bumped when a loop is told to end: a loop ends once its own number is
    // no longer current, even if the camera was switched on again meanwhile
    // (a new loop serves that).
    uint64_t m_generation = 0;
    Counts m_counts;
    // Held from the loop's last look at who watches to its hand-over, so a
    // stop that took it offers nothing more.
    std::mutex m_offerMu;
    std::thread m_thread; // under m_mu
};

} // namespace kortc
