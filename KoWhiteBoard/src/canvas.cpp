/*
 * Puts the shared board on screen: one widget for the process, with an engine hub inside it that
 * lives only between StartWhiteBoard and StopWhiteBoard. Building the widget sizes it from the
 * start parameters; starting corrects that rectangle, creates the hub, hands over settings and
 * presenter, and lets the engine draw. Most tool, scroll, text and media calls go through Forward
 * to the hub. The rectangle, page and scale are cached here, so their getters answer without the
 * engine, while window handles and settings are shared through Globals. After a start, a timer
 * waits for the board's data and then triggers one redraw.
 */
#include "canvas.h"
#include "boardbuild.h"
#include "conferencefill.h"

#include "globals.h"
#include "logindelegate.h"
#include "startparams.h"

#include <KoWhiteBoard/kowhiteboard.h>
#include <Slatehost/roomprotocol.h>

#include <Common/log.h>
#include <Common/path.h>
#include <platform/msgbus.h>
#include <platform/text.h>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaMethod>
#include <QPixmap>
#include <QScreen>

namespace {
// The step through uintptr_t brings the 64-bit id to pointer width first, so the cast to a handle
// is well formed in 32-bit builds too.
HWND AsHwnd(uint64_t id)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}

// The engine answers with its own handle of the board widget; the meeting
// room and this library speak native window ids.
uint64_t NativeIdOfEngineWindow(HWND board)
{
    // The handle is really a QWidget pointer in disguise. It is only compared with the live
    // widgets and never followed itself, so a stale value finds no match and gives 0 instead of a
    // crash.
    if (!board)
        return 0;
    for (QWidget* w : QApplication::allWidgets())
        if (reinterpret_cast<HWND>(w) == board)
            return static_cast<uint64_t>(w->winId());
    return 0;
}
} // namespace

// The first call builds the widget, and the constructor reads the start parameters. The
// QApplication and the parameters in Globals must therefore be in place before anyone asks for the
// instance; parameters set later do not move it.
Slatehost* Slatehost::instance()
{
    static Slatehost* canvas = new Slatehost(); // lives until the process ends
    return canvas;
}

Slatehost::Slatehost() : QSvgWidget(nullptr)
{
    Util::Log::Info(L"Slatehost::Slatehost", L"enter");
    initUI();
    setWindowIcon(QIcon(QStringLiteral(":/assets/taskbar.png")));
    // Only connected here. The timer starts running at the end of StartWhiteBoard, when there is a
    // hub to poll.
    connect(&m_refreshTimer, &QTimer::timeout, this, &Slatehost::slRefreshCanvas);
    Util::Log::Info(L"Slatehost::Slatehost", L"end");
}

Slatehost::~Slatehost()
{
    delete m_pMeetingHub;
}

// Chooses the first geometry from the start parameters and tells the meeting room where the
// board's lower left corner is. It runs once, from the constructor, before any hub exists.
void Slatehost::initUI()
{
    Util::Log::Info(L"Slatehost::initUI", L"enter");
    setWindowTitle(QStringLiteral("共享%1").arg(Globals::GetBoardTypeName()));
    const KoBoardStartParm& p = Globals::GetStartParam();
    QScreen* s = Globals::GetScreenByNo(p.screenNo);
    Util::Log::Info(L"Slatehost::initUI", L"screenNo=%d", p.screenNo);
    // An unknown screen number leaves both rectangles null. The board then has no usable size yet,
    // and CorrectedRect supplies one when the board starts.
    const QRect available = s ? s->availableGeometry() : QRect();
    const QRect full = s ? s->geometry() : QRect();
    // The smaller of the two ratios wins, so a layout made for 1920 x 1080 fits both ways: 3840 x
    // 1080 available gives min(2.0, 1.0) = 1.0. An empty rectangle is left out because it would
    // scale everything to zero.
    if (p.isTV != 0 && !available.isEmpty())
        Ratio::setRatio(std::min(available.width() / 1920.0f, available.height() / 1080.0f));
    QRect r;
    if (p.isAnnotate != 0 && IsWindow(kowb::UnderlayWindow(p))) {
        // A window of another program cannot be measured here: the screen stands in.
        r = full;
    } else if (p.isAnnotate != 0 || p.isTV != 0) {
        r = full;
    } else {
        // A plain board keeps to the available area, which leaves the taskbar uncovered;
        // annotation and TV take the whole screen.
        r = available;
    }
    setWindowFlags(Qt::FramelessWindowHint);
    // Without this Qt would not paint the palette's Window colour set below as the widget's
    // background.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(QStringLiteral("#F2F2F2")));
    setPalette(pal);
    // Goes through the setter, not setGeometry, so that m_rcWhiteboard is filled for
    // StartWhiteBoard to correct and reuse.
    SetWhiteboardRect(r);
    if (kowb::RoomWindow(p))
        PostMessageW(kowb::RoomWindow(p), slatehost::room::kMsgWb2Mt, slatehost::room::WB2MT_MOVE_FLOAT,
                     static_cast<LPARAM>(slatehost::room::PackMoveFloat(r.left(), r.bottom())));
    Util::Log::Info(L"Slatehost::initUI", L"end");
}

