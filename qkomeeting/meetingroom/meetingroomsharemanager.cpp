/*
 * Keeps one process-wide record of the running share and turns reports about other participants'
 * shares into tiles, control entries and signals. HandleOtherOpenShare is the centre: it takes
 * signalling and RTC reports, keeps the sharer's extra video control in QGlobalData, and starts or
 * stops the sub-stream view. Whiteboards take a separate path through ShowTORWB and
 * HideWhiteboard, which change the record and room code without making a tile. RestoreSharesAtJoin
 * feeds shares that were already running into these same paths. Kind 0 means no share on that
 * side.
 */
#include "meetingroomsharemanager.h"

#include "dlgshareothertipbar.h"
#include "qtvideohelper.h"
#include "toolbarbutton.h"
#include "videoctrl.h"
#include "qglobaldata.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <QDebug>

MeetingRoomShareManager* MeetingRoomShareManager::Instance()
{
    // Never destroyed: the room, the controller and the share bars ask it
    // until the process ends.
    static MeetingRoomShareManager* instance = new MeetingRoomShareManager(nullptr);
    return instance;
}

MeetingRoomShareManager::MeetingRoomShareManager(QObject* parent)
    : QObject(parent)
{
    InitSlotMap();
}

void MeetingRoomShareManager::InitSlotMap()
{
    QGlobalData* hub = QGlobalData::Instance();
    // The local kind is dropped when the local user is no longer sharing; a change that leaves the
    // share running keeps it.
    connect(hub, &QGlobalData::sigLocalShareStatusChange, this, [this] {
        if (!QGlobalData::Instance()->IsMySelfShare())
            m_iShareType = 0;
    });
    connect(hub, &QGlobalData::sigShareSelectConfirm, this, [this](int iShareType, int) {
        qDebug() << "[APP]sigShareSelectConfirm";
        // The dialog's numbers are one below the stored kinds: confirming 1 stores 2, and
        // confirming 3 stores 4, the whiteboard kind. Values without a case, such as 4 or 6, leave
        // the previous kind in place.
        switch (iShareType) {
        case 1: m_iShareType = 2; break;
        case 2: m_iShareType = 3; break;
        case 3: m_iShareType = 4; break;
        case 5: m_iShareType = 6; break;
        case 7: m_iShareType = 8; break;
        default: break;
        }
    });
}

// Clears this object's own fields except the room code. Tiles, controls in the hub and the flags
// in CGlobal are not touched here.
void MeetingRoomShareManager::Reset()
{
    m_qstrShareUserID.clear();
    m_iOtherShareType = 0;
    m_iShareType = 0;
    m_pWidgetParent = nullptr;
    m_bToolbarShareClicked = false;
    m_bOtherShareRTCFirst = false;
}

// An empty id matches while no sharer is recorded, so the answer is meaningful for a non-empty id.
bool MeetingRoomShareManager::IsShareUser(std::string userId) const
{
    return QString::fromStdString(userId) == m_qstrShareUserID;
}

// Kinds 2 and 5 count at once; for another kind, such as a window share stored as 3, ShareManager
// decides whether the share equals the desktop.
bool MeetingRoomShareManager::IsLocalScreenShare() const
{
    if (m_iShareType == 2 || m_iShareType == 5)
        return true;
    return ShareManager::GetInstance().IsShareSameToDesktop();
}

bool MeetingRoomShareManager::IsSameRoomCode() const
{
    // Without this test, an empty stored code would match an empty code from the signalling side.
    if (m_strRoomCode.empty())
        return false;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // A whiteboard on either side is compared with the board's room; otherwise the stored code is
    // taken as that of an annotation room.
    if (m_iShareType == 4 || m_iOtherShareType == 4)
        return m_strRoomCode == signal.GetBoardRoomCode();
    return m_strRoomCode == signal.GetCommentRoomCode();
}

std::string MeetingRoomShareManager::ShareTileId(const QString& userId)
{
    // User "42" gets the key "sharescreen_42", so the share's control can sit in the hub beside
    // the participant's own control under "42".
    return "sharescreen_" + userId.toStdString();
}

