#include "roomnotices.h"

#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

const stMsgContent* Record(const KoMsgPayload& p)
{
    return reinterpret_cast<const stMsgContent*>(p.wParam());
}

std::string UserIdOf(const CCustomerInfo& info)
{
    return CKoAccountHelper::GetInstance().GetMeetingUserId(info);
}

// The actor of a setting broadcast: among the others only, or the local
// participant as well.
CVideoCtrl* Actor(const stMsgContent* record, bool ownToo)
{
    if (!record)
        return nullptr;
    QGlobalData* hub = QGlobalData::Instance();
    const std::string id = UserIdOf(record->acting);
    if (ownToo)
        return hub->GetVideoCtrlByUserID(id);
    QMutexLocker lock(&hub->m_mutexUserVideo);
    const auto it = hub->m_UserVideoMap.find(id);
    return it == hub->m_UserVideoMap.end() ? nullptr : it->second;
}

bool IsLocal(const CVideoCtrl* ctrl)
{
    return ctrl && ctrl == QGlobalData::Instance()->GetMyVideoCtrl();
}

QString RoleWord(int role)
{
    if (role == 1)
        return Tr("主持人");
    if (role == 2)
        return Tr("管理员");
    return QString();
}

} // namespace

RoomNotices::RoomNotices(QObject* parent, std::unique_ptr<RoomNoticesHost> host)
    : QObject(parent), m_host(std::move(host))
{
}

RoomNotices::~RoomNotices() = default;

const std::vector<RoomNotices::Row>& RoomNotices::MessageRows()
{
    using N = RoomNotices;
    using P = KoMsgPayload;
    // Each option's notice, then its row of an open settings page.
    static const std::vector<Row> rows = {
        {WM_SINGAL_MODIFY_MEETING_PWD,
         [](N& n, const P& p) {
             qInfo() << "[APP]msg == WM_SINGAL_MODIFY_MEETING_PWD";
             const auto* m = Record(p);
             n.OnModifyMeetingPwdBroadcast(m, m ? QString::fromStdString(m->new_password) : QString());
             n.Host().RefreshSettingsPage(p.msg());
         }},
        {WM_SINGAL_MEETING_SCOPE_CHANGED, [](N& n, const P& p) { n.Host().RefreshSettingsPage(p.msg()); }},
        {WM_SINGAL_MEETING_SCOPE_ORGANIZATION, [](N& n, const P& p) { n.Host().RefreshSettingsPage(p.msg()); }},
        {WM_SINGAL_CLOSE_JOIN_MUTE,
         [](N& n, const P& p) {
             n.OnCloseJoinMuteBroadcast(Record(p));
             n.Host().RefreshSettingsPage(p.msg());
         }},
        {WM_SINGAL_OPEN_JOIN_MUTE,
         [](N& n, const P& p) {
             n.OnOpenJoinMuteBroadcast(Record(p));
             n.Host().RefreshSettingsPage(p.msg());
         }},
        {WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE,
         [](N& n, const P& p) {
             qInfo() << "[APP]msg == WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE";
             n.OnCloseAllowCancelMuteBroadcast(Record(p));
             n.Host().RefreshSettingsPage(p.msg());
         }},
        {WM_SINGAL_OPEN_MEETING_AUDIO_MUTE,
         [](N& n, const P& p) {
             qInfo() << "[APP]msg == WM_SINGAL_OPEN_MEETING_AUDIO_MUTE";
             n.OnOpenAllowCancelMuteBroadcast(Record(p));
             n.Host().RefreshSettingsPage(p.msg());
         }},
        {WM_SINGAL_CLOSE_ALLOW_CAMERA, [](N& n, const P& p) { n.OnCloseAllowCameraBroadcast(Record(p)); }},
        {WM_SINGAL_OPEN_ALLOW_CAMERA, [](N& n, const P& p) { n.OnOpenAllowCameraBroadcast(Record(p)); }},
        {WM_SINGAL_CLOSE_MEETING_TIPS,
         [](N& n, const P& p) {
             n.OnCloseMeetingTipsBroadcast(Record(p));
             n.Host().RefreshSettingsPage(p.msg());
         }},
        {WM_SINGAL_OPEN_MEETING_TIPS, [](N& n, const P& p) { n.OnOpenMeetingTipsBroadcast(Record(p)); }},
        {WM_SINGAL_FORBID_SHARE,
         [](N& n, const P& p) {
             n.OnForbidShareBroadcast(Record(p));
             n.Host().RefreshSettingsPage(p.msg());
         }},
        {WM_SINGAL_ALLOW_SHARE,
         [](N& n, const P& p) {
             n.OnAllowShareBroadcast(Record(p));
             n.Host().RefreshSettingsPage(p.msg());
         }},
        {WM_SINGAL_CANCEL_MEETING_PWD,
         [](N& n, const P& p) {
             n.OnCancelMeetingPwdBroadcast(Record(p));
             n.Host().RefreshSettingsPage(p.msg());
         }},
        {WM_SINGAL_OPEN_AUTO_MUTE,
         [](N& n, const P& p) {
             n.OnOpenAutoMuteBroadcast(Record(p));
             n.Host().RefreshSettingsPage(p.msg());
         }},
    };
    return rows;
}