// Turns a stored rectangle into one that can be shown. An invalid or empty one is replaced by the
// fallback, and the result then passes the same position and size checks, so a bad fallback is
// corrected as well. The limits themselves are accepted: 10000 for a position, 100 and 5000 for a
// size.
QRect Slatehost::CorrectedRect(const QRect& stored, const QRect& fallback)
{
    QRect r = stored;
    if (!stored.isValid() || stored.isEmpty() || stored.isNull()) {
        Util::Log::Info(L"Slatehost::StartWhiteBoard", L"m_rcWhiteboard is not valid, will give a default geometry.");
        r = fallback;
    }
    // setLeft moves only the left edge, so the width changes with it; that is why the size checks
    // come after the position checks. With left 20000 and width 800 the right edge is 20799,
    // setLeft(0) makes the width 20800, and the check below replaces it with the primary screen's
    // width. The top and the height work the same way.
    if (r.left() > 10000 || r.left() < -10000) {
        r.setLeft(0);
        Util::Log::Info(L"Slatehost::StartWhiteBoard", L"the left of rcClient is abnormal, set to 0");
    }
    if (r.top() > 10000 || r.top() < -10000) {
        r.setTop(0);
        Util::Log::Info(L"Slatehost::StartWhiteBoard", L"the top of rcClient is abnormal, set to 0");
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    if (r.width() < 100 || r.width() > 5000) {
        // Never below 960, even when the primary screen is narrower or there is none. setWidth
        // keeps the left edge and moves the right one.
        const int w = std::max(primary ? primary->geometry().width() : 960, 960);
        r.setWidth(w);
        Util::Log::Info(L"Slatehost::StartWhiteBoard", L"the width of rcClient is abnormal, set to %d", w);
    }
    if (r.height() < 100 || r.height() > 5000) {
        const int h = std::max(primary ? primary->geometry().height() : 540, 540);
        r.setHeight(h);
        Util::Log::Info(L"Slatehost::StartWhiteBoard", L"the height of rcClient is abnormal, set to %d", h);
    }
    return r;
}

// Starts the board for a room, operator and board, replacing a running one if any of the three
// differs. The order matters: geometry, settings and presenter have to reach the engine before
// Start, and the canvas window is known only after it. boardId and pageNo are references but are
// only read here.
void Slatehost::StartWhiteBoard(const wchar_t* roomCode, const wchar_t* operatorId, int& boardId, int& pageNo,
                                bool& quality, CMeetingHandler* handler)
{
    Util::Log::Info(L"Slatehost::StartWhiteBoard", L"enter");
    const QString room = QString::fromWCharArray(roomCode ? roomCode : L"");
    const QString op = QString::fromWCharArray(operatorId ? operatorId : L"");
    if (m_pMeetingHub) {
        // The same board asked for again is only restored. The new page number, quality and
        // handler are not applied in that case; to change them, stop the board first.
        if (room == m_strRoomCode && op == m_strOperatorId && boardId == m_nBoardId) {
            m_pMeetingHub->Restore();
            return;
        }
        StopWhiteBoard();
    }
    m_strRoomCode = room;
    Util::Log::Info(L"Slatehost::StartWhiteBoard", L"Update room_code, m_strRoomCode=%s",
                    m_strRoomCode.toStdWString().c_str());
    m_strOperatorId = op;
    m_nBoardId = boardId;
    // winId() creates the native window if there is none yet, so the hub gets a real handle even
    // before the widget is shown.
    m_pMeetingHub = new CMeetingHub(AsHwnd(winId()), room.toStdWString(), handler);
    // Sent once the role has started (the hub keeps it until then).
    if (m_pageAsked)
        kowb::AskEnginePage(*m_pMeetingHub);

    // A reference, not a copy: SetWhiteboardRect below overwrites what w names, so both log lines
    // must come before it to show the old rectangle.
    const QRect& w = m_rcWhiteboard;
    Util::Log::Info(L"Slatehost::StartWhiteBoard", L"CurrentUID=%u, m_rcWhiteboard(%d, %d, %d, %d)",
                    Util::Path::GetCurrentUID(), w.left(), w.top(), w.right(), w.bottom());
    const QRect old = geometry();
    const QRect r = CorrectedRect(m_rcWhiteboard, old);
    Util::Log::Info(L"Slatehost::StartWhiteBoard",
                    L"setGeometry to rcClient(%d, %d, %d, %d), m_rcWhiteboard(%d, %d, %d, %d), old geometry(%d, %d, "
                    L"%d, %d)",
                    r.left(), r.top(), r.right(), r.bottom(), w.left(), w.top(), w.right(), w.bottom(), old.left(),
                    old.top(), old.right(), old.bottom());
    SetWhiteboardRect(r);
    // Only the engine's drawing rectangle may be swapped below; the widget itself keeps r.
    QRect e = r;
    if (kowb::ThisBoardBuild().engineRectFromDisplay) {
        const KoBoardStartParm& start = Globals::GetStartParam();
        QScreen* screen = Globals::GetScreenByNo(start.screenNo);
        e = kowb::OlderEngineRect(start.isAnnotate != 0, screen ? screen->geometry() : QRect(), rect());
    }
    m_pMeetingHub->SetWinRect(RECT{e.left(), e.top(), e.right(), e.bottom()}, 0, 0);

    // When the operator is the user of this machine, the numeric id is used as it is. Any other
    // operator is known here only as text, so the id is derived from that text with UserIdHash.
    const bool local = op == QString::fromWCharArray(Util::Path::GetCurrentUIDStr().GetString());
    const unsigned long long presenter =
        local ? Util::Path::GetCurrentUID() : kowb::UserIdHash(CString(op.toStdWString().c_str()));
    // Read, change one field, write back: a fresh record would wipe the settings the other windows
    // have stored. The same record is then handed on with the presenter.
    WbSettings s;
    Globals::GetSettings(&s);
    s.hWndCanvasHost = AsHwnd(winId());
    Globals::SetSettings(s);
    // The start page is the IM channel's; the older engine keeps the
    // settings record it is handed with the presenter.
    if (Util::Path::GetIsKoIMChannel())
        kowb::AddEngineStartPage(*m_pMeetingHub, wid_t{static_cast<uint64_t>(boardId), static_cast<uint32_t>(pageNo)},
                                 m_startPage.materialId, m_startPage.total, m_startPage.url, m_startPage.thumb,
                                 m_startPage.type, m_startPage.width, m_startPage.height, m_nBoardId, pageNo);
    kowb::SetEnginePresenter(*m_pMeetingHub, presenter, s);
    // The role handler reads its member roles from the model when it starts.
    kowb::conference::SetPresenter(presenter);
    HWND board = nullptr;
    m_pMeetingHub->Start(quality ? SQT_HIGH : SQT_NORMAL, board);
    // If Start yields no board window, or one that is not a live widget, this is 0. That 0 is what
    // Globals then holds, and RaiseCanvasTopmost does nothing.
    const uint64_t boardWnd = NativeIdOfEngineWindow(board);
    Globals::SetCanvasWnd(boardWnd);
    RaiseCanvasTopmost();
    Globals::UnShareWindow(boardWnd, L"CanvasWnd", slatehost::room::WB2MT_CANVAS_WND);
    m_pMeetingHub->SetOpType(WOT_PEN);
    m_pMeetingHub->AsyncGetScaleScrollMeta();
    // Repeats every 500 ms until slRefreshCanvas finds the data complete and stops it.
    m_refreshTimer.start(500);
}

// Stops the engine before deleting it and clears the room, operator and board, so the next
// StartWhiteBoard cannot take its restore shortcut. The rectangle, the start page and the pending
// page request are kept for that next start. The refresh timer may still be running; its slot
// returns at once while there is no hub. Calling this without a board does nothing.
void Slatehost::StopWhiteBoard()
{
    Util::Log::Info(L"Slatehost::StopWhiteBoard", L"enter");
    if (!m_pMeetingHub)
        return;
    m_pMeetingHub->Stop();
    delete m_pMeetingHub;
    m_pMeetingHub = nullptr;
    m_strRoomCode.clear();
    m_strOperatorId.clear();
    m_nBoardId = m_nPageNo = m_nPageWidth = m_nPageHeight = 0;
}

int Slatehost::IsStarted()
{
    Util::Log::Info(L"Slatehost::IsStarted", L"Started: %s", m_pMeetingHub ? L"yes" : L"no");
    return m_pMeetingHub ? 1 : 0;
}

// Only stores the values. StartWhiteBoard reads them, and only on the IM channel, so this has to
// be called before the start to have an effect.
void Slatehost::SetStartPageInfo(const uint64_t& materialId, const uint32_t& total, const wchar_t* url,
                                 const wchar_t* thumb, const MaterialFileType& type, const uint32_t& width,
                                 const uint32_t& height)
{
    m_startPage = StartPage{materialId, total, url, thumb, type, width, height};
}

// Adds the page to the engine and remembers it as the current one. A negative result is returned
// unchanged with the old page still recorded, so the same call can be tried again and will reach
// the engine.
long Slatehost::SetActivePage(int64_t boardId, long pageNo, const uint64_t& materialId, const uint32_t& total,
                              const wchar_t* url, const wchar_t* thumb, const MaterialFileType& type,
                              const uint32_t& width, const uint32_t& height)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter Slatehost::SetActivePage, pageNo: %ld", pageNo);
    if (!m_pMeetingHub)
        return kNoSession;
    // The page already shown is not added twice; new material, addresses or sizes for it are
    // ignored and the answer is 0.
    if (boardId == m_nBoardId && pageNo == m_nPageNo)
        return 0;
    const long rc = m_pMeetingHub->AddPage(wid_t{static_cast<uint64_t>(boardId), static_cast<uint32_t>(pageNo)},
                                           materialId, total, url, thumb, type, width, height);
    if (rc >= 0) {
        m_nBoardId = static_cast<int32_t>(boardId);
        m_nPageNo = static_cast<int32_t>(pageNo);
        m_nPageWidth = static_cast<int32_t>(width);
        m_nPageHeight = static_cast<int32_t>(height);
    }
    return rc;
}

