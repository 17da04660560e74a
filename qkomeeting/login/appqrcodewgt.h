#pragma once
// The QR-code login form: on every show it asks for a sign-in address, draws
// it as a QR code and lets the account client poll until a phone confirms.

#include <komeetingdll/komsgpayload.h>

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

class AppQRCodeWgt : public QWidget {
    Q_OBJECT
public:
    explicit AppQRCodeWgt(QWidget* parent = nullptr);
    ~AppQRCodeWgt() override;

    bool IsPolling() const { return m_bPolling; }
    // The address the current request asked a short form of.
    QString RequestedUrl() const { return m_requestedUrl; }
    // The picture file the code is drawn into.
    static QString QrCodeFilePath();
    // The login-success step of the password page: while this form shows,
    // the login came through the public cloud.
    void OnLoginFinished();

signals:
    void qrCodeWgtSignalMinimize();
    void qrCodeWgtSignalClose(int done);
    void qrCodeWgtSignalSwitchToLogin();

public slots:
    void on_minimizeButton_clicked();
    void on_closeButton_clicked();
    void on_switchLoginButton_clicked();
    void on_minimizeButton_mac_clicked();
    void on_closeButton_mac_clicked();
    void on_switchLoginButton_mac_clicked();
    void on_refreshButton_clicked();
    void on_middleLayerPostMsg(const KoMsgPayload& payload);
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void RequestCode();
    void TurnSpinner();
    void DrawCode(const std::string& url);
    void ShowRefresh();

    QTimer* m_pSpinnerTimer;
    int m_iSpinnerStep = 0;
    bool m_bPolling = false;
    QString m_requestedUrl;

    QPushButton* closeButton;
    QPushButton* minimizeButton;
    QPushButton* switchLoginButton;
    QPushButton* switchLoginButton_mac;
    QLabel* qrCodeLoginLabel;
    QLabel* qrCodeImage;
    QLabel* qrCodeImageBackground;
    QLabel* refreshLabel;
    QPushButton* refreshButton;
    QLabel* qrCodeLabel;
};
