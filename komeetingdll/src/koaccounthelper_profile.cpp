// Verification codes, password and phone changes, the profile, account
// deletion and the short sign-in URL.
#include <QDebug>

#include <mutex>
#include <algorithm>
#include <set>

#include "account_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/sdksignal.h"
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace {

// Passed as the duration of nearly all toasts below; the nickname success toast passes 0 instead.
constexpr int kToastMs = 3000;
// Compared with a strict less-than, so a request exactly 60 seconds after the last accepted one
// for that number goes through.
constexpr double kCodeIntervalS = 60.0; // one code per number per minute
// Held as source text and passed through tr() at each use, so the translation is looked up when
// the toast is shown, not when the constant is initialised.
const char* const kNetworkError = "网络异常，请检查网络";

// Fallback texts of the short-URL requests. 2196 hands out a pointer that the
// receiver reads later and never frees, so each text stays for the process;
// a request falls back to its own long URL, never to an older one.
const std::string* KeepLongUrl(const std::string& url)
{
    // Both statics are built on first use and shared by all callers; the mutex is needed because a
    // set can't take inserts from two threads at once.
    static std::mutex lock;
    // A std::set never moves its elements when others are inserted, which keeps every returned
    // pointer valid. A vector would break this by relocating its strings as it grows. Nothing may
    // ever be erased from here.
    static std::set<std::string> kept;
    std::lock_guard<std::mutex> g(lock);
    // For a URL that is already kept, insert adds nothing and returns the existing element, so
    // asking twice for the same URL yields the same pointer and the set grows only with distinct
    // URLs.
    return &*kept.insert(url).first;
}

} // namespace

// ---- verification codes ---------------------------------------------------------------

void CKoAccountHelper::GetAuthCodeV2(std::string phone, bool bRegist, bool bForget)
{
    qDebug() << "[ACC]CKoAccountHelper::GetAuthCodeV2 phone:" << QString::fromStdString(phone)
             << ",bRegist:" << bRegist << ",bForget:" << bForget;
    // This check also records the phone as just requested, so it must run exactly once per request
    // and before either branch sends anything.
    if (RestrictAuthCodeOperation(phone))
        return;
    // bForget decides alone; bRegist is only logged, so false for both still takes the
    // registration path.
    if (bForget)
        GetAuthCodeV2Forget(phone);
    else
        GetAuthCodeV2Regist(phone);
}

bool CKoAccountHelper::RestrictAuthCodeOperation(std::string& phone)
{
    // The cast drops fractions, so ages are whole seconds: a code recorded at 100 and asked for
    // again at 159.9 gives 159 - 100 = 59 and is refused, while 160 gives 60 and passes.
    const double now = double(qint64(account::NowSeconds()));
    auto recent = [now](const CodeRequest& r) { return now - r.time < kCodeIntervalS; };
    bool refuse = false;
    // Two records are kept, the latest accepted request and the one before it, which lets a user
    // alternate between two numbers without resetting either wait. With A accepted at 100 and B at
    // 110, a request for A at 130 misses the last record, matches the previous one with an age of
    // 30 and is refused.
    if (!m_lastCode.IsSet()) {
        refuse = false;
    } else if (!m_prevCode.IsSet()) {
        refuse = phone == m_lastCode.phone && recent(m_lastCode);
    } else if (phone == m_lastCode.phone) {
        // When the phone equals the last record, the older record isn't consulted, since the last
        // one holds the more recent time for that phone.
        refuse = recent(m_lastCode);
    } else {
        refuse = phone == m_prevCode.phone && recent(m_prevCode);
    }
    // A refusal leaves both records untouched, so repeated clicking doesn't lengthen the wait:
    // accepted at 100, refused at 130, accepted again at 160.
    if (refuse) {
        ToastRaw(tr("操作过于频繁，请稍后再试"), kToastMs);
        return true;
    }
    // The last record must move to the previous slot before it is overwritten. Time and phone are
    // written before the request is sent, so a request that later fails still starts the minute
    // for its number.
    if (m_lastCode.IsSet())
        m_prevCode = m_lastCode;
    m_lastCode.time = now;
    m_lastCode.phone = phone;
    return false;
}

// Asks the library for a code (kind 0 registration, 1 password reset), signing
// in anonymously first when no session exists.
void CKoAccountHelper::RequestAuthCode(KoAccountCallback* holder, int kind, const std::string& phone)
{
    // Wrapped in a lambda because it runs either at once or from the sign-in completion. It
    // captures copies of the holder, kind and phone, as the reference parameter may no longer be
    // valid by then.
    auto request = [this, holder, kind, phone] {
        KoasAppHelper* lib = Library();
        if (!lib || lib->AcquireAuthCode(&m_options, holder, kind, phone.c_str()) != 0)
            account::RunRefused(holder);
    };
    // An existing session skips the anonymous sign-in and sends the request straight away.
    if (GetSessionLogon(1) >= 0) {
        request();
        return;
    }
    // Set before LoginAnonymous is called, so the sign-in already runs with this value.
    CGlobal::Instance().m_iNetType = 1;
    // The code request depends on the outcome of the sign-in: on failure the library is never
    // asked, and the holder created by the caller is given to Refused instead, followed by a
    // toast.
    LoginAnonymous([this, holder, request](bool ok) {
        if (!ok) {
            Refused(holder);
            ToastRaw(tr(kNetworkError), kToastMs);
            return;
        }
        request();
    });
}