long Slatehost::GetWhiteBoardId()
{
    Util::Log::Info(L"Slatehost::GetWhiteBoardId", L"enter");
    return m_nBoardId;
}
long Slatehost::GetWhiteBoardPageNo()
{
    Util::Log::Info(L"Slatehost::GetWhiteBoardPageNo", L"enter");
    return m_nPageNo;
}
int Slatehost::GetPageWidth()
{
    Util::Log::Info(L"Slatehost::GetPageWidth", L"enter");
    return m_nPageWidth;
}
int Slatehost::GetPageHeight()
{
    Util::Log::Info(L"Slatehost::GetPageHeight", L"enter");
    return m_nPageHeight;
}
const QString& Slatehost::GetRoomCode()
{
    Util::Log::Info(L"Slatehost::GetRoomCode", L"enter");
    return m_strRoomCode;
}
const QString& Slatehost::GetOperatorId()
{
    Util::Log::Info(L"Slatehost::GetOperatorId", L"enter");
    return m_strOperatorId;
}
float Slatehost::GetScaleValue()
{
    Util::Log::Info(L"Slatehost::GetScaleValue", L"enter");
    return m_fScaleValue;
}
float Slatehost::GetScaleUpper()
{
    Util::Log::Info(L"Slatehost::GetScaleUpper", L"enter");
    return m_fScaleUpper;
}
float Slatehost::GetScaleLower()
{
    Util::Log::Info(L"Slatehost::GetScaleLower", L"enter");
    return m_fScaleLower;
}

