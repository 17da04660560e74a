#pragma once
// The UI-wide hub: the objects every window reaches (channel, application
// manager), the meeting's participant registry and attendee lists, the
// signals windows exchange, and small UI utilities.

#include "videoctrl.h"

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <QFont>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

class EnterpriseContact;
class IPCThread;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
struct MeetingContactsInfo;

// One chat-app member invited to the meeting who has not joined yet.
struct ST_KoChatUnJoinPerson {
    CVideoCtrl* pVideoCtrl = nullptr; // the room's placeholder control, if any
    QString qstrName;
    QString qstrAvatarUrl;
    QString qstrOpenID;
    QString qstrCustomerID;
    QString qstrPinYin;
    QImage imgHeadSmall; // 32 x 32, circular
    QImage imgHeadBig;   // 80 x 80, circular
    // 10 calling, 11 timed out, 12 cancelled, 13 rejected.
    int iStatus = 0;
};
class MainUIContactListFrm;
class ThreadCallSignalSDK;
class Toast;
class VelmoraAppManager;

class QGlobalData : public QObject {
    Q_OBJECT
public:
    static QGlobalData* Instance();
    ~QGlobalData() override;

    // Ends the process with code 0 after the stored settings reached their
    // files; pending log lines may be lost, as with any hard end.
    static void AppHandleExit();
    // The same, from a single-shot timer that many milliseconds later.
    static void AppHandleExitLater(int ms);
    // The application manager's upgrade check, that many milliseconds later
    // (nothing when no manager is set by then).
    void CheckUpdateLater(int ms);

    // ---- participant registry ---------------------------------------------
    bool CreateMyVideoCtrl();
    CVideoCtrl* GetMyVideoCtrl() { return m_pMyVideoCtrl; }
    void InsertVideoCtrl(const std::string& userId, CVideoCtrl* ctrl);
    void DeleteVideoCtrlByUserID(const std::string& userId);
    // True while `ctrl` names a control deleted from the registry (with
    // bDelete the mark is cleared). Lists hold controls by address; an
    // address counts as deleted until a control is inserted at it again.
    bool IsVideoCtrlHadDelete(CVideoCtrl* ctrl, bool bDelete);
    CVideoCtrl* GetVideoCtrlByUserID(const std::string& userId);
    CVideoCtrl* GetVideoCtrlByOpenID(const std::string& openId);
    int GetCustomerIDByUserID(const std::string& userId);
    QString GetUserNameByUserID(const QString& userId);
    int GetAttendeeCount();
    int GetUserNotMuteCount();
    int GetAttendeeMicOnCount() { return m_vecAttendeeOpenMic.size(); }
    static bool IsShareScreenCtrl(const CVideoCtrl* ctrl);
    void ClearAllLockLook();
    bool CanShowLayoutItems();
    void UpdateUserVectorSort();
    void SearchAttendeeListByText(QString text);
    void SearchAttendeeMicOnListByText(QString text);
    // End of a meeting: the local control's meeting fields reset, then
    // DeleteAllVideoCtrls.
    void ClearVideoCtrls();
    // Deletes every remote control and empties the per-meeting lists and the
    // meeting clock.
    void DeleteAllVideoCtrls();

    // ---- UI utilities -----------------------------------------------------
    QRect GetCurAvailableRect(QWidget* widget);
    QRect GetCurDesktopRect(QWidget* widget);
    // The meeting room window, else the application manager's current one.
    QWidget* MeasuredWindow() const;
    void MoveToDesktopCenter(QWidget* widget, int dx, int dy);
    static QString GetElidedText(const QFont& font, const QString& text, int width);
    static QString GetShortName(const QString& name);
    QString GetPinYinOfText(const QString& text);
    int GetHeadColorIndex(int first, const std::string& userId, int key);
    static QString MakeDirPath(const QString& path);

