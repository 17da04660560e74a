#pragma once
// The password change dialog: an SMS code to the account's verified phone
// authorises a new password.

#include <komeetingdll/komsgpayload.h>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class MainUiProfileModifyPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit MainUiProfileModifyPasswordDlg(QWidget* parent = nullptr);

    void SetPhoneNumber(const QString& phone);
    // At least two of the kinds letter, digit and other.
    static bool CheckPasswordValid(const QString& password);

public slots:
    void on_closeButton_clicked();
    void on_authCodeButton_clicked();
    void on_cancelButton_clicked();
    void on_acceptButton_clicked();
    void on_timeout();
    void on_middleLayerPostMsg(const KoMsgPayload& payload);
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Tip(const QString& text);

    QString m_phone;
    QTimer* m_pTimer;
    QLabel* phoneNumberLabel;
    QLineEdit* authcodeEdit;
    QPushButton* authCodeButton;
    QLineEdit* newPasswordEdit;
    QLineEdit* reenterPasswordEdit;
};
