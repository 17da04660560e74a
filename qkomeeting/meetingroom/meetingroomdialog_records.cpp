// The discussion-group authority record the room keeps for itself, and the
// notice that somebody started a whiteboard share.
#include "meetingroomdialog.h"

#include "chatwidget.h"
#include "qglobaldata.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

} // namespace

void MeetingRoomDialog::OnShareBoardBroadCast(const CCustomerInfo& apply, const CCustomerInfo&)
{
    QGlobalData* hub = QGlobalData::Instance();
    const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(apply);
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId);
    if (!ctrl)
        return;
    ShareManager::GetInstance().SetShareStatus(ShareManager::SHARE_WHITEBOARD);
    const bool local = ctrl == hub->GetMyVideoCtrl();
    if (local)
        CGlobal::Instance().SetOtherShareBoard(false);
    else
        Toast::showTipMeetingRoom(Tr("%1 正在共享白板").arg(ctrl->GetName()), this, m_pChatWidget, QString(), 3000,
                                  true);
    qInfo() << "OnShareBoardBroadCast";
    share_ShowTORWhiteBoard(QString::fromStdString(userId), ctrl->GetName(), local, false);
}
