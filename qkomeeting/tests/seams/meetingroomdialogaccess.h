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
    static const RoomPeople& People(const MeetingRoomDialog& room) { return room.m_people; }
    static RoomInvite& Invite(const MeetingRoomDialog& room) { return *room.m_invite; }
    static RoomShare& Share(const MeetingRoomDialog& room) { return *room.m_share; }
    static RoomAnnotation& Annotation(const MeetingRoomDialog& room) { return *room.m_annotation; }
    static int KeepNoteBoardPosCalls() { return RoomAnnotation::KeepNoteBoardPosCalls(); }

    static RoomRecording& Recording(MeetingRoomDialog& room) { return room.m_media->Recording(); }
    static RoomSettingsDialogs& Settings(const MeetingRoomDialog& room) { return room.m_media->Settings(); }
    static PopMenuMicList* PopMenuMic(const MeetingRoomDialog& room) { return room.m_media->Devices().MicList(); }
    static PopMenuSpeakList* PopMenuSpeak(const MeetingRoomDialog& room) { return room.m_media->Devices().SpeakerList(); }
    static PopMenuCameraList* PopMenuCamera(const MeetingRoomDialog& room) { return room.m_media->Devices().CameraList(); }
    static ApplyListWidget* ApplyList(const MeetingRoomDialog& room) { return room.m_asks->Requests().List(); }
    static bool HasRecordPermission(const MeetingRoomDialog& room) { return room.m_asks->Requests().HasRecordPermission(); }
    static QPushButton* HandUpNotice(const MeetingRoomDialog& room) { return room.m_asks->Hands().HandUpNoticeButton(); }
    static MeetingroomRaiseHandWgt* RaiseHandTip(const MeetingRoomDialog& room) { return room.m_asks->Hands().RaiseHandTip(); }
    static QWidget* RtcConnectionLostToast(const MeetingRoomDialog& room) { return room.m_announce->Toasts().LostNotice(); }

    static void SetRtcExitTimeout(MeetingRoomDialog& room, int ms) { room.m_iRtcExitTimeoutMs = ms; }
    static void SetPermissionBoxDelay(MeetingRoomDialog& room, int ms) { SetPermissionBoxDelay(*room.m_media, ms); }
    static void SetPermissionBoxDelay(RoomMedia& media, int ms) { media.m_permissionBoxDelayMs = ms; }
    static void SetPopMenuCloseDelay(MeetingRoomDialog& room, int ms) { room.m_media->Devices().m_timing.closeMs = ms; }
    static void SetStatsClock(MeetingRoomDialog& room, std::function<qint64()> clock) { room.m_media->Speakers().m_clock = std::move(clock); }
    static const RoomSpeakers& Speakers(const MeetingRoomDialog& room) { return room.m_media->Speakers(); }
    static void SetSpeakersClock(RoomSpeakers& speakers, std::function<qint64()> clock) { speakers.m_clock = std::move(clock); }
    static void SetRenameAnswerDelay(MeetingRoomDialog& room, int ms) { room.m_rename->m_answerMs = ms; }
    static RoomRename& Rename(const MeetingRoomDialog& room) { return *room.m_rename; }
    static void SetForbidApplyDelay(MeetingRoomDialog& room, int ms) { room.m_iForbidApplyDelayMs = ms; }
    static void SetCaptureDelays(MeetingRoomDialog& room, int deviceMs, int announceMs, int failureMs, int previewMs)
    {
        room.m_media->Devices().m_timing.deviceStepMs = deviceMs;
        room.m_media->Devices().m_timing.announceMs = announceMs;
        room.m_share->m_timing.captureFailMs = failureMs;
        room.m_share->m_timing.previewMs = previewMs;
    }
    static void SetDisplayChangeDelays(MeetingRoomDialog& room, int moveMs, int noticeMs)
    {
        room.m_displayMoves->m_moveMs = moveMs;
        room.m_displayMoves->m_noticeMs = noticeMs;
    }
};
