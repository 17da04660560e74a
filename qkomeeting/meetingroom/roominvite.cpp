/*
 * Builds the meeting's invitation link, shows it in the share dialog, and sends requests to the
 * contact picker and to the host for help. BuildLinks stores the long link and asks the signalling
 * helper for a short one; the answer comes back later as a message that MessageRows routes to
 * OnShortUrl. Until a first short link has arrived, the dialog is given the long one. The dialog
 * is created on demand and held through a QPointer, so the methods that touch it test for null
 * first. Whatever concerns the surrounding room goes through the host interface.
 */
#include "roominvite.h"
#include "roomwords.h"

#include "cprocesshelper.h"
#include "dlgtormsgbox.h"
#include "mainui/mainuimeetingsharedlg.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrl>
#include <QWidget>

namespace {

void Tip(const QString& text) { Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true); }

// Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing. A theme such as
// "a&b" becomes "a%26b" and cannot start another query parameter.
QString Encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// Falls back to the account's nickname both when the local control does not exist yet and when it
// has no name.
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
    // With id 42 the link ends in "&appointmentId=42"; with 0 the parameter is left out
    // altogether.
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
    // Own id "a" with others "b" and "c" gives kolo_select_persons;["a","b","c"]. With no others
    // the array still holds the own id.
    return QStringLiteral("kolo_select_persons;") +
           QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
}

RoomInvite::RoomInvite(QWidget* room, std::unique_ptr<RoomInviteHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
}

RoomInvite::~RoomInvite() = default;

const std::vector<RoomInvite::Row>& RoomInvite::MessageRows()
{
    // Built once, on the first call. The lambda captures nothing, which lets it convert to the
    // plain function pointer in Row; the object to act on is therefore passed in. The payload is
    // ignored because OnShortUrl reads the link from the signalling helper.
    static const std::vector<Row> rows = {
        {WM_GET_SHORT_URL, [](RoomInvite& invite, const KoMsgPayload&) { invite.OnShortUrl(); }},
    };
    return rows;
}

void RoomInvite::BuildLinks()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    const QString changed = m_host->ChangedTheme();
    // A theme changed during this meeting takes precedence over the one the signalling helper
    // holds.
    const QString title = changed.isEmpty() ? QString::fromStdString(signal.GetCurrentMeetingTheme()) : changed;
    MeetingController* mc = MeetingController::GetInstance();
    // Without a controller, or in a meeting that is not an appointment, this is 0, which
    // InviteLongUrl leaves out.
    const int appointment = mc && mc->IsAppointMeeting() ? mc->GetAppointID() : 0;
    const QString base = CGlobal::Instance().GetSignalSysCfgInvitationUrl();
    const QString number = m_host->MeetingNumber();
    const QString name = LocalDisplayName();
    m_qstrLongInviteUrl = InviteLongUrl(base, number, name, QString::fromStdString(signal.GetMeetingPwd()), title, appointment);
    // The log never carries the password.
    qInfo() << "[APP]longUrl:" << InviteLongUrl(base, number, name, QStringLiteral("***"), title, appointment);
    // Only starts the request: the short link is picked up in OnShortUrl, not here.
    signal.GetShortURL(m_qstrLongInviteUrl.toUtf8().constData(), 1);
}

void RoomInvite::OnShortUrl()
{
    m_qstrShortInviteUrl = QString::fromStdString(CKoSignalHelper::GetInstance().GetShortUrl());
    // With no dialog there is nothing to refresh; ShowDialog reads Url() itself when it fills one.
    if (m_pMeetingShareDlg)
        m_pMeetingShareDlg->SetShareUrl(Url(), QStringLiteral("#E0E0E0"));
}

void RoomInvite::ShowDialog()
{
    m_host->HideToolTip();
    // The pointer is also null after DeleteDialog, so a later call makes a new dialog and applies
    // the skin to it again.
    if (!m_pMeetingShareDlg) {
        m_pMeetingShareDlg = new MainUIMeetingShareDlg(m_room);
        // The in-meeting text has no meeting time and takes the room's colours.
        m_pMeetingShareDlg->ApplySkin(QStringLiteral(":/qss/mainuimeetingsharedlg-meeting.qss"), true);
    }
    // The fields are filled only when a hidden dialog opens. One already on screen is kept current
    // by OnShortUrl and ApplyPassword, so here it is merely attached to the share again and
    // raised.
    if (!m_pMeetingShareDlg->isVisible()) {
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        m_pMeetingShareDlg->SetInvitation(LocalDisplayName());
        m_pMeetingShareDlg->SetMeetingPassword(QString::fromStdString(signal.GetMeetingPwd()));
        m_pMeetingShareDlg->SetMeetingNumber(m_host->MeetingNumber());
        m_pMeetingShareDlg->SetMeetingTheme(QString::fromStdString(signal.GetCurrentMeetingTheme()));
        m_pMeetingShareDlg->SetShareUrl(Url(), QStringLiteral("#E0E0E0"));
        m_host->AttachPopupToShare(m_pMeetingShareDlg);
        m_pMeetingShareDlg->AdjustForMeetingRoom();
    } else {
        m_host->AttachPopupToShare(m_pMeetingShareDlg);
    }
    m_pMeetingShareDlg->showNormal();
    m_pMeetingShareDlg->raise();
    m_host->UncheckInviteButton();
}

