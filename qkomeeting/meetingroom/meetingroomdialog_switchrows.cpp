// Rows of the room's message switch for the end of a whiteboard share:
// another's or the own board share ended at the server.
#include "meetingroomdialog.h"

#include "chatwidget.h"
#include "extendscreenmanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

} // namespace

QString BoardShareEndNotice(int enderRole, const QString& ender, const QString& sharer, bool sharerKnown)
{
    if (!sharerKnown)
        return Tr("%1 结束共享").arg(ender);
    if (enderRole == 1)
        return Tr("主持人 %1 结束 %2 的白板共享").arg(ender, sharer);
    if (enderRole == 2)
        return Tr("管理员 %1 结束 %2 的白板共享").arg(ender, sharer);
    return Tr("%1 结束 %2 的白板共享").arg(ender, sharer);
}

// 2118: a whiteboard share ended at the server (the record is read
// during the call); `remind` 0 shows the notice.
void MeetingRoomDialog::share_CloseShareBoardBroadcast(const stMsgContent* record, uintptr_t remind)
{
    qInfo() << "[APP]share_CloseShareBoardBroadcast record:" << (record != nullptr) << "iRemind:" << remind;
    if (!record)
        return;
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const std::string enderId = account.GetMeetingUserId(record->acting);
    ExtendScreenManager* screens = ExtendScreenManager::IfExists();
    const bool dualExtended = screens && screens->IsDualScreenMode() &&
                              screens->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend;
    QtVideoHelper::ShareWhiteBoard(enderId, false, dualExtended);
    QGlobalData* hub = QGlobalData::Instance();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    QString notice;
    if (!signal.IsTargetCustomer(record->acting)) {
        CVideoCtrl* ender = hub->GetVideoCtrlByUserID(enderId);
        CVideoCtrl* sharer = hub->GetVideoCtrlByUserID(account.GetMeetingUserId(record->target));
        if (ender)
            notice = BoardShareEndNotice(ender->GetRole(), ender->GetName(), sharer ? sharer->GetName() : QString(),
                                         sharer != nullptr);
    } else if (hub->GetMyVideoCtrl()) {
        notice = Tr("我 结束共享");
    }
    if (remind == 0 && !notice.isEmpty())
        Toast::showTipMeetingRoom(notice, this, m_peopleArea->ChatView(), QString(), 3000, true);
    ResetShareState();
    m_board.TerminateProcessShareBoard();
    OnShareEndedRelayout();
}
