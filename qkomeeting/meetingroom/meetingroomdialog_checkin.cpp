// The room's side of the meeting sign-in: the sign-in window given to the
// room, the status tag over the video area and what a click on it does.
#include "meetingroomdialog.h"

#include "attendeevideolayout.h"
#include "dlgtormsgbox.h"
#include "meetingcontroller.h"
#include "meetingroomcheckin.h"
#include "meetingroomdialog_form.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "videoctrl.h"

#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QDebug>

void MeetingRoomDialog::InitCheckIn()
{
    MeetingController::GetCheckInDialog()->SetOwner(this);
    auto* tag = new MeetingRoomScreenTag(ui->widgetAttendeeVideoLayout);
    tag->setObjectName(QStringLiteral("signInTag"));
    SetSignInTag(tag);
    tag->move(20, 12);
    tag->hide();
    connect(tag, &MeetingRoomScreenTag::sigClickSignInTag, this, &MeetingRoomDialog::OnSignInTagClicked);
    // The list arrives when a sign-in runs at the join: the tag shows then too.
    connect(SDKSignal::GetInstance(), &SDKSignal::sigSignInListBroadcast, this,
            [this](QString) { OnScreenTagSignal(); });
}

MeetingRoomScreenTag* MeetingRoomDialog::SignInTag() const
{
    return qobject_cast<MeetingRoomScreenTag*>(m_pScreenTag);
}

void MeetingRoomDialog::ShowCheckInDialog()
{
    MeetingRoomCheckInDialog* dialog = MeetingController::GetCheckInDialog();
    if (dialog->parentWidget() != this)
        dialog->SetOwner(this);
    dialog->hide();
    dialog->showNormal();
    dialog->raise();
}

void MeetingRoomDialog::OnSignInTagClicked()
{
    QGlobalData* hub = QGlobalData::Instance();
    if (!hub->m_bLocalSignedIn) {
        DlgTORMsgBox::ShowSingleMsgBox(
            tr("签到提醒"), tr("会议主持人发起签到流程，请点击下方按钮完成签到"),
            [](int result, void*) {
                qInfo() << "[APP]MeetingRoomDialog::InitSlotMap ShowTORMsgBox, iType:" << result;
                if (result != 1)
                    return;
                CKoSignalHelper::GetInstance().UpdateCheckIn(QGlobalData::Instance()->m_strSignCode,
                                                             QGlobalFunc::GetLastJoinName().toUtf8().toStdString());
            },
            true, tr("签到"), tr("取消"));
        return;
    }
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    if (hub->IsLocalStartSignIn() || (me && me->GetRole() < 3))
        ShowCheckInDialog();
}
