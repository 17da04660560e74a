#include "roominvite.h"

#include "cprocesshelper.h"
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
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrl>
#include <QWidget>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

QString Encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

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

RoomInvite::RoomInvite(QWidget* room, std::unique_ptr<RoomInviteHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
}

RoomInvite::~RoomInvite() = default;

const std::vector<RoomInvite::Row>& RoomInvite::MessageRows()
{
    static const std::vector<Row> rows = {
        {WM_GET_SHORT_URL, [](RoomInvite& invite, const KoMsgPayload&) { invite.OnShortUrl(); }},
    };
    return rows;
}

void RoomInvite::BuildLinks()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    const QString changed = m_host->ChangedTheme();
    const QString title = changed.isEmpty() ? QString::fromStdString(signal.GetCurrentMeetingTheme()) : changed;
    MeetingController* mc = MeetingController::GetInstance();
    const int appointment = mc && mc->IsAppointMeeting() ? mc->GetAppointID() : 0;
    const QString base = CGlobal::Instance().GetSignalSysCfgInvitationUrl();
    const QString number = m_host->MeetingNumber();
    const QString name = LocalDisplayName();
    m_longUrl = InviteLongUrl(base, number, name, QString::fromStdString(signal.GetMeetingPwd()), title, appointment);
    // The log never carries the password.
    qInfo() << "[APP]longUrl:" << InviteLongUrl(base, number, name, QStringLiteral("***"), title, appointment);
    signal.GetShortURL(m_longUrl.toUtf8().constData(), 1);
}

void RoomInvite::OnShortUrl()
{
    m_shortUrl = QString::fromStdString(CKoSignalHelper::GetInstance().GetShortUrl());
    if (m_dialog)
        m_dialog->SetShareUrl(Url(), QStringLiteral("#E0E0E0"));
}

void RoomInvite::ShowDialog()
{
    m_host->HideToolTip();
    if (!m_dialog) {
        m_dialog = new MainUIMeetingShareDlg(m_room);
        // The in-meeting text has no meeting time and takes the room's colours.
        m_dialog->ApplySkin(QStringLiteral(":/qss/mainuimeetingsharedlg-meeting.qss"), true);
    }
    if (!m_dialog->isVisible()) {
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        m_dialog->SetInvitation(LocalDisplayName());
        m_dialog->SetMeetingPassword(QString::fromStdString(signal.GetMeetingPwd()));
        m_dialog->SetMeetingNumber(m_host->MeetingNumber());
        m_dialog->SetMeetingTheme(QString::fromStdString(signal.GetCurrentMeetingTheme()));
        m_dialog->SetShareUrl(Url(), QStringLiteral("#E0E0E0"));
        m_host->AttachPopupToShare(m_dialog);
        m_dialog->AdjustForMeetingRoom();
    } else {
        m_host->AttachPopupToShare(m_dialog);
    }
    m_dialog->showNormal();
    m_dialog->raise();
    m_host->UncheckInviteButton();
}

MainUIMeetingShareDlg* RoomInvite::Dialog() const { return m_dialog.data(); }

void RoomInvite::HideDialog()
{
    if (m_dialog)
        m_dialog->hide();
}

void RoomInvite::DeleteDialog() { delete m_dialog.data(); }

void RoomInvite::PickContacts()
{
    QGlobalData* hub = QGlobalData::Instance();
    if (hub->GetAttendeeCount() >= CKoSignalHelper::GetInstance().GetRightCapacity()) {
        Toast::showTipMeetingRoom(Tr("当前会议已达到最大会议容量"), nullptr, nullptr, QString(), 3000, true);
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
    m_host->MakeRoomForPicker();
}

void RoomInvite::ApplyPassword(const QString& password)
{
    m_password = password;
    if (m_dialog)
        m_dialog->SetMeetingPassword(password);
    BuildLinks();
}
