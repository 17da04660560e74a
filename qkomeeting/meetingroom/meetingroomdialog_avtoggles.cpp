// What the microphone, camera and speaker switches ask of the room.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "roomwords.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "chatwidget.h"
#include "devicesharemanager.h"
#include "dlgtormsgbox.h"
#include "meetingroommindialog.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

namespace {

// One pointer for each kind of device, shared by the whole program and not by one dialog. A
// QPointer turns null by itself when its box is destroyed, so a box that goes away without an
// answer doesn't block the next one.
QPointer<DlgTORMsgBox> g_micPermissionBox;
QPointer<DlgTORMsgBox> g_cameraPermissionBox;

} // namespace

// Reads what the signal helper holds at the moment of the call. Nothing is cached here, so a
// permission changed during the meeting counts at the next click.
bool MeetingRoomDialog::AvTogglesLink::MayOpenCameraAlone() const
{
    return CKoSignalHelper::GetInstance().IsAllowOpenLocalCamera();
}

bool MeetingRoomDialog::AvTogglesLink::SpeechNeedsRequest() const
{
    return QGlobalData::Instance()->IsNeedRequestpermissionSpeech();
}

// Needs three facts at once: the device id the device share holds, the id of the camera now chosen
// for the call, and the current share status. The rule itself is in IsCameraTakenByHdmiShare,
// which gets all of them as arguments.
bool MeetingRoomDialog::AvTogglesLink::CameraTakenByHdmiShare() const
{
    return IsCameraTakenByHdmiShare(DeviceShareManager::GetInstance()->GetVCDDeviceID(),
                                    CKoRTCHelper::GetInstance().GetCurCamera().strId,
                                    ShareManager::GetInstance().GetShareStatus());
}

void MeetingRoomDialog::AvTogglesLink::Notice(const QString& text)
{
    Toast::showTipMeetingRoom(text, &m_room, nullptr, QString(), 3000, true);
}

void MeetingRoomDialog::AvTogglesLink::HideToolTip()
{
    m_room.hideToolTip();
}

void MeetingRoomDialog::AvTogglesLink::ShowMinCamera(bool on)
{
    // The small window may not exist, and then there is nothing to update. The pointer is asked
    // for again at each call and not kept, so no stale window is used.
    if (m_room.m_frame->MinDialog())
        m_room.m_frame->MinDialog()->SetCameraOn(on);
}

void MeetingRoomDialog::AvTogglesLink::ShowMinMicrophone(bool on)
{
    if (m_room.m_frame->MinDialog())
        m_room.m_frame->MinDialog()->SetMicrophoneOn(on);
}

void MeetingRoomDialog::AvTogglesLink::SetLocalCamera(bool open)
{
    m_room.SetLocalCameraOn(open);
}

// Sends nothing by itself: the request goes out from the box's callback, and the camera isn't
// opened here.
void MeetingRoomDialog::AvTogglesLink::AskToOpenCamera()
{
    // The host's answer comes as 2167 or 2168.
    DlgTORMsgBox::ShowSingleMsgBox(
        Tr("提示"), Tr("当前会议不允许自主打开摄像头，是否申请打开？"),
        [](int result, void*) {
            // Only result 1 sends the request. With any other result the callback does nothing and
            // the camera setting stays as it was.
            if (result == 1)
                CKoSignalHelper::GetInstance().RequestpermissionOpenComera();
        },
        true, Tr("申请"), Tr("取消"));
}

// Stops local audio before the question is shown, so that nothing is sent while the user is still
// deciding.
void MeetingRoomDialog::AvTogglesLink::AskToSpeak()
{
    // The microphone stays closed until the host lets the user speak.
    CKoRTCHelper::GetInstance().StopLocalAudio();
    // No callback is given here, unlike in AskToOpenCamera. The question is marked with
    // MsgDlgBox_ApplySpeech, and that kind is what tells its answer from those of other questions
    // shown by the same message box class.
    QDlgMessageBox::GetInstance(&m_room, true)->ShowMessage(Tr("当前会议不允许自主解除静音，是否申请发言？"),
                                                            Tr("申请"), Tr("取消"), MsgDlgBox_ApplySpeech,
                                                            Tr("提示"));
}

void MeetingRoomDialog::AvTogglesLink::DropSpeechQuestion()
{
    // A static call that needs no toggles object. NoticesLink::DropApplySpeechQuestion ends in the
    // same function, so a change there affects both the switches and the meeting-wide notices.
    RoomAvToggles::DropApplySpeechQuestion();
}

