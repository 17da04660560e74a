/*
 * Keeps two kinds of focus marks on the video controls, one shared by the meeting and one for this
 * view, and tells the video area when they change. A menu choice for the shared focus only sends a
 * request. The marks move later, in OnAllLookSet or OnAllLookClosed, while a local lock is applied
 * at once. The marks live on the controls that QGlobalData holds, so each handler looks its
 * controls up afresh and copes with none being found. Voice switching is held back by a manual
 * flag that SpeakersSeenAt clears.
 */
#include "roomfocus.h"
#include "roomwords.h"

#include "extendscreenmanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "roomspeakers.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>

#include <functional>
#include <vector>

namespace {

void ShowFocusToast(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}

// The local control and every control of the map.
void ForEachCtrl(const std::function<void(CVideoCtrl*)>& apply)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (CVideoCtrl* me = hub->GetMyVideoCtrl())
        apply(me);
    std::vector<CVideoCtrl*> ctrls;
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        for (const auto& entry : hub->m_UserVideoMap)
            if (entry.second)
                ctrls.push_back(entry.second);
    }
    for (CVideoCtrl* ctrl : ctrls)
        apply(ctrl);
}

// Null when the participant has no control here, so callers must check the result.
CVideoCtrl* CtrlOf(const CCustomerInfo& info)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (CKoSignalHelper::GetInstance().IsTargetCustomer(info))
        return hub->GetMyVideoCtrl();
    return hub->GetVideoCtrlByUserID(CKoAccountHelper::GetInstance().GetMeetingUserId(info));
}

} // namespace

RoomFocus::RoomFocus(QObject* parent, RoomFocusHost& host) : QObject(parent), m_host(&host)
{
}

// Setting a focus clears the lock marks but leaves the all-look marks of other controls alone, so
// a caller moving the focus must clear those first, as OnAllLookSet does. The old value is read
// before the change, so setting true on a control already true sends no notice.
void RoomFocus::SetAllLook(CVideoCtrl* ctrl, bool focus)
{
    if (!ctrl)
        return;
    const bool was = ctrl->m_bAllLook;
    if (focus) {
        ctrl->m_bAllLook = true;
        ForEachCtrl([](CVideoCtrl* c) { c->m_bLockLook = false; });
    } else {
        ctrl->m_bAllLook = false;
    }
    if (was != focus)
        QtVideoHelper::OnAllLookByUserID(ctrl->GetUserId(), focus);
}

void RoomFocus::AllLookAtHim(const std::string& userId)
{
    qInfo() << "[APP]User Click CMoreInVideoCtrlDlg::OnBnClickedButtonFocusOther";
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId);
    if (!ctrl)
        return;
    // The mark is only read here to choose between closing and setting. Both toasts appear once
    // the request is sent, without waiting for the broadcast.
    if (ctrl->m_bAllLook) {
        CKoSignalHelper::GetInstance().CloseFocusUserMeeting(*ctrl->GetCustomerInfo());
        ShowFocusToast(Tr("已关闭全员看TA功能"));
    } else {
        CKoSignalHelper::GetInstance().SetFocusUserMeeting(*ctrl->GetCustomerInfo());
        ShowFocusToast(Tr("已开启全员看TA，可在参会者页面关闭"));
    }
}

void RoomFocus::LockLookAtHim(const std::string& userId)
{
    qInfo() << "[APP]User Click CMoreInVideoCtrlDlg::OnBnClickedButtonFocusLocal";
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId);
    // SetLockLook gets the wanted state and, for a pin, clears every lock first. With A pinned and
    // B chosen, it clears A, then B flips from false to true. With A chosen again it clears
    // nothing, and the flip below unpins A.
    if (!ctrl || !SetLockLook(!ctrl->m_bLockLook))
        return;
    ctrl->m_bLockLook = !ctrl->m_bLockLook;
    QtVideoHelper::onFocusLocalByUserID(userId, ctrl->m_bLockLook);
    m_host->FocusLayoutChanged();
}

bool RoomFocus::SetLockLook(bool large)
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me)
        return false;
    // Another's screen share blocks only a new pin; unpinning stays possible.
    if (CGlobal::Instance().IsOtherShareScreen() && large) {
        ShowFocusToast(Tr("用户正在共享，不允许切换布局"));
        return false;
    }
    // The all-look mark may sit on any control, so all of them are asked. A role of 2 passes the
    // test below, a role of 3 is refused without a toast.
    bool allLook = false;
    ForEachCtrl([&allLook](CVideoCtrl* c) { allLook = allLook || c->m_bAllLook; });
    // Under a focus set for everybody an attendee keeps it.
    if (allLook && me->GetRole() >= 3)
        return false;
    if (large) {
        ForEachCtrl([](CVideoCtrl* c) { c->m_bLockLook = false; });
        ShowFocusToast(Tr("已开启锁定看TA，可在参会者页面关闭"));
    } else {
        ShowFocusToast(Tr("已关闭锁定看TA功能"));
    }
    return true;
}

