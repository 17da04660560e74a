#pragma once
// The client's view of the running whiteboard host: the windows the host
// reported, the annotation state of the running board, the three requests
// about annotation rights and visibility, and the sharer's rights broadcast.
// One object for the whole process; its state is read and written through
// its methods. The menu bar, canvas and tray button belong to the room's
// board bridge whose host reported them.

#include <platform/types.h>

#include <QObject>
#include <QPointer>
#include <QString>

class RoomBoardBridge;
class WhiteboardHostLink;

class CKoBoardHelper final : public QObject {
    Q_OBJECT
public:
    static CKoBoardHelper& GetInstance();

    // The host's communication window belongs to the link that started the
    // host which reported it last; the helper only names that link, so the
    // window is gone with its host, however many rooms run hosts.
    // `bridge` is the room's side of that host: it keeps the host's other
    // windows.
    void SetHostLink(WhiteboardHostLink* link, RoomBoardBridge* bridge = nullptr);
    HWND GetWhiteboardWnd() const;
    void SetIsAnnotate(bool annotate);
    bool GetIsAnnotate() const { return m_bIsAnnotate; }
    bool GetCommentEnable() const { return m_bCommentEnable; }
    void SetCommentEnable(bool enable) { m_bCommentEnable = enable; }
    // The local user turned annotation on over the share being watched.
    bool GetOpenComments() const { return m_bOpenComments; }
    void SetOpenComments(bool open) { m_bOpenComments = open; }
    // The sharer's choice of showing names beside strokes (0 or 1).
    int GetEditorName() const { return m_iEditorName; }
    void SetEditorName(int names) { m_iEditorName = names; }
    // The folder the host saves board pictures in; kept for the next
    // meeting until the end-of-meeting handling opens and forgets it.
    QString WhiteboardSaveFolder() const { return m_strWhiteboardSaveFolder; }
    void SetWhiteboardSaveFolder(const QString& folder) { m_strWhiteboardSaveFolder = folder; }
    // Both forward to the bridge of the host that reported last: it forgets
    // the menu bar, canvas and tray button (the communication window stays
    // with its host), or shows or hides its canvas.
    void ClearBoardWnds();
    void ShowCanvasWnd(bool show);
    void ShowKoBoard(HWND hwnd, bool show);
    void UpdateKoBoard(bool enable);
    void ApplyCommentEnable();
    // Only for an annotation layer of the in-house board service.
    void KoBoard_SetShowNickName(bool show);
    void ApplyShowNickName();
    void OnUpdateModifyComment(QString strJson, QString strShareUid);

private:
    // A test's board window, from its own target.
    friend class BoardHostTestPlace;
    CKoBoardHelper();
    QPointer<WhiteboardHostLink> m_pHostLink;
    QPointer<RoomBoardBridge> m_pBridge;
    bool m_bOpenComments = false;
    bool m_bIsAnnotate = false;
    bool m_bCommentEnable = false;
    int m_iEditorName = 0;
    QString m_strWhiteboardSaveFolder;
    HWND m_hwndUnlinked = nullptr; // a board window named without a host link
};
