// The room's smaller participant services: help from inside a discussion
// group, the tool bar's invitation (the concern in roominvite.cpp does the
// work) and the tiles' microphone button.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "dlgtormsgbox.h"
#include "meetingroomgroupdiscussionin.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QPointer>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

void Tip(const QString& text) { Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true); }

} // namespace

void MeetingRoomDialog::slotToolbarHelpClicked(bool askHelp)
{
    // The group whose room this client sits in; the server refuses a call
    // for help without it.
    const std::string groupId =
        m_groups->Window() ? m_groups->Window()->GetCurrentGroupInfo().gr_id.toStdString() : std::string();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const std::string userId = me ? me->GetUserId() : std::string();
    QGlobalData* hub = QGlobalData::Instance();
    if (!askHelp) {
        if (CKoSignalHelper::GetInstance().ApplyDisGroupHelp(groupId, userId, hub->m_strHelpRequestId.toStdString(),
                                                             false) != 0)
            Tip(Tr("取消帮助接口失败"));
        Tip(Tr("已发送取消请求"));
        return;
    }
    const QString requestId =
        QString::fromStdString(userId) + QString::number(QDateTime::currentMSecsSinceEpoch() / 1000);
    DlgTORMsgBox::ShowTORMsgBoxWithEvents(
        {DlgTORMsgBox::MSB_EVENT_GROUP_DISCUSS_END}, Tr("请求帮助"), Tr("您可邀请主持人加入讨论组为您提供帮助"),
        [groupId, userId, requestId](int answer, void*) {
            qInfo() << "[APP]OnPrivilegeApplyBroadcast ask help, iType:" << answer;
            if (answer != 1)
                return;
            if (CKoSignalHelper::GetInstance().ApplyDisGroupHelp(groupId, userId, requestId.toStdString(), true) != 0)
                Tip(Tr("请求帮助接口失败"));
            Tip(Tr("已发送请求帮助"));
            // The hub keeps the request with its group: the host's refusal
            // ("050000") is shown only for that group, and the end of the
            // discussion forgets both.
            QGlobalData::Instance()->SetHelpRequest(QString::fromStdString(groupId), requestId);
        },
        this, true, Tr("邀请主持人"), Tr("取消"), false);
}

void MeetingRoomDialog::slotToolbarInviteClicked(bool selectPerson)
{
    qInfo() << "[APP]slotToolbarInviteClicked=" << selectPerson;
    if (selectPerson)
        m_peopleArea->Invite().PickContacts();
    else
        m_peopleArea->Invite().ShowDialog();
}

QString MeetingRoomDialog::InviteLink::MeetingNumber() const { return m_room.m_identity.MeetingNumber(); }

QString MeetingRoomDialog::InviteLink::ChangedTheme() const
{
    return QString::fromStdString(m_room.m_identity.Theme());
}

void MeetingRoomDialog::InviteLink::AttachPopupToShare(QWidget* popup) { m_room.AttachPopupToShare(popup); }

void MeetingRoomDialog::InviteLink::HideToolTip() { m_room.hideToolTip(); }

void MeetingRoomDialog::InviteLink::UncheckInviteButton()
{
    if (m_room.ui->toolbarWidget)
        m_room.ui->toolbarWidget->UncheckInvite();
}

void MeetingRoomDialog::InviteLink::MakeRoomForPicker()
{
    if (!m_room.m_frame->Window().IsFullScreen())
        m_room.showNormal();
    m_room.clearFocus();
}

void MeetingRoomDialog::slotLayoutMicClick(CVideoCtrl* vcp) { m_media->MemberSwitches().TileMicrophoneClicked(vcp); }

