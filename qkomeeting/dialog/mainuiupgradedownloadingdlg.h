#pragma once
// Downloads the installer package of a found upgrade and shows the progress.
// Results: 1 complete and verified, 2 failed (transfer or verification), 0
// cancelled or closed. Used visibly (exec) or unseen for background
// downloads, where a failure shows no box.

#include "settingwidgets.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <string>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class UpgradeAccount;

class MainUIUpgradeDownloadingDlg : public settingui::DragDialog {
    Q_OBJECT
public:
    // account: null for the real account client.
    explicit MainUIUpgradeDownloadingDlg(QWidget* parent = nullptr, UpgradeAccount* account = nullptr);
    ~MainUIUpgradeDownloadingDlg() override;

    // "<user data>/upgrades/<package name>" for the version, then the download.
    void startDownload(std::string& version);
    QString GetFilePath() const { return m_filePath; }
    // One poll of the account client's download information.
    void CheckDownloadProcess();
    // The folder name the package path is built in, and the path itself.
    static QString PackagePath(const QString& fileName, const QString& version);

    QSlider* hsProgress = nullptr;
    QPushButton* pbCancelDownload = nullptr;
    QPushButton* pbClose = nullptr;
    QTimer* PollTimer() const { return m_timer; }
    unsigned DownloadPartSeen() const { return m_download_part; }

public slots:
    void timerUpdate();
    void on_pbCancelDownload_clicked();
    void on_cancel();
    void on_pbClose_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

private:
    void Fail(const QString& text);
    void ReportCancelOnce();

    UpgradeAccount* m_account;
    unsigned m_download_part = 0;
    QTimer* m_timer = nullptr;
    QString m_filePath;
    // The exact 8-bit path handed to the account client.
    std::string m_localPath;
    bool m_bFirstProgress = true;
    bool m_bCancelReported = false;
};