void CKoAccountHelper::GetAuthCodeV2Regist(std::string phone)
{
    // The completion returns true only after a result code of zero. A reply that can't be parsed
    // or holds no result object gets the general failure toast, while a nonzero result code goes
    // to OnServerError, which receives the server's own answer.
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        if (NetworkFailed(code))
            return false;
        qDebug().noquote() << "[ACC]GetAuthCodeV2Regist callback jsonData:"
                           << QString::fromStdString(account::RedactedJson(reply));
        Json::Value root;
        if (!account::ParseReply(reply, root)) {
            ToastRaw(tr("获取验证码失败"), kToastMs);
            return false;
        }
        // ResultObject picks out the object carrying the result, so the checks below don't deal
        // with the layout of the reply themselves.
        const Json::Value r = account::ResultObject(root);
        if (r.isNull()) {
            ToastRaw(tr("获取验证码失败"), kToastMs);
            return false;
        }
        if (account::ResultCode(r, -1, 0) != 0) {
            OnServerError(r);
            return false;
        }
        ToastRaw(tr("验证码已发送"), kToastMs);
        PostMsg(WM_AUTHCODE_SUCCESS);
        return true;
    });
    // The holder is complete before RequestAuthCode receives it, because a refusal may need it
    // before any request has been sent.
    qDebug() << "[ACC]GetAuthCodeV2Regist iAnsCloudType:" << GetSessionCloudType(0);
    RequestAuthCode(holder, 0, phone);
}

void CKoAccountHelper::GetAuthCodeV2Forget(std::string phone)
{
    // Unlike the registration path, this one handles the two reply layouts itself: a resultCode at
    // the top level, or one inside "response". The top level is looked at first and, if the key
    // exists there, it settles the outcome.
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        if (NetworkFailed(code))
            return false;
        Json::Value root;
        const bool parsed = account::ParseReply(reply, root);
        // The reply is dumped before the parse result is examined, so malformed replies reach
        // DumpJson too.
        DumpJson(reply, "KoasAppHelper::AcquireAuthCode_callback");
        if (!parsed || !root.isObject()) {
            ToastRaw(tr("获取验证码失败"), kToastMs);
            return false;
        }
        // Shared by both layouts so that each reports success with the same toast and message.
        auto sent = [this]() {
            ToastRaw(tr("验证码已发送"), kToastMs);
            PostMsg(WM_AUTHCODE_SUCCESS);
            return true;
        };
        // A null resultCode counts as a failure here, not as zero, so the isNull test has to come
        // before the code is read. Any failure in this layout ends without a toast.
        if (root.isMember("resultCode")) {
            if (!root["resultCode"].isNull() && account::ResultCode(root, -1, -1) == 0)
                return sent();
            return false;
        }
        // On a missing key, jsoncpp's operator[] yields a null value; isObject is then false and
        // the completion returns false.
        const Json::Value r = root["response"];
        if (r.isObject() && r.isMember("resultCode")) {
            if (account::ResultCode(r, -1, 0) == 0)
                return sent();
            qDebug() << "[ACC]GetAuthCodeV2Forget OnServerError";
            // Error 100040 gets its own text saying that the phone isn't registered; all other
            // errors in this layout go to OnServerError.
            if (account::ErrorCode(r) == 100040)
                ToastRaw(tr("手机号未注册"), kToastMs);
            else
                OnServerError(r);
        }
        return false;
    });
    RequestAuthCode(holder, 1, phone);
}

