/*
 * Declares a form whose controls are Qt children and are freed with it. Requests start in the
 * click slots, the answer about the code comes back through on_middleLayerPostMsg, and minimise,
 * close and the switch to the QR code are signalled to the page that holds the form.
 */
#pragma once
// The SMS-code login form: a mainland mobile number, a code sent to it with
// its 60 s count-down, the consent, and the login through the account client.

#include <komeetingdll/komsgpayload.h>

#include <QString>
#include <QWidget>

class AppBottomBtn;
class KeyReceiver;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class WidgetTexItem;

class AppAuthCodeWgt : public QWidget {
    Q_OBJECT
public:
    explicit AppAuthCodeWgt(QWidget* parent = nullptr);
    ~AppAuthCodeWgt() override;

    void ResetForm();
    // An empty text clears the field.
    void SetPhoneNumber(const QString& phone);
    // The text as typed, possibly incomplete; AppDlgBase checks it before passing it to the
    // password page.
    QString GetPhoneNumber() const;

signals:
    void authCodeWgtSignalMinimize();
    void authCodeWgtSignalClose(int done);
    void authCodeWgtSignalSwitchToQrCode();
    void authCodeWgtSignalBack();
    void authCodeWgtSignalRegist();
    void authCodeWgtSignalAccountLogin(QString str);
    void authCodeWgtSignalForgetPassword();

public slots:
    void on_loginButton_clicked();
    void on_authCodeButton_clicked();
    void on_timeout();
    // Takes every middle-layer message and drops all but WM_AUTHCODE_SUCCESS, and that one too
    // while the form is hidden.
    void on_middleLayerPostMsg(const KoMsgPayload& payload);
    void on_minimizeButton_clicked();
    void on_closeButton_clicked();
    void on_switchLoginButton_clicked();
    void on_backButton_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Drives the count-down on authCodeButton; ResetForm stops it.
    QTimer* m_pTimer;
    // Owned without a Qt parent and deleted in the destructor.
    KeyReceiver* m_pKeyReceiver;
    WidgetTexItem* m_pWidgetTexItem = nullptr;
    AppBottomBtn* m_pBottom = nullptr;

    QPushButton* closeButton;
    QPushButton* minimizeButton;
    QPushButton* switchLoginButton;
    QPushButton* switchLoginButton_mac;
    QLabel* authCodeLabel;
    QPushButton* pushButtonBack;
    QLabel* labelBack;
    QLabel* labelAddTag;
    QLineEdit* lineEditCountryCode;
    QFrame* lineAfterCountryCode;
    QLineEdit* phoneNumberEdit;
    QFrame* lineAfterPhone;
    QLineEdit* authCodeEdit;
    QPushButton* authCodeButton;
    QFrame* lineAfterAuthCode;
    QPushButton* loginButton;
    QCheckBox* checkBoxAgree;
    QFrame* lineAfterRegist;
    QCheckBox* keepLoginCheck;
};
