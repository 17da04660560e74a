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
    m_pGroupDiscussion = new MeetingRoomGroupDiscussion(this);
    m_pGroupDiscussionIn = new MeetingRoomGroupDiscussionIn(this);
    // A confirmed re-creation asks for the groups again.
    connect(m_pGroupDiscussionIn, &MeetingRoomGroupDiscussionIn::sigRecreateGroup, this,
            &MeetingRoomDialog::OnSigRecreateGroup);
    m_pGroupDiscussLoading = new GroupDiscussLoading(this);
    m_pGroupDiscussLoading->hide();
    SDKSignal* sig = SDKSignal::GetInstance();
    connect(sig, &SDKSignal::sigSignalGetGroupMeetingInfo, this,
            [this](QString text) { m_pGroupDiscussionIn->JoinGroupRoom(text); });
    connect(sig, &SDKSignal::sigSignalGetMasterPlaceInfo, this,
            [this](QString text) { m_pGroupDiscussionIn->ReturnToMainRoom(text); });
    connect(sig, &SDKSignal::sigSignalGetGroupMeetingInfoResponse, this, [this](int code) {
        if (code == 0)
            return;
        m_pGroupDiscussionIn->ShowJoinFailed();
        m_pGroupDiscussLoading->SetLoadingText(tr("正在加入讨论"));
        m_pGroupDiscussLoading->hide();
    });
    connect(sig, &SDKSignal::sigShowOrHideDiscussLoading, this, [this](bool show, QString text) {
        if (!show) {
            m_pGroupDiscussLoading->hide();
            return;
        }
        m_pGroupDiscussLoading->SetLoadingText(text);
        m_pGroupDiscussLoading->move(geometry().center() - m_pGroupDiscussLoading->rect().center());
        m_pGroupDiscussLoading->show();
        m_pGroupDiscussLoading->raise();
    });
}

void MeetingRoomDialog::OnSigRecreateGroup()
{
    // The groups are made anew: no discussion is recorded as running.
    m_iDiscussStatus = 0;
    m_pGroupDiscussion->showNormal();
    m_pGroupDiscussion->raise();
}

void MeetingRoomDialog::OnGroupDiscussionAuth(QString param)
{
    const QByteArray text = param.toUtf8();
    QJsonParseError error{};
    if (QJsonDocument::fromJson(text, &error).isNull() && error.error != QJsonParseError::NoError)
        return;
    bool maxGiven = false;
    GroupDiscussAuth record = DiscussAuthRecord();
    const bool isObject = groupdiscuss::ApplyAuthText(text, record, &maxGiven);
    m_qstrGroupAuth = record.auth;
    m_iDiscussStatus = record.discuss_status;
    m_iMaxGroups = record.max_grs;
    // "设为管理员" is offered only while no discussion runs.
    CGlobal::Instance().m_bCanSetAdmin = m_iDiscussStatus != 2;
    if (!isObject)
        return;
    if (maxGiven) {
        m_pGroupDiscussion->SetMaxGroups(m_iMaxGroups);
        m_pGroupDiscussionIn->SetAuthRecord(DiscussAuthRecord());
        if (m_pGroupDiscussionIn->GetAuth() == QLatin1String("VIEWER")) {
            m_pGroupDiscussion->hide();
            m_pGroupDiscussionIn->hide();
        }
    }
    if (m_iDiscussStatus != 2)
        CGlobal::Instance().m_bNoDiscussion = true;
}

void MeetingRoomDialog::OnGroupDiscussionInfo(QString param) { m_pGroupDiscussionIn->OnDiscussInfo(param); }

void MeetingRoomDialog::OnGroupDiscussionMembers(QString param) { m_pGroupDiscussionIn->OnGroupMembers(param); }

void MeetingRoomDialog::OnGroupDiscussionApplyList(QString param) { m_pGroupDiscussionIn->OnApplyList(param); }

void MeetingRoomDialog::OnGroupDiscussionJoinInfo(QString param) { m_pGroupDiscussionIn->OnJoinInfo(param); }


void MeetingRoomDialog::GroupDiscussionRejoined(const std::string& globalId)
{
    m_pGroupDiscussionIn->UpdateGroupState(CKoSignalHelper::GetInstance().IsInGroupDiscussion(),
                                        QString::fromStdString(globalId));
}

void MeetingRoomDialog::OnGroupHelpBroadcast(const stMsgContent* record)
{
    if (!record || !m_pGroupDiscussionIn)
        return;
    const std::string& code = record->event_code;
    QString groupId, groupName, applyId;
    if (!m_pGroupDiscussionIn->ParseHelpApply(QString::fromStdString(record->event_param), groupId, groupName, applyId))
        return;
    // The asker is the record's second participant, or only its meeting user
    // id when the broadcast named no participant.
    const QString asking =
        record->target.customer_id != 0
            ? QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId(record->target))
            : QString::fromStdString(record->request_uuid);
    const QString own = QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId());
    if (code == "050101") {
        m_pGroupDiscussionIn->AddHelpApply(groupId, applyId, asking, own);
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
        m_pGroupDiscussionIn->RemoveHelpApply(groupId, applyId, asking, own);
        if (!m_pGroupDiscussionIn->HasHelpApply(groupId)) {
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
    if (result != 1 || !m_pGroupDiscussionIn)
        return;
    m_pGroupDiscussionIn->ReplyHelpApply(groupId, true);
    // The host goes to the group unless already sitting in its room.
    if (!m_pGroupDiscussionIn->IsCurrentMeeting(groupId))
        CKoSignalHelper::GetInstance().UpdateGetGroupMeetingInfo(groupId.toStdString());
}

DlgTORMsgBox* MeetingRoomDialog::HelpBox(const QString& groupId) const
{
    const auto it = m_mapHelpBoxes.find(groupId);
    return it == m_mapHelpBoxes.end() ? nullptr : it->second.data();
}

void MeetingRoomDialog::onMoreGroupDiscussion()
{
    const int status = m_pGroupDiscussionIn ? m_pGroupDiscussionIn->GetDiscussStatus() : -1;
    qInfo() << "[APP]onMoreGroupDiscussion status:" << status;
    auto bringUp = [this](QWidget* window) {
        AttachPopupToShare(window);
        QGlobalFunc::MoveToAppCenter(window);
        window->showNormal();
        window->raise();
    };
    switch (status) {
    case 0:
        bringUp(m_pGroupDiscussion);
        break;
    case 1:
        bringUp(m_pGroupDiscussionIn);
        break;
    case 2:
        if (!m_pGroupDiscussionIn->ShowFromToolbar())
            break; // the window showed its join invitation instead
        AttachPopupToShare(m_pGroupDiscussionIn);
        QGlobalFunc::MoveToAppCenter(m_pGroupDiscussionIn);
        emit QGlobalData::Instance()->sigStartSecondClock();
        m_pGroupDiscussionIn->showNormal();
        m_pGroupDiscussionIn->raise();
        break;
    default:
        break;
    }
}
