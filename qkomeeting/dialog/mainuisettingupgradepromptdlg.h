#pragma once
// A one-button notice of the install step (shown when the installer could
// not be started or was not verified). exec() always gives 0.

#include <QDialog>

class QLabel;
class QPushButton;

class MainUISettingUpgradePromptDlg : public QDialog {
    Q_OBJECT
public:
    explicit MainUISettingUpgradePromptDlg(QWidget* parent = nullptr);
    ~MainUISettingUpgradePromptDlg() override;

    void setGuideText(QString text);
    QString GuideText() const;

    QPushButton* pbWell = nullptr;
    QPushButton* pbClose = nullptr;

public slots:
    void on_pbWell_clicked();
    void on_pbClose_clicked();
    void on_pbClose_mac_clicked();

private:
    QLabel* lblGuide = nullptr;
};
