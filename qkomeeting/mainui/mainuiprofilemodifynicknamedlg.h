#pragma once
// The nickname dialog: edits and checks a new account nickname; the profile
// page sends the change.

#include <QDialog>

class QLineEdit;
class QPushButton;

class MainUiProfileModifyNicknameDlg : public QDialog {
    Q_OBJECT
public:
    explicit MainUiProfileModifyNicknameDlg(QWidget* parent = nullptr);

    void SetNickName(const QString& name);
    QString GetNickName() const;

public slots:
    void on_closeButton_clicked();
    void on_cancelButton_clicked();
    void on_acceptButton_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* nickNameEdit;
};
