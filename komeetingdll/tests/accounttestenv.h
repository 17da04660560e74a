#pragma once

// Fixture of the account client's tests: a private home with its own local
// cloud, a started middle layer and a listener that records what the account
// client reports.
#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "account_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/ikomsglistener.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/sdksignal.h"
#include "localcloud/localcloudscript.h"
#include "testenv.h"

class RecordingListener final : public IKoMsgListener {
public:
    struct Msg {
        int id;
        std::string text; // payload text of 2192 / 2196
    };
    void PostMsg(int msg, uintptr_t wParam, uintptr_t) override
    {
        Msg m{msg, {}};
        if (msg == WM_ACCOUNT_SHORT_URL && wParam) {
            std::unique_ptr<std::string> owned(reinterpret_cast<std::string*>(wParam));
            m.text = *owned;
        } else if (msg == WM_ACCOUNT_SHORT_URL_FAILED && wParam) {
            m.text = *reinterpret_cast<const std::string*>(wParam);
        }
        std::lock_guard<std::mutex> g(m_lock);
        m_msgs.push_back(m);
        m_cv.notify_all();
    }
    void ToastMsg(QString text, int timeout, int imageId) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_toasts.push_back({text.toStdString(), timeout, imageId});
        m_cv.notify_all();
    }
    struct ToastRec {
        std::string text;
        int timeout;
        int image;
    };
    // Waits (safety net only) until message id has been posted n times.
    bool WaitMsg(int id, size_t n = 1, int ms = 15000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return CountLocked(id) >= n; });
    }
    bool WaitToast(const std::string& text, int ms = 15000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] {
            for (const auto& t : m_toasts)
                if (t.text == text)
                    return true;
            return false;
        });
    }
    size_t Count(int id)
    {
        std::lock_guard<std::mutex> g(m_lock);
        return CountLocked(id);
    }
    std::vector<int> Ids()
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<int> out;
        for (const auto& m : m_msgs)
            out.push_back(m.id);
        return out;
    }
    std::vector<Msg> Msgs()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_msgs;
    }
    std::vector<ToastRec> Toasts()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_toasts;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_msgs.clear();
        m_toasts.clear();
    }

private:
    size_t CountLocked(int id)
    {
        size_t n = 0;
        for (const auto& m : m_msgs)
            n += m.id == id;
        return n;
    }
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Msg> m_msgs;
    std::vector<ToastRec> m_toasts;
};

// Counts emissions of a signal, from any thread.
class SignalCount {
public:
    template <typename Signal>
    SignalCount(Signal signal)
    {
        m_conn = QObject::connect(SDKSignal::GetInstance(), signal, SDKSignal::GetInstance(),
                                  [this](auto&&... args) { Hit(args...); }, Qt::DirectConnection);
    }
    ~SignalCount() { QObject::disconnect(m_conn); }
    int Count()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_count;
    }
    QString LastText()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_text;
    }
    bool Wait(int n = 1, int ms = 15000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_count >= n; });
    }

private:
    template <typename... A>
    void Hit(A&&... args)
    {
        std::lock_guard<std::mutex> g(m_lock);
        ++m_count;
        Capture(args...);
        m_cv.notify_all();
    }
    void Capture() {}
    void Capture(const QString& s) { m_text = s; }
    void Capture(bool b) { m_text = b ? QStringLiteral("true") : QStringLiteral("false"); }
    QMetaObject::Connection m_conn;
    std::mutex m_lock;
    std::condition_variable m_cv;
    int m_count = 0;
    QString m_text;
};

class AccountFixture : public ::testing::Test, public MiddleLayerFixture {
protected:
    void SetUp() override
    {
        Start();
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
        account().SetListener(&listener);
        komeeting_test::SetAccountJoinDelay(0);
    }
    void TearDown() override
    {
        account().SetListener(nullptr);
        // A completion still running would meet the state the fixture resets.
        komeeting_test::RestartAccountLibrary();
    }
    static CKoAccountHelper& account() { return CKoAccountHelper::GetInstance(); }
    // A user with a password; returns its customer id.
    std::string CreateUser(const std::string& phone = "13812345678", const std::string& password = "secret1",
                           const std::string& nickname = "老王")
    {
        return std::to_string(script->createAccount(phone, password, nickname)["customer_id"].asInt64());
    }
    void LoginUser(const std::string& phone = "13812345678", const std::string& password = "secret1")
    {
        const size_t before = listener.Count(WM_LOGIN_SUCCESS);
        account().LoginV2(phone, password, 0);
        ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_SUCCESS, before + 1));
        ASSERT_TRUE(WaitState(UserLogon));
    }
    bool WaitState(AccountState s, int ms = 15000)
    {
        return SpinUntil([&] { return account().GetAccountState() == s; }, ms);
    }
    // Signed in and the login stored; the stored login's sign-in then fails
    // as without the network.
    void StoreLoginWithoutNetwork()
    {
        CreateUser();
        LoginUser();
        CGlobal::Instance().saveLoginDatas(CGlobal::Instance().getLoginDatas());
        listener.Clear();
        ASSERT_TRUE(InjectFail("/account/signinWithDatas"));
    }
    bool InjectFail(const std::string& path)
    {
        Json::Value v;
        v["path"] = path;
        v["fail"] = true;
        return script->inject(v);
    }
    bool InjectError(const std::string& path, int code) { return script->injectCode(path, code); }

    RecordingListener listener;
    std::unique_ptr<localcloud::LocalCloudScript> script;
};
