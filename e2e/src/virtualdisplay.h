#pragma once
// One virtual X server of its own per client, so that neither client covers
// the other and input goes where it is meant.

#include <testsupport/childprocess.h>

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

typedef struct _XDisplay Display;

namespace e2e {

class VirtualDisplay final {
public:
    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 1080;

    // Starts Xvfb on a display number it picks itself (-displayfd), so
    // parallel runs never collide. `errorFile` takes the server's output.
    explicit VirtualDisplay(const std::string& errorFile);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return !m_name.empty(); }
    // ":<n>", for DISPLAY.
    const std::string& name() const { return m_name; }
    // The whole screen as it is now; a null image when the server is gone.
    QImage grab() const;

    // A mapped top-level window: its title and place on the screen.
    struct Window {
        std::string title;
        QRect rect;
        unsigned long id = 0; // the X window
    };
    // Whether a window manager runs (_NET_SUPPORTING_WM_CHECK on the root).
    bool hasWindowManager() const;
    // Whether a compositing manager runs (the _NET_WM_CM_S0 selection has an owner).
    bool hasCompositor() const;
    // The mapped top-level windows of process `pid` (by their _NET_WM_PID),
    // bottom to top; under a window manager the clients inside its frames,
    // in root coordinates.
    std::vector<Window> windowsOf(pid_t pid) const;
    // The top-level window of a program (one with a _NET_WM_PID) that a
    // click at `point` reaches now: the topmost mapped window there, inside
    // a window manager's frame. `pid` is its owner; id 0 when the point
    // lies on no such window (the desktop, a frame's border).
    struct Hit {
        unsigned long id = 0;
        pid_t pid = -1;
    };
    Hit windowAt(QPoint point) const;
    // The top-level windows as the X server stacks them now, bottom to top,
    // one a line: id, owner's pid, map state, place and title (inside a
    // window manager's frame, the client's). For a failed press's message.
    std::string stacking() const;
    // The pointer's cursor as the server shows it now (ARGB), and where in
    // it the pointer's place is (`hotSpot`); a null image when the server is
    // gone.
    QImage cursor(QPoint* hotSpot = nullptr) const;
    // What a window manager does for a click on a task bar entry (no window
    // manager runs here): raises the mapped top-level window of process
    // `pid` that covers `place` above the others and gives it the keyboard.
    // False when there is no such window.
    bool raise(pid_t pid, const QRect& place) const;

    // What a click on a task bar entry does under a window manager: asks it
    // to activate the client window `id` (shown again when minimised, raised,
    // given the keyboard). False when no window manager runs.
    bool activate(unsigned long id) const;
    // What a double click on a window's title does under a window manager:
    // asks it to maximise the client window `id`. False when no window
    // manager runs.
    bool maximise(unsigned long id) const;

private:
    // Sends the window manager the request `request` about client window
    // `id` through the root window, as a pager or a title bar does; `fill`
    // sets the request's five data values.
    bool askWindowManager(unsigned long id, const char* request,
                          const std::function<void(Display*, long*)>& fill) const;
    static std::vector<Window> TopWindowsOf(Display* display, pid_t pid);
    static std::vector<Window> TopWindowsOfChecked(Display* display, pid_t pid);
    std::unique_ptr<km::test::ChildProcess> m_server;
    std::string m_name;
};

// Whether a cursor points with its top left corner, as every arrow does
// (the pointer's place, its hot spot, within its first quarter both ways);
// a cross, a hand's finger or a pen tip drawn in a cursor's middle do not.
bool PointsFromItsCorner(const QImage& cursor, QPoint hotSpot);

} // namespace e2e
