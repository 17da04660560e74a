/*
 * Declares the frame that creates, owns and deletes two login forms; the pointers its accessors
 * hand out are valid only as long as the dialog lives.
 */
#pragma once
// The password login page: the account form and the QR-code form.

#include "loginpageframe.h"

#include <cstdint>

class AppLoginWgt;
class AppQRCodeWgt;

class AppLoginDlg : public LoginPageFrame {
    Q_OBJECT
public:
    explicit AppLoginDlg(QWidget* parent = nullptr);
    ~AppLoginDlg() override;

    void ResetLoginPage();
    void SetAccount(const QString& account);
    void OnLoginSucceeded();

    AppLoginWgt* LoginForm() const { return m_pLoginWgt; }
    AppQRCodeWgt* QrCodeForm() const { return m_pQRCodeWgt; }

signals:
    // For the SMS code login, wParam is the address of a text that exists only during the emit.
    void appLoginDlgManageSignal(int message, uintptr_t wParam = 0);

public slots:
    void on_switchLogin();
    void on_back();
    void on_regist();
    void on_authCode(const QString& strCode);
    void on_forgerPassword();
    void on_close();

private:
    AppLoginWgt* m_pLoginWgt;
    AppQRCodeWgt* m_pQRCodeWgt;
};
