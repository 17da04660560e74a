#pragma once
// The three-way question box: Cancel, a middle choice (102) and a main
// choice (101). Run with exec() it ends with the result; given a callback
// it hides and hands the result over instead. Cancel and close end it
// without a result and without the callback.

#include <QDialog>
#include <QPoint>
#include <QString>

#include <functional>

class QPushButton;

namespace Ui {
class ConfirmWidget3;
}

class ConfirmWidget3 : public QDialog {
    Q_OBJECT

public:
    enum Result { ResultMain = 101, ResultMiddle = 102 };

    ConfirmWidget3(bool dark, QWidget* parent = nullptr);
    ~ConfirmWidget3() override;

    // The two-line question about a meeting of the user's that still runs.
    void SetMsgTip(QString& meetingNumber, QString& topic);
    // Window-modal; the main choice then asks a second question first.
    void SetModal();
    // A one-line question; shown at once only when a callback is given.
    void ShowConfirm(QString message, QString mainText, QString middleText, QString cancelText, QString title,
                     std::function<void(int)> callback);

public slots:
    void on_toolButtonReturn_clicked();
    void on_toolButtonCancel_clicked();
    void on_pushButtonClose_clicked();
    void on_pushButtonYes_clicked();
    void onEndDlgMsg(int iEndType, int iMsgTag);
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Finish(int result);
    void LayOutTitle();
    int TitleBottom() const;

    Ui::ConfirmWidget3* ui;
    QPoint m_dragPoint;
    bool m_bTwoLines = false;
    std::function<void(int)> m_callback;
    bool m_bModal = false;
    int m_shadow = 0;
};
