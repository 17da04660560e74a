#pragma once
// The main window's one-line notice: title, message, OK (1) and Cancel (0).
// Callers hide Cancel; the box can be dragged from anywhere but its buttons.

#include <QDialog>
#include <QPoint>

namespace Ui {
class MainUIMessageBox;
}

class MainUIMessageBox : public QDialog {
    Q_OBJECT

public:
    explicit MainUIMessageBox(QString text, QWidget* parent = nullptr);
    ~MainUIMessageBox() override;

    // false hides Cancel and centres OK; true shows Cancel again.
    void SetTipVisible(bool visible);

public slots:
    void on_pbOk_clicked();
    void on_pbCancel_clicked();
    void on_pbClose_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::MainUIMessageBox* ui;
    bool m_dragging = false;
    QPoint m_lastPos;
};
