#pragma once
// The client's view of the running whiteboard host: the windows the host
// reported, the annotation state of the running board, the three requests
// about annotation rights and visibility, and the sharer's rights broadcast.
// One object for the whole process; the room reads and writes its members.

#include <platform/types.h>

#include <QObject>
#include <QString>

class CKoBoardHelper final : public QObject {
    Q_OBJECT
public:
    static CKoBoardHelper& GetInstance();

    void SetWhiteboardWnd(HWND hwnd);
    HWND GetWhiteboardWnd() const { return m_hwndWhiteboard; }
    void SetIsAnnotate(bool annotate);
    bool GetIsAnnotate() const { return m_bIsAnnotate; }
    bool GetCommentEnable() const { return m_bCommentEnable; }
    // Forgets the menu bar, canvas and tray button; the communication
    // window stays until the next host reports its own.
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
    HWND m_hwndWhiteboard = nullptr;
    bool m_bIsAnnotate = false;
    bool m_bCommentEnable = false;
    int m_iEditorName = 0;

private:
    CKoBoardHelper();
};
