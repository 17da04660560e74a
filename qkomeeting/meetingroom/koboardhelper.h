#pragma once
// The client's view of the running whiteboard host: the windows the host
// reported, the annotation state of the running board, the three requests
// about annotation rights and visibility, and the sharer's rights broadcast.
// One object for the whole process; the room reads and writes its members.

#include <platform/types.h>

#include <QObject>
#include <QPointer>
#include <QString>

class WhiteboardHostLink;

class CKoBoardHelper final : public QObject {
    Q_OBJECT
public:
    static CKoBoardHelper& GetInstance();

    // The host's communication window belongs to the link that started the
    // host which reported it last; the helper only names that link, so the
    // window is gone with its host, however many rooms run hosts.
    void SetHostLink(WhiteboardHostLink* link);
    HWND GetWhiteboardWnd() const;
#ifdef KOMEETING_TEST_HOOKS
    // A window of the test's own in place of a host's (no link then).
    void SetWhiteboardWnd(HWND hwnd);
#endif
    void SetIsAnnotate(bool annotate);
    bool GetIsAnnotate() const { return m_bIsAnnotate; }
    bool GetCommentEnable() const { return m_bCommentEnable; }
    // Forgets the menu bar, canvas and tray button; the communication
    // window stays with its host.
    void ClearBoardWnds();
    void ShowCanvasWnd(bool show);
    void ShowKoBoard(HWND hwnd, bool show);
    void UpdateKoBoard(bool enable);
    void ApplyCommentEnable();
    // Only for an annotation layer of the in-house board service.
    void KoBoard_SetShowNickName(bool show);
    void ApplyShowNickName();
    void OnUpdateModifyComment(QString strJson, QString strShareUid);

    HWND m_hwndMenuBar = nullptr;
    HWND m_hwndCanvas = nullptr;
    HWND m_hwndTrayBtn = nullptr;
    bool m_bOpenComments = false;
    bool m_bIsAnnotate = false;
    bool m_bCommentEnable = false;
    int m_iEditorName = 0;

private:
    CKoBoardHelper();
    QPointer<WhiteboardHostLink> m_pHostLink;
#ifdef KOMEETING_TEST_HOOKS
    HWND m_hwndForTesting = nullptr;
#endif
};
