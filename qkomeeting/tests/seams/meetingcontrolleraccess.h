#pragma once
// Reaches into the meeting controller from the client's test programs: the
// process-wide one is dropped between tests, its surroundings replaced and
// its flow state read.

#include "meetingcontroller.h"

struct MeetingControllerTestAccess {
    // A test that runs after another in one process meets no controller, as
    // in a new process.
    static void DropInstance()
    {
        MeetingController* instance = nullptr;
        {
            std::lock_guard<std::mutex> lock(MeetingController::s_instanceLock);
            std::swap(instance, MeetingController::s_instance);
        }
        delete instance;
    }

    static MeetingController::Surroundings& Surroundings(MeetingController& c) { return c.m_env; }
    // The 100 ms ticks are then driven by calling slTimer.
    static void StopTimer(MeetingController& c) { c.m_timer.stop(); }
    static void SetSchedule(MeetingController& c, std::function<void(int, std::function<void()>)> schedule)
    {
        c.m_env.schedule = std::move(schedule);
    }
    static void SetAppExit(MeetingController& c, std::function<void()> exitApp) { c.m_env.appExit = std::move(exitApp); }
    static void SetWaits(MeetingController& c, int anonymousLoginMs, int sysConfigMs)
    {
        c.m_env.anonymousLoginWaitMs = anonymousLoginMs;
        c.m_env.sysConfigWaitMs = sysConfigMs;
    }
    // Quality reports go to `send` and ask `joined`; the poll timer is left
    // to the test.
    static void SetQualitySend(MeetingController& c, std::function<int(const QString&, const QByteArray&)> send,
                               std::function<bool()> joined)
    {
        c.m_env.qualitySend = std::move(send);
        c.m_env.qualityJoined = std::move(joined);
        c.m_env.qualityPollTimer = false;
    }

    static QString JoinName(const MeetingController& c) { return c.m_qstrJoinName; }
    static QString RoomNo(const MeetingController& c) { return c.m_qstrRoomNo; }
    static QString Password(const MeetingController& c) { return c.m_qstrPwd; }
    static int CallType(const MeetingController& c) { return c.m_iCallType; }
    static int MeetingScope(const MeetingController& c) { return c.m_iMeetingScope; }
    static bool EnvSwitched(const MeetingController& c) { return c.m_bEnvSwitched; }
    static bool ExitNoticeArmed(const MeetingController& c) { return c.m_bExitNoticeArmed; }
    static bool LogoutAfterMeeting(const MeetingController& c) { return c.m_bLogoutAfterMeeting; }
    static QString ShareCode(const MeetingController& c) { return c.m_qstrShareCode; }
};
