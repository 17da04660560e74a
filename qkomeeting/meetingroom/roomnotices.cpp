/*
 * Turns a broadcast about a changed meeting setting into a notice over the room and the local
 * state that goes with it. Route takes the message, finds its row in kEffects, applies it and then
 * has the settings page refreshed where the row asks for that. Apply works out from the row's
 * teller rule whether this client is told, and only then shows the text and sets the join mode.
 * The two password kinds go through ChangePassword instead, because their state is kept even when
 * no notice is shown.
 */
#include "roomnotices.h"
#include "roommessagetable.h"
#include "roomwords.h"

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
    // The map is shared, so the search and the read of the found entry happen under its mutex.
    QMutexLocker lock(&hub->m_mutexUserVideo);
    const auto it = hub->m_UserVideoMap.find(id);
    return it == hub->m_UserVideoMap.end() ? nullptr : it->second;
}

bool IsLocal(const CVideoCtrl* ctrl)
{
    return ctrl && ctrl == QGlobalData::Instance()->GetMyVideoCtrl();
}

// Roles other than host and administrator give an empty string, so %1 simply vanishes from the
// notice.
QString RoleWord(int role)
{
    if (role == 1)
        return Tr("主持人");
    if (role == 2)
        return Tr("管理员");
    return QString();
}

using Notice = RoomNotices::Notice;

// Whose change is told.
enum class Teller {
    Other,     // another participant only
    NotLocal,  // anyone known but the local user
    ToMembers, // anyone known, told to all but the audience
};

// What a setting change does. `text` takes the actor's role word (%1) and,
// when `named`, its name (%2); without a text the change is only logged.
struct Effect {
    // Both kind and msg serve as search keys and the first match wins, so a new row needs values
    // that no other row has.
    Notice kind;
    int msg;
    bool refreshes;  // an open settings page shows the option anew
    Teller teller;
    const char* text;
    bool named;
    int joinMode;        // the mode of the next join it sets, -1 for none
    bool dropsQuestion;  // whoever allowed unmuting, asking to speak is moot
    bool speechRule;     // once told, the ask-to-speak entry shows anew
};

// The macro only marks the literal for translation and leaves it a plain const char*, which a
// constant table can hold; Apply translates it when the notice is shown.
#define KM_NOTICE(text) QT_TRANSLATE_NOOP("MeetingRoomDialog", text)
// The reminder options only show in the settings dialog, which reads them when it opens.
const Effect kEffects[] = {
    {Notice::ForbidShare, WM_SINGAL_FORBID_SHARE, true, Teller::Other, KM_NOTICE("%1 %2 禁止共享桌面"), true, -1,
     false, false},
    {Notice::AllowShare, WM_SINGAL_ALLOW_SHARE, true, Teller::Other, KM_NOTICE("%1 %2 取消共享桌面限制"), true, -1,
     false, false},
    {Notice::CloseAllowUnmute, WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE, true, Teller::NotLocal,
     KM_NOTICE("%1 %2 关闭了允许参会者自己解除静音"), true, -1, false, true},
    {Notice::OpenAllowUnmute, WM_SINGAL_OPEN_MEETING_AUDIO_MUTE, true, Teller::NotLocal,
     KM_NOTICE("%1 %2 打开了允许参会者自己解除静音"), true, -1, true, true},
    {Notice::CloseTips, WM_SINGAL_CLOSE_MEETING_TIPS, true, Teller::NotLocal, nullptr, false, -1, false, false},
    {Notice::OpenTips, WM_SINGAL_OPEN_MEETING_TIPS, false, Teller::NotLocal, nullptr, false, -1, false, false},
    {Notice::CloseJoinMute, WM_SINGAL_CLOSE_JOIN_MUTE, true, Teller::Other, KM_NOTICE("%1关闭了加入会议时静音"), false,
     0, false, false},
    {Notice::OpenJoinMute, WM_SINGAL_OPEN_JOIN_MUTE, true, Teller::Other, KM_NOTICE("%1打开了加入会议时静音"), false,
     1, false, false},
    {Notice::OpenAutoMute, WM_SINGAL_OPEN_AUTO_MUTE, true, Teller::Other, KM_NOTICE("%1打开了超过6人后自动静音"),
     false, 2, false, false},
    {Notice::CloseAllowCamera, WM_SINGAL_CLOSE_ALLOW_CAMERA, false, Teller::ToMembers,
     KM_NOTICE("%1%2关闭了允许参会者开启摄像头"), true, -1, false, false},
    {Notice::OpenAllowCamera, WM_SINGAL_OPEN_ALLOW_CAMERA, false, Teller::ToMembers,
     KM_NOTICE("%1%2打开了允许参会者开启摄像头"), true, -1, false, false},
    // The password's two tell their own words (ChangePassword).
    {Notice::ModifyPassword, WM_SINGAL_MODIFY_MEETING_PWD, true, Teller::Other, nullptr, false, -1, false, false},
    {Notice::CancelPassword, WM_SINGAL_CANCEL_MEETING_PWD, true, Teller::Other, nullptr, false, -1, false, false},
};
#undef KM_NOTICE

