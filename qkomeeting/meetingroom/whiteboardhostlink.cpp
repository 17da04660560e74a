/*
 * Launches the whiteboard host, polls it until it ends and carries messages both ways through
 * window handles. Start arms the watch timer; the host then announces its window through
 * OnBusMessage, and until that happens Post, SendForeground and SendRecord return false. Incoming
 * messages must come from the pid of the current host before they turn into signals. Terminate, a
 * restart and the watch all finish in Forget, so the process handle and the host window are
 * dropped together.
 */
#include "whiteboardhostlink.h"

#include "whiteboardlaunch.h"

#include <QDebug>

namespace room = slatehost::room;

WhiteboardHostLink::WhiteboardHostLink(QObject* parent) : QObject(parent)
{
    m_tmWatchWhiteboard.setInterval(200);
    connect(&m_tmWatchWhiteboard, &QTimer::timeout, this, &WhiteboardHostLink::slWatchWhiteboard);
    // The callback captures this, so the window must not outlive the link; the destructor destroys
    // it.
    m_hRoomWnd = platform::RegisterMessageWindow(L"KoMeetingWhiteboardRoom", L"", [this](HWND, UINT msg, WPARAM w, LPARAM l) {
        return OnBusMessage(msg, w, l);
    });
    if (m_hRoomWnd == nullptr)
        qWarning() << "[APP]whiteboard: no bus window for the room, error" << GetLastError();
}

WhiteboardHostLink::~WhiteboardHostLink()
{
    // Forget is not needed here: the process member releases its handle as the link is destroyed,
    // and no signal is emitted.
    m_tmWatchWhiteboard.stop();
    if (m_hWhiteboardProcess.valid())
        TerminateProcess(m_hWhiteboardProcess.handle(), 0);
    if (m_hRoomWnd != nullptr)
        DestroyWindow(m_hRoomWnd);
}

WhiteboardHostLink::StartResult WhiteboardHostLink::Start(const QString& program, const std::vector<std::string>& args,
                                                          const std::string& key)
{
    // Checked before anything else, so a refused key leaves a host that is already running
    // untouched. The log gets the key's length, not its text.
    if (!room::IsBoardKeyAcceptable(key)) {
        qWarning() << "[APP]whiteboard: the board service key is unusable (" << key.size()
                   << "bytes ), no host started";
        return StartResult::KeyRefused;
    }
    // One link holds one host. Ending the old one also clears m_hHostWnd, so nothing meant for the
    // new host is sent to the old window.
    if (m_hWhiteboardProcess.valid())
        Terminate();
    std::vector<std::wstring> wide;
    wide.reserve(args.size());
    // The strings are read as UTF-8 and widened one by one, so each value stays one element.
    for (const std::string& a : args)
        wide.push_back(QString::fromStdString(a).toStdWString());
    platform::ProcessOptions options;
    options.standardInput = key + "\n";
    m_hWhiteboardProcess = platform::StartProcess(program.toStdWString(), wide, options);
    // After a failed start the member is not valid, IsRunning() is false and the watch stays
    // stopped.
    if (!m_hWhiteboardProcess.valid()) {
        qWarning() << "[APP]whiteboard: start of" << program << "failed, error" << m_hWhiteboardProcess.error();
        return StartResult::StartFailed;
    }
    qInfo() << "[APP]whiteboard: pid=" << m_hWhiteboardProcess.pid();
    m_tmWatchWhiteboard.start();
    return StartResult::Started;
}

bool WhiteboardHostLink::Terminate()
{
    m_tmWatchWhiteboard.stop();
    if (!m_hWhiteboardProcess.valid())
        return false;
    qInfo() << "[APP]whiteboard: stop host pid" << m_hWhiteboardProcess.pid();
    // TerminateProcess only begins the termination and nothing waits for it here, so the process
    // may exist a moment longer.
    TerminateProcess(m_hWhiteboardProcess.handle(), 0);
    Forget();
    return true;
}

void WhiteboardHostLink::Forget()
{
    // The move has to leave the member invalid: IsRunning, Terminate, the watch and the sender
    // check all test valid().
    platform::Process gone = std::move(m_hWhiteboardProcess);
    (void)gone; // closes the handle
    // The host's window went with it.
    m_hHostWnd = nullptr;
}

void WhiteboardHostLink::slWatchWhiteboard()
{
    if (!m_hWhiteboardProcess.valid()) {
        m_tmWatchWhiteboard.stop();
        return;
    }
    DWORD code = STILL_ACTIVE;
    // A failed query counts as still running; the next tick asks again.
    if (!GetExitCodeProcess(m_hWhiteboardProcess.handle(), &code) || code == STILL_ACTIVE)
        return;
    qInfo() << "[APP]whiteboard process is terminated, exit code" << code;
    m_tmWatchWhiteboard.stop();
    // Forget comes before the signal, so a slot that calls Start from sigHostEnded finds no old
    // host to end.
    Forget();
    emit sigHostEnded(int(code));
}

