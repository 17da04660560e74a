// The host's window of a discussion in groups and everything the
// discussion's broadcasts do on a client: records, clocks, invitations into
// group rooms and the way back to the main meeting. It lives as long as the
// meeting room that made it.
#pragma once

#include "groupcardsmodel.h"
#include "groupdiscussionrecords.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>

// Only pointers to these classes are used here, so their headers stay out. A caller that does more
// than pass such a pointer on, for example one it got from Settings(), needs that class's own
// header.
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class BreakDiscussion;
class DlgDisGrpChat;
class GroupDiscussionPersonInfo;
class MeetingRoomGroupDiscussionSetting;
class ToastDiscussCutDown;

class MeetingRoomGroupDiscussionIn final : public QDialog {
    Q_OBJECT
public:
    // `localSeconds` is the local clock in Unix seconds (tests drive it).
    explicit MeetingRoomGroupDiscussionIn(QWidget* parent,
                                          groupdiscuss::ServerClock::LocalSeconds localSeconds = {});
    // Defined out of line, so a change to the clean-up doesn't touch this header.
    ~MeetingRoomGroupDiscussionIn() override;

    // ---- the window -------------------------------------------------------
    void UpdateDiscussStatus(int status);
    // Reads the status straight from the auth record. There is no second copy in the window that
    // could drift from it.
    int GetDiscussStatus() const { return m_auth.discuss_status; }
    QString GetAuth() const { return m_auth.auth; }
    // Exactly 1 counts as yes; 0 and any other number read as no.
    bool IsFreeReturn() const { return m_info.free_return == 1; }
    bool IsDiscussEntryAvailable() const;
    // Returns a copy and isn't const, unlike CurrentGroupRoom() below, which hands out a const
    // reference to the member.
    DiscussRoomInfo GetCurrentGroupInfo();
    bool IsCurrentMeeting(const QString& groupId) const;
    int GetMemberDiscussState(const QString& uuid) const { return m_cards.GetMemberStatus(uuid); }
    void AddHelpApply(const QString& groupId, const QString& applyId, const QString& applyUuid,
                      const QString& ownUserId);
    void RemoveHelpApply(const QString& groupId, const QString& applyId, const QString& applyUuid,
                         const QString& ownUserId);
    // Asks the card model by group id alone, so it can't tell whose request is pending, although
    // adding and removing also take the request's id and user ids.
    bool HasHelpApply(const QString& groupId) const { return m_cards.HasHelpRequest(groupId); }
    void ReplyHelpApply(const QString& groupId, bool accept);
    // Answers through the three non-const references as well as the return value. Being const, it
    // can't change the window's plain members.
    bool ParseHelpApply(const QString& text, QString& groupId, QString& groupName, QString& applyId) const;
    void StartEndCountdown();
    bool IsEndCountdownRunning() const;
    void ShowGrayWidget();
    void ShowBreakDiscussion();

    // ---- the discussion's broadcasts ---------------------------------------
    void SetAuthRecord(GroupDiscussAuth auth);
    // The handlers take the message as text, so reading it into records is the job of this class
    // and not of the caller.
    void OnDiscussInfo(const QString& text);
    void OnJoinInfo(const QString& text);
    void OnGroupMembers(const QString& text);
    void OnAddGroupBroadcast(const QString& text);
    void OnDeleteGroupBroadcast(const QString& text);
    void OnModifyGroupNameBroadcast(const QString& text);
    void OnGroupMemberBroadcast(const QString& text);
    void OnMemberGroupStatusBroadcast(const QString& text);
    void OnApplyList(const QString& text);
    void OnCountdownBroadcast(const QString& text);
    // Unlike the other broadcast handlers here, it carries no text: the call itself is the whole
    // message.
    void OnEndDiscussionBroadcast();
    void JoinGroupRoom(const QString& text);
    void ReturnToMainRoom(const QString& text);
    void ShowJoinFailed();
    void UpdateGroupState(bool inGroupRoom, const QString& globalId);
    bool ShowFromToolbar();

