/*
 * Asks whether closing should quit or hide the program, greying the main window through show and
 * hide events. Exit and Hide both clear the first-close flag and store the choice, while Close and
 * Cancel leave the settings untouched.
 */
#include "mainui_close.h"

#include "dialogsetup.h"
#include "ui_mainui_close.h"

#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/koaccounthelper.h>

mainui_close::mainui_close(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::mainui_closeClass)
{
    ui->setupUi(this);
    SetUpFramelessDialog(this, QStringLiteral(":/qss/dialog/mainui_close.qss"));
}

mainui_close::~mainui_close()
{
    delete ui;
}

void mainui_close::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The provider pointer can be null; the question then shows without greying anything.
    if (GrayProvider* main = CGlobal::Instance().m_pGrayProvider)
        main->mainUiGrayWindow();
}

void mainui_close::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (GrayProvider* main = CGlobal::Instance().m_pGrayProvider)
        main->mainUiDisableGrayWindow();
}

void mainui_close::on_pbClose_clicked()
{
    close();
}

void mainui_close::on_pbCancel_clicked()
{
    close();
}

// The choice is stored before the exit starts; true stands for exit, false for hide.
void mainui_close::on_pbExit_clicked()
{
    CGlobal& global = CGlobal::Instance();
    global.SetFirstCloseApp(false);
    global.SetMiniOrExit(true);
    QGlobalData::AppHandleExit();
}

void mainui_close::on_pbHide_clicked()
{
    CGlobal& global = CGlobal::Instance();
    global.SetFirstCloseApp(false);
    global.SetMiniOrExit(false);
    close();
    // The login state decides who hides: this dialog's own signal when logged on, otherwise the
    // hub's.
    if (CKoAccountHelper::GetInstance().IsUserLogon())
        emit sigHideMainui();
    else
        emit QGlobalData::Instance()->sigHideAppDlgBase();
}