    // ---- chat-app invitees (UI thread) -------------------------------------
    // Each parser takes a notice's JSON text; false when it is not JSON.
    bool parseKoChatInviteJoinBroadcast(QString json);
    bool parseKoChatUnJoinList(QString json);
    bool parseKoChatInviteJoinResp(QString json);
    bool parseKoChatJoined(QString json);
    bool parseKoChatDelUnJoined(QString json);
    bool parseKoChatCallCancel(QString json);
    bool parseKoChatCallTimeout(QString json);
    bool parseKoChatCallReject(QString json);
    // Takes the record: kept, merged into a known member, or deleted.
    void AddOrUpdateKoChatUnJoinPerson(ST_KoChatUnJoinPerson* person);
    ST_KoChatUnJoinPerson* FindKoChatUnJoinPerson(const QString& openId);
    int GetKoChatUnJoinCount() const { return m_listKoChatUnJoin.size(); }
    bool IsSearchingKoChatUnJoin() const { return m_bSearchKoChatUnJoin; }
    bool IsSearchingMicOnAttendee() const { return m_bSearchAttendeeOpenMic; }
    void SearchKoChatUnJoinListByText(QString text);
    // Deletes every invitee and forgets their pending avatar replies.
    void ClearKoChatUnJoin();
    void OnKoChatHeadImgReply(QNetworkReply* reply);

    // ---- participant avatars (UI thread) ----------------------------------
    // Starts the download of a participant's avatar (web addresses only);
    // false when the address is refused.
    bool RequestHeadImg(CVideoCtrl* ctrl, const QString& url);
    void OnHeadImgReply(QNetworkReply* reply);

    // The worker thread, started by the first Instance() call.
    void StartSDKThread();
    ThreadCallSignalSDK* m_pThreadSDK = nullptr;
    IPCThread* m_pIPCThread = nullptr;
    VelmoraAppManager* m_pAppManager = nullptr;

