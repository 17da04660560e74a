#include "xinput.h"

extern "C" {
#include <xdo.h>
}

#include <chrono>
#include <thread>

namespace e2e {

namespace {
// Between input events, so the program sees each one as a separate step
// (a press is not merged with the move before it). Microseconds.
constexpr useconds_t kKeyDelayUs = 12000;
constexpr auto kMoveGap = std::chrono::milliseconds(15);
} // namespace

XInput::XInput(const std::string& display)
    : m_xdo(xdo_new(display.c_str()))
{
}

XInput::~XInput()
{
    if (m_xdo)
        xdo_free(m_xdo);
}

bool XInput::settle()
{
    // A round trip: the server has taken every event before we go on.
    XSync(m_xdo->xdpy, False);
    return true;
}

bool XInput::click(const QRect& rect)
{
    if (!m_xdo || rect.isEmpty())
        return false;
    const QPoint c = rect.center();
    if (xdo_move_mouse(m_xdo, c.x(), c.y(), 0) != XDO_SUCCESS)
        return false;
    settle();
    std::this_thread::sleep_for(kMoveGap);
    const bool ok = xdo_click_window(m_xdo, CURRENTWINDOW, 1) == XDO_SUCCESS;
    return settle() && ok;
}

bool XInput::drag(QPoint from, QPoint to, int steps)
{
    if (!m_xdo || steps < 1)
        return false;
    if (xdo_move_mouse(m_xdo, from.x(), from.y(), 0) != XDO_SUCCESS)
        return false;
    settle();
    std::this_thread::sleep_for(kMoveGap);
    if (xdo_mouse_down(m_xdo, CURRENTWINDOW, 1) != XDO_SUCCESS)
        return false;
    bool ok = true;
    for (int i = 1; i <= steps; ++i) {
        const int x = from.x() + (to.x() - from.x()) * i / steps;
        const int y = from.y() + (to.y() - from.y()) * i / steps;
        ok = xdo_move_mouse(m_xdo, x, y, 0) == XDO_SUCCESS && ok;
        settle();
        std::this_thread::sleep_for(kMoveGap);
    }
    ok = xdo_mouse_up(m_xdo, CURRENTWINDOW, 1) == XDO_SUCCESS && ok;
    return settle() && ok;
}

bool XInput::type(const std::string& utf8)
{
    if (!m_xdo)
        return false;
    const bool ok = xdo_enter_text_window(m_xdo, CURRENTWINDOW, utf8.c_str(), kKeyDelayUs) == XDO_SUCCESS;
    return settle() && ok;
}

bool XInput::key(const std::string& name)
{
    if (!m_xdo)
        return false;
    const bool ok = xdo_send_keysequence_window(m_xdo, CURRENTWINDOW, name.c_str(), kKeyDelayUs) == XDO_SUCCESS;
    return settle() && ok;
}

} // namespace e2e
