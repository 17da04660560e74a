/*
 * Turns grabbed screens and windows into what the share picker shows. The lists build a source
 * object per request, and a display's carries a small BMP made at that moment. The thumbnail
 * renderer keeps a table of places that callers edit under m_mu, while its thread copies the table
 * and draws from the copy. EndUpdate starts that thread and Stop ends it for good.
 */
#include "sources.h"

namespace kortc {

using platform::x11::Image;

// A 1024x768 picture fitted into 320x180 becomes 240x180, so `out` may be smaller than the box.
void FitPicture(const Image& in, int width, int height, Image& out)
{
    int w, h;
    platform::x11::FitSize(in.width, in.height, width, height, w, h);
    platform::x11::ScaleImage(in, w, h, out);
}

KoCloudRTCImageBuffer DisplaySource::GetSourceImage()
{
    // The buffer belongs to this source and goes with it; without a picture it is null with size
    // 0.
    return {m_bmp.empty() ? nullptr : m_bmp.data(), uint32_t(m_bmp.size())};
}

bool DisplaySource::GetSourceRect(int& x, int& y, int& width, int& height)
{
    x = m_area.x;
    y = m_area.y;
    width = m_area.width;
    height = m_area.height;
    return true;
}

IKoCloudRTCDisplaySource* DisplaySourceList::GetSource(uint32_t index)
{
    if (index >= m_screens.size())
        return nullptr;
    const platform::x11::ScreenArea& a = m_screens[index];
    std::vector<uint8_t> bmp;
    Image shot, small;
    // When the grab fails the source is still handed out, just without a picture.
    if (m_grabber && m_grabber->GrabArea(a.x, a.y, a.width, a.height, shot)) {
        FitPicture(shot, kDisplayImageWidth, kDisplayImageHeight, small);
        bmp = platform::x11::EncodeBmp(small);
    }
    return m_out.Keep(std::make_unique<DisplaySource>(a, std::move(bmp)));
}

IKoCloudRTCWindowSource* WindowSourceList::GetSource(uint32_t index)
{
    if (index >= m_windows.size())
        return nullptr;
    return m_out.Keep(std::make_unique<WindowSource>(m_windows[index]));
}

bool ThumbnailRenderer::UpdateThumbnail(KoWindowHandle target, const KoCloudRTCRect* rect, KoWindowHandle source)
{
    if (!rect || !m_grabber)
        return false; // nothing can be drawn without a screen
    std::lock_guard<std::mutex> lock(m_mu);
    // An all-zero rectangle takes the source's place away; other empty ones are refused below.
    if (rect->left == 0 && rect->top == 0 && rect->right == 0 && rect->bottom == 0) {
        m_places.erase(source);
        return true;
    }
    if (rect->right <= rect->left || rect->bottom <= rect->top || !target || !source)
        return false;
    m_places[source] = Place{target, *rect};
    return true;
}

void ThumbnailRenderer::EndUpdate()
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_stop || !m_grabber)
        return;
    // Set under the lock, so the request is not lost if the thread is not waiting yet.
    m_due = true;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_cv.notify_all();
}

void ThumbnailRenderer::ClearThumbnails()
{
    // Taken before m_mu, in the same order as Run, or the two could deadlock. Waiting for the
    // round means no older picture is drawn after the clear.
    std::lock_guard<std::mutex> draw(m_drawMu);
    std::lock_guard<std::mutex> lock(m_mu);
    m_places.clear();
}

void ThumbnailRenderer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_stop = true;
        m_cv.notify_all();
    }
    // Joined with m_mu released, since Run needs it to see m_stop.
    if (m_thread.joinable())
        m_thread.join();
}

void ThumbnailRenderer::Run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mu);
            m_cv.wait_for(lock, std::chrono::milliseconds(kPeriodMs), [this] { return m_stop || m_due; });
            if (m_stop)
                return;
        }
        std::lock_guard<std::mutex> draw(m_drawMu);
        std::map<KoWindowHandle, Place> places;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            m_due = false;
            // Copied so that slow grabbing and drawing do not hold up UpdateThumbnail.
            places = m_places;
        }
        for (const auto& [source, place] : places) {
            Image shot, small;
            const KoCloudRTCRect& r = place.rect;
            if (!m_grabber->GrabWindow(source, shot))
                continue; // hidden or gone: its place keeps the last picture
            FitPicture(shot, r.right - r.left, r.bottom - r.top, small);
            // Centred in its place: a 160 wide picture in a 200 wide place starting at 10 is drawn
            // at 30.
            m_grabber->DrawPicture(place.target, r.left + (r.right - r.left - small.width) / 2,
                                   r.top + (r.bottom - r.top - small.height) / 2, small);
        }
    }
}

} // namespace kortc