    std::map<std::string, CVideoCtrl*> m_UserVideoMap;
    // False while the room applies a join list: identity changes then leave the tiles alone.
    bool m_bJoinListApplied = true;
    // The local device id is also another participant's in this meeting.
    bool m_bRecreateDeviceID = false;
    CVideoCtrl* m_pMyVideoCtrl = nullptr;
    QMap<int, int> m_mapHeadColorIndex;
    QMap<QString, QString> m_mapPinYin;
    bool m_bSearchAttendee = false;
    bool m_bSearchAttendeeOpenMic = false;
    bool m_bHasViewer = false;
    // ---- quality figures: the room stores the engine's reports, the sampler
    // the system figures; the quality monitor reads them (UI thread).
    struct SysInfo {
        int iCpuCores = 4;
        std::string strCpuClock = "2.40";
        int iCpuTotal = 0;   // percent
        int iCpuApp = 10;    // percent
        int iMemTotalMB = 16384;
        int iMemUsedMB = 0;
        int iMemAppMB = 0;
    };
    SysInfo m_stSysInfo;
    // The engine's last network report (message 2181), copied by the room.
    stNetStats m_stNetStats{};
    KoCloudRTCLocalStatistics m_stLocalStats[2]{}; // by stream type: 0 camera, 1 share
    KoCloudRTCRemoteStatistics m_stRemoteShareStats{};
    std::map<std::string, KoCloudRTCRemoteStatistics> m_mapRemoteStats;
    // A closed microphone sends nothing: its last sound figures are not kept.
    void ClearUserAudioStats(const std::string& userId, bool open)
    {
        auto it = m_mapRemoteStats.find(userId);
        if (open || it == m_mapRemoteStats.end())
            return;
        it->second.audioBitrate = it->second.audioLevel = 0;
    }
    // A closed camera's last picture figures would stay on the quality monitor.
    void ClearUserVideoStats(const std::string& userId, bool open)
    {
        auto it = m_mapRemoteStats.find(userId);
        if (open || it == m_mapRemoteStats.end())
            return;
        it->second.width = it->second.height = it->second.frameRate = it->second.videoBitrate = 0;
    }
    // The figures of one meeting are not the next one's.
    void ResetRtcStatistics()
    {
        m_stNetStats = stNetStats{};
        m_mapRemoteStats.clear();
    }
    bool IsMySelfShare() const { return m_bMySelfShare; }
    void SetMySelfShare(bool share);
    bool m_bMySelfShare = false;
    QList<CVideoCtrl*> m_vecAttendee;
    QList<CVideoCtrl*> m_vecAttendeeOpenMic;
    QList<CVideoCtrl*> m_vecAttendeeSearch;
    QList<CVideoCtrl*> m_vecAttendeeOpenMicSearch;
    QMap<CVideoCtrl*, bool> m_mapHadDeleteVideoCtrl;
    QMutex m_mutexUserVideo{QMutex::Recursive};
    // Live toasts, newest first (at most five).
    QList<Toast*> m_listToast;
    QList<ST_KoChatUnJoinPerson*> m_listKoChatUnJoin;
    QStringList m_listKoChatUnJoinSearch; // open ids found by the last search
    bool m_bSearchKoChatUnJoin = false;
    QNetworkAccessManager* m_netMgrKoChat = nullptr;
    QMap<QNetworkReply*, QString> m_mapKoChatNetReply; // reply -> open id
    QNetworkAccessManager* m_netMgrHeadImg = nullptr;
    // The avatars participants show until their own arrives; made with the
    // hub when the GUI exists, else on first use.
    const QImage& DefaultHeadBig();
    const QImage& DefaultHeadSmall();
    QImage m_imgDefaultHeadBig;
    QImage m_imgDefaultHeadSmall;
    QMap<QNetworkReply*, CVideoCtrl*> m_mapHeadImgNetReply;
    // A share-code join's share is still being set up: set by the meeting
    // controller, cleared once the share started and when the room closes;
    // the tool bar's share button waits for it.
    bool m_bShareCodeSharing = false;
    // The application ends when the meeting room closes.
    bool m_bExitAPP = false;
    // A whiteboard was open in the meeting, and the folder of its pages.
    bool m_bWBPageSaved = false;
    QString m_qstrWBPagePath;
    // Meeting-wide state kept from the middle layer's signals.
    bool m_bMeetingLock = false;
    bool m_bCommentsRoomCreated = false;
    // The user asked to annotate; cleared when the whiteboard ends. The
    // board's start-failure retry keeps it in m_bClickAnnonate1 while it
    // hides the board, and puts it back before showing it again.
    bool m_bClickAnnonate = false;
    bool m_bClickAnnonate1 = false;
    int m_iEditControl = 2; // annotation rights: edit control, editor name, board edit
    int m_iEditorName = 1;
    int m_iEnBoardEdit = 1;
    std::string m_strAStartSignInUserID;
    QString m_qstrSignShortUrl;
    std::string m_strSignCode;
    int64_t m_i64SignStartTime = 0;
    bool m_bLocalSignedIn = false;
    bool m_bStartCheckIn = true; // no check-in runs: one may be launched
    // The local user launched the running check-in (its creator, as the
    // sign-in broadcast names it).
    bool IsLocalStartSignIn() const;
    int64_t m_i64TimingStartTick = 0;  // ms tick of the meeting timer's start, 0 stopped
    int m_iCountdown = -1;
    bool m_bTimingStarted = false;
    // The meeting's elapsed ms at the last synchronisation, the local tick
    // (ms) then (-1 before the first), the free-meeting length (minutes).
    int64_t m_i64FreeMeetingElapsed = 0;
    int64_t m_i64FreeMeetingTick = -1;
    int64_t m_i64FreeMeetingLength = 0;
    // The local discussion viewer's pending help request: the group it was
    // made in and its request id, both empty when none is pending.
    QString m_qstrHelpGroupID;
    QString m_strHelpRequestId;
    void SetHelpRequest(const QString& groupId, const QString& requestId)
    {
        m_qstrHelpGroupID = groupId;
        m_strHelpRequestId = requestId;
    }
    // Forgets the pending help request (both texts above).
    void ClearDiscussGroupInfo();
    bool m_bLocalSpeakerOpen = true;
    // Opening the microphone needs the host's permission first.
    bool IsNeedRequestpermissionSpeech();
    // ---- enterprise contacts (qglobaldata_contacts.cpp) ---------------------
    // The contacts of the logged-on user's enterprise, owned by the hub.
    QList<EnterpriseContact*>* GetContactList() { return &m_listContact; }
    // Deletes the contacts (at logout) and reloads the address book's list.
    void ClearContactList();
    // The address book window, made on first use and kept for the process.
    MainUIContactListFrm* GetContactListFrm();
    QList<EnterpriseContact*> m_listContact;
    MainUIContactListFrm* m_pContactListFrm = nullptr;
    bool m_bContactListRequested = false;

public slots:
    void onToastAdd(Toast* pToast);
    void onToastRemove(Toast* pToast);
    // The contact list was rebuilt: only logged.
    void onUpdateContactList();
    // "Your meeting is still running" went unanswered: the client ends.
    void slotTimeoutProcessMeetingExist();
    // The worker's contact record; the hub takes it over and frees it.
    void onHandleContactsInfo(MeetingContactsInfo* info);

signals:
    // ---- application, windows and start-up ------------------------------
    // Page change of the start-up window (ids 65537-65560); the parameter's
    // meaning depends on the id. UI thread only.
    void sigAppUIMsg(int iMsg, void* pParam = nullptr);
    void sigLoginSuccess();
    void sigModifyNameSuccess();
    // The user information was refreshed.
    void sigSignalUpdateUserInfo();
    // Upgrade check answers, for the about page and frame.
    void sigUpdateInfo(QString lastVersion, QString desc);
    void sigNoUpdate();
    // Connected by the application manager; nothing emits it.
    void sigUpgradeDownloadFinished();
    void sigTrayIconHideMeetingRoom();
    void sigTrayIconShowstartupdlg();
    void sigTrayIconExitMeeting();
    void sigDeleteTrayIcon();
    // Hides the start-up window (closing with nobody logged on).
    void sigHideAppDlgBase();
    void sigNetCheck(QWidget* pWidget, QPoint ptBtn);
    void sigHideNetCheck(QWidget* pNetCheck);
    void sigShowSetupMenu(QWidget* pWidget, QPoint ptBtn);
    void sigMainUiSelectAppointDateTime(QObject* pObjPress);
    void sigMeetingRoomComboxItemClick(QWidget* pDlgPopup, QWidget* pComboBox, QString qstrItemText, int index);
    void sigMeetingRoomComboxPopupHide();
    void sigPressKeyEsc();
    void sigUnSleepMac(bool bUnSleep);
    void sigMainUiShowMeetingRange(bool bShow);
    void sigSaveMeetingRange(int iScop);
    void sigShowMeetingCycle(QString theme, QString recurrence, int64_t endTime, QString id, int64_t startTime);
    void sigBackFromMeetingCycle();
    // The record behind the pointer is valid during the emission only.
    void sigShareMeetingInviteInfo(void* pInfo);
    void sigShowShareScheduleMeetingDlg();
    void sigCanJoinMeeting();
    void sigCanNotJoinMeeting();
    // The answer to "your meeting is still running" (101 start anew, 102 join it).
    void sigReturnMeetingExist(int nRet);
    void sigJoinMeetingSuccess();
    void sigAddMeetingIdToHistory(QString meetingId);
    // The meeting room leaves with an exit code (65561-65567) and its text.
    void sigShowMainWidget(int iMeetingExitCode, QString qstrMsg);
    void sigExitMeetingRoom(int iExitCode);
    // Companion commands, emitted on the companion link's listener thread.
    void sigRaiseMeetingRoom();
    void sigExitMeeting();
    void sigReiseMeetingRoom(bool bCloseForAttendee = false);
    void sigClickDockIcon();

