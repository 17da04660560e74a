#pragma once
// This end's share: the lists of displays and windows and their
// thumbnails, the share grabbed from the screen (a display or a window),
// the capture inputs whose pictures can be the share instead, and the
// share's way out (ShareOutlet). One share at a time: a screen share ends an
// input's, and an input's ends the screen's.
//
// Its own lock guards the lists, the share's shape and which input shares;
// it is a leaf, never held while a neighbour, the grabber or the outlet is
// called. The outlet's lock is taken before it (a picture's route reads the
// shape under the outlet's lock), and before whatever the neighbours take.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KoRTCEngine/IKoCloudRTCEngine.h"
#include "devicetable.h"
#include "screenshare.h"
#include "shareoutlet.h"
#include "sources.h"

namespace kortc {

class SentTally;
struct CaptureDevices;

class LocalShare final {
public:
    using Report = std::function<void(IKoCloudRTCEngineCallback*)>;
    using Road = std::shared_ptr<road::JanusRoad>;
    struct Neighbours {
        std::function<void(const std::string& line)> log;
        // To the engine's callback, on the report thread.
        std::function<void(Report report)> report;
        // Any task on the report thread (the inputs' own callbacks).
        std::function<void(std::function<void()> task)> post;
        // The members are told again what this end sends.
        std::function<void()> sendStream;
        // The road a picture goes on; false out of the room (not encoded).
        std::function<bool(Road& road)> road;
        // The share's encoder refused.
        std::function<void(const std::string& error)> encoderFailed;
        // What the capture inputs read of the devices: a camera's entry by
        // id; whether the machine has an HDMI input (the devices read if
        // they were not yet); whether that input has a signal.
        std::function<bool(const std::string& id, DeviceEntry& out)> findCamera;
        std::function<bool()> hdmiInput;
        std::function<bool()> hdmiSignal;
    };
    // The share's size as it goes out; zeros while none does.
    struct Shape {
        bool sharing = false;
        int width = 0, height = 0;
    };

    LocalShare(int fps, SentTally& sent, Neighbours neighbours);
    ~LocalShare();
    LocalShare(const LocalShare&) = delete;
    LocalShare& operator=(const LocalShare&) = delete;

    // The lists handed out: a list stays the same while what it lists does,
    // and every one handed out stays readable until the share ends.
    IKoCloudRTCDisplaySourceCollection* DisplaySources();
    IKoCloudRTCWindowSourceCollection* WindowSources();
    IKoCloudRTCThumbnailRenderer* Thumbnails();

    bool StartDisplay(int displayIndex);
    bool StartWindow(KoWindowHandle window);
    // No share goes out any more (an input's keeps its claim until the
    // input ends it); true when the screen's had run.
    bool Stop();
    void Reduce() { m_screen.Reduce(); }
    void DrawCursor(bool on) { m_screen.DrawCursor(on); }
    void Exclude(KoWindowHandle window) { m_screen.Exclude(window); }
    void Include(KoWindowHandle window) { m_screen.Include(window); }
    // The computer's sound was switched for shares: a running share's
    // stream is described again.
    void ShareAudioChanged(bool on);

    // The capture inputs: 2 the video-capture device, 0 the HDMI input
    // (only where the machine has one); made on first asking.
    bool QueryInterface(KoCloudRTCInterfaceID id, void** out);
    // The HDMI input's signal came or went (nothing before it was asked for).
    void HdmiSignalChanged(bool present);

    // For the inputs (src/capture.cpp): `owner` is one of these. Begin
    // fails while the other input shares.
    static constexpr int kInputCapture = 1, kInputHdmi = 2;
    bool BeginInputShare(int owner, int width, int height);
    void InputShareFrame(int owner, const KoCloudRTCVideoFrame& frame);
    void EndInputShare(int owner);
    bool FindCamera(const std::string& id, DeviceEntry& out) { return m_n.findCamera(id, out); }
    bool HdmiSignal() { return m_n.hdmiSignal(); }
    void PostReport(std::function<void()> task) { m_n.post(std::move(task)); }
    void Log(const std::string& line) { m_n.log(line); }

    // Every picture of the share passes the sink too (waits for one under way).
    void SetFrameSink(ShareOutlet::Sink sink) { m_out.SetSink(std::move(sink)); }
    void RequestKeyFrame() { m_out.RequestKeyFrame(); }

    // Read by the sound loop without any lock.
    bool Sharing() const { return m_sharing.load(); }
    Shape Current() const;
    // The shape, and the pictures since the last call (the statistics' period).
    Shape TakeFrames(uint32_t& frames);

    // The engine's end, in two steps (the recording stops between them):
    // the inputs stop; then the share, its encoder and the thumbnails.
    void StopInputs();
    void Shutdown();

    // The X connection, opened on first use (the recording grabs through it
    // too); null without a screen.
    GrabberPtr Grabber();

private:
    bool StartScreen(const GrabberPtr& grabber, const ScreenShare::Source& source);
    ScreenShare::Events ScreenEvents();
    void Deliver(const KoCloudRTCVideoFrame& frame);
    CaptureDevices* Inputs() const;

    const Neighbours m_n;
    // Before the grabbed share and the inputs, which hand it their pictures.
    ShareOutlet m_out;
    mutable std::mutex m_mu;
    // The X connection and the lists handed out.
    GrabberPtr m_grabber;
    std::shared_ptr<DisplaySourceList> m_displays;
    std::shared_ptr<WindowSourceList> m_windows;
    std::vector<std::shared_ptr<void>> m_retiredLists;
    std::unique_ptr<ThumbnailRenderer> m_thumbnails;
    // A share goes out (the screen's or an input's): changed under m_mu.
    std::atomic<bool> m_sharing{false};
    int m_width = 0, m_height = 0;
    uint32_t m_frames = 0; // handed out since the last TakeFrames
    int m_inputShare = 0;  // the input whose pictures are the share, 0 none
    ScreenShare m_screen;
    // Last: their loops hand pictures to all of the above.
    std::unique_ptr<CaptureDevices> m_inputs;
};

} // namespace kortc
