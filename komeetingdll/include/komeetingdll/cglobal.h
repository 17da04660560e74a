#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>

#include "KoMTGSignalV103/IMTGSignal.h"
#include "komeetingdll/komeetingdll_global.h"

class CKoAccountHelper;
class GrayProvider;

// The process-wide settings and state object of the middle layer. The first
// Instance() call creates it and loads every stored setting; afterwards it is
// a store of switches, identifiers and cached server configuration.
class KOMEETINGDLL_EXPORT CGlobal : public QObject {
    Q_OBJECT

public:
    static CGlobal& Instance(bool bKoChat = false);

    // How the client was started: 0 normally, 1 chat app starts a meeting,
    // 2 chat app joins one. Set by the client before the first Instance().
    static int m_startType;
    // Hardware-mode suffix of the system name.
    static QString s_qstrHWMode;

    ~CGlobal() override;

    // ---- start-up and core ------------------------------------------------
    bool InitInstance();
    void LoadInfo();
    void InitBugSender();
    void UnInitBugSender();

    int GetDeviceType();
    void SetDeviceType(int type);
    bool IsTVVersion();
    bool IsKoChatMeeting();
    bool IsKoChatMeeting2();
    int GetAppEnv();
    void SetAppEnv(int env);
    bool CanOpenCamera() { return true; }
    bool CanOpenMic() { return true; }
    bool IsYUVSupport() { return true; }
    static uint64_t GetTickCount();
    bool IsOtherShare();
    bool IsOtherShareScreen();
    bool IsOtherShareBoard();
    void SetOtherShareScreen(bool b);
    void SetOtherShareBoard(bool b);
    int IsEnableMeetingMinutes();
    void SetEnableMeetingMinutes(int v);
    int IsCurrentEnableMeetingMinutes();
    void SetCurrentEnableMeetingMinutes(int v);
    bool IsShowSubTitle();
    CKoAccountHelper& GetKoAccountHelper();

    // ---- folders, files, chat-app data ------------------------------------
    QString GetUserDataPath();
    QString GetUserDataInifilePath(const QString& name);
    QString GetMeetingInifilePath();
    QString GetStoragePath();
    QString GetStoreDirectory();
    bool DeleteConfigDB();
    bool JudgeFirstCloseApp();
    void SetFirstCloseApp(bool first);
    void UpLoadLogFileZip(QString zipName);
    QString GetTestSpeakerAudioFile();
    std::string getKoChatStartParam();
    void saveKoChatStartParam(std::string param);
    void parseKochatStartData(std::string json);
    void parseKochatJoinData(std::string json);
    void saveLoginDatas(std::string data);
    std::string getLoginDatas();
    // The folder of the running client program.
    static QString GetProgramPath();

    // ---- version, system name, display name -------------------------------
    void LoadKoMeetingVer();
    QString GetKoMeetingVer();
    QString GetKoMeetingVerWithoutDev();
    QString GetKoMeetingShortVer();
    QString GetKoMeetingVerCode();
    std::string GetKoMeetingVerName();
    std::string GetKoMeetingSkipVer();
    QString GetSystemName(bool refresh);
    std::string GetSysSMBiosInfo();
    QString GetAppName();
    bool IsWin7();

    // ---- settings store ---------------------------------------------------
    bool GetSettingBool(QString& file, QString key, bool def);
    int GetSettingInt(QString& file, QString key, int def);
    QString GetSettingStr(QString& file, QString key, QString def);
    void SaveSetting(QString& file, QString key, QVariant value);
    std::string GetConfigIni(const QString& file, const QString& key);
    void SetConfigIni(const QString& file, const QString& key, const QString& value);
    QString GetConfigFromDB(const QString& key);
    bool SetConfigFromDB(const QString& key, const QString& value);
    QString LoadLocalConfigFilePath();
    // Blocks until every write handed to SaveSetting so far has reached its file.
    static void FlushSettings();