void RoomNotices::OnForbidShareBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, false);
    if (!actor)
        return;
    m_host->Notice(Tr("%1 %2 禁止共享桌面").arg(RoleWord(actor->GetRole()), actor->GetName()));
}

void RoomNotices::OnAllowShareBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, false);
    if (!actor)
        return;
    m_host->Notice(Tr("%1 %2 取消共享桌面限制").arg(RoleWord(actor->GetRole()), actor->GetName()));
}

void RoomNotices::OnCloseAllowCancelMuteBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, true);
    if (!actor || IsLocal(actor))
        return;
    m_host->Notice(Tr("%1 %2 关闭了允许参会者自己解除静音").arg(RoleWord(actor->GetRole()), actor->GetName()));
    emit QGlobalData::Instance()->sigApplySpeechVisible();
}

void RoomNotices::OnOpenAllowCancelMuteBroadcast(const stMsgContent* record)
{
    m_host->DropApplySpeechQuestion();
    CVideoCtrl* actor = Actor(record, true);
    if (!actor || IsLocal(actor))
        return;
    m_host->Notice(Tr("%1 %2 打开了允许参会者自己解除静音").arg(RoleWord(actor->GetRole()), actor->GetName()));
    emit QGlobalData::Instance()->sigApplySpeechVisible();
}

// Only the settings dialog shows the reminder options; it reads them from
// the signalling controller when it opens.
void RoomNotices::OnCloseMeetingTipsBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, true);
    if (actor && !IsLocal(actor))
        qInfo() << "[APP]OnCloseMeetingTipsBroadcast by" << actor->GetName();
}

void RoomNotices::OnOpenMeetingTipsBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, true);
    if (actor && !IsLocal(actor))
        qInfo() << "[APP]OnOpenMeetingTipsBroadcast by" << actor->GetName();
}

void RoomNotices::OnCloseJoinMuteBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, false);
    if (!actor)
        return;
    m_host->Notice(Tr("%1关闭了加入会议时静音").arg(RoleWord(actor->GetRole())));
    CGlobal::Instance().SetTempEnterMeetingMode(0);
}

void RoomNotices::OnOpenJoinMuteBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, false);
    if (!actor)
        return;
    m_host->Notice(Tr("%1打开了加入会议时静音").arg(RoleWord(actor->GetRole())));
    CGlobal::Instance().SetTempEnterMeetingMode(1);
}

void RoomNotices::OnOpenAutoMuteBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, false);
    if (!actor)
        return;
    m_host->Notice(Tr("%1打开了超过6人后自动静音").arg(RoleWord(actor->GetRole())));
    CGlobal::Instance().SetTempEnterMeetingMode(2);
}

void RoomNotices::OnCloseAllowCameraBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, true);
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!actor || !me || me->GetIdentity() == 0)
        return;
    m_host->Notice(RoleWord(actor->GetRole()) + actor->GetName() + Tr("关闭了允许参会者开启摄像头"));
}

void RoomNotices::OnOpenAllowCameraBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, true);
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!actor || !me || me->GetIdentity() == 0)
        return;
    m_host->Notice(RoleWord(actor->GetRole()) + actor->GetName() + Tr("打开了允许参会者开启摄像头"));
}

void RoomNotices::OnModifyMeetingPwdBroadcast(const stMsgContent* record, const QString& password)
{
    if (CVideoCtrl* actor = Actor(record, false)) {
        const bool hadOne = CKoSignalHelper::GetInstance().Guarded(
            [] { return CKoSignalHelper::GetInstance().m_bPwdChanged; });
        m_host->Notice((hadOne ? Tr("%1修改了入会密码") : Tr("%1设置了入会密码")).arg(actor->GetName()));
    }
    CGlobal::Instance().m_qstrRoomPwd = password;
    m_host->PasswordChanged(password);
}

void RoomNotices::OnCancelMeetingPwdBroadcast(const stMsgContent* record)
{
    if (CVideoCtrl* actor = Actor(record, false))
        m_host->Notice(Tr("%1取消入会密码").arg(actor->GetName()));
    CGlobal::Instance().m_qstrRoomPwd.clear();
    m_host->PasswordChanged(QString());
}
