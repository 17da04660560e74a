#pragma once
// What the application manager asks of the meeting controller. The
// controller registers itself with VelmoraAppManager::SetMeetingControl
// while it exists and connects its start and end signals to the manager's
// OnMeetingStarted and OnMeetingEnded. Without a controller no join is
// made: the manager says so in its log and drops the request.

#include <QByteArray>
#include <QString>

class QWidget;

class AppMeetingControl {
public:
    virtual ~AppMeetingControl() = default;
    // Joins a meeting by number; the three texts are UTF-8.
    virtual void EnterMeeting(const QByteArray& meetingId, const QByteArray& nickName, const QByteArray& pwd) = 0;
    // Starts a meeting of one's own; the last two are the microphone-on
    // and camera-on choices.
    virtual void StartMeeting(const QString& nickName, const QString& pwd, int scope, QWidget* parent, bool micOn,
                              bool camOn) = 0;
    // The user is logged out once the meeting room closes.
    virtual void SetLogoutAfterMeeting(bool logout) = 0;
    // Writes the report keys of the user information off the UI thread.
    virtual void RunDetachedTask() = 0;
    // The closing room's own notice (set only for some exits); empty when
    // there is none or no room any more.
    virtual QString RoomExitNotice() const = 0;
};