    // ---- local settings: loaders ------------------------------------------
    void LoadLocalConfig();
    void LoadLocalGeneralConfig();
    void LoadLocalMeetingConfig();
    void LoadLocalAudioConfig();
    void LoadLocalVideoConfig();
    void LoadLocalStoreConfig();
    void LoadLocalSwitchConfig();
    void LoadLocalGeneralVoiceActivate();
    void LoadLocalGeneralAutoDownloadUpgrade();
    void LoadLocalGeneralEchoCancel();
    void LoadLocalGeneralVoiceEnhance();
    void LoadLocalGeneralNoiseDetection();
    void LoadLocalGeneralAutoStartup();
    void LoadLocalGeneralEnable1080();
    void LoadLocalPicInPicHide();
    void LoadLocalDoubleScreenMode();
    void LoadLocalGeneralFeedBack();
    void LoadLocalGeneralMiniOrExit();
    QString LoadLocalAssistantUrl();
    QString LoadCfgAudioServiceID();
    QString LoadCfgAudioServiceKey();
    void LoadLocalMeetingMute();
    void LoadLocalMeetingTips();
    void LoadLocalMeetingAllowCancelMute();
    void LoadLocalMeetingShareDesktop();
    void LoadLocalMeetingMinutes();
    void LoadLocalAudioInput();
    void LoadLocalAudioOutput();
    void LoadLocalVideoSelectCamera();
    void LoadLocalVideoCameraMirror();
    void LoadLocalVideoCameraBeauty();
    void LoadLocalStoreDirectory();
    void LoadLocalStoreDelHistory();
    void LoadLocalStoreMinFreeSpace();
    void LoadSwitchMic();
    void LoadSwitchCamera();

    // ---- local settings: savers -------------------------------------------
    void SaveLocalGeneralVoiceActivate();
    void SaveLocalGeneralAutoDownloadUpgrade();
    void SaveLocalGeneralEchoCancel();
    void SaveLocalGeneralVoiceEnhance();
    void SaveLocalGeneralNoiseDetection();
    void SaveLocalGeneralAutoStartup();
    void SaveLocalGeneralEnable1080();
    void SaveLocalPicInPicHide();
    void SaveLocalDoubleScreenMode();
    void SaveLocalGeneralFeedBack();
    void SaveLocalGeneralMiniOrExit();
    void SaveLocalAssistantUrl(QString url);
    void SaveLocalMeetingConfig();
    void SaveLocalMeetingMute();
    void SaveLocalMeetingTips();
    void SaveLocalMeetingAllowCancelMute();
    void SaveLocalMeetingShareDesktop();
    void SaveLocalMeetingMinutes();
    void SaveLocalAudioConfig();
    void SaveLocalAudioInput();
    void SaveLocalAudioOutput();
    void SaveLocalVideoConfig();
    void SaveLocalVideoSelectCamera();
    void SaveLocalVideoCameraMirror();
    void SaveLocalVideoCameraBeauty();
    void SaveLocalVCDShareDevID();
    void ResetLocalVideoSelectCamera();
    void SaveLocalStoreConfig();
    void SaveLocalStoreDirectory();
    void SaveLocalStoreDelHistory();
    void SaveLocalStoreMinFreeSpace();
    void SaveSwitchMic();
    void SaveSwitchCamera();
    bool GetStartMicSet();
    bool GetStartCamSet();
    QString GetLocalStartPwd();
    void SaveStartMicSet(bool on);
    void SaveStartCamSet(bool on);
    void SaveLocalStartPwd(const QString& pwd);