void CKoAccountHelper::VerifyMobileAuthcode(std::string phone, std::string authCode)
{
    qDebug() << "[ACC]VerifyMobileAuthcode, strAPhone:" << QString::fromStdString(phone);
    // Tested before the holder is created, so this early return leaves no holder behind that would
    // still need an answer.
    KoasAppHelper* lib = Library();
    if (!lib)
        return;
    // The signal is emitted only with true. Failures are not signalled: server errors go to
    // OnServerError, and a reply without a usable result code just returns false.
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        qDebug().noquote() << "[ACC]VerifyMobileAuthcode callback code:" << code
                           << QString::fromStdString(account::RedactedJson(reply));
        if (NetworkFailed(code))
            return false;
        Json::Value root;
        if (!account::ParseReply(reply, root) || !root.isObject())
            return false;
        // A resultCode at the top level takes precedence; "response" is read only if that key is
        // absent. A null code is rejected before the comparison with zero.
        if (root.isMember("resultCode")) {
            if (root["resultCode"].isNull())
                return false;
            if (account::ResultCode(root, -1, -1) == 0) {
                emit SDKSignal::GetInstance()->sigVerifyDeleteAccountAuthCode(true);
                return true;
            }
            OnServerError(root);
            return false;
        }
        // Same rules as for the top level, applied to the nested object. A missing or null code
        // falls through to the log line at the end.
        const Json::Value r = root["response"];
        if (r.isObject() && r.isMember("resultCode") && !r["resultCode"].isNull()) {
            if (account::ResultCode(r, -1, -1) == 0) {
                emit SDKSignal::GetInstance()->sigVerifyDeleteAccountAuthCode(true);
                return true;
            }
            OnServerError(r);
            return false;
        }
        qDebug() << "[ACC]VerifyMobileAuthcode reply without a result code";
        return false;
    });
    // A nonzero return means that the library did not take the request, so the holder is given to
    // RunRefused here.
    if (lib->VerifyMobileAuthcode(&m_options, holder, phone.c_str(), authCode.c_str()) != 0)
        account::RunRefused(holder);
}

// ---- password and phone -------------------------------------------------------------------

void CKoAccountHelper::ForgetPwd(std::string phone, std::string authCode, std::string newPassword)
{
    // The answer comes back through WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT, the same message that
    // ModifyPasswordAuthV2 posts, so a receiver can't tell the two operations apart by the message
    // alone.
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        if (!IsResponseOK(int(code))) {
            // Reported like every other password change, so the page never waits.
            ToastRaw(tr(kNetworkError), kToastMs);
            return false;
        }
        // AnswerWith both parses the reply and fills r with the object that has the named key; r
        // may be used only if it returns true.
        Json::Value r;
        if (!account::AnswerWith(reply, "resultCode", r))
            return false;
        if (account::ResultCode(r, -1, -1) == 0) {
            ToastRaw(tr("修改密码成功"), kToastMs);
            PostMsg(WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT);
            return true;
        }
        OnServerError(r);
        return false;
    });
    // The request goes out directly, without a session check or Post2Account, in contrast to the
    // password changes below. The null test comes first, and || stops there, so the call is never
    // made through a null pointer.
    KoasAppHelper* lib = Library();
    if (!lib ||
        lib->ResetPasswdByAuthCode(&m_options, holder, authCode.c_str(), phone.c_str(), newPassword.c_str()) != 0)
        account::RunRefused(holder);
}

void CKoAccountHelper::ModifyPasswordV2(std::string oldPassword, std::string newPassword)
{
    // The holder is created before the task is posted, so each way out of the task, including the
    // failed sign-in, has a holder to settle.
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        if (NetworkFailed(code))
            return false;
        Json::Value root;
        const bool parsed = account::ParseReply(reply, root);
        DumpJson(reply, "Koas_ModPasswd_callback");
        if (!parsed || !root.isObject())
            return false;
        Json::Value r;
        // If "response" exists it is the only place searched: a reply with both a nested and a
        // top-level resultCode is judged by the nested one, and a "response" that isn't an object
        // fails even if the top level has a code.
        if (root.isMember("response")) {
            r = root["response"];
            if (!r.isObject() || !r.isMember("resultCode") || r["resultCode"].isNull())
                return false;
        } else {
            if (!root.isMember("resultCode") || root["resultCode"].isNull())
                return false;
            r = root;
        }
        if (account::ResultCode(r, -1, -1) != 0) {
            OnServerError(r);
            return false;
        }
        ToastRaw(tr("修改密码成功"), kToastMs);
        PostMsg(WM_ACCOUNT_MODPASSWD_RESULT);
        return true;
    });
    // The task captures the passwords by value, so it doesn't depend on this call's parameters
    // still existing when it runs.
    Post2Account([this, holder, oldPassword, newPassword] {
        // A signed-in user passes at once; otherwise an anonymous session must be obtained first.
        // If that fails the library isn't called, and the holder is refused before the user sees
        // the network toast.
        if (!IsUserLogon() && !LoginAnonymousIfNeed(0)) {
            Refused(holder);
            ToastRaw(tr(kNetworkError), kToastMs);
            return;
        }
        qDebug() << "[ACC]Call KoasAppHelper::ModPasswd";
        KoasAppHelper* lib = Library();
        if (!lib || lib->ModPasswd(&m_options, holder, oldPassword.c_str(), newPassword.c_str()) != 0)
            account::RunRefused(holder);
    });
}

