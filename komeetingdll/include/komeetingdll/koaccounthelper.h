#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <string>

#include "komeetingdll/komeetingdll_global.h"

class IKoMsgListener;

// The account client. This is its minimal form for the middle-layer core:
// no account library is attached, so nobody is logged in and an anonymous
// login completes with failure. The device id and the helpers that need no
// account library are real. The account client's own issue replaces it.
class KOMEETINGDLL_EXPORT CKoAccountHelper final {
public:
    static CKoAccountHelper& GetInstance();

    void SetListener(IKoMsgListener* listener);
    void Toast(QString text, uint timeout);

    bool IsUserLogon();
    void LoginAnonymous(std::function<void(bool)> done);
    QString GetNickName();
    int GetSessionCloudType(int login);
    std::string GetLoginUserCustomerID();
    std::string GetCustomerId();
    std::string GetSubscriberId();
    std::string DeviceId();
    std::string GetMeetingUserId();
    static std::string base64_decode(const std::string& text);

    // Selects the first-login form of the next anonymous sign-in.
    bool m_bFirstLoginAns = false;

    // The session as the account library would report it. Until the library
    // is attached nothing fills it; the middle layer's tests set it.
    struct Session {
        bool logged_on = false;
        int cloud_type_anonymous = 0;
        int cloud_type_user = 0;
        QString nickname;
        std::string login_customer_id;
        std::string customer_id;
        std::string subscriber_id;
        // Starts an anonymous sign-in; null: no account library, the sign-in
        // fails at once.
        std::function<void(std::function<void(bool)>)> start_anonymous_login;
    };
    Session m_session;

private:
    CKoAccountHelper();
    IKoMsgListener* m_pListener = nullptr;
    std::mutex m_deviceIdLock;
    std::string m_strDeviceId;
};
