#include "roomsharing.h"
#include "roomwords.h"

#include "dlgsharetoolbar.h"
#include "dlgtormsgbox.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>
#include <QWidget>

namespace {

const char kWarningIcon[] = ":/Image/video/tishi_2x.png";

} // namespace

RoomSharing::RoomSharing(QWidget* room, Hosts hosts, RoomShare::Timing shareTiming, int protectionDelayMs)
    : QObject(room), m_room(room), m_host(std::move(hosts.sharing))
{
    m_bars = new RoomShareBars(room, std::move(hosts.bars));
    m_share = new RoomShare(room, std::move(hosts.share), shareTiming);
    m_annotation = new RoomAnnotation(room, std::move(hosts.annotation));
    m_protection = new RoomProtection(room, hosts.protection, protectionDelayMs);
    m_others = new RoomOtherShares(room, *m_share, std::move(hosts.others));
    m_focus = new RoomFocus(room, hosts.focus);
}

void RoomSharing::MakeWindows(ChatWidget* chat)
{
    m_share->MakeWindows();
    m_bars->FollowOwnShare(chat);
    m_annotation->MakeWindows();
}

const std::vector<RoomSharing::Row>& RoomSharing::MessageRows()
{
    static const std::vector<Row> rows = {
        {WM_CLOSE_SHARESCREEN_BROADCAST, [](RoomSharing& s, const KoMsgPayload& p) { s.OnShareScreenEnded(p); }},
        {WM_COMMENT_RIGHT_CHANGED, [](RoomSharing& s, const KoMsgPayload& p) { s.OnCommentRightChangedMsg(p); }},
        {WM_OPEN_SHARE_WATERMARK,
         [](RoomSharing& s, const KoMsgPayload& p) { s.Protection().OnShareWatermarkSwitched(p.lParam() != 0); }},
        {WM_OPEN_FORBID_SCREENSHOT,
         [](RoomSharing& s, const KoMsgPayload& p) { s.Protection().OnForbidScreenShotSwitched(p.lParam() != 0); }},
    };
    return rows;
}

void RoomSharing::ApplyAnswered(stMsgContent* answerer, bool granted)
{
    std::unique_ptr<stMsgContent> record(answerer);
    int role = 0;
    if (record) {
        const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(record->acting);
        if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId))
            role = ctrl->GetRole();
    }
    m_share->ApplyAnswered(role, granted);
}

void RoomSharing::OnShareScreenEnded(const KoMsgPayload& payload)
{
    ShareManager& share = ShareManager::GetInstance();
    const ShareManager::ShareStatus before = share.GetShareStatus();
    m_host->OtherScreenShareEnded(reinterpret_cast<const stMsgContent*>(payload.wParam()), payload.lParam());
    m_host->EndBoard();
    QGlobalData* hub = QGlobalData::Instance();
    if (hub->IsMySelfShare()) {
        share.SetShareStatus(before);
    } else {
        hub->SetMySelfShare(false);
        share.SetShareDisplayStatus(ShareManager::DISPLAY_UNSET);
    }
    m_protection->StopWatermarkTimer();
}

void RoomSharing::OnCommentRightChangedMsg(const KoMsgPayload& payload)
{
    const auto* record = reinterpret_cast<const stMsgContent*>(payload.wParam());
    if (!record)
        return;
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(
        CKoAccountHelper::GetInstance().GetMeetingUserId(record->acting));
    if (!ctrl) {
        qInfo() << "[APP]WM_COMMENT_RIGHT_CHANGED for a participant the room does not hold";
        return;
    }
    m_annotation->OnCommentRightChanged(ctrl, payload.lParam() != 0);
}

void RoomSharing::OnSharedWindowClosed()
{
    if (ShareManager::GetInstance().GetShareStatus() != ShareManager::ShareWindow)
        return;
    Toast::showTip(Tr("由于共享的窗口被关闭，屏幕共享已结束"), nullptr, QString::fromLatin1(kWarningIcon), 3000);
    m_share->CloseOwnWindow(0, 0);
    QGlobalData::Instance()->SetMySelfShare(false);
}

void RoomSharing::OnShareAudioFailed()
{
    DlgShareToolBar::GetInstance()->SetShareAudio(false);
    DlgTORMsgBox::ShowTORMsgBox(Tr("提示"), Tr("共享音频失败，是否重试？"),
                                [](int result, void*) {
                                    qInfo() << "[APP]share audio retry box result:" << result;
                                    if (result == 1)
                                        DlgShareToolBar::GetInstance()->SetShareAudio(true);
                                },
                                m_room, true, Tr("重试"), Tr("取消"), false);
}

