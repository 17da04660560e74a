#include "dpiutil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>

namespace {

DPIUtil::MonitorSource& monitorSource()
{
    static DPIUtil::MonitorSource source;
    return source;
}

// Windows offers scales in steps of 25 %; a monitor's physical size gives
// only an estimate, so it is rounded to the nearest step.
float scaleFromSize(int pixels, int millimetres)
{
    if (pixels <= 0 || millimetres <= 0)
        return 1.0f;
    const double dpi = pixels * 25.4 / millimetres;
    const double steps = std::round(dpi / 96.0 * 4.0) / 4.0;
    return steps < 1.0 ? 1.0f : static_cast<float>(steps);
}

} // namespace

std::vector<MonitorInfo> DPIUtil::ReadXMonitors()
{
    std::vector<MonitorInfo> monitors;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return monitors;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return monitors;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (it.rem) {
        auto cookie = xcb_randr_get_monitors(c, it.data->root, 1);
        if (auto* reply = xcb_randr_get_monitors_reply(c, cookie, nullptr)) {
            for (auto m = xcb_randr_get_monitors_monitors_iterator(reply); m.rem; xcb_randr_monitor_info_next(&m))
                monitors.push_back({m.data->primary != 0, scaleFromSize(m.data->width, m.data->width_in_millimeters)});
            free(reply);
        }
    }
    xcb_disconnect(c);
    return monitors;
}

void DPIUtil::SetMonitorSource(MonitorSource source) { monitorSource() = std::move(source); }

void DPIUtil::MonitorScales(float& primary, float& secondary)
{
    // Read once, before the application object; each call starts afresh.
    primary = 1.0f;
    secondary = 1.0f;
    const auto monitors = monitorSource() ? monitorSource()() : ReadXMonitors();
    for (const auto& m : monitors) {
        if (m.primary)
            primary = m.scale;
        else
            secondary = m.scale; // the last other monitor wins
    }
}

float DPIUtil::SystemScale()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0f;
    const float f = static_cast<float>(screen->logicalDotsPerInchX() / 96.0);
    return f < 0.5f ? 1.0f : f;
}

float DPIUtil::ScreenScale(QScreen* screen)
{
    return screen ? static_cast<float>(screen->logicalDotsPerInch() / 96.0) : 1.0f;
}

QScreen* DPIUtil::ScreenOfWindow(QWindow* window)
{
    if (!window || window->width() <= 0 || window->height() <= 0)
        return nullptr;
    const QRect rect = window->geometry();
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect r = s->geometry().intersected(rect);
        const qint64 area = r.isEmpty() ? 0 : qint64(r.width()) * r.height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

float DPIUtil::WindowScale(QWindow* window) { return window ? ScreenScale(ScreenOfWindow(window)) : 1.0f; }
