#pragma once
// The client's meeting controller: holds the start, join or enter flow under
// way and the one meeting room window, sends the flows' requests to the
// signalling controller, hands a joined meeting to the room window and closes
// it, and reacts to the middle layer's meeting-wide messages. All state is
// read and written on the UI thread.
//
// Files: meetingcontroller.cpp (core), _env.cpp (cloud environment check),
// _join.cpp, _start.cpp, _room.cpp (hand-over and close), _switch.cpp,
// _signals.cpp (meeting-wide signal reactions), _forward.cpp (changes
// forwarded to the room window), _upload.cpp (log upload program, report
// keys, invite list).

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgpayload.h>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <platform/types.h>

#include "appmeetingcontrol.h"
#include "imeetingroom.h"

class DlgTORMsgBox;
class MeetingRoomCheckInDialog;
class QualityReportPacer;
class VelmoraAppManager;

class MeetingController final : public QObject, public KoAssistantCallback {
    Q_OBJECT
public:
    // Made on the first call; lives until the process ends.
    static MeetingController* GetInstance();

    // What the controller takes from around it; an empty function means the
    // real thing (Qt timers, the application's exit, the assistant client).
    struct Surroundings {
        // Delays (ms, task).
        std::function<void(int, std::function<void()>)> schedule;
        std::function<void()> appExit;
        // Quality reports (group, text) and whether the assistant has joined.
        std::function<int(const QString&, const QByteArray&)> qualitySend;
        std::function<bool()> qualityJoined;
        // The reports' pace (null: the process's, shared by all controllers).
        QualityReportPacer* qualityPacer = nullptr;
        int anonymousLoginWaitMs = kAnonymousLoginWaitMs;
        int sysConfigWaitMs = kSysConfigWaitMs;
        // Off: whoever made the controller drives slTimer and the quality
        // polls itself.
        bool tickTimer = true;
        bool qualityPollTimer = true;
    };
    MeetingController();
    explicit MeetingController(Surroundings surroundings);
    ~MeetingController() override;

    // ---- the meeting room window -------------------------------------------
    using MeetingRoomFactory = std::function<IMeetingRoom*()>;
    // The room window's maker; without one a joined meeting cannot be shown
    // (logged, and the meeting is left).
    void SetMeetingRoomFactory(MeetingRoomFactory factory) { m_roomFactory = std::move(factory); }
    QWidget* GetMeetingRoomWidget() const { return m_pMeetingRoom; }
    IMeetingRoom* GetMeetingRoom() const { return m_pMeetingRoom ? m_pRoom : nullptr; }
    // The one sign-in window, made without a parent on first use; the room
    // it is given to owns it, and the next use after that room makes a new one.
    static MeetingRoomCheckInDialog* GetCheckInDialog();
    // Deletes the sign-in window if there is one; its room calls it as it goes.
    static void ReleaseCheckInDialog();

    // The meeting password prompt: true with the typed password, false when
    // cancelled. Without one set, the meeting password dialog asks over the
    // greyed main window.
    using PasswordPrompt = std::function<bool(QString& password)>;
    void SetPasswordPrompt(PasswordPrompt prompt) { m_passwordPrompt = std::move(prompt); }

    // ---- the application manager ---------------------------------------------
    // Registers what the manager asks of the controller (joins from
    // invitations, chat-application starts, the deferred logout, the report
    // keys, the room's exit notice) and connects the meeting's start and end
    // to it. Undone when the controller goes; a manager that goes first is
    // simply forgotten.
    void AttachAppManager(VelmoraAppManager* manager);

    // ---- flows -------------------------------------------------------------
    // 0 request sent, 1 stopped by the environment decision, -1 error.
    int JoinMeeting(QString& qstrJoinName, QString& qstrRoomNo, bool micOn, bool bCamOpen, QWidget* pWidgetParent);
    // True only when the request was sent.
    bool MyJoinMeeting();
    bool MyJoinByShareCode();
    void EnterMeeting(std::string roomID, std::string nickName, std::string pwd);
    void EnterScheduleMeeting(QDateTime& endTime, QDateTime& startTime, QString& roomID, QString& pwd, int appointID,
                              QWidget* pWidgetParent);
    void OnSignalNeedpwd(uint64_t wParam, uint64_t lParam);
    void OnSignalRightInsufficient(uint64_t wParam, uint64_t lParam);
    void OnMeetingAlreadyExist(QString& meetingId, QString& theme);

    void StartMeeting(QString& qstrJoinName, QString& pwd, int iMeetingScope, QWidget* pWidgetParent, bool micOn,
                      bool camOn);
    void StartScheduleMeeting(QString& pwd, int appointID, std::string appointCode, int scope, QString& roomID,
                              int isMute, QWidget* pWidgetparent);