// The range setters from here to setVRangeInfo only record values and do not move the engine's
// view. The one-argument form stores the current value, the two-argument form its limits.
void Slatehost::setRangeInfo(float value)
{
    Util::Log::Debug(L"Slatehost::setRangeInfo", L"value=%f", value);
    m_fScaleValue = value;
}
void Slatehost::setRangeInfo(float lower, float upper)
{
    Util::Log::Debug(L"Slatehost::setRangeInfo", L"lower=%f, upper=%f", lower, upper);
    m_fScaleLower = lower;
    m_fScaleUpper = upper;
}
void Slatehost::setHRangeInfo(float value)
{
    Util::Log::Debug(L"Slatehost::setHRangeInfo", L"value=%f", value);
    m_fHScrollValue = value;
}
void Slatehost::setHRangeInfo(float lower, float upper)
{
    Util::Log::Debug(L"Slatehost::setHRangeInfo", L"lower=%f, upper=%f", lower, upper);
    m_fHScrollLower = lower;
    m_fHScrollUpper = upper;
}
void Slatehost::setVRangeInfo(float value)
{
    Util::Log::Debug(L"Slatehost::setVRangeInfo", L"value=%f", value);
    m_fVScrollValue = value;
}
void Slatehost::setVRangeInfo(float lower, float upper)
{
    Util::Log::Debug(L"Slatehost::setVRangeInfo", L"lower=%f, upper=%f", lower, upper);
    m_fVScrollLower = lower;
    m_fVScrollUpper = upper;
}

