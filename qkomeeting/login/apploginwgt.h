#pragma once
// The password login form: account with the accounts of the last three days,
// password with its remembered value, the consent, and the login through the
// account client.

#include <komeetingdll/komsgpayload.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class AppBottomBtn;
class KeyReceiver;
class LoadingWgt;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class WidgetTexItem;

class AppLoginWgt : public QWidget {
    Q_OBJECT
public:
    explicit AppLoginWgt(QWidget* parent = nullptr);
    ~AppLoginWgt() override;

    void resetDefault();
    void OnLoginSucceeded();
    void ShowLoading(bool show);
    QString GetAccount() const;

    // A letter or digit first, then letters, digits, "_", "@", "-", "."
    // (42 characters at most).
    static bool IsValidAccount(const QString& account);
    // Accounts from the saved-account JSON whose login is at most 259200 s
    // before `nowSecs`, newest first (one per login time, the later slot
    // winning); not a JSON object: none.
    static QList<QPair<QString, QString>> HistoryFromSaved(const QString& json, qint64 nowSecs);
    // Printable ASCII without the space (0x21 to 0x7E).
    static bool IsAllowedPasswordText(const QString& text);

signals:
    void loginWgtSignalMinimize();
    void loginWgtSignalClose(int done);
    void loginWgtSignalSwitchToQrCode();
    void loginWgtSignalForgetPassword();
    void loginWgtSignalBack();
    void loginWgtSignalRegist();
    void loginWgtSignalAuthCode(QString strCode);

public slots:
    void on_minimizeButton_clicked();
    void on_closeButton_clicked();
    void on_loginButton_clicked();
    void on_switchLoginButton_clicked();
    void on_forgetPasswordButton_clicked();
    void on_keepLoginCheck_clicked(bool checked);
    void on_accountText_changed(const QString& text);
    void on_historyAccount_selected(const QString& text);
    void on_showPassword_clicked(bool checked);
    void slotNameFilter(const QString& s);
    void on_middleLayerPostMsg(const KoMsgPayload& payload);
    void slotLoginSuccess();
    void on_backButton_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTooManyAttempts();

    QList<QPair<QString, QString>> m_listHistoryAccount;
    KeyReceiver* m_pKeyReceiver = nullptr;
    bool m_bAccountTyped = false;
    LoadingWgt* m_pLoadingWgt = nullptr;
    int m_iAccountEditWidth = 242;
    WidgetTexItem* m_pWidgetTexItem = nullptr;
    QString m_lastAcceptedPassword;

    QLabel* loginLabel;
    QPushButton* pushButtonBack;
    QLabel* labelBack;
    QPushButton* switchLoginButton;
    QPushButton* switchLoginButton_mac;
    QPushButton* closeButton;
    QPushButton* minimizeButton;
    QComboBox* accountComboBox;
    QLineEdit* accountEdit;
    QPushButton* accountCancelButton;
    QFrame* lineAfterAccount;
    QLineEdit* passwordEdit;
    QPushButton* passwordShowButton;
    QFrame* lineAfterPassword;
    QCheckBox* keepLoginCheck;
    QPushButton* forgetPasswordButton;
    QPushButton* loginButton;
    QCheckBox* checkBoxAgree;
    AppBottomBtn* m_pBottom = nullptr;
};
