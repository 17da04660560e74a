/*
 * Declares a self-painted list widget and the pop-up that holds it together with a search line.
 * The list keeps every row in m_all and the search result in m_filtered, and m_bFilter alone
 * decides which of the two ShownItems and Shown hand out. A pick leaves the list as SelectMember
 * and the pop-up as sigAttendeeItemSelected; neither signal carries the row, so a receiver reads
 * it back through GetSelectedItem or GetSelectedAttendee.
 */
#pragma once
// The quality monitor's participant picker: a search line over a painted,
// scrollable list whose first row "默认" stands for the loudest and the
// largest participant. A press on a row picks it and closes the pop-up.

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QAction;
class QFrame;
class QLineEdit;

struct QosAttendeeItem {
    bool bSelected = false;
    QRect rcPaint;
    QString qstrName;
    QString qstrUserId;
    // Both states start at 0, so a row whose devices were never filled in reads as closed, not as
    // having none.
    int iMicState = 0;    // 0 closed, 1 open, 2 none
    int iCameraState = 0; // 0 closed, 1 open, 2 none
    bool bDefault = false;
};

class listAttendeeWgt : public QWidget {
    Q_OBJECT
public:
    explicit listAttendeeWgt(QWidget* parent = nullptr);

    void RefreshAttendees();
    void SelectFirst();
    void SetFilterText(QString text);
    QosAttendeeItem GetSelectedItem() const { return m_selected; }

    // What the list shows now, its scroll state and the handle's hit area.
    QList<QosAttendeeItem> ShownItems() const { return m_bFilter ? m_filtered : m_all; }
    int ScrollOffset() const { return m_iScrollOffset; }
    int ContentHeight() const { return m_iContentHeight; }
    int HandleLength() const { return m_iHandleLength; }
    QRect HandleRect() const { return m_rcHandle; }

signals:
    void SelectMember();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void DrawItem(QPainter& painter, QosAttendeeItem& item, const QRect& box);
    bool SelectItemAt(const QPoint& point);
    void UpdateScrollRange();
    void PaintScrollBar(QPainter& painter);
    void SetScrollPos(int value);
    void ScrollBy(int delta);
    // Gives the live list for changes in place, unlike ShownItems, which returns a copy. Rows are
    // values, so a change made while the filter is on reaches m_filtered only and m_all keeps its
    // old row.
    QList<QosAttendeeItem>& Shown() { return m_bFilter ? m_filtered : m_all; }

    int m_iHandleLength = 0;
    int m_iScrollOffset = 0;
    int m_iContentHeight = 0;
    const int m_iRowHeight = 32;
    bool m_bHandleDrag = false;
    bool m_bContentDrag = false;
    bool m_bFilter = false;
    QRect m_rcHandle;
    QPoint m_ptLast;
    QList<QosAttendeeItem> m_all;
    QList<QosAttendeeItem> m_filtered;
    // A copy of the row, not an index or pointer, so it stays valid when either list is rebuilt,
    // but it does not follow later changes to that row.
    QosAttendeeItem m_selected;
};

class DlgQosUserSearch : public QWidget {
    Q_OBJECT
public:
    explicit DlgQosUserSearch(QWidget* parent = nullptr);

    void RefreshAttendeeList();
    QosAttendeeItem GetSelectedAttendee() const;
    void SelectFirst();

    QFrame* frame = nullptr;
    QLineEdit* lineEditSearch = nullptr;
    listAttendeeWgt* List() const { return m_pList; }
    QFrame* BackgroundFrame() const { return m_pBackground; }
    bool IsClearShown() const;

signals:
    void sigAttendeeItemSelected();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* m_pBackground = nullptr;
    listAttendeeWgt* m_pList = nullptr;
    QAction* m_pSearchAction = nullptr;
    QAction* m_pClearAction = nullptr;
};
