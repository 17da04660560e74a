#pragma once
// KoAccount: the account library (sessions, logins, profile, upgrade).
//
// The application object (`KoasAppHelper`) manages two sessions: id 0 the
// anonymous session, id 1 the user session. Requests take the request options
// and a completion object (`KoasAsynResultEvents`); they return 0 when the
// request was started (else an error number below) and later call the
// completion once, on a library thread, with the transport code (200 = the
// service answered; the reply's own "resultCode" tells its outcome) and the
// reply's JSON text. Completions may call back into the library. The result
// record is valid during the completion only. After `Release` no completion is
// called any more. Calls may come from several threads at once.

#include <cstdint>

#if defined(KOACCOUNT_BUILD)
#define KOACCOUNT_EXPORT __attribute__((visibility("default")))
#else
#define KOACCOUNT_EXPORT
#endif

enum KoasError {
    KOAS_OK = 0,
    KOAS_ERR_INVALID_ARGUMENT = -1,
    KOAS_ERR_RELEASED = -2,
    KOAS_ERR_NO_SESSION = -3, // the request needs a signed-in session
};

// Transport codes handed to completions besides the service's HTTP status.
enum KoasTransportCode : long {
    KOAS_TRANSPORT_OK = 200,
    KOAS_TRANSPORT_UNREACHABLE = -1, // no answer from the service
    KOAS_TRANSPORT_CANCELLED = -2,
};

enum KoasOpsIdtype {
    KoasOpsIdToken = 0,
    KoasOpsIdCloud = 1,
};

enum KoasOpsCloudPlatform {
    KoasOpsCloudPublic = 1,
    KoasOpsCloudPrivate = 2,
};

// Request options, normally {5, 2}.
struct KoasReqOptions {
    int32_t timeout_s; // seconds to wait for the service
    int32_t retries;   // further attempts after a transport failure
};

// Reply of one request; valid during the completion only.
struct KoasResult {
    const char* json;  // the reply's JSON text
    int32_t length;    // bytes of json
    int32_t operation; // KoasOperation
};

enum KoasOperation {
    KOAS_OP_MAKE_SC_SIGNIN_URL = 1,
    KOAS_OP_ACQUIRE_AUTH_CODE,
    KOAS_OP_POLL_QR_CODE,
    KOAS_OP_REGIST,
    KOAS_OP_SIGNIN,
    KOAS_OP_SIGNIN_WITH_DATAS,
    KOAS_OP_SIGNIN_ANONYMOUS,
    KOAS_OP_LOGIN_AND_REGISTER,
    KOAS_OP_REFRESH_TOKEN,
    KOAS_OP_GET_USER_INFO,
    KOAS_OP_MOD_USER_INFO,
    KOAS_OP_MOD_PHONE,
    KOAS_OP_MOD_PASSWD_BY_CODE,
    KOAS_OP_MOD_PASSWD,
    KOAS_OP_RESET_PASSWD,
    KOAS_OP_VERIFY_CODE,
    KOAS_OP_CHECK_ALLOW_DELETE,
    KOAS_OP_DEL_ACCOUNT,
    KOAS_OP_CHECK_UPDATE,
    KOAS_OP_LOGIN_WITH_THIRD_BIND,
};

typedef void* KoasHandle;

class KoasAsynResultEvents {
public:
    virtual bool OnResult(void* context, long code, KoasResult& result) = 0;

protected:
    ~KoasAsynResultEvents() = default;
};

// Download of an upgrade package. Download events, in this order: 0 started
// (value: the part, 0), 1 transfer finished (value 0 ok, else an error
// number), 2 download ended (value 0 the file is complete, else an error
// number; also sent after a cancel).
class KoasPkgUpgradeEvents {
public:
    virtual bool OnProgress(unsigned position, unsigned file_size) = 0;
    virtual void OnDownloadEvent(unsigned event, unsigned value) = 0;

protected:
    ~KoasPkgUpgradeEvents() = default;
};

// Where the library keeps its token (id 0) and cloud (id 1) records.
class KoasAppConfigureFile {
public:
    virtual bool Read(KoasOpsIdtype id, char* buffer, int size) = 0;
    virtual void Savefile(KoasOpsIdtype id, const char* text) = 0;

protected:
    ~KoasAppConfigureFile() = default;
};

class KoasLogWriter {
public:
    virtual void write(const char* text, unsigned level, unsigned reserved, const char* line) = 0;

protected:
    ~KoasLogWriter() = default;
};

// Profile change: null members are left unchanged.
struct KoasUserInfoMod {
    const char* nick_name;
    const char* avatar_url;
    const char* email;
    const char* real_name;
    const char* company;
};

