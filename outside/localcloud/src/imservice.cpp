/*
 * Issues and resolves the signatures that tie an IM user to a board session. LoginInfo turns a
 * board token into account data plus a signature from IssueSignature, which stores it as an
 * "imsig" document; SignatureOf later reads that document back and decides whether it still holds.
 * A signature tied to a meeting records the run it was issued in, so an outdated one is recognised
 * and deleted on lookup.
 */
#include "imservice.h"

#include "cloudserver.h"
#include "seatkeys.h"
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace localcloud::im {

namespace {
constexpr int kCodeBadToken = 40100;
constexpr char kAppId[] = "1400000001";
constexpr char kAccountType[] = "36862";
} // namespace

int LoginInfo(CloudServer& cloud, const std::string& token, Json::Value& reply)
{
    auto session = seats::BoardSession(cloud, token);
    if (!session)
        return kCodeBadToken;
    const std::string user = jr::ScalarText((*session), "user_id");
    const std::string service = jr::Text(*session, "service");
    // A service "board-123" gives meeting "123"; another service gives an empty meeting, which
    // leaves the signature untied.
    const std::string sig = IssueSignature(cloud, user, jr::Id(*session, "customer_id"),
                                           service.rfind("board-", 0) == 0 ? service.substr(6) : std::string());
    // Thrown before reply is touched, so no half-filled answer exists.
    if (sig.empty())
        throw StoreWriteError();
    reply["account_type"] = kAccountType;
    reply["sdk_app_id"] = kAppId;
    reply["user_id"] = user;
    reply["user_sig"] = sig;
    return 0;
}

std::string IssueSignature(CloudServer& cloud, const std::string& userId, int64_t customer, const std::string& meeting)
{
    // A fresh signature per request; the IM socket checks it with the user.
    const std::string sig = cloud.randomHex(24);
    Json::Value doc;
    doc["user_id"] = userId;
    // With either one missing the document holds the user alone, and SignatureOf applies no seat
    // check.
    if (customer > 0 && !meeting.empty()) {
        doc["customer_id"] = static_cast<Json::Int64>(customer);
        doc["meeting"] = meeting;
        if (auto m = cloud.store().get("meeting", meeting))
            doc["run"] = jr::Text(*m, "global_meeting_id");
    }
    if (!cloud.store().put("imsig", sig, doc))
        return {}; // not stored: it would open nothing
    return sig;
}

std::optional<Signed> SignatureOf(CloudServer& cloud, const std::string& sig)
{
    if (sig.empty())
        return std::nullopt;
    auto doc = cloud.store().get("imsig", sig);
    if (!doc || jr::ScalarText(*doc, "user_id").empty())
        return std::nullopt;
    Signed s;
    s.user = jr::ScalarText(*doc, "user_id");
    s.customer = jr::Id(*doc, "customer_id");
    s.meeting = jr::Text(*doc, "meeting");
    if (s.customer <= 0 || s.meeting.empty())
        return s;
    // One of a meeting's seat ends with its run or its attendee's removal.
    const auto m = cloud.store().get("meeting", s.meeting);
    // A signature from run A fails once the meeting's stored id is B, even under the same meeting
    // number.
    const bool live = m && jr::Text(*doc, "run") == jr::Text(*m, "global_meeting_id") &&
                      jr::Array(jr::Object(jr::Object(*m, "seats"), std::to_string(s.customer).c_str()), "board")
                              .size() > 0;
    if (live)
        return s;
    cloud.store().remove("imsig", sig);
    return std::nullopt;
}

} // namespace localcloud::im