namespace {

// Completion of the two password changes by code; they differ in the message.
std::function<bool(long, const std::string&)> PasswordByCodeCompletion(CKoAccountHelper* self, int msg,
                                                                      std::function<void(int)> post,
                                                                      std::function<void(const QString&)> setName)
{
    // The returned function keeps a raw pointer to the helper plus its own copies of post and
    // setName, so the helper must outlive the pending request. The message number is the only
    // thing that distinguishes the outcomes of the two callers.
    return [self, msg, post, setName](long code, const std::string& reply) -> bool {
        if (!CKoAccountHelper::IsResponseOK(int(code))) {
            self->Toast(CKoAccountHelper::tr(kNetworkError), kToastMs);
            return false;
        }
        Json::Value root;
        const bool parsed = account::ParseReply(reply, root);
        self->DumpJson(reply, "KoasAppHelper::ModPasswdByAuthCode_callback");
        if (!parsed || !root.isObject())
            return false;
        // In the top-level layout a nonzero code ends quietly and no login name is read; only the
        // nested layout reports to OnServerError and can update the name.
        if (root.isMember("resultCode")) {
            if (root["resultCode"].isNull() || account::ResultCode(root, -1, -1) != 0)
                return false;
        } else {
            const Json::Value r = root["response"];
            if (!r.isObject() || !r.isMember("resultCode") || r["resultCode"].isNull())
                return false;
            if (account::ResultCode(r, -1, -1) != 0) {
                self->OnServerError(r);
                return false;
            }
            // The name is optional: if it is absent, the stored one stays. It is set before the
            // message is posted, so a receiver of the message finds the new name in place.
            if (r.isMember("loginName"))
                setName(QString::fromStdString(account::Text(r, "loginName")));
        }
        self->Toast(CKoAccountHelper::tr("修改密码成功"), kToastMs);
        post(msg);
        return true;
    };
}

} // namespace

void CKoAccountHelper::ModifyPasswordAuthV2(std::string phone, std::string authCode, std::string newPassword)
{
    // Takes m_dataLock itself, so it must not be called with that lock held: std::mutex is not
    // recursive, and a second lock on the same thread is undefined behaviour, typically a
    // deadlock.
    auto setName = [this](const QString& n) {
        std::lock_guard<std::mutex> g(m_dataLock);
        m_qstrLoginName = n;
    };
    // Success is announced with WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT; ModifyPasswordAuthLoginV2
    // makes the same library call but announces a different message.
    KoAccountCallback* holder = NewCallback(PasswordByCodeCompletion(
        this, WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT, [this](int m) { PostMsg(m); }, setName));
    // Phone, code and password are captured by value because the c_str() pointers given to the
    // library are taken from these copies when the task runs.
    Post2Account([this, holder, phone, authCode, newPassword] {
        if (!IsUserLogon() && !LoginAnonymousIfNeed(0)) {
            Refused(holder);
            ToastRaw(tr(kNetworkError), kToastMs);
            return;
        }
        qDebug() << "[ACC]Call KoasAppHelper::ModPasswdByAuthCode phone:" << QString::fromStdString(phone);
        KoasAppHelper* lib = Library();
        if (!lib ||
            lib->ModPasswdByAuthCode(&m_options, holder, authCode.c_str(), phone.c_str(), newPassword.c_str()) != 0)
            account::RunRefused(holder);
    });
}

void CKoAccountHelper::ModifyPasswordAuthLoginV2(std::string phone, std::string authCode, std::string newPassword)
{
    auto setName = [this](const QString& n) {
        std::lock_guard<std::mutex> g(m_dataLock);
        m_qstrLoginName = n;
    };
    // WM_ACCOUNT_RESETPWD_RESULT is what sets this operation apart from ModifyPasswordAuthV2;
    // session check, library call and refusal handling are the same, so a change to one usually
    // belongs in the other too.
    KoAccountCallback* holder = NewCallback(
        PasswordByCodeCompletion(this, WM_ACCOUNT_RESETPWD_RESULT, [this](int m) { PostMsg(m); }, setName));
    Post2Account([this, holder, phone, authCode, newPassword] {
        if (!IsUserLogon() && !LoginAnonymousIfNeed(0)) {
            Refused(holder);
            ToastRaw(tr(kNetworkError), kToastMs);
            return;
        }
        qDebug() << "[ACC]Call KoasAppHelper::ModPasswdByAuthCode phone:" << QString::fromStdString(phone);
        KoasAppHelper* lib = Library();
        if (!lib ||
            lib->ModPasswdByAuthCode(&m_options, holder, authCode.c_str(), phone.c_str(), newPassword.c_str()) != 0)
            account::RunRefused(holder);
    });
}

