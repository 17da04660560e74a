#pragma once
// Annotation over a screen share: the annotate buttons' requests, the
// grant and the annotation room, the layer kept over the share video while
// the room or the share's view moves, the rights notices and the
// annotation-rights dialog.
#include <KOScreenMod2/koscreentypes.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class CVideoCtrl;
class DlgWhiteBoardAnnotationAuth;
class QWidget;
class WhiteboardHostLink;

// What the annotation needs of the room around it: mostly the room's
// whiteboard host program, which the layer runs in.
class RoomAnnotationHost {
public:
    virtual ~RoomAnnotationHost() = default;
    virtual bool BoardRunning() const = 0;
    virtual bool BoardAnnotates() const = 0;
    // Starts the host as an annotation layer.
    virtual void StartBoardNote() = 0;
    // The host's second step: the annotation room and the share's place.
    virtual void ContinueBoard() = 0;
    // Null until a host was started.
    virtual WhiteboardHostLink* BoardLink() const = 0;
    // The host's tool bar bottom, told once per host window.
    virtual bool BoardToolBarToldAt(int bottom) const = 0;
    virtual void MoveBoardToolBar(int bottom) = 0;
    virtual void ShowBoardCanvas(bool show) = 0;
    // The room's tool bar, which the layer's own bar keeps above.
    virtual const QWidget* ToolBar() const = 0;
};

class RoomAnnotation : public QObject {
    Q_OBJECT
public:
    // The keep-position timer's ticks of one run (500 ms apart).
    static constexpr int kKeepNotePosTicks = 21;

    // The rights dialog is a child of `room`; the host goes with the annotation.
    RoomAnnotation(QWidget* room, std::unique_ptr<RoomAnnotationHost> host);

    // The rights dialog made hidden, and the annotation's signals heard.
    void MakeWindows();
    DlgWhiteBoardAnnotationAuth* AuthDialog() const { return m_pDlgAnnotationAuth; }
    // The host asked for the rights dialog.
    void ShowAuthDialog();

    void StartupBoardNote();
    void OnClickOpenComments();
    void OnClickOpenComments2();
    void OnApplyShareComments();
    void OnSysCreateComments(const QString& json);
    void KeepNoteBoardPos();
    void slKeepNotePosTmr();
    void OnScreenSharePosChanged();
    void OnCommentRightChanged(CVideoCtrl* participant, bool enable);
    // The layer over another's share keeps to it while the room moves;
    // after a resize the share video has its place `delayMs` later.
    void FollowRoom(int delayMs = 0);
    // Another's share started its annotation room: the layer keeps its
    // place for a run of ticks.
    void StartKeepingPos() { m_timerKeepNotePos.start(500); }
    bool IsKeepNotePosRunning() const { return m_timerKeepNotePos.isActive(); }

    // Where the share is shown: the extended-screen window's view while
    // that window is visible, else the screen module's.
    static KORect ShareWidgetRect();
    // Ticks of the current run, and the keep-position calls since the
    // process started.
    static int KeepNotePosTicks();
    static int KeepNoteBoardPosCalls();

private:
    bool FollowsRoom() const;
    bool OpenCommentsCommon(const QString& startTip);

    QWidget* m_room;
    std::unique_ptr<RoomAnnotationHost> m_host;
    DlgWhiteBoardAnnotationAuth* m_pDlgAnnotationAuth = nullptr;
    QTimer m_timerKeepNotePos;
};
