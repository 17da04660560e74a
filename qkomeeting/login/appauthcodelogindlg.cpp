/*
 * Holds the SMS-code form and the QR-code form on top of each other and starts with the first one
 * shown. Page changes asked for in the forms arrive as signals and leave as message numbers,
 * through the page's own signal or, for a forgotten password, through the hub. AppDlgBase listens
 * on both routes and shows the page asked for.
 */
#include "appauthcodelogindlg.h"

#include "appauthcodewgt.h"
#include "appqrcodewgt.h"
#include "loginmsgids.h"
#include "qglobaldata.h"

AppAuthCodeLoginDlg::AppAuthCodeLoginDlg(QWidget* parent)
    : LoginPageFrame("AppAuthCodeLoginDlg", QStringLiteral(":/qss/appauthcodelogindlg.qss"), parent)
{
    m_pAuthCodeWgt = new AppAuthCodeWgt(this);
    // Both forms fill the same 340 x 520 area, the size of the card in AppDlgBase, so the upper
    // one covers the other.
    m_pAuthCodeWgt->setGeometry(0, 0, 340, 520);
    m_pAuthCodeWgt->show();
    m_pQRCodeWgt = new AppQRCodeWgt(this);
    m_pQRCodeWgt->setGeometry(0, 0, 340, 520);
    m_pQRCodeWgt->hide();

    connect(m_pAuthCodeWgt, &AppAuthCodeWgt::authCodeWgtSignalMinimize, this,
            [this] { emit appAuthCodeLoginDlgManageSignal(APP_MSG_MINIMIZE); });
    // The signal's int is dropped: a Qt slot may take fewer arguments than its signal sends.
    connect(m_pAuthCodeWgt, &AppAuthCodeWgt::authCodeWgtSignalClose, this, &AppAuthCodeLoginDlg::on_close);
    connect(m_pAuthCodeWgt, &AppAuthCodeWgt::authCodeWgtSignalSwitchToQrCode, this,
            &AppAuthCodeLoginDlg::on_switchLogin);
    connect(m_pAuthCodeWgt, &AppAuthCodeWgt::authCodeWgtSignalBack, this, &AppAuthCodeLoginDlg::on_back);
    connect(m_pAuthCodeWgt, &AppAuthCodeWgt::authCodeWgtSignalRegist, this, &AppAuthCodeLoginDlg::on_regist);
    connect(m_pAuthCodeWgt, &AppAuthCodeWgt::authCodeWgtSignalAccountLogin, this,
            &AppAuthCodeLoginDlg::on_accountLogin);
    connect(m_pAuthCodeWgt, &AppAuthCodeWgt::authCodeWgtSignalForgetPassword, this,
            &AppAuthCodeLoginDlg::on_forgerPassword);
    connect(m_pQRCodeWgt, &AppQRCodeWgt::qrCodeWgtSignalMinimize, this,
            [this] { emit appAuthCodeLoginDlgManageSignal(APP_MSG_MINIMIZE); });
    connect(m_pQRCodeWgt, &AppQRCodeWgt::qrCodeWgtSignalClose, this, &AppAuthCodeLoginDlg::on_close);
    connect(m_pQRCodeWgt, &AppQRCodeWgt::qrCodeWgtSignalSwitchToLogin, this, &AppAuthCodeLoginDlg::on_switchLogin);
}

AppAuthCodeLoginDlg::~AppAuthCodeLoginDlg() = default;

void AppAuthCodeLoginDlg::on_switchLogin()
{
    // sender() is the form whose signal is being handled. It is null when the slot is called
    // directly, so the swap relies on the connections made in the constructor.
    Swap(sender(), m_pAuthCodeWgt, m_pQRCodeWgt);
}

void AppAuthCodeLoginDlg::on_back()
{
    emit appAuthCodeLoginDlgManageSignal(APP_MSG_BACK_TO_STARTUP);
}

void AppAuthCodeLoginDlg::on_accountLogin(const QString& str)
{
    // The start-up window copies the text before its handler returns.
    const QByteArray text = str.toLatin1();
    // The address is valid only while text exists, so the receiver has to be connected directly; a
    // queued one would read freed memory.
    emit appAuthCodeLoginDlgManageSignal(APP_MSG_SHOW_LOGIN, reinterpret_cast<uintptr_t>(text.constData()));
}

void AppAuthCodeLoginDlg::on_regist()
{
    emit appAuthCodeLoginDlgManageSignal(APP_MSG_SHOW_REGISTER);
}

void AppAuthCodeLoginDlg::on_forgerPassword()
{
    // AppDlgBase answers this by reading the number from the SMS-code form itself, so none is sent
    // along.
    emit QGlobalData::Instance()->sigAppUIMsg(APP_MSG_SHOW_FETCH_PASSWORD, nullptr);
}

void AppAuthCodeLoginDlg::on_close()
{
    CloseClient();
}

void AppAuthCodeLoginDlg::ShowAuthCodeForm()
{
    // Only the SMS-code form changes: a QR-code form left shown stays above it.
    m_pAuthCodeWgt->ResetForm();
    m_pAuthCodeWgt->show();
}

void AppAuthCodeLoginDlg::SetPhoneNumber(const QString& phone)
{
    m_pAuthCodeWgt->SetPhoneNumber(phone);
}

void AppAuthCodeLoginDlg::OnLoginFinished()
{
    // The SMS-code form has no step of its own.
    if (!m_pAuthCodeWgt->isVisible() && m_pQRCodeWgt->isVisible())
        m_pQRCodeWgt->OnLoginFinished();
}
