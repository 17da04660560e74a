#pragma once

// Display scale factors (1.0 = 96 dots per inch). The monitor scales are read
// before the application object exists, straight from the X server.

#include <QObject>

#include <functional>
#include <vector>

class QScreen;
class QWindow;

struct MonitorInfo {
    bool primary = false;
    float scale = 1.0f;
};

class DPIUtil final : public QObject {
    Q_OBJECT
public:
    // The primary monitor's factor and the last other monitor's; 1.0 each
    // when there is no display or a monitor reports nothing usable.
    static void MonitorScales(float& primary, float& secondary);
    static float SystemScale();
    static float ScreenScale(QScreen* screen);
    static QScreen* ScreenOfWindow(QWindow* window);
    static float WindowScale(QWindow* window);

    // Where the monitors come from (default: the X server through RandR).
    using MonitorSource = std::function<std::vector<MonitorInfo>()>;
    static void SetMonitorSource(MonitorSource source);
    // The X server's monitors; empty without a display.
    static std::vector<MonitorInfo> ReadXMonitors();
};
