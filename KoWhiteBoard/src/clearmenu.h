#pragma once

// The clear menu of the board's starter (clear this end's annotations or
// everyone's, each confirmed) and the restore button shown while the tool
// bar is folded (a click restores, a drag moves it within its bounds).

#include "floating.h"
#include "ratio.h"

#include <QPixmap>
#include <QPoint>
#include <QToolButton>
#include <QWidget>

class QLabel;

class ClearMenu : public QWidget, public Ratio {
    Q_OBJECT
public:
    explicit ClearMenu(QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QLabel* entry(int i) const { return m_entries[i]; }

Q_SIGNALS:
    void sgClearContent(int clearType);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_texts[2];
    int m_types[2] = {1, 0};
    QLabel* m_entries[2] = {};
    QPixmap m_background;
};

class DraggableWgt : public QToolButton, public Ratio {
    Q_OBJECT
public:
    explicit DraggableWgt(QWidget* parent);
    void setMenubar(QWidget* menubar);
    void setBounds(int left, int top, int right, int bottom);
    void fixPos();
    void move2CurScreen();
    void autoPlace();
    bool movedByUser() const { return m_movedByUser != 0; }
    int defTop() const { return m_defTop; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    kowb::DragTracker m_drag;
    bool m_dragged = false;
    int m_bounds[4] = {0, 0, 0, 0};
    int m_movedByUser = 0;
    int m_defLeft;
    int m_defTop;
    QWidget* m_menubar = nullptr;
};
