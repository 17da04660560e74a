#pragma once
// A running meeting in the local cloud that a join by number can enter: the
// number range counted as private, the listener on both helpers, the
// controller with a recording room; the destructor leaves the meeting and
// unhooks the listener.

#include "controllerfixture.h"

#include <localcloud/localcloudscript.h>

#include <QPointer>

#include <string>

class CloudMeetingJoin {
public:
    CloudMeetingJoin(localcloud::LocalCloudScript& script, const std::string& meetingId, const std::string& theme);
    ~CloudMeetingJoin();
    // Only the cloud's side: a running meeting of that number (global id
    // "g-" + number) inside the private number range; with
    // `firstAttendeeHosts` its first attendee becomes its creator and host.
    static bool PutRunningMeeting(localcloud::LocalCloudScript& script, const std::string& meetingId,
                                  const std::string& theme, bool firstAttendeeHosts = false);
    bool ok() const { return m_ok; }
    MeetingController* Controller() const { return m_controller; }
    RecordingRoom* Room() const { return m_room.data(); }

private:
    bool m_ok = false;
    MeetingController* m_controller = nullptr;
    QPointer<RecordingRoom> m_room;
};