    // What the window keeps, for the room and for tests.
    GroupCardsModel& Cards() { return m_cards; }
    // This and the pointer getters below return the member as it stands, which is null until
    // something sets it, so callers have to check.
    GroupDiscussionPersonInfo* CardsView() const { return m_pCardsView; }
    // The record getters return references into the window. They show later changes and end with
    // the window, so copy the record if you need a snapshot.
    const GroupDiscussInfo& Info() const { return m_info; }
    const DiscussRoomInfo& CurrentGroupRoom() const { return m_curRoom; }
    const DiscussRoomInfo& MainRoom() const { return m_mainRoom; }
    const QString& InvitedGroupId() const { return m_invitedGroupId; }
    MeetingRoomGroupDiscussionSetting* Settings() const { return m_setting; }
    BreakDiscussion* BreakDialog() const { return m_break; }
    ToastDiscussCutDown* CountdownToast() const { return m_toast; }
    DlgDisGrpChat* AllGroupsMessage() const { return m_chat; }
    QTimer* DiscussTimer() const { return m_timerDiscuss; }
    QTimer* RemindTimer() const { return m_timerRemind; }
    QTimer* SecondTimer() const { return m_timerSecond; }

    // Unlike the private pointers below, these have no default value, so they mean nothing until
    // they have been assigned.
    QFrame* frame;
    QLabel* lblTitle;
    QPushButton* pbClose;
    QPushButton* pbInstall;
    QPushButton* pbReCreate;
    QPushButton* pbAdd;
    QPushButton* pbStart;
    QPushButton* btnSendAllMsg;
    QPushButton* btnEndDiscuss;
    QWidget* countDownWidget;
    QLabel* lblRemind;
    QWidget* meetingroomGrayWidget;

signals:
    void sigRecreateGroup();
    void sigGroupDiscussTip();

public slots:
    // The on_<object>_clicked names follow the pattern that Qt's connectSlotsByName looks for.
    // Where that is used, renaming a slot or its button's object name alone drops the link without
    // a compile error.
    void on_pbClose_clicked();
    void on_pbInstall_clicked();
    void on_pbAdd_clicked();
    void on_pbReCreate_clicked();
    void on_pbStart_clicked();
    void on_btnSendAllMsg_clicked();
    void slotHideGrayWidget();
    void OnUpdateGroupCount(int count);
    void slotTimeoutDiscuss();
    void slotTimeoutRemind();
    void slotTimeoutSecondDiscuss();

protected:
    // Sees another object's events only once this window is installed as its filter. Returning
    // true keeps the event from that object.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnEndDiscussClicked();
    void OnLateOpenStart();
    void OnMyGroupAssigned(const QString& groupId, const DiscussMemberItem& member);
    void InviteInto(const QString& groupId, bool atOnce);
    void ShowInvitationBox();
    void ReturnToMain(const QString& notice);
    void RunningTitle(int clock);
    // These three are static and get no window to read from, so their answers rest on state kept
    // outside this object.
    static int CameraState();
    static int MicState();
    static bool InGroupRoom();
    // Drops the local user's pending call for help (the hub's texts and the
    // tool bar's pending state).
    void ForgetOwnHelpRequest();

    GroupDiscussAuth m_auth;
    GroupDiscussInfo m_info;
    DiscussRoomInfo m_curRoom;
    DiscussRoomInfo m_mainRoom;
    DiscussCountdownInfo m_countdown;
    QString m_invitedGroupId;
    // Members are constructed in the order declared here, so the clock exists before
    // m_localSeconds does, and its initialiser mustn't read that member.
    groupdiscuss::ServerClock m_serverClock;
    groupdiscuss::ServerClock::LocalSeconds m_localSeconds;
    groupdiscuss::NameDecipher m_decipher;
    // Constructed after the clock and the decipher and destroyed before them. Keep that order if
    // the model is given references to either.
    GroupCardsModel m_cards;
    GroupDiscussionPersonInfo* m_pCardsView = nullptr;
    MeetingRoomGroupDiscussionSetting* m_setting = nullptr;
    BreakDiscussion* m_break = nullptr;
    ToastDiscussCutDown* m_toast = nullptr;
    DlgDisGrpChat* m_chat = nullptr;
    QTimer* m_timerDiscuss = nullptr;
    QTimer* m_timerRemind = nullptr;
    QTimer* m_timerSecond = nullptr;
    bool m_dragging = false;
    QPoint m_lastPos;
    // Lets the test helper reach the private members, so renaming one can break the tests too.
    friend struct GroupDiscussionTestAccess;
};
