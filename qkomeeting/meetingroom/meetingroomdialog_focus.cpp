// The focus video: all look (for everybody, set through the server), lock
// look (this view only) and voice activation.
#include "meetingroomdialog.h"
#include "meetingroomdialog_links.h"

#include "extendscreenmanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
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

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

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

CVideoCtrl* CtrlOf(const CCustomerInfo& info)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (CKoSignalHelper::GetInstance().IsTargetCustomer(info))
        return hub->GetMyVideoCtrl();
    return hub->GetVideoCtrlByUserID(CKoAccountHelper::GetInstance().GetMeetingUserId(info));
}

// A manual focus switch in the video area suspends voice activation.
bool g_bManualFocusSwitch = false;
qint64 g_llLastVoiceSwitchMs = 0;

} // namespace

void MeetingRoomDialog::SetAllLookVideoCtrl(CVideoCtrl* ctrl, bool bFocus)
{
    if (!ctrl)
        return;
    const bool was = ctrl->m_bAllLook;
    if (bFocus) {
        ctrl->m_bAllLook = true;
        ForEachCtrl([](CVideoCtrl* c) { c->m_bLockLook = false; });
    } else {
        ctrl->m_bAllLook = false;
    }
    if (was != bFocus)
        QtVideoHelper::OnAllLookByUserID(ctrl->GetUserId(), bFocus);
}

// The focus video. All look is asked of the server and applied when its
// broadcast returns; lock look is this view's own.
void MeetingRoomDialog::AllLookAtHim(const std::string& userId)
{
    qInfo() << "[APP]User Click CMoreInVideoCtrlDlg::OnBnClickedButtonFocusOther";
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId);
    if (!ctrl)
        return;
    if (ctrl->m_bAllLook) {
        CKoSignalHelper::GetInstance().CloseFocusUserMeeting(*ctrl->GetCustomerInfo());
        ShowFocusToast(Tr("已关闭全员看TA功能"));
    } else {
        CKoSignalHelper::GetInstance().SetFocusUserMeeting(*ctrl->GetCustomerInfo());
        ShowFocusToast(Tr("已开启全员看TA，可在参会者页面关闭"));
    }
}

void MeetingRoomDialog::LockLookAtHim(const std::string& userId)
{
    qInfo() << "[APP]User Click CMoreInVideoCtrlDlg::OnBnClickedButtonFocusLocal";
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId);
    if (!ctrl || !OnSetLockLook(0, !ctrl->m_bLockLook))
        return;
    ctrl->m_bLockLook = !ctrl->m_bLockLook;
    QtVideoHelper::onFocusLocalByUserID(userId, ctrl->m_bLockLook);
    // The caption column depends on the layout.
    UpdateCaptionPanel();
}

bool MeetingRoomDialog::OnSetLockLook(int nIndex, bool bLargeToSee)
{
    Q_UNUSED(nIndex)
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me)
        return false;
    if (CGlobal::Instance().IsOtherShareScreen() && bLargeToSee) {
        ShowFocusToast(Tr("用户正在共享，不允许切换布局"));
        return false;
    }
    bool allLook = false;
    ForEachCtrl([&allLook](CVideoCtrl* c) { allLook = allLook || c->m_bAllLook; });
    if (allLook && me->GetRole() >= 3)
        return false;
    if (bLargeToSee) {
        ForEachCtrl([](CVideoCtrl* c) { c->m_bLockLook = false; });
        ShowFocusToast(Tr("已开启锁定看TA，可在参会者页面关闭"));
    } else {
        ShowFocusToast(Tr("已关闭锁定看TA功能"));
    }
    return true;
}

void MeetingRoomDialog::OnSetAllLookBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target)
{
    QGlobalData* hub = QGlobalData::Instance();
    // The focus replaces whoever the second screen had pinned.
    if (ExtendScreenManager* screens = ExtendScreenManager::IfExists())
        screens->SetSharePerson(nullptr);
    ForEachCtrl([this](CVideoCtrl* c) {
        c->m_bLockLook = false;
        SetAllLookVideoCtrl(c, false);
    });
    CVideoCtrl* focus = nullptr;
    QString text;
    CVideoCtrl* applicant = hub->GetVideoCtrlByUserID(CKoAccountHelper::GetInstance().GetMeetingUserId(applying));
    if (CKoSignalHelper::GetInstance().IsTargetCustomer(target) && hub->GetMyVideoCtrl()) {
        focus = hub->GetMyVideoCtrl();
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
        SetAllLookVideoCtrl(focus, true);
    if (!text.isEmpty())
        ShowFocusToast(text);
    UpdateCaptionPanel();
}

void MeetingRoomDialog::OnCloseAllLookBroadcast(const CCustomerInfo&, const CCustomerInfo& target)
{
    CVideoCtrl* focus = CtrlOf(target);
    if (!focus)
        return;
    ForEachCtrl([](CVideoCtrl* c) { c->m_bAllLook = false; });
    SetAllLookVideoCtrl(focus, false);
    // Told to the module even though the flag was cleared already.
    QtVideoHelper::OnAllLookByUserID(focus->GetUserId(), false);
    UpdateCaptionPanel();
}

bool MeetingRoomDialog::IsVoiceActivateUsable() const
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

bool MeetingRoomDialog::VoiceActivateUser(const QString& userId)
{
    if (!QGlobalData::Instance()->GetVideoCtrlByUserID(userId.toStdString()) || g_bManualFocusSwitch)
        return false;
    QtVideoHelper::SetVoiceActivateByUserID(userId.toStdString());
    g_llLastVoiceSwitchMs = QDateTime::currentMSecsSinceEpoch();
    return true;
}

bool MeetingRoomDialog::SpeakersLink::IsVoiceActivateUsable() const { return m_room.IsVoiceActivateUsable(); }

void MeetingRoomDialog::SpeakersLink::VoiceActivateUser(const QString& userId) { m_room.VoiceActivateUser(userId); }

// After 3 s without a voice-activated switch a manual focus ends.
void MeetingRoomDialog::SpeakersLink::ReportSeenAt(qint64 nowMs)
{
    if (nowMs - g_llLastVoiceSwitchMs <= RoomSpeakers::kSilenceMs)
        return;
    g_bManualFocusSwitch = false;
    QtVideoHelper::CancelVoiceActivate();
}

bool MeetingRoomDialog::IsManualFocusSwitch()
{
    return g_bManualFocusSwitch;
}

void MeetingRoomDialog::slotDlgScreenSwitchFocus(void*)
{
    qInfo() << "[APP]slotDlgScreenSwitchFocus";
    g_bManualFocusSwitch = true;
}