    // ---- cloud environment ---------------------------------------------------
    // True when the caller may send its request now.
    bool TestRoomNoOrShareCodeIsPrivateEnv(QString roomNoOrShareCode, bool bShareCode, bool bNoNotice);
    void ReSetMeetingEnv(QString roomNoOrShareCode, bool bShareCode);
    // With true waits (events flowing) for the configuration, at most
    // kSysConfigWaitMs; ends at once when the request cannot be made.
    void BlockToGetSysConfig(bool bAns);

    // ---- hand-over ---------------------------------------------------------
    void OnJoinedMeeting(uint64_t wParam);

    // ---- assistant ---------------------------------------------------------
    void OnAssistantMessage(const char* a, const char* b, const char* c, const char* d, const char* e, int64_t n,
                            const char* f) override;

    // ---- log upload program and report keys --------------------------------
    // "<program folder>/KoMeetingSvc" and its arguments: start type, app env.
    static QString UploadProgramPath();
    static QStringList UploadProgramArguments();
    static bool IsUpLoadLogFileAppRunning();
    // Starts it detached, whatever runs; its process id, 0 when it failed.
    static qint64 LaunchUploadProgram();
    void StartUpLoadLogFileApp();
    void KillUpLoadLogFileApp();
    // The report keys read only the middle layer: start-up writes them
    // before the controller exists.
    static void WriteReportIni();
    static void WriteReportAccountKeys();
    static void WriteReportMeetingIdAsync();
    static void RunDetachedTask();
    // "<user data>/log/SystemInfo.txt": /etc/os-release, /proc/cpuinfo and
    // /proc/meminfo as they stand.
    static QString SystemInfoPath();
    static void RunDxDiag();
    // The start report (item 1 of the report queue), kStartReportDelayMs
    // after start-up, with the account keys written again first; a report
    // the queue does not take is logged and dropped.
    void ReportAppStartEvent();
    static constexpr int kStartReportDelayMs = 1000;
    // The chat application's invite list with the meeting's key names, as
    // compact JSON; empty when the text is not JSON.
    static std::string InviteListForSignalling(const std::string& persons);
    void InvitePersons(const std::string& persons);

    // ---- accessors ---------------------------------------------------------
    bool GetJoinMicOn() const { return m_bMicOn; }
    void SetJoinMicOn(bool on) { m_bMicOn = on; }
    bool GetJoinCameraOn() const { return m_bCamOn; }
    void SetJoinCamOn(bool on) { m_bCamOn = on; }
    bool IsAppointMeeting() const { return m_bAppointMeeting; }
    int GetAppointID() const { return m_iAppointID; }
    void SetShareCodeParam(QString shareCode, bool shareAudio);
    bool HasShareCode() const { return !m_qstrShareCode.isEmpty(); }
    void SetLogoutAfterMeeting(bool on) { m_bLogoutAfterMeeting = on; }

    // The vertical tip offset of the join flow: 135 px up on the main
    // window's join page, 35 elsewhere.
    static int JoinTipOffsetY(const QWidget* parent);

    static constexpr int kAnonymousLoginWaitMs = 5000;
    static constexpr int kSysConfigWaitMs = 10000;
    static constexpr int kRoomReadyDelayMs = 2000;
    static constexpr int kUnJoinListDelayMs = 200;
    static constexpr int kJoinBroadcastRetries = 5;
    static constexpr int kJoinBroadcastRetryMs = 600;
    // How often, after the assistant reconnected, the summary group's join
    // is looked for.
    static constexpr int kSummaryPollMs = 100;
    // The wait before the one deferred try of a forwarded message; -1 for
    // ids that are not forwarded this way.
    static int ForwardWaitMs(int msg);

    // ---- meeting-information changes ---------------------------------------
    void OnJoinedMeetingBroadcast(FullCustomerInfo joined, int attempt, std::string meetingId);
    void OnOpenSpeechRecognition(uintptr_t wParam, uintptr_t lParam);
    void OnCloseSpeechRecognition();
    // The meeting's elapsed time and free-meeting length (2232).
    void OnFreeMeetingTime(const stMsgContent& record);

    // ---- quality reports (meetingcontroller_quality.cpp) --------------------
    // A quality query from `requester` through `group`: a series of
    // GetSignalSysCfgQosReportTimes() reports, the first at once; a new query
    // from the same requester starts its series again.
    void reportRTCStatistic(const std::string& requester, const QString& group);
    // One step of the series: at most one report per 5000 ms in the whole
    // process, whichever requester it goes to.
    void PumpQualityReports(int64_t nowMs);
    int QualityReportsLeft(const std::string& requester) const;
    // The sender id of the assistant service (deployment setting
    // "assistant/service_id" of the program's user_data/sys_ver.ini).
    static QString AssistantServiceId();
    static constexpr const char* kDefaultAssistantServiceId = "nmai-service";
    static constexpr int kQualityPollMs = 50;


signals:
    void sigEndMeeting(int endCode, QString endMessage);
    void MeetingStarted();

public slots:
    void slTimer();

private slots:
    void on_middleLayerPostMsg(KoMsgPayload payload);
    void onEndDlgMsg(int iEndType, int iMsgTag);
    void slotCloseMeetingRoom(int iExitCode);

private:
    // The manager's view of the controller.
    class AppControl final : public AppMeetingControl {
    public:
        explicit AppControl(MeetingController& owner) : m_owner(owner) {}
        void EnterMeeting(const QByteArray& meetingId, const QByteArray& nickName, const QByteArray& pwd) override;
        void StartMeeting(const QString& nickName, const QString& pwd, int scope, QWidget* parent, bool micOn,
                          bool camOn) override;
        void SetLogoutAfterMeeting(bool logout) override;
        void RunDetachedTask() override;
        QString RoomExitNotice() const override;

