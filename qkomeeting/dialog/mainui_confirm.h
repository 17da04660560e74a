#pragma once
// The profile page's fixed question: changing the password needs a bound
// phone number. Accepted (1) only for "bind now".

#include <QDialog>

class QPushButton;

namespace Ui {
class MainUIConfirm;
}

class mainui_confirm : public QDialog {
    Q_OBJECT

public:
    explicit mainui_confirm(QWidget* parent = nullptr);
    ~mainui_confirm() override;

public slots:
    void on_pushButtonOk_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonClose_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

private:
    Ui::MainUIConfirm* ui;
};
