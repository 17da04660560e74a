// The account service of the local cloud: password, SMS-code, QR-code,
// chat-app and anonymous logins, stored-token login and refresh, profile and
// password changes, deletion and upgrade information.

#include "cloudserver.h"

#include <openssl/sha.h>


namespace localcloud::account {

namespace {

// Error codes of the account service.
constexpr int kPhoneFormat = 201005;
constexpr int kParameter = 201012;
constexpr int kPasswordCheck = 201034;
constexpr int kPhoneTaken = 201058;
constexpr int kCodeWrong = 201077;
constexpr int kLoginExpired = 202010;
constexpr int kNoSuchUser = 202011;
constexpr int kWrongPassword = 202012;
constexpr int kNoUpgrade = 205001;
constexpr long long kTokenLifeMs = 2LL * 3600 * 1000;
constexpr long long kRefreshLifeMs = 30LL * 24 * 3600 * 1000; // a login not renewed within it signs in afresh
constexpr long long kCodeLifeMs = 5LL * 60 * 1000;

std::string hashPassword(const std::string& salt, const std::string& password)
{
    const std::string input = salt + ":" + password;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

Json::Value fail(int errorCode, const std::string& tip = {})
{
    Json::Value r;
    r["resultCode"] = 1;
    r["errorCode"] = errorCode;
    if (!tip.empty())
        r["tipMsg"] = tip;
    return r;
}

Json::Value ok()
{
    Json::Value r;
    r["resultCode"] = 0;
    r["errorCode"] = 0;
    return r;
}

Json::Value wrap(const Json::Value& inner)
{
    Json::Value reply;
    reply["response"] = inner;
    return reply;
}

std::optional<Json::Value> accountById(CloudServer& cloud, int64_t id)
{
    auto doc = cloud.store().get("account", std::to_string(id));
    if (!doc || (*doc).get("deleted", false).asBool())
        return std::nullopt;
    return doc;
}

std::optional<Json::Value> accountByLogin(CloudServer& cloud, const std::string& login)
{
    auto id = cloud.store().get("login", login);
    if (!id)
        return std::nullopt;
    return accountById(cloud, id->asInt64());
}

void saveAccount(CloudServer& cloud, const Json::Value& a)
{
    cloud.store().mustPut("account", std::to_string(a["customer_id"].asInt64()), a);
}

Json::Value newAccount(CloudServer& cloud, const std::string& phone, const std::string& loginName, bool anonymous)
{
    Json::Value a;
    const int64_t id = cloud.store().mustNextId("customer", 10000001);
    a["customer_id"] = static_cast<Json::Int64>(id);
    a["subscriber_id"] = static_cast<Json::Int64>(id + 50000000);
    a["phone"] = phone;
    a["login_name"] = loginName.empty() ? phone : loginName;
    a["nickname"] = anonymous ? "游客" : (phone.size() >= 4 ? "用户" + phone.substr(phone.size() - 4) : loginName);
    a["email"] = "";
    a["roomid"] = std::to_string(900000000 + id % 100000000);
    a["company_id"] = 0;
    a["company_name"] = "";
    a["anonymous"] = anonymous;
    a["salt"] = cloud.randomHex(8);
    a["password_hash"] = "";
    saveAccount(cloud, a);
    if (!phone.empty())
        cloud.store().mustPut("login", phone, Json::Value(static_cast<Json::Int64>(id)));
    if (!loginName.empty() && loginName != phone)
        cloud.store().mustPut("login", loginName, Json::Value(static_cast<Json::Int64>(id)));
    return a;
}

// Issues a session for the account and builds the login answer R.
Json::Value loginAnswer(CloudServer& cloud, const Json::Value& a, int platform)
{
    const std::string access = cloud.randomHex(16);
    const std::string refresh = cloud.randomHex(16);
    Json::Value session;
    session["customer_id"] = a["customer_id"];
    session["anonymous"] = a.get("anonymous", false).asBool();
    session["expires"] = static_cast<Json::Int64>(CloudServer::nowMs() + kTokenLifeMs);
    session["platform"] = platform;
    cloud.store().mustPut("token", access, session);
    Json::Value refreshDoc = session;
    refreshDoc["expires"] = static_cast<Json::Int64>(CloudServer::nowMs() + kRefreshLifeMs);
    cloud.store().mustPut("refresh", refresh, refreshDoc);
    Json::Value r = ok();
    r["customerId"] = std::to_string(a["customer_id"].asInt64());
    r["subscriberId"] = std::to_string(a["subscriber_id"].asInt64());
    r["loginName"] = a.get("login_name", "").asString();
    r["nickName"] = a.get("nickname", "").asString();
    r["accessToken"] = access;
    r["refreshToken"] = refresh;
    r["expiresIn"] = static_cast<Json::Int64>(kTokenLifeMs / 1000);
    r["cloudType"] = platform == 2 ? 2 : 1;
    r["anonymous"] = a.get("anonymous", false).asBool();
    return r;
}

std::optional<Json::Value> accountByToken(CloudServer& cloud, const Json::Value& body)
{
    auto session = cloud.store().get("token", body.get("token", "").asString());
    if (!session || (*session)["expires"].asInt64() < CloudServer::nowMs())
        return std::nullopt;
    return accountById(cloud, (*session)["customer_id"].asInt64());
}

// Mainland mobile numbers: "1" and ten more digits.
bool validPhone(const std::string& phone)
{
    if (phone.size() != 11 || phone[0] != '1')
        return false;
    for (char c : phone)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Checks (and with `consume` uses up) the SMS code sent to the phone.
bool checkCode(CloudServer& cloud, const std::string& phone, const std::string& code, bool consume)
{
    auto doc = cloud.store().get("smscode", phone);
    if (!doc || code.empty() || (*doc)["code"].asString() != code ||
        (*doc)["expires"].asInt64() < CloudServer::nowMs())
        return false;
    if (consume)
        cloud.store().remove("smscode", phone);
    return true;
}

void setPassword(CloudServer& cloud, Json::Value& a, const std::string& password)
{
    a["salt"] = cloud.randomHex(8);
    a["password_hash"] = hashPassword(a["salt"].asString(), password);
}

bool validPassword(const std::string& password)
{
    return password.size() >= 6 && password.size() <= 15;
}

Json::Value profile(const Json::Value& a)
{
    Json::Value info;
    info["nickName"] = a.get("nickname", "").asString();
    info["phone"] = a.get("phone", "").asString();
    info["mobilePhone"] = a.get("phone", "").asString();
    info["email"] = a.get("email", "").asString();
    info["mobilePhoneChecked"] = a.get("phone", "").asString().empty() ? 0 : 1;
    return info;
}

int versionNumber(const std::string& text)
{
    return std::atoi(text.c_str());
}

} // namespace

Json::Value CreateAccount(CloudServer& cloud, const Json::Value& body)
{
    const std::string phone = body.get("phone", "").asString();
    auto a = accountByLogin(cloud, phone.empty() ? body.get("login_name", "").asString() : phone);
    if (!a)
        a = newAccount(cloud, phone, body.get("login_name", "").asString(), false);
    for (const char* key : {"nickname", "email", "company_name", "roomid"})
        if (body.isMember(key))
            (*a)[key] = body[key].asString();
    if (body.isMember("company_id"))
        (*a)["company_id"] = body["company_id"].asInt();
    if (body.isMember("password"))
        setPassword(cloud, *a, body["password"].asString());
    saveAccount(cloud, *a);
    Json::Value out = *a;
    out.removeMember("password_hash");
    out.removeMember("salt");
    return out;
}

int Handle(CloudServer& cloud, const std::string& op, const Json::Value& body, Json::Value& reply)
{
    const int platform = body.get("platform", 1).asInt();
    if (op == "anonymous") {
        const std::string device = body.get("device_id", "").asString();
        std::optional<Json::Value> a;
        if (auto id = cloud.store().get("anon", device))
            a = accountById(cloud, id->asInt64());
        if (!a) {
            a = newAccount(cloud, "", "", true);
            cloud.store().put("anon", device, (*a)["customer_id"]);
        }
        reply = wrap(loginAnswer(cloud, *a, platform));
        return 0;
    }
    if (op == "signin") {
        auto a = accountByLogin(cloud, body.get("user", "").asString());
        if (!a) {
            reply = wrap(fail(kNoSuchUser));
            return kNoSuchUser;
        }
        const std::string hash = (*a).get("password_hash", "").asString();
        if (hash.empty() || hash != hashPassword((*a)["salt"].asString(), body.get("password", "").asString())) {
            reply = wrap(fail(kWrongPassword));
            return kWrongPassword;
        }
        reply = wrap(loginAnswer(cloud, *a, platform));
        return 0;
    }
    if (op == "authCode") {
        const std::string phone = body.get("phone", "").asString();
        if (!validPhone(phone)) {
            reply = wrap(fail(kPhoneFormat));
            return kPhoneFormat;
        }
        const std::string code = cloud.randomDigits(6);
        Json::Value doc;
        doc["code"] = code;
        doc["kind"] = body.get("kind", 0).asInt();
        doc["expires"] = static_cast<Json::Int64>(CloudServer::nowMs() + kCodeLifeMs);
        cloud.store().put("smscode", phone, doc);
        cloud.rememberSmsCode(phone, code);
        reply = wrap(ok());
        return 0;
    }
    if (op == "regist") {
        // SMS-code login; registers the phone number on first use.
        const std::string phone = body.get("phone", "").asString();
        if (!checkCode(cloud, phone, body.get("code", "").asString(), true)) {
            reply = wrap(fail(kCodeWrong));
            return kCodeWrong;
        }
        auto a = accountByLogin(cloud, phone);
        if (!a)
            a = newAccount(cloud, phone, "", false);
        reply = wrap(loginAnswer(cloud, *a, platform));
        return 0;
    }
    if (op == "signinWithDatas" && body.get("keep_token", false).asBool()) {
        // The chat app's stored login: signed in again on the same tokens.
        const std::string access = body.get("access_token", "").asString();
        auto session = cloud.store().get("token", access);
        std::optional<Json::Value> a;
        if (session && (*session)["expires"].asInt64() >= CloudServer::nowMs())
            a = accountById(cloud, (*session)["customer_id"].asInt64());
        if (!a || !cloud.store().get("refresh", body.get("refresh_token", "").asString())) {
            reply = wrap(fail(kLoginExpired));
            return kLoginExpired;
        }
        Json::Value r = ok();
        r["customerId"] = std::to_string((*a)["customer_id"].asInt64());
        r["subscriberId"] = std::to_string((*a)["subscriber_id"].asInt64());
        r["loginName"] = (*a).get("login_name", "").asString();
        r["nickName"] = (*a).get("nickname", "").asString();
        r["accessToken"] = access;
        r["refreshToken"] = body.get("refresh_token", "").asString();
        r["expiresIn"] = static_cast<Json::Int64>(((*session)["expires"].asInt64() - CloudServer::nowMs()) / 1000);
        r["cloudType"] = (*session).get("platform", 1).asInt() == 2 ? 2 : 1;
        r["anonymous"] = (*a).get("anonymous", false).asBool();
        reply = wrap(r);
        return 0;
    }
    if (op == "signinWithDatas" || op == "refreshToken") {
        auto session = cloud.store().get("refresh", body.get("refresh_token", "").asString());
        std::optional<Json::Value> a;
        // Refresh records kept from before they had a life of their own (no
        // "expires") still count once.
        if (session && (!(*session).isMember("expires") || (*session)["expires"].asInt64() >= CloudServer::nowMs()))
            a = accountById(cloud, (*session)["customer_id"].asInt64());
        if (!a) {
            reply = wrap(fail(kLoginExpired));
            return kLoginExpired;
        }
        cloud.store().remove("refresh", body.get("refresh_token", "").asString());
        reply = wrap(loginAnswer(cloud, *a, (*session).get("platform", 1).asInt()));
        return 0;
    }
    if (op == "loginAndRegister") {
        const std::string name = body.get("name", "").asString();
        if (name.empty()) {
            reply = wrap(fail(kParameter));
            return kParameter;
        }
        auto a = accountByLogin(cloud, "chat:" + name);
        if (!a) {
            a = newAccount(cloud, "", "chat:" + name, false);
            (*a)["nickname"] = name;
            saveAccount(cloud, *a);
        }
        reply = wrap(loginAnswer(cloud, *a, platform));
        return 0;
    }
    if (op == "thirdBind") {
        // Enterprise platform: the bound account lives in the company of the code.
        const std::string thirdPlatform = body.get("third_platform", "").asString();
        const std::string thirdUser = body.get("third_user_id", "").asString();
        const std::string company = body.get("company_code", "").asString();
        if (thirdPlatform.empty() || thirdUser.empty()) {
            reply = wrap(fail(kParameter));
            return kParameter;
        }
        const std::string login = "third:" + thirdPlatform + ":" + thirdUser;
        auto a = accountByLogin(cloud, login);
        if (!a) {
            a = newAccount(cloud, "", login, false);
            (*a)["nickname"] = thirdUser;
            (*a)["company_id"] = std::atoi(company.c_str());
            (*a)["company_name"] = company;
            saveAccount(cloud, *a);
        }
        Json::Value info = loginAnswer(cloud, *a, 2);
        info["thirdToken"] = cloud.randomHex(16);
        Json::Value r = ok();
        r["loginInfo"] = info;
        reply = wrap(r);
        return 0;
    }
    if (op == "qrCreate") {
        const std::string id = cloud.randomHex(8);
        Json::Value doc;
        doc["state"] = 0;
        cloud.store().put("qr", id, doc);
        reply = ok();
        reply["qr_id"] = id;
        reply["url"] = cloud.baseUrl() + "/qr/" + id;
        return 0;
    }
    if (op == "qrConfirm") {
        // A signed-in phone confirms the QR code (scripted by tests).
        auto doc = cloud.store().get("qr", body.get("qr_id", "").asString());
        if (!doc || !accountById(cloud, body.get("customer_id", Json::Int64(0)).asInt64())) {
            reply = fail(kParameter);
            return kParameter;
        }
        (*doc)["state"] = 1;
        (*doc)["customer_id"] = body["customer_id"];
        cloud.store().put("qr", body["qr_id"].asString(), *doc);
        reply = ok();
        return 0;
    }
    if (op == "qrPoll") {
        // Answered at the top level: resultCode 0 with the login, 1 still waiting.
        const std::string id = body.get("qr_id", "").asString();
        auto doc = cloud.store().get("qr", id);
        if (!doc) {
            reply = fail(kParameter);
            return kParameter;
        }
        if ((*doc)["state"].asInt() == 0) {
            reply["resultCode"] = 1;
            reply["errorCode"] = 0;
            reply["waiting"] = true;
            return 0;
        }
        auto a = accountById(cloud, (*doc)["customer_id"].asInt64());
        cloud.store().remove("qr", id);
        if (!a) {
            reply = fail(kNoSuchUser);
            return kNoSuchUser;
        }
        reply = loginAnswer(cloud, *a, platform);
        return 0;
    }
    if (op == "shortSigninUrl") {
        Json::Value data;
        const std::string code = cloud.randomHex(4);
        Json::Value doc;
        doc["long_url"] = body.get("long_url", "").asString();
        cloud.store().put("shorturl", code, doc);
        reply = ok();
        reply["data"] = cloud.baseUrl() + "/s/" + code;
        return 0;
    }
    if (op == "verifyCode") {
        if (!checkCode(cloud, body.get("phone", "").asString(), body.get("code", "").asString(), false)) {
            reply = wrap(fail(kCodeWrong));
            return kCodeWrong;
        }
        reply = wrap(ok());
        return 0;
    }
    if (op == "resetPasswd" || op == "modPasswdByCode") {
        const std::string phone = body.get("phone", "").asString();
        const std::string password = body.get("password", "").asString();
        if (!validPassword(password)) {
            reply = wrap(fail(201009));
            return 201009;
        }
        if (!checkCode(cloud, phone, body.get("code", "").asString(), true)) {
            reply = wrap(fail(kCodeWrong));
            return kCodeWrong;
        }
        auto a = accountByLogin(cloud, phone);
        if (!a) {
            reply = wrap(fail(kNoSuchUser));
            return kNoSuchUser;
        }
        setPassword(cloud, *a, password);
        saveAccount(cloud, *a);
        reply = wrap(ok());
        return 0;
    }
    if (op == "checkUpdate") {
        auto upgrade = cloud.store().get("config", "upgrade");
        if (!upgrade || versionNumber((*upgrade).get("versionCode", "0").asString()) <=
                            versionNumber(body.get("version", "0").asString())) {
            reply = wrap(fail(kNoUpgrade, "已是最新版本"));
            return kNoUpgrade;
        }
        Json::Value r = ok();
        for (const char* key : {"latestVersionName", "updateFlag", "versionDesc", "downloadUrl", "fileSha256"})
            if ((*upgrade).isMember(key))
                r[key] = (*upgrade)[key];
        reply = wrap(r);
        return 0;
    }
    if (op == "reportUpgrade") {
        reply = wrap(ok());
        return 0;
    }

    // Everything below needs a signed-in session.
    auto a = accountByToken(cloud, body);
    if (!a) {
        reply = wrap(fail(kLoginExpired));
        return kLoginExpired;
    }
    if (op == "logout") {
        cloud.store().remove("token", body.get("token", "").asString());
        reply = wrap(ok());
        return 0;
    }
    if (op == "userInfo") {
        Json::Value r = ok();
        r["customerInfo"] = profile(*a);
        reply = wrap(r);
        return 0;
    }
    if (op == "modUserInfo") {
        if (body.isMember("nick_name")) {
            const std::string nick = body["nick_name"].asString();
            if (nick.empty() || nick.size() > 96) {
                reply = wrap(fail(201014));
                return 201014;
            }
            (*a)["nickname"] = nick;
        }
        if (body.isMember("email"))
            (*a)["email"] = body["email"].asString();
        saveAccount(cloud, *a);
        Json::Value r = ok();
        r["customerInfo"] = profile(*a);
        reply = wrap(r);
        return 0;
    }
    if (op == "modPhone") {
        const std::string phone = body.get("phone", "").asString();
        if (!checkCode(cloud, phone, body.get("code", "").asString(), true)) {
            reply = wrap(fail(kCodeWrong));
            return kCodeWrong;
        }
        auto other = accountByLogin(cloud, phone);
        if (other && (*other)["customer_id"].asInt64() != (*a)["customer_id"].asInt64()) {
            reply = wrap(fail(kPhoneTaken));
            return kPhoneTaken;
        }
        const std::string old = (*a).get("phone", "").asString();
        if (!old.empty())
            cloud.store().remove("login", old);
        (*a)["phone"] = phone;
        cloud.store().put("login", phone, (*a)["customer_id"]);
        saveAccount(cloud, *a);
        reply = wrap(ok());
        return 0;
    }
    if (op == "modPasswd") {
        const std::string hash = (*a).get("password_hash", "").asString();
        if (!hash.empty() && hash != hashPassword((*a)["salt"].asString(), body.get("old", "").asString())) {
            reply = wrap(fail(kPasswordCheck));
            return kPasswordCheck;
        }
        if (!validPassword(body.get("new", "").asString())) {
            reply = wrap(fail(201009));
            return 201009;
        }
        setPassword(cloud, *a, body["new"].asString());
        saveAccount(cloud, *a);
        reply = wrap(ok());
        return 0;
    }
    if (op == "checkAllowDelete") {
        Json::Value r = ok();
        if ((*a).get("company_id", 0).asInt() != 0) {
            r["allowDel"] = false;
            r["tipMsg"] = "企业账号不能注销";
        } else {
            const std::string confirm = cloud.randomHex(6);
            (*a)["delete_confirm"] = confirm;
            saveAccount(cloud, *a);
            r["allowDel"] = true;
            r["str"] = confirm;
        }
        reply = wrap(r);
        return 0;
    }
    if (op == "delAccount") {
        const std::string confirm = (*a).get("delete_confirm", "").asString();
        if (confirm.empty() || confirm != body.get("code", "").asString()) {
            reply = wrap(fail(kCodeWrong));
            return kCodeWrong;
        }
        (*a)["deleted"] = true;
        for (const char* key : {"phone", "login_name"}) {
            const std::string login = (*a).get(key, "").asString();
            if (!login.empty())
                cloud.store().remove("login", login);
        }
        saveAccount(cloud, *a);
        cloud.store().remove("token", body.get("token", "").asString());
        reply = wrap(ok());
        return 0;
    }
    reply = wrap(fail(kParameter));
    return kParameter;
}

} // namespace localcloud::account
