#pragma once
// What the meeting controller needs of the meeting room window. The room
// window implements it and registers a maker with the controller
// (MeetingController::SetMeetingRoomFactory); the controller creates one room
// per joined meeting and reaches it only through these operations.

#include <komeetingdll/kosignalhelper.h>

#include <QString>

class QWidget;

class IMeetingRoom {
public:
    virtual ~IMeetingRoom() = default;

    // The window itself: shown, raised and, when the room ends, removed with
    // deleteLater by the controller.
    virtual QWidget* Widget() = 0;

    // A new meeting. The joined-meeting record is valid during the call only;
    // the room copies what it keeps.
    virtual void InitRoom(const stMsgContent& joined, bool dualScreen) = 0;
    // The signalling connection came back: the same window joins again.
    virtual void ReJoinMeeting(const stMsgContent& joined) = 0;

    // Set 2000 ms after the room was created; forwarded notices wait for it.
    virtual bool IsRoomReady() const = 0;
    virtual void SetRoomReady(bool ready) = 0;

    // Why the meeting ended, as the room tells it (sent with sigEndMeeting).
    virtual QString GetEndMessage() const = 0;

    // A second closing text the room sets for some exits (the chat
    // application ended, ...); empty otherwise. The application manager
    // shows it before it restores its windows.
    virtual QString GetExitNotice() const = 0;

    // The local user's discussion role ("HOST", "VIEWER"; empty before the
    // discussion state came).
    virtual QString GetDiscussAuth() const = 0;
    // Meeting-information changes, forwarded by the controller.
    virtual void OnJoinedMeetingBroadcast(const FullCustomerInfo& joined) = 0;
    virtual void OnModifyOtherNickName(const CCustomerInfo& apply_customerinfo, CCustomerInfo target_customerinfo,
                                       const QString& nickname, bool isModifiedBySelf) = 0;
    virtual void OnSetHost(const CCustomerInfo& applying, CCustomerInfo target, bool retrieve) = 0;
    // The record is valid during the call only.
    virtual void OnModifyMeetingTheme(const stMsgContent& record) = 0;
    virtual void OnGroupDiscussionAuth(QString param) = 0;
    virtual void OnGroupDiscussionInfo(QString param) = 0;
    virtual void OnGroupDiscussionMembers(QString param) = 0;
    virtual void OnGroupDiscussionApplyList(QString param) = 0;
    virtual void OnGroupDiscussionJoinInfo(QString param) = 0;
    // The caption settings page's recognition (-1: the languages chosen there).
    virtual void InitSpeechRecognize(int language) = 0;
    virtual void StopSpeechRecognize() = 0;

    // Opens the annotation over the current share.
    virtual void share_ShowTORWhiteBoard(const QString& userId, const QString& name, bool ownShare, bool show) = 0;
    // One chat line to every discussion group; `own` lines are not unread.
    virtual void AddChatMessage(const QString& message, const QString& senderName, const QString& receiver,
                                int kind, bool own) = 0;
};