void CKoAccountHelper::ModifyPhoneAuthV2(std::string phone, std::string authCode, bool bBind)
{
    // The completion keeps its own copy of phone, because the number to store is the one that was
    // requested and isn't read from the reply. bBind only selects the wording of the success
    // toast.
    KoAccountCallback* holder = NewCallback([this, phone, bBind](long code, const std::string& reply) -> bool {
        if (NetworkFailed(code))
            return false;
        Json::Value root;
        const bool parsed = account::ParseReply(reply, root);
        DumpJson(reply, "KoasAppHelper::ModPhoneNumberByAuthCode_callback");
        if (!parsed || !root.isObject())
            return false;
        // Remembers which layout arrived, since the nested and the flat form share the checks
        // below but differ in what is stored afterwards.
        const bool wrapped = root.isMember("response");
        const Json::Value r = wrapped ? root["response"] : root;
        if (!r.isObject() || !r.isMember("resultCode") || r["resultCode"].isNull())
            return false;
        if (account::ResultCode(r, -1, -1) != 0) {
            OnServerError(r);
            return false;
        }
        {
            // The three profile fields change under one lock, so no reader sees a new number with
            // the old flag. The block ends before the toast and the message, which keeps the lock
            // away from code that might call the getters.
            std::lock_guard<std::mutex> g(m_dataLock);
            if (r.isMember("loginName"))
                m_qstrLoginName = QString::fromStdString(account::Text(r, "loginName"));
            // The requested number is stored only for the nested layout; the checked flag is set
            // for both.
            if (wrapped)
                m_qstrMobilePhone = QString::fromStdString(phone);
            m_bMobilePhoneChecked = true;
        }
        ToastRaw(bBind ? tr("绑定手机号成功") : tr("修改手机号成功"), kToastMs);
        PostMsg(WM_ACCOUNT_MODPHONE_RESULT);
        return true;
    });
    Post2Account([this, holder, phone, authCode] {
        if (!IsUserLogon() && !LoginAnonymousIfNeed(0)) {
            Refused(holder);
            ToastRaw(tr(kNetworkError), kToastMs);
            return;
        }
        qDebug() << "[ACC]Call KoasAppHelper::ModPhoneNumberByAuthCode phone:" << QString::fromStdString(phone);
        KoasAppHelper* lib = Library();
        if (!lib || lib->ModPhoneNumberByAuthCode(&m_options, holder, authCode.c_str(), phone.c_str()) != 0)
            account::RunRefused(holder);
    });
}

// ---- profile ------------------------------------------------------------------------------

void CKoAccountHelper::GetUserInfoV2()
{
    // Without a signed-in user nothing is requested and nothing is announced, so a caller can't
    // count on a message or signal after every call.
    if (!IsUserLogon())
        return;
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        SDKSignal* sig = SDKSignal::GetInstance();
        if (!IsResponseOK(int(code))) {
            // Runs on every transport failure, before the code is told apart, so in this mode an
            // invalid token also marks the application as ending.
            if (CGlobal::Instance().IsKoChatMeeting())
                CGlobal::Instance().SetIsEndingApp(true);
            // Code 100027 is announced as an invalid token and deliberately bypasses the network
            // toast and the failure signal; other transport codes get both.
            if (code == 100027) {
                PostMsg(WM_SIGNAL_TOKEN_INVALID);
            } else {
                ToastRaw(tr(kNetworkError), kToastMs);
                emit sig->sigACCGetUserInfoFailed();
            }
            return false;
        }
        qDebug().noquote() << "[ACC]GetUserInfoV2 jsonData:" << QString::fromStdString(account::RedactedJson(reply));
        Json::Value root;
        if (!account::ParseReply(reply, root) || !root.isObject()) {
            emit sig->sigACCGetUserInfoFailed();
            return false;
        }
        // An unreadable reply and a missing result object emit the same failure signal, whereas a
        // nonzero result code is left to OnServerError.
        const Json::Value r = account::ResultObject(root);
        if (r.isNull() || !r.isObject()) {
            emit sig->sigACCGetUserInfoFailed();
            return false;
        }
        if (account::ResultCode(r, -1, 0) != 0) {
            OnServerError(r);
            return false;
        }
        bool checked = false;
        QString nick;
        {
            // Held while all profile fields are updated, so readers never see a mix of old and new
            // values. Anything called inside this block must not take m_dataLock itself.
            std::lock_guard<std::mutex> g(m_dataLock);
            // The two layouts differ in encoding: fields inside "customerInfo" are stored as plain
            // text, while fields directly in the result go through AesDecodeData first. A field
            // missing from the reply keeps its earlier value, and a null "customerInfo" changes
            // nothing but still counts as success.
            if (r.isMember("customerInfo")) {
                const Json::Value info = r["customerInfo"];
                if (!info.isNull()) {
                    if (info.isMember("nickName"))
                        m_qstrNickName = QString::fromStdString(account::Text(info, "nickName"));
                    if (info.isMember("phone"))
                        m_qstrPhone = QString::fromStdString(account::Text(info, "phone"));
                    if (info.isMember("mobilePhone"))
                        m_qstrMobilePhone = QString::fromStdString(account::Text(info, "mobilePhone"));
                    if (info.isMember("email"))
                        m_qstrEmail = QString::fromStdString(account::Text(info, "email"));
                    // The flag may arrive as a number or as text. The number 1 and the text "1"
                    // both give true; text that isn't a number, such as "yes", makes toInt return
                    // 0 and so gives false.
                    if (info.isMember("mobilePhoneChecked"))
                        m_bMobilePhoneChecked = info["mobilePhoneChecked"].isIntegral()
                                                    ? jr::Int32(info, "mobilePhoneChecked") != 0
                                                    : QString::fromStdString(account::Text(info, "mobilePhoneChecked")).toInt() != 0;
                }
            } else {
                auto decoded = [this, &r](const char* key) {
                    return AesDecodeData(QString::fromStdString(account::Text(r, key)));
                };
                if (r.isMember("nickName"))
                    m_qstrNickName = decoded("nickName");
                if (r.isMember("phone"))
                    m_qstrPhone = decoded("phone");
                if (r.isMember("mobilePhone"))
                    m_qstrMobilePhone = decoded("mobilePhone");
                if (r.isMember("email"))
                    m_qstrEmail = decoded("email");
                // This flag is the one field of the flat layout that isn't passed through
                // AesDecodeData.
                if (r.isMember("mobilePhoneChecked"))
                    m_bMobilePhoneChecked = QString::fromStdString(account::Text(r, "mobilePhoneChecked")).toInt() != 0;
            }
            // Copied while the lock is held, so that the log line below can use the values after
            // it is released.
            nick = m_qstrNickName;
            checked = m_bMobilePhoneChecked;
        }
        qDebug() << "[ACC]WM_ACCOUNT_GETUSERINFO_SUCCESS, qstrNickName:" << nick
                 << ",qstrPhone:***,qstrMobile:***" << checked;
        // Posted after the lock is released and the fields are stored, so a receiver can read the
        // new profile through the getters. The follow-up step then depends on the device: an
        // upgrade check, or on chat devices a signal for the system configuration.
        PostMsg(WM_ACCOUNT_GETUSERINFO_SUCCESS);
        if (!account::IsChatDevice())
            OnLoginSuccessCheckUpgrade();
        else
            emit sig->sigSignalGetSysConfig2();
        return true;
    });
    KoasAppHelper* lib = Library();
    if (!lib || lib->GetUserInfo(&m_options, holder) != 0)
        account::RunRefused(holder);
}