void RoomFocus::OnAllLookSet(const CCustomerInfo& applying, const CCustomerInfo& target)
{
    QGlobalData* hub = QGlobalData::Instance();
    // The focus replaces whoever the second screen had pinned.
    if (ExtendScreenManager* screens = ExtendScreenManager::IfExists())
        screens->SetSharePerson(nullptr);
    // All marks go before the new one is set, so at most one control ends up as the focus. If the
    // target already had it, the video area hears false and then true.
    ForEachCtrl([this](CVideoCtrl* c) {
        c->m_bLockLook = false;
        SetAllLook(c, false);
    });
    CVideoCtrl* focus = nullptr;
    QString text;
    CVideoCtrl* applicant = hub->GetVideoCtrlByUserID(CKoAccountHelper::GetInstance().GetMeetingUserId(applying));
    if (CKoSignalHelper::GetInstance().IsTargetCustomer(target) && hub->GetMyVideoCtrl()) {
        focus = hub->GetMyVideoCtrl();
        // Without a control for the applicant the role is unknown, so a general toast is shown at
        // once and `text` stays empty. For another participant's focus, a missing applicant means
        // no toast at all.
        if (applicant)
            text = applicant->GetRole() == 1 ? Tr(" 主持人将您的的视频广播给所有参与方 ")
                                             : Tr(" 管理员将您的的视频广播给所有参与方 ");
        else
            ShowFocusToast(Tr("会议管理员将您的的视频广播给所有参与方"));
    } else if (CVideoCtrl* other =
                   hub->GetVideoCtrlByUserID(CKoAccountHelper::GetInstance().GetMeetingUserId(target))) {
        focus = other;
        if (applicant)
            text = Tr(" %1 %2 设置 %3 为焦点视频")
                       .arg(applicant->GetRole() == 1 ? Tr("主持人") : Tr("管理员"), applicant->GetName(),
                            other->GetName());
    }
    if (focus)
        SetAllLook(focus, true);
    if (!text.isEmpty())
        ShowFocusToast(text);
    m_host->FocusLayoutChanged();
}

void RoomFocus::OnAllLookClosed(const CCustomerInfo& target)
{
    CVideoCtrl* focus = CtrlOf(target);
    if (!focus)
        return;
    // Marks are cleared directly, not through SetAllLook, so the video area gets no notice for the
    // other controls. An unknown target has already returned above, leaving every mark as it was.
    ForEachCtrl([](CVideoCtrl* c) { c->m_bAllLook = false; });
    SetAllLook(focus, false);
    // Told to the module even though the flag was cleared already.
    QtVideoHelper::OnAllLookByUserID(focus->GetUserId(), false);
    m_host->FocusLayoutChanged();
}

bool RoomFocus::HasAllLook() const
{
    QGlobalData* hub = QGlobalData::Instance();
    if (CVideoCtrl* me = hub->GetMyVideoCtrl(); me && me->m_bAllLook)
        return true;
    QMutexLocker lock(&hub->m_mutexUserVideo);
    for (const auto& entry : hub->m_UserVideoMap)
        if (entry.second && entry.second->m_bAllLook)
            return true;
    return false;
}

bool RoomFocus::IsVoiceActivateUsable() const
{
    QGlobalData* hub = QGlobalData::Instance();
    bool empty = true;
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        empty = hub->m_UserVideoMap.empty();
    }
    return CGlobal::Instance().IsOpenVoiceActivate() && !empty &&
           KOScreen_GetCurMode(CGlobal::Instance().m_hScreenMod) != 9;
}

// Refused for a user without a control and while a manual switch holds. Only a successful switch
// stamps the time that SpeakersSeenAt measures from.
bool RoomFocus::VoiceActivate(const QString& userId)
{
    if (!QGlobalData::Instance()->GetVideoCtrlByUserID(userId.toStdString()) || m_manualSwitch)
        return false;
    QtVideoHelper::SetVoiceActivateByUserID(userId.toStdString());
    m_lastVoiceSwitchMs = QDateTime::currentMSecsSinceEpoch();
    return true;
}

void RoomFocus::SpeakersSeenAt(qint64 nowMs)
{
    // `nowMs` must be milliseconds since the epoch, like the stamp. With a limit of 3000 and a
    // switch at 10000, a report at 13000 still returns and one at 13001 goes on. Before any voice
    // switch the stamp is 0, so a current time passes.
    if (nowMs - m_lastVoiceSwitchMs <= RoomSpeakers::kSilenceMs)
        return;
    m_manualSwitch = false;
    QtVideoHelper::CancelVoiceActivate();
}
