#pragma once
// The install wizard: the running client must close for the installation.
// exec() gives 1 for "立即安装", 0 for "以后再说", the close button or Escape.

#include <QDialog>

class QPushButton;

class MainUISettingUpgradeWizardDlg : public QDialog {
    Q_OBJECT
public:
    explicit MainUISettingUpgradeWizardDlg(QWidget* parent = nullptr);
    ~MainUISettingUpgradeWizardDlg() override;

    QPushButton* pbInstall = nullptr;
    QPushButton* pbFuture = nullptr;
    QPushButton* pbClose = nullptr;

public slots:
    void on_pbInstall_clicked();
    void on_pbFuture_clicked();
    void on_pbClose_clicked();
    void on_closeButton_mac_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);
};