    private:
        MeetingController& m_owner;
    };

    // signal reactions
    void InitSDKSlotMap();
    void OnCommentModifyRight(QString qstrJson, QString qstrApplyUserID, bool bToast);
    void OnSignInLaunched(QString qstrParam);

    // forwarding
    void ForwardOrDefer(const KoMsgPayload& payload);
    bool ForwardToRoom(IMeetingRoom* room, const KoMsgPayload& payload);

    // assistant messages, on the UI thread with copies of the texts
    void HandleAssistantMessage(const QString& kind, const QString& group, const QString& sender,
                                const QByteArray& body);
    void OnSubtitleLine(const QString& group, const QByteArray& body);
    void OnSummaryChunk(const QByteArray& body);

    // switch branches
    void OnRtcErrorOutsideMeeting(int code);
    void OnOnlyInternalMemberAllowed();
    void OnExitMeetingNotice(int status);
    void OnJoinedMeetingMsg(uint64_t wParam);
    void OnNoRightToSetAll();
    void OnMeetingFull(uint64_t wParam, uint64_t lParam);
    void OnTokenInvalid();
    void OnDiscussionAllMsg(const stMsgContent& record);
    void OnDurationReminder(const stMsgContent& record);
    void OnAssistantJoined(const stMsgContent& record);
    // the assistant's groups
    void OnAssistantConnected();
    void PollSummaryJoined(unsigned generation);
    void EndSummaryRefresh();
    void OnReceiveQualityGroup(const stMsgContent& record);
    void OnQualityGroupSummary(const stMsgContent& record);
    // The local participant's microphone is open.
    bool IsMyMicOpen() const;

    // helpers
    bool RefusedByProxy(QWidget* tipParent);
    int64_t JoinCustomerId() const;
    void ConnectEndDlgMsg();
    void ShowEnvNotice(int tag);
    void SwitchAccount(int appMsg);
    void CleanUpAfterNotice();
    void AppExit();
    void Schedule(int ms, std::function<void()> task);
    bool AskPassword(QString& password);
    // Logs in anonymously for the cloud (1 public, 2 private) and waits for
    // the answer at most m_env.anonymousLoginWaitMs. True when it succeeded.
    bool LoginAnonymouslyFor(int netType);

    // ---- state (UI thread) -------------------------------------------------
    QPointer<QWidget> m_pMeetingRoom;
    IMeetingRoom* m_pRoom = nullptr;
    AppControl m_appControl{*this};
    QPointer<VelmoraAppManager> m_appManager;
    QString m_qstrJoinName;
    QString m_qstrPwd;
    QString m_qstrRoomNo;
    bool m_bMicOn = false;
    bool m_bCamOn = false;
    QPointer<QWidget> m_pWidgetParent;
    int m_iCallType = 0;
    bool m_bAppointMeeting = false;
    int m_iAppointID = 0;
    int m_iMeetingScope = 0;
    QString m_qstrShareCode;
    bool m_bShareAudio = false;
    bool m_bEnvSwitched = false;
    QTimer m_timer;
    struct QualitySeries {
        int left = 0;
        QString group;
    };
    std::map<std::string, QualitySeries> m_mapQualitySeries; // by requester
    std::string m_strLastQualityRequester;
    QTimer m_qualityTimer;
    bool m_bExitNoticeArmed = true;
    bool m_bLogoutAfterMeeting = false;
    unsigned m_summaryRefreshGeneration = 0;

    // permission boxes of the RTC errors 3005 and 3001
    QPointer<DlgTORMsgBox> m_pMicPermissionBox;
    QPointer<DlgTORMsgBox> m_pCameraPermissionBox;

    HANDLE m_hClientMutex = nullptr;
    MeetingRoomFactory m_roomFactory;
    PasswordPrompt m_passwordPrompt;
    qint64 m_uploadPid = 0; // the upload program this client started
    int m_restartTicks = 0;
    Surroundings m_env;

    static std::mutex s_instanceLock;
    static MeetingController* s_instance;
    friend struct MeetingControllerTestAccess;
};
