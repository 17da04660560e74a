/*
 * Lays the account form and the QR-code form over each other in one frame and shows one at a time.
 * Requests from either form become messages for the outer router, except the password reset, which
 * goes out through QGlobalData. A successful login is passed back to the form in view.
 */
#include "applogindlg.h"

#include "apploginwgt.h"
#include "appqrcodewgt.h"
#include "loginmsgids.h"
#include "qglobaldata.h"

#include <QLineEdit>

AppLoginDlg::AppLoginDlg(QWidget* parent) : LoginPageFrame("AppLoginDlg", QStringLiteral(":/qss/applogindlg.qss"), parent)
{
    m_pLoginWgt = new AppLoginWgt(this);
    m_pLoginWgt->setGeometry(0, 0, 340, 520);
    m_pLoginWgt->show();
    m_pQRCodeWgt = new AppQRCodeWgt(this);
    m_pQRCodeWgt->setGeometry(0, 0, 340, 520);
    m_pQRCodeWgt->hide();

    connect(m_pLoginWgt, &AppLoginWgt::loginWgtSignalMinimize, this,
            [this] { emit appLoginDlgManageSignal(APP_MSG_MINIMIZE); });
    connect(m_pLoginWgt, &AppLoginWgt::loginWgtSignalClose, this, &AppLoginDlg::on_close);
    connect(m_pLoginWgt, &AppLoginWgt::loginWgtSignalSwitchToQrCode, this, &AppLoginDlg::on_switchLogin);
    connect(m_pLoginWgt, &AppLoginWgt::loginWgtSignalBack, this, &AppLoginDlg::on_back);
    connect(m_pLoginWgt, &AppLoginWgt::loginWgtSignalRegist, this, &AppLoginDlg::on_regist);
    connect(m_pLoginWgt, &AppLoginWgt::loginWgtSignalAuthCode, this, &AppLoginDlg::on_authCode);
    connect(m_pLoginWgt, &AppLoginWgt::loginWgtSignalForgetPassword, this, &AppLoginDlg::on_forgerPassword);
    connect(m_pQRCodeWgt, &AppQRCodeWgt::qrCodeWgtSignalMinimize, this,
            [this] { emit appLoginDlgManageSignal(APP_MSG_MINIMIZE); });
    connect(m_pQRCodeWgt, &AppQRCodeWgt::qrCodeWgtSignalClose, this, &AppLoginDlg::on_close);
    connect(m_pQRCodeWgt, &AppQRCodeWgt::qrCodeWgtSignalSwitchToLogin, this, &AppLoginDlg::on_switchLogin);
}

AppLoginDlg::~AppLoginDlg()
{
    delete m_pQRCodeWgt;
    delete m_pLoginWgt;
}

void AppLoginDlg::on_switchLogin()
{
    // Both forms are connected here, and sender() tells which one asked. It is null outside a
    // signal's call, so this slot should not be called directly.
    Swap(sender(), m_pLoginWgt, m_pQRCodeWgt);
}

void AppLoginDlg::on_back()
{
    emit appLoginDlgManageSignal(APP_MSG_BACK_TO_STARTUP);
}

void AppLoginDlg::on_regist()
{
    emit appLoginDlgManageSignal(APP_MSG_SHOW_REGISTER);
}

void AppLoginDlg::on_authCode(const QString& strCode)
{
    // The router reads the text during the call.
    const QByteArray text = strCode.toLatin1();
    // The number is the address of a local array, so a queued receiver would read it after it is
    // gone.
    emit appLoginDlgManageSignal(APP_MSG_SHOW_AUTHCODE_LOGIN, reinterpret_cast<uintptr_t>(text.constData()));
}

void AppLoginDlg::on_forgerPassword()
{
    emit QGlobalData::Instance()->sigAppUIMsg(APP_MSG_SHOW_FETCH_PASSWORD_FROM_LOGIN, nullptr);
}

void AppLoginDlg::on_close()
{
    CloseClient();
}

void AppLoginDlg::ResetLoginPage()
{
    m_pLoginWgt->resetDefault();
    m_pLoginWgt->show();
    m_pQRCodeWgt->hide();
}

void AppLoginDlg::SetAccount(const QString& account)
{
    // Found by the object name given in AppLoginWgt's constructor; renaming it there would yield a
    // null pointer here. Setting a different text also runs the form's change slot, which fills in
    // the saved password of a known account.
    m_pLoginWgt->findChild<QLineEdit*>(QStringLiteral("accountEdit"))->setText(account);
}

void AppLoginDlg::OnLoginSucceeded()
{
    // isVisible() is false for both forms while this page is hidden, and then neither is told.
    if (m_pLoginWgt->isVisible())
        m_pLoginWgt->OnLoginSucceeded();
    else if (m_pQRCodeWgt->isVisible())
        m_pQRCodeWgt->OnLoginFinished();
}