class KoasAppHelper {
public:
    virtual int SetAppConfigureFile(KoasAppConfigureFile* file, int flags, int version) = 0;
    virtual int GetQRSigninUrl(int kind, const char* product, char* buffer, int size) = 0;
    virtual int MakeScSigninUrl(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* long_url, const char* product) = 0;
    virtual int AcquireAuthCode(const KoasReqOptions* o, KoasAsynResultEvents* c, int kind, const char* phone) = 0;
    virtual int EnterPollQrCode(const KoasReqOptions* o, KoasAsynResultEvents* c, int kind, int mode) = 0;
    virtual int LeavePollQrCode() = 0;
    virtual int Regist(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* code, const char* phone, int kind) = 0;
    virtual int Signin(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* user, const char* password, int platform, int kind, int flags) = 0;
    // null when refused at once
    virtual KoasHandle SigninWithDatas(const KoasReqOptions* o, const char* login_data, const char* text1, const char* text2, int v1, int v2, KoasAsynResultEvents* c) = 0;
    virtual int SigninWithAnonymous(const KoasReqOptions* o, KoasAsynResultEvents* c, int platform) = 0;
    // The chat app's user: `text` is the one-time ticket the chat service
    // obtained for that user.
    virtual int LoginAndRegister(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* name, const char* text, int kind, const char* text2) = 0;
    virtual int GetSessionCloudType(int id) = 0;
    virtual int GetSessionLogon(int platform) = 0; // below 0: no logon
    virtual int GetSessionState(int id) = 0;       // 0 none, 1 signing in, 2 signed in
    virtual bool GetSessionToken(int id, char* buffer, int size) = 0;
    virtual int SetRefreshTokenEvents(int flags, KoasAsynResultEvents* c) = 0;
    virtual int GetSessionEnvironment(bool anonymous) = 0;
    virtual int GetUserInfo(const KoasReqOptions* o, KoasAsynResultEvents* c) = 0;
    virtual int ModUserInfo(const KoasReqOptions* o, KoasAsynResultEvents* c, const KoasUserInfoMod* info) = 0;
    virtual int ModPhoneNumberByAuthCode(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* code, const char* phone) = 0;
    virtual int ModPasswdByAuthCode(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* code, const char* phone, const char* password) = 0;
    virtual int ModPasswd(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* old_password, const char* new_password) = 0;
    virtual int ResetPasswdByAuthCode(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* code, const char* phone, const char* password) = 0;
    virtual int VerifyMobileAuthcode(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* phone, const char* code) = 0;
    virtual int CheckAllowDeleteAccount(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* text, const char* version_code) = 0;
    virtual int DelAccount(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* code) = 0;
    virtual int Logout(int id) = 0;
    virtual KoasHandle CheckUpdateVersion(const KoasReqOptions* o, KoasAsynResultEvents* c, int kind, const char* version) = 0;
    virtual bool DownloadUpgradefile(int kind, KoasPkgUpgradeEvents* events, const char* save_path, int timeout_ms) = 0;
    virtual int ReportUpgradeEvents(int v1, int v2, int v3, const char* event_code, const char* text) = 0;
    virtual int CancelDownload(KoasHandle handle) = 0;
    virtual void Release() = 0;
    virtual int FreshToken() = 0;
    // Enterprise-platform login of an account bound to a third platform,
    // proven by the one-time ticket the platform obtained for its user; the
    // reply's "loginInfo" holds the ids and "thirdToken".
    virtual int LoginWithThirdBind(const KoasReqOptions* o, KoasAsynResultEvents* c, const char* platform,
                                   const char* user_id, const char* company_code, const char* ticket) = 0;

protected:
    ~KoasAppHelper() = default;
};

struct DNSInfo;
typedef int (*KoasHttpDnsResolver)(const char* host, DNSInfo* info, void (*completion)(int, int));

extern "C" {

KOACCOUNT_EXPORT KoasAppHelper* Koas_AcquireAppHelperRef(KoasLogWriter* log, int reserved, uint8_t device_type,
                                                         const char* device_id, const char* text, const char* uuid,
                                                         const char* zero, const char* package_name, const char* version,
                                                         const char* version_code, const char* app_id, const char* app_key,
                                                         int platform);
KOACCOUNT_EXPORT void Koas_SetHttpDNS(KoasHttpDnsResolver resolver);
KOACCOUNT_EXPORT void Koas_SetNotFreshTokenForKoChat(bool value);
// AES-256-CBC with PKCS#7 padding over Base64 text; true with *out set to a
// NUL-terminated text that Koas_ReleaseDecodeOutData frees.
KOACCOUNT_EXPORT bool Koas_Aes256DecodeData(const char* text, const char* key, const char* iv, char** out);
KOACCOUNT_EXPORT void Koas_ReleaseDecodeOutData(char* out);
// Signs `src` with the board-service key `padding` (mode 1): the signature
// text is written into `buf` (2048 bytes, the caller's) and returned; null on
// failure (null or empty input, another mode).
KOACCOUNT_EXPORT char* Algo_md5_Signatue(const char* src, const char* padding, int mode, char buf[2048]);

} // extern "C"
