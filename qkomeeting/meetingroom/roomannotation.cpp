/*
 * Connects the annotate buttons and the share's signals to the whiteboard host. A click passes a
 * check on the kind of share, then OpenCommentsCommon either unfolds the running host or starts
 * one; later signals continue the board or show it. KeepNoteBoardPos is where the share's
 * rectangle goes out to the host, whether the cause is a moving room, a changed view or the timer.
 * MakeWindows has to be called for the signals to be heard.
 */
#include "roomannotation.h"

#include "common/toast.h"
#include "dlgwhiteboardannotationauth.h"
#include "extendscreenmanager.h"
#include "jsontext.h"
#include "koboardhelper.h"
#include "qglobaldata.h"
#include "whiteboardhostlink.h"

#include <KOScreenMod2/koscreenmodextscreen.h>
#include <KOScreenMod2/koscreenwin32.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <json/json.h>

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace room = slatehost::room;

namespace {

// Ticks of the keep-position timer, for the whole process.
int s_nKeepNotePosTicks = 0;
// Counted on entry, so calls that return early without sending anything are included.
int s_keepNoteBoardPosCalls = 0;

void CentredTip(const QString& text)
{
    Toast::showTipScreenCenter(text, true, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

} // namespace

// The room is the Qt parent, so this object goes with it and m_room stays valid meanwhile. The
// timer repeats, and slKeepNotePosTmr ends the run by counting.
RoomAnnotation::RoomAnnotation(QWidget* room, std::unique_ptr<RoomAnnotationHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
    m_timerKeepNotePos.setSingleShot(false);
    connect(&m_timerKeepNotePos, &QTimer::timeout, this, &RoomAnnotation::slKeepNotePosTmr);
}

// It reads 0 between runs, since the last tick of a run resets it.
int RoomAnnotation::KeepNotePosTicks()
{
    return s_nKeepNotePosTicks;
}

int RoomAnnotation::KeepNoteBoardPosCalls()
{
    return s_keepNoteBoardPosCalls;
}

bool RoomAnnotation::FollowsRoom() const
{
    // Only an annotation layer sits over the share video; a whiteboard host
    // has no share rectangle to follow.
    return CGlobal::Instance().IsOtherShare() && m_host->BoardRunning() && m_host->BoardAnnotates();
}

// Zero or a negative delay acts at once. Otherwise the condition is tested again when the delay is
// over, because the share or the host may have ended by then; with `this` as context the shot is
// dropped if the annotation is gone. Calls are not merged: three resizes give three shots.
void RoomAnnotation::FollowRoom(int delayMs)
{
    if (!FollowsRoom())
        return;
    if (delayMs <= 0) {
        KeepNoteBoardPos();
        return;
    }
    QTimer::singleShot(delayMs, this, [this] {
        if (FollowsRoom())
            KeepNoteBoardPos();
    });
}

// Meant to be called once: the null test covers the dialog alone, and a second call would connect
// each signal again and run its slot twice.
void RoomAnnotation::MakeWindows()
{
    // The board helper takes the sharers' annotation rights from their
    // broadcasts, the first with the share's start: it listens from now on,
    // not only once a host is started after that broadcast.
    CKoBoardHelper::GetInstance();
    QGlobalData* hub = QGlobalData::Instance();
    SDKSignal* sdk = SDKSignal::GetInstance();
    if (m_pDlgAnnotationAuth == nullptr) {
        m_pDlgAnnotationAuth = new DlgWhiteBoardAnnotationAuth(m_room);
        m_pDlgAnnotationAuth->hide();
    }
    connect(sdk, &SDKSignal::sigOtherShareScreenOpenComment, this, &RoomAnnotation::StartupBoardNote);
    connect(hub, &QGlobalData::sigClickOpenComments, this, &RoomAnnotation::OnClickOpenComments);
    connect(hub, &QGlobalData::sigClickOpenComments2, this, &RoomAnnotation::OnClickOpenComments2);
    connect(sdk, &SDKSignal::sigCommentsStartComents, this, &RoomAnnotation::OnApplyShareComments);
    connect(sdk, &SDKSignal::sigCommentsCreateRoom4Windows, this, &RoomAnnotation::OnSysCreateComments);
    connect(hub, &QGlobalData::sigScreenMod_SharePosChanged, this, &RoomAnnotation::OnScreenSharePosChanged);
    // The rectangle is read after the 200 ms, in KeepNoteBoardPos, so what goes out is the place
    // the view has by then.
    connect(ExtendScreenManager::GetInstance(), &ExtendScreenManager::sigUpdateNoteBoardPos, this, [this] {
        if (ShareManager::GetInstance().IsOtherShareScreen())
            QTimer::singleShot(200, this, &RoomAnnotation::KeepNoteBoardPos);
    });
    // The own screen share has started once its confirmed source is in place.
    connect(hub, &QGlobalData::sigShareSelectConfirm, this, [this](int, int) {
        if (ShareManager::GetInstance().IsShareSameToDesktop())
            StartupBoardNote();
    });
}

// Does nothing before MakeWindows. showNormal also brings back a minimised dialog, which raise
// alone would not.
void RoomAnnotation::ShowAuthDialog()
{
    if (m_pDlgAnnotationAuth == nullptr)
        return;
    m_pDlgAnnotationAuth->showNormal();
    m_pDlgAnnotationAuth->raise();
}

// Both the signals and OpenCommentsCommon start the host through here, so the check on the kind of
// board stands in one place.
void RoomAnnotation::StartupBoardNote()
{
    if (CKoSignalHelper::GetInstance().IsBoadSDKTor())
        m_host->StartBoardNote();
    else
        CentredTip(QStringLiteral("仅支持自研白板"));
}

// Shared by the two button handlers, which have checked the share beforehand. `startTip` is shown
// just when a host has to be started; a running one is asked to unfold instead. Permission is
// requested on both paths.
bool RoomAnnotation::OpenCommentsCommon(const QString& startTip)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    CKoBoardHelper& board = CKoBoardHelper::GetInstance();
    // Only this room's own host counts: another client's host on the same
    // desktop is no annotation layer of this meeting.
    WhiteboardHostLink* hostLink = m_host->BoardLink();
    if (m_host->BoardRunning() && hostLink != nullptr) {
        signal.RequestpermissionComments();
        if (hostLink->HostWindow() != nullptr) {
            hostLink->Post(room::WP_REQ_FOLD_TOOLBAR, 0);
        } else {
            // A host still starting has no window to post to yet: the
            // unfold waits for it, or the layer stays folded and lets the
            // pen through.
            QPointer<WhiteboardHostLink> link(hostLink);
            // The lambda is const, so the count lives behind a shared pointer that it can change.
            // The QPointer turns null if the link is deleted during the wait.
            auto tries = std::make_shared<int>(0);
            auto timer = new QTimer(this);
            timer->setInterval(100);
            connect(timer, &QTimer::timeout, this, [link, tries, timer] {
                if (link && link->HostWindow() != nullptr)
                    link->Post(room::WP_REQ_FOLD_TOOLBAR, 0);
                // Ends the polling once the window is there, the link is gone or 100 ticks have
                // passed, 100 x 100 ms = 10 s. A window that appears after 350 ms is posted to at
                // the fourth tick, and the same tick ends the timer. deleteLater is needed because
                // the timer is still emitting.
                if (!link || link->HostWindow() != nullptr || ++*tries >= 100)
                    timer->deleteLater();
            });
            timer->start();
        }
    } else {
        CentredTip(startTip);
        StartupBoardNote();
        signal.RequestpermissionComments();
    }
    // Has to read the flag before it is set below; the tip thus comes at the change from closed to
    // open and not at each click.
    if (!board.GetOpenComments() && QGlobalData::Instance()->m_iEditControl == 2)
        CentredTip(QStringLiteral("参会者可以看到您的批注内容"));
    board.SetOpenComments(true);
    return true;
}

void RoomAnnotation::OnClickOpenComments()
{
    if (!ShareManager::GetInstance().IsShareSameToDesktop()) {
        CentredTip(QStringLiteral("当前共享不支持批注"));
        return;
    }
    OpenCommentsCommon(QStringLiteral("开始请求共享批注..."));
}

// The small-window case is tested first, so the user gets that reason rather than the general one.
void RoomAnnotation::OnClickOpenComments2()
{
    if (ShareManager::GetInstance().IsShareScreenInSmallWnd()) {
        CentredTip(QStringLiteral("共享在小窗时不支持批注"));
        return;
    }
    if (!CGlobal::Instance().IsOtherShareScreen()) {
        CentredTip(QStringLiteral("当前共享不支持批注"));
        return;
    }
    OpenCommentsCommon(QStringLiteral("正在初始化共享批注..."));
}

// For another's share the board is shown, placed and then updated with the current open state;
// otherwise the host takes its second step. An "enter" in the log without a "leave" means the
// board check stopped it.
void RoomAnnotation::OnApplyShareComments()
{
    qInfo() << "[APP]OnApplyShareComments enter";
    if (!CKoSignalHelper::GetInstance().IsBoadSDKTor())
        return;
    CKoBoardHelper& board = CKoBoardHelper::GetInstance();
    if (ShareManager::GetInstance().IsOtherShare()) {
        board.ShowKoBoard(board.GetWhiteboardWnd(), true);
        KeepNoteBoardPos();
        board.UpdateKoBoard(board.GetOpenComments());
    } else {
        m_host->ContinueBoard();
    }
    board.ApplyShowNickName();
    qInfo() << "[APP]OnApplyShareComments leave";
}

// The text serves as a gate: empty or unparsable JSON stops here, and ContinueBoard is given none
// of it.
void RoomAnnotation::OnSysCreateComments(const QString& json)
{
    qInfo() << "[APP]OnSysCreateComments strJson=" << json;
    if (json.isEmpty())
        return;
    Json::Value root;
    if (!ParseJsonText(json, root))
        return;
    m_host->ContinueBoard();
    CKoBoardHelper::GetInstance().ApplyShowNickName();
}

// Without a screen module the result is all zeros, which KeepNoteBoardPos takes as "no place yet".
KORect RoomAnnotation::ShareWidgetRect()
{
    const CGlobal& global = CGlobal::Instance();
    if (global.m_hScreenModExt != nullptr && ExtendScreenManager::GetInstance()->IsExtendWndVisible())
        return KOScreenExt_GetShareWgtPos(global.m_hScreenModExt);
    if (global.m_hScreenMod != nullptr)
        return KOScreen_GetShareWgtPos(global.m_hScreenMod);
    return KORect{0, 0, 0, 0};
}

// An empty share rectangle sends nothing, and the host keeps the last one it got. A view at (100,
// 100, 900, 700) is sent as it is, but as (0, 0, 0, 0) while the module or the room is minimised
// or the share is in the small window. The two cases must stay apart.
void RoomAnnotation::KeepNoteBoardPos()
{
    ++s_keepNoteBoardPosCalls;
    WhiteboardHostLink* link = m_host->BoardLink();
    if (!m_room->isVisible() || link == nullptr)
        return;
    // Unless told a bottom, the board's tool bar stands at the foot of the
    // screen, where a room filling the screen has its own tool bar: it is
    // kept just above the room's, whether or not the share's view has a
    // place yet. A host that had no window to take it is told again.
    const QWidget* bar = m_host->ToolBar();
    if (bar != nullptr && bar->isVisible() && !m_room->isMinimized()) {
        const int top = bar->mapToGlobal(QPoint(0, 0)).y();
        // This runs on each tick and move, so a bottom the host already knows is not sent again.
        if (top > 0 && !m_host->BoardToolBarToldAt(top))
            m_host->MoveBoardToolBar(top);
    }
    CGlobal& global = CGlobal::Instance();
    ShareManager& share = ShareManager::GetInstance();
    const KORect r = ShareWidgetRect();
    if (r.left == r.right || r.top == r.bottom)
        return;
    const bool iconic = global.m_hScreenMod != nullptr && KOScreen_IsIconic(global.m_hScreenMod) != 0;
    room::ShareRect rect{r.left, r.top, r.right, r.bottom};
    if (iconic || m_room->isMinimized() || share.IsShareScreenInSmallWnd())
        rect = room::ShareRect{0, 0, 0, 0};
    qInfo().noquote() << QStringLiteral("shareRect=(%1, %2, %3, %4)")
                             .arg(rect.left)
                             .arg(rect.top)
                             .arg(rect.right)
                             .arg(rect.bottom);
    // A failed send is just logged. The rectangle is not compared with the last one sent, so the
    // next call delivers the current place anyway.
    if (!link->SendRecord(room::CPDATA_MOVE_WB, room::EncodeMoveRecord(rect)))
        qWarning() << "[APP]the share rectangle did not reach the whiteboard host";
}

// Ticks count whether or not a rectangle was sent. At 500 ms each, the 21st tick ends the run
// after 10.5 s, and the reset gives the next run its full length.
void RoomAnnotation::slKeepNotePosTmr()
{
    if (ShareManager::GetInstance().IsOtherShareScreen())
        KeepNoteBoardPos();
    if (++s_nKeepNotePosTicks >= kKeepNotePosTicks) {
        m_timerKeepNotePos.stop();
        s_nKeepNotePosTicks = 0;
    }
}

// Three cases for another's share: in the small window the board is hidden; with annotation open
// it is shown and updated by the user's right; otherwise it is updated with false while its canvas
// is shown. The position goes out last in each case, as zeros for the small window.
void RoomAnnotation::OnScreenSharePosChanged()
{
    if (!ShareManager::GetInstance().IsOtherShare())
        return;
    CKoBoardHelper& board = CKoBoardHelper::GetInstance();
    if (ShareManager::GetInstance().IsShareScreenInSmallWnd()) {
        board.ShowKoBoard(board.GetWhiteboardWnd(), false);
    } else if (board.GetOpenComments()) {
        board.ShowKoBoard(board.GetWhiteboardWnd(), true);
        board.UpdateKoBoard(board.GetCommentEnable());
    } else {
        board.UpdateKoBoard(false);
        m_host->ShowBoardCanvas(true);
    }
    KeepNoteBoardPos();
}

// The participant is not used, so the tip reads the same for everyone. A hidden rights dialog is
// not refreshed here.
void RoomAnnotation::OnCommentRightChanged(CVideoCtrl*, bool enable)
{
    CentredTip(enable ? QStringLiteral("开启白板批注权限") : QStringLiteral("关闭白板批注权限"));
    CKoBoardHelper::GetInstance().UpdateKoBoard(enable);
    if (m_pDlgAnnotationAuth != nullptr && m_pDlgAnnotationAuth->isVisible())
        m_pDlgAnnotationAuth->RefreshSelect();
}
