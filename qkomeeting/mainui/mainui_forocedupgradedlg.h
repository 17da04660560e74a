#pragma once
// The forced upgrade: one button, "升级版本" (result 1); the close button
// gives 0, and the creator then ends the client.

#include <QDialog>

class QLabel;
class QPushButton;
class UpgradeAccount;

class mainui_ForocedUpgradeDlg : public QDialog {
    Q_OBJECT
public:
    // account: null for the real account client.
    explicit mainui_ForocedUpgradeDlg(QWidget* parent = nullptr, UpgradeAccount* account = nullptr);
    ~mainui_ForocedUpgradeDlg() override;

    // "版本号：<running> -> <latest>\n更新内容：\n<description>".
    static QString VersionText(UpgradeAccount* account, QString* latest = nullptr);

    QPushButton* pushButton = nullptr;
    QPushButton* closeButton = nullptr;
    QLabel* labelContent = nullptr;

public slots:
    void on_clickUpdate();
    void on_closeButton_clicked();
    void on_closeButton_mac_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);
};