void CKoAccountHelper::GetUserInfoForInvite(int nRetry)
{
    qDebug() << "[ACC]GetUserInfoForInvite nRetry:" << nRetry;
    // Stores the same profile fields as GetUserInfoV2 but announces them with a message of its
    // own, and starts neither the upgrade check nor the system configuration step.
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        if (NetworkFailed(code))
            return false;
        qDebug().noquote() << "[ACC]GetUserInfoForInvite callback josnData:"
                           << QString::fromStdString(account::RedactedJson(reply));
        Json::Value root;
        if (!account::ParseReply(reply, root) || !root.isObject())
            return false;
        const Json::Value r = account::ResultObject(root);
        if (r.isNull() || !r.isObject())
            return false;
        if (account::ResultCode(r, -1, -1) != 0) {
            OnServerError(r);
            return false;
        }
        {
            std::lock_guard<std::mutex> g(m_dataLock);
            const bool hasInfo = r.isMember("customerInfo");
            // Choosing the source once lets a single set of reads serve both layouts. If
            // "customerInfo" is present but null, isObject fails and the stored profile stays as
            // it was.
            const Json::Value src = hasInfo ? r["customerInfo"] : r;
            if (src.isObject()) {
                if (src.isMember("nickName"))
                    m_qstrNickName = QString::fromStdString(account::Text(src, "nickName"));
                if (src.isMember("phone"))
                    m_qstrPhone = QString::fromStdString(account::Text(src, "phone"));
                if (src.isMember("mobilePhone"))
                    m_qstrMobilePhone = QString::fromStdString(account::Text(src, "mobilePhone"));
                if (src.isMember("email"))
                    m_qstrEmail = QString::fromStdString(account::Text(src, "email"));
                if (src.isMember("mobilePhoneChecked"))
                    m_bMobilePhoneChecked = QString::fromStdString(account::Text(src, "mobilePhoneChecked")).toInt() != 0;
            }
        }
        PostMsg(WM_GETUSERINFO_SUCCESS_FOR_INVITE);
        return true;
    });
    // Works without a signed-in user, provided an anonymous session can be obtained. The check
    // runs directly in the caller's thread, not through Post2Account.
    if (IsUserLogon() || LoginAnonymousIfNeed(0)) {
        KoasAppHelper* lib = Library();
        if (!lib || lib->GetUserInfo(&m_options, holder) != 0)
            account::RunRefused(holder);
    } else {
        Refused(holder);
        ToastRaw(tr(kNetworkError), kToastMs);
    }
}