void MeetingRoomDialog::AvTogglesLink::ParticipantChanged(CVideoCtrl* ctrl, int kind)
{
    m_room.UpdateParticipantUI(ctrl, kind);
}

void MeetingRoomDialog::AvTogglesLink::MicrophoneClosed()
{
    // Emitted on the global object and not on the room, so listeners connect to QGlobalData and
    // need not know this dialog.
    emit QGlobalData::Instance()->sigApplySpeechVisible();
}

// Device first, then the button. Both must follow the same value: if the speaker were stopped
// without ShowSpeakerOpen(false), the next click would ask to close it again instead of opening
// it.
void MeetingRoomDialog::AvTogglesLink::SetSpeaker(bool open)
{
    if (open)
        CKoRTCHelper::GetInstance().StartLocalSpeaker();
    else
        CKoRTCHelper::GetInstance().StopLocalSpeaker();
    // The tool bar keeps the state its next click turns over.
    m_room.m_toolBar->Devices().ShowSpeakerOpen(open);
}

void MeetingRoomDialog::AvTogglesLink::StopLocalPreview()
{
    const CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // The flag is true only if the local participant is known and its identity isn't 0. With no
    // participant yet, or with identity 0, it is false; with identity 2 it is true. The null test
    // must stay first, as it guards GetIdentity().
    CKoRTCHelper::GetInstance().StopLocalPreviewEx(me && me->GetIdentity() != 0);
}

// No settings page can be opened here: the box tells what to allow and
// either button closes it. One box of each kind at a time.
void MeetingRoomDialog::AvTogglesLink::ShowPermissionBox(bool microphone)
{
    // A reference and not a copy, so that the assignment below fills the file's own pointer, which
    // the next call tests.
    QPointer<DlgTORMsgBox>& box = microphone ? g_micPermissionBox : g_cameraPermissionBox;
    // A box of this kind is still open, so the request is dropped and no second one is stacked on
    // it. A box for the other device doesn't count: the microphone and camera boxes can be open
    // together.
    if (box)
        return;
    const QString text = microphone ? Tr("当前无权限使用麦克风，可前往电脑系统“设置-隐私-麦克风权限”中开启设备权限。")
                                    : Tr("当前无权限使用摄像头，可前往电脑系统“设置-隐私-摄像头权限”中开启设备权限。");
    // The returned box is kept only to detect that it is open. The room is passed along, so the
    // box belongs to this dialog's window and not to the desktop.
    box = DlgTORMsgBox::ShowSingleMsgBoxOn(
        Tr("提示"), text,
        [microphone](int result, void*) {
            // Both buttons end here, and the result is only logged. The flag is captured by value,
            // because the answer can come after the function has returned. Clearing the pointer
            // lets the next refusal show a box again, even if the old one isn't destroyed yet.
            qInfo() << "[APP]permission box result:" << result << (microphone ? "microphone" : "camera");
            (microphone ? g_micPermissionBox : g_cameraPermissionBox).clear();
        },
        &m_room, true, Tr("前往设置"), Tr("取消"));
}

// ---- forwards to the audio and video controls (roommedia.cpp) ----

// The local camera and microphone (bForJoin / bNeedRequest: asked for
// by the join or the tool bar).
void MeetingRoomDialog::on_ClickCamera(bool open, bool bForJoinMeeting)
{
    m_media->Toggles().ClickCamera(open, bForJoinMeeting);
}
// The meeting point for microphone requests: the member switches, the local camera's link and the
// host's actions call this slot instead of the toggles, so they share one path with the tool bar.
void MeetingRoomDialog::slotToolbarClickMic(bool open, bool needRequest)
{
    m_media->Toggles().ClickMicrophone(open, needRequest);
}
void MeetingRoomDialog::slotToolbarClickSpeakerBtn(bool open) { m_media->Toggles().ClickSpeaker(open); }
// A click in the small window counts as the user's own, so needRequest is true.
// HostActionsLink::OpenMic passes false for the same switch.
void MeetingRoomDialog::MinDlgClickMic(bool open) { m_media->Toggles().ClickMicrophone(open, true); }
void MeetingRoomDialog::MinDlgClickCamera(bool open) { m_media->Toggles().ClickCamera(open, false); }

void MeetingRoomDialog::OnDeviceChange(const KoMsgPayload& payload) { m_media->Devices().OnDeviceChange(payload); }
void MeetingRoomDialog::ShowCurrentMicTip() { m_media->Devices().AnnounceMicInUse(); }
void MeetingRoomDialog::ShowCurrentSpeakerTip() { m_media->Devices().AnnounceSpeakerInUse(); }
// Static, so it works without m_media, unlike its neighbours.
void MeetingRoomDialog::SaveAudioDevicesInUse() { RoomDevices::SaveDevicesInUse(); }

