#pragma once
// What the meeting controller needs of the meeting room window. The room
// window implements it and registers a maker with the controller
// (MeetingController::SetMeetingRoomFactory); the controller creates one room
// per joined meeting and reaches it only through these operations.

#include <QString>

class QWidget;
struct SignalEventRecord;

class IMeetingRoom {
public:
    virtual ~IMeetingRoom() = default;

    // The window itself: shown, raised and, when the room ends, removed with
    // deleteLater by the controller.
    virtual QWidget* Widget() = 0;

    // A new meeting. The joined-meeting record is valid during the call only;
    // the room copies what it keeps.
    virtual void InitRoom(const SignalEventRecord& joined, bool dualScreen) = 0;
    // The signalling connection came back: the same window joins again.
    virtual void ReJoinMeeting(const SignalEventRecord& joined) = 0;

    // Set 2000 ms after the room was created; forwarded notices wait for it.
    virtual bool IsRoomReady() const = 0;
    virtual void SetRoomReady(bool ready) = 0;

    // Why the meeting ended, as the room tells it (sent with sigEndMeeting).
    virtual QString GetEndMessage() const = 0;

    // The current discussion group's name ("HOST" in the main meeting).
    virtual QString GetDiscussGroupName() const = 0;
    // Opens the annotation over the current share.
    virtual void share_ShowTORWhiteBoard(const QString& userId, const QString& name, bool ownShare, bool show) = 0;
    // One chat line to every discussion group; `own` lines are not unread.
    virtual void AddChatMessage(const QString& message, const QString& senderName, const QString& receiver,
                                int kind, bool own) = 0;
};