    // ---- local settings: getters and setters ------------------------------
    QString GetAudioInput() { return m_qstrAudioInput; }
    QString GetAudioOutput() { return m_qstrAudioOutput; }
    QString GetAudioRealInputID() { return m_qstrAudioRealInputID; }
    QString GetAudioRealOutputID() { return m_qstrAudioRealOutputID; }
    bool GetCameraMirror() { return m_bCameraMirror; }
    int GetCameraBeauty() { return m_iCameraBeauty; }
    bool GetShareAudio() { return m_bShareAudio; }
    bool GetStoreDelHistory() { return m_bStoreDelHistory; }
    int GetStoreMinFreeSpace() { return m_iStoreMinFreeSpace; }
    int GetEnterMeetingMode() { return m_iEnterMeetingMode; }
    int GetTempEnterMeetingMode() { return m_iTempEnterMeetingMode; }
    int GetRemindReceiver() { return m_iRemindReceiver; }
    int GetNotMeetingRemind() { return m_iNotMeetingRemind; }
    int GetOpenAllShareDesktop() { return m_iOpenAllShareDesktop; }
    bool IsOpenMeetingTips() { return m_bOpenMeetingTips; }
    bool IsOpenAllowCancelMute() { return m_bOpenAllowCancelMute; }
    bool IsOver6Participants() { return m_bOver6Participants; }
    bool IsOpenVoiceActivate() { return m_bOpenVoiceActivate; }
    bool IsOpenAutoDownloadUpgrade() { return m_bOpenAutoDownloadUpgrade; }
    bool IsKeepMute() { return m_bKeepMute; }
    bool IsKeepCameraOff() { return m_bKeepCameraOff; }
    bool IsCurKeepMute() { return m_bCurKeepMute; }
    bool IsCurKeepCameraOff() { return m_bCurKeepCameraOff; }

    void SetAudioInput(QString v) { m_qstrAudioInput = v; }
    void SetAudioOutput(QString v) { m_qstrAudioOutput = v; }
    void SetCameraBeauty(int v) { m_iCameraBeauty = v; }
    void SetShareAudio(bool v) { m_bShareAudio = v; }
    void SetStoreDelHistory(int v) { m_bStoreDelHistory = v != 0; }
    void SetStoreDirectory(QString v) { m_qstrStoreDirectory = v; }
    void SetStoreMinFreeSpace(int v) { m_iStoreMinFreeSpace = v; }
    void SetEnterMeetingMode(int v) { m_iEnterMeetingMode = v; }
    void SetTempEnterMeetingMode(int v) { m_iTempEnterMeetingMode = v; }
    void SetNotMeetingRemind(int v) { m_iNotMeetingRemind = v; }
    void SetOpenAllShareDesktop(int v) { m_iOpenAllShareDesktop = v; }
    void SetOpenAllowCancelMute(bool v) { m_bOpenAllowCancelMute = v; }
    void SetOpenMeetingTips(bool v) { m_bOpenMeetingTips = v; }
    void SetIsOver6Participants(bool v) { m_bOver6Participants = v; }
    void SetEchoCancel(bool v) { m_bEchoCancel = v; }
    void SetVoiceEnhance(bool v) { m_bVoiceEnhance = v; }
    void SetNoiseDetection(bool v) { m_bNoiseDetection = v; }
    void SetAutoStartup(bool v) { m_bAutoStartup = v; }
    void SetCurKeepMute(bool v) { m_bCurKeepMute = v; }
    void SetCurKeepCameraOff(bool v) { m_bCurKeepCameraOff = v; }
    void SetOpenVoiceActivate(bool v);
    void SetOpenAutoDownloadUpgrade(bool v);
    void SetRemindReceiver(int v);
    void SetMiniOrExit(bool v);
    void SetFeedBackEnable(bool v);
    void SetPicInPicHide(bool v);
    void SetEnable1080(bool v);
    void SetDoubleScreenMode(bool on);
    void SetCameraMirror(bool on);
    void SetAudioRealInputID(QString id);
    void SetAudioRealOutputID(QString id);
    void SetKeepMute(bool v);
    void SetKeepCameraOff(bool v);

    // ---- tool selections and audio preferences ----------------------------
    void SaveWBToolSel(int type);
    void SaveWBPenSel(int width, int color);
    void SaveWBLightSel(int width, int color);
    void SaveWBShapeSel(int shape, int width, int color);
    void SaveNoteToolSel(int type);
    void SaveNotePenSel(int width, int color);
    void SaveNoteLightSel(int width, int color);
    void SaveNoteShapeSel(int shape, int width, int color);
    void SetClarityFirst(bool on);
    void SetSmoothFirst(bool on);
    bool GetClarityFirst() { return m_bClarityFirst; }
    bool GetSmoothFirst() { return m_bSmoothFirst; }
    void SetIsOpenAINS(bool on);
    void SetIsShowAINS(bool on);
    static bool IsShowAINS();
    void SetIsOpenAudioEnhance(bool on);
    void SaveIsOpenAudioEnhance();
    void SetIsShowAudioEnhance(bool on);
    static bool IsShowAudioEnhance();
    void SetAudioEnablePersonal(bool on);
    void SetAudioEnhancementLevel(int level);
    bool ParseAudioAlg(const std::string& text);
    void LoadAudioDevInfoFromMfcVer();
    std::string GetAudioAlgJson();