void MeetingRoomDialog::OnUserAudioVolume(const RTCAudioVolumeRecord* record) { m_media->Speakers().OnVolumes(record); }

void MeetingRoomDialog::onClickBtnQosMonitor() { m_media->Settings().ShowQosMonitor(); }
void MeetingRoomDialog::onMoreAudioSetting() { m_media->Settings().ShowAudio(); }
void MeetingRoomDialog::onMoreSubtitleSettings() { m_media->Settings().ShowCaptions(); }
void MeetingRoomDialog::onMoreBasicMeetingSetting() { m_media->Settings().ShowMeeting(); }
void MeetingRoomDialog::onMoreVideoSetting() { m_media->Settings().ShowVideo(); }
VideoSettingPopWindow* MeetingRoomDialog::GetVideoSettingPop() { return m_media->Settings().GetVideoPop(); }
void MeetingRoomDialog::ReleaseVideoSettingPop() { m_media->Settings().ReleaseVideoPop(); }

void MeetingRoomDialog::onMoreRecordInMeeting() { m_media->Recording().OnRecordRequested(); }
void MeetingRoomDialog::FinishRecordInMeeting() { m_media->Recording().OnFinished(); }
// Places the local-recording bar by the room's state: above the tool
// bar, or on top at the share's display while this client shares.
void MeetingRoomDialog::changeRecordBarWindowState() { m_media->Recording().PlaceBar(); }

// ---- the local camera's and the members' switches' links ----

void MeetingRoomDialog::LocalCameraLink::ShowMinCamera(bool on)
{
    // The same null test as in AvTogglesLink, as the local camera can also change while there is
    // no small window.
    if (m_room.m_frame->MinDialog())
        m_room.m_frame->MinDialog()->SetCameraOn(on);
}

void MeetingRoomDialog::LocalCameraLink::ParticipantChanged(CVideoCtrl* ctrl, int kind)
{
    m_room.UpdateParticipantUI(ctrl, kind);
}

void MeetingRoomDialog::LocalCameraLink::ClickSpeaker(bool open) { m_room.slotToolbarClickSpeakerBtn(open); }

void MeetingRoomDialog::LocalCameraLink::ClickCamera(bool open, bool forJoin) { m_room.on_ClickCamera(open, forJoin); }

void MeetingRoomDialog::LocalCameraLink::ClickMicrophone(bool open, bool needRequest)
{
    m_room.slotToolbarClickMic(open, needRequest);
}

// Goes to the join code and not to slotToolbarClickMic, so the microphone's opening at the join is
// decided there.
void MeetingRoomDialog::LocalCameraLink::OpenMicrophoneForJoin() { m_room.m_passage->Join().OpenLocalMicForJoin(); }

void MeetingRoomDialog::LocalCameraLink::Tip(const QString& text) { m_room.m_announce->Tip(text); }

// Differs from Tip in its target: the toast gets the chat view as well as the room, while Tip
// leaves the placing to the announcements.
void MeetingRoomDialog::LocalCameraLink::ChatTip(const QString& text)
{
    Toast::showTipMeetingRoom(text, &m_room, m_room.m_peopleArea->ChatView(), QString(), 3000, true);
}

void MeetingRoomDialog::LocalCameraLink::HideToolTip() { m_room.hideToolTip(); }

int MeetingRoomDialog::LocalCameraLink::UserRole(const CCustomerInfo& info) const { return m_room.GetUserRole(info); }

void MeetingRoomDialog::MemberSwitchesLink::Tip(const QString& text) { m_room.m_announce->Tip(text); }

void MeetingRoomDialog::MemberSwitchesLink::ScreenTip(const QString& text)
{
    // Null is passed for both widgets, so this toast isn't tied to the room's window, unlike
    // ChatTip and AvTogglesLink::Notice.
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}

void MeetingRoomDialog::MemberSwitchesLink::ClickMicrophone(bool open, bool needRequest)
{
    m_room.slotToolbarClickMic(open, needRequest);
}

// Returns to the room's own entry, so a click in the attendee list and one in the tool bar run
// through the same ClickCamera.
void MeetingRoomDialog::MemberSwitchesLink::ClickCamera(bool open, bool forJoin) { m_room.on_ClickCamera(open, forJoin); }
