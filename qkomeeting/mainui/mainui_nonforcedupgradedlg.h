#pragma once
// The optional upgrade in three variants: found ("检测到有新版本"),
// downloaded ("<version>版本下载完成") and up to date ("已是最新版本").
// Results: 1 upgrade, 3 later, 4 OK, 0 close or Escape, 2 skip the version.

#include <QDialog>
#include <QPoint>

#include <string>

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;
class UpgradeAccount;

class mainui_NonForcedUpgradeDlg : public QDialog {
    Q_OBJECT
public:
    mainui_NonForcedUpgradeDlg(QWidget* parent, bool latest, bool downloaded, UpgradeAccount* account = nullptr);
    ~mainui_NonForcedUpgradeDlg() override;

    // The version the user chose to skip ("update/skip_version"), "" if none.
    static QString GetSkipVersion();

    QLabel* label_check = nullptr;
    QLabel* label_scroll = nullptr;
    QLabel* label_icon = nullptr;
    QLabel* lbUpdateTitle = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QWidget* upgradingWidget = nullptr;
    QWidget* upgradedWidget = nullptr;
    QPushButton* remindButton = nullptr;
    QPushButton* upgradeButton = nullptr;
    QPushButton* quitButton = nullptr;
    QPushButton* closeButton = nullptr;

public slots:
    void on_clickUpdate();
    void on_clickRemindLater();
    void on_clickOK();
    void on_clickIgnore();
    void on_closeButton_clicked();
    void on_closeButton_mac_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::string m_strLatestVersion;
    QPoint m_lastPos;
};