bool WhiteboardHostLink::Post(int code, LPARAM lParam)
{
    if (m_hHostWnd == nullptr)
        return false;
    // True means the message was queued, not that the host has handled it.
    return PostMessageW(m_hHostWnd, room::kMsgMt2Wb, WPARAM(code), lParam) != FALSE;
}

bool WhiteboardHostLink::SendForeground()
{
    if (m_hHostWnd == nullptr)
        return false;
    DWORD_PTR result = 0;
    // SMTO_ABORTIFHUNG gives up early on a hung host. The host's answer in result is not used; the
    // return value only tells whether the call completed.
    return SendMessageTimeoutW(m_hHostWnd, room::kMsgMt2Wb, WPARAM(room::WP_REQ_FG_WB), 0, SMTO_ABORTIFHUNG,
                               m_sendTimeoutMs, &result) != 0;
}

bool WhiteboardHostLink::SendRecord(uint64_t type, const std::vector<uint8_t>& bytes)
{
    if (m_hHostWnd == nullptr)
        return false;
    COPYDATASTRUCT cds;
    cds.dwData = ULONG_PTR(type);
    cds.cbData = DWORD(bytes.size());
    cds.lpData = const_cast<uint8_t*>(bytes.data());
    DWORD_PTR result = 0;
    // WM_COPYDATA has to be sent, not posted, because cds and the bytes are only guaranteed to
    // exist until this call returns. By convention wParam names the sending window.
    return SendMessageTimeoutW(m_hHostWnd, WM_COPYDATA, WPARAM(reinterpret_cast<uintptr_t>(m_hRoomWnd)),
                               LPARAM(reinterpret_cast<intptr_t>(&cds)), SMTO_ABORTIFHUNG, m_sendTimeoutMs,
                               &result) != 0;
}

LRESULT WhiteboardHostLink::OnBusMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != room::kMsgWb2Mt && msg != WM_COPYDATA)
        return 0;
    const DWORD sender = platform::MessageSenderProcessId();
    // A late message from a host already forgotten fails here too, so it cannot bring back a stale
    // m_hHostWnd.
    if (!m_hWhiteboardProcess.valid() || sender != m_hWhiteboardProcess.pid()) {
        qWarning() << "[APP]whiteboard: message" << msg << "from process" << sender
                   << "is not from the room's host, dropped";
        return 0;
    }
    if (msg == WM_COPYDATA) {
        OnReceiveWhiteBoardCpData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return 0;
    }
    qInfo().noquote() << QStringLiteral("OnReceiveWhiteBoardMessage: wParam=%1, lParam=0x%2")
                             .arg(quint64(wParam))
                             .arg(quint64(lParam), 0, 16);
    // The window is stored before the signal goes out, so a slot can already Post to the host in
    // reply.
    if (uint32_t(wParam) == uint32_t(room::WB2MT_COMM_WND))
        m_hHostWnd = reinterpret_cast<HWND>(uintptr_t(lParam));
    emit sigBoardMessage(quint64(wParam), qint64(lParam));
    return 0;
}

void WhiteboardHostLink::OnReceiveWhiteBoardCpData(const COPYDATASTRUCT* cds)
{
    if (cds == nullptr)
        return;
    // The record's memory is only valid while the message is handled, so the signals carry decoded
    // strings and lists, not pointers into it.
    if (cds->dwData == room::CPDATA_TOAST_TEXT) {
        const std::u16string text = room::DecodeToastText(cds->lpData, cds->cbData);
        emit sigToastText(QString::fromUtf16(text.data(), int(text.size())));
        return;
    }
    if (cds->dwData != room::CPDATA_SNAPSHOT_REQUEST)
        return;
    const auto req = room::DecodeSnapshotRequest(cds->lpData, cds->cbData);
    if (!req || req->windows.size() > size_t(kMaxSnapshotWindows)) {
        qWarning() << "[APP]whiteboard: malformed snapshot request of" << cds->cbData << "bytes, dropped";
        return;
    }
    const QString path = QString::fromUtf16(req->path.data(), int(req->path.size()));
    // While no snapshot folder is set this check fails, so each request is dropped until
    // SetSnapshotFolder is called.
    if (!IsPathInsideFolder(m_snapshotFolder, path)) {
        qWarning() << "[APP]whiteboard: snapshot path outside the whiteboard folder, dropped:" << path;
        return;
    }
    emit sigSnapshotRequest(req->option, path, req->windows);
}