// Compares with the stored rectangle, not with the widget's geometry(). If something else has
// moved the widget, passing the stored rectangle again does not move it back.
void Slatehost::SetWhiteboardRect(const QRect& rect)
{
    if (rect.left() == m_rcWhiteboard.left() && rect.top() == m_rcWhiteboard.top() &&
        rect.right() == m_rcWhiteboard.right() && rect.bottom() == m_rcWhiteboard.bottom())
        return;
    // Stored before setGeometry, because that can run resizeEvent at once, and whoever handles the
    // resize should find the new rectangle.
    m_rcWhiteboard = rect;
    setGeometry(rect);
    Util::Log::Info(L"Slatehost::SetWhiteboardRect", L"update m_rcWhiteboard, shareRect=(%d, %d, %d, %d)", rect.left(),
                    rect.top(), rect.right(), rect.bottom());
}

// Judges by the text after the last dot, in any letter case: "Plan.v2.PPTX" gives "pptx" and so
// MFT_PRESENTATION. No dot, nothing after the dot, a null name or an unlisted extension such as
// "png" gives MFT_NONE.
int Slatehost::GetMaterialFileType(const wchar_t* file)
{
    const std::wstring name = file ? file : L"";
    Util::Log::Info(L"Slatehost::GetMaterialFileType", L"file=%s", name.c_str());
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot + 1 >= name.size())
        return MFT_NONE;
    const std::wstring ext = platform::ToLowerText(name.substr(dot + 1));
    if (ext == L"doc" || ext == L"docx")
        return MFT_WORD;
    if (ext == L"ppt" || ext == L"pptx")
        return MFT_PRESENTATION;
    if (ext == L"pdf")
        return MFT_PDF;
    if (ext == L"images")
        return MFT_IMAGES;
    return MFT_NONE;
}

// Tells whether anyone listens to exit(), the signal closeEvent raises instead of closing.
// isSignalConnected is protected in QObject, so outside code needs this method to ask.
bool Slatehost::isExitConnect()
{
    return isSignalConnected(QMetaMethod::fromSignal(&Slatehost::exit));
}

// Runs the call on the hub, or answers kNoSession when there is none. A null name skips the log
// line, for callers that have already logged their own with the value in it. The call finishes
// before Forward returns, which is why the lambdas below may capture their arguments by reference.
template <typename F>
long Slatehost::Forward(const wchar_t* name, F call)
{
    if (name)
        Util::Log::Info(L"KoWhiteBoard", L"Enter Slatehost::%s", name);
    return m_pMeetingHub ? call(*m_pMeetingHub) : kNoSession;
}

