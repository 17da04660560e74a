#pragma once
// The client's main window after login: a frameless white card with the
// navigation bar on the left and the home and settings pages on the right.
// It also owns the profile pop-ups, the grey overlay shown while a dialog
// covers it, the close question and the tray icon.

#include <komeetingdll/ckoassistanthelper.h>

#include <QDateTime>
#include <QMainWindow>
#include <QPoint>
#include <QSystemTrayIcon>

class DlgProfileEnterprise;
class MainUiMeetingWgt;
class MainUiNavWgt;
class MainUiProfileFrm;
class MainUISettingWgt;
class QAction;
class QFrame;
class QMenu;
class QStackedWidget;
class mainui_close;

// What the schedule detail page hands the invitation dialog; read during
// the emission only.
struct MeetingInviteInfo {
    QString inviter;
    QString joinUrl;
    QString meetingNumber;
    QString password;
    QString theme;
    QDateTime start;
    QDateTime end;
    QString recurrence;
};

class MainUiDlg : public QMainWindow, public GrayProvider {
    Q_OBJECT
public:
    explicit MainUiDlg(QWidget* parent = nullptr);
    ~MainUiDlg() override;

    // Home page, first entry, first settings entry (before a logout hides us).
    void ResetPages();

    MainUiMeetingWgt* HomePage() const { return m_pMeetingWgt; }
    MainUISettingWgt* SettingPage() const { return m_pSettingWgt; }
    MainUiNavWgt* NavBar() const { return m_pNavWgt; }
    QStackedWidget* PageStack() const { return m_pStackedWidget; }
    QWidget* GrayOverlay() const { return m_pGrayWidget; }
    QWidget* ProfilePage() const;
    QWidget* EnterpriseProfilePage() const;
    mainui_close* CloseDialog() const { return m_pCloseDlg; }
    QSystemTrayIcon* TrayIcon() const { return m_pTrayIcon; }
    bool IsDragging() const { return m_bDragging; }

signals:
    void mainUiSignal(int message, uint param = 0);
    void mySig_ReverseNormal();

public slots:
    void mainUiGrayWindow() override;
    void mainUiDisableGrayWindow() override;
    void onShowMeetingShareDlg(void* pInfo);
    void on_showMainAction();
    void on_exitAppAction();
    void on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);
    // 0 profile pop-up, 1 home page, 2 settings page.
    void slotMainNavButtonClicked(int iID);
    // Ctrl+M: the invitation pop-up with its sample inviter.
    void showInvitationDlg();
    // The displays changed: outside a meeting, a new primary scale with two
    // displays puts the window in the middle of the second one 500 ms later.
    void slotScreenChanged();

private slots:
    void myMinSlot();
    void myCloseSlot();
    void mainUiLogout();
    void on_MeetingEvent(int msg, uint param);
    void sltFocusOutHideProfilePage();
    void slotHideMainui();
    void deleteTrayIcon();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HideProfilePages();
    QWidget* VisibleProfilePage() const;
    bool OutsideOf(QWidget* popup, const QPoint& globalPos) const;
    void SetUpTray();

    QStackedWidget* m_pStackedWidget = nullptr;
    mainui_close* m_pCloseDlg = nullptr;
    QSystemTrayIcon* m_pTrayIcon = nullptr;
    QFrame* m_pFrame = nullptr;
    MainUiMeetingWgt* m_pMeetingWgt = nullptr;
    MainUISettingWgt* m_pSettingWgt = nullptr;
    MainUiProfileFrm* m_pProfileFrm = nullptr;
    DlgProfileEnterprise* m_pProfileEnterprise = nullptr;
    QWidget* m_pGrayWidget = nullptr;
    bool m_bDragging = false;
    QPoint m_dragOffset;
    MainUiNavWgt* m_pNavWgt = nullptr;
    QMenu* m_pTrayMenu = nullptr;
    QAction* m_pOpenAction = nullptr;
    QAction* m_pExitAction = nullptr;
    bool m_bMaxAtPress = false;
    bool m_bMaxAtMove = false;
    bool m_bMaxAtRelease = false;
};
