/*
 * Declares the page that AppDlgBase makes on first use and drives through its methods and its
 * signal; both forms are its Qt children and live as long as it does.
 */
#pragma once
// The SMS-code login page: the SMS-code form and the QR-code form.

#include "loginpageframe.h"

#include <cstdint>

class AppAuthCodeWgt;
class AppQRCodeWgt;

class AppAuthCodeLoginDlg : public LoginPageFrame {
    Q_OBJECT
public:
    explicit AppAuthCodeLoginDlg(QWidget* parent = nullptr);
    ~AppAuthCodeLoginDlg() override;

    void ShowAuthCodeForm();
    void SetPhoneNumber(const QString& phone);
    void OnLoginFinished();

    AppAuthCodeWgt* AuthCodeForm() const { return m_pAuthCodeWgt; }
    AppQRCodeWgt* QrCodeForm() const { return m_pQRCodeWgt; }

signals:
    // param is 0 or the address of Latin-1 text that is valid only during the emission.
    void appAuthCodeLoginDlgManageSignal(int message, uintptr_t param = 0);

public slots:
    void on_switchLogin();
    void on_back();
    void on_accountLogin(const QString& str);
    void on_regist();
    void on_forgerPassword();
    void on_close();

private:
    AppAuthCodeWgt* m_pAuthCodeWgt;
    AppQRCodeWgt* m_pQRCodeWgt;
};
