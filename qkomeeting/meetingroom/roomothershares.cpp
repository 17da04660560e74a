/*
 * Turns reports of other participants' screen, window and whiteboard shares into room state and
 * user messages. The start and stream handlers pass a share to MeetingRoomShareManager through
 * HandleOtherOpenShare; the end handlers of screen and window shares take it back through Forget.
 * Whiteboards go their own way: BoardOpened leads to ShowBoard, which lets the host delay the
 * show, and BoardClosed resets and relays out the room. Tips, notices and window changes go
 * through m_host, while the own share is closed and the room relaid out through m_share.
 */
#include "roomothershares.h"
#include "roomwords.h"

#include "extendscreenmanager.h"
#include "meetingroomrules.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "roomshare.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>

namespace {

// The local participant's entry for the local user, else another's.
CVideoCtrl* CtrlOf(const CCustomerInfo& info)
{
    return QGlobalData::Instance()->GetVideoCtrlByUserID(UserIdOf(info));
}

// A user without a control gives an empty name here and role 0 in RoleOf, so handlers can build
// their texts without testing for null themselves.
QString NameOf(const CCustomerInfo& info)
{
    CVideoCtrl* ctrl = CtrlOf(info);
    return ctrl ? ctrl->GetName() : QString();
}

int RoleOf(const CCustomerInfo& info)
{
    CVideoCtrl* ctrl = CtrlOf(info);
    return ctrl ? ctrl->GetRole() : 0;
}

// The share of `userId` is no longer shown.
void Forget(const std::string& userId)
{
    QString id = QString::fromStdString(userId);
    // Kind 0 with `false` is the end form of the call that Opened makes with kind 2 or 3 and
    // `true`.
    MeetingRoomShareManager::Instance()->HandleOtherOpenShare(id, 0, false, false);
}

// A null manager counts as not extended, so callers can pass the result of IfExists() straight in.
bool DualExtended(ExtendScreenManager* screens)
{
    return screens && screens->IsDualScreenMode() && screens->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend;
}

// A local whiteboard share waits this long when another's share stream was
// reported first.
constexpr int kDelayedBoardMs = 2500;

} // namespace

// Values other than 1 and 2 fall through to the plain start, so an unknown `switchShare` still
// gives a usable tip.
QString OtherShareOpenedText(const QString& sharer, qint64 switchShare)
{
    if (switchShare == 2)
        return Tr("%1 发起新的共享，您的共享已被结束").arg(sharer);
    if (switchShare == 1)
        return Tr("%1 发起新的共享").arg(sharer);
    return Tr("%1 开启共享").arg(sharer);
}

// `share` is kept as a reference and must outlive this object; the host is owned and goes with it.
RoomOtherShares::RoomOtherShares(QObject* parent, RoomShare& share, std::unique_ptr<RoomOtherSharesHost> host)
    : QObject(parent), m_share(share), m_host(std::move(host))
{
}

void RoomOtherShares::Opened(Kind kind, const stMsgContent* record, qint64 switchShare)
{
    const bool screen = kind == Kind::Screen;
    qInfo() << (screen ? "[APP]share_OpenSharescreenBroadcast iSwitchShare:"
                       : "[APP]share_OpenSharewindowBroadcast iSwitchShare:")
            << switchShare;
    QGlobalData* hub = QGlobalData::Instance();
    // The flag has to be read before SetMySelfShare(false) further down clears it, otherwise a
    // running own share would not be recognised and closed here.
    if (hub->IsMySelfShare()) {
        if (screen)
            m_share.CloseOwnScreen(0, 0);
        else
            m_share.CloseOwnWindow(0, 0);
        QtVideoHelper::StopLocalShare();
    }
    // Without a record nobody can be named or registered, but the own share has been closed all
    // the same, and for a screen share the flag and watermark are still updated.
    if (record) {
        const QString name = NameOf(record->acting);
        QString userId = QString::fromStdString(UserIdOf(record->acting));
        // The kind passed on is 2 for a screen and 3 for a window; StreamAvailable uses 1 and
        // Forget 0.
        MeetingRoomShareManager::Instance()->HandleOtherOpenShare(userId, screen ? 2 : 3, true, false);
        m_host->Tip(OtherShareOpenedText(name, switchShare));
    }
    // A window share's start leaves the own share's flag and the watermark alone.
    if (!screen)
        return;
    hub->SetMySelfShare(false);
    m_host->WatermarkChanged();
}

