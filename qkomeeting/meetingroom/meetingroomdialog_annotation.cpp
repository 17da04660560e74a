// Annotation over a screen share: when the room starts an annotation layer,
// how the annotate buttons ask for it, the grant and the annotation room,
// the layer kept over the share video, and the notices about the rights.
#include "meetingroomdialog.h"

#include "common/toast.h"
#include "dlgsharetoolbar.h"
#include "dlgwhiteboardannotationauth.h"
#include "extendscreenmanager.h"
#include "jsontext.h"
#include "koboardhelper.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"
#include "whiteboardhostlink.h"

#include <KOScreenMod2/koscreenmodextscreen.h>
#include <KOScreenMod2/koscreenwin32.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>
#include <platform/msgbus.h>

#include <json/json.h>

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace room = slatehost::room;

namespace {

// Ticks of the keep-position timer, for the whole process.
int s_nKeepNotePosTicks = 0;

void CentredTip(const QString& text)
{
    Toast::showTipScreenCenter(text, true, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

} // namespace

int MeetingRoomDialog::KeepNotePosTicks()
{
    return s_nKeepNotePosTicks;
}

int MeetingRoomDialog::s_keepNoteBoardPosCalls = 0;

bool MeetingRoomDialog::NoteBoardFollowsRoom() const
{
    // Only an annotation layer sits over the share video; a whiteboard host
    // has no share rectangle to follow.
    return CGlobal::Instance().IsOtherShare() && m_board.IsWhiteboardRunning() && m_board.IsBoardAnnotate();
}

void MeetingRoomDialog::InitAnnotationSlotMap()
{
    // The board helper takes the sharers' annotation rights from their
    // broadcasts, the first with the share's start: it listens from now on,
    // not only once a host is started after that broadcast.
    CKoBoardHelper::GetInstance();
    QGlobalData* hub = QGlobalData::Instance();
    SDKSignal* sdk = SDKSignal::GetInstance();
    if (m_pDlgAnnotationAuth == nullptr) {
        m_pDlgAnnotationAuth = new DlgWhiteBoardAnnotationAuth(this);
        m_pDlgAnnotationAuth->hide();
    }
    connect(&m_board, &RoomBoardBridge::sigShowAnnotationAuth, this, [this] {
        m_pDlgAnnotationAuth->showNormal();
        m_pDlgAnnotationAuth->raise();
    });
    m_timerKeepNotePos.setSingleShot(false);
    connect(&m_timerKeepNotePos, &QTimer::timeout, this, &MeetingRoomDialog::slKeepNotePosTmr);
    connect(sdk, &SDKSignal::sigOtherShareScreenOpenComment, this, &MeetingRoomDialog::StartupBoardNote);
    connect(hub, &QGlobalData::sigClickOpenComments, this, &MeetingRoomDialog::OnClickOpenComments);
    connect(hub, &QGlobalData::sigClickOpenComments2, this, &MeetingRoomDialog::OnClickOpenComments2);
    connect(sdk, &SDKSignal::sigCommentsStartComents, this, &MeetingRoomDialog::OnApplyShareComments);
    connect(sdk, &SDKSignal::sigCommentsCreateRoom4Windows, this, &MeetingRoomDialog::OnSysCreateComments);
    connect(hub, &QGlobalData::sigScreenMod_SharePosChanged, this, &MeetingRoomDialog::OnScreenSharePosChanged);
    connect(ExtendScreenManager::GetInstance(), &ExtendScreenManager::sigUpdateNoteBoardPos, this, [this] {
        if (ShareManager::GetInstance().IsOtherShareScreen())
            QTimer::singleShot(200, this, &MeetingRoomDialog::KeepNoteBoardPos);
    });
    // The own screen share has started once its confirmed source is in place.
    connect(hub, &QGlobalData::sigShareSelectConfirm, this, [this](int, int) {
        if (ShareManager::GetInstance().IsShareSameToDesktop())
            StartupBoardNote();
    });
}

void MeetingRoomDialog::StartupBoardNote()
{
    if (CKoSignalHelper::GetInstance().IsBoadSDKTor())
        m_board.StartupWhiteBoard(true);
    else
        CentredTip(QStringLiteral("仅支持自研白板"));
}

bool MeetingRoomDialog::OpenCommentsCommon(const QString& startTip)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    CKoBoardHelper& board = CKoBoardHelper::GetInstance();
    // Only this room's own host counts: another client's host on the same
    // desktop is no annotation layer of this meeting.
    if (m_board.IsWhiteboardRunning()) {
        signal.RequestpermissionComments();
        if (m_board.Link()->HostWindow() != nullptr) {
            m_board.Link()->Post(room::WP_REQ_FOLD_TOOLBAR, 0);
        } else {
            // A host still starting has no window to post to yet: the
            // unfold waits for it, or the layer stays folded and lets the
            // pen through.
            QPointer<WhiteboardHostLink> link(m_board.Link());
            auto tries = std::make_shared<int>(0);
            auto timer = new QTimer(this);
            timer->setInterval(100);
            connect(timer, &QTimer::timeout, this, [link, tries, timer] {
                if (link && link->HostWindow() != nullptr)
                    link->Post(room::WP_REQ_FOLD_TOOLBAR, 0);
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
    if (!board.GetOpenComments() && QGlobalData::Instance()->m_iEditControl == 2)
        CentredTip(QStringLiteral("参会者可以看到您的批注内容"));
    board.SetOpenComments(true);
    return true;
}

void MeetingRoomDialog::OnClickOpenComments()
{
    if (!ShareManager::GetInstance().IsShareSameToDesktop()) {
        CentredTip(QStringLiteral("当前共享不支持批注"));
        return;
    }
    OpenCommentsCommon(QStringLiteral("开始请求共享批注..."));
}

void MeetingRoomDialog::OnClickOpenComments2()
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

void MeetingRoomDialog::OnApplyShareComments()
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
        m_board.StartupWhiteBoardExeStep2();
    }
    board.ApplyShowNickName();
    qInfo() << "[APP]OnApplyShareComments leave";
}

void MeetingRoomDialog::OnSysCreateComments(QString strJson)
{
    qInfo() << "[APP]OnSysCreateComments strJson=" << strJson;
    if (strJson.isEmpty())
        return;
    Json::Value root;
    if (!ParseJsonText(strJson, root))
        return;
    m_board.StartupWhiteBoardExeStep2();
    CKoBoardHelper::GetInstance().ApplyShowNickName();
}

KORect MeetingRoomDialog::ShareWidgetRect() const
{
    const CGlobal& global = CGlobal::Instance();
    if (global.m_hScreenModExt != nullptr && ExtendScreenManager::GetInstance()->IsExtendWndVisible())
        return KOScreenExt_GetShareWgtPos(global.m_hScreenModExt);
    if (global.m_hScreenMod != nullptr)
        return KOScreen_GetShareWgtPos(global.m_hScreenMod);
    return KORect{0, 0, 0, 0};
}

void MeetingRoomDialog::KeepNoteBoardPos()
{
    ++s_keepNoteBoardPosCalls;
    if (!isVisible() || m_board.Link() == nullptr)
        return;
    // Unless told a bottom, the board's tool bar stands at the foot of the
    // screen, where a room filling the screen has its own tool bar: it is
    // kept just above the room's, whether or not the share's view has a
    // place yet. A host that had no window to take it is told again.
    const ToolBarWidget* bar = GetToolBar();
    if (bar != nullptr && bar->isVisible() && !isMinimized()) {
        const int top = bar->mapToGlobal(QPoint(0, 0)).y();
        if (top > 0 && !m_board.IsToolBarToldAt(top))
            m_board.KoBoard_MoveToolBar(top);
    }
    CGlobal& global = CGlobal::Instance();
    ShareManager& share = ShareManager::GetInstance();
    const KORect r = ShareWidgetRect();
    if (r.left == r.right || r.top == r.bottom)
        return;
    const bool iconic = global.m_hScreenMod != nullptr && KOScreen_IsIconic(global.m_hScreenMod) != 0;
    room::ShareRect rect{r.left, r.top, r.right, r.bottom};
    if (iconic || isMinimized() || share.IsShareScreenInSmallWnd())
        rect = room::ShareRect{0, 0, 0, 0};
    qInfo().noquote() << QStringLiteral("shareRect=(%1, %2, %3, %4)")
                             .arg(rect.left)
                             .arg(rect.top)
                             .arg(rect.right)
                             .arg(rect.bottom);
    if (!m_board.Link()->SendRecord(room::CPDATA_MOVE_WB, room::EncodeMoveRecord(rect)))
        qWarning() << "[APP]the share rectangle did not reach the whiteboard host";
}

void MeetingRoomDialog::slKeepNotePosTmr()
{
    if (ShareManager::GetInstance().IsOtherShareScreen())
        KeepNoteBoardPos();
    if (++s_nKeepNotePosTicks >= kKeepNotePosTicks) {
        m_timerKeepNotePos.stop();
        s_nKeepNotePosTicks = 0;
    }
}

void MeetingRoomDialog::OnScreenSharePosChanged()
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
        Board().ShowCanvasWnd(true);
    }
    KeepNoteBoardPos();
}

void MeetingRoomDialog::OnCommentRightChanged(CVideoCtrl*, bool enable)
{
    CentredTip(enable ? QStringLiteral("开启白板批注权限") : QStringLiteral("关闭白板批注权限"));
    CKoBoardHelper::GetInstance().UpdateKoBoard(enable);
    if (m_pDlgAnnotationAuth != nullptr && m_pDlgAnnotationAuth->isVisible())
        m_pDlgAnnotationAuth->RefreshSelect();
}
