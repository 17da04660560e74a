/*
 * Turns the buttons of a fixed question into a dialog result: OK gives Accepted, while Cancel and
 * Close give Rejected, so a caller of exec() needs to test only for Accepted.
 */
#include "mainui_confirm.h"

#include "dialogsetup.h"
#include "ui_mainui_confirm.h"

mainui_confirm::mainui_confirm(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::MainUIConfirm)
{
    ui->setupUi(this);
    SetUpFramelessDialog(this, QStringLiteral(":/qss/dialog/mainui_confirm.qss"));
}

mainui_confirm::~mainui_confirm()
{
    delete ui;
}

void mainui_confirm::on_pushButtonOk_clicked()
{
    done(QDialog::Accepted);
}

void mainui_confirm::on_pushButtonCancel_clicked()
{
    done(QDialog::Rejected);
}

void mainui_confirm::on_pushButtonClose_clicked()
{
    done(QDialog::Rejected);
}

void mainui_confirm::onClickMacBtn(int iBtnType, QPushButton*)
{
    // Button type 0 counts as a refusal; other types are ignored.
    if (iBtnType == 0)
        done(QDialog::Rejected);
}
