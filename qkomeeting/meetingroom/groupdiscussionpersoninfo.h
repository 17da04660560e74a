// The painted group cards of the discussion window: every group as a header
// with its members below (unless folded), the actions each row offers as
// hit areas, hover, wheel, thumb and content drags. The groups and members
// are the window's GroupCardsModel; the cards only lay them out and paint.
#pragma once

#include "discussionpersondata.h"

#include <QPoint>
#include <QRect>
#include <QVector>
#include <QWidget>

class GroupCardsModel;

class GroupDiscussionPersonInfo final : public QWidget {
    Q_OBJECT
public:
    GroupDiscussionPersonInfo(QWidget* parent, GroupCardsModel& model);

    // The rows of the last paint, with their places and hit areas.
    const QVector<DiscussionPersonData>& PaintedRows() const { return m_listPaint; }
    int ScrollPos() const { return m_iScrollPos; }
    int ContentHeight() const { return m_iContentHeight; }
    QRect ThumbRect() const { return m_rcThumb; }
    void ScrollBy(int delta);
    void SetScrollPos(int pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Clamp();
    void PaintHeader(QPainter& p, DiscussionPersonData& row, bool hovered);
    void PaintMember(QPainter& p, DiscussionPersonData& row);

    GroupCardsModel& m_model;
    QVector<DiscussionPersonData> m_listPaint;
    int m_hoverIndex = -1; // in m_listPaint
    int m_iScrollPos = 0;
    int m_iContentHeight = 0;
    int m_iThumbHeight = 0;
    int m_lastVisibleHeight = 0;
    QRect m_rcThumb;
    bool m_bDragThumb = false;
    bool m_bDragContent = false;
    QPoint m_ptLast;
};
