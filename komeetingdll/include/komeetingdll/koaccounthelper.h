#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include <KoAccount/KoAccount.h>
#include <KoMTGSignalV103/IMTGSignal.h>

#include "komeetingdll/komeetingdll_global.h"

class IKoMsgListener;
class QKoTask;
namespace Json {
class Value;
}

// The login state machine's states; the client passes them by value.
// Fixed underlying type: inputs of 16 and above are valid (and answered with Idle).
enum AccountState : int {
    Restore = 0,
    Idle = 1,
    TokenLogin = 2,
    TokenLogining = 3,
    TokenLogon = 4,
    LoginFallback = 5,
    UserLogin = 6,
    UserLogining = 7,
    UserLogon = 8,
    SessionQuery = 9,
    LogoutRequest = 10,
    AnonymousLogin = 11,
    AnonymousLogining = 12,
    AnonymousLogon = 13,
    NetworkError = 14,
    RefreshWait = 15,
};

// Receiver of the AI assistant's messages (the meeting controller).
class KoAssistantCallback {
public:
    virtual void OnAssistantMessage(const char* a, const char* b, const char* c, const char* d, const char* e,
                                    int64_t n, const char* f) = 0;

protected:
    ~KoAssistantCallback() = default;
};

// Completion of one library request. Each request gets a holder of its own, so
// an older answer never runs a newer request's completion and no function is
// replaced while the library may be calling it.
class KoAccountCallback final : public KoasAsynResultEvents {
public:
    using Function = std::function<bool(void*, long, KoasResult&)>;
    explicit KoAccountCallback(Function f);
    bool OnResult(void* context, long code, KoasResult& result) override;
    // True once a call has returned; the owner may then free the holder.
    bool Done() const { return m_done.load(); }
    void MarkDone() { m_done.store(true); }

private:
    Function m_function;
    std::atomic<bool> m_done{false};
};

// Progress and download events of an upgrade download; the functions are
// guarded, since the library calls them from its download thread.
class KoAccountUpgradeEvents final : public KoasPkgUpgradeEvents {
public:
    void Set(std::function<void(unsigned, unsigned)> progress, std::function<void(unsigned, unsigned)> event);
    bool OnProgress(unsigned position, unsigned fileSize) override;
    void OnDownloadEvent(unsigned event, unsigned value) override;

private:
    std::mutex m_lock;
    std::function<void(unsigned, unsigned)> m_progress;
    std::function<void(unsigned, unsigned)> m_event;
};

// The account library's settings store: its token (id 0, protected) and its
// cloud record (id 1) in "/user_data/sys_accfg.ini".
class KOMEETINGDLL_EXPORT AccountConfigFileCallback final : public KoasAppConfigureFile {
public:
    bool Read(KoasOpsIdtype id, char* buffer, int size) override;
    void Savefile(KoasOpsIdtype id, const char* text) override;
};

// Account server error codes and their user texts.
class KOMEETINGDLL_EXPORT CKoAccountErrorCode {
public:
    virtual ~CKoAccountErrorCode() = default;
    static std::string GetErrorString(int code);
};

// The account and upgrade client: owner of the signed-in user.
class KOMEETINGDLL_EXPORT CKoAccountHelper final : public KoasLogWriter {
public:
    static CKoAccountHelper& GetInstance();
    static QString tr(const char* text);

    void write(const char* text, unsigned level, unsigned reserved, const char* line) override;
    virtual ~CKoAccountHelper();

    void SetListener(IKoMsgListener* listener);

    // Set for a renewal during a meeting: the next successful stored-data
    // login only takes the new token (cleared by that login).
    std::atomic<bool> m_bOnlyFreshToken{false};

    void Toast(QString text, unsigned timeoutMs);
    // Logs a reply with its secrets (tokens, passwords, codes) left out.
    void DumpJson(const std::string& json, const std::string& caller, bool flag = false);

    // ---- session accessors -------------------------------------------------
    std::string GetCustomerId();
    std::string GetSubscriberId();
    std::string GetAppToken();
    std::string GetLoginUserToken();
    std::string GetAnonymousToken();
    std::string GetLoginUserCustomerID();
    std::string GetLoginUserSubscriberID();
    std::string GetAnonymousCustomerID();
    std::string GetAnonymousSubscriberID();
    int GetLoginUserIntCustomerID();
    int GetSessionCloudType(int id);
    int GetSessionLogon(int platform);
    int GetSessionState(unsigned id);
    bool IsUserLogon();
    bool IsLoginWithoutUser();
    int GetSessionEnvironment();
    bool IsPrivateLoginUser();
    bool IsAnonyousLogining();
    QString GetLoginName();
    bool IsClickLogin();
    void ResetIsClickLogin();
    bool TestLoginAnonymousPriCloud() { return false; }
    void SetLoginToSponsor(int v) { m_iLoginToSponsor = v; }
    int IsLoginToSponsor() const { return m_iLoginToSponsor; }
    AccountState GetAccountState() const { return m_accountState.load(); }

