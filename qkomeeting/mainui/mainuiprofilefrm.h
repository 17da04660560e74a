#pragma once
// The main window's profile card: nickname and organisation, and the entries
// to change the nickname, the phone number and the password, to delete the
// account and to log out.

#include <komeetingdll/komsgpayload.h>

#include <QWidget>

class QPushButton;
class QLabel;

class MainUiProfileFrm : public QWidget {
    Q_OBJECT
public:
    explicit MainUiProfileFrm(QWidget* parent = nullptr);

    void RefreshUserInfo();

signals:
    void profileFrmSignalGrayWindow();
    void profileFrmSignalDisableGrayWindow();
    void profileFrmSignalLogout();
    void sigFocusOutHide();

public slots:
    void on_nicknameButton_clicked();
    void on_modifyPhoneNumberButton_clicked();
    void on_modifyPasswordButton_clicked();
    void on_logoutButton_clicked();
    void on_middleLayerPostMsg(const KoMsgPayload& payload);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* MainWindow() const;
    void OnDeleteAllowed(const QString& confirmCode);
    // Runs a dialog modally over the greyed main window and deletes it.
    int RunGreyed(QDialog* dialog, bool centre);

    QString m_qstrAccountDelConfirmCode;
    QWidget* centralFrame;
    QPushButton* nicknameButton;
    QLabel* nicknameLabel;
    QPushButton* modifyPhoneNumberButton;
    QPushButton* logoutButton;
};
