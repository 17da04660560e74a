// Actions on one participant from the attendee rows: the local user's own
// devices, or a manager's mute, camera close and invitations for others.
// The cloud checks the roles again; the local check only saves a request.
#include "meetingroomdialog.h"

#include "qglobaldata.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

// Managers are host (1) and administrator (2).
bool LocalIsManager()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me && me->GetRole() < 3;
}

} // namespace

void MeetingRoomDialog::RoomTip(const QString& text)
{
    Toast::showTipMeetingRoom(text, this, nullptr, QString(), 3000, true);
}

void MeetingRoomDialog::slotClickAttendeeCamera(CVideoCtrl* ctrl, bool open)
{
    if (!ctrl)
        return;
    qInfo() << "[APP]slotClickAttendeeCamera userName:" << ctrl->GetName()
            << ",userID:" << ctrl->GetUserId().c_str() << ",bOpenCamera:" << open;
    if (ctrl == QGlobalData::Instance()->GetMyVideoCtrl()) {
        RoomTip(open ? Tr("摄像头已打开") : Tr("摄像头已关闭"));
        on_ClickCamera(open, false);
        return;
    }
    if (!LocalIsManager())
        return;
    CKoSignalHelper::GetInstance().CloseCustomerCamera(*ctrl->GetCustomerInfo(), !open);
    // After a close request the flag is still set, so only an opening asks aloud.
    if (!ctrl->IsOpenCamera())
        RoomTip(Tr("已发送打开摄像头请求"));
}

void MeetingRoomDialog::slotClickAttendeeMic(CVideoCtrl* ctrl, bool open)
{
    if (!ctrl)
        return;
    qInfo() << "[APP]slotClickAttendeeMic userName:" << ctrl->GetName() << ctrl->GetUserId().c_str()
            << "open:" << open;
    if (ctrl == QGlobalData::Instance()->GetMyVideoCtrl()) {
        if (!CKoRTCHelper::GetInstance().HasMic()) {
            RoomTip(Tr("未检测到可用麦克风，请插入设备后重试"));
            return;
        }
        RoomTip(open ? Tr("麦克风已打开") : Tr("麦克风已关闭"));
        slotToolbarClickMic(open, true);
        return;
    }
    if (!LocalIsManager())
        return;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (!open)
        signal.MuteCustomer(*ctrl->GetCustomerInfo(), true);
    else if (signal.InviteSpeak(*ctrl->GetCustomerInfo()) == 0)
        RoomTip(Tr("已发出邀请发言请求"));
}
