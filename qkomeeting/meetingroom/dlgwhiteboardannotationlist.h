#pragma once
// The attendees chosen to annotate a whiteboard share, as a painted
// two-column list of name cells with remove buttons after an add cell; the
// add cell opens the attendee picker. The chosen flag lives on each
// participant's record; the list follows its changes on the hub.

#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

class CVideoCtrl;
class DlgWhiteBoardMemberList;

// The hit record of one painted cell.
class DlgWhiteBoardAnnotationItem {
public:
    explicit DlgWhiteBoardAnnotationItem(int type) : m_iType(type) {}
    virtual ~DlgWhiteBoardAnnotationItem() = default;
    void SetRects(const QRect& item, const QRect& close)
    {
        m_rcItem = item;
        m_rcClose = close;
    }
    QRect GetItemRect() const { return m_rcItem; }
    QRect GetCloseRect() const { return m_rcClose; }
    int GetType() const { return m_iType; }
    void SetVideoCtrl(CVideoCtrl* ctrl) { m_pVideoCtrl = ctrl; }
    CVideoCtrl* GetVideoCtrl() const { return m_pVideoCtrl; }
    void UnselectMember();

private:
    int m_iType = 0; // 0 add cell, 1 attendee cell
    QRect m_rcItem;
    QRect m_rcClose;
    CVideoCtrl* m_pVideoCtrl = nullptr;
};

class DlgWhiteBoardAnnotationList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellHeight = 34;
    static constexpr int kRowPitch = 44;
    static constexpr int kAddRole = 9999;
    static constexpr int kOfflineCheckMs = 200;

    // Heights for n entries (the add entry included) in a list of the
    // given height.
    static int AllItemHeight(int n);
    static int ScrollbarHeight(int n, int widgetHeight);
    static QString ElideName(const QString& text, int width, const QFont& font);

    explicit DlgWhiteBoardAnnotationList(QWidget* parent);
    ~DlgWhiteBoardAnnotationList() override;

    void initSlotMap();
    // The entries in order, the add entry first; participants that have
    // left are dropped before the list is handed out.
    QList<CVideoCtrl*> GetSelMembers();
    void releaseAllSelMember(bool releaseAdd);
    void resetAllItemHeight();
    bool IsScrollBarShown() const;
    void ScrollBy(int d);
    void SetScrollPos(int v);
    int ScrollY() const { return m_iScrollY; }
    int AllItemHeightNow() const { return m_iAllItemHeight; }
    int ScrollbarHeightNow() const { return m_iScrollbarH; }
    DlgWhiteBoardMemberList* MemberList() const { return m_pMemberList; }
    CVideoCtrl* AddEntry() const { return m_pVidCtrlAdd; }

public slots:
    void slRemoveOfflineMembers();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void DrawItem(QPainter& p, CVideoCtrl* entry, const QRect& cell);
    void DrawScrollBar(QPainter& p);
    void ClearItems();
    void OnRadioCheck(CVideoCtrl* ctrl);
    bool RemoveDeparted();

    QList<DlgWhiteBoardAnnotationItem*> m_listItem;
    QList<CVideoCtrl*> m_listSelMember;
    int m_iAllItemHeight = 0;
    int m_iScrollY = 0;
    int m_iScrollbarH = 0;
    bool m_bPressScrollbar = false;
    QPoint m_ptLast;
    QRect m_rectScrollbar;
    DlgWhiteBoardMemberList* m_pMemberList = nullptr;
    QTimer m_timerCheckOffline;
    CVideoCtrl* m_pVidCtrlAdd = nullptr;
};
