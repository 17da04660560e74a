// The room's message switch, participants coming and going, their streams,
// the local devices, the RTC room entry and leaving.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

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
#include "whiteboardhostlink.h"

#include <Slatehost/roomprotocol.h>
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
#include "komeetingdll/outsidejson.h"
#include <QJsonObject>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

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
    m_peopleArea->Roster().OnJoined(joined);
}

void MeetingRoomDialog::OnLeftMeetingBroadcast(const CCustomerInfo& target)
{
    m_peopleArea->Roster().OnLeft(target);
}

bool MeetingRoomDialog::RosterLink::HoldJoin(const FullCustomerInfo& joined)
{
    return m_room.m_passage->Join().HoldJoin(joined);
}

bool MeetingRoomDialog::RosterLink::ReturnsAfterRejoin(const std::string& userId)
{
    return m_room.m_passage->Join().ReturnsAfterRejoin(userId);
}

void MeetingRoomDialog::RosterLink::RefreshQos() { m_room.m_media->Settings().RefreshQos(); }

void MeetingRoomDialog::RosterLink::RefreshQosView() { m_room.m_media->Settings().RefreshQosView(); }

void MeetingRoomDialog::RosterLink::UpdateHostOnlyItems(int role) { m_room.m_media->Settings().UpdateHostOnlyItems(role); }

bool MeetingRoomDialog::RosterLink::TellBoardNickname(const QString& nickname)
{
    const QByteArray bytes = nickname.toUtf8();
    return m_room.m_board.Link() &&
           m_room.m_board.Link()->SendRecord(slatehost::room::CPDATA_UPDATE_NICKNAME,
                                             std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void MeetingRoomDialog::RosterLink::Tip(const QString& text) { m_room.m_announce->Tip(text); }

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
    // Entered again after a long cut (the engine's entry is a new one, which
    // reports no recovery of the old): the loss is over.
    if (IsRtcConnectionLost())
        OnRtcConnectionLost(true);
}

void MeetingRoomDialog::OnRTCTestOpenLocalCamera() { m_media->LocalCamera().OpenForJoin(); }

bool IsCameraTakenByHdmiShare(const std::string& hdmiDevice, const std::string& camera, int shareStatus)
{
    // No capture device chosen is no conflict, even without a camera.
    return shareStatus == ShareManager::ShareCaptureDevice && !hdmiDevice.empty() && hdmiDevice == camera;
}

void MeetingRoomDialog::slotLayoutMoreClick(CVideoCtrl* vcp, int ixPos)
{
    m_peopleArea->Roster().OpenMoreMenuOfTile(vcp, ixPos);
}

int PollingPeriodMs(const QString& json, bool* ok)
{
    QJsonDocument doc;
    *ok = OutsideJson::Parse(json.toUtf8(), doc) && doc.isObject();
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
    m_peopleArea->Roster().OnSetPublisher(record);
}

void MeetingRoomDialog::slotTimeoutPoolVideo() { m_media->Streams().OnPollingPeriodEnded(); }
