#pragma once
// The meeting's protections of what is shown: the share watermark (a host's
// switch, its text renewed at every whole minute while another
// participant's share shows it) and the screenshot ban (a host's switch,
// the windows' protection applied again after the tiles are in place, a
// picture reaching the clipboard reported and told).
#include <QObject>
#include <QTimer>

#include <memory>

class QWidget;

// At most one screenshot notice per 300 ms: a change exactly 300 ms after
// the last notice does not pass. The first change always passes.
class ScreenshotNoticeGate {
public:
    explicit ScreenshotNoticeGate(qint64 nowMs) : m_lastMs(nowMs - 2000) {}
    bool Pass(qint64 nowMs);

private:
    qint64 m_lastMs;
};

// What the protections need of the room around them.
class RoomProtectionHost {
public:
    virtual ~RoomProtectionHost() = default;
    // A running local recording lifts the screenshot ban so it can capture.
    virtual bool IsRecording() const = 0;
};

class RoomProtection : public QObject {
    Q_OBJECT
public:
    // The ban's protection is applied again this long after a change.
    static constexpr int kApplyDelayMs = 1000;
    // The notice goes over `room`; the host goes with the protections.
    RoomProtection(QWidget* room, const RoomProtectionHost& host, int applyDelayMs = kApplyDelayMs);

    // ---- share watermark ----
    // 2199: the meeting's state, not the user's saved default.
    void OnShareWatermarkSwitched(bool on);
    // Ticks at the next whole minute while another's share shows the
    // watermark (the screen module draws it on network type 2 only), else stops.
    void ArmWatermarkTimer();
    // The minute tick: the text carries the time.
    void RenewWatermark();
    void StopWatermarkTimer() { m_timerWaterMarker.stop(); }
    bool IsWatermarkTimerActive() const { return m_timerWaterMarker.isActive(); }

    // ---- screenshot ban ----
    // 2200: the meeting's state, told to the signalling and the hub.
    void OnForbidScreenShotSwitched(bool on);
    // The protection for the ban as it stands now, and again after the delay.
    void Apply();
    void ApplyLater();
    // A picture copied while the meeting forbids screenshots is reported.
    void OnClipboardDataChanged();
    // The ban's protection was applied and logged once in this room.
    bool IsNoticeLogged() const { return m_noticeLogged; }

private:

    QWidget* m_room;
    const RoomProtectionHost* m_host;
    QTimer m_timerWaterMarker;
    int m_applyDelayMs;
    bool m_noticeLogged = false;
};