    // ---- worker thread requests and results --------------------------------
    void sigSDKThreadReqGetContactList();
    // Ownership of the record passes with the signal.
    void sigSDKThreadRespGetContactList(MeetingContactsInfo* pInfo);
    void sigInitPinYinMap();
    void sigUpdateVectorSort();
    void sigSearchAttendeeListByText(QString qstrText);
    void sigSearchAttendeeMicOnListByText(QString qstrText);
    void sigCheckUploadLogFile();
    void sigThreadUploadLog(QString qstrZipFile, bool bUploadForCrash = false);
    void sigResetSystemAuth(bool bScreenCapAuth = false);
    void sigSubtitleChangeLanguage(int iLocalLanguage, int iSubtitleLanguage);
    void sigSubtitleStartRecognition(bool bStart);
    void sigSubtitleOpenSubtitle(bool bOpen);
    void sigReportCrashEvent(int iLogSizeKB);

    // ---- contacts ----------------------------------------------------------
    void sigUpdateContactList();
    void sigUpdateOneContact(EnterpriseContact* pContact);

    // ---- toasts and message boxes ------------------------------------------
    void sigToastAdd(Toast* pToast);
    void sigToastRemove(Toast* pToast);
    void sigToastDelete(Toast* pToast);
    // The answer of a message box: end type (0 OK, 1 Cancel, 2 close for
    // ids 17, 18, 22, 23) and the box's message id.
    void sigEndDlgMessage(int iEndType, int iMsgType);
    // Events on which open message boxes close themselves (0: the group
    // discussion has ended).
    void sigMsbEvent(int ev);
    // A dialog shows (true) or hides (false); whiteboard windows keep it above them.
    void sigWBDialogShow(QWidget* pWidget, bool bShow);

