// The room's message switch, participants coming and going, their streams,
// the local devices, the RTC room entry and leaving.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "chatwidget.h"
#include "ckosignallistener.h"
#include "devicesharemanager.h"
#include "dlgtormsgbox.h"
#include "extendscreendlg.h"
#include "extendscreenmanager.h"
#include "mainui/mainuimeetingsharedlg.h"
#include "meetingcontroller.h"
#include "meetingmoresettingssubtitlesettingdlg.h"
#include "meetingroommindialog.h"
#include "meetingroomsharemanager.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "velmoraappmanager.h"
#include "quality/dlgqosmonitor.h"
#include "quality/recordfloatbar.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

const char kShareScreenPrefix[] = "sharescreen_";
const char kUnjoinedPrefix[] = "unjoined_";

std::string UserIdOf(const CCustomerInfo& info)
{
    return CKoAccountHelper::GetInstance().GetMeetingUserId(info);
}


int LocalRole()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? me->GetRole() : 0;
}

} // namespace

int ExitReasonForExitMessage(uintptr_t code)
{
    if (code == 100006)
        return EXIT_CODE_MEETING_OVER;
    if (code == 100044)
        return EXIT_CODE_KICKED_OUT;
    return EXIT_CODE_NETWORK;
}

bool JoinLeaveNoticeShown(int notMeetingRemind, int remindReceiver, int localRole)
{
    if (notMeetingRemind != 0)
        return false;
    return (remindReceiver < 2 && localRole == 1) || (remindReceiver != 1 && localRole == 2);
}

void MeetingRoomDialog::InitSDKSlotMap()
{
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &MeetingRoomDialog::on_middleLayerPostMsg);
    connect(QGlobalData::Instance(), &QGlobalData::sigScreenModAddPersonFinish, this,
            &MeetingRoomDialog::onScreenModAddPersonFinish);
    connect(QGlobalData::Instance(), &QGlobalData::sigDlgScreenSwitchFocus, this,
            &MeetingRoomDialog::slotDlgScreenSwitchFocus);
    connect(ui->widgetAttendeeVideoLayout, &AttendeeVideoLayout::layoutMicClick, this,
            &MeetingRoomDialog::slotLayoutMicClick);
    connect(ui->widgetAttendeeVideoLayout, &AttendeeVideoLayout::layoutMoreClick, this,
            &MeetingRoomDialog::slotLayoutMoreClick);
    InitRoomSignalMap();
    connect(QGlobalData::Instance(), &QGlobalData::sigClickAttendeeMore, this,
            &MeetingRoomDialog::slotClickAttendeeMore);
    connect(QGlobalData::Instance(), &QGlobalData::sigEndDlgMessage, this, &MeetingRoomDialog::onEndDlgMsg);
    connect(QGlobalData::Instance(), &QGlobalData::sigTrayIconExitMeeting, this,
            &MeetingRoomDialog::slotToolbarMeetingClose);
}

void MeetingRoomDialog::OnJoinedMeetingBroadcast(const FullCustomerInfo& joined)
{
    // A join after held messages waits behind them: a leave held before it
    // must not replay over the newer join.
    if (m_passage->Join().HoldJoin(joined))
        return;
    QGlobalData* hub = QGlobalData::Instance();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.WriteLog("OnJoinedMeetingBroadcast: customer_id: " + std::to_string(joined.customer.customer_id) +
                 " device_id: " + joined.customer.device_id +
                 " device_type: " + std::to_string(joined.customer.device_type) + " nickname: " + joined.userName +
                 ".");
    const std::string userId = UserIdOf(joined.customer);
    if (!hub->GetVideoCtrlByUserID(userId)) {
        const MeetingInfoRecord info = CKoSignalHelper::GetInstance().GetCurMeetingInfo();
        if (JoinLeaveNoticeShown(info.not_meeting_remind, info.set_remind_receiver, LocalRole()))
            Toast::showTipMeetingRoom(QString::fromStdString(joined.userName) + Tr(" 加入会议"), this, m_peopleArea->ChatView(),
                                      QString(), 3000, true);
        auto* ctrl = new CVideoCtrl();
        ctrl->SetUserId(userId);
        ctrl->SetName(QString::fromStdString(joined.userName));
        ctrl->SetRole(joined.role);
        ctrl->SetIsSelf(false);
        ctrl->SetCustomerInfo(joined);
        ctrl->SetJoinTime(joined.join_time);
        ctrl->m_iHeadColorIndex =
            hub->GetHeadColorIndex(joined.customer.customer_id, joined.customer.device_id, joined.customer.customer_id);
        ctrl->m_strOpenId = joined.open_id;
        hub->InsertVideoCtrl(userId, ctrl);
        ctrl->SetIdentity(joined.identity);
        if (!joined.avatar_url.empty())
            hub->RequestHeadImg(ctrl, QString::fromStdString(joined.avatar_url));
    } else {
        rtc.WriteLog("OnUserEnter: " + userId + " already exist.");
    }
    const std::string invitee = kUnjoinedPrefix + joined.open_id;
    if (!joined.open_id.empty() && hub->GetVideoCtrlByUserID(invitee)) {
        QtVideoHelper::DelOnePerson(invitee);
        hub->DeleteVideoCtrlByUserID(invitee);
    }
    ui->pushButtonAllAttendee->setText(Tr("全部(%1人)").arg(hub->GetAttendeeCount()));
    m_peopleArea->RefreshChatTargets();
    // The lists, the tool bar's count and the titles follow the newcomer.
    RestartFreshAttendeeTimer(500);
    const RoomPeople::Replay replay = m_peopleArea->People().Take(userId);
    if (replay.video)
        OnUserVideoAvailable(userId, true);
    if (replay.audio)
        OnUserAudioAvailable(userId, true);
    if (replay.stream)
        OnUserStreamAvailable(userId, replay.streamAudio, replay.streamVideo);
}

