#pragma once
// Joining and leaving as one concern: it owns the join (held messages, the
// tiles, the group switch's record), the leave boxes and the exit machine,
// carries the machine's steps out through its host, and keeps the text the
// main window gets with the exit code and the room's readiness.
#include "roomexitmachine.h"
#include "roomjoin.h"
#include "roomleave.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <bitset>
#include <memory>
#include <string>

class QWidget;
struct CCustomerInfo;

// The room's part of an exit.
class RoomPassageHost {
public:
    virtual ~RoomPassageHost() = default;
    // First phase: the meeting is left, the room hidden and the main window
    // asked back; the host asks the RTC room's exit and arms its time-out.
    virtual void LeaveMeeting(int reason) = 0;
    // A group switch: the RTC room is left for the switch's room.
    virtual void LeaveRtcForSwitch() = 0;
    // The room's question boxes go before either step below.
    virtual void CloseQuestionBoxes() = 0;
    // Back into an RTC room with the switch's join record (null: none kept).
    virtual void ReEnter(SharedEventRecord record) = 0;
    // Second phase: the room is let go with the first exit's code.
    virtual void Close(int exitCode) = 0;
    // The own share ends with the meeting, before the exit.
    virtual void CloseOwnShareForEnd() = 0;
    // Another participant removed by the host.
    virtual void RemoveParticipant(const std::string& userId) = 0;
};

class RoomPassage : public QObject {
    Q_OBJECT
public:
    // The second phase comes at the latest this long after the RTC exit was
    // asked; a group switch waits for its exit report this long.
    static constexpr int kRtcExitTimeoutMs = 2000;
    static constexpr int kSwitchGuardMs = 5000;

    // The leave boxes are children of `room`; the concern owns the hosts.
    RoomPassage(QWidget* room, std::unique_ptr<RoomPassageHost> host, std::unique_ptr<RoomJoinHost> join,
                std::unique_ptr<RoomLeaveHost> leave, int rtcExitTimeoutMs = kRtcExitTimeoutMs);
    ~RoomPassage() override;

    RoomJoin& Join() { return *m_join; }
    const RoomJoin& Join() const { return *m_join; }
    RoomLeave& Leave() { return *m_leave; }
    const RoomLeave& Leave() const { return *m_leave; }

    // Leaves for `reason` (EXIT_CODE_LEAVE is the user's own, anything else
    // forced); only the first exit runs its first phase.
    void Exit(int reason);
    // The same with the text the main window shows.
    void ExitWithMessage(const QString& text, int reason);
    void ArmRtcExitTimeout();
    void OnRtcExitTimeout();
    void OnRtcExited();
    void OnRtcEntered();
    // The RTC connection was lost: true when the user is to be told (never
    // on the way out).
    bool OnRtcLost();
    // A group switch's join answer: the record waits for the RTC room's exit.
    void SwitchGroup(SharedEventRecord record);

    // The meeting's end as the server tells it: ended by a host or an
    // administrator (`actor`, or anybody unknown), closed by its owner, this
    // client removed by `applying` (another removed is only gone), the RTC
    // signalling not back in time.
    void OnMeetingOver(const CCustomerInfo& actor);
    void OnOwnerForceClose(int reason);
    void OnKickout(const CCustomerInfo& applying, const CCustomerInfo& target);
    void OnRtcReconnectTimeout();
    // The room brought back up from the tray or a minimised state.
    void ShowRoom();

    bool IsExiting() const { return m_exit.IsExiting(); }
    bool IsSwitching() const { return m_exit.IsSwitching(); }
    int ExitCode() const { return m_exit.exitCode(); }
    bool IsSwitchGuardArmed() const { return m_timerRtcExit.isActive(); }

    // The text the main window gets with the exit code; the notice shown
    // when the chat application's exit ended the meeting.
    const QString& EndMessage() const { return m_qstrExitMsg; }
    void SetEndMessage(const QString& text) { m_qstrExitMsg = text; }
    const QString& ExitNotice() const { return m_qstrExitNotice; }
    void SetExitNotice(const QString& text) { m_qstrExitNotice = text; }

    bool IsRoomReady() const { return m_bRoomReady; }
    void SetRoomReady(bool ready) { m_bRoomReady = ready; }
    // The room's connections that are made once, whoever asks first.
    enum class Once { SignalMap, Events, SubtitleSlots, Count };
    // True the first time only.
    bool FirstTime(Once step);

private:
    void Run(RoomExitMachine::Step step);

    QWidget* m_room;
    std::unique_ptr<RoomPassageHost> m_host;
    RoomJoin* m_join;
    RoomLeave* m_leave;
    RoomExitMachine m_exit;
    QTimer m_timerRtcExit;
    int m_rtcExitTimeoutMs;
    QString m_qstrExitMsg;
    QString m_qstrExitNotice;
    bool m_bRoomReady = false;
    std::bitset<static_cast<size_t>(Once::Count)> m_done;
};
