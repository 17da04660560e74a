// The room's side of the whiteboard host: start, watch and end of the host
// process, and what the room does with the host's messages and records.

#include "roomboardbridge.h"

#include "meetingroomdialog.h"

#include "common/toast.h"
#include "boardwindowfront.h"
#include "dlgtormsgbox.h"
#include "koboardhelper.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "whiteboardhostlink.h"
#include "whiteboardlaunch.h"
#include "dualscreensource.h"
#include "extendscreenmanager.h"
#include "meetingroomsharemanager.h"
#include "qtvideohelper.h"
#include "videoctrl.h"

#include <KOScreenMod2/koscreenmodextscreen.h>
#include <KOScreenMod2/koscreenwin32.h>
#include <KoRTCEngine/IKoCloudRTCDisplaySnapshot.h>
#include <platform/x11windows.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace room = slatehost::room;

QString RoomBoardBridge::WhiteboardSaveFolderName()
{
    return CKoBoardHelper::GetInstance().WhiteboardSaveFolder();
}

// With the name empty, the next StartupWhiteBoard makes a new folder name from the store
// directory, the meeting id and the current time. Until then restarts keep the same folder.
void RoomBoardBridge::ClearWhiteboardSaveFolderName()
{
    CKoBoardHelper::GetInstance().SetWhiteboardSaveFolder(QString());
}

// The room is held by reference, so it must outlive the bridge.
RoomBoardBridge::RoomBoardBridge(MeetingRoomDialog& room, Setup setup, Neighbours neighbours)
    : m_room(room), m_setup(std::move(setup)), m_neighbours(std::move(neighbours))
{
}

RoomBoardBridge::~RoomBoardBridge() = default;

// Creates and wires the link on the first call and returns the same one afterwards. The early
// return also keeps the connections single; wiring twice would handle each host message twice.
WhiteboardHostLink* RoomBoardBridge::EnsureBoardLink()
{
    if (m_pBoardLink != nullptr)
        return m_pBoardLink;
    m_pBoardLink = new WhiteboardHostLink(&m_room);
    connect(m_pBoardLink, &WhiteboardHostLink::sigBoardMessage, this,
            [this](quint64 code, qint64 lParam) { OnReceiveWhiteBoardMessage(code, lParam); });
    connect(m_pBoardLink, &WhiteboardHostLink::sigToastText, this, &RoomBoardBridge::OnWhiteboardToast);
    connect(m_pBoardLink, &WhiteboardHostLink::sigHostEnded, this, [this](int exitCode) {
        qInfo() << "[APP]whiteboard host ended by itself, exit code" << exitCode;
        clearWhiteboardStatus();
    });
    connect(m_pBoardLink, &WhiteboardHostLink::sigSnapshotRequest, this, &RoomBoardBridge::OnSnapshotRequest);
    m_timerBoardStep2.setSingleShot(true);
    connect(&m_timerBoardStep2, &QTimer::timeout, this, [this] { StartupWhiteBoardExeStep2(); });
    return m_pBoardLink;
}

bool RoomBoardBridge::IsBoardAnnotate() const
{
    return CKoBoardHelper::GetInstance().GetIsAnnotate();
}

bool RoomBoardBridge::IsWhiteboardRunning() const
{
    return m_pBoardLink != nullptr && m_pBoardLink->IsRunning();
}

