// Room methods of the discussion in groups: the management window and the
// loading overlay it owns, the discussion records the controller hands
// over, the discussion messages of the switch and the group-room signals.
#include "groupdiscussiondialogs.h"
#include "meetingroomdialog.h"
#include "meetingroomgroupdiscussion.h"
#include "meetingroomgroupdiscussionin.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QDebug>

void MeetingRoomDialog::InitGroupDiscussion()
{
    m_pGroupCreation = new MeetingRoomGroupDiscussion(this);
    m_pGroupDiscussion = new MeetingRoomGroupDiscussionIn(this);
    // A confirmed re-creation asks for the groups again.
    connect(m_pGroupDiscussion, &MeetingRoomGroupDiscussionIn::sigRecreateGroup, this, [this] {
        m_pGroupCreation->showNormal();
        m_pGroupCreation->raise();
    });
    m_pDiscussLoading = new GroupDiscussLoading(this);
    m_pDiscussLoading->hide();
    SDKSignal* sig = SDKSignal::GetInstance();
    connect(sig, &SDKSignal::sigSignalGetGroupMeetingInfo, this,
            [this](QString text) { m_pGroupDiscussion->JoinGroupRoom(text); });
    connect(sig, &SDKSignal::sigSignalGetMasterPlaceInfo, this,
            [this](QString text) { m_pGroupDiscussion->ReturnToMainRoom(text); });
    connect(sig, &SDKSignal::sigSignalGetGroupMeetingInfoResponse, this, [this](int code) {
        if (code == 0)
            return;
        m_pGroupDiscussion->ShowJoinFailed();
        m_pDiscussLoading->SetLoadingText(tr("正在加入讨论"));
        m_pDiscussLoading->hide();
    });
    connect(sig, &SDKSignal::sigShowOrHideDiscussLoading, this, [this](bool show, QString text) {
        if (!show) {
            m_pDiscussLoading->hide();
            return;
        }
        m_pDiscussLoading->SetLoadingText(text);
        m_pDiscussLoading->move(geometry().center() - m_pDiscussLoading->rect().center());
        m_pDiscussLoading->show();
        m_pDiscussLoading->raise();
    });
}

void MeetingRoomDialog::OnGroupDiscussionAuth(QString param)
{
    bool maxGiven = false;
    if (!groupdiscuss::ApplyAuthText(param.toUtf8(), m_groupDiscussAuth, &maxGiven))
        return;
    if (maxGiven) {
        m_pGroupCreation->SetMaxGroups(m_groupDiscussAuth.max_grs);
        m_pGroupDiscussion->SetGroupDiscussAuth(m_groupDiscussAuth);
        if (m_pGroupDiscussion->GetDiscussRole() == QLatin1String("VIEWER")) {
            m_pGroupCreation->hide();
            m_pGroupDiscussion->hide();
        }
    }
    if (m_groupDiscussAuth.discuss_status != 2)
        CGlobal::Instance().m_bNoDiscussion = true;
}

void MeetingRoomDialog::OnGroupDiscussionInfo(QString param) { m_pGroupDiscussion->UpdateGroupDiscussionInfo(param); }

void MeetingRoomDialog::OnGroupDiscussionMembers(QString param) { m_pGroupDiscussion->UpdateGroupMembers(param); }

void MeetingRoomDialog::OnGroupDiscussionApplyList(QString param) { m_pGroupDiscussion->UpdateHelpApplyList(param); }

void MeetingRoomDialog::OnGroupDiscussionJoinInfo(QString param) { m_pGroupDiscussion->OnStartDiscussion(param); }

bool MeetingRoomDialog::HandleGroupDiscussionMsg(const KoMsgPayload& payload)
{
    const int msg = payload.msg();
    if (msg == WM_SIGNAL_DISCUSS_PRIVILEGE_RESPONSE) {
        // The groups were made: the window opens over the room.
        m_pGroupCreation->hide();
        m_pGroupDiscussion->move(geometry().center() - m_pGroupDiscussion->rect().center());
        m_pGroupDiscussion->showNormal();
        m_pGroupDiscussion->raise();
        return true;
    }
    if (msg < WM_SIGNAL_ADD_DISCUSSION_GROUP || msg > WM_SIGNAL_DISCUSS_013521)
        return false;
    const auto* record = reinterpret_cast<const SignalEventRecord*>(payload.wParam());
    const QString text = record ? QString::fromStdString(record->event_param) : QString();
    MeetingRoomGroupDiscussionIn* w = m_pGroupDiscussion;
    switch (msg) {
    case WM_SIGNAL_ADD_DISCUSSION_GROUP:
        w->OnAddDiscussionGroup(text);
        break;
    case WM_SIGNAL_DELETE_DISCUSSION_GROUP:
        w->OnDeleteDiscussionGroup(text);
        break;
    case WM_SIGNAL_MODIFY_DISCUSSION_NAME:
        w->OnModifyDiscussionName(text);
        break;
    case WM_SIGNAL_DISCUSS_013510:
        w->OnMemberRemoved(text);
        break;
    case WM_SIGNAL_MEMBER_GROUP_STATUS:
        w->OnMemberGroupStatus(text);
        break;
    case WM_SIGNAL_END_DISCUSSION:
        w->OnEndDiscussion();
        break;
    case WM_SIGNAL_DISCUSS_013521:
        w->OnEndCountdown(text);
        break;
    default:
        return false;
    }
    return true;
}

void MeetingRoomDialog::GroupDiscussionRejoined(const std::string& globalId)
{
    m_pGroupDiscussion->OnRejoinMeeting(CKoSignalHelper::GetInstance().IsInGroupDiscussion(),
                                        QString::fromStdString(globalId));
}
