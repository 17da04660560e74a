#pragma once
// The modal question before an appointment is cancelled (or a past meeting
// deleted): exec() gives 1 for "确定" and 0 for "取消" or the close button.

#include <QDialog>
#include <QPoint>

class QFrame;
class QLabel;
class QPushButton;

class mainui_cancelappointment : public QDialog {
    Q_OBJECT
public:
    explicit mainui_cancelappointment(QWidget* parent = nullptr);

    void setGuideText(const QString& text);

private slots:
    void on_pbClose_clicked();
    void on_pushButtonQuit_clicked();
    void on_pushButtonBind_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QFrame* frame;
    QLabel* lblPrompt;
    QPushButton* pbClose;
    QLabel* lblImage;
    QLabel* lblGuide;
    QPushButton* pushButtonQuit;
    QPushButton* pushButtonBind;
    QPoint m_ptPress;
};
