#pragma once
// The start-up window: a frameless card that stacks the login pages, routes
// their page requests and turns login results into the main window, a join
// or a share that waited for the login.

#include <komeetingdll/komsgpayload.h>

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <functional>

class AppAuthCodeLoginDlg;
class AppEnterpriseDlg;
class AppFetchPasswordDlg;
class AppJoinMeetingDlg;
class AppLoginDlg;
class AppRegisterDlg;
class AppStartupDlg;
class DlgEnvSelect;
class QFrame;
class VelmoraAppManager;

// Public or private cloud of the signed-in session (1 public, 2 private),
// written by the start-up window after each login.
namespace SessionCloud {
int Get();
void Set(int cloudType);
} // namespace SessionCloud

class AppDlgBase : public QMainWindow {
    Q_OBJECT
public:
    // The manager is asked for the invitation that waited for a third-party
    // login; without one that step is logged and skipped.
    explicit AppDlgBase(VelmoraAppManager* manager = nullptr);
    ~AppDlgBase() override;

    // Clock of the right-click count (milliseconds since the epoch).
    void SetClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    void ShowStartupOrHide();

    // The start page is made with the window, every other page when it is
    // first asked for (shown, filled or looked at).
    AppStartupDlg* StartupPage() const { return m_pStartupDlg; }
    AppLoginDlg* LoginPage();
    AppAuthCodeLoginDlg* AuthCodePage();
    AppRegisterDlg* RegisterPage();
    AppJoinMeetingDlg* JoinPage();
    AppFetchPasswordDlg* FetchPasswordPage();
    AppEnterpriseDlg* EnterprisePage();
    DlgEnvSelect* EnvSelectDialog() const { return m_pEnvSelect; }

signals:
    void appStartupTo(int message, uint param = 0);
    void appStartupClose(int message, uint param = 0);

public slots:
    void slotAppUIMsg(int iMsgVal, void* pParam = nullptr);
    void slotDlgManage(int message, uintptr_t param);
    void on_middleLayerPostMsg(const KoMsgPayload& payload);
    void slotShowStartupdlg();
    void slotHideAppDlgBase();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A page made now: in the card, hidden.
    void AddPage(QWidget* page);
    // The page, made on its first use: in the card, hidden, its page requests
    // (a signal of the page, or nullptr for none) routed to slotDlgManage;
    // `made` runs once on the new page.
    template <typename Page, typename Request, typename Made = void (*)(Page*)>
    Page* PageOnFirstUse(Page*& page, Request request, Made made = [](Page*) {});
    void hideAllPages();
    void finishVisibleLogin();
    void onLoginSucceeded(int msg);
    // The join a login for it holds back until the signalling's user record
    // came (or the wait ended).
    void runJoinAfterUserInfo();
    void showFetchPassword(const QString& typed);
    void showStartOrExit(bool normal);
    void countRightClick();

    AppStartupDlg* m_pStartupDlg = nullptr;
    AppLoginDlg* m_pLoginDlg = nullptr;
    AppAuthCodeLoginDlg* m_pAuthCodeLoginDlg = nullptr;
    AppRegisterDlg* m_pRegisterDlg = nullptr;
    AppJoinMeetingDlg* m_pJoinMeetingDlg = nullptr;
    AppFetchPasswordDlg* m_pFetchPasswordDlg = nullptr;
    AppEnterpriseDlg* m_pEnterpriseDlg = nullptr;
    DlgEnvSelect* m_pEnvSelect = nullptr;
    // Meetings added to the history before the join page was made.
    QStringList m_pendingHistory;
    bool m_bDragging = false;
    QPoint m_dragOffset;

    QFrame* m_pFrame = nullptr;
    QPointer<VelmoraAppManager> m_manager;
    std::function<qint64()> m_clock;
    qint64 m_lastRightClickMs = 0;
    bool m_bJoinAfterUserInfo = false;
    static constexpr int kJoinAfterUserInfoMs = 10000;
    int m_rightClickCount = 0;
};