// Signalling (bForRtc false) creates and removes the tile; RTC (bForRtc true) starts and stops the
// stream in it. If RTC reports first there is no tile yet, so the flag is set and the later
// signalling report starts the view. If signalling comes first, the tile waits and the RTC report
// starts it.
void MeetingRoomShareManager::HandleOtherOpenShare(QString& qstrShareUserID, int iOtherShareType, bool bOpenShare,
                                                   bool bForRtc)
{
    qDebug() << "[APP]HandleOtherOpenShare qstrShareUserID:" << qstrShareUserID << ",iOtherShareType:"
             << iOtherShareType << ",bOpenShare:" << bOpenShare << ",bForRtc:" << bForRtc;
    QGlobalData* hub = QGlobalData::Instance();
    const std::string userId = qstrShareUserID.toStdString();
    CVideoCtrl* sharer = hub->GetVideoCtrlByUserID(userId);
    // A report for an unknown participant or for the local user ends here, before the record
    // changes. Later steps rely on sharer being non-null.
    if (!sharer || sharer == hub->GetMyVideoCtrl()) {
        qDebug() << "pVidCtrlShareUser: " << static_cast<void*>(sharer);
        return;
    }
    if (!bForRtc)
        m_iOtherShareType = iOtherShareType;
    const std::string shareId = ShareTileId(qstrShareUserID);
    CVideoCtrl* shareCtrl = hub->GetVideoCtrlByUserID(shareId);
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    IKoCloudRTCVideoRenderCallback* render = CRTCRenderCallback::GetInstance();

    if (bOpenShare) {
        if (!bForRtc && !shareCtrl) {
            m_qstrShareUserID = qstrShareUserID;
            UpdateShareTipBarName(qstrShareUserID);
            CGlobal::Instance().SetOtherShareScreen(true);
            // SetShareType uses its own numbering: kind 2 is passed as 1 and other kinds as 2,
            // while ShowTORWB passes 3 for a whiteboard.
            CKoSignalHelper::GetInstance().SetShareType(iOtherShareType == 2 ? 1 : 2, sharer->m_stCustomerInfo);
            shareCtrl = new CVideoCtrl;
            shareCtrl->m_stCustomerInfo = sharer->m_stCustomerInfo;
            shareCtrl->m_strOpenId = sharer->m_strOpenId;
            hub->InsertVideoCtrl(shareId, shareCtrl);
            if (m_bOtherShareRTCFirst) {
                qDebug() << "m_bOtherShareRTCFirst:" << m_bOtherShareRTCFirst;
                m_bOtherShareRTCFirst = false;
                // The stream is requested with the participant's plain id, not the tile key.
                rtc.StartRemoteSubStreamViewEx(userId.c_str(), render);
                shareCtrl->m_bCameraOpen = true;
            }
            shareCtrl->m_strUserId = shareId;
            shareCtrl->m_qstrName = sharer->m_qstrName;
            QtVideoHelper::AddOnePerson(shareId, shareCtrl->m_strOpenId, shareCtrl->m_qstrName, 0, 0, shareCtrl, 1);
            emit sigShowShareTipBar(true);
            emit SDKSignal::GetInstance()->sigOtherShareScreenOpenComment();
        } else if (bForRtc && shareCtrl) {
            qDebug() << "StartRemoteSubStreamViewEx, qstrShareUserID:" << qstrShareUserID;
            rtc.StartRemoteSubStreamViewEx(userId.c_str(), render);
            shareCtrl->m_bCameraOpen = true;
            m_bOtherShareRTCFirst = false;
        } else if (bForRtc) {
            m_bOtherShareRTCFirst = true;
            qDebug() << "m_bOtherShareRTCFirst:" << m_bOtherShareRTCFirst;
        } else {
            // A repeated signalling report (a re-join) says nothing about the
            // stream: marking it as reported would start the next share's view
            // before its stream exists.
            qDebug() << "[APP]HandleOtherOpenShare: the share tile exists already";
        }
    } else {
        // Both kinds of end report stop the view. An RTC end leaves the tile and the record, so a
        // stream that starts again finds the tile and is viewed at once; a signalling end removes
        // them.
        rtc.StopRemoteSubStreamView(userId.c_str());
        if (!bForRtc) {
            m_qstrShareUserID.clear();
            emit sigShowShareTipBar(false);
            m_iOtherShareType = 0;
            CGlobal::Instance().SetOtherShareScreen(false);
            // The ended share's stream report must not carry over to the next one.
            m_bOtherShareRTCFirst = false;
        }
        if (shareCtrl) {
            shareCtrl->m_bCameraOpen = false;
            if (!bForRtc) {
                // The tile goes before the control it shows.
                QtVideoHelper::DelOnePerson(shareId);
                hub->DeleteVideoCtrlByUserID(shareId);
            }
        }
    }
    UpdateCaptionPanel(bOpenShare);
    qDebug() << "[APP]HandleOtherOpenShare end";
}