void MeetingRoomDialog::OnLeftMeetingBroadcast(const CCustomerInfo& target)
{
    QGlobalData* hub = QGlobalData::Instance();
    const std::string userId = UserIdOf(target);
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId);
    if (!ctrl || ctrl == hub->GetMyVideoCtrl())
        return;
    const MeetingInfoRecord info = CKoSignalHelper::GetInstance().GetCurMeetingInfo();
    if (JoinLeaveNoticeShown(info.not_meeting_remind, info.set_remind_receiver, LocalRole()))
        Toast::showTipMeetingRoom(ctrl->GetName() + Tr(" 离开会议"), this, m_peopleArea->ChatView(), QString(), 3000, true);
    RemoveParticipant(userId);
    if (!IsAnyHandRaised())
        HideRaiseHandTip();
    // The quality monitor would go on showing a leaver's last figures.
    hub->m_mapRemoteStats.erase(userId);
    m_media->Settings().RefreshQos();
}

void MeetingRoomDialog::OnUserVideoAvailable(const std::string& userId, bool open)
{
    m_media->Streams().OnVideoAvailable(userId, open);
}

void MeetingRoomDialog::OnUserAudioAvailable(const std::string& userId, bool available)
{
    m_media->Streams().OnAudioAvailable(userId, available);
}

void MeetingRoomDialog::OnUserStreamAvailable(const std::string& userId, bool audio, bool video)
{
    m_media->Streams().OnStreamAvailable(userId, audio, video);
}

void MeetingRoomDialog::OnRtcEnterRoom()
{
    m_passage->OnRtcEntered();
    m_passage->Join().OnRtcEntered();
}

void MeetingRoomDialog::OnRTCTestOpenLocalCamera() { m_media->LocalCamera().OpenForJoin(); }

bool IsCameraTakenByHdmiShare(const std::string& hdmiDevice, const std::string& camera, int shareStatus)
{
    // No capture device chosen is no conflict, even without a camera.
    return shareStatus == ShareManager::ShareCaptureDevice && !hdmiDevice.empty() && hdmiDevice == camera;
}

void MeetingRoomDialog::slotLayoutMoreClick(CVideoCtrl* vcp, int ixPos)
{
    qInfo() << "[APP]slotLayoutMoreClick" << (vcp ? QString::fromStdString(vcp->GetUserId()) : QString()) << ixPos;
    if (vcp)
        slotClickAttendeeMore(QGlobalData::Instance()->GetVideoCtrlByUserID(vcp->GetUserId()));
}

int PollingPeriodMs(const QString& json, bool* ok)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    *ok = doc.isObject();
    if (!*ok)
        return 0;
    const QJsonValue value = doc.object().value(QStringLiteral("polling_duration"));
    const double seconds = value.isDouble() ? value.toDouble() : 0.0;
    // Seconds as milliseconds, kept inside what a timer takes.
    const double limit = std::numeric_limits<int>::max() / 1000;
    return static_cast<int>(std::max(0.0, std::min(seconds, limit))) * 1000;
}

// An audience member made a video publisher for a polling period (2138);
// the server hears when the last running period has ended.
void MeetingRoomDialog::OnSignalSetPublisher(const stMsgContent* record)
{
    if (!record)
        return;
    const bool self = CKoSignalHelper::GetInstance().IsTargetCustomer(record->acting);
    const QString json = QString::fromStdString(record->publisher_param);
    qInfo() << "[APP]OnSignalSetPublisher qstrJson:" << json;
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!self || !me || me->GetIdentity() != 0)
        return;
    bool ok = false;
    const int ms = PollingPeriodMs(json, &ok);
    if (!ok)
        return;
    CKoRTCHelper::GetInstance().StartPublishVideoStream();
    m_peopleArea->People().PollingStarted();
    QTimer::singleShot(ms, this, &MeetingRoomDialog::slotTimeoutPoolVideo);
}

void MeetingRoomDialog::slotTimeoutPoolVideo() { m_media->Streams().OnPollingPeriodEnded(); }