void CKoAccountHelper::SetUserInfoV2(const std::string& nickname)
{
    const std::string nick = nickname;
    // The completion holds its own copy of the nickname and stores that after success; the reply
    // isn't searched for a name.
    KoAccountCallback* holder = NewCallback([this, nick](long code, const std::string& reply) -> bool {
        if (NetworkFailed(code))
            return false;
        Json::Value root;
        const bool parsed = account::ParseReply(reply, root);
        DumpJson(reply, "KoasAppHelper::Koas_ModUserInfo_callback");
        if (!parsed || !root.isObject())
            return false;
        const Json::Value r = account::ResultObject(root);
        if (!r.isObject() || !r.isMember("resultCode") || r["resultCode"].isNull())
            return false;
        if (account::ResultCode(r, -1, -1) != 0) {
            OnServerError(r);
            return false;
        }
        {
            // Reached only after a result code of zero, so a rejected nickname never replaces the
            // stored one.
            std::lock_guard<std::mutex> g(m_dataLock);
            m_qstrNickName = QString::fromStdString(nick);
        }
        ToastRaw(tr("修改昵称成功"), 0);
        PostMsg(WM_MODIFY_NICKNAME_RESULT, 1, 0);
        return true;
    });
    Post2Account([this, holder, nick] {
        if (!IsUserLogon() && !LoginAnonymousIfNeed(0)) {
            Refused(holder);
            ToastRaw(tr(kNetworkError), kToastMs);
            return;
        }
        qDebug() << "[ACC]Call KoasAppHelper::ModUserInfo: nickname: " << QString::fromStdString(nick);
        // The struct only borrows the characters of nick; the task's own copy keeps them alive
        // during the call. The null members leave the nickname as the only value supplied.
        KoasUserInfoMod mod{nick.c_str(), nullptr, nullptr, nullptr, nullptr};
        KoasAppHelper* lib = Library();
        if (!lib || lib->ModUserInfo(&m_options, holder, &mod) != 0)
            account::RunRefused(holder);
    });
}

void CKoAccountHelper::ModifyNickName(QString nickname)
{
    // Changes the stored name only, with no request to the server; SetUserInfoV2 is the way to
    // change it there.
    std::lock_guard<std::mutex> g(m_dataLock);
    m_qstrNickName = nickname;
}

QString CKoAccountHelper::GetNickName()
{
    // Signed out, this returns a translated placeholder, not an empty string, so testing the
    // result for emptiness doesn't reveal the session state. The session is checked before the
    // lock is taken, which holds the lock only for the copy.
    if (!IsUserLogon())
        return tr("未登录");
    std::lock_guard<std::mutex> g(m_dataLock);
    return m_qstrNickName;
}

QString CKoAccountHelper::GetPhone()
{
    if (!IsUserLogon())
        return QString();
    std::lock_guard<std::mutex> g(m_dataLock);
    // The mobile number takes priority, and the other number fills in only when it is empty. The
    // result can still be empty for a signed-in user if neither is known.
    return m_qstrMobilePhone.isEmpty() ? m_qstrPhone : m_qstrMobilePhone;
}

QString CKoAccountHelper::GetMail()
{
    // No session check here, unlike the name and phone getters: the last stored address is
    // returned even when signed out.
    std::lock_guard<std::mutex> g(m_dataLock);
    return m_qstrEmail;
}

bool CKoAccountHelper::IsMobilePhoneChecked()
{
    // The flag is written under this lock by the profile and phone completions, so it has to be
    // read under it as well.
    std::lock_guard<std::mutex> g(m_dataLock);
    return m_bMobilePhoneChecked;
}

bool CKoAccountHelper::IsValidNameString(const QString& name)
{
    // The conversion to std::wstring selects the other overload; passing the QString on would make
    // this function call itself.
    return IsValidNameString(name.toStdWString());
}

bool CKoAccountHelper::IsValidNameString(std::wstring name)
{
    // One or more ASCII letters, digits, underscores or CJK characters
    // U+4E00 to U+9FA5.
    auto allowed = [](wchar_t c) {
        // Each wchar_t is judged alone. A character beyond U+FFFF fails whether wchar_t is 16 or
        // 32 bits wide, since both its surrogates and its full value lie above 0x9FA5. "ab_1"
        // passes, "a b" fails on the space.
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' ||
               (c >= 0x4e00 && c <= 0x9fa5);
    };
    // The emptiness test is needed because all_of returns true for an empty range. Failing names,
    // the empty one included, show a toast, so this isn't a silent test to be called on every
    // keystroke.
    if (!name.empty() && std::all_of(name.begin(), name.end(), allowed))
        return true;
    ToastRaw(tr("入会名称不支持输入除汉字、字母、数字和下划线以外的字符"), kToastMs);
    return false;
}

