// Room methods of the discussion in groups: the management window and the
// loading overlay it owns, the discussion records the controller hands
// over, the discussion messages of the switch and the group-room signals.
#include "chatwidget.h"
#include "dlgtormsgbox.h"
#include "groupdiscussiondialogs.h"
#include "meetingroomdialog.h"
#include "meetingroomgroupdiscussion.h"
#include "meetingroomgroupdiscussionin.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

void MeetingRoomDialog::InitGroupDiscussion()
{
    m_pGroupCreation = new MeetingRoomGroupDiscussion(this);
    m_pGroupDiscussion = new MeetingRoomGroupDiscussionIn(this);
    // A confirmed re-creation asks for the groups again.
    connect(m_pGroupDiscussion, &MeetingRoomGroupDiscussionIn::sigRecreateGroup, this, [this] {
        // The groups are made anew: no discussion is recorded as running.
        m_groupDiscussAuth.discuss_status = 0;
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
    const QByteArray text = param.toUtf8();
    QJsonParseError error{};
    if (QJsonDocument::fromJson(text, &error).isNull() && error.error != QJsonParseError::NoError)
        return;
    bool maxGiven = false;
    const bool isObject = groupdiscuss::ApplyAuthText(text, m_groupDiscussAuth, &maxGiven);
    // "设为管理员" is offered only while no discussion runs.
    CGlobal::Instance().m_bInMainRoom = m_groupDiscussAuth.discuss_status != 2;
    if (!isObject)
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
        // The groups were made: the window opens over the application,
        // above a running share.
        m_pGroupCreation->hide();
        AttachPopupToShare(m_pGroupDiscussion);
        QGlobalFunc::MoveToAppCenter(m_pGroupDiscussion);
        m_pGroupDiscussion->showNormal();
        m_pGroupDiscussion->raise();
        return true;
    }
    if (msg < WM_SIGNAL_ADD_DISCUSSION_GROUP || msg > WM_SIGNAL_DISCUSS_013521)
        return false;
    const auto* record = reinterpret_cast<const SignalEventRecord*>(payload.wParam());
    // A broadcast without its record says nothing to the window.
    if (!record)
        return true;
    const QString text = QString::fromStdString(record->event_param);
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
        // The groups' chat ends with them.
        if (m_pChatWidget)
            m_pChatWidget->RefreshMessages();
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

void MeetingRoomDialog::OnGroupHelpBroadcast(const SignalEventRecord* record)
{
    if (!record || !m_pGroupDiscussion)
        return;
    const std::string& code = record->event_code;
    QString groupId, groupName, applyId;
    if (!m_pGroupDiscussion->ParseHelpApply(QString::fromStdString(record->event_param), groupId, groupName, applyId))
        return;
    // The asker is the record's second participant, or only its meeting user
    // id when the broadcast named no participant.
    const QString asking =
        record->target.customer_id != 0
            ? QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId(record->target))
            : QString::fromStdString(record->request_uuid);
    const QString own = QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId());
    if (code == "050101") {
        m_pGroupDiscussion->AddHelpApply(groupId, applyId, asking, own);
        if (DlgTORMsgBox* open = HelpBox(groupId)) {
            open->raise();
            open->show();
            return;
        }
        DlgTORMsgBox* box = DlgTORMsgBox::ShowSingleMsgBoxOn(
            tr("提示"), tr("\"%1\"请求帮助，接受请求吗？").arg(groupName),
            [this, groupId](int result, void*) { OnHelpBoxAnswer(groupId, result); }, this, true, tr("接受"),
            tr("稍后"));
        if (box) {
            box->raise();
            m_mapHelpBoxes[groupId] = box;
        }
        return;
    }
    if (code == "050100") {
        m_pGroupDiscussion->RemoveHelpApply(groupId, applyId, asking, own);
        if (!m_pGroupDiscussion->HasHelpApply(groupId)) {
            const auto it = m_mapHelpBoxes.find(groupId);
            if (it != m_mapHelpBoxes.end()) {
                if (it->second)
                    it->second->deleteLater();
                m_mapHelpBoxes.erase(it);
            }
        }
    }
}

void MeetingRoomDialog::OnHelpBoxAnswer(const QString& groupId, int result)
{
    m_mapHelpBoxes.erase(groupId);
    if (result != 1 || !m_pGroupDiscussion)
        return;
    m_pGroupDiscussion->ReplyHelpApply(groupId, true);
    // The host goes to the group unless already sitting in its room.
    if (!m_pGroupDiscussion->IsCurrentMeeting(groupId))
        CKoSignalHelper::GetInstance().UpdateGetGroupMeetingInfo(groupId.toStdString());
}

DlgTORMsgBox* MeetingRoomDialog::HelpBox(const QString& groupId) const
{
    const auto it = m_mapHelpBoxes.find(groupId);
    return it == m_mapHelpBoxes.end() ? nullptr : it->second.data();
}

void MeetingRoomDialog::onMoreGroupDiscussion()
{
    const int status = m_pGroupDiscussion ? m_pGroupDiscussion->GetDiscussStatus() : -1;
    qInfo() << "[APP]onMoreGroupDiscussion status:" << status;
    auto bringUp = [this](QWidget* window) {
        AttachPopupToShare(window);
        QGlobalFunc::MoveToAppCenter(window);
        window->showNormal();
        window->raise();
    };
    switch (status) {
    case 0:
        bringUp(m_pGroupCreation);
        break;
    case 1:
        bringUp(m_pGroupDiscussion);
        break;
    case 2:
        if (!m_pGroupDiscussion->ShowFromToolbar())
            break; // the window showed its join invitation instead
        AttachPopupToShare(m_pGroupDiscussion);
        QGlobalFunc::MoveToAppCenter(m_pGroupDiscussion);
        emit QGlobalData::Instance()->sigStartSecondClock();
        m_pGroupDiscussion->showNormal();
        m_pGroupDiscussion->raise();
        break;
    default:
        break;
    }
}