    // ---- server configuration cache ---------------------------------------
    int64_t GetSignalSysCfgLastVersion();
    void SetSignalSysCfgLastVersion(int64_t ver);
    void SaveSingalSysCfgVer();
    int GetSignalSysCfgMaxMembers();
    void SetSignalSysCfgMaxMembers(int v);
    void SaveSignalSysCfgMembers();
    QString GetSignalSysCfgInvitationUrl();
    void SetSignalSysCfgInvitationUrl(std::string v);
    void SaveSignalSysCfgInvUrl();
    QString GetSignalSysCfgTipAskService();
    void SetSignalSysCfgTipAskService(std::string v);
    void SaveSignalSysCfgTip();
    QString GetSignalSysCfgMSSpeechRegion();
    void SetSignalSysCfgMSSpeechRegion(QString v);
    void SaveSignalSysCfgSpeechRegion();
    QString GetSignalSysCfgMSSpeechKey();
    void SetSignalSysCfgMSSpeechKey(QString v);
    void SaveSignalSysCfgSpeechKey();
    QString GetSignalSysCfgMSTranslatorUrl();
    void SetSignalSysCfgMSTranslatorUrl(QString v);
    void SaveSignalSysCfgTransUrl();
    QString GetSignalSysCfgMSTranslatorKey();
    void SetSignalSysCfgMSTranslatorKey(QString v);
    void SaveSignalSysCfgTransKey();
    QString GetSignalSysCfgMSTranslatorRegion();
    void SetSignalSysCfgMSTranslatorRegion(QString v);
    void SaveSignalSysCfgTransRegion();
    QString GetSignalSysCfgAutoLogReportJson();
    void SetSignalSysCfgAutoLogReportJson(QString text);
    void SaveSignalSySCfgAutoLogReport(QString text);
    bool ParseSignalSysCfgAutoLogReport(QString text);
    bool IsExitMeetingAutoLogReport();
    QString GetSignalSysCfgPrivateRoomRangeJson();
    void SetSignalSysCfgPrivateRoomRangeJson(QString text);
    QString GetSignalSysCfgPrivateShareCodeJson();
    void SetSignalSysCfgPrivateShareCodeJson(QString text);
    int GetSignlaSysCfgServerReortInterval();
    void SetSignalSysCfgServerReortInterval(int v);
    int GetSignalSysCfgReconnectTimeout();
    void SetSignalSysCfgReconnectTimeout(int v);
    int GetSignalSysCfgHeartbeatTime();
    void SetSignalSysCfgHeartbeatTime(int v);
    int GetSignalSysCfgQosHeartbeatTime();
    void SetSignalSysCfQosHeartbeatTime(int v);
    int GetSignalSysCfgQosReportTimes();
    void SetSignalSysCfQosReportTimes(int v);
    QString GetSignalSysCfgSelectRoomRangeTips(bool chinese);
    void SetSignalSysCfgSelectRoomRangeTips(const char* text);
    QString GetSignalSysCfgUseRandomMeetingID();
    void SetSignalSysCfgUseRandomMeetingID(const char* text);
    QString GetSignalSysCfgPwdLimit();
    void SetSignalSysCfgPwdLimit(const char* text);
    QString GetSignalSysCfgKoChatAppid();
    void SetSignalSysCfgKoChatAppid(const char* text);
    QString GetSignalSysCfgKoChatAppUrl();
    void SetSignalSysCfgKoChatAppUrl(const char* text);
    std::string GetSignalSysCfgAudioEnhancementJson();
    void SetSignalSysCfgAudioEnhancementJson(const char* text);
    void SaveSignalMeetingMinutes();
    bool GetJoinCloseCamera();
    void SetJoinCloseCamera(bool on, QString customer);
    bool LoadJoinCloseCamera(QString customer);
    bool GetShareWatermark();
    void SetShareWatermark(bool on, QString customer);
    bool LoadShareWatermark(QString customer);
    bool GetForbidScreenShot();
    void SetForbidScreenShot(bool on, QString customer);
    bool LoadForbidScreenShot(QString customer);
    int LoadLocalMeetingRange();
    void SaveLocalMeetingRange(int index);
    void SaveCfgTranslationServiceInfo(std::string json);
    QString LoadMacUpgradeRule();
    void SaveMacUpgradeRule(QString rule);
    bool LoadAllowOtherOrganizationJoin();
    void SaveAllowOtherOrganizationJoin();
    void SetIsAllowOtherOrganizationJoin(bool on);

