#pragma once
// The room's end of the whiteboard host: the host process (started from an
// argument vector, the board key on its standard input), its 200 ms watch,
// and the room's bus window that the host and its library talk to. Only the
// host this link started is ever ended, and only its messages are taken.

#include <Slatehost/roomprotocol.h>
#include <platform/msgbus.h>
#include <platform/process.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <string>
#include <vector>

class WhiteboardHostLink final : public QObject {
    Q_OBJECT
public:
    enum class StartResult { Started, KeyRefused, StartFailed };
    // At most this many windows may be left out of a board snapshot.
    static constexpr int kMaxSnapshotWindows = 64;

    explicit WhiteboardHostLink(QObject* parent = nullptr);
    // Ends a host still running: a room never leaves its host behind.
    ~WhiteboardHostLink() override;

    // The room's bus window, registered with the link; null when the bus is
    // not available.
    HWND RoomWindow() const { return m_hRoomWnd; }

    // Starts program with args; the key and one "\n" go on its standard
    // input. A key refused by the codec's rules starts nothing.
    StartResult Start(const QString& program, const std::vector<std::string>& args, const std::string& key);
    bool IsRunning() const { return m_hWhiteboardProcess.valid(); }
    DWORD HostPid() const { return m_hWhiteboardProcess.valid() ? m_hWhiteboardProcess.pid() : 0; }
    // Ends this link's host (exit code 0) and stops the watch; no
    // sigHostEnded follows. False when no host runs.
    bool Terminate();

    // The host's communication window, from its code 1.
    HWND HostWindow() const { return m_hHostWnd; }
    // MSG_MT2WB to the host's window: posted, or for WP_REQ_FG_WB sent and
    // waited for at most SendTimeoutMs(). False when no window is known or
    // the host did not take it.
    bool Post(int code, LPARAM lParam);
    bool SendForeground();
    // A WM_COPYDATA record to the host, sent with the time limit.
    bool SendRecord(uint64_t type, const std::vector<uint8_t>& bytes);

    void SetSendTimeoutMs(unsigned ms) { m_sendTimeoutMs = ms; }
    unsigned SendTimeoutMs() const { return m_sendTimeoutMs; }
    void SetWatchIntervalMs(int ms) { m_tmWatchWhiteboard.setInterval(ms); }
    // The folder a snapshot path must lie in.
    void SetSnapshotFolder(const QString& folder) { m_snapshotFolder = folder; }

signals:
    // A MSG_WB2MT of this link's host (code as sent, argument).
    void sigBoardMessage(quint64 code, qint64 lParam);
    void sigToastText(const QString& text);
    // A snapshot request that passed its checks.
    void sigSnapshotRequest(int option, const QString& path, const std::vector<uint64_t>& windows);
    // The watch found the host ended by itself.
    void sigHostEnded(int exitCode);

private:
    LRESULT OnBusMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnReceiveWhiteBoardCpData(const COPYDATASTRUCT* cds);
    void slWatchWhiteboard();
    void Forget();

    HWND m_hRoomWnd = nullptr;
    HWND m_hHostWnd = nullptr;
    platform::Process m_hWhiteboardProcess;
    QTimer m_tmWatchWhiteboard;
    unsigned m_sendTimeoutMs = 3000;
    QString m_snapshotFolder;
};