bool CKoAccountHelper::IsPhoneNumber(std::string text)
{
    // Eleven ASCII digits beginning with 1.
    return text.size() == 11 && text[0] == '1' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---- deletion and short sign-in URL ------------------------------------------------------------

void CKoAccountHelper::CheckAllowDeleteAccount()
{
    // True is returned only if deletion is allowed. A refusal by the server is a valid answer but
    // still returns false, with the server's tipMsg shown if there is one.
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        qDebug().noquote() << "[ACC]CheckAllowDeleteAccount callback, lCode:" << code
                           << QString::fromStdString(account::RedactedJson(reply));
        if (NetworkFailed(code))
            return false;
        Json::Value r;
        if (!account::AnswerWith(reply, "allowDel", r))
            return false;
        // Only a boolean answers the question; anything else is unreadable.
        if (!r["allowDel"].isBool()) {
            qDebug() << "[ACC]CheckAllowDeleteAccount allowDel is no boolean";
            return false;
        }
        if (jr::Bool(r, "allowDel")) {
            emit SDKSignal::GetInstance()->sigAccountAllocDelete(QString::fromStdString(account::Text(r, "str")));
            return true;
        }
        if (r.isMember("tipMsg") && !r["tipMsg"].isNull())
            ToastRaw(QString::fromStdString(account::Text(r, "tipMsg")), kToastMs);
        return false;
    });
    // The holder already exists at this point, so a missing library must pass it to Refused before
    // returning.
    KoasAppHelper* lib = Library();
    if (!lib) {
        Refused(holder);
        return;
    }
    const std::string versionCode = CGlobal::Instance().GetKoMeetingVerCode().toStdString();
    qDebug() << "[ACC]CheckAllowDeleteAccount call sdk CheckAllowDeleteAccount";
    if (lib->CheckAllowDeleteAccount(&m_options, holder, "", versionCode.c_str()) != 0)
        account::RunRefused(holder);
}

void CKoAccountHelper::DeleteAccount(std::string code)
{
    qDebug() << "[ACC]DeleteAccount, strAAuthCode:";
    // The callback's first parameter is named transport because code is already the verification
    // code of the outer function.
    KoAccountCallback* holder = NewCallback([this](long transport, const std::string& reply) -> bool {
        qDebug().noquote() << "[ACC]DeleteAccount, callback lCode:" << transport
                           << QString::fromStdString(account::RedactedJson(reply));
        if (NetworkFailed(transport))
            return false;
        Json::Value r;
        if (!account::AnswerWith(reply, "resultCode", r))
            return false;
        if (account::ResultCode(r, -1, -1) != 0) {
            OnServerError(r);
            return false;
        }
        ToastRaw(tr("您已成功注销账号"), kToastMs);
        // Signing out happens only after the server has confirmed the deletion with a result code
        // of zero; on any failure the user stays signed in.
        ProcessLogin(LogoutRequest);
        return true;
    });
    KoasAppHelper* lib = Library();
    if (!lib) {
        Refused(holder);
        return;
    }
    qDebug() << "[ACC]DeleteAccount call DelAccount";
    if (lib->DelAccount(&m_options, holder, code.c_str()) != 0)
        account::RunRefused(holder);
}

void CKoAccountHelper::QueryShortUrlV2(std::string longUrl)
{
    // Stored before the request starts, so the fallback pointer is valid no matter when the
    // completion runs.
    const std::string* kept = KeepLongUrl(longUrl);
    KoAccountCallback* holder = NewCallback([this, kept](long code, const std::string& reply) -> bool {
        // The pointer travels as an integer message parameter. The string belongs to the set in
        // KeepLongUrl, so the receiver of the failure message may read it but must not delete it.
        const uintptr_t fallback = reinterpret_cast<uintptr_t>(kept);
        if (!IsResponseOK(int(code))) {
            PostMsg(WM_ACCOUNT_SHORT_URL_FAILED, fallback, 0);
            return false;
        }
        Json::Value root;
        const bool parsed = account::ParseReply(reply, root);
        DumpJson(reply, "KoasAppHelper::MakeScSigninUrl_callback");
        if (!parsed || !root.isObject())
            return false;
        if (!root.isMember("resultCode") || root["resultCode"].isNull())
            return false;
        // A server error is both reported through OnServerError and answered with the long URL, so
        // the receiver can carry on with that.
        if (account::ResultCode(root, -1, -1) != 0) {
            qDebug() << "[ACC]QueryShortUrlV2 OnServerError";
            OnServerError(root);
            PostMsg(WM_ACCOUNT_SHORT_URL_FAILED, fallback, 0);
            return false;
        }
        // Only a JSON string is accepted as the short URL; a missing key yields a null value and
        // fails this test.
        if (!root["data"].isString())
            return false;
        // Ownership differs from the failure message: this string is allocated for this one
        // message and nothing here frees it, so it passes to the receiver.
        PostMsg(WM_ACCOUNT_SHORT_URL, reinterpret_cast<uintptr_t>(new std::string(jr::ScalarText(root, "data"))), 0);
        return true;
    });
    qDebug() << "[ACC]Call KoasAppHelper::MakeScSigninUrl: longurl: " << QString::fromStdString(longUrl);
    KoasAppHelper* lib = Library();
    if (!lib || lib->MakeScSigninUrl(&m_options, holder, nullptr, "9036") != 0)
        account::RunRefused(holder);
}
