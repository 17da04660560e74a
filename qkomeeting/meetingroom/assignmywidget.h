// The painted member list of the assignment pop-up: check boxes, a name
// filter, its own thin scroll bar, wheel and drag scrolling.
#pragma once

#include "discussionpersondata.h"
#include "groupdiscussionrecords.h"

#include <QList>
#include <QWidget>

#include <memory>

// Keeps a self-painted, scrollable list of members to pick from. Rows are DiscussionPersonData
// objects held by pointer in m_listAll, m_listSearch and m_listShow, and RowsToShow chooses
// between the first two by m_bSearch. Scroll offset, content height and thumb geometry live in
// fields next to the two drag flags and the last mouse point, so they last from one event to the
// next.
class AssignMyWidget : public QWidget {
    Q_OBJECT
public:
    explicit AssignMyWidget(QWidget* parent = nullptr);
    ~AssignMyWidget() override;

    void SetMembers(const QVector<DiscussMemberItem>& members);
    QList<DiscussionPersonData*> GetSelectedMembers() const;
    void SetSearchText(const QString& text);

    void UpdateScrollRange();
    void SetScrollPos(int position);
    void ScrollBy(int delta);

    int ScrollPos() const { return m_iScrollPos; }
    int ContentHeight() const { return m_iContentHeight; }
    int ThumbHeight() const { return m_iThumbHeight; }
    QRect ThumbRect() const { return m_rcThumb; }
    bool Searching() const { return m_bSearch; }
    // Handed out by reference, as is AllRows: the result follows later changes of the list, so
    // copy it before a call that may alter the rows.
    const QList<DiscussionPersonData*>& ShownRows() const { return m_listShow; }
    const QList<DiscussionPersonData*>& AllRows() const { return m_listAll; }

signals:
    void SelectMember();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintScrollBar(QPainter& painter);
    void PaintRow(QPainter& painter, DiscussionPersonData& row, const QRect& rect);
    void Clamp();
    // While a search is on, an empty m_listSearch is returned as it is, without falling back to
    // m_listAll.
    const QList<DiscussionPersonData*>& RowsToShow() const { return m_bSearch ? m_listSearch : m_listAll; }
    void ClearRows();

    static constexpr int m_iItemHeight = 32;
    int m_iScrollPos = 0;
    int m_iContentHeight = 0;
    int m_iThumbHeight = 0;
    QRect m_rcThumb;
    bool m_bDragThumb = false;
    bool m_bDragContent = false;
    QPoint m_ptLast;
    bool m_bSearch = false;
    QString m_strSearch;
    QList<DiscussionPersonData*> m_listAll;
    QList<DiscussionPersonData*> m_listSearch;
    QList<DiscussionPersonData*> m_listShow;
};