// Gathers the share, role and account state into start values, stops a host that still runs and
// launches the program. If the launch fails, a toast tells the user, and the initiator of a whole
// board also gives up the share, which would otherwise stand without a board.
void RoomBoardBridge::StartupWhiteBoard(bool annotate)
{
    WhiteboardHostLink* link = EnsureBoardLink();
    {
        // Handles noted for an earlier host mean nothing to the new one. The lock ends with this
        // block; the mutex is not recursive, and AddUnshareWhiteboardWnd takes it too.
        std::lock_guard<std::mutex> lock(m_mtxUnshareWhiteboardWnds);
        m_vecUnshareWhiteboardWnds.clear();
    }
    CGlobal& global = CGlobal::Instance();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    ShareManager& share = ShareManager::GetInstance();

    CKoBoardHelper& board = CKoBoardHelper::GetInstance();
    if (board.WhiteboardSaveFolder().isEmpty())
        board.SetWhiteboardSaveFolder(
            WhiteboardSaveFolder(global.GetStoreDirectory(), m_neighbours.meetingId(), QDateTime::currentDateTime()));
    const QString saveFolder = board.WhiteboardSaveFolder();
    link->SetSnapshotFolder(saveFolder);

    WhiteboardFlagInputs in;
    in.ownShareActive = !share.IsShareStatus(ShareManager::NoShare);
    in.prepareShareStatus = int(share.GetPrepareShareStatus());
    in.otherShareBoard = global.IsOtherShareBoard();
    in.editControl = signal.GetCurrentEditControl();
    in.boardEdit = signal.GetEnBoardEdit() != 0;
    in.role = signal.GetSelfRole();

    WhiteboardStartValues v;
    v.saveFolder = saveFolder;
    v.tvBuild = global.IsTVVersion();
    v.roomWindow = uint64_t(reinterpret_cast<uintptr_t>(link->RoomWindow()));
    // An annotation starts without a room code. It gets the comment room code later, in the
    // continue signal that StartupWhiteBoardExeStep2 sends.
    v.roomCode = annotate ? std::string() : signal.GetBoardRoomCode();
    v.serviceId = signal.GetBoardServiceID();
    v.flags = ComputeWhiteboardFlags(in);
    v.isSharable = in.boardEdit;
    v.nickname = signal.GetNickName();
    v.annotate = annotate;
    v.secondScreen = share.GetShareDisplayStatus() == ShareManager::DISPLAY_EXTENDED;
    v.userId = account.GetMeetingUserId();
    v.versionName = global.GetKoMeetingVerName();
    v.version = global.GetKoMeetingVerCode().toStdString();
    v.isPrivate = global.m_iNetType == 2;
    v.boardVersion = signal.GetBoardVersion();
    v.deviceId = account.DeviceId();
    v.customerId = account.GetCustomerId();
    v.appEnv = global.GetAppEnv();
    // Kept beyond the start because the cursor handling in OnReceiveWhiteBoardMessage and
    // StartupWhiteBoardExeStep2 depends on it.
    m_bWhiteboardInitiator = v.flags.isInitiator;
    qInfo() << "[APP]Start whiteboard: isInitiator=" << v.flags.isInitiator
            << "isCommentable=" << v.flags.isCommentable << "isExitable=" << v.flags.isExitable
            << "isSharable=" << v.isSharable;

    const QString folder =
        m_setup.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_setup.programFolder;
    const QString program = folder + QLatin1Char('/') +
                            WhiteboardProgramName(annotate, v.boardVersion);
    const std::vector<std::string> args = BuildWhiteboardArguments(v);
    if (link->IsRunning()) {
        qInfo() << "[APP]whiteboard is running, kill it before start again.";
        // Only the host goes: the share this start is for stays on record.
        StopBoardHost();
    }
    // Value 6 is only the placeholder: the arguments can be logged whole.
    QStringList shown;
    for (const std::string& a : args)
        shown << QString::fromStdString(a);
    const WhiteboardHostLink::StartResult started = link->Start(program, args, signal.GetBoardServiceKey());
    qInfo() << "[APP]whiteboard program" << program << "started:"
            << (started == WhiteboardHostLink::StartResult::Started) << "arguments:" << shown;
    if (started == WhiteboardHostLink::StartResult::Started) {
        // Set once the host has started: the message handling reads this flag to tell an
        // annotation layer from a whole board.
        board.SetIsAnnotate(annotate);
        // Another's board on two displays: the room and the board each get one.
        if (!annotate && CGlobal::Instance().IsOtherShareBoard())
            ExtendScreenManager::GetInstance()->ShareSwitchPrimaryAndExtendScreen(3, 0, false);
        return;
    }
    Toast::showTipMeetingRoom(QStringLiteral("白板功能启动失败"), &m_room, nullptr, QString(), 3000, true);
    // A failed annotation leaves the screen share beneath it running, hence the check on annotate.
    if (v.flags.isInitiator && !annotate) {
        qWarning() << "[APP]whiteboard(initiator) startup fail, close share";
        m_room.share_slotCloseShare(false);
    }
}

