/*
 * Gives the share picker snapshots of screens and windows, and draws live thumbnails from a
 * thread. Each list holds what was found when it was made and creates a source object for every
 * GetSource call; HandedOut owns those objects until the caller releases them or the list is
 * destroyed. Callers therefore hold plain pointers that must not outlive the list. The thumbnail
 * renderer is separate from the lists: places are set first, then EndUpdate sets the drawing
 * going.
 */
#pragma once

// The share picker's lists of displays and windows and the thumbnail
// renderer, over the X grabber.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "KoRTCEngine/IKoCloudRTCEngine.h"
#include "platform/x11grab.h"

namespace kortc {

using GrabberPtr = std::shared_ptr<platform::x11::Grabber>;

// Largest thumbnail of a display source.
constexpr int kDisplayImageWidth = 320;
// Together with the width this is a box to fit into, not the exact size: a picture of another
// shape comes out narrower or lower.
constexpr int kDisplayImageHeight = 180;

// One display with the picture taken when it was asked for. The name and image pointers it returns
// point into its own members, so they end with it.
class DisplaySource final : public IKoCloudRTCDisplaySource {
public:
    DisplaySource(const platform::x11::ScreenArea& area, std::vector<uint8_t> bmp) : m_area(area), m_bmp(std::move(bmp)) {}
    ~DisplaySource() override = default;
    const char* GetSourceName() override { return m_area.name.c_str(); }
    KoCloudRTCImageBuffer GetSourceImage() override;
    bool GetSourceRect(int& x, int& y, int& width, int& height) override;
    bool IsPrimary() override { return m_area.primary; }

private:
    platform::x11::ScreenArea m_area;
    std::vector<uint8_t> m_bmp;
};

// A copy of the window's details from the time of listing; a title changed later does not show
// here. Its strings live as long as the object.
class WindowSource final : public IKoCloudRTCWindowSource {
public:
    explicit WindowSource(const platform::x11::WindowInfo& info) : m_info(info) {}
    ~WindowSource() override = default;
    KoWindowHandle GetSourceWindow() override { return KoWindowHandle(m_info.window); }
    const char* GetSourceTitle() override { return m_info.title.c_str(); }
    const char* GetSourceClassName() override { return m_info.className.c_str(); }
    int GetSourceAttribute() override { return int(m_info.pid); }

private:
    platform::x11::WindowInfo m_info;
};

// Sources handed out and not yet released; the rest are freed with the list.
template <typename Source>
class HandedOut {
public:
    // Takes ownership and returns a plain pointer, good until Release or the end of the list.
    // Growth of the vector moves only the unique_ptrs, so pointers given out earlier stay valid.
    Source* Keep(std::unique_ptr<Source> s)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_out.push_back(std::move(s));
        return m_out.back().get();
    }
    // Compares addresses only, so null or a pointer not held here changes nothing. The match
    // relies on the interface base lying at the start of the source object, as it does with the
    // single inheritance used here.
    void Release(const void* s)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        for (auto it = m_out.begin(); it != m_out.end(); ++it) {
            if (it->get() == s) {
                m_out.erase(it);
                return;
            }
        }
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_out.size();
    }

private:
    std::mutex m_mu;
    std::vector<std::unique_ptr<Source>> m_out;
};

// The indexes refer to the screens passed in, which do not change during the list's life. Asking
// twice for the same index grabs the screen twice and gives two sources, each to be released.
class DisplaySourceList final : public IKoCloudRTCDisplaySourceCollection {
public:
    DisplaySourceList(GrabberPtr grabber, std::vector<platform::x11::ScreenArea> screens)
        : m_grabber(std::move(grabber)), m_screens(std::move(screens)) {}
    ~DisplaySourceList() override = default;
    uint32_t GetCount() override { return uint32_t(m_screens.size()); }
    IKoCloudRTCDisplaySource* GetSource(uint32_t index) override;
    void ReleaseSource(IKoCloudRTCDisplaySource* source) override { m_out.Release(source); }
    const std::vector<platform::x11::ScreenArea>& screens() const { return m_screens; }
    size_t HandedOutCount() { return m_out.Count(); }

private:
    GrabberPtr m_grabber;
    std::vector<platform::x11::ScreenArea> m_screens;
    HandedOut<DisplaySource> m_out;
};

// Needs no grabber, as its sources carry no picture; the thumbnail renderer draws windows instead.
class WindowSourceList final : public IKoCloudRTCWindowSourceCollection {
public:
    explicit WindowSourceList(std::vector<platform::x11::WindowInfo> windows) : m_windows(std::move(windows)) {}
    ~WindowSourceList() override = default;
    uint32_t GetCount() override { return uint32_t(m_windows.size()); }
    IKoCloudRTCWindowSource* GetSource(uint32_t index) override;
    void ReleaseSource(IKoCloudRTCWindowSource* source) override { m_out.Release(source); }
    const std::vector<platform::x11::WindowInfo>& windows() const { return m_windows; }
    size_t HandedOutCount() { return m_out.Count(); }

private:
    std::vector<platform::x11::WindowInfo> m_windows;
    HandedOut<WindowSource> m_out;
};

// Draws each source window's picture into its place of the target window,
// at once after EndUpdate and then every kPeriodMs on its own thread.
class ThumbnailRenderer final : public IKoCloudRTCThumbnailRenderer {
public:
    explicit ThumbnailRenderer(GrabberPtr grabber) : m_grabber(std::move(grabber)) {}
    // The thread uses the members and has to end before they go; destroying a std::thread still
    // joinable would end the program.
    ~ThumbnailRenderer() override { Stop(); }
    bool UpdateThumbnail(KoWindowHandle target, const KoCloudRTCRect* rect, KoWindowHandle source) override;
    void EndUpdate() override;
    void ClearThumbnails() override;
    // Waits for the round under way. It can be called again, but EndUpdate does nothing
    // afterwards.
    void Stop();
    static constexpr int kPeriodMs = 500;

private:
    struct Place {
        KoWindowHandle target;
        KoCloudRTCRect rect;
    };
    void Run();
    // Set once and read without a lock. When it is null EndUpdate starts no thread, which is why
    // Run uses it unchecked.
    GrabberPtr m_grabber;
    std::mutex m_drawMu; // held while a round is drawn, so a clear waits for it
    // Guards m_places, m_stop and m_due; where both locks are needed, m_drawMu comes first.
    std::mutex m_mu;
    std::condition_variable m_cv;
    // Keyed by source window, so a source has one place and a new one replaces the old.
    std::map<KoWindowHandle, Place> m_places;
    bool m_stop = false, m_due = false;
    // Started by the first EndUpdate and kept until Stop.
    std::thread m_thread;
};

// A grabbed picture fitted into width x height with its proportion kept.
void FitPicture(const platform::x11::Image& in, int width, int height, platform::x11::Image& out);

} // namespace kortc