    // ---- private rooms and share codes ------------------------------------
    bool IsPrivateRoom(QString room);
    bool IsPrivateShareCode(QString code);

    // ---- stored-value protection and login token ---------------------------
    static QString AesEncryption(QString value);
    static QString AesDecryption(QString text);
    // True when the text is a protected value under the current key.
    static bool IsProtectedText(const QString& text);
    void SaveToken(QString loginData);

    // ---- core members (public ones are read and set by the client) ---------
    std::string m_strLoginDatas;
    int m_iUserType = 0;
    int m_iNetType = 1;
    bool m_bCanSetAdmin = true;   // "设为管理员" is offered; false while a discussion runs
    bool m_bLocalMicMuted = false;
    int m_iDiscussRemainSeconds = -1;       // discussion countdown, -1 when none runs
    int m_iDiscussSecondRemainSeconds = -1; // second discussion phase, -1 when none runs
    int m_iDiscussSeconds = 0;              // seconds spent in the current discussion group
    int m_iDiscussEndCountdown = 0;         // seconds left before the groups end and return
    bool m_bNoDiscussion = true;            // no discussion runs
    bool m_bDiscussCountdownReceived = false; // the end-countdown broadcast arrived
    bool m_bKoChatMeetingBuild = false;
    bool m_bOpenSubtitles = false;
    bool m_bSubtitles_Show_Chinese = false;
    bool m_bSubtitles_Show_English = false;
    bool m_bIsInvite = false;
    QString m_qstrRoomPwd;
    bool m_bIsInternet = false;
    QString m_qstrAreaIP;
    QString m_qstrRoomIP;
    QString m_qstrAreaCode;
    std::string m_strRoomId;
    std::string m_strMeetingUserId;
    void* m_hScreenMod = nullptr;
    // Guards the client's map of screen-module persons and the module handle
    // against the render threads; recursive, as lookups nest in the changes.
    QRecursiveMutex m_mutexScreenMod;
    void* m_hScreenModExt = nullptr;

    // chat-app start and join data
    std::string m_strKochatMeetingId;
    std::string m_strKochatMeetingPwd;
    std::string m_strKochatTitle;
    int m_iKochatMeetingScope = 0;
    int m_kochatMicOn = 0;
    int m_iKochatCameraOn = 0;
    std::string m_strKochatPersons;
    std::string m_strKochatOpenId;
    std::string m_kochatAvatarUrl;

    // version and system
    QString m_KoMeetingVer;
    QString m_KoMeetingVerCode;
    QString m_qstrSysName = QStringLiteral("Microsoft Windows 10");
    QString m_qstrBiosMaker = QStringLiteral("LENOVO");
    QString m_qstrSysVersion = QStringLiteral("10.0");

    // local settings
    bool m_bOpenVoiceActivate = true;
    bool m_bOpenAutoDownloadUpgrade = true;
    bool m_bEchoCancel = true;
    bool m_bVoiceEnhance = true;
    bool m_bNoiseDetection = true;
    bool m_bAutoStartup = false;
    bool m_bEnable1080 = false;

    // media session
    int m_iLayerCount = 3;        // dual-stream layers handed to the RTC engine
    bool m_bChatAppStart = false; // started for the chat application
    bool m_b_currMeetingMute = false; // the local microphone is closed in the meeting
    int m_iLocalLanguage = 0;         // spoken language for captions: 0 Chinese, 1 English
    int m_iSubtitleLanguage = 0;      // caption display language: 0 Chinese, 1 English

