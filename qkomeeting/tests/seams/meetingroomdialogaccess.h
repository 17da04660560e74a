#pragma once

#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "roommessagetable.h"
#include "roompaneldropmenu.h"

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
    static void ShowRtcRoomTitle(MeetingRoomDialog& room) { room.m_passage->Join().ShowRtcRoomTitle(); }
    static bool ReturnToMainMeeting(MeetingRoomDialog& room) { return room.m_passage->Leave().ReturnToMainMeeting(); }
    static const std::string& MeetingId(const MeetingRoomDialog& room) { return room.m_identity.MeetingId(); }
    static ConfirmWidget3* LeaveConfirm(const MeetingRoomDialog& room) { return room.m_passage->Leave().Confirm(); }
    static void SetEndMessage(MeetingRoomDialog& room, const QString& text) { room.m_passage->SetEndMessage(text); }
    static void HandleMessage(MeetingRoomDialog& room, const KoMsgPayload& payload)
    {
        RoomMessageTable::Dispatch(room, payload);
    }
    static QWidget* RtcConnectionLostToast(const MeetingRoomDialog& room) { return room.m_announce->Toasts().LostNotice(); }
    static const RoomPeople& People(const MeetingRoomDialog& room) { return room.m_peopleArea->People(); }
    static RoomInvite& Invite(const MeetingRoomDialog& room) { return room.m_peopleArea->Invite(); }
    // The side panel: 0 hidden, 2 docked, 4 floating.
    static int AttendeeStyle(const MeetingRoomDialog& room) { return room.m_peopleArea->SidePanels().AttendeeStyle(); }
    static int ChatStyle(const MeetingRoomDialog& room) { return room.m_peopleArea->SidePanels().ChatStyle(); }
    static bool IsWidenedForSidePanel(const MeetingRoomDialog& room)
    {
        return room.m_peopleArea->SidePanels().IsWidened();
    }
    static QWidget* SidePanel(const MeetingRoomDialog& room) { return room.ui->WidgetAttendeeAndChat; }
    static QWidget* DropWindow(const MeetingRoomDialog& room)
    {
        return room.m_peopleArea->SidePanels().DropMenu()->Window();
    }
    static QLabel* TitleLockIcon(const MeetingRoomDialog& room)
    {
        return room.m_peopleArea->SidePanels().TitleLockIcon();
    }
    static QLabel* TabLockIcon(const MeetingRoomDialog& room) { return room.m_peopleArea->SidePanels().TabLockIcon(); }
    static ChatWidget* GetChatWidget(const MeetingRoomDialog& room) { return room.m_peopleArea->ChatView(); }
    static AttendeeWidget* GetMuteAttendeeWidget(const MeetingRoomDialog& room)
    {
        return room.m_peopleArea->Attendees().SecondList();
    }
    static int ExtendRepaintCount(const MeetingRoomDialog& room) { return room.m_repaints->Count(); }
    static RoomShare& Share(const MeetingRoomDialog& room) { return room.m_sharing->Share(); }
    static RoomAnnotation& Annotation(const MeetingRoomDialog& room) { return room.m_sharing->Annotation(); }
    static RoomFocus& Focus(const MeetingRoomDialog& room) { return room.m_sharing->Focus(); }
    static bool IsWaterMarkerTimerActive(const MeetingRoomDialog& room)
    {
        return room.m_sharing->Protection().IsWatermarkTimerActive();
    }
    static bool IsProtectionNoticeLogged(const MeetingRoomDialog& room)
    {
        return room.m_sharing->Protection().IsNoticeLogged();
    }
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

    static const RoomSpeakers& Speakers(const MeetingRoomDialog& room) { return room.m_media->Speakers(); }
    static void AttendeeMuteAll(MeetingRoomDialog& room, bool allowCancel)
    {
        room.m_media->MemberSwitches().AttendeeMuteAll(allowCancel);
    }
    static void CameraRequestAnswered(MeetingRoomDialog& room, const stMsgContent* record, bool agreed)
    {
        room.m_media->LocalCamera().OnCameraRequestAnswered(record, agreed);
    }
    static RoomRename& Rename(const MeetingRoomDialog& room) { return room.m_peopleArea->Rename(); }
    // Captions and the assistant, the sign-in, the discussion groups and the room's clocks.
    static Caption_Right_Wgt* CaptionPanel(const MeetingRoomDialog& room) { return room.m_captions->Panel(); }
    static DlgV2SubtitleArea* CaptionStrip(const MeetingRoomDialog& room) { return room.m_captions->Strip(); }
    static MeetingRoomSideWnd* SideWnd(const MeetingRoomDialog& room) { return room.m_captions->SideWnd(); }
    static DlgAISummary* AISummaryDialog(const MeetingRoomDialog& room) { return room.m_captions->AISummaryDialog(); }
    static MeetingRoomScreenTag* SignInTag(const MeetingRoomDialog& room) { return room.m_checkIn->SignInTag(); }
    static void SetSignInTag(MeetingRoomDialog& room, QWidget* tag) { room.m_checkIn->SetTag(tag); }
    static MeetingRoomGroupDiscussionIn* GroupDiscussionWindow(const MeetingRoomDialog& room) { return room.m_groups->Window(); }
    static MeetingRoomGroupDiscussion* GroupCreationDialog(const MeetingRoomDialog& room) { return room.m_groups->CreationDialog(); }
    static GroupDiscussAuth DiscussAuthRecord(const MeetingRoomDialog& room) { return room.m_groups->Auth(); }
    static DlgTORMsgBox* HelpBox(const MeetingRoomDialog& room, const QString& groupId) { return room.m_groups->HelpBox(groupId); }
    static void GroupDiscussionRejoined(MeetingRoomDialog& room, const std::string& globalId) { room.m_groups->Rejoined(globalId); }
    static bool IsDiscussTimerRunning(const MeetingRoomDialog& room) { return room.m_groups->Clock().IsDiscussCounting(); }

    // The frame: window state, minimum size, margins, overlays, menus.
    static RoomGeometry& Geometry(const MeetingRoomDialog& room) { return room.m_frame->Geometry(); }
    static int MinRoomWidth(const MeetingRoomDialog& room) { return room.m_frame->MinWidth(); }
    static int MinRoomHeight(const MeetingRoomDialog& room) { return room.m_frame->MinHeight(); }
    static QRect NormalGeometry(const MeetingRoomDialog& room) { return room.m_frame->Window().NormalGeometry(); }
    static bool IsMoving(const MeetingRoomDialog& room) { return room.m_frame->Window().IsMoving(); }
    static int ResizeEdge(const MeetingRoomDialog& room) { return room.m_frame->Window().ResizeEdge(); }
    static QMargins LayoutMargins(const MeetingRoomDialog& room) { return room.m_frame->Margins(); }
    static MeetingRoomMinDialog* MinDialog(const MeetingRoomDialog& room) { return room.m_frame->MinDialog(); }
    static WidgetFullScreenButton* FullScreenButton(const MeetingRoomDialog& room)
    {
        return room.m_frame->FullScreenButton();
    }
    static MeetingRoomScreenTimeTag* ScreenTimeTag(const MeetingRoomDialog& room) { return room.m_frame->TimeTag(); }
    static DlgLayoutAddAttendee* LayoutEditor(const MeetingRoomDialog& room)
    {
        return room.m_frame->Layouts().LayoutEditor();
    }
    static MoreMenuWidget* MoreMenu(const MeetingRoomDialog& room) { return room.m_frame->MoreMenus().Menu(); }
    // The tool bar's more panel, made for `role` on first use.
    static ToolBarMoreWidget* MorePanel(MeetingRoomDialog& room, int role)
    {
        return room.m_frame->MoreMenus().Panel(role);
    }
};