void RoomBoardBridge::TerminateProcessShareBoard()
{
    qInfo() << "[APP]TerminateProcessShareBoard";
    // The board leaves the screen module also when no host runs.
    share_HideTORWhiteBoard();
    StopBoardHost();
}

// Ends the host process without touching the share record. The timer is stopped even when no host
// runs, so a pending second step cannot fire for a host that is gone.
void RoomBoardBridge::StopBoardHost()
{
    m_timerBoardStep2.stop();
    if (m_pBoardLink != nullptr && m_pBoardLink->IsRunning()) {
        qInfo() << "[APP]stop whiteboard";
        m_pBoardLink->Terminate();
        CKoBoardHelper::GetInstance().SetOpenComments(false);
    }
}

void RoomBoardBridge::share_HideTORWhiteBoard()
{
    qInfo() << "[APP]share_HideTORWhiteBoard";
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    // Type 4, as the own or the other side's share, marks a board. It is read before
    // HideWhiteboard so that hiding cannot influence the decision.
    const bool board = record->GetShareType() == 4 || record->GetOtherShareType() == 4;
    record->HideWhiteboard();
    if (board)
        QtVideoHelper::ShareWhiteBoard(std::string(), false, false);
}

// Cleans up after a host that ended by itself. For an annotation it stops after the window handles
// and the comment state, since the screen share below goes on; for a whole board the share is
// closed and the room reset as well.
void RoomBoardBridge::clearWhiteboardStatus()
{
    m_timerBoardStep2.stop();
    CKoBoardHelper& board = CKoBoardHelper::GetInstance();
    ClearBoardWnds();
    board.SetOpenComments(false);
    if (board.GetIsAnnotate())
        return;
    // The own board share ends with its host, at the server too.
    m_room.share_slotCloseShare(false);
    OnWhiteBoardSelfClosed(0, 0);
}

// The room's share state is reset before the signal, so its receivers already see the room without
// a share. The callers here pass 0 for both values; the host's real exit code is logged where
// sigHostEnded is handled.
void RoomBoardBridge::OnWhiteBoardSelfClosed(int exitCode, int exitStatus)
{
    qInfo() << "[APP]OnWhiteBoardSelfClosed, exitCode=" << exitCode << "exitStatus=" << exitStatus;
    m_room.ResetShareState();
    emit sigWhiteboardShareEnded();
}

// Keeps a window of the annotation layer out of the capture and remembers it for
// UnshareWhiteboardWnds. A zero handle is ignored; a handle reported twice is protected again but
// stored once. The lock covers the list and not the call into the engine.
void RoomBoardBridge::AddUnshareWhiteboardWnd(quint64 wnd)
{
    // Only an annotation layer lies over a captured screen.
    if (wnd == 0 || !CKoBoardHelper::GetInstance().GetIsAnnotate())
        return;
    qInfo() << "[APP]AddUnshareWhiteboardWnd" << wnd;
    CKoRTCHelper::GetInstance().SetWindowContentProtection(KoWindowHandle(wnd), true);
    std::lock_guard<std::mutex> lock(m_mtxUnshareWhiteboardWnds);
    if (std::find(m_vecUnshareWhiteboardWnds.begin(), m_vecUnshareWhiteboardWnds.end(), wnd) == m_vecUnshareWhiteboardWnds.end())
        m_vecUnshareWhiteboardWnds.push_back(wnd);
}

// Returns a copy made under the lock, so the caller can walk through it while windows are added or
// removed.
std::vector<quint64> RoomBoardBridge::UnshareWhiteboardWndList() const
{
    std::lock_guard<std::mutex> lock(m_mtxUnshareWhiteboardWnds);
    return m_vecUnshareWhiteboardWnds;
}