long Slatehost::SetOpType(const WhiteBoardOpType& type)
{
    return Forward(L"SetOpType", [&](CMeetingHub& h) { return h.SetOpType(type); });
}
long Slatehost::SetLineColor(const unsigned long& color)
{
    Util::Log::Info(L"Slatehost::SetLineColor", L"color=%08x", static_cast<unsigned>(color));
    return Forward(nullptr, [&](CMeetingHub& h) { return h.SetLineColor(color); });
}
long Slatehost::SetLineWidth(const unsigned short& width)
{
    Util::Log::Info(L"Slatehost::SetLineWidth", L"width=%u", static_cast<unsigned>(width));
    return Forward(nullptr, [&](CMeetingHub& h) { return h.SetLineWidth(width); });
}
long Slatehost::SetMarkerColor(const unsigned long& color)
{
    Util::Log::Info(L"Slatehost::SetMarkerColor", L"color=%08x", static_cast<unsigned>(color));
    return Forward(nullptr, [&](CMeetingHub& h) { return h.SetMarkerColor(color); });
}
long Slatehost::SetMarkerWidth(const unsigned short& width)
{
    return Forward(L"SetMarkerWidth", [&](CMeetingHub& h) { return h.SetMarkerWidth(width); });
}
long Slatehost::SetEraserColor(const unsigned long& color)
{
    Util::Log::Info(L"Slatehost::SetEraserColor", L"color=%08x", static_cast<unsigned>(color));
    return Forward(nullptr, [&](CMeetingHub& h) { return h.SetEraserColor(color); });
}
long Slatehost::SetDiagramWidth(const unsigned short& width)
{
    Util::Log::Info(L"Slatehost::SetDiagramWidth", L"width=%u", static_cast<unsigned>(width));
    return Forward(nullptr, [&](CMeetingHub& h) { return h.SetDiagramWidth(width); });
}
long Slatehost::SetTextSize(const unsigned short& size)
{
    return Forward(L"SetTextSize", [&](CMeetingHub& h) { return h.SetTextSize(size); });
}
long Slatehost::SetTextColor(const unsigned long& color)
{
    Util::Log::Info(L"Slatehost::SetTextColor", L"color=%08x", static_cast<unsigned>(color));
    return Forward(nullptr, [&](CMeetingHub& h) { return h.SetTextColor(color); });
}
long Slatehost::SetCursorAttr(const wchar_t* path, const int& x, const int& y)
{
    return Forward(L"SetCursorAttr", [&](CMeetingHub& h) { return h.SetCursorAttr(path, x, y); });
}
long Slatehost::ClearContent(int clearType)
{
    Util::Log::Info(L"Slatehost::ClearContent", L"enter");
    if (!m_pMeetingHub)
        Util::Log::Info(L"Slatehost::ClearContent", L"MeetingStub is null, ignore clear");
    return Forward(nullptr, [&](CMeetingHub& h) { return kowb::ClearEngine(h, clearType); });
}
long Slatehost::SetScaleScrollPos(const float& value, const int& manual)
{
    const long rc = Forward(L"SetScaleScrollPos", [&](CMeetingHub& h) { return h.SetScaleScrollPos(value, manual); });
    // The scale is remembered only once the engine has accepted it, so GetScaleValue does not
    // report a refused value. The two scroll positions below are passed on without being recorded.
    if (m_pMeetingHub && rc >= 0)
        m_fScaleValue = value;
    return rc;
}
long Slatehost::SetHorzScrollPos(const float& value, const int& manual)
{
    return Forward(L"SetHorzScrollPos", [&](CMeetingHub& h) { return h.SetHorzScrollPos(value, manual); });
}
long Slatehost::SetVertScrollPos(const float& value, const int& manual)
{
    return Forward(L"SetVertScrollPos", [&](CMeetingHub& h) { return h.SetVertScrollPos(value, manual); });
}
long Slatehost::AsyncGetScaleScrollMeta()
{
    return Forward(L"AsyncGetScaleScrollMeta", [](CMeetingHub& h) { return h.AsyncGetScaleScrollMeta(); });
}
long Slatehost::GetFocusTextFontSize()
{
    return Forward(L"GetFocusTextFontSize", [](CMeetingHub& h) { return h.GetFocusTextFontSize(); });
}
long Slatehost::DoCurrentThumbCapture()
{
    return Forward(L"DoCurrentThumbCapture", [](CMeetingHub& h) { return h.DoCurrentThumbCapture(); });
}
long Slatehost::SetMusicLimitCountPerPage(const unsigned long long& count)
{
    return Forward(L"SetMusicLimitCountPerPage", [&](CMeetingHub& h) { return h.SetMusicLimitCountPerPage(count); });
}
long Slatehost::Undo()
{
    return Forward(L"Undo", [](CMeetingHub& h) { return h.Undo(); });
}
long Slatehost::Redo()
{
    return Forward(L"Redo", [](CMeetingHub& h) { return h.Redo(); });
}
long Slatehost::StopActivity()
{
    return Forward(L"StopActivity", [](CMeetingHub& h) { return h.StopActivity(); });
}
long Slatehost::NotifyTopWindowMessage(HWND hwnd, unsigned int msg, unsigned long long wParam, long long lParam)
{
    return Forward(L"NotifyTopWindowMessage",
                   [&](CMeetingHub& h) { return h.NotifyTopWindowMessage(hwnd, msg, wParam, lParam); });
}
long Slatehost::AddText(const wchar_t* text, const POINT& point)
{
    return Forward(L"AddText", [&](CMeetingHub& h) { return h.AddText(text, point); });
}
long Slatehost::AddImage(const wchar_t* url, const wchar_t* localPath)
{
    Util::Log::Info(L"Slatehost::AddImage", L"enter");
    return Forward(nullptr, [&](CMeetingHub& h) { return h.AddImage(url, localPath); });
}
long Slatehost::AddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* name, const MediaSubType& type,
                         const long long& duration)
{
    return Forward(L"AddMoive", [&](CMeetingHub& h) { return h.AddMoive(url, cover, name, type, duration); });
}
// Without a board the output argument is left untouched, here and in the three queries below, so
// the result has to be checked before it is used.
long Slatehost::GetMoivesNum(const wid_t& page, unsigned short& count)
{
    return Forward(L"GetMoivesNum", [&](CMeetingHub& h) { return h.GetMoivesNum(page, count); });
}
long Slatehost::GetMoivesType(const wid_t& page, const IntermediateObjectID& ioi, MediaSubType& type)
{
    return Forward(L"GetMoivesType", [&](CMeetingHub& h) { return h.GetMoivesType(page, ioi, type); });
}
long Slatehost::GetMoivesState(const wid_t& page, const IntermediateObjectID& ioi, PlayerMoiveStatus& state)
{
    return Forward(L"GetMoivesState", [&](CMeetingHub& h) { return h.GetMoivesState(page, ioi, state); });
}
long Slatehost::ExistMoivesByUrl(const wid_t& page, const wchar_t* url, int& exist)
{
    return Forward(L"ExistMoivesByUrl", [&](CMeetingHub& h) { return h.ExistMoivesByUrl(page, url, exist); });
}
// A name that arrives while no board is running is dropped, not kept for the next start.
void Slatehost::UpdateParticipantName(const unsigned long long& uid, const wchar_t* name)
{
    Util::Log::Info(L"Slatehost::UpdateParticipantName", L"enter");
    if (m_pMeetingHub)
        m_pMeetingHub->UpdateParticipantName(uid, name);
}
void Slatehost::Restore()
{
    Util::Log::Info(L"Slatehost::Restore", L"enter");
    if (m_pMeetingHub)
        m_pMeetingHub->Restore();
}
// 0 means either that nothing is being sent or that there is no board; IsStarted tells the two
// apart.
int Slatehost::IsDataSending()
{
    Util::Log::Info(L"Slatehost::IsDataSending", L"enter");
    return m_pMeetingHub ? m_pMeetingHub->IsDataSending() : 0;
}
bool Slatehost::IsPullDataFinished()
{
    return m_pMeetingHub ? m_pMeetingHub->IsPullDataFinished() : false;
}
// The first argument arrives in StartEngineVectorTimer as its period in ms and the second as its
// run-now flag.
void Slatehost::StartVertorGetTimer(int boardId, int pageNo)
{
    if (m_pMeetingHub)
        kowb::StartEngineVectorTimer(*m_pMeetingHub, boardId, pageNo);
}
void Slatehost::SendPageGetRequest()
{
    // The older engine has no page requests from outside.
    if (!kowb::ThisBoardBuild().enginePageRequests)
        return;
    // Set even when the hub exists, and not reset by StopWhiteBoard, so a hub created by a later
    // StartWhiteBoard asks for its page as well.
    m_pageAsked = true;
    if (m_pMeetingHub)
        kowb::AskEnginePage(*m_pMeetingHub);
    else
        Util::Log::Info(L"Slatehost::SendPageGetRequest", L"no board yet: asked for when it starts");
}
// Takes effect only on a running board; without a hub the values are not kept.
void Slatehost::SetStartBoardIdAndPageNo(int boardId, int pageNo)
{
    if (m_pMeetingHub)
        kowb::SetEngineStartPage(*m_pMeetingHub, boardId, pageNo);
}
bool Slatehost::OperateUnderlayDesktop(bool show)
{
    return m_pMeetingHub ? kowb::OperateEngineUnderlayDesktop(*m_pMeetingHub, show) : false;
}
bool Slatehost::OperateUnderlayWindow(bool show)
{
    return m_pMeetingHub ? kowb::OperateEngineUnderlayWindow(*m_pMeetingHub, show) : false;
}

