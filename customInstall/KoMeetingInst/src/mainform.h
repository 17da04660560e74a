#pragma once

// The installer window: choose page, installing page, completed page.

#include <sys/types.h>

#include <QDialog>
#include <QFutureWatcher>
#include <QPoint>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class IPCmForm;
class MyCheckBox;
class MyFoldButton;
class MyLineEdit;
class MyPushButton;
class QFrame;
class QLabel;
class QPushButton;
class Toast;

class MainForm : public QDialog {
    Q_OBJECT
public:
    explicit MainForm(QWidget* parent = nullptr);
    ~MainForm() override;

    void setIPCForm(IPCmForm* form);
    void setInstallPath(const QString& path, bool writable);
    void setProgress(int percent);
    void setDiskSpace(uint32_t needed, int32_t free);
    void quitApp();
    void startInstallDirectly();

    int pageState() const { return m_pageState; }
    int progress() const { return m_progress; }
    bool isWritable() const { return m_writable; }
    bool isFolderMissing() const { return m_folderMissing; }
    Toast* toast() const { return m_toast; }

    // Programs of the system ended before installing, in order; the first is
    // also looked for before asking. Replaceable for every window at once.
    static QStringList DefaultProgramsToEnd();
    static QStringList ProgramsToEnd();
    static void SetProgramsToEnd(const QStringList& names);
    // This user's processes of those programs started from a folder below
    // `installFolder` (by their program's path).
    static std::vector<pid_t> ProgramsRunningIn(const QString& installFolder);
    // The folder question (default: QFileDialog::getExistingDirectory).
    using FolderDialog = std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;
    void setFolderDialog(FolderDialog dialog);

    struct Form {
        QFrame* frame = nullptr;
        MyPushButton* btnClose = nullptr;
        QLabel* lblLogo = nullptr;
        QLabel* label = nullptr;
        MyPushButton* btnInstall = nullptr;
        QPushButton* btnMore0 = nullptr;
        MyFoldButton* btnMore1 = nullptr;
        MyLineEdit* txtPath = nullptr;
        MyPushButton* btnBrowserPath = nullptr;
        QLabel* lblSpace = nullptr;
        QFrame* frmService = nullptr;
        QPushButton* btnPrivate = nullptr;
        QPushButton* btnService = nullptr;
        MyCheckBox* btnChkbox = nullptr;
        QLabel* label_2 = nullptr;
        QLabel* label_3 = nullptr;
        QLabel* lblInstalling = nullptr;
        QLabel* lblProgressBg = nullptr;
        QLabel* lblProgressFg = nullptr;
        MyPushButton* btnStartup = nullptr;
    };
    const Form& form() const { return *ui; }

private slots:
    void on_btnClose_clicked();
    void on_btnInstall_clicked();
    void on_btnMore0_clicked();
    void on_btnMore1_clicked();
    void on_btnBrowserPath_clicked();
    void on_btnStartup_clicked();
    void on_btnService_clicked();
    void on_btnPrivate_clicked();
    void slUpdateProgress();
    void slCheckAppRunning(int resultIndex);
    void slServiceClicked(bool bChecked);
    void slFoldState(bool bFolded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void setupForm();
    void applyFold();
    void showChoosePage();
    void showInstallingPage();
    void showCompletedPage();
    void notifyPathChanged();
    void startSelfTestProgress();
    void selfTestTick();
    void endRunningPrograms();
    // Asks whether to end them; ends them on yes.
    bool askToEndRunningPrograms();
    void beginInstalling();
    void showToast(const QString& text);

    bool m_dragging = false;
    QPoint m_dragPos;
    Form* ui;
    bool m_expanded = false;
    int m_foldedHeight = 330;
    int m_expandedHeight = 410;
    int m_pageState = 0;
    QTimer m_selfTestTimer;
    QTimer m_progressTimer;
    int m_progress = 0;
    IPCmForm* m_ipcForm = nullptr;
    uint32_t m_spaceNeeded = 0;
    int32_t m_spaceFree = 0;
    bool m_writable = false;
    bool m_folderMissing = false;
    QWidget* m_shadowFrame = nullptr;
    int m_width = 0;
    int m_shadowWidth = 8;
    Toast* m_toast = nullptr;
    QFutureWatcher<bool>* m_watcher = nullptr;
    FolderDialog m_folderDialog;
};
