/*
 * Declares a dialog that its owner prepares through the three setters before a login and then
 * informs through OnLoginFinished when the login is done. The user's actions arrive at the slots,
 * which the constructor connects itself.
 */
#pragma once
// The enterprise login page: mailbox prefix and password of a private-cloud
// account; the account (never the password) is remembered.

#include <QDialog>

class KeyReceiver;
class LoadingWgt;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class AppEnterpriseDlg : public QDialog {
    Q_OBJECT
public:
    explicit AppEnterpriseDlg(QWidget* parent = nullptr);
    ~AppEnterpriseDlg() override;

    // Set this before the login is sent, since the flags are read at that moment; join takes
    // precedence over share.
    void SetLoginForJoin(bool on) { m_bJoinAfterLogin = on; }
    void SetLoginForShare(bool on) { m_bShareAfterLogin = on; }
    void SetFromAuthCodeLogin(bool on) { m_bBackToAuthCode = on; }
    void ShowLoading(bool show);
    void OnLoginFinished();

public slots:
    void on_loginButton_clicked();
    void on_backButton_clicked();
    void on_closeButton_clicked();
    void on_minimizeButton_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);
    void on_passwordShowButton_clicked(bool bCheck);
    void on_accountCancelButton_clicked();
    void slotNameFilter(const QString& qstrText);
    void slotLoginSuccess();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnLoginRefused();

    LoadingWgt* m_pLoading;
    // Owned by the dialog and deleted in its destructor, unlike the widgets, which are Qt
    // children.
    KeyReceiver* m_pKeyReceiver;
    bool m_bJoinAfterLogin = false;
    bool m_bShareAfterLogin = false;
    bool m_bBackToAuthCode = false;
    // What slotNameFilter puts back when a change to the password is refused.
    QString m_lastAcceptedPassword;

    QLabel* labelOALogin;
    QPushButton* pushButtonBack;
    QLabel* labelBack;
    QPushButton* minimizeButton;
    QPushButton* closeButton;
    QLineEdit* accountEdit;
    QLineEdit* passwordEdit;
    QPushButton* passwordShowButton;
    QPushButton* loginButton;
    QCheckBox* checkBoxAgree;
};
