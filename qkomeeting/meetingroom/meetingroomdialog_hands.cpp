// Host broadcasts about one participant or everybody (removal, microphone
// and camera, mute all, nicknames), the host's requests from the attendee
// panel, the answers of the room's question boxes, and what the raised hands
// (roomhands.cpp) ask of the room.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "applylistwidget.h"
#include "chatwidget.h"
#include "dlgtormsgbox.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingroommindialog.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "quality/dlgqosmonitor.h"
#include "qtvideohelper.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"
#include "whiteboardhostlink.h"

#include <Slatehost/roomprotocol.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QPointer>

#include <utility>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

std::string UserIdOf(const CCustomerInfo& info)
{
    return CKoAccountHelper::GetInstance().GetMeetingUserId(info);
}

CVideoCtrl* MapControl(const std::string& userId)
{
    QGlobalData* hub = QGlobalData::Instance();
    QMutexLocker lock(&hub->m_mutexUserVideo);
    auto it = hub->m_UserVideoMap.find(userId);
    return it == hub->m_UserVideoMap.end() ? nullptr : it->second;
}

// The word for who asked the local user's microphone or camera.
QString DeviceApplicantWord(const CCustomerInfo& applying)
{
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(UserIdOf(applying));
    if (!ctrl)
        return Tr("会议管理员");
    return ctrl->GetRole() == 1 ? Tr("主持人") : Tr("管理员");
}

// The word for who muted everybody (role 0 counts as host) or ended it.
QString AllMuteApplicantWord(const CVideoCtrl* ctrl, bool muteAll)
{
    const int role = ctrl->GetRole();
    if (role == 1 || (muteAll && role == 0))
        return Tr("主持人");
    if (role == 2)
        return Tr("管理员");
    return QString();
}

} // namespace

void MeetingRoomDialog::UpdateParticipantUI(CVideoCtrl* ctrl, int kind)
{
    m_peopleArea->Roster().Refresh(ctrl, kind);
}

// The local camera as the host's rules allow it (no request, no box).
void MeetingRoomDialog::SetLocalCameraOn(bool open)
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me)
        return;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    // Only a participant with a tile reports its camera to the server.
    const bool report = me->GetIdentity() != 0;
    if (open) {
        rtc.StartLocalPreviewEx(CRTCRenderCallback::GetInstance(), report, true);
        me->SetHasCamera(rtc.HasCamera());
        me->SetOpenCamera(true);
        rtc.StartPublishVideoStream();
    } else {
        rtc.StopLocalPreviewEx(report);
        me->SetOpenCamera(false);
        // A preview that showed the camera (the video settings) goes on
        // with the engine's camera test.
        me->SetVideoCallback(me->VideoCallback());
    }
    // Also switched by the host's close and accepted requests, past on_ClickCamera.
    if (m_frame->MinDialog())
        m_frame->MinDialog()->SetCameraOn(open);
    UpdateParticipantUI(me, 5);
    UpdateParticipantUI(me, 6);
}

void MeetingRoomDialog::OnKickoutBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target)
{
    if (CKoSignalHelper::GetInstance().IsTargetCustomer(target)) {
        QString text = Tr("主持人将您请出会议");
        if (CVideoCtrl* ctrl = MapControl(UserIdOf(applying)))
            text = Tr("%1 %2 将您请出会议")
                       .arg(ctrl->GetRole() == 1 ? Tr("主持人") : Tr("管理员"), ctrl->GetName());
        m_passage->SetEndMessage(text);
        CKoRTCHelper::GetInstance().WriteLog("ExitRoom: 被请出会议");
        qInfo() << "[APP]OnKickoutBroadcast on_ExitMeeting";
        on_ExitMeeting(EXIT_CODE_KICKED_OUT);
        return;
    }
    m_peopleArea->Roster().Remove(UserIdOf(target));
}

void MeetingRoomDialog::OnOpenUserMicBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target, bool open)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (!CKoSignalHelper::GetInstance().IsTargetCustomer(target)) {
        if (CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(UserIdOf(target))) {
            UpdateParticipantUI(ctrl, 6);
            UpdateParticipantUI(ctrl, 2);
        }
        return;
    }
    const QString word = DeviceApplicantWord(applying);
    if (!open) {
        m_announce->Tip(word + Tr("关闭您的麦克风 "));
        if (CVideoCtrl* me = hub->GetMyVideoCtrl())
            me->SetOpenMic(false);
        slotToolbarClickMic(false, true);
        return;
    }
    m_asks->HostActions().AskForDevice(word + Tr("请求打开您的麦克风"), "[APP]OnOpenUserMicBroadcast iType:", applying,
                                       [this] {
                                           if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
                                               me->SetOpenMic(true);
                                           slotToolbarClickMic(true, false);
                                       },
                                       &CKoSignalHelper::AgreeHostOrAdminOpenMic,
                                       &CKoSignalHelper::RefuseHostOrAdminOpenMic);
}