// Applies the capture protection again to the remembered windows and drops those that no longer
// exist. The loop runs over a copy, so erasing from the member list does not disturb it, and the
// mutex is free during the window and engine calls.
void RoomBoardBridge::UnshareWhiteboardWnds()
{
    std::vector<quint64> windows;
    {
        std::lock_guard<std::mutex> lock(m_mtxUnshareWhiteboardWnds);
        windows = m_vecUnshareWhiteboardWnds;
    }
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    for (quint64 wnd : windows) {
        // Bus windows carry their owner's pid in the high 32 bits and are
        // looked up; the host's X11 windows live as long as the host.
        const bool busWindow = (wnd >> 32) != 0;
        // For example, 0x000004D200000007 shifted right by 32 gives 0x4D2, pid 1234, so IsWindow
        // decides. 0x02A00007 gives 0 and counts as existing while the host runs.
        const bool exists =
            busWindow ? IsWindow(reinterpret_cast<HWND>(uintptr_t(wnd))) != FALSE : IsWhiteboardRunning();
        if (exists) {
            rtc.SetWindowContentProtection(KoWindowHandle(wnd), true);
            qInfo() << "[APP]window kept out of the capture again:" << wnd;
            continue;
        }
        qInfo() << "[APP]window" << wnd << "does not exist any more";
        std::lock_guard<std::mutex> lock(m_mtxUnshareWhiteboardWnds);
        m_vecUnshareWhiteboardWnds.erase(std::remove(m_vecUnshareWhiteboardWnds.begin(), m_vecUnshareWhiteboardWnds.end(), wnd),
                               m_vecUnshareWhiteboardWnds.end());
    }
}

// Dispatches on the low 32 bits of the code. What lParam holds depends on the message: a window
// handle, a packed position or an on/off value. The result is 0 for known and unknown codes alike.
qint64 RoomBoardBridge::OnReceiveWhiteBoardMessage(quint64 code, qint64 lParam)
{
    CKoBoardHelper& board = CKoBoardHelper::GetInstance();
    const HWND wnd = reinterpret_cast<HWND>(uintptr_t(lParam));
    switch (uint32_t(code)) {
    case room::WB2MT_COMM_WND:
        qInfo() << "[APP]Whiteboard communication window handle is" << quint64(lParam);
        board.SetHostLink(m_pBoardLink, this);
        AddUnshareWhiteboardWnd(quint64(lParam));
        board.ApplyShowNickName();
        // An annotation needs the second step, delayed by settleDelayMs after the host reports its
        // window. A repeated report restarts the single-shot timer instead of queueing another
        // step.
        if (board.GetIsAnnotate())
            m_timerBoardStep2.start(m_setup.settleDelayMs);
        break;
    case room::WB2MT_BOARD_CLOSED: {
        // The board was left in the host: an own board share ends for
        // everyone, a watched one here. An annotation layer over the own
        // screen share ends alone; the screen share goes on.
        const bool wholeBoard = !board.GetIsAnnotate();
        // wholeBoard was read before the teardown starts, so this test and the one after it agree
        // even if the annotation state changes in between.
        if (wholeBoard)
            m_room.share_slotCloseShare(true);
        if (CGlobal::Instance().IsOtherShare())
            m_room.ResetShareState();
        TerminateProcessShareBoard();
        ClearBoardWnds();
        if (wholeBoard)
            OnWhiteBoardSelfClosed(0, 0);
        break;
    }
    case room::WB2MT_SHOW_FLOAT:
        emit sigShowAnnotationAuth();
        break;
    case room::WB2MT_MOVE_FLOAT: {
        int x = 0;
        int y = 0;
        room::UnpackMoveFloat(lParam, x, y);
        // The board's own window, once the server shows it, tells where it
        // really lies: its left and bottom.
        BoardWindowFront::LeftBottom(m_setup.windowCalls, x, y);
        const int frame = m_neighbours.shareFrameHeight();
        // The position is only logged here. With y = 1000, a screen scale of 1.5 and a frame
        // height of 60, the second number is 1500 - 60 = 1440.
        qInfo() << "[APP]whiteboard window at" << x << int(y * QGlobalFunc::GetScreenScale()) - frame;
        // Arms KeepWhiteboardInFront, which does nothing while this flag is false.
        m_bWhiteboardFront = true;
        break;
    }
    case room::WB2MT_UNSHARE_WND:
        AddUnshareWhiteboardWnd(quint64(lParam));
        break;
    case room::WB2MT_CANVAS_WND:
        // A zero is recorded here too, while m_hwndCanvas, the handle ShowCanvasWnd works on,
        // changes only for a real window.
        m_hBoardCanvasWnd = quint64(lParam);
        if (lParam != 0) {
            AddUnshareWhiteboardWnd(quint64(lParam));
            m_hwndCanvas = wnd;
        }
        break;
    case room::WB2MT_MENUBAR_WND:
        if (lParam != 0) {
            AddUnshareWhiteboardWnd(quint64(lParam));
            m_hwndMenuBar = wnd;
        }
        break;
    case room::WB2MT_TRAYBTN_WND:
        if (lParam != 0) {
            AddUnshareWhiteboardWnd(quint64(lParam));
            m_hwndTrayBtn = wnd;
        }
        break;
    case room::WB2MT_CAPTURE_CURSOR:
        // The cursor setting belongs to the capture of the own screen, so a whole board, or an
        // annotation started by someone who is not the initiator, leaves it alone.
        if (board.GetIsAnnotate() && m_bWhiteboardInitiator) {
            CKoRTCHelper::GetInstance().SetCaptureCursor(lParam != 0);
            qInfo() << "[APP]SetCaptureCursor:" << (lParam != 0 ? "true" : "false");
        }
        break;
    default:
        break;
    }
    return 0;
}

