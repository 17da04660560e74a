// The room's side of the whiteboard host program: its start, watch and end,
// the host's messages and window records, and the display snapshots the
// host asks for. One per room; the room reaches it through Board().
#pragma once

#include "boardwindowfront.h"

#include <platform/types.h>
#include <komeetingdll/komsgpayload.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MeetingRoomDialog;
class WhiteboardHostLink;
class IKoCloudRTCDisplaySnapshot;
class KoCloudRTCDisplaySnapshotCallback;
class QWidget;

class RoomBoardBridge : public QObject {
    Q_OBJECT
public:
    static constexpr int kHostSettleDelayMs = 1800;
    // The calls that find and raise the host's board window, the folder the
    // host programs lie in (empty: the application's) and how long an
    // annotation layer's host gets after its communication window before
    // the room sends it the share's place.
    struct Setup {
        BoardWindowFront::Calls windowCalls;
        QString programFolder;
        int settleDelayMs;
    };
    static Setup DefaultSetup() { return {BoardWindowFront::X11Calls(), QString(), kHostSettleDelayMs}; }
    // What the bridge asks of the room's other concerns.
    struct Neighbours {
        std::function<std::string()> meetingId;
        // The own share's frame height, 0 without one.
        std::function<int()> shareFrameHeight;
        // The annotation layer over another's share follows the share's place.
        std::function<void()> keepNotePos;
        std::function<void()> stopWatermark;
    };
    RoomBoardBridge(MeetingRoomDialog& room, Setup setup, Neighbours neighbours);
    ~RoomBoardBridge() override;

    // Starts the host for a whiteboard share (false) or an annotation layer
    // over a screen share (true); a running host of this room is ended first.
    void StartupWhiteBoard(bool annotate);
    // Ends this room's host, if any; other clients' hosts are never touched.
    void TerminateProcessShareBoard();
    // Takes a whiteboard share off the screen module and its record.
    void share_HideTORWhiteBoard();
    void clearWhiteboardStatus();
    void OnWhiteBoardSelfClosed(int exitCode = 0, int exitStatus = 0);
    qint64 OnReceiveWhiteBoardMessage(quint64 code, qint64 lParam);
    bool StartupWhiteBoardExeStep2();
    void KoBoard_MoveToolBar(int bottom);
    // True when the host's tool bar was last told `bottom` and the host
    // window that took it is still the current one.
    bool IsToolBarToldAt(int bottom) const;
    // The room is being restored: the board is brought forward first.
    void OnWhiteboardQueryOpen();
    bool IsWhiteboardRunning() const;
    bool IsBoardAnnotate() const;
    quint64 BoardCanvasWnd() const { return m_hBoardCanvasWnd; }
    // The host's windows as it last named them (null once forgotten); a
    // report of 0 keeps the one before.
    HWND CanvasWnd() const { return m_hwndCanvas; }
    HWND MenuBarWnd() const { return m_hwndMenuBar; }
    HWND TrayBtnWnd() const { return m_hwndTrayBtn; }
    // Forgets the menu bar, canvas and tray button; the communication
    // window stays with its host.
    void ClearBoardWnds();
    void ShowCanvasWnd(bool show);
    bool IsWhiteboardFront() const { return m_bWhiteboardFront; }
    std::vector<quint64> UnshareWhiteboardWndList() const;
    // Keeps every listed board window out of the local capture again; a
    // window that is gone leaves the list.
    void UnshareWhiteboardWnds();
    // The host link once a host was started, else null.
    WhiteboardHostLink* Link() const { return m_pBoardLink; }
    // One meeting-timer tick's try at bringing the board window forward.
    void KeepWhiteboardInFront();
    static QString WhiteboardSaveFolderName();
    static void ClearWhiteboardSaveFolderName();

    // A whiteboard share already running when this client joined.
    void OnShowForJoin(const QString& userId, const QString& name);
    // The board host could not start: hides the board, then leaves the
    // meeting, or with `retry` shows the current sharer's board again.
    void OnInitFailedRetry(bool annotate, bool retry);
    // The board's own end button: asked over `over` before the share ends.
    void AskToEndShare(QWidget* over);
    // 2118: a whiteboard share ended at the server.
    void OnShareEnded(const KoMsgPayload& payload);

    // The board show that waits (own share after another's stream): one at a
    // time, a new one or a cancel drops the one waiting.
    void DelayShow(int ms, std::function<void()> show);
    void CancelDelayedShow();
    bool IsShowDelayed() const { return !m_delayedShow.isNull(); }

    // ---- the board's display snapshots ----
    void InitDisplaySnapshot();
    void ReleaseDisplaySnapshot();
    // The board asked for a picture of the room's display into `path`.
    void OnSnapshotRequest(int option, const QString& path, const std::vector<uint64_t>& windows);
    // The engine's answer, passed on to the board.
    void OnSnapshotResult(bool success, const QString& file);
    IKoCloudRTCDisplaySnapshot* DisplaySnapshot() const { return m_pDisplaySnapshot; }

signals:
    // A whiteboard share ended by itself or by its host; the share state is
    // already reset.
    void sigWhiteboardShareEnded();
    // The host asks for the annotation-rights dialog.
    void sigShowAnnotationAuth();

private:
    WhiteboardHostLink* EnsureBoardLink();
    void AddUnshareWhiteboardWnd(quint64 wnd);
    // Ends this room's host, nothing else.
    void StopBoardHost();
    void OnWhiteboardToast(const QString& text);

    MeetingRoomDialog& m_room;
    const Setup m_setup;
    const Neighbours m_neighbours;
    WhiteboardHostLink* m_pBoardLink = nullptr;
    quint64 m_hBoardCanvasWnd = 0;
    HWND m_hwndMenuBar = nullptr;
    HWND m_hwndCanvas = nullptr;
    HWND m_hwndTrayBtn = nullptr;
    // The initiator value of the latest start.
    bool m_bWhiteboardInitiator = false;
    bool m_bWhiteboardFront = false;
    int m_nBoardToolBarBottom = 0;
    const void* m_boardToolBarToldTo = nullptr; // the host window that took m_nBoardToolBarBottom
    mutable std::mutex m_mtxUnshareWhiteboardWnds;
    std::vector<quint64> m_vecUnshareWhiteboardWnds;
    QTimer m_timerBoardStep2;
    IKoCloudRTCDisplaySnapshot* m_pDisplaySnapshot = nullptr;
    std::shared_ptr<KoCloudRTCDisplaySnapshotCallback> m_pSnapshotAnswer;
    QPointer<QTimer> m_delayedShow;
};
