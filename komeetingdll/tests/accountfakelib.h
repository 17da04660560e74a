#pragma once

// A scripted account library for tests of the middle layer that need only
// session answers: session states and cloud types are set by the test, an
// anonymous login is handed to the test's function, every other request is
// refused (KOAS_ERR_INVALID_ARGUMENT), so nothing pretends to succeed.
#include <KoAccount/KoAccount.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "account_internal.h"

class FakeAccountLibrary final : public KoasAppHelper {
public:
    std::atomic<int> userState{0};
    std::atomic<int> anonState{0};
    std::atomic<int> userCloudType{0};
    std::atomic<int> anonCloudType{0};
    // Receives the completion of each anonymous login; null: refused.
    std::function<void(KoasAsynResultEvents*)> onAnonymous;

    // Installs the fake in the account client; the destructor restores the
    // acquired library.
    void Install() { komeeting_test::ReplaceAccountLibrary(this); }
    ~FakeAccountLibrary() { komeeting_test::ReplaceAccountLibrary(nullptr); }

    // Answers a completion as the library would, from the calling thread.
    static void Answer(KoasAsynResultEvents* c, long code, const std::string& json)
    {
        KoasResult r{json.c_str(), static_cast<int32_t>(json.size()), KOAS_OP_SIGNIN_ANONYMOUS};
        c->OnResult(nullptr, code, r);
    }

    int SetAppConfigureFile(KoasAppConfigureFile*, int, int) override { return 0; }
    int GetQRSigninUrl(int, const char*, char*, int) override { return refuse(); }
    int MakeScSigninUrl(const KoasReqOptions*, KoasAsynResultEvents*, const char*, const char*) override { return refuse(); }
    int AcquireAuthCode(const KoasReqOptions*, KoasAsynResultEvents*, int, const char*) override { return refuse(); }
    int EnterPollQrCode(const KoasReqOptions*, KoasAsynResultEvents*, int, int) override { return refuse(); }
    int LeavePollQrCode() override { return refuse(); }
    int Regist(const KoasReqOptions*, KoasAsynResultEvents*, const char*, const char*, int) override { return refuse(); }
    int Signin(const KoasReqOptions*, KoasAsynResultEvents*, const char*, const char*, int, int, int) override { return refuse(); }
    KoasHandle SigninWithDatas(const KoasReqOptions*, const char*, const char*, const char*, int, int,
                               KoasAsynResultEvents*) override
    {
        return nullptr;
    }
    int SigninWithAnonymous(const KoasReqOptions*, KoasAsynResultEvents* c, int) override
    {
        if (!onAnonymous)
            return refuse();
        onAnonymous(c);
        return KOAS_OK;
    }
    int LoginAndRegister(const KoasReqOptions*, KoasAsynResultEvents*, const char*, const char*, int, const char*) override { return refuse(); }
    int GetSessionCloudType(int id) override { return id == 0 ? anonCloudType.load() : userCloudType.load(); }
    int GetSessionLogon(int) override { return userState == 2 ? 1 : anonState == 2 ? 0 : -1; }
    int GetSessionState(int id) override { return id == 0 ? anonState.load() : userState.load(); }
    bool GetSessionToken(int, char* out, int size) override
    {
        std::lock_guard<std::mutex> lock(m_tokenMutex);
        if (m_token.empty() || !out || size <= 0)
            return false;
        std::strncpy(out, m_token.c_str(), size_t(size) - 1);
        out[size - 1] = '\0';
        return true;
    }
    // The session's access token every caller of the library then gets
    // (a token the cloud issued, for calls that reach it); empty: none.
    void SetSessionToken(const std::string& token)
    {
        std::lock_guard<std::mutex> lock(m_tokenMutex);
        m_token = token;
    }
    int SetRefreshTokenEvents(int, KoasAsynResultEvents*) override { return refuse(); }
    int GetSessionEnvironment(bool) override { return -1; }
    int GetUserInfo(const KoasReqOptions*, KoasAsynResultEvents*) override { return refuse(); }
    int ModUserInfo(const KoasReqOptions*, KoasAsynResultEvents*, const KoasUserInfoMod*) override { return refuse(); }
    int ModPhoneNumberByAuthCode(const KoasReqOptions*, KoasAsynResultEvents*, const char*, const char*) override { return refuse(); }
    int ModPasswdByAuthCode(const KoasReqOptions*, KoasAsynResultEvents*, const char*, const char*, const char*) override { return refuse(); }
    int ModPasswd(const KoasReqOptions*, KoasAsynResultEvents*, const char*, const char*) override { return refuse(); }
    int ResetPasswdByAuthCode(const KoasReqOptions*, KoasAsynResultEvents*, const char*, const char*, const char*) override { return refuse(); }
    int VerifyMobileAuthcode(const KoasReqOptions*, KoasAsynResultEvents*, const char*, const char*) override { return refuse(); }
    int CheckAllowDeleteAccount(const KoasReqOptions*, KoasAsynResultEvents*, const char*, const char*) override { return refuse(); }
    int DelAccount(const KoasReqOptions*, KoasAsynResultEvents*, const char*) override { return refuse(); }
    int Logout(int) override { return refuse(); }
    KoasHandle CheckUpdateVersion(const KoasReqOptions*, KoasAsynResultEvents*, int, const char*) override { return nullptr; }
    bool DownloadUpgradefile(int, KoasPkgUpgradeEvents*, const char*, int) override { return false; }
    int ReportUpgradeEvents(int, int, int, const char*, const char*) override { return refuse(); }
    int CancelDownload(KoasHandle) override { return refuse(); }
    void Release() override {}
    int FreshToken() override { return refuse(); }
    int LoginWithThirdBind(const KoasReqOptions*, KoasAsynResultEvents*, const char*, const char*, const char*, const char*) override { return refuse(); }

private:
    static int refuse() { return KOAS_ERR_INVALID_ARGUMENT; }
    std::mutex m_tokenMutex;
    std::string m_token;
};

#include "komeetingdll/koaccounthelper.h"

// Gives the anonymous session of the account client these ids, through an
// anonymous login that the fake answers at once.
inline void SetAnonymousIds(FakeAccountLibrary& fake, const std::string& customer, const std::string& subscriber)
{
    auto before = fake.onAnonymous;
    fake.onAnonymous = [&fake, customer, subscriber](KoasAsynResultEvents* c) {
        fake.anonState = 2;
        FakeAccountLibrary::Answer(c, 200,
                                   "{\"response\":{\"resultCode\":0,\"customerId\":\"" + customer +
                                       "\",\"subscriberId\":\"" + subscriber + "\"}}");
    };
    CKoAccountHelper::GetInstance().LoginAnonymous(nullptr);
    fake.onAnonymous = before;
}
