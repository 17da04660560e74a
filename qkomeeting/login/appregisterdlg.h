#pragma once
// The registration page: a mainland mobile number and an SMS code register
// the number (or sign in its account) and log the user in.

#include <komeetingdll/komsgpayload.h>

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

class AppRegisterDlg : public QDialog {
    Q_OBJECT
public:
    explicit AppRegisterDlg(QWidget* parent = nullptr);

    void ResetInput();

signals:
    void appRegisterDlgManageSignal(int message, uint param = 0);

public slots:
    void on_timeout();
    void on_middleLayerPostMsg(const KoMsgPayload& payload);
    void on_checkBoxAgree_stateChanged(int);
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);
    void on_pushButtonReturn_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RequestCode();
    void Register();

    QTimer* m_pTimer;
    QWidget* labelBack;
    QLineEdit* lineEditPhone;
    QLineEdit* lineEditVerificationCode;
    QPushButton* pushButtonVerificationCode;
    QCheckBox* checkBoxAgree;
};
