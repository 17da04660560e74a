// Two small windows of the discussion window: the pop-up that moves one
// member to another group, and the panel that sends one message to every
// group.
#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>
#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
struct DiscussionPersonData;

struct DiscussionGroupData {
    QString strGroupId;
    QString strName;
    // Written by each paint in widget coordinates; empty for a row that was not drawn.
    QRect rcItem;
    int iCount = 0;
};

class DiscussGroupMoveTo final : public QWidget {
    Q_OBJECT
public:
    explicit DiscussGroupMoveTo(QWidget* parent);

    void SetMoveMember(const DiscussionPersonData& row);
    void SetTargetGroups(const QVector<DiscussionGroupData>& targets);
    // The rectangles in these entries are those of the last paint.
    const QVector<DiscussionGroupData>& Targets() const { return m_listTarget; }
    // Empty while all rows fit.
    QRect ThumbRect() const { return m_rcThumb; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void SetScrollPos(int pos);
    void ScrollBy(int delta);
    void Clamp();

    QString m_uuid;
    QString m_name;
    int m_status = 0;
    QVector<DiscussionGroupData> m_listTarget;
    // Index into m_listTarget, or -1 for no row.
    int m_hover = -1;
    static constexpr int m_iItemHeight = 36;
    // Content pixels hidden above the view; Clamp keeps it from going below 0 or past the last
    // row.
    int m_iScrollPos = 0;
    // Known only after a paint. Until then it is 0, and scrolling clamps to the top.
    int m_iContentHeight = 0;
    int m_iThumbHeight = 0;
    QRect m_rcThumb;
    // Tested before m_bDragContent on a move; a release ends both drags.
    bool m_bDragThumb = false;
    bool m_bDragContent = false;
    // Pointer position at the last step of a content drag.
    QPoint m_ptLast;
};

class DlgDisGrpChat final : public QWidget {
    Q_OBJECT
public:
    explicit DlgDisGrpChat(QWidget* parent);

    // The child widgets are created in the constructor and belong to their Qt parents.
    QFrame* frame;
    QLabel* labelSendTo;
    QPlainTextEdit* plainTextEdit;
    QPushButton* pushButtonCancel;
    QPushButton* pushButtonSend;

public slots:
    void on_pushButtonSend_clicked();
    void on_pushButtonCancel_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
