#include "roompassage.h"

#include <QDebug>
#include <QWidget>

RoomPassage::RoomPassage(QWidget* room, std::unique_ptr<RoomPassageHost> host, std::unique_ptr<RoomJoinHost> join,
                         std::unique_ptr<RoomLeaveHost> leave)
    : QObject(room), m_host(std::move(host)), m_join(new RoomJoin(this, std::move(join))),
      m_leave(new RoomLeave(room, std::move(leave)))
{
    // The guard of a group switch whose RTC exit is not reported.
    connect(&m_switchGuard, &QTimer::timeout, this, [this] {
        m_switchGuard.stop();
        OnRtcExitTimeout();
    });
}

RoomPassage::~RoomPassage() = default;

void RoomPassage::Exit(int reason)
{
    const RoomExitMachine::Step step = m_exit.Handle(
        reason == EXIT_CODE_LEAVE ? RoomExitMachine::Event::Leave : RoomExitMachine::Event::End, reason);
    if (step != RoomExitMachine::Step::FirstPhase)
        return;
    // A group switch waiting for its RTC exit is dropped: the room leaves.
    m_join->ForgetGroupJoin();
    m_switchGuard.stop();
    m_host->LeaveMeeting(reason);
}

void RoomPassage::ExitWithMessage(const QString& text, int reason)
{
    m_endMessage = text;
    Exit(reason);
}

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
    m_join->KeepGroupJoin(std::move(record));
    m_host->LeaveRtcForSwitch();
    m_switchGuard.start(kSwitchGuardMs);
}

void RoomPassage::Run(RoomExitMachine::Step step)
{
    switch (step) {
    case RoomExitMachine::Step::ReEnter:
        m_host->CloseQuestionBoxes();
        m_switchGuard.stop();
        qInfo() << "[APP]OnRtcExitRoom,and ReEnterRtcRoom";
        m_host->ReEnter(m_join->TakeGroupJoin());
        break;
    case RoomExitMachine::Step::SecondPhase:
        qInfo() << "[APP]OnRtcExitRoom";
        m_host->CloseQuestionBoxes();
        m_switchGuard.stop();
        m_host->Close(m_exit.exitCode());
        break;
    default:
        break;
    }
}

bool RoomPassage::FirstTime(Once step)
{
    const size_t bit = static_cast<size_t>(step);
    if (m_done.test(bit))
        return false;
    m_done.set(bit);
    return true;
}
