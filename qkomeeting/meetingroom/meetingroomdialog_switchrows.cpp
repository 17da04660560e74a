// Rows of the room's message switch for the end of a whiteboard share:
// another's or the own board share ended at the server.
#include "meetingroomdialog.h"
#include "roomwords.h"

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
    m_sharing->Others().BoardClosed(record, remind);
}
