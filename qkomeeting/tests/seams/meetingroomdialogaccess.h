#pragma once

#include "meetingroomdialog.h"
#include "roommessagetable.h"

#include <functional>

// What the tests read and set inside the room.
struct MeetingRoomDialogTestAccess {
    static const MeetingRoomDialog::Form& form(const MeetingRoomDialog& room) { return *room.ui; }
    static int HeldMessageCount(const MeetingRoomDialog& room) { return room.m_passage->Join().HeldCount(); }
    static bool IsJoinFillRunning(const MeetingRoomDialog& room) { return room.m_passage->Join().IsFillRunning(); }
    static int ExitReason(const MeetingRoomDialog& room) { return room.m_passage->ExitCode(); }
    static const stMsgContent* PendingGroupJoin(const MeetingRoomDialog& room)
    {
        return room.m_passage->Join().PendingGroupJoin();
    }
    static bool IsJoinAfterRtcExit(const MeetingRoomDialog& room) { return room.m_passage->IsSwitching(); }
    static const std::string& MeetingId(const MeetingRoomDialog& room) { return room.m_identity.MeetingId(); }
    static ConfirmWidget3* LeaveConfirm(const MeetingRoomDialog& room) { return room.m_passage->Leave().Confirm(); }
    static void SetEndMessage(MeetingRoomDialog& room, const QString& text) { room.m_passage->SetEndMessage(text); }
    static void HandleMessage(MeetingRoomDialog& room, const KoMsgPayload& payload)
    {
        RoomMessageTable::Dispatch(room, payload);
    }
    static QWidget* RtcConnectionLostToast(const MeetingRoomDialog& room) { return room.m_toasts->LostNotice(); }
    static const RoomPeople& People(const MeetingRoomDialog& room) { return room.m_people; }
    static RoomInvite& Invite(const MeetingRoomDialog& room) { return *room.m_invite; }
    static RoomShare& Share(const MeetingRoomDialog& room) { return *room.m_share; }
    static RoomAnnotation& Annotation(const MeetingRoomDialog& room) { return *room.m_annotation; }
    static int KeepNoteBoardPosCalls() { return RoomAnnotation::KeepNoteBoardPosCalls(); }

    static RoomRecording& Recording(MeetingRoomDialog& room) { return *room.m_recording; }
    static RoomSettingsDialogs& Settings(const MeetingRoomDialog& room) { return *room.m_settings; }

    static void SetRtcExitTimeout(MeetingRoomDialog& room, int ms) { SetRtcExitTimeout(*room.m_passage, ms); }
    static void SetRtcExitTimeout(RoomPassage& passage, int ms) { passage.m_rtcExitTimeoutMs = ms; }
    static void SetPermissionBoxDelay(MeetingRoomDialog& room, int ms) { room.m_iPermissionBoxDelayMs = ms; }
    static void SetPopMenuCloseDelay(MeetingRoomDialog& room, int ms) { room.m_devices->m_timing.closeMs = ms; }
    static void SetStatsClock(MeetingRoomDialog& room, std::function<qint64()> clock) { room.m_speakers->m_clock = std::move(clock); }
    static const RoomSpeakers& Speakers(const MeetingRoomDialog& room) { return *room.m_speakers; }
    static void SetSpeakersClock(RoomSpeakers& speakers, std::function<qint64()> clock) { speakers.m_clock = std::move(clock); }
    static void SetRenameAnswerDelay(MeetingRoomDialog& room, int ms) { room.m_rename->m_answerMs = ms; }
    static RoomRename& Rename(const MeetingRoomDialog& room) { return *room.m_rename; }
    static void SetForbidApplyDelay(MeetingRoomDialog& room, int ms) { room.m_iForbidApplyDelayMs = ms; }
    static void SetCaptureDelays(MeetingRoomDialog& room, int deviceMs, int announceMs, int failureMs, int previewMs)
    {
        room.m_devices->m_timing.deviceStepMs = deviceMs;
        room.m_devices->m_timing.announceMs = announceMs;
        room.m_share->m_timing.captureFailMs = failureMs;
        room.m_share->m_timing.previewMs = previewMs;
    }
    static void SetDisplayChangeDelays(MeetingRoomDialog& room, int moveMs, int noticeMs)
    {
        room.m_displayMoves->m_moveMs = moveMs;
        room.m_displayMoves->m_noticeMs = noticeMs;
    }
};