    // ---- devices and local media state -------------------------------------
    // A device list changed or a device was chosen.
    void sigHadRefreshMicDevices();
    void sigHadRefreshSpeakDevices();
    void sigHadRefreshCameraDevices();
    void sigRtcErrAudio();
    void sigLocalMicStatus(int iStatus);
    void sigLcoalCameraStatus(int iStatus);
    void sigLocalSpeakerStatus(int iStatus);
    void sigUpdateLocalNetLevel(bool bNetWeak, int iLevel);
    void sigLocalVideoDataCallback(void* pCB);

    // ---- attendees -----------------------------------------------------------
    // Emitted by the sort and the searches on the worker thread.
    void sigUpdateAttendeeWidget();
    void sigClickAttendeeCamera(CVideoCtrl* pCtrl, bool bOpen);
    void sigClickAttendeeMic(CVideoCtrl* pCtrl, bool bOpen);
    void sigClickAttendeeMore(CVideoCtrl* pCtrl);
    void sigUpdateLocalIdentity();
    void sigApplySpeechVisible();
    void sigLocalRoleChange(int iRole);
    void sigUpdateLocalNickname();
    void sigKoChatUnJoinListUpdate();
    void sigKoChatSearchUnJoinListByText(QString qstrText);
    void sigKoChatRemoveUnJoinPerson(ST_KoChatUnJoinPerson* pPerson);
    void sigKoChatReCallUnJoinPerson(ST_KoChatUnJoinPerson* pPerson, bool bReCall);

    // ---- video layout and screens ------------------------------------------
    void ScreenMod_NotifyCurMode(int iMode, void* pVidCtrl);
    void sigScreenMod_SharePosChanged();
    void sigScreenModAddPersonFinish();
    void sigLayoutSelectionClick();
    void sigLayoutItemClick(QWidget* pItem);
    void sigSelectPlayScreenMode(int iMode);
    void sigDlgScreenSwitchFocus(void* pVid);
    void sigRemoteShareWgtGeometry(QRect& rect);
    void sigMeetingRoomHadMove();
    void sigSwitchDualMode(bool bOpenDualScreen);
    void sigSwitchPrimaryAndSecondScreen();
    void sigDualScreenChangeToExtendMode();
    void sigDualScreenChangeToClone();
    void sigWBDulScreenChange();
    void sigShowSwitchScreenChange();
    void sigSwitchExtendScreenModeNoExtendNormalX(QRect rcPrimary);
    void sigForbiddenScrShot();
    void sigOpenForbidScreenShot(bool bForbidScreenShot);
    void sigOpenShareWatermark(bool bShareWatermark);