// Second half of an annotation's start, run by the timer. It sends the host the comment room code
// and the rectangle to cover, then brings cursor capture, toolbar position and comment state in
// line with who is sharing.
bool RoomBoardBridge::StartupWhiteBoardExeStep2()
{
    qInfo() << "[APP]StartupWhiteBoardExeStep2 enter";
    const std::string code = CKoSignalHelper::GetInstance().GetCommentRoomCode();
    const HWND host = m_pBoardLink != nullptr ? m_pBoardLink->HostWindow() : nullptr;
    // Both the receiving window and the code are needed for the continue signal. If either is
    // missing the step ends here, before cursor or comment state is touched.
    if (host == nullptr || code.empty()) {
        qWarning() << "[APP]StartupWhiteBoardExeStep2 failed: BoardRoomCode=" << QString::fromStdString(code)
                   << ", m_hWnd_WHITEOBOARD=" << quint64(reinterpret_cast<uintptr_t>(host));
        return true;
    }
    // The screen module reports Qt's logical pixels, the host's unit too.
    // A hidden extended-screen window answers an empty place, which would
    // shape the layer to nothing while it is being drawn on.
    const KORect r = RoomAnnotation::ShareWidgetRect();
    // The rectangle is passed on unscaled: a fully shared 1920x1080 display at scale 1.5 is
    // 1280x720 in these units. Multiplying by the scale here would make the layer too large.
    const room::ShareRect rect{r.left, r.top, r.right, r.bottom};
    qInfo().noquote() << QStringLiteral("send WM_COPYDATA to WhiteBoard: roomcode=%1, shareRect=(%2, %3, %4, %5)")
                             .arg(QString::fromStdString(code))
                             .arg(rect.left)
                             .arg(rect.top)
                             .arg(rect.right)
                             .arg(rect.bottom);
    // A failed send is logged and the remaining setup still runs.
    if (!m_pBoardLink->SendRecord(room::CPDATA_CONTINUE_SIGNAL, room::EncodeContinueSignal(code, rect)))
        qWarning() << "[APP]the continue signal did not reach the whiteboard host";
    if (CKoBoardHelper::GetInstance().GetIsAnnotate() && m_bWhiteboardInitiator) {
        // Capture of the cursor starts switched off; the host can change it later with
        // WB2MT_CAPTURE_CURSOR.
        CKoRTCHelper::GetInstance().SetCaptureCursor(false);
        qInfo() << "[APP]SetCaptureCursor: false";
    }
    CKoBoardHelper& board = CKoBoardHelper::GetInstance();
    if (ShareManager::GetInstance().IsOtherShare()) {
        m_neighbours.keepNotePos();
        // Comments are enabled only when they are both open and permitted; either one alone gives
        // false.
        board.UpdateKoBoard(board.GetOpenComments() && board.GetCommentEnable());
        if (ShareManager::GetInstance().IsShareScreenInSmallWnd())
            board.ShowKoBoard(board.GetWhiteboardWnd(), false);
    } else {
        // A position set before this host was ready is sent now. Zero means that none has been
        // set.
        if (m_nBoardToolBarBottom > 0)
            KoBoard_MoveToolBar(m_nBoardToolBarBottom);
        if (board.GetOpenComments() && QGlobalData::Instance()->IsMySelfShare()) {
            qInfo() << "[APP]User click btn to open comments.";
        } else {
            const bool enable = board.GetOpenComments() && board.GetCommentEnable();
            // The update is sent twice, after 500 and 1000 ms, both times with the value computed
            // now; a change of the comment state in between is not picked up. Using the bridge as
            // context drops the calls if it is destroyed first.
            for (int delayMs : {500, 1000})
                QTimer::singleShot(delayMs, this, [enable] { CKoBoardHelper::GetInstance().UpdateKoBoard(enable); });
        }
    }
    qInfo() << "[APP]StartupWhiteBoardExeStep2 end";
    return true;
}

