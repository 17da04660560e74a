#pragma once
// Builders and the window drag the settings and upgrade windows share.

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QMouseEvent;
class QPushButton;
class QWidget;

namespace settingui {

// A child label or push button with its object name and place in the form.
QLabel* Label(QWidget* parent, const QString& name, const QString& text, const QRect& geometry);
QPushButton* Button(QWidget* parent, const QString& name, const QString& text, const QRect& geometry);

// Drags a frameless window by its left button: the press takes the offset
// from the window's corner, a move with the button held places the window.
class WindowDrag {
public:
    void Press(const QWidget* window, const QMouseEvent* event);
    // True when the window moved; `to` gets its new position.
    bool Move(QWidget* window, const QMouseEvent* event, QPoint* to);
    void Release() { m_dragging = false; }

private:
    bool m_dragging = false;
    QPoint m_offset;
};

// A frameless dialog the user moves with the left button; it reports each
// step of the move.
class DragDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

signals:
    void mouseButtonMove(QPoint pos);
    void signalMainWindowMove();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WindowDrag m_drag;
};

} // namespace settingui