QWidget* RoomSharing::BoxParent() const
{
    // A box given the hidden bar as parent would be placed over the bar's
    // last place, not over anything the user sees.
    DlgShareToolBar* bar = DlgShareToolBar::GetInstance();
    return bar->isVisible() ? static_cast<QWidget*>(bar) : m_room;
}

void RoomSharing::ShowToolBarForShare(bool show, QPoint shareButton)
{
    QWidget* bar = m_host->ToolBar();
    qInfo() << "[APP]sigShowMeetingRoomToolbar visible:" << bar->isVisible() << "wnd:" << bar->winId()
            << "pos:" << bar->pos() << "size:" << bar->size();
    if (!show) {
        bar->hide();
        return;
    }
    bar->hide();
    bar->showNormal();
    int y = shareButton.y() - bar->height();
    // The board's own bar stands above the share button.
    if (ShareManager::GetInstance().IsShareWhiteboard())
        y -= 70;
    bar->move(bar->x(), y);
    bar->raise();
}

void RoomSharing::EndForExit()
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    const int type = record->GetShareType();
    if (type == 2 || type == 5)
        rtc.StopDisplayShare();
    else if (type == 3)
        rtc.StopWindowShare();
    const QString sharer = record->GetShareUserID();
    if (!sharer.isEmpty())
        rtc.StopRemoteSubStreamView(sharer.toStdString().c_str());
    // The next meeting must not start believing that somebody shares a screen.
    CGlobal::Instance().SetOtherShareScreen(false);
    if (ShareManager::GetInstance().GetShareStatus() != ShareManager::NoShare ||
        QGlobalData::Instance()->IsMySelfShare())
        m_share->Reset();
    m_host->EndBoard();
}

bool RoomSharing::HasShareView(const std::string& shareTile) const
{
    const MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    return QGlobalData::Instance()->IsMySelfShare() || !ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare) ||
           record->GetOtherShareType() != 0 || !record->GetShareUserID().isEmpty() || !shareTile.empty() ||
           m_host->BoardRunning();
}

void RoomSharing::OnOwnShareEndedByHost(const KoMsgPayload& payload)
{
    const bool screen = payload.msg() == WM_ADMIN_CLOSE_MY_SHARESCREEN;
    qInfo() << (screen ? "WM_ADMIN_CLOSE_MY_SHARESCREEN" : "WM_ADMIN_CLOSE_MY_SHAREWINDOW");
    const auto* record = reinterpret_cast<const stMsgContent*>(payload.wParam());
    if (!record)
        return;
    EndOwnByHost(record, static_cast<int>(payload.lParam()));
    QGlobalData::Instance()->SetMySelfShare(false);
    if (screen)
        ShareManager::GetInstance().SetShareDisplayStatus(ShareManager::DISPLAY_UNSET);
}

void RoomSharing::EndOwnByHost(const stMsgContent* record, int noTip)
{
    int role = 0;
    if (record) {
        const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(record->acting);
        CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId);
        role = ctrl ? ctrl->GetRole() : 0;
        // Only a host's or an administrator's end is told as theirs.
        if (role != 1 && role != 2)
            role = 0;
    }
    ShareManager& share = ShareManager::GetInstance();
    if (share.IsShareSameToDesktop())
        m_share->CloseOwnScreen(role, noTip);
    else if (share.GetShareStatus() == ShareManager::ShareWindow)
        m_share->CloseOwnWindow(role, noTip);
}

void RoomSharing::AttachPopup(QWidget* popup)
{
    if (!popup)
        return;
    const ShareManager& share = ShareManager::GetInstance();
    const Qt::WindowFlags onTop = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint;
    if (share.IsShareSameToDesktop()) {
        if (popup->windowFlags() & Qt::WindowStaysOnTopHint)
            return;
        popup->setParent(nullptr, onTop);
    } else if (share.IsShareWhiteboard()) {
        popup->setParent(nullptr, onTop);
    } else {
        popup->setParent(m_room, Qt::FramelessWindowHint | Qt::Tool);
    }
}

void RoomSharing::RestorePopup(QWidget* popup)
{
    if (!popup)
        return;
    const ShareManager& share = ShareManager::GetInstance();
    const Qt::WindowFlags onTop = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint;
    if (share.IsShareSameToDesktop() || share.IsShareWhiteboard()) {
        if (popup->windowFlags() != onTop)
            popup->setWindowFlags(onTop);
        popup->hide();
        popup->showNormal();
        popup->raise();
        return;
    }
    if (popup->windowFlags() & Qt::WindowStaysOnTopHint)
        popup->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
}