    bool m_bPicInPicHide = false;
    bool m_bDoubleScreenMode = false;
    bool m_bFeedBack = true;
    bool m_bMiniOrExit = false;
    // The main window, which greys itself while a dialog covers it; null
    // until it exists.
    GrayProvider* m_pGrayProvider = nullptr;
    int m_iEnterMeetingMode = 2;
    int m_iTempEnterMeetingMode = 1;
    bool m_bOpenMeetingTips = true;
    int m_iRemindReceiver = 0;
    int m_iNotMeetingRemind = 1;
    bool m_bOpenAllowCancelMute = true;
    int m_iOpenAllShareDesktop = 1;
    bool m_bOver6Participants = false;
    QString m_qstrAudioInput;
    QString m_qstrAudioOutput;
    QString m_qstrAudioRealInputID;
    QString m_qstrAudioRealOutputID;
    int m_iAudioAlgorithm = 0;
    QString m_qstrSelectCamera;
    QString m_qstrSelectCameraID;
    QString m_qstrVCDShareDevID;
    QString m_qstrRestoreCamera;
    bool m_bCameraMirror = false;
    int m_iCameraBeauty = 50;
    bool m_bShareAudio = false;
    QString m_qstrStoreDirectory;
    bool m_bStoreDelHistory = false;
    int m_iStoreMinFreeSpace = 5120;
    bool m_bKeepMute = false;
    bool m_bKeepCameraOff = false;
    bool m_bCurKeepMute = true;
    bool m_bCurKeepCameraOff = false;
    std::string m_strAudioServiceID;
    std::string m_strAudioServiceKey;

    // tool selections and audio preferences
    int m_iWBToolType = 3;
    int m_iWBPenWIdx = 2;
    int m_iWBPenColorIdx = 0;
    int m_iWBLightWIdx = 0;
    int m_iWBLightColorIdx = 0;
    int m_iWBShapeIdx = 0;
    int m_iWBShapeWIdx = 2;
    int m_iWBShapeColorIdx = 0;
    int m_iNoteToolType = 3;
    int m_iNotePenWIdx = 2;
    int m_iNotePenColorIdx = 2;
    int m_iNoteLightWIdx = 0;
    int m_iNoteLightColorIdx = 2;
    int m_iNoteShapeIdx = 0;
    int m_iNoteShapeWIdx = 2;
    int m_iNoteShapeColorIdx = 2;
    bool m_bClarityFirst = false;
    bool m_bSmoothFirst = false;
    bool m_bOpenAINS = false;
    // Written by the signalling controller's configuration worker while the
    // client reads them on its GUI thread.
    std::atomic<bool> m_bShowAINS{false};
    int m_iOpenAudioEnhance = 1;
    bool m_bAudioEnhanceStored = false;
    std::atomic<bool> m_bShowAudioEnhance{false};
    bool m_bAudioEnablePersonal = true;
    std::atomic<int> m_iAudioEnhanceLevel{2};
    // The server's noise suppression settings (JSON text); set before
    // sigUpdateSysAudioConfig is emitted.
    QString m_strAINS;

    // meeting state kept for the signalling controller and the client
    std::string m_strACurMeetingID;  // current meeting id (main meeting or discussion group)
    std::string m_strACurGlobalMeetingID;  // global meeting id whose room the client shows
    bool m_bSpeechRecognition = false; // speech recognition on in the joined meeting
    // The last signalling user information (zero until the first arrives).
    MTGUserInfo m_stUserInfo{};
    void SetMTGUserInfo(const MTGUserInfo* info)
    {
        if (info)
            m_stUserInfo = *info;
    }

    // server configuration cache
    bool m_bJoinCloseCamera = false;
    bool m_bShareWatermark = false;
    bool m_bForbidScreenShot = false;
    bool m_bAllowOtherOrganizationJoin = false;
    std::atomic<bool> m_bAutoReportLogsMeetingOver{false};

