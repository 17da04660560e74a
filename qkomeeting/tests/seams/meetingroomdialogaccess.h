#pragma once

#include "meetingroomdialog.h"

#include <functional>

// What the tests read and set inside the room.
struct MeetingRoomDialogTestAccess {
    static const MeetingRoomDialog::Form& form(const MeetingRoomDialog& room) { return *room.ui; }
    static int HeldMessageCount(const MeetingRoomDialog& room) { return room.m_join->HeldCount(); }
    static bool IsJoinFillRunning(const MeetingRoomDialog& room) { return room.m_join->IsFillRunning(); }
    static int ExitReason(const MeetingRoomDialog& room) { return room.m_exit.exitCode(); }
    static const stMsgContent* PendingGroupJoin(const MeetingRoomDialog& room) { return room.m_join->PendingGroupJoin(); }
    static bool IsJoinAfterRtcExit(const MeetingRoomDialog& room) { return room.m_exit.IsSwitching(); }
    static int KeepNoteBoardPosCalls() { return MeetingRoomDialog::s_keepNoteBoardPosCalls; }

    static RoomRecording& Recording(MeetingRoomDialog& room) { return *room.m_recording; }
    static RoomSettingsDialogs& Settings(const MeetingRoomDialog& room) { return *room.m_settings; }

    static void SetRtcExitTimeout(MeetingRoomDialog& room, int ms) { room.m_iRtcExitTimeoutMs = ms; }
    static void SetPermissionBoxDelay(MeetingRoomDialog& room, int ms) { room.m_iPermissionBoxDelayMs = ms; }
    static void SetPopMenuCloseDelay(MeetingRoomDialog& room, int ms) { room.m_devices->m_timing.closeMs = ms; }
    static void SetStatsClock(MeetingRoomDialog& room, std::function<qint64()> clock) { room.m_statsClock = std::move(clock); }
    static void SetRenameAnswerDelay(MeetingRoomDialog& room, int ms) { room.m_iRenameAnswerMs = ms; }
    static void SetForbidApplyDelay(MeetingRoomDialog& room, int ms) { room.m_iForbidApplyDelayMs = ms; }
    static void SetCaptureDelays(MeetingRoomDialog& room, int deviceMs, int announceMs, int failureMs, int previewMs)
    {
        room.m_devices->m_timing.deviceStepMs = deviceMs;
        room.m_devices->m_timing.announceMs = announceMs;
        room.m_iCaptureFailMs = failureMs;
        room.m_iPreviewMs = previewMs;
    }
    static void SetDisplayChangeDelays(MeetingRoomDialog& room, int moveMs, int noticeMs)
    {
        room.m_displayMoves->m_moveMs = moveMs;
        room.m_displayMoves->m_noticeMs = noticeMs;
    }
};