// Forgets the handles without closing the windows, which belong to the host process. ShowCanvasWnd
// then does nothing until a new canvas is reported.
void RoomBoardBridge::ClearBoardWnds()
{
    m_hwndMenuBar = nullptr;
    m_hwndTrayBtn = nullptr;
    m_hwndCanvas = nullptr;
}

void RoomBoardBridge::ShowCanvasWnd(bool show)
{
    if (m_hwndCanvas != nullptr)
        ShowWindow(m_hwndCanvas, show ? SW_SHOW : SW_HIDE);
}

// Tells whether the present host window has already received this position. The window is compared
// as well as the number, because a restarted host has a new window and knows nothing of what its
// predecessor was told.
bool RoomBoardBridge::IsToolBarToldAt(int bottom) const
{
    return bottom == m_nBoardToolBarBottom && m_pBoardLink != nullptr &&
           m_boardToolBarToldTo == static_cast<const void*>(m_pBoardLink->HostWindow());
}

// The position is stored even if it cannot be delivered, so StartupWhiteBoardExeStep2 can send it
// later. The receiver is cleared first and set only after a successful Post; otherwise
// IsToolBarToldAt could report an undelivered position as known.
void RoomBoardBridge::KoBoard_MoveToolBar(int bottom)
{
    m_nBoardToolBarBottom = bottom;
    m_boardToolBarToldTo = nullptr;
    if (m_pBoardLink != nullptr && CKoSignalHelper::GetInstance().IsBoadSDKTor() &&
        m_pBoardLink->Post(room::WP_REQ_MOVE_TOOLBAR, bottom))
        m_boardToolBarToldTo = m_pBoardLink->HostWindow();
}

// Without a host window there is nobody to bring forward, and the call passes silently; the
// warning is for a host that exists but does not answer.
void RoomBoardBridge::OnWhiteboardQueryOpen()
{
    if (m_pBoardLink != nullptr && m_pBoardLink->HostWindow() != nullptr && !m_pBoardLink->SendForeground())
        qWarning() << "[APP]the whiteboard host did not answer the foreground request in time";
}