    // ---- login state machine and stored login --------------------------------
    AccountState ProcessLogin(AccountState state);
    void LoginWithDatas(std::string data);
    void LoginAnonymous(std::function<void(bool)> done);
    bool LoginAnonymousIfNeed(int depth);
    void OnLoginSuccessCheckUpgrade();

    // ---- logins -------------------------------------------------------------
    void LoginV2(std::string user, std::string password, int purpose);
    void LoginWithPhoneV2(std::string phone, std::string code, int purpose);
    void LoginWithThirdBind(std::string platform, std::string userId, std::string companyCode);
    void KochatLoginAndRegister(std::string name, std::string text, int kind, std::string text2);
    std::string GetQRSinginQRURLV2();
    void StartPollQrCodeV2();
    void StopPoolQrCodeV2();

    // ---- token --------------------------------------------------------------
    void SetRefreshTokenEvents();
    void FreshToken();
    // The user's token after a service refused `stale`: the current one when
    // another caller renewed it meanwhile, else refreshed now (waiting at
    // most timeoutMs); empty when no new token came.
    std::string RenewRefusedToken(const std::string& stale, int timeoutMs = 15000);
    void SetLoginWithDatasNotFreshToken(bool b);
    std::string GetvalueToken();
    void SetValueToken(const std::string& text);

    // ---- verification codes -------------------------------------------------
    void GetAuthCodeV2(std::string phone, bool bRegist, bool bForget);
    void GetAuthCodeV2Regist(std::string phone);
    void GetAuthCodeV2Forget(std::string phone);
    bool RestrictAuthCodeOperation(std::string& phone);
    void VerifyMobileAuthcode(std::string phone, std::string authCode);

    // ---- password and phone -------------------------------------------------
    void ForgetPwd(std::string phone, std::string authCode, std::string newPassword);
    void ModifyPasswordV2(std::string oldPassword, std::string newPassword);
    void ModifyPasswordAuthV2(std::string phone, std::string authCode, std::string newPassword);
    void ModifyPasswordAuthLoginV2(std::string phone, std::string authCode, std::string newPassword);
    void ModifyPhoneAuthV2(std::string phone, std::string authCode, bool bBind);

    // ---- profile ------------------------------------------------------------
    void GetUserInfoV2();
    void GetUserInfoForInvite(int nRetry);
    void SetUserInfoV2(const std::string& nickname);
    void ModifyNickName(QString nickname);
    QString GetNickName();
    QString GetPhone();
    QString GetMail();
    bool IsMobilePhoneChecked();
    bool IsValidNameString(const QString& name);
    bool IsValidNameString(std::wstring name);
    static bool IsPhoneNumber(std::string text);

    // ---- deletion and short sign-in URL ---------------------------------------
    void CheckAllowDeleteAccount();
    void DeleteAccount(std::string code);
    void QueryShortUrlV2(std::string longUrl);

    // ---- server errors ------------------------------------------------------
    static bool IsResponseOK(int code);
    void OnServerError(Json::Value reply);

    // ---- device identity ----------------------------------------------------
    std::string DeviceId();
    std::string DeviceIdNew();
    std::string CreateDeviceID56();
    std::string GetDeviceID56();
    void SetDeviceID56(const std::string& id);
    std::string GetDeviceID36();
    void SetDeviceID36(std::string id);
    void FixDeviceID(std::string& id);
    static std::string CreateGUID();
    std::string GUID_Generator();
    std::string GetUUID() const { return m_strUuid; }
    static std::string MD5(std::string text);
    std::string GetMeetingUserId();
    // The meeting user id of a participant record.
    std::string GetMeetingUserId(CCustomerInfo info);
    static std::string base64_encode(const unsigned char* data, unsigned int length);
    static std::string base64_decode(const std::string& text);
    QString GetRandomMac();
    QString AesDecodeData(QString text);

    // ---- upgrade ------------------------------------------------------------
    void CheckUpdateVersionV2(std::string packageName, std::string version);
    void SetCheckUpdateByManual(bool b);
    void SetShowNoUpdateFlag(bool b);
    void GetUpdateInfomation(std::string& versionName, std::string& description, int& updateFlag,
                             bool& showNoUpdate);
    void DownloadUpgradeFileV2(std::string packageName, std::string savePath);
    void GetUpdateDownloadInfo(unsigned& position, unsigned& fileSize, int& error, bool& failed, bool& finished);
    void SetUpdateDownloadInfo(unsigned position, unsigned fileSize);
    void CancelDownloadUpgrade();
    QString GetUpdateFileName();
    // The installer at the path may run only when this holds: the download
    // ended complete and its SHA-256 matches the digest of the check reply.
    bool IsUpgradePackageVerified(const std::string& path);
    void ReportUpgradeEvents(std::string packageName, const char* eventCode, const char* extra);
    void ReportUpgradeEventsV2(std::string packageName, const char* eventCode, const char* extra);
    std::atomic<int> m_iDownloadPart{0};
    // Selects the first-login form (options 3 and 2, platform 3) of the next
    // anonymous sign-in.
    std::atomic<bool> m_bFirstLoginAns{false};