// Saves the current page to path. An annotation is first taken from the screen, because what it is
// drawn over is not part of the engine's page; if that fails, the engine's own picture is saved
// instead. Without a board the result is 0.
int Slatehost::CaptureCurpageImage(const wchar_t* path)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter Slatehost::CaptureCurpageImage");
    if (!m_pMeetingHub)
        return 0;
    if (Globals::GetStartParam().isAnnotate != 0) {
        const int shot = CaptureCurpageImageByScreenshot(path);
        if (shot != 0)
            return shot;
    }
    return m_pMeetingHub->CaptureCurpageImage(path);
}

int Slatehost::CaptureCurpageImageByScreenshot(const wchar_t* path)
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect g = s ? s->geometry() : QRect();
    // The overlap is worked out in desktop coordinates, while grabWindow takes offsets within the
    // screen, so the screen's origin is subtracted. On a screen starting at (1920, 0), a widget at
    // (2020, 100) is grabbed from (100, 100). If the two do not overlap, the whole screen is
    // taken.
    const QRect i = g.intersected(geometry());
    QPixmap shot;
    if (s)
        shot = i.isValid() ? s->grabWindow(0, i.left() - g.left(), i.top() - g.top(), i.width(), i.height())
                           : s->grabWindow(0);
    // save() picks the image format from the path's suffix, so a suffix Qt cannot write counts as
    // a failure, just like an empty grab.
    const bool ok = !shot.isNull() && shot.save(QString::fromWCharArray(path ? path : L""));
    if (ok)
        Util::Log::Info(L"Slatehost::CaptureCurpageImageByScreenshot", L"ok");
    else
        Util::Log::Error(L"Slatehost::CaptureCurpageImageByScreenshot", L"fail");
    return ok ? 1 : 0;
}

