#include "imservice.h"

#include "cloudserver.h"
#include "localcloud/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace localcloud::im {

namespace {
constexpr int kCodeBadToken = 40100;
constexpr char kAppId[] = "1400000001";
constexpr char kAccountType[] = "36862";
} // namespace

int LoginInfo(CloudServer& cloud, const std::string& token, Json::Value& reply)
{
    auto session = token.empty() ? std::nullopt : cloud.store().get("boardtoken", token);
    if (!session)
        return kCodeBadToken;
    const std::string user = jr::ScalarText((*session), "user_id");
    const std::string sig = IssueSignature(cloud, user);
    if (sig.empty())
        throw StoreWriteError();
    reply["account_type"] = kAccountType;
    reply["sdk_app_id"] = kAppId;
    reply["user_id"] = user;
    reply["user_sig"] = sig;
    return 0;
}

std::string IssueSignature(CloudServer& cloud, const std::string& userId)
{
    // A fresh signature per request; the IM socket checks it with the user.
    const std::string sig = cloud.randomHex(24);
    Json::Value doc;
    doc["user_id"] = userId;
    if (!cloud.store().put("imsig", sig, doc))
        return {}; // not stored: it would open nothing
    return sig;
}

std::string UserOfSignature(CloudServer& cloud, const std::string& userId, const std::string& sig)
{
    if (sig.empty())
        return {};
    auto doc = cloud.store().get("imsig", sig);
    if (!doc || jr::ScalarText((*doc), "user_id") != userId)
        return {};
    return userId;
}

std::string SignatureOwner(CloudServer& cloud, const std::string& sig)
{
    if (sig.empty())
        return {};
    auto doc = cloud.store().get("imsig", sig);
    return doc ? jr::ScalarText((*doc), "user_id") : std::string();
}

} // namespace localcloud::im
