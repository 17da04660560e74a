#pragma once
// The phone dialog: binds a phone number to the account, or replaces the
// verified one, proven by an SMS code to the new number.

#include <komeetingdll/komsgpayload.h>

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTimer;

class mainuiprofilemodifyphonedlg : public QDialog {
    Q_OBJECT
public:
    explicit mainuiprofilemodifyphonedlg(QWidget* parent = nullptr);

    bool IsModify() const { return m_bModify; }

public slots:
    void on_closeButton_clicked();
    void on_authCodeButton_clicked();
    void on_cancelButton_clicked();
    void on_acceptButton_clicked();
    void on_timeout();
    void on_middleLayerPostMsg(const KoMsgPayload& payload);
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

private:
    void Tip(const QString& text);

    QTimer* m_pTimer;
    bool m_bModify = true;
    QLineEdit* phoneEdit;
    QLineEdit* authcodeEdit;
    QPushButton* authCodeButton;
};