// Needs both a desktop underlay and a recorded canvas window, so StartWhiteBoard calls it after
// SetCanvasWnd. Returns 1 only when the widget was raised.
int Slatehost::RaiseCanvasTopmost()
{
    if (!Globals::HasUnderlayDesktop() || Globals::GetCanvasWnd() == 0)
        return 0;
    raise();
    return 1;
}

// Polled by the refresh timer. While the data is still coming it returns and leaves the timer
// running; once the data is complete it refreshes and stops the timer, so each start gets one
// refresh.
void Slatehost::slRefreshCanvas()
{
    if (!m_pMeetingHub || !m_pMeetingHub->IsPullDataFinished())
        return;
    Util::Log::Info(L"Slatehost::slRefreshCanvas", L"Pull data is finished, will refresh canvas");
    // The settings again, unchanged: the engine redraws from them.
    WbSettings s;
    Globals::GetSettings(&s);
    Globals::SetSettings(s);
    m_refreshTimer.stop();
    Util::Log::Info(L"Slatehost::slRefreshCanvas", L"end");
}

void Slatehost::resizeEvent(QResizeEvent*)
{
    Util::Log::Info(L"Slatehost::resizeEvent", L"enter");
    // Raised for every resize, before the checks below, so listeners hear of it even without a
    // board or in layer mode.
    Q_EMIT resize();
    WbSettings s;
    Globals::GetSettings(&s);
    const QRect r = rect();
    // rect() starts at (0, 0) and QRect's right and bottom are the last pixels inside, so an 800 x
    // 600 widget sends RECT{0, 0, 799, 599}. An empty size is not passed to the engine.
    if (!s.bIsLayer && m_pMeetingHub && !r.isEmpty())
        m_pMeetingHub->SetWinRect(RECT{r.left(), r.top(), r.right(), r.bottom()}, 0, 0);
}

// Refuses the close, so the widget and its hub stay as they are. Ending the session is left to
// whatever is connected to exit().
void Slatehost::closeEvent(QCloseEvent* event)
{
    Util::Log::Info(L"Slatehost::closeEvent", L"enter");
    Q_EMIT exit();
    event->ignore();
}