    // ---- sharing, whiteboard and annotation ---------------------------------
    // Share type 1 screen, 2 window, 3 whiteboard, 7 capture device.
    void sigShareSelectConfirm(int iShareType, int iSelIdx);
    void sigLocalShareStatusChange();
    void sigLocalShare(bool bShow);
    void sigShowMeetingRoomToolbar(bool bShow, QPoint ptShareBtn);
    void sigUpdateAnnonateRight(int iEditControl, int iEditorName, int iEnBoardEdit);
    void sigClickOpenComments();
    void sigClickOpenComments2();
    void sigWBBtnPressHide(bool bHideTool, QWidget* pWB);
    void sigWBShowForJoinMeeting(QString& qstrShareUserID, QString& qstrShareUserName);
    void sigWBClickAnnotationItemAdd(QWidget* pSender);
    void sigWBClickAnnotationItemRadioCheck(CVideoCtrl* pCtrl);
    void sigWBBtnPressExit(QWidget* pWB);
    void sigWBBtnEndShare();
    void sigWBBtnPressSave(QWidget* pWB);
    void sigWBBtnPressSaveEnd();
    void sigWBLogoutWB(QWidget* pWB);
    void sigWBInitFailedRetry(bool bAnnonate, bool bRetry);
    void sigExtendWndClicked();
    void sigShareScreen(int iScreenIdx);
    void sigEndShareComment();
    void sigEndShareButtonClick();
    void sigWBBtnPressText(QWidget* pWB);
    void sigWBBtnPressPhoto(QWidget* pWB);
    void sigWBBtnPressSelect(QWidget* pWB);
    void sigWBBtnPressPen(QWidget* pWB);
    void sigWBBtnPressPenHightlighter(QWidget* pWB);
    void sigWBBtnPressPenLaser(QWidget* pWB);
    void sigWBBtnPressShape(QWidget* pWB);
    void sigWBBtnPressErase(QWidget* pWB);
    void sigWBBtnPressUndo(QWidget* pWB);
    void sigWBBtnPressRedo(QWidget* pWB);
    void sigWBBtnCleanScreen(QWidget* pWB, bool bClean, bool bDelSelf);
    void sigWBBtnCleanScreenV2(QWidget* pWB);
    void sigWBBtnAnnotationAudh(QWidget* pWB);
    void sigWBInitCompleted(bool bInitSuccess, QWidget* pWB);
    void sigWBClientClick(QWidget* pWB);
    void sigWBChangePageIdx(QWidget* pWB, int iCurPageIdx, int iTotalPage);
    void sigWBChangeToPageIdx(QWidget* pWB, int iPageIdx);
    void sigWBSelectPen(QObject* pSender, int iPenType, int iColorIdx, int iShapeType);
    void sigWBClickShareTipBar(QWidget* pWB, bool bShowToolbar);
    void sigWBToolClick(QWidget* pWB);
    void sigWBHidePopup(QWidget* pWB);
    void sigWBWaitSemFailed();
    void sigWBDestroy(QWidget* pWB);
    void sigWBToolEnable(int iToolType, bool bEnable);
    void sigWBNetworkChange(bool bConnected);

    // ---- meeting-room tool bar and side window --------------------------------
    void sigToolbarClicked();
    void sigMainWndClicked();
    void sigToolbarClickHelp(bool bAskHelp);
    void sigFocusOut(QObject* pObj);
    void sigClickTabButton(QWidget* pButton);
    void sigClickTabMenuItem(int iTabBtnType, int iMenuID);
    void sigSideWndCloseAllTab();
    void sigStartSecondClock();

    // ---- sign-in and meeting timer -------------------------------------------
    void sigSigninStatusChange();
    void sigSignInTagWidthChange();
    void sigMeetingTimeStart();
    void sigMeetingTimeStop();
    void sigShowMeetingTimeLimit(bool bShow);

    // ---- captions and AI summary ---------------------------------------------
    // Emitted on the thread that delivers the assistant's messages.
    void sigShowSubtitleMsg(QString strWordID, QString strUserID, qlonglong i64TS, QString strName, QString strMsgCh,
                            QString strMsgEn);
    void sigUpdateV2Subtitle();
    void sigOpenV2Subtitle(bool bOpen, bool bTip = false);
    void sigClickSubtitleItemBtn(int iBtnType);
    void sigSubtitleHadUpdate();
    void sigSubtitlePositionChange();
    void sigShowAISummary(QString strMsg, bool isStream, bool isEnd, int nResult);
    void sigClickAISummary(bool bOpen);
    void sigShowDlgAISummary();
    void sigCloseAISummary();
    void sigAISummaryAgain();
    void sigUpdateAiSummaryBtnsState(bool bLoading);
    void sigReJoinMeetingFinish();

private:
    QGlobalData();
    // The common frame of the member-list notices.
    bool ParseKoChatMembers(const char* parser, const QString& json, bool broadcast);
    // The common frame of the notices keyed by "ko_open_id".
    bool ParseKoChatOpenIds(const char* parser, const QString& json, const std::function<void(const QString&)>& each);
    void RequestKoChatHeadImg(const QString& openId, const QString& url);
    QTimer* m_pKoChatUpdateTimer = nullptr;
    void InitContacts();
    int m_iHeadColorCounter = 0;
};

// The re-invitation body of one member, whitespace removed (empty for false).
QByteArray BuildKoChatInviteJson(ST_KoChatUnJoinPerson* person, bool bBuild);

// Free text helpers of the hub.
QString GetFirstCharOfName(const QString& text);
bool IsAllDigit(const QString& text);
bool IsAllLetter(const QString& text);
bool IsAllChinese(const QString& text);
void SetDefaultFontFamily(QFont& font);
QFont GetDefaultFont(int px);