void MeetingRoomDialog::OnOpenUserCameraBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target,
                                                  bool open)
{
    if (!CKoSignalHelper::GetInstance().IsTargetCustomer(target))
        return;
    const QString word = DeviceApplicantWord(applying);
    if (!open) {
        m_announce->Tip(word + Tr("关闭您的摄像头 "));
        if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
            me->SetOpenCamera(false);
        SetLocalCameraOn(false);
        CGlobal::Instance().SetCurKeepCameraOff(true);
        return;
    }
    m_asks->HostActions().AskForDevice(word + Tr("请求打开您的摄像头"), "[APP]OnOpenUserCameraBroadcast iType:",
                                       applying,
                                       [this] {
                                           if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
                                               me->SetOpenCamera(true);
                                           CGlobal::Instance().SetCurKeepCameraOff(false);
                                           SetLocalCameraOn(true);
                                       },
                                       &CKoSignalHelper::AgreeHostOrAdminOpenCamera,
                                       &CKoSignalHelper::RefuseHostOrAdminOpenCamera);
}

void MeetingRoomDialog::OnCloseAllUserMic(const CCustomerInfo& applying)
{
    // Later joins and re-joins start muted, whoever receives this.
    CGlobal::Instance().SetTempEnterMeetingMode(1);
    CKoSignalHelper::GetInstance().SetJoinMeetingMute(true);
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (me && me->GetRole() < 3)
        return;
    CVideoCtrl* ctrl = MapControl(UserIdOf(applying));
    if (!ctrl)
        return;
    m_announce->Tip(AllMuteApplicantWord(ctrl, true) + Tr("将全体静音"));
    slotToolbarClickMic(false, true);
    if (me) {
        me->SetOpenMic(false);
        UpdateParticipantUI(me, 6);
    }
}

void MeetingRoomDialog::OnOpenAllUserMic(const CCustomerInfo& applying)
{
    RoomAvToggles::DropApplySpeechQuestion();
    CVideoCtrl* ctrl = MapControl(UserIdOf(applying));
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // The host who lifted the mute all hears it too: nothing to ask itself.
    if (!ctrl || ctrl == me || (me && me->IsOpenMic()))
        return;
    QDlgMessageBox::GetGlobalMsgBox(this)->ShowMessage(AllMuteApplicantWord(ctrl, false) + Tr("请求打开您的麦克风"),
                                                       Tr("同意"), Tr("不同意"), MsgDlgBox_HostOpenMic, Tr("提示"));
}

void MeetingRoomDialog::OnModifyOtherNickName(const CCustomerInfo& apply_customerinfo,
                                              CCustomerInfo target_customerinfo, const QString& nickname,
                                              bool isModifiedBySelf)
{
    m_peopleArea->Roster().OnNicknameChanged(apply_customerinfo, target_customerinfo, nickname, isModifiedBySelf);
}

void MeetingRoomDialog::attendeeMuteAll(bool allowAttendeeCancel)
{
    // A refused mute all is not shown as done, nor is its setting sent.
    if (!MuteAll(true, allowAttendeeCancel))
        return;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (allowAttendeeCancel)
        signal.OpenAudioMuteMeeting();
    else
        signal.CloseAudioMuteMeeting();
    m_announce->Tip(Tr("已全体静音"));
}

void MeetingRoomDialog::attendeeCancelMuteAll()
{
    if (MuteAll(false, true))
        m_announce->Tip(Tr("已发送解除全体静音请求"));
}

bool MeetingRoomDialog::MuteAll(bool mute, bool allowAttendeeCancel)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (!signal.CanMuteAll()) {
        m_announce->Tip(Tr("您没有权限执行此操作"));
        return false;
    }
    if (mute)
        signal.OpenAllMuteMeeting(allowAttendeeCancel);
    else
        signal.CloseAllMuteMeeting();
    return true;
}

void MeetingRoomDialog::attendeeApplySpeech()
{
    CKoSignalHelper::GetInstance().RequestpermissionSpeech();
    m_announce->Tip(Tr("已发送发言申请"));
}

void MeetingRoomDialog::slotMoreMenuKickOutClicked(MORE_MENU_CONTACT_INFO& info)
{
    if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(info.strUserId))
        CKoSignalHelper::GetInstance().Kickout(*ctrl->GetCustomerInfo());
}

