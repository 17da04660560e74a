// The room's smaller participant services: help from inside a discussion
// group, invitations (the dialog with the meeting's link, or the companion
// application's contact picker), the link and its short form, the tiles'
// microphone button and the floating hand-up button's click.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "cprocesshelper.h"
#include "dlgtormsgbox.h"
#include "mainui/mainuimeetingsharedlg.h"
#include "meetingcontroller.h"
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
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QStackedWidget>
#include <QUrl>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

QString Encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

void Tip(const QString& text) { Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true); }

QString LocalDisplayName()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const QString name = me ? me->GetName() : QString();
    return name.isEmpty() ? CKoAccountHelper::GetInstance().GetNickName() : name;
}

} // namespace

QString InviteLongUrl(const QString& base, const QString& number, const QString& name, const QString& password,
                      const QString& title, int appointmentId)
{
    QString url = base + QStringLiteral("?meetingId=") + Encoded(number) + QStringLiteral("&nickname=") +
                  Encoded(name) + QStringLiteral("&pwd=") + Encoded(password) + QStringLiteral("&title=") +
                  Encoded(title);
    if (appointmentId > 0)
        url += QStringLiteral("&appointmentId=%1").arg(appointmentId);
    return url;
}

QString ContactPickerMessage(const QString& ownOpenId, const QStringList& openIds)
{
    // Open ids come from other participants' records: the JSON writer quotes them.
    QJsonArray ids;
    ids.append(ownOpenId);
    for (const QString& id : openIds)
        ids.append(id);
    return QStringLiteral("kolo_select_persons;") +
           QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
}

void MeetingRoomDialog::GetShortInviteUrl()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    const QString title = m_strMeetingTheme.empty() ? QString::fromStdString(signal.GetCurrentMeetingTheme())
                                                    : QString::fromStdString(m_strMeetingTheme);
    MeetingController* mc = MeetingController::GetInstance();
    const int appointment = mc && mc->IsAppointMeeting() ? mc->GetAppointID() : 0;
    const QString base = CGlobal::Instance().GetSignalSysCfgInvitationUrl();
    m_qstrLongInviteUrl = InviteLongUrl(base, m_qstrMeetingId, LocalDisplayName(),
                                        QString::fromStdString(signal.GetMeetingPwd()), title, appointment);
    qInfo() << "[APP]longUrl:"
            << InviteLongUrl(base, m_qstrMeetingId, LocalDisplayName(), QStringLiteral("***"), title, appointment);
    signal.GetShortURL(m_qstrLongInviteUrl.toUtf8().constData(), 1);
}

MainUIMeetingShareDlg* MeetingRoomDialog::InviteDialog() const { return m_pMeetingShareDlg.data(); }

void MeetingRoomDialog::OnGetShortUrl()
{
    m_qstrShortInviteUrl = QString::fromStdString(CKoSignalHelper::GetInstance().GetShortUrl());
    if (m_pMeetingShareDlg)
        m_pMeetingShareDlg->SetShareUrl(InviteUrl(), QStringLiteral("#E0E0E0"));
}

void MeetingRoomDialog::slotToolbarHelpClicked(bool askHelp)
{
    // The group whose room this client sits in; the server refuses a call
    // for help without it.
    const std::string groupId =
        GroupDiscussionWindow() ? GroupDiscussionWindow()->GetCurrentGroupInfo().gr_id.toStdString() : std::string();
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
    QGlobalData* hub = QGlobalData::Instance();
    if (selectPerson) {
        if (hub->GetAttendeeCount() >= CKoSignalHelper::GetInstance().GetRightCapacity()) {
            Tip(Tr("当前会议已达到最大会议容量"));
            return;
        }
        QStringList openIds;
        {
            QMutexLocker lock(&hub->m_mutexUserVideo);
            for (const auto& entry : hub->m_UserVideoMap)
                if (entry.second)
                    openIds << QString::fromStdString(entry.second->m_strOpenId);
        }
        CProcessHelper::GetInstance()->SendShareData(
            ContactPickerMessage(QString::fromStdString(CGlobal::Instance().m_strKochatOpenId), openIds));
        if (!m_window.IsFullScreen())
            showNormal();
        clearFocus();
        return;
    }
    hideToolTip();
    if (!m_pMeetingShareDlg) {
        m_pMeetingShareDlg = new MainUIMeetingShareDlg(this);
        // The in-meeting text has no meeting time and takes the room's colours.
        m_pMeetingShareDlg->ApplySkin(QStringLiteral(":/qss/mainuimeetingsharedlg-meeting.qss"), true);
    }
    if (!m_pMeetingShareDlg->isVisible()) {
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        m_pMeetingShareDlg->SetInvitation(LocalDisplayName());
        m_pMeetingShareDlg->SetMeetingPassword(QString::fromStdString(signal.GetMeetingPwd()));
        m_pMeetingShareDlg->SetMeetingNumber(m_qstrMeetingId);
        m_pMeetingShareDlg->SetMeetingTheme(QString::fromStdString(signal.GetCurrentMeetingTheme()));
        m_pMeetingShareDlg->SetShareUrl(InviteUrl(), QStringLiteral("#E0E0E0"));
        AttachPopupToShare(m_pMeetingShareDlg);
        m_pMeetingShareDlg->AdjustForMeetingRoom();
    } else {
        AttachPopupToShare(m_pMeetingShareDlg);
    }
    m_pMeetingShareDlg->showNormal();
    m_pMeetingShareDlg->raise();
    if (ui->toolbarWidget)
        ui->toolbarWidget->UncheckInvite();
}

void MeetingRoomDialog::slotLayoutMicClick(CVideoCtrl* vcp)
{
    if (!vcp)
        return;
    qInfo() << "[APP]slotLayoutMicClick" << QString::fromStdString(vcp->GetUserId());
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    if (vcp == me) {
        if (CKoRTCHelper::GetInstance().m_vecMicDevices.empty() && !CKoRTCHelper::GetInstance().HasMic()) {
            Tip(Tr("未检测到可用麦克风，请插入设备后重试"));
            return;
        }
        slotToolbarClickMic(!vcp->IsOpenMic(), true);
        return;
    }
    // The tile may belong to one who left: act on the control found again.
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(vcp->GetUserId());
    if (!ctrl)
        return;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (ctrl->IsOpenMic()) {
        signal.MuteCustomer(*ctrl->GetCustomerInfo(), true);
        return;
    }
    signal.MuteCustomer(*ctrl->GetCustomerInfo(), false);
    if (me && me->GetRole() <= 2)
        Tip(Tr("已发出邀请发言请求"));
}