void RoomBoardBridge::OnWhiteboardToast(const QString& text)
{
    Toast::showTipScreenCenter(text, true, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

void RoomBoardBridge::KeepWhiteboardInFront()
{
    // The result decides whether the next call tries again. Once it is false, the calls do nothing
    // until another WB2MT_MOVE_FLOAT arrives.
    if (m_bWhiteboardFront)
        m_bWhiteboardFront = BoardWindowFront::KeepInFront(m_setup.windowCalls);
}

// ---- the board's display snapshots ------------------------------------------

namespace {

// The engine answers here; the room tells the board.
class SnapshotAnswer final : public KoCloudRTCDisplaySnapshotCallback {
public:
    explicit SnapshotAnswer(RoomBoardBridge* room) : m_room(room) {}
    void OnSnapshotResult(bool success, const char* file) override
    {
        // Copies the name into a QString, because the lambda below may run after the engine's
        // buffer is gone. A null pointer becomes an empty path.
        const QString path = QString::fromUtf8(file ? file : "");
        // With AutoConnection the lambda is queued when the engine answers on a thread other than
        // the bridge's, so OnSnapshotResult runs on the bridge's own thread. On the same thread it
        // runs at once.
        QMetaObject::invokeMethod(m_room, [room = m_room, success, path] { room->OnSnapshotResult(success, path); },
                                  Qt::AutoConnection);
    }

private:
    QPointer<RoomBoardBridge> m_room;
};

} // namespace

void RoomBoardBridge::InitDisplaySnapshot()
{
    m_pDisplaySnapshot = CreateKoCloudRTCDisplaySnapshot();
    if (!m_pDisplaySnapshot)
        qWarning() << "[APP]CreateKoCloudRTCDisplaySnapshot failed";
    // The engine is given a bare pointer to this object, so the member has to keep it alive for as
    // long as an answer can come. It is created even if the snapshot object is missing;
    // OnSnapshotRequest checks for that.
    m_pSnapshotAnswer = std::make_shared<SnapshotAnswer>(this);
}

void RoomBoardBridge::ReleaseDisplaySnapshot()
{
    if (m_pDisplaySnapshot)
        ReleaseKoCloudRTCDisplaySnapshot(m_pDisplaySnapshot);
    // Clearing the pointer makes a later request end at its first check and a second release do
    // nothing.
    m_pDisplaySnapshot = nullptr;
}

void RoomBoardBridge::OnSnapshotResult(bool success, const QString& file)
{
    qInfo().noquote() << QStringLiteral("OnSnapshotResult: file=[%1], success=%2").arg(file).arg(success);
    if (HWND board = CKoBoardHelper::GetInstance().GetWhiteboardWnd())
        PostMessageW(board, slatehost::room::kMsgMt2Wb, slatehost::room::WP_REQ_SNAPSHOT_RESULT, success ? 1 : 0);
}

// Takes a picture of the part of a display that the room window covers, leaving out the listed
// windows. It picks the display by the room's centre, converts both rectangles to physical pixels
// and passes the region relative to that display. The outcome arrives later through the callback.
void RoomBoardBridge::OnSnapshotRequest(int option, const QString& path, const std::vector<uint64_t>& windows)
{
    if (!m_pDisplaySnapshot) {
        qWarning() << "[APP]whiteboard snapshot into" << path << "dropped: no display snapshot object";
        return;
    }
    // The snapshot object is reused, so exclusions from the previous request are removed first.
    m_pDisplaySnapshot->ClearExcludedWindows();
    for (uint64_t window : windows)
        m_pDisplaySnapshot->AddExcludedWindow(window);
    // The display that holds the room's centre, with its scale.
    const QRect room = m_room.frameGeometry();
    DualScreenSource* displays = DualScreenSource::Current();
    const QList<QRect> rects = displays->GetScreenQRects();
    // value(0) yields an empty rectangle for an empty list, where indexing would be invalid.
    const QRect primary = rects.value(0);
    const QRect second = displays->GetSecondScreenRect();
    int index = 0;
    QRect display = primary;
    // The primary display wins if it holds the centre. If neither display does, for instance with
    // the window dragged mostly off screen, index 0 stays.
    if (!primary.contains(room.center()) && second.contains(room.center())) {
        index = 1;
        display = second;
    }
    const QScreen* screen = QGuiApplication::screenAt(display.center());
    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists. A failure is logged and the snapshot is
    // still attempted.
    if (!QDir().mkpath(folder))
        qWarning().noquote() << QStringLiteral("Create Path[%1] fail with %2").arg(folder).arg(errno);
    const auto scaled = [scale](const QRect& r) {
        return QRect(int(r.x() * scale), int(r.y() * scale), int(r.width() * scale), int(r.height() * scale));
    };
    const QRect physical = scaled(display);
    const QRect region = physical.intersected(scaled(room));
    // Example at scale 1.5: display (1920, 0, 1280x720) becomes (2880, 0, 1920x1080) and room
    // (2020, 100, 800x600) becomes (3030, 150, 1200x900). The region is then (150, 150, 1200x900).
    // Any part of the room beyond the display was cut off by the intersection.
    m_pDisplaySnapshot->SetRegion(region.x() - physical.x(), region.y() - physical.y(), region.width(),
                                  region.height());
    m_pDisplaySnapshot->SetOption(option);
    m_pDisplaySnapshot->SetCallback(m_pSnapshotAnswer.get());
    m_pDisplaySnapshot->Snapshot(index, path.toUtf8().constData());
}

// Runs show once after ms milliseconds. At most one show is pending: a new call cancels the one
// before it, whose function is then never run.
void RoomBoardBridge::DelayShow(int ms, std::function<void()> show)
{
    CancelDelayedShow();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    m_delayedShow = timer;
    connect(timer, &QTimer::timeout, this, [this, timer, show = std::move(show)] {
        // The timer is still emitting, so it is deleted later rather than at once. The member is
        // cleared before show() so that show() may itself call DelayShow without cancelling this
        // finished timer.
        timer->deleteLater();
        m_delayedShow = nullptr;
        show();
    });
    timer->start(ms);
}

void RoomBoardBridge::CancelDelayedShow()
{
    if (!m_delayedShow)
        return;
    // deleteLater waits for the event loop, so without the stop the timer could still fire before
    // it is deleted.
    m_delayedShow->stop();
    m_delayedShow->deleteLater();
    m_delayedShow = nullptr;
}

void RoomBoardBridge::OnShowForJoin(const QString& userId, const QString& name)
{
    qInfo() << "sigWBShowForJoinMeeting qstrShareUserID:" << userId << ", qstrShareUserName:" << name;
    m_room.share_ShowTORWhiteBoard(userId, name, false, false);
}

void RoomBoardBridge::OnInitFailedRetry(bool annotate, bool retry)
{
    QGlobalData* hub = QGlobalData::Instance();
    // Hiding the board clears the annotation click; a retry wants it back.
    hub->m_bClickAnnonate1 = hub->m_bClickAnnonate;
    MeetingRoomDialog* room = &m_room;
    // The work runs 15 ms later from the event loop, after the caller has returned. Without a
    // retry the board is hidden and the room leaves the meeting.
    QTimer::singleShot(15, room, [this, room, annotate, retry] {
        share_HideTORWhiteBoard();
        if (!retry) {
            room->on_ExitMeeting(EXIT_CODE_LEAVE);
            return;
        }
        QGlobalData* hub = QGlobalData::Instance();
        // The sharer is looked up now, not when the failure was reported, so a change of sharer in
        // the meantime counts. If no participant is found for the id, the board stays hidden.
        const std::string userId =
            CKoAccountHelper::GetInstance().GetMeetingUserId(CKoSignalHelper::GetInstance().GetCurrentShareSource());
        CVideoCtrl* sharer = hub->GetVideoCtrlByUserID(userId);
        hub->m_bClickAnnonate = hub->m_bClickAnnonate1;
        qInfo() << "m_bClickAnnonate1:" << hub->m_bClickAnnonate1;
        if (sharer)
            room->share_ShowTORWhiteBoard(QString::fromStdString(userId), sharer->GetName(),
                                          sharer == hub->GetMyVideoCtrl(), annotate);
    });
}

void RoomBoardBridge::AskToEndShare(QWidget* over)
{
    MeetingRoomDialog* room = &m_room;
    DlgTORMsgBox::ShowSingleMsgBoxOn(
        QCoreApplication::translate("MeetingRoomDialog", "提示"),
        QCoreApplication::translate("MeetingRoomDialog", "是否要结束白板共享?"),
        [room](int answer, void*) {
            // Answer 1 confirms; any other answer leaves the share as it is.
            if (answer != 1)
                return;
            // The close is postponed by 10 ms so that it runs after the box's callback has
            // returned. The room as context drops the call if the room is destroyed first.
            QTimer::singleShot(10, room, [room] { room->share_slotCloseShare(true); });
        },
        over, true, QCoreApplication::translate("MeetingRoomDialog", "确定"),
        QCoreApplication::translate("MeetingRoomDialog", "取消"));
}

// wParam is read as a pointer to stMsgContent, so the payload must keep that content valid during
// the call. The room handles the broadcast first; then the own-share flag is cleared and the
// watermark stopped.
void RoomBoardBridge::OnShareEnded(const KoMsgPayload& payload)
{
    m_room.share_CloseShareBoardBroadcast(reinterpret_cast<const stMsgContent*>(payload.wParam()), payload.lParam());
    QGlobalData::Instance()->SetMySelfShare(false);
    m_neighbours.stopWatermark();
}
