#pragma once
// The meeting password prompt: opened by the meeting controller when the
// meeting being entered asks for a password, whichever page started the join.

#include <QDialog>

class QFrame;
class QLineEdit;
class QPushButton;

class MainUIMeetingJoinPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit MainUIMeetingJoinPasswordDlg(QWidget* parent = nullptr);

    // The text as typed (not trimmed).
    QString GetPassword() const;

signals:
    void returnPaassword(QString psw);

private slots:
    void on_pbConfirm_clicked();
    void on_pbCancel_clicked();
    void on_pbClose_clicked();
    void on_closeButton_clicked();

private:
    void closeAndMaybeEnd();

    QFrame* frmFrame;
    QLineEdit* lePassword;
    QPushButton* pbCancel;
    QPushButton* pbConfirm;
};
