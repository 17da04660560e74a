#pragma once

// Turns one KoWhiteBoard::start into a running session: keeps the start data
// and room code, runs the worker whose doWork makes the session loop the GUI
// thread's loop, retries failed logins within a budget, creates the session
// controller on the first successful login and forwards its triggers to the
// host's notify function.

#include "logindelegate.h"

#include <KoWhiteBoard/kowhiteboard.h>

#include <Common/threadpool.h>
#include <Common/xdata/xdatavalue.h>

#include <QObject>

#include <functional>
#include <memory>

class SessionController;

class Startup;

class KoWhiteBoardWorker : public QObject {
    Q_OBJECT
public:
    explicit KoWhiteBoardWorker(Startup* owner) : m_owner(owner) {}
Q_SIGNALS:
    void SendToMain();
public Q_SLOTS:
    void doWork(CString pszRoomCode, CString pszService, CString pszPadding);

private:
    Startup* m_owner;
};

class Startup : public CLoginDelegate {
    Q_OBJECT
public:
    using NotifyFn = std::function<void(OnBoardNotifyParm&)>;
    // Builds the session controller from the room code, the "RoomID" of the
    // join reply and the reply; null when it cannot be built.
    using ControllerFactory = std::function<SessionController*(const CString&, const CString&, IXData*)>;
    // Shows the session's failure box for a login code and returns once it is closed.
    using FailureBox = std::function<void(int code)>;

    static constexpr int kLoginBudget = 3;

    static Startup& Instance();
    // Empty arguments: the session controller CMainControl and the critical
    // message box "进入房间失败。错误码：%d".
    explicit Startup(ControllerFactory factory = nullptr, FailureBox failureBox = nullptr);
    ~Startup() override;

    int SetIsInitiator(int value);
    int SetIsCommentable(int value);
    int SetIsSharable(int value);
    int SetIsExitable(int value);
    Util::XData::Value GetStartData();

    void Start(const wchar_t* roomCode, const wchar_t* serviceId, const wchar_t* serviceKey, NotifyFn notify);
    void Update(int isExternalConsole, int isHiddenToolBar, CString commentUserId, CString commentUserName);
    void Stop();
    void ContinueSignal(const wchar_t* roomCode);
    bool IsMainControlEmpty() const { return m_mainControl == nullptr; }
    SessionController* MainControl() const { return m_mainControl; }

    int LoginRetriesLeft() const { return m_loginRetries; }
    CString RoomCode() const { return m_strRoomCode; }
    CString PendingRoomCode() const { return m_strPendingRoomCode; }
    bool ContinueTimerActive() { return m_continueTimer.IsActive() != 0; }
    // A stop came before the session's controller existed.
    bool StopRequested() const { return m_stopRequested; }
    // The worker is kept until its loop has returned.
    bool HasWorker() const { return m_worker != nullptr; }
    // The session cannot start (the profile store failed): the exit notice.
    void FailStart();

Q_SIGNALS:
    void SendToWoker(CString pszRoomCode, CString pszService, CString pszPadding);
    void UpdateUI(int32_t isCommentable, int32_t isSharable, int32_t isExitable, int32_t isExternalConsole,
                  int32_t isHiddenToolBar, CString commentUserId, CString commentUserName);
    void sigUpdateSettings(bool bShowNickname, int nBottom);
    void ShowSignal(bool bShow);

public Q_SLOTS:
    void slContinueSignal();
    void handleResult();
    void handleCommentNotify();
    void handleExitNotify();
    void handleStartNotify();

    void OnLoginFinished(int code, IXData* request, IXData* data) override;

protected:
    void OnLoginStarted() override {}
    void CanForceLogin(bool& allowed) override { allowed = true; }

private:
    int SetFlag(const wchar_t* key, int value);
    int GetFlag(const wchar_t* key);
    void Notify(int code);

    Util::XData::Value m_startData;
    CString m_strRoomCode;
    CString m_strServiceId;
    CString m_strPadding;
    CString m_strPendingRoomCode;
    SessionController* m_mainControl = nullptr;
    const ControllerFactory m_factory;
    const FailureBox m_failureBox;
    NotifyFn m_notify;
    bool m_bLoggedOn = false;
    int m_loginRetries = kLoginBudget;
    bool m_retryQueued = false;
    bool m_stopRequested = false;
    ThreadPoolV4::CTaskTimerHelper m_continueTimer;
    KoWhiteBoardWorker* m_worker = nullptr;
};