MainUIMeetingShareDlg* RoomInvite::Dialog() const { return m_pMeetingShareDlg.data(); }

void RoomInvite::HideDialog()
{
    if (m_pMeetingShareDlg)
        m_pMeetingShareDlg->hide();
}

// Deleting null does nothing, and the QPointer clears itself when the dialog dies, so calling this
// twice, or before any dialog was made, has no effect.
void RoomInvite::DeleteDialog() { delete m_pMeetingShareDlg.data(); }

void RoomInvite::PickContacts()
{
    QGlobalData* hub = QGlobalData::Instance();
    // Reaching the capacity already refuses: with room for 10 and 10 attendees, no request goes
    // out and the room does not make way for the picker.
    if (hub->GetAttendeeCount() >= CKoSignalHelper::GetInstance().GetRightCapacity()) {
        Toast::showTipMeetingRoom(Tr("当前会议已达到最大会议容量"), nullptr, nullptr, QString(), 3000, true);
        return;
    }
    QStringList openIds;
    {
        // The lock covers only the copying of the ids and is released before the message is sent.
        // Entries without a control are skipped.
        QMutexLocker lock(&hub->m_mutexUserVideo);
        for (const auto& entry : hub->m_UserVideoMap)
            if (entry.second)
                openIds << QString::fromStdString(entry.second->m_strOpenId);
    }
    CProcessHelper::GetInstance()->SendShareData(
        ContactPickerMessage(QString::fromStdString(CGlobal::Instance().m_strKochatOpenId), openIds));
    m_host->MakeRoomForPicker();
}

void RoomInvite::ApplyPassword(const QString& password)
{
    m_password = password;
    if (m_pMeetingShareDlg)
        m_pMeetingShareDlg->SetMeetingPassword(password);
    // The link takes its password from the signalling helper, not from m_password, so the helper
    // must hold the new password before this method is called.
    BuildLinks();
}

void RoomInvite::Open(bool selectPerson)
{
    qInfo() << "[APP]slotToolbarInviteClicked=" << selectPerson;
    if (selectPerson)
        PickContacts();
    else
        ShowDialog();
}

void RoomInvite::AskForHelp(bool askHelp)
{
    // The server refuses a call for help without the group.
    const std::string groupId = m_host->DiscussionGroupId();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const std::string userId = me ? me->GetUserId() : std::string();
    QGlobalData* hub = QGlobalData::Instance();
    if (!askHelp) {
        // A withdrawal must name the request it cancels, hence the id remembered from the earlier
        // call for help rather than a new one.
        if (CKoSignalHelper::GetInstance().ApplyDisGroupHelp(groupId, userId, hub->m_strHelpRequestId.toStdString(),
                                                             false) != 0)
            Tip(Tr("取消帮助接口失败"));
        Tip(Tr("已发送取消请求"));
        return;
    }
    // User id followed by the time in whole seconds: "u7" at 1700000000123 ms gives
    // "u71700000000".
    const QString requestId =
        QString::fromStdString(userId) + QString::number(QDateTime::currentMSecsSinceEpoch() / 1000);
    // The callback captures copies of the three ids and not this object, so the answer refers to
    // the group and user as they were when the box opened.
    DlgTORMsgBox::ShowTORMsgBoxWithEvents(
        {DlgTORMsgBox::MSB_EVENT_GROUP_DISCUSS_END}, Tr("请求帮助"), Tr("您可邀请主持人加入讨论组为您提供帮助"),
        [groupId, userId, requestId](int answer, void*) {
            qInfo() << "[APP]OnPrivilegeApplyBroadcast ask help, iType:" << answer;
            // Only answer 1 sends the request; after any other answer nothing is sent or
            // remembered.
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
        m_room, true, Tr("邀请主持人"), Tr("取消"), false);
}
