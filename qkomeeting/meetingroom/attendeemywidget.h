#pragma once
// The painted attendee list: only the visible 48-pixel rows are drawn, each
// with its avatar, name and role label and, by mode, microphone, camera and
// more buttons, a whiteboard selection radio, or an invitee's status and
// remove / call buttons. Presses are matched against the rows as last
// painted and turned into the hub's signals; the list scrolls by wheel,
// content drag and its own scroll bar.

#include "attendeerows.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class MessageTip;

// Where a painted row button lies: 0 camera, 1 microphone, 2 more, 3 radio.
class AttendeeItemButton : public QObject {
    Q_OBJECT
public:
    AttendeeItemButton(int type, bool state, const QRect& rect, const std::string& userId)
        : m_iType(type), m_bState(state), m_rect(rect), m_strUserId(userId)
    {
    }
    int GetType() const { return m_iType; }
    void SetState(bool state) { m_bState = state; }
    bool GetState() const { return m_bState; }
    void SetRect(const QRect& rect) { m_rect = rect; }
    QRect GetRect() const { return m_rect; }
    // The row's participant, by id.
    const std::string& GetUserId() const { return m_strUserId; }

private:
    int m_iType;
    bool m_bState;
    QRect m_rect;
    std::string m_strUserId;
};

struct UnJoinItemRects {
    QRect rectRow;
    QRect rectRemove;
    QRect rectCall;
    bool bReCall = false;      // true "重新呼叫", false "取消呼叫"
    bool bShowCall = false;
    bool bShowRemove = false;
    std::string openId;
};

class AttendeeMyWidget : public QWidget {
    Q_OBJECT
public:
    explicit AttendeeMyWidget(QWidget* parent = nullptr);
    ~AttendeeMyWidget() override;

    // The rows' source; the hub's by default.
    void SetRowSource(std::shared_ptr<IAttendeeRowSource> source);
    IAttendeeRowSource* RowSource() const { return m_source.get(); }

    void SetMicOnList(bool on) { m_bMicOnList = on; }
    void SetUnJoinList(bool on) { m_bUnJoinList = on; }
    void SetForWhiteBoard(bool on);
    void SetWideMargin(bool on) { m_bWideMargin = on; }
    void SetColor(const QColor& color);
    void SetXPos(int x);
    void ScrollBy(int dy);
    void SetScrollPos(int y);

    // Cuts the text with "..." to fit; `drawn` gets the width it takes.
    static QString ElideName(const QString& text, int width, const QFont& font, int* drawn);

    int ScrollY() const { return m_iScrollY; }
    int AllItemHeight() const { return m_iAllItemHeight; }
    int ScrollbarHeight() const { return m_iScrollbarH; }
    QRect ScrollbarRect() const { return m_rectScrollbar; }
    const QList<AttendeeItemButton*>& Buttons() const { return m_listButton; }
    const QList<UnJoinItemRects*>& UnJoinItems() const { return m_listUnJoinItem; }
    const std::vector<QRect>& ForbidRects() const { return m_vecForbidRect; }
    MessageTip* ForbidTip() const { return m_pForbidTip; }
    // The names as last painted (after eliding), in row order.
    const QStringList& PaintedNames() const { return m_listPaintedNames; }
    QString EmptyText() const { return m_strEmptyText; }

signals:
    void sigUpdateMicOnNum(int iNum);

public slots:
    void slotUpdateAttendeeWidget();
    void slotUpdateKoChatUnJoinList();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintAttendeeList(QPainter& painter);
    void PaintUnJoinList(QPainter& painter);
    void PaintEmpty(QPainter& painter, const QString& text, int textX);
    void DrawAttendeeItem(QPainter& painter, const AttendeeRow& row, const QRect& rect, int localRole, bool forbidOn,
                          bool hasViewer);
    void DrawItemButtons(QPainter& painter, const AttendeeRow& row, const QRect& rect, int localRole);
    void DrawWhiteBoardRadio(QPainter& painter, const AttendeeRow& row, const QRect& rect);
    void DrawUnJoinItem(QPainter& painter, const InviteeRow& row, const QRect& rect, bool manager);
    void DrawAvatar(QPainter& painter, const QRect& rect, const QImage& head, int colorIndex, const QString& text);
    void DrawScrollBar(QPainter& painter);
    void ClearButtons();
    void ClearUnJoinItems();
    bool testPressButton(const QPoint& pt);
    bool testPressAttendeeButton(const QPoint& pt);
    bool testPressUnJoinButton(const QPoint& pt);
    bool PressRadio(const std::string& userId);
    void testHover(const QPoint& pt);
    void testHoverForbidTip(const QPoint& pt);
    void testHoverUnJoinButton(const QPoint& pt);
    void UpdateScrollbar(int count);
    int Clamp(int y) const;
    std::vector<AttendeeRow> CurrentRows() const;

    std::shared_ptr<IAttendeeRowSource> m_source;
    int m_iScrollY = 0;
    int m_iItemHeight = 48;
    int m_iAllItemHeight = 0;
    int m_iHeadSize = 32;
    int m_iScrollbarH = 0;
    int m_iXPos = 0;
    QColor m_bgColor{QStringLiteral("#25282F")};
    QRect m_rectScrollbar;
    bool m_bPressScrollbar = false;
    QPoint m_ptLast;
    bool m_bPress = false;
    bool m_bMicOnList = false;
    bool m_bUnJoinList = false;
    bool m_bForWhiteBoard = false;
    bool m_bWideMargin = false;
    QList<AttendeeItemButton*> m_listButton;
    QList<UnJoinItemRects*> m_listUnJoinItem;
    std::string m_strHoverRemove;
    std::string m_strHoverCall;
    MessageTip* m_pForbidTip = nullptr;
    std::vector<QRect> m_vecForbidRect;
    QStringList m_listPaintedNames;
    QString m_strEmptyText;
};
