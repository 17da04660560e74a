/*
 * Declares a dialog that tells its owner what to do through one signal and takes answers from the
 * middle layer as KoMsgPayload in a public slot.
 */
#pragma once
// The password reset page: phone number, SMS code and the new password twice.

#include <komeetingdll/komsgpayload.h>

#include <QDialog>

class KeyReceiver;
class QLineEdit;
class QPushButton;
class QTimer;

class AppFetchPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit AppFetchPasswordDlg(QWidget* parent = nullptr);
    ~AppFetchPasswordDlg() override;

    void ResetInput();
    void SetPhoneNumber(const QString& phone);
    // At least two of the kinds letter, digit and other.
    static bool CheckPasswordValid(const QString& password);

signals:
    // Unlike the uintptr_t of appLoginDlgManageSignal, a uint is too narrow for a pointer on
    // 64-bit desktops, so param can carry a number but not the address of a text.
    void appFetchPasswordDlgManageSignal(int message, uint param = 0);

public slots:
    void on_closeButton_clicked();
    void on_minimizeButton_clicked();
    void on_submitButton_clicked();
    void on_backButton_clicked();
    void on_authCodeButton_clicked();
    void on_middleLayerPostMsg(const KoMsgPayload& payload);
    void on_timeout();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Tip(const QString& text, QWidget* parent);

    // None of these pointers has an initialiser here, so the constructor must set them before a
    // slot or event handler runs.
    QTimer* m_pTimer;
    KeyReceiver* m_pKeyReceiver;
    QLineEdit* lineEditCountryCode;
    QLineEdit* phoneNumberEdit;
    QLineEdit* authCodeEdit;
    QPushButton* authCodeButton;
    QLineEdit* newPasswordEdit;
    QLineEdit* newPasswordEdit_2;
    QWidget* labelBack;
};
