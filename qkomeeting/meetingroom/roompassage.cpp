/*
 * Feeds exit requests, RTC reports and time-outs into RoomExitMachine and carries out the step it
 * answers with. Exit runs the first phase through the host; later the RTC exit report or a
 * time-out reaches Run, which either closes the room or re-enters for a group switch. The server's
 * end messages set the text for the main window first and then go through Exit. The machine
 * decides what counts, so handlers act on its step and not on the event alone.
 */
#include "roompassage.h"
#include "roomwords.h"

#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QWidget>

namespace {

// The map is searched under the hub's mutex. Null means the user has no entry, and callers then
// use a wording without a name.
CVideoCtrl* ControlOf(const CCustomerInfo& info)
{
    QGlobalData* hub = QGlobalData::Instance();
    const std::string id = UserIdOf(info);
    QMutexLocker lock(&hub->m_mutexUserVideo);
    const auto it = hub->m_UserVideoMap.find(id);
    return it == hub->m_UserVideoMap.end() ? nullptr : it->second;
}

// Any role other than 1 is worded as administrator.
QString RoleWord(const CVideoCtrl& ctrl)
{
    return ctrl.GetRole() == 1 ? Tr("主持人") : Tr("管理员");
}

} // namespace

RoomPassage::RoomPassage(QWidget* room, std::unique_ptr<RoomPassageHost> host, std::unique_ptr<RoomJoinHost> join,
                         std::unique_ptr<RoomLeaveHost> leave, int rtcExitTimeoutMs)
    : QObject(room), m_room(room), m_host(std::move(host)), m_join(new RoomJoin(this, std::move(join))),
      m_leave(new RoomLeave(room, std::move(leave))), m_rtcExitTimeoutMs(rtcExitTimeoutMs)
{
    // The guard of a group switch whose RTC exit is not reported.
    connect(&m_timerRtcExit, &QTimer::timeout, this, [this] {
        // A QTimer repeats by default; stopping it first makes the guard fire once per switch.
        m_timerRtcExit.stop();
        OnRtcExitTimeout();
    });
}

RoomPassage::~RoomPassage() = default;

void RoomPassage::Exit(int reason)
{
    const RoomExitMachine::Step step = m_exit.Handle(
        reason == EXIT_CODE_LEAVE ? RoomExitMachine::Event::Leave : RoomExitMachine::Event::End, reason);
    // A repeated exit gets another step and ends here, so the meeting is not left twice.
    if (step != RoomExitMachine::Step::FirstPhase)
        return;
    // A group switch waiting for its RTC exit is dropped: the room leaves.
    m_join->ForgetGroupJoin();
    m_timerRtcExit.stop();
    m_host->LeaveMeeting(reason);
}

void RoomPassage::ExitWithMessage(const QString& text, int reason)
{
    // The text is stored first because Exit calls the host's LeaveMeeting before it returns.
    m_qstrExitMsg = text;
    Exit(reason);
}

// This single shot has no handle to stop it, so it also fires when the RTC exit was reported in
// time. The machine then decides whether anything is left to do, and Run ignores a None step.
void RoomPassage::ArmRtcExitTimeout()
{
    QTimer::singleShot(m_rtcExitTimeoutMs, this, &RoomPassage::OnRtcExitTimeout);
}

void RoomPassage::OnRtcExitTimeout()
{
    const RoomExitMachine::Step step = m_exit.Handle(RoomExitMachine::Event::RtcExitTimeout);
    if (step != RoomExitMachine::Step::None)
        qInfo() << "OnTimeOutRtcExit";
    Run(step);
}

void RoomPassage::OnRtcExited()
{
    Run(m_exit.Handle(RoomExitMachine::Event::RtcExited));
}

void RoomPassage::OnRtcEntered()
{
    m_exit.Handle(RoomExitMachine::Event::RtcEntered);
}

bool RoomPassage::OnRtcLost()
{
    return m_exit.Handle(RoomExitMachine::Event::RtcLost) == RoomExitMachine::Step::ShowLoss;
}

