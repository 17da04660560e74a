#include "virtualdisplay.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstring>

namespace e2e {

VirtualDisplay::VirtualDisplay(const std::string& errorFile)
{
    km::test::ChildProcess::Options options;
    options.errorFile = errorFile;
    m_server = std::make_unique<km::test::ChildProcess>(
        "/usr/bin/Xvfb",
        std::vector<std::string>{"-displayfd", "1", "-screen", "0",
                                 std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten",
                                 "tcp", "-noreset"},
        options);
    std::string number;
    if (!m_server->started() || !m_server->readLine(number, 30000) || number.empty())
        return;
    m_name = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_server && m_server->started()) {
        m_server->kill(SIGTERM);
        if (m_server->wait(10000) < 0)
            m_server->kill(SIGKILL);
    }
}

QImage VirtualDisplay::grab() const
{
    if (!ok())
        return {};
    Display* display = XOpenDisplay(m_name.c_str());
    if (!display)
        return {};
    const ::Window root = DefaultRootWindow(display);
    XImage* shot = XGetImage(display, root, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    QImage image;
    if (shot && shot->bits_per_pixel == 32) {
        image = QImage(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(image.scanLine(y), shot->data + size_t(y) * shot->bytes_per_line, size_t(kWidth) * 4);
    }
    if (shot)
        XDestroyImage(shot);
    XCloseDisplay(display);
    return image;
}

std::vector<VirtualDisplay::Window> VirtualDisplay::windowsOf(pid_t pid) const
{
    std::vector<Window> found;
    if (!ok())
        return found;
    Display* display = XOpenDisplay(m_name.c_str());
    if (!display)
        return found;
    found = TopWindowsOf(display, pid);
    XCloseDisplay(display);
    return found;
}

bool VirtualDisplay::raise(pid_t pid, const QRect& place) const
{
    if (!ok())
        return false;
    Display* display = XOpenDisplay(m_name.c_str());
    if (!display)
        return false;
    bool raised = false;
    for (const Window& w : TopWindowsOf(display, pid)) {
        if (w.rect != place)
            continue;
        XRaiseWindow(display, w.id);
        XSetInputFocus(display, w.id, RevertToParent, CurrentTime);
        XSync(display, False);
        raised = true;
        break;
    }
    XCloseDisplay(display);
    return raised;
}

std::vector<VirtualDisplay::Window> VirtualDisplay::TopWindowsOf(Display* display, pid_t pid)
{
    std::vector<Window> found;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (pidAtom != 0 && XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const bool hasPid = XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                                   &format, &items, &after, &data) == Success
                && data && items == 1 && format == 32;
            const long owner = hasPid ? *reinterpret_cast<long*>(data) : -1;
            if (data)
                XFree(data);
            XWindowAttributes attributes {};
            if (owner != pid || !XGetWindowAttributes(display, children[i], &attributes)
                || attributes.map_state != IsViewable)
                continue;
            Window w;
            w.id = children[i];
            w.rect = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
            data = nullptr;
            if (XGetWindowProperty(display, children[i], nameAtom, 0, 1024, False, utf8, &type, &format, &items,
                                   &after, &data) == Success && data)
                w.title.assign(reinterpret_cast<const char*>(data), items);
            if (data)
                XFree(data);
            found.push_back(w);
        }
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace e2e
