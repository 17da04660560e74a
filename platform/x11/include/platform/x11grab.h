#pragma once

// Grabbing the X screens and windows, for screen sharing and the share
// picker's thumbnails. One X connection per Grabber (xcb, with MIT-SHM when
// the server offers it); its calls take turns, so threads may share one.
// Errors are answered per request: nothing here installs a process-wide
// X error handler.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::x11 {

// A picture as 32-bit BGRA rows of width * 4 bytes, no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

// One monitor's place on the virtual desktop.
struct ScreenArea {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    bool primary = false;
};

struct WindowInfo {
    uintptr_t window = 0;
    std::string title;     // UTF-8
    std::string className; // the second WM_CLASS text
    int64_t pid = 0;       // _NET_WM_PID, 0 when the window does not say
};

// The mouse pointer's picture: premultiplied ARGB pixels (alpha in the high
// byte), placed with its top-left corner at (x, y) on the desktop.
struct CursorImage {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

class Grabber {
public:
    // Connects to `display` (null: $DISPLAY); null, with the reason, when no
    // X server answers or its pixel format is not 32-bit true colour.
    static std::unique_ptr<Grabber> Open(const char* display = nullptr, std::string* error = nullptr);
    ~Grabber();
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    // The monitors (RandR, else the heads of screens Xinerama joins), the
    // primary first; without either the whole root window is one screen.
    std::vector<ScreenArea> Screens();
    // Mapped top-level windows that carry a title, the topmost first: the
    // window manager's client list when there is one, else the root's
    // children. The calling process's own windows are left out.
    std::vector<WindowInfo> Windows();
    // The window's area in root coordinates; false for an unknown window.
    bool WindowArea(uintptr_t window, int& x, int& y, int& width, int& height);
    bool IsViewable(uintptr_t window);
    // Whether the window's visual carries alpha (depth 32): where it draws
    // nothing the screen, and a grab of it, show what lies beneath.
    bool IsTranslucent(uintptr_t window);
    // What the desktop shows in the area, clipped to the root window; false
    // when nothing of it is on the desktop.
    bool GrabArea(int x, int y, int width, int height, Image& out);
    // What the desktop shows in the area as if `leftOut` (windows, or
    // windows inside top-level ones) were not there: where one lies, what
    // lies under and over it is composed again from each window's own
    // content (Composite) over the root's background picture (black
    // without one). Without Composite, or for a window not yet read once,
    // the screen's picture stands in there; `kept` (when given) then lists
    // the left-out windows that still show in the picture.
    bool GrabAreaLeavingOut(int x, int y, int width, int height, const std::vector<uintptr_t>& leftOut, Image& out,
                            std::vector<uintptr_t>* kept = nullptr);
    // What the window shows, windows over it left out, where the server
    // can keep its content off screen (Composite; from the second grab of a
    // window on, the first starts that); else what the desktop shows where
    // the window lies, windows over it included.
    bool GrabWindow(uintptr_t window, Image& out);
    // Whether GrabWindow reads the window's own content.
    bool HasOwnWindowContent() const;
    // Draws the picture into the window at (x, y), clipped by the server.
    bool DrawPicture(uintptr_t target, int x, int y, const Image& picture);
    bool UsesSharedMemory() const;
    // The pointer as the server shows it now (XFixes); false without the
    // extension or when the pointer is hidden.
    bool Cursor(CursorImage& out);

private:
    struct Impl;
    explicit Grabber(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// The largest size of the same proportion within maxWidth x maxHeight.
void FitSize(int width, int height, int maxWidth, int maxHeight, int& outWidth, int& outHeight);
// Area-averaged scaling to width x height.
void ScaleImage(const Image& in, int width, int height, Image& out);
// Fills the part of the rectangle that lies on the picture.
void FillRect(Image& image, int x, int y, int width, int height, uint32_t bgra);
// Blends the pointer over a picture whose top-left corner lies at
// (left, top) on the desktop; the parts off the picture are left out.
void DrawCursor(Image& image, int left, int top, const CursorImage& cursor);
// I420 of the picture in the system's one matrix (platform/colour.h); an odd width or height loses
// its last column or row. Answers the size written.
void ImageToI420(const Image& in, std::vector<char>& out, int& width, int& height);
// A 24-bit bottom-up BMP file of the picture.
std::vector<uint8_t> EncodeBmp(const Image& in);

} // namespace platform::x11
