/*
 * Declares a dialog page whose login entries can be hidden and shown again, and whose signal
 * carries a message number with an optional parameter.
 */
#pragma once
// The first page of the start-up window: logo, name, and the two entries
// "加入会议" and "登录/注册".

#include <QDialog>

class mainui_close;
class QLabel;
class QPushButton;

class AppStartupDlg : public QDialog {
    Q_OBJECT
public:
    explicit AppStartupDlg(QWidget* parent = nullptr);

    void HideLoginEntries();
    void ShowLoginEntries();
    // Hands out the stored pointer itself and creates nothing, so callers act on the dialog's own
    // object.
    mainui_close* CloseDialog() const { return m_pCloseDlg; }

signals:
    void appStartupDlgManageSignal(int message, uint param = 0);

public slots:
    void on_closeButton_clicked();
    void on_minimizeButton_clicked();
    void on_loginButton_clicked();
    void on_joinMeetingButton_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    mainui_close* m_pCloseDlg;
    QLabel* velmoraLogoLabel;
    QLabel* velmoraTextLabel;
    QPushButton* joinMeetingButton;
    QPushButton* loginButton;
};
