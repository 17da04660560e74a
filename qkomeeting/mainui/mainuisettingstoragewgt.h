#pragma once
// The Storage page of the settings window, and the start-up pass that keeps
// the store folder's drive from filling up.

#include <QString>
#include <QThread>
#include <QWidget>

#include <functional>

class ComboBoxListForMainUi;
class QCheckBox;
class QLabel;
class QPushButton;

class MainUISettingStorageWgt : public QWidget {
    Q_OBJECT
public:
    explicit MainUISettingStorageWgt(QWidget* parent = nullptr);
    ~MainUISettingStorageWgt() override;

    ComboBoxListForMainUi* cbxSavedPath = nullptr;
    QPushButton* pbChangePath = nullptr;
    QPushButton* pbView = nullptr;
    QLabel* lblRemainingSpace = nullptr;
    QCheckBox* ckxDeleteFile = nullptr;

    // The free-space text for a byte count ("空间剩余：12G", "空间剩余：< 1G").
    static QString RemainingSpaceText(qint64 bytesAvailable);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_cbxSavedPath_currentIndexChanged(int index);
    void on_pbView_clicked();
    void on_ckxDeleteFile_clicked(bool checked);
    void on_pbChangePath_clicked();

private:
    void updateStorageInfo();
};

// One pass at start-up: with automatic deletion on and less than 10 GiB free
// on the store folder's drive, the oldest files the client saved there
// (recordings in "video", chat records and summaries in "chat") are deleted
// until that much has been freed. Nothing else is touched: no file above or
// outside the store folder, no link and nothing reached through one.
class FileCheckThread : public QThread {
    Q_OBJECT
public:
    // Free bytes of the drive holding a folder (default: QStorageInfo).
    using FreeBytes = std::function<qint64(const QString& folder)>;

    static constexpr qint64 kKeepFreeMiB = 10240;

    explicit FileCheckThread(FreeBytes freeBytes = FreeBytes());
    // Asks a running pass to stop after the current file and waits for it.
    ~FileCheckThread() override;

    // The deletion rule; returns the bytes counted as freed.
    qint64 cleanStoreDirectory(const QString& folder);

protected:
    void run() override;

private:
    FreeBytes m_freeBytes;
};