// A null record ends the call before any relayout or display swap, unlike WindowClosed and
// ClosedByAdmin, which still clear the own share's flag and end the board.
void RoomOtherShares::ScreenClosed(const stMsgContent* record, uintptr_t noTip)
{
    if (!record)
        return;
    const std::string userId = UserIdOf(record->acting);
    const QString name = m_host->DisplayName(userId);
    if (noTip == 0)
        m_host->EndNotice(Tr("%1 结束共享").arg(name));
    m_share.EndedRelayout();
    Forget(userId);
    // On an extended desktop the displays swapped for the share swap back.
    ExtendScreenManager* screens = ExtendScreenManager::IfExists();
    if (DualExtended(screens)) {
        ShareManager::GetInstance().SetShareTypeAndIndex(0, 0);
        screens->ShareSwitchPrimaryAndExtendScreen(1, 0, false);
    }
}

void RoomOtherShares::WindowClosed(const stMsgContent* record, qint64 noTip)
{
    if (record) {
        if (noTip == 0)
            m_host->Tip(Tr("%1 结束共享").arg(NameOf(record->acting)));
        m_share.EndedRelayout();
        Forget(UserIdOf(record->acting));
    }
    // These two steps stand outside the record test, so they also run when the report came without
    // a record.
    QGlobalData::Instance()->SetMySelfShare(false);
    m_host->EndBoard();
}

// In this record `acting` is the one who ended the share and `target` the one who was sharing. The
// role therefore comes from `acting`, while the name and the entry to forget come from `target`:
// an `acting` of role 2 and a `target` named Li give "管理员结束 Li 的共享".
void RoomOtherShares::ClosedByAdmin(const stMsgContent* record)
{
    if (record) {
        const int role = RoleOf(record->acting);
        const QString name = NameOf(record->target);
        QString text;
        if (role == 1)
            text = Tr("主持人结束 %1 的共享").arg(name);
        else if (role == 2)
            text = Tr("管理员结束 %1 的共享").arg(name);
        else
            text = Tr("%1 结束共享").arg(name);
        m_host->Tip(text);
        Forget(UserIdOf(record->target));
        m_share.EndedRelayout();
    }
    QGlobalData::Instance()->SetMySelfShare(false);
    m_host->EndBoard();
}

void RoomOtherShares::BoardOpened(const CCustomerInfo& sharerInfo)
{
    const std::string userId = UserIdOf(sharerInfo);
    CVideoCtrl* sharer = QGlobalData::Instance()->GetVideoCtrlByUserID(userId);
    // A sharer without a control is ignored before the share status changes, so no whiteboard
    // state is set for an unknown user.
    if (!sharer)
        return;
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard);
    // Both lookups return the control object itself, so comparing pointers is enough to tell the
    // local user's own board from another's. The own board gets no tip.
    const bool local = sharer == QGlobalData::Instance()->GetMyVideoCtrl();
    const QString name = sharer->GetName();
    if (local)
        CGlobal::Instance().SetOtherShareBoard(false);
    else
        m_host->Tip(Tr("%1 正在共享白板").arg(name));
    qInfo() << "OnShareBoardBroadCast";
    ShowBoard(QString::fromStdString(userId), name, local, false);
}