void MeetingRoomShareManager::UpdateShareTipBarName(QString userId)
{
    QWidget* room = CurrentMeetingRoomWidget();
    if (!room)
        return;
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId.toStdString());
    if (!ctrl)
        return;
    if (auto* bar = room->findChild<DlgShareOtherTipBar*>())
        bar->SetShareName(ctrl->GetName());
    else
        qDebug() << "[APP]UpdateShareTipBarName: the room has no watching-share bar";
}

void MeetingRoomShareManager::UpdateCaptionPanel(bool bOpenShare)
{
    QWidget* room = CurrentMeetingRoomWidget();
    if (!CGlobal::Instance().m_bOpenSubtitles || !room)
        return;
    // Asked by name: the room's caption panel gives way to the share.
    QMetaObject::invokeMethod(room, "ShowCaptionPanel", Qt::DirectConnection, Q_ARG(bool, !bOpenShare),
                              Q_ARG(bool, true));
}

void MeetingRoomShareManager::ShowTORWB(bool bLocalShare, QString qstrShareUserID, QString qstrShareUserName)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // The two sides exclude each other: recording a whiteboard on one side sets the other side's
    // kind to 0.
    if (bLocalShare) {
        m_qstrShareUserID.clear();
        m_iOtherShareType = 0;
        m_iShareType = 4;
        ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
    } else {
        m_qstrShareUserID = qstrShareUserID;
        UpdateShareTipBarName(qstrShareUserID);
        m_iOtherShareType = 4;
        m_iShareType = 0;
        CGlobal::Instance().SetOtherShareBoard(true);
        if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(qstrShareUserID.toStdString()))
            signal.SetShareType(3, ctrl->m_stCustomerInfo);
    }
    m_strRoomCode = signal.GetBoardRoomCode();
    qDebug() << "ShowTORWB bLocalShare:" << bLocalShare << qstrShareUserID << qstrShareUserName;
    emit sigShowWinWB(false);
}

void MeetingRoomShareManager::ShowTORAnnonate(bool bLocalShare, QString qstrShareUserID, QString qstrShareUserName,
                                              QWidget* pWidgetParent)
{
    qDebug() << "ShowTORAnnonate bLocalShare:" << bLocalShare << qstrShareUserID << qstrShareUserName
             << static_cast<void*>(pWidgetParent);
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // Annotation records the parent widget and the room code but leaves the share kinds alone,
    // since it lies on top of a share that is already recorded.
    if (signal.IsBoardSDKTor()) {
        m_pWidgetParent = pWidgetParent;
        m_strRoomCode = signal.GetCommentRoomCode();
        return;
    }
    Toast::showTipMeetingRoom(QStringLiteral("当前环境不支持非自研版本白板"), nullptr, nullptr, QString(), 3000, true);
}

void MeetingRoomShareManager::ClearWhiteboardShare()
{
    m_qstrShareUserID.clear();
    m_strRoomCode.clear();
    m_iShareType = 0;
    m_iOtherShareType = 0;
}

void MeetingRoomShareManager::HideWhiteboard()
{
    // Kind 4 on either side is required, so hiding the whiteboard during a plain screen share, say
    // other kind 2 and local kind 0, keeps that share's record.
    if (m_iOtherShareType == 4 || m_iShareType == 4)
        ClearWhiteboardShare();
    QGlobalData::Instance()->m_bClickAnnonate = false;
}

// Participants must already have their controls in the hub when this runs; a share whose owner is
// not found there is skipped. A customer_id of 0 means nobody holds that kind of share.
void MeetingRoomShareManager::RestoreSharesAtJoin()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    QGlobalData* hub = QGlobalData::Instance();
    bool found = false;
    const CCustomerInfo board = signal.GetBoardShareInfo();
    if (board.customer_id != 0 && !signal.IsTargetCustomer(board)) {
        QString userId = QString::fromStdString(account.GetMeetingUserId(board));
        if (CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId.toStdString())) {
            QString name = ctrl->GetName();
            emit hub->sigWBShowForJoinMeeting(userId, name);
            found = true;
        }
    }
    const std::pair<CCustomerInfo, int> shares[] = {{signal.GetScreenShareInfo(), 2},
                                                    {signal.GetWindowShareInfo(), 3}};
    for (const auto& share : shares) {
        if (share.first.customer_id == 0 || signal.IsTargetCustomer(share.first))
            continue;
        QString userId = QString::fromStdString(account.GetMeetingUserId(share.first));
        if (!hub->GetVideoCtrlByUserID(userId.toStdString()))
            continue;
        // Passed as a signalling report, so the tile is created now and the stream starts once RTC
        // has reported it, before or after this call.
        HandleOtherOpenShare(userId, share.second, true, false);
        found = true;
    }
    if (found)
        emit sigShowShareTipBar(true);
}
