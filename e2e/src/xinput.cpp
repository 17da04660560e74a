#include "xinput.h"

#include <QString>
#include <QVector>

extern "C" {
#include <xdo.h>
}
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace e2e {

namespace {
// Between input events, so the program sees each one as a separate step
// (a press is not merged with the move before it). Microseconds.
constexpr useconds_t kKeyDelayUs = 30000;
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

bool XInput::move(QPoint to)
{
    if (!m_xdo)
        return false;
    const bool ok = xdo_move_mouse(m_xdo, to.x(), to.y(), 0) == XDO_SUCCESS;
    settle();
    std::this_thread::sleep_for(kMoveGap);
    return ok;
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
    Display* d = m_xdo->xdpy;
    // Each distinct character gets a spare key code of its own for the whole
    // text, with the character on both levels (no Shift needed). Re-mapping
    // one key per character lets a program read a key press against the map
    // of the next or the previous character, which drops or swaps letters.
    const QVector<uint> chars = QString::fromUtf8(utf8.c_str()).toUcs4();
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(d, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(d, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    if (!map)
        return false;
    std::vector<KeyCode> spare;
    for (int code = maxCode; code >= minCode; --code) {
        bool unused = true;
        for (int i = 0; i < perCode; ++i)
            unused = unused && map[(code - minCode) * perCode + i] == NoSymbol;
        if (unused)
            spare.push_back(KeyCode(code));
    }
    XFree(map);
    std::vector<std::pair<uint, KeyCode>> bound;
    auto codeOf = [&](uint c) -> KeyCode {
        for (const auto& [ch, code] : bound)
            if (ch == c)
                return code;
        if (bound.size() >= spare.size())
            return 0;
        const KeyCode code = spare[bound.size()];
        // Latin-1 characters are their own key symbols; the others are
        // 0x01000000 + their code point.
        KeySym sym = (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF) ? KeySym(c) : KeySym(0x01000000 + c);
        KeySym both[2] = {sym, sym};
        XChangeKeyboardMapping(d, code, 2, both, 1);
        bound.emplace_back(c, code);
        return code;
    };
    std::vector<KeyCode> keys;
    for (uint c : chars)
        keys.push_back(codeOf(c));
    XSync(d, False);
    // The program hears of the new map before the first key.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    bool ok = true;
    for (KeyCode code : keys) {
        ok = code != 0 && ok;
        if (code == 0)
            continue;
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::microseconds(kKeyDelayUs));
    }
    // The keys are read before their symbols go.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& entry : bound) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(d, entry.second, 2, none, 1);
    }
    XSync(d, False);
    return ok;
}

} // namespace e2e
