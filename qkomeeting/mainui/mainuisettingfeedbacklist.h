#pragma once
// A painted multi-select grid of issue types from the server's
// "feedback_issues" configuration (one group of it), with its own scroll
// handle. Long names are shortened on screen only; the selection reports the
// full names.

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

class MainUiSettingFeedbackList : public QWidget {
public:
    explicit MainUiSettingFeedbackList(QWidget* parent = nullptr);
    ~MainUiSettingFeedbackList() override;

    void refreshFeedbackList();
    void setType(int type);
    QString getSelectedText() const;
    void clearSelection();

    // Read-only views for the window that hosts the list.
    int ItemCount() const { return m_items.size(); }
    QString ItemText(int i) const { return m_items.value(i).shown; }
    QRect ItemRect(int i) const { return m_items.value(i).rect; }
    bool ItemSelected(int i) const { return m_items.value(i).selected; }
    int ContentHeight() const { return m_contentHeight; }
    int ScrollOffset() const { return m_scroll; }
    // The server's "feedback_issues" text as it arrived ("" before any).
    static QByteArray IssueText();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Item {
        bool selected = false;
        QString name;  // as configured
        QString shown; // at most 9 characters and ".."
        QRect rect;
    };
    void UpdateMetrics();
    void ScrollTo(int offset);

    QList<Item> m_items;
    int m_scroll = 0;
    int m_contentHeight = 0;
    int m_handleLength = 0;
    QRect m_handleRect;
    bool m_bDragging = false;
    QPoint m_lastPos;
    int m_type = 0;
    int m_columns = 3;
    int m_left = 1;
    int m_top = 1;
    QString m_background = QStringLiteral("#FFFFFF");
};
