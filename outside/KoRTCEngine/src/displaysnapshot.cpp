/*
 * Takes a still picture of one display, or of a region of it, and writes it to an image file with
 * chosen windows left out. The setters only store what the next Snapshot() is to use; Snapshot()
 * does the grabbing, covering and saving on the caller's own thread and then tells the callback.
 * m_mutex guards the settings and is held during the grab and the save, so a setter called
 * meanwhile waits.
 */
#include "displaysnapshot.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <algorithm>

namespace kortc {

DisplaySnapshot::DisplaySnapshot(std::unique_ptr<platform::x11::Grabber> grabber) : m_grabber(std::move(grabber)) {}

// Returns null when no grabber can be opened; otherwise the caller owns the new object.
DisplaySnapshot* DisplaySnapshot::Create()
{
    std::string error;
    std::unique_ptr<platform::x11::Grabber> grabber = platform::x11::Grabber::Open(nullptr, &error);
    if (!grabber) {
        qWarning() << "[KoRTC]display snapshot unavailable:" << QString::fromStdString(error);
        return nullptr;
    }
    return new DisplaySnapshot(std::move(grabber));
}

void DisplaySnapshot::ClearExcludedWindows()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_excluded.clear();
}

void DisplaySnapshot::AddExcludedWindow(uint64_t window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_excluded.push_back(window);
}

std::vector<uint64_t> DisplaySnapshot::ExcludedWindows() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_excluded;
}

// The position counts from the display's own corner, not the desktop's. A width or height of 0 or
// less selects the whole display.
void DisplaySnapshot::SetRegion(int x, int y, int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
}

void DisplaySnapshot::SetOption(int option)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_option = option;
}

void DisplaySnapshot::SetCallback(KoCloudRTCDisplaySnapshotCallback* callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = callback;
}

// False means that no file name was given, and then no callback follows. True means that the
// attempt was made and its outcome passed to the callback if one is set, even when the grab or the
// save failed.
bool DisplaySnapshot::Snapshot(int displayIndex, const char* fileUtf8)
{
    if (!fileUtf8 || !*fileUtf8)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Copied under the lock so that it can be called after the unlock.
    KoCloudRTCDisplaySnapshotCallback* callback = m_callback;
    const std::vector<platform::x11::ScreenArea> screens = m_grabber->Screens();
    bool ok = false;
    if (displayIndex >= 0 && size_t(displayIndex) < screens.size()) {
        const platform::x11::ScreenArea& display = screens[size_t(displayIndex)];
        int x = m_x, y = m_y, width = m_width, height = m_height;
        if (width <= 0 || height <= 0) {
            x = 0;
            y = 0;
            width = display.width;
            height = display.height;
        }
        // Only what lies on the display is taken.
        const int left = std::max(x, 0), top = std::max(y, 0);
        // On a 1920x1080 display a region at -100,1000 of 400x300 runs from 0 to 300 and from 1000
        // to 1080, so 300x80 is taken. A region wholly outside gives right <= left or bottom <=
        // top, and nothing is grabbed.
        const int right = std::min(x + width, display.width), bottom = std::min(y + height, display.height);
        platform::x11::Image picture;
        std::vector<uintptr_t> leftOut, kept;
        // Windows that are 0 or not viewable now are dropped, and if none is left the plain grab
        // is enough.
        for (uint64_t w : m_excluded)
            if (w && m_grabber->IsViewable(uintptr_t(w)))
                leftOut.push_back(uintptr_t(w));
        // The desktop position of the picture's first pixel, needed to place covered windows: with
        // the display at x 1920 and left 100 it is 2020, so a window at 2100 is filled from column
        // 80.
        const int originX = std::max(display.x + left, 0), originY = std::max(display.y + top, 0);
        bool grabbed = false;
        if (right > left && bottom > top) {
            grabbed = leftOut.empty() ? m_grabber->GrabArea(display.x + left, display.y + top, right - left,
                                                            bottom - top, picture)
                                      : m_grabber->GrabAreaLeavingOut(display.x + left, display.y + top, right - left,
                                                                      bottom - top, leftOut, picture, &kept);
        }
        if (grabbed) {
            // What could not be composed away yet (a window beneath not read
            // before) is covered: a left-out window never shows.
            for (uintptr_t w : kept) {
                int wx, wy, ww, wh;
                // Asked again because a window may have been hidden or closed since the grab.
                if (m_grabber->IsViewable(w) && m_grabber->WindowArea(w, wx, wy, ww, wh))
                    platform::x11::FillRect(picture, wx - originX, wy - originY, ww, wh, 0xff000000u);
            }
            if (!kept.empty())
                qInfo() << "[KoRTC]display snapshot covers" << kept.size() << "left-out window(s) it could not see beneath";
            // QImage uses these pixels in place without copying, so `picture` must live until the
            // save is done. RGB32 ignores the fourth byte.
            const QImage image(picture.bgra.data(), picture.width, picture.height, picture.width * 4,
                               QImage::Format_RGB32);
            const QString path = QString::fromUtf8(fileUtf8);
            QDir().mkpath(QFileInfo(path).absolutePath());
            const QString suffix = QFileInfo(path).suffix().toLower();
            // The suffix is compared in lower case, so "a.JPEG" is written as JPG; an unknown or
            // missing suffix gets PNG data under the name as given.
            const char* format = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "JPG"
                                 : suffix == QLatin1String("bmp")                                  ? "BMP"
                                                                                                   : "PNG";
            ok = image.save(path, format);
        }
    }
    // Released before the callback, which may then call the setters or Snapshot() again without
    // deadlock.
    lock.unlock();
    qInfo() << "[KoRTC]display snapshot of display" << displayIndex << (ok ? "written to" : "failed for")
            << QString::fromUtf8(fileUtf8);
    if (callback)
        callback->OnSnapshotResult(ok, fileUtf8);
    return true;
}

} // namespace kortc