void RoomPassage::SwitchGroup(SharedEventRecord record)
{
    if (m_exit.Handle(RoomExitMachine::Event::GroupSwitch) != RoomExitMachine::Step::LeaveRtcForSwitch)
        return;
    // The record is stored before the RTC room is left, because the exit report leads to Run,
    // which takes it for the re-entry. The guard then covers a report that does not come within
    // 5000 ms.
    m_join->KeepGroupJoin(std::move(record));
    m_host->LeaveRtcForSwitch();
    m_timerRtcExit.start(kSwitchGuardMs);
}

void RoomPassage::Run(RoomExitMachine::Step step)
{
    switch (step) {
    case RoomExitMachine::Step::ReEnter:
        m_host->CloseQuestionBoxes();
        // The guard is stopped before re-entering, so it cannot fire into the new RTC room.
        m_timerRtcExit.stop();
        qInfo() << "[APP]OnRtcExitRoom,and ReEnterRtcRoom";
        m_host->ReEnter(m_join->TakeGroupJoin());
        break;
    case RoomExitMachine::Step::SecondPhase:
        qInfo() << "[APP]OnRtcExitRoom";
        m_host->CloseQuestionBoxes();
        m_timerRtcExit.stop();
        m_host->Close(m_exit.exitCode());
        break;
    default:
        break;
    }
}

// Each step has one bit: the first call for Events sets bit 1 and returns true, later ones find it
// set and return false. `Count` is only the size; bitset::test would throw for it.
bool RoomPassage::FirstTime(Once step)
{
    const size_t bit = static_cast<size_t>(step);
    if (m_done.test(bit))
        return false;
    m_done.set(bit);
    return true;
}

void RoomPassage::OnMeetingOver(const CCustomerInfo& actor)
{
    // The own share is closed while the room is still in the meeting, since Exit starts leaving
    // it.
    m_host->CloseOwnShareForEnd();
    if (CVideoCtrl* ctrl = ControlOf(actor)) {
        ExitWithMessage(RoleWord(*ctrl) + Tr(" %1 结束当前会议").arg(ctrl->GetName()), EXIT_CODE_MEETING_OVER);
        return;
    }
    // The server ended the meeting whoever asked (a web console, a host who
    // already left): staying would leave the user in a meeting that is over.
    ExitWithMessage(Tr("主持人结束当前会议"), EXIT_CODE_MEETING_OVER);
}

// `reason` is only logged; the room leaves with EXIT_CODE_OWNER_CLOSE whatever its value.
void RoomPassage::OnOwnerForceClose(int reason)
{
    qInfo() << "[APP]OnSingalOwnerForceClose reason:" << reason;
    m_qstrExitMsg = Tr("会议发起人结束会议");
    m_host->CloseOwnShareForEnd();
    Exit(EXIT_CODE_OWNER_CLOSE);
}

void RoomPassage::OnKickout(const CCustomerInfo& applying, const CCustomerInfo& target)
{
    // The message also arrives when somebody else is removed; then just that participant goes and
    // this client stays.
    if (!CKoSignalHelper::GetInstance().IsTargetCustomer(target)) {
        m_host->RemoveParticipant(UserIdOf(target));
        return;
    }
    QString text = Tr("主持人将您请出会议");
    if (CVideoCtrl* ctrl = ControlOf(applying))
        text = Tr("%1 %2 将您请出会议").arg(RoleWord(*ctrl), ctrl->GetName());
    m_qstrExitMsg = text;
    CKoRTCHelper::GetInstance().WriteLog("ExitRoom: 被请出会议");
    qInfo() << "[APP]OnKickoutBroadcast on_ExitMeeting";
    Exit(EXIT_CODE_KICKED_OUT);
}

void RoomPassage::OnRtcReconnectTimeout()
{
    // A meeting without sound or pictures is left with a reason, not kept.
    if (IsExiting())
        return;
    // Set only after the IsExiting test, so an exit already under way keeps its own message.
    m_qstrExitMsg = Tr("RTC信令断开！");
    Exit(EXIT_CODE_NETWORK);
}

void RoomPassage::ShowRoom()
{
    m_room->showNormal();
    m_room->activateWindow();
    // Clears the minimised bit and adds the active one, keeping the other state bits.
    m_room->setWindowState((m_room->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}