const Effect* EffectOf(Notice kind)
{
    for (const Effect& e : kEffects)
        if (e.kind == kind)
            return &e;
    return nullptr;
}

const Effect* EffectOf(int msg)
{
    for (const Effect& e : kEffects)
        if (e.msg == msg)
            return &e;
    return nullptr;
}

// Returns the participant to name in the notice, or null when this client is not to be told. For
// ToMembers the local identity decides: identity 0, or no own control yet, gets nothing, while a
// change made by the local user is told as well.
CVideoCtrl* TellerOf(Teller teller, const stMsgContent* record)
{
    switch (teller) {
    case Teller::Other:
        return Actor(record, false);
    case Teller::NotLocal: {
        CVideoCtrl* actor = Actor(record, true);
        return IsLocal(actor) ? nullptr : actor;
    }
    case Teller::ToMembers: {
        const CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        return me && me->GetIdentity() != 0 ? Actor(record, true) : nullptr;
    }
    }
    return nullptr;
}

} // namespace

RoomNotices::RoomNotices(QObject* parent, std::unique_ptr<RoomNoticesHost> host)
    : QObject(parent), m_host(std::move(host))
{
}

RoomNotices::~RoomNotices() = default;

const std::vector<RoomNotices::Row>& RoomNotices::MessageRows()
{
    static const std::vector<Row> rows = [] {
        // The meeting's scope only shows on the settings page.
        std::vector<Row> r = {
            {WM_SINGAL_MEETING_SCOPE_CHANGED, &Route},
            {WM_SINGAL_MEETING_SCOPE_ORGANIZATION, &Route},
        };
        // Each table row gets its message id registered here, so a new setting needs only an entry
        // in kEffects. Route finds the entry again by the id.
        for (const Effect& e : kEffects)
            r.emplace_back(e.msg, &Route);
        return r;
    }();
    return rows;
}

void RoomNotices::Route(RoomNotices& notices, const KoMsgPayload& payload)
{
    qInfo() << "[APP]meeting setting message" << payload.msg();
    const Effect* e = EffectOf(payload.msg());
    // The two scope messages have no entry in the table; for them nothing is applied and only the
    // settings page is refreshed.
    if (e) {
        const stMsgContent* record = ListenerRecord(payload);
        const bool withPassword = e->kind == Notice::ModifyPassword && record;
        notices.Apply(e->kind, record, withPassword ? QString::fromStdString(record->new_password) : QString());
    }
    // The refresh comes after Apply, so the join mode or password is already stored when the page
    // is told to show the option anew.
    if (!e || e->refreshes)
        notices.m_host->RefreshSettingsPage(payload.msg());
}

void RoomNotices::Apply(Notice kind, const stMsgContent* record, const QString& password)
{
    // These two leave before the actor check below, since the stored password must follow the
    // change even if the actor is not found.
    if (kind == Notice::ModifyPassword || kind == Notice::CancelPassword) {
        ChangePassword(kind == Notice::ModifyPassword, record, password);
        return;
    }
    const Effect* e = EffectOf(kind);
    if (!e)
        return;
    // Done before the actor is looked up: the question is dropped even when the local user made
    // the change and no notice follows.
    if (e->dropsQuestion)
        m_host->DropApplySpeechQuestion();
    const CVideoCtrl* actor = TellerOf(e->teller, record);
    if (!actor)
        return;
    if (!e->text) {
        qInfo() << "[APP]meeting setting" << static_cast<int>(kind) << "changed by" << actor->GetName();
        return;
    }
    const QString role = RoleWord(actor->GetRole());
    // The two-argument arg() replaces both places in one pass, so a name that itself contains "%1"
    // is left as it is.
    m_host->Notice(e->named ? Tr(e->text).arg(role, actor->GetName()) : Tr(e->text).arg(role));
    // 0 is a real mode, so the test is for -1. When another participant turns on automatic muting,
    // the notice is shown and the mode becomes 2; without a known actor the function has already
    // returned and the mode stays.
    if (e->joinMode >= 0)
        CGlobal::Instance().SetTempEnterMeetingMode(e->joinMode);
    if (e->speechRule)
        emit QGlobalData::Instance()->sigApplySpeechVisible();
}

void RoomNotices::ChangePassword(bool set, const stMsgContent* record, const QString& password)
{
    if (CVideoCtrl* actor = Actor(record, false)) {
        QString text = Tr("%1取消入会密码");
        if (set) {
            // The flag is read through the helper's Guarded call. It picks the wording: set means
            // the password was modified, clear means one was set for the first time.
            const bool hadOne = CKoSignalHelper::GetInstance().Guarded(
                [] { return CKoSignalHelper::GetInstance().m_bPwdChanged; });
            text = hadOne ? Tr("%1修改了入会密码") : Tr("%1设置了入会密码");
        }
        m_host->Notice(text.arg(actor->GetName()));
    }
    // Runs whether or not an actor was found, and a cancel stores an empty string. The global
    // value is written before the host hears of it, so both agree by the time the host reacts.
    const QString now = set ? password : QString();
    CGlobal::Instance().m_qstrRoomPwd = now;
    m_host->PasswordChanged(now);
}