void MeetingRoomDialog::slotMoreIdentityClicked(MORE_MENU_CONTACT_INFO& info)
{
    m_peopleArea->Roles().ToggleGuest(info.strUserId, info.nIdentity);
}

void MeetingRoomDialog::slotMoreMenuHide(MORE_MENU_CONTACT_INFO& info)
{
    if (QGlobalData::Instance()->GetVideoCtrlByUserID(info.strUserId))
        QtVideoHelper::MoreInHide(info.strUserId);
}

void MeetingRoomDialog::onEndDlgMsg(int endType, int msgId)
{
    qInfo() << "[APP]MeetingRoomDialog::onEndDlgMsg iEndType:" << endType << msgId;
    const bool accepted = endType == QDlgMessageBox::MsgBoxEnd_Accept;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    switch (msgId) {
    case MsgDlgBox_NoAudioDevice:
        if (accepted)
            onMoreAudioSetting();
        break;
    case MsgDlgBox_NoCamera:
        if (accepted)
            onMoreVideoSetting();
        break;
    case MsgDlgBox_MeetingRoomDlg_EndMeeting:
        if (accepted) {
            qInfo() << "[APP]onEndDlgMsg==MsgDlgBox_MeetingRoomDlg_EndMeeting on_ExitMeeting";
            on_ExitMeeting(EXIT_CODE_LEAVE);
        }
        break;
    case MsgDlgBox_MeetingRoomDlg_HostEndMeeting:
        if (accepted) {
            qInfo() << "[APP]onEndDlgMsg==MsgDlgBox_MeetingRoomDlg_HostEndMeeting";
            signal.OverMeetingReq();
            on_ExitMeeting(EXIT_CODE_LEAVE);
        }
        break;
    case MsgDlgBox_ApplySpeech:
        if (accepted) {
            signal.RequestpermissionSpeech();
            m_announce->Tip(Tr("已发送发言申请"));
        }
        break;
    case MsgDlgBox_InviteSpeak:
        m_asks->HostActions().AnswerInviteSpeak(accepted);
        break;
    case MsgDlgBox_IsEndOtherShare:
        m_sharing->Share().OnEndOtherShareAnswer(accepted);
        break;
    case MsgDlgBox_HostOpenMic: {
        slotToolbarClickMic(accepted, !accepted);
        if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
            me->SetOpenMic(accepted);
        break;
    }
    default:
        break;
    }
}

// ---- what the hands ask of the room -----------------------------------------------------

void MeetingRoomDialog::HandsLink::ParticipantChanged(CVideoCtrl* ctrl, int kind)
{
    m_room.UpdateParticipantUI(ctrl, kind);
}

void MeetingRoomDialog::HandsLink::Notice(const QString& text)
{
    m_room.m_announce->Tip(text);
}

bool MeetingRoomDialog::HandsLink::AttendeePanelOpen() const
{
    return m_room.m_peopleArea->SidePanels().AttendeeStyle() != RoomSidePanels::kHidden;
}

void MeetingRoomDialog::HandsLink::OpenAttendeePanel(bool requestPage)
{
    m_room.slotToolbarAttendeeclicked(true);
    if (!requestPage)
        return;
    m_room.ui->pushButtonApply->setChecked(true);
    m_room.ui->stackedWidgetAllAttendee->setCurrentIndex(2);
    m_room.MoveAttendeeTabLine(2);
}

QPoint MeetingRoomDialog::HandsLink::AttendeeButtonAnchor() const
{
    ToolBarWidget* bar = m_room.ui->toolbarWidget;
    return bar->mapTo(&m_room, QPoint(bar->GetAttendeeButtonX(), 0));
}

bool MeetingRoomDialog::HandsLink::ToolBarShown() const
{
    return m_room.ui->toolbarWidget->isVisible();
}

void MeetingRoomDialog::HandsLink::ShowToolBar()
{
    emit m_room.ui->toolbarWidget->sigShowToolbar();
}

QPoint MeetingRoomDialog::HandsLink::HandUpNoticeAnchor() const
{
    // Over the tool bar's attendee button: the bar is centred in full screen.
    ToolBarWidget* bar = m_room.ui->toolbarWidget;
    const int x = bar->GetAttendeeButtonX();
    if (m_room.m_frame->Window().IsFullScreen())
        return QPoint(x + (m_room.ui->MeetingRoomDialogFrame->width() - bar->width()) / 2, m_room.height() - 140);
    const int m = m_room.GetLayoutLeftMargin();
    return QPoint(x + m, m_room.height() - 120 - m);
}
