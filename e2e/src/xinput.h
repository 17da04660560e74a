#pragma once
// Real X input on one display, made through the server's test extension
// (libxdo): what a user's mouse and keyboard would send.

#include <QPoint>
#include <QRect>

#include <string>

typedef struct xdo xdo_t;

namespace e2e {

class XInput final {
public:
    explicit XInput(const std::string& display);
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool ok() const { return m_xdo != nullptr; }
    // Moves the pointer to `to` (no button pressed).
    bool move(QPoint to);
    // A left click at the centre of `rect`.
    bool click(const QRect& rect);
    // Left button down at `from`, `steps` moves along the straight line, up
    // at `to`.
    bool drag(QPoint from, QPoint to, int steps = 20);
    // Types UTF-8 text into the window that has the keyboard focus: each
    // distinct character is mapped to a spare key while the text is typed.
    bool type(const std::string& utf8);

private:
    bool settle();
    xdo_t* m_xdo = nullptr;
};

} // namespace e2e
