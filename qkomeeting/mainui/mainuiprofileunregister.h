#pragma once
// Account deletion: the identity check by an SMS code to the account's own
// number (result 2 when verified, 1 when closed), and the final confirmation
// (result 1 when the deletion was asked for, 0 when closed).

#include <komeetingdll/komsgpayload.h>

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class MainUiProfileUnRegister : public QDialog {
    Q_OBJECT
public:
    explicit MainUiProfileUnRegister(QWidget* parent = nullptr);

public slots:
    void slotGetAuthCodeTimeout();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnMessage(const KoMsgPayload& payload);
    void Verify();

    QTimer* m_pTimer;
    QLabel* labelPhone;
    QLineEdit* lineEditVerifyCode;
    QPushButton* pushButtonGetVerifyCode;
};

class MainUiProfileUnRegisterConfirm : public QDialog {
    Q_OBJECT
public:
    explicit MainUiProfileUnRegisterConfirm(QWidget* parent = nullptr);
    void SetConfirmCode(const QString& code) { m_confirmCode = code; }

private:
    void UnRegister();

    QString m_confirmCode;
    QCheckBox* checkBoxUnRegisterAgree;
};