    // ---- task queue and assistant glue -----------------------------------------
    void setCallback(KoAssistantCallback* callback);
    void KoAssistantOnMessage(const char* a, const char* b, const char* c, const char* d, const char* e, int64_t n,
                              const char* f);

    // The application key handed to the account library (a deployment setting).
    std::string AppKey() const { return m_strAppKey; }

private:
    void RetryRefreshLater();
    CKoAccountHelper();
    CKoAccountHelper(const CKoAccountHelper&) = delete;
    CKoAccountHelper& operator=(const CKoAccountHelper&) = delete;
    friend struct AccountTestAccess;

    using Completion = std::function<bool(long code, const std::string& reply)>;
    // A fresh holder for one request; freed once it has run (or, when the
    // request was refused at once, by Refused()).
    KoAccountCallback* NewCallback(Completion completion);
    static void Refused(KoAccountCallback* holder) { holder->MarkDone(); }
    void RequestAuthCode(KoAccountCallback* holder, int kind, const std::string& phone);
    void Post2Account(const std::function<void()>& task);
    void PostMsg(int msg, uintptr_t wParam = 0, uintptr_t lParam = 0);
    void ToastRaw(const QString& text, int timeout);
    KoasAppHelper* Library() const { return m_pAppHelper; }
    // The account library object, made and configured for this client.
    KoasAppHelper* AcquireLibrary();
    std::string SessionToken(int id);
    bool GetMacByGetAdaptersInfo(QString& mac);
    void ResetDownloadUpgradeState();
    void Logout();
    void SetLoginIds(const Json::Value& from, bool loginName, bool nickName);
    // True (and the network-error toast shown) when the transport failed.
    bool NetworkFailed(long transportCode);

    std::atomic<IKoMsgListener*> m_pListener{nullptr}; // set by the UI, read on account threads
    // Held shared while a post or toast reaches the listener, so that
    // SetListener returns only once the old listener is no longer in use.
    std::shared_mutex m_listenerUse;
    KoasAppHelper* m_pAppHelper = nullptr;
    KoasReqOptions m_options{5, 2};
    std::string m_strAppId;
    std::string m_strAppKey;

    // Profile and session texts: written on the library's threads, read on
    // the client's thread.
    mutable std::mutex m_dataLock;
    QString m_qstrLoginName;
    QString m_qstrNickName;
    QString m_qstrPhone;
    QString m_qstrMobilePhone;
    QString m_qstrEmail;
    bool m_bMobilePhoneChecked = false;
    std::string m_strUuid;
    std::string m_strACustomerid;
    std::string m_subscriberid;
    std::string m_strAnsCustomerid;
    std::string m_strAnsSubscriberid;
    std::string m_strAThirdToken;

    std::atomic<AccountState> m_accountState{Restore};
    // Counts the stored-login waits: a retry left over from a wait that
    // ended only refreshes if no new wait began since.
    std::atomic<unsigned> m_refreshWaitSerial{0};
    // Refreshes that ended without a token, for callers waiting on a renewal.
    std::mutex m_renewLock;
    std::mutex m_refreshDoneLock;
    std::condition_variable m_refreshDone;
    unsigned m_refreshFailures = 0;
    std::atomic<bool> m_bFirstAnsSession{false};
    std::atomic<bool> m_bAnonymousLogining{false};
    std::atomic<bool> m_bClickLogin{false};
    std::atomic<int> m_iLoginPurpose{0};
    int m_iLoginToSponsor = 0;
    std::atomic<bool> m_bUpgradeCheckPending{true};
    std::atomic<KoAssistantCallback*> m_pAssistantCallback{nullptr};

    // The two latest accepted code requests (seconds since 1970, phone).
    struct CodeRequest {
        double time = 0.0;
        std::string phone;
        bool IsSet() const { return time != 0.0 || !phone.empty(); }
    };
    CodeRequest m_lastCode;
    CodeRequest m_prevCode;

    // Upgrade state.
    std::mutex m_upgradeLock;
    std::string m_strLatestVersionName;
    std::string m_strDownloadUrl;
    std::string m_strVersionDesc;
    std::string m_strPackageSha256;
    int m_iUpdateFlag = 0;
    bool m_bShowNoUpdate = false;
    std::atomic<bool> m_bCheckByManual{false};
    KoasHandle m_hUpgradeCheck = nullptr;
    unsigned m_uDownloadPos = 0;
    unsigned m_uFileSize = 0;
    int m_iDownloadError = 0;
    bool m_bDownloadStarted = false;
    bool m_bDownloadFailed = false;
    bool m_bDownloadFinished = false;
    std::string m_strDownloadPath;
    KoAccountUpgradeEvents m_upgradeEvents;

    // Device id cache, filled once during construction.
    std::string m_strDeviceId;

    std::mutex m_holderLock;
    std::list<std::unique_ptr<KoAccountCallback>> m_holders;
};
