// A whiteboard share shown in the room: the broadcast that a participant
// shares the board, the start of the board (or of an annotation layer)
// through the share record, which starts the host, the retry after a host
// that could not start, and the meeting timer's keeping the board in front.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "attendeevideolayout.h"
#include "extendscreenmanager.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"
#include "videoctrl.h"
#include "windowtitlewidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QDebug>
#include <QTimer>

namespace {

// A local whiteboard share waits this long when another's share stream was
// reported first.
constexpr int kDelayedBoardMs = 2500;

} // namespace

void MeetingRoomDialog::OnShareBoardBroadCast(const CCustomerInfo& apply, const CCustomerInfo&)
{
    const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(apply);
    CVideoCtrl* sharer = QGlobalData::Instance()->GetVideoCtrlByUserID(userId);
    if (!sharer)
        return;
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
    const bool local = sharer == QGlobalData::Instance()->GetMyVideoCtrl();
    const QString name = sharer->GetName();
    if (local)
        CGlobal::Instance().SetOtherShareBoard(false);
    else
        m_announce->Tip(tr("%1 正在共享白板").arg(name));
    qInfo() << "OnShareBoardBroadCast";
    share_ShowTORWhiteBoard(QString::fromStdString(userId), name, local, false);
}

void MeetingRoomDialog::share_ShowTORWhiteBoard(const QString& userId, const QString& name, bool ownShare,
                                                bool annotate)
{
    qInfo() << "[APP]share_ShowTORWhiteBoard" << userId << name << ownShare << annotate;
    ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
    const bool dual = screens->IsDualScreenMode() && screens->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend;
    if (!dual && !annotate)
        emit ui->windowTitleWidget->sigMeetingRoomMinimize();
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    if (annotate) {
        // The annotation host itself comes with the annotation step.
        record->ShowTORAnnonate(ownShare, userId, name, ownShare ? nullptr : ui->widgetAttendeeVideoLayout);
        return;
    }
    const bool delayed = ownShare && record->IsOtherShareRTCFirst();
    // One show waits at a time, and a share that ends before it runs takes
    // it along (ResetShareState).
    m_board.DelayShow(delayed ? kDelayedBoardMs : 0, [this, userId, name, ownShare, delayed] {
        qInfo() << "bDelayWB:" << delayed;
        MeetingRoomShareManager* share = MeetingRoomShareManager::Instance();
        share->ShowTORWB(ownShare, userId, name);
        ui->toolbarWidget->OnToolbarShareStatus(true);
        share->SetOtherShareRtcFirst(false);
    });
}

void MeetingRoomDialog::on_MeetingTimer()
{
    m_board.KeepWhiteboardInFront();
}
