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

class DiscussGroupMoveTo;
class GroupCardsModel;
class GroupDiscussionAssign;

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

    // The actions of a press (the group is kept by id and name, since rows
    // may be rebuilt while a box is open).
    void ToggleFold(const DiscussionPersonData& row);
    void discussionModifyName(const DiscussionPersonData& row);
    void discussionDeleteGroup(const DiscussionPersonData& row);
    void discussionAssignAction(const DiscussionPersonData& row);
    void discussionMoveAction(const DiscussionPersonData& row);
    void discussionJoinAction(const DiscussionPersonData& row);
    // Answers every pending help request of the group.
    void ReplyHelpRequest(const QString& groupId, bool accept);
    GroupDiscussionAssign* AssignPopup() const { return m_assign; }
    DiscussGroupMoveTo* MovePopup() const { return m_moveTo; }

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
    GroupDiscussionAssign* m_assign = nullptr;
    DiscussGroupMoveTo* m_moveTo = nullptr;
};