    // Written by the client from start links: an invitation or a companion
    // link to join a meeting, and the companion account it names.
    bool m_bInviteJoin = false;
    std::string m_strInviteRoomID;
    QString m_qstrInvitePwd;
    QString m_qstrLaunchType;
    bool m_bThirdStart = false;
    QString m_qstrThirdUserName;
    QString m_qstrThirdPlatformID;
    QString m_qstrThirdUserID;
    QString m_qstrCompanyCode;
    // The link's "sign": the one-time ticket the companion platform obtained
    // from the cloud for its user; the enterprise login redeems it.
    QString m_qstrThirdSign;

    // Set by the client while a meeting opened by its companion link runs;
    // a token refresh then keeps the stored login data.
    std::atomic<bool> m_bCompanionStart{false};

    // Set once the client has begun to end; read from any thread.
    bool IsEndingApp() const { return m_bEndingApp.load(); }
    void SetIsEndingApp(bool ending) { m_bEndingApp.store(ending); }

    // Held by the client's video code around its participant video list.
    QMutex m_videoListMutex;

signals:
    void notifySetFeedBackConfig(QString qstrKey, QString qstrVal);
    void notifyGetFeedBackConfig();
    void sigSecurityCannotScreenCapture();
    void sigSecurityCannotOpenCamera();
    void sigSecurityCannotOpenMic();
    void sigRequestCameraAccess();
    void sigRequestMicphoneAccess();
    void sigUpdateSysAudioConfig();

private:
    explicit CGlobal(bool bKoChat);
    friend struct CGlobalTestAccess;

    QString SysCfgFile() const;
    QString AccCfgFile() const;
    QString SwitchCfgFile() const;
    void RestoreLoginData();
    void LoadServerConfigCache();
    void LoadToolSelections();
    void LoadAudioPreferences();
    void SaveToolEntry(const char* entry, int value);
    void WriteSwitchText(const QString& key, bool on);
    QString CfgText(const QString& value) const;
    bool LoadAccountFlag(const QString& keyFormat, QString customer, bool& flag);

    // Read by library threads too: published and cleared atomically.
    static std::atomic<CGlobal*> _Instance;
    std::atomic<bool> m_bEndingApp{false};

    bool m_bOtherShareScreen = false;
    bool m_bOtherShareBoard = false;
    bool m_bKoChatInstance = false;
    int m_iAppEnv = 1;
    int m_iDeviceType = 3;
    int m_iEnableMeetingMinutes = 0;
    int m_iCurEnableMeetingMinutes = 0;

    QString m_qstrAudioFilePath;
    QString m_qstrUserDataPath;

    QString m_qstrAppName;
    QString m_KoMeetingVerWithoutDev;
    QString m_KoMeetingShortVer;
    std::string m_KoMeetingSkipVer;

    // The cache texts are written by the configuration worker and read on
    // the GUI thread: one lock around all of them (a standard mutex, whose
    // hand-over the thread checker sees).
    mutable std::mutex m_cfgLock;
    QString m_qstrSignalSDKSysConfigLastVersion;
    QString m_qstrMaxMembers;
    QString m_qstrInvitationUrl;
    QString m_qstrTipAskService;
    QString m_qstrMSSpeechRegion;
    QString m_qstrMSSpeechKey;
    QString m_qstrMSTranslatorUrl;
    QString m_qstrMSTranslatorKey;
    QString m_qstrMSTranslatorRegion;
    QString m_qstrAutoLogReportJson;
    QString m_qstrPrivateRoomRangeJson;
    QString m_qstrPrivateShareCodeJson;
    int m_iServerReortInterval = 0;
    int m_iReconnectTimeout = 0;
    int m_iHeartbeatTime = 0;
    int m_iQosHeartbeatTime = 0;
    int m_iQosReportTimes = 0;
    QString m_qstrSignalSelectRoomRangeTips;
    QString m_qstrUseRandomMeetingID;
    QString m_qstrPwdLimit;
    QString m_qstrKoChatAppID;
    QString m_qstrKoChatAppURL;
    std::string m_strAudioEnhancementJson;
    std::string m_strAudioAlgJson;
};
