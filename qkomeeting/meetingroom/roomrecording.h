#pragma once
// The room's local recording: the floating bar made on first use, the
// recording state (which lifts the screenshot ban while it runs), the bar's
// place by the room's state, and its end with a leave, a group room or the
// engine's own stop.
#include "roomprotection.h"

#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

class QWidget;
class RecordFloatBar;

// What the bar's place depends on.
struct RecordBarSurroundings {
    QPoint room;       // the room's top-left on the desktop
    int roomHeight = 0;
    int toolBarY = 0;  // the tool bar's top inside the room
    bool ownShare = false;
    bool dualExtended = false; // two screens, the second one extending the desktop
    QRect shareArea;   // the available area of the share's display
};

struct RecordBarPlace {
    QPoint pos;
    bool onTop = false; // stays on top of the share
    bool move = true;   // false: the user's own place is kept
};

// What the recording needs of the room around it.
class RoomRecordingHost {
public:
    virtual ~RoomRecordingHost() = default;
    // Host or administrator, or the host granted the right.
    virtual bool MayRecord() const = 0;
    virtual void Tip(const QString& text) = 0;
    // The recording started or ended: the screenshot ban follows.
    virtual void RecordingChanged() = 0;
    virtual RecordBarSurroundings BarSurroundings() const = 0;
};

class RoomRecording : public QObject, public RoomProtectionHost {
    Q_OBJECT
public:
    // The bar is a child of `room`, which owns the concern.
    RoomRecording(QWidget* room, std::unique_ptr<RoomRecordingHost> host);
    ~RoomRecording() override;

    // Where a bar of `barHeight` goes.
    static RecordBarPlace PlaceFor(const RecordBarSurroundings& s, int barHeight, bool movedByUser);
    // The saved-file notice follows the bar's end by this much, in ms.
    static constexpr int kFinishedNoticeMs = 500;

    RecordFloatBar* Bar();
    bool IsRecording() const override { return m_bRecording; }

    // The more panel's record entry: recording with the right, asking for it without.
    void OnRecordRequested();
    // Shows the bar and starts with `text` as tip, or stops a running recording.
    void StartOrStop(const QString& text);
    // The bar ended the recording.
    void OnFinished();
    // The engine stopped on its own: the bar only closes.
    void OnEngineStopped();
    // Leaving the meeting or the RTC room ends a recording.
    void StopForExit();
    // A group room does not take the recording along.
    void FinishForGroupRoom();
    // The minimised room: shown again so the window system keeps it up.
    void KeepBarUp();
    void PlaceBar();

private:
    QWidget* m_room;
    std::unique_ptr<RoomRecordingHost> m_host;
    QPointer<RecordFloatBar> m_pRecordFloatBar;
    bool m_bRecording = false;
};