void RoomOtherShares::BoardClosed(const stMsgContent* record, uintptr_t remind)
{
    qInfo() << "[APP]share_CloseShareBoardBroadcast record:" << (record != nullptr) << "iRemind:" << remind;
    if (!record)
        return;
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const std::string enderId = account.GetMeetingUserId(record->acting);
    QtVideoHelper::ShareWhiteBoard(enderId, false, DualExtended(ExtendScreenManager::IfExists()));
    QGlobalData* hub = QGlobalData::Instance();
    QString notice;
    // The wording depends on who ended the board. For another participant it is built from the
    // ender's role and both names; for the local user it is a fixed text. If the needed control is
    // not found, the notice stays empty and none is shown below.
    if (!CKoSignalHelper::GetInstance().IsTargetCustomer(record->acting)) {
        CVideoCtrl* ender = hub->GetVideoCtrlByUserID(enderId);
        CVideoCtrl* sharer = hub->GetVideoCtrlByUserID(account.GetMeetingUserId(record->target));
        // A sharer who is not found is passed as an empty name plus `false`, so the notice can
        // tell that case from a sharer whose name is empty.
        if (ender)
            notice = BoardShareEndNotice(ender->GetRole(), ender->GetName(), sharer ? sharer->GetName() : QString(),
                                         sharer != nullptr);
    } else if (hub->GetMyVideoCtrl()) {
        notice = Tr("我 结束共享");
    }
    if (remind == 0 && !notice.isEmpty())
        m_host->EndNotice(notice);
    // This reset is what takes along a board show still waiting from ShowBoard.
    m_share.Reset();
    m_host->EndBoard();
    m_share.EndedRelayout();
}

void RoomOtherShares::ShowBoard(const QString& userId, const QString& name, bool ownShare, bool annotate)
{
    qInfo() << "[APP]share_ShowTORWhiteBoard" << userId << name << ownShare << annotate;
    ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
    const bool dual = screens->IsDualScreenMode() && screens->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend;
    // The room makes way only when board and room would share one desktop. With an extended second
    // display it stays, and for annotation it must stay, since the layer lies over its video area.
    if (!dual && !annotate)
        m_host->MinimizeForBoard();
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    if (annotate) {
        // The annotation host itself comes with the annotation step.
        record->ShowTORAnnonate(ownShare, userId, name, ownShare ? nullptr : m_host->VideoArea());
        return;
    }
    // Only the own board can be delayed: with another's stream reported first it waits 2500 ms,
    // otherwise 0. Another's board is passed on with 0 in both cases.
    const bool delayed = ownShare && record->IsOtherShareRTCFirst();
    // One show waits at a time, and a share that ends before it runs takes
    // it along (the own share's reset).
    m_host->DelayBoardShow(delayed ? kDelayedBoardMs : 0, [this, userId, name, ownShare, delayed] {
        qInfo() << "bDelayWB:" << delayed;
        MeetingRoomShareManager* share = MeetingRoomShareManager::Instance();
        share->ShowTORWB(ownShare, userId, name);
        m_host->ToolBarSharing(true);
        // The flag is used up by this show: the next own board starts with 0 ms unless the flag
        // has been set again meanwhile.
        share->SetOtherShareRtcFirst(false);
    });
}

// One call serves both directions, with `available` passed through, and the watermark is refreshed
// when the stream goes as well as when it comes. The last argument is `true` only here; the other
// handlers pass `false`.
void RoomOtherShares::StreamAvailable(const std::string& userId, bool available)
{
    qInfo() << "[APP]OnUserShareAvaliable userID:" << userId.c_str() << ",bSubStreamAvail:" << available;
    QString id = QString::fromStdString(userId);
    MeetingRoomShareManager::Instance()->HandleOtherOpenShare(id, 1, available, true);
    m_host->WatermarkChanged();
}

void RoomOtherShares::EndLocally()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // With no control for the local user the remote close is skipped, and only the local flag is
    // cleared.
    if (me && me->IsManager())
        CKoSignalHelper::GetInstance().CloseCurrentRemoteShare();
    CGlobal::Instance().SetOtherShareScreen(false);
}

// The role is asked of the host by user id, not of the local RoleOf helper, which reads the
// control directly. A null record gives 0.
int RoomOtherShares::EnderRole(const stMsgContent* record) const
{
    if (!record)
        return 0;
    const std::string userId = UserIdOf(record->acting);
    qInfo() << "[APP]userName:" << QGlobalData::Instance()->GetUserNameByUserID(QString::fromStdString(userId))
            << " 结束共享";
    return m_host->RoleOf(userId);
}
