// libFuzzer entry for request bodies as the cloud's HTTP front hands them to
// its services: the first byte picks the meeting, account or board request,
// the rest is the body text. Whatever the body, the service answers (a field
// of the wrong type may only end in the exception the front turns into 500).
#include "cloudserver.h"
#include "cloudstore.h"
#include "localcloud/boardservice.h"
#include "wire/jsonread.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

namespace {

const char* const kMeetingOps[] = {
    "getMeetingInfo", "getSharedMeetingInfo", "getSysConfiguration", "getUserInfo", "modifyNickname",
    "getContacts", "addAppointment", "updateAppointment", "deleteAppointment", "getAppointments",
    "getAttendList", "getAppointInfoByUnicode", "relateAttendList", "getHistory", "deleteHistory",
    "downloadNotes", "getShortUrl", "uploadLogFile",
};
const char* const kAccountOps[] = {
    "anonymous", "signin", "authCode", "regist", "signinWithDatas", "loginAndRegister", "thirdBind",
    "qrCreate", "qrConfirm", "qrPoll", "shortSigninUrl", "verifyCode", "resetPasswd", "checkUpdate",
    "reportUpgrade", "logout", "userInfo", "modUserInfo", "modPhone", "modPasswd", "checkAllowDelete",
    "delAccount", "chatTicket", "thirdTicket", "refreshToken",
};
const char* const kBoardPaths[] = {
    "/v1/account/guest", "/v1/oss/put", "/v1/conference/tim/logininfo", "/v1/account/material/add",
    "/v1/account/material/detail", "/v1/account/material/del", "/v1/account/material/list",
    "/v1/account/cos/file", "/v1/account/ramupload", "/v1/conference/room/r1/v2/replay/upload", "/v1/conference/room/r1/v2/replay/audience",
};
// A board session as the guest login stores it, so the signed-in paths are
// reached too.
constexpr const char* kBoardToken = "0123456789abcdef0123456789abcdef";
constexpr size_t kMeetings = sizeof(kMeetingOps) / sizeof(*kMeetingOps);
constexpr size_t kAccounts = sizeof(kAccountOps) / sizeof(*kAccountOps);
constexpr size_t kBoards = sizeof(kBoardPaths) / sizeof(*kBoardPaths);

localcloud::CloudServer& Cloud()
{
    static localcloud::CloudServer* cloud = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "km-cloudfuzz-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        auto* c = new localcloud::CloudServer(folder);
        std::string error;
        if (!c->start(&error))
            std::abort();
        Json::Value session;
        session["user_id"] = "100001";
        session["service"] = "v2";
        if (!c->store().put("boardtoken", kBoardToken, session))
            std::abort();
        return c;
    }();
    return *cloud;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > KM_FUZZ_MAX_LEN)
        return 0;
    localcloud::CloudServer& cloud = Cloud();
    const size_t pick = data[0] % (kMeetings + kAccounts + kBoards);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    Json::Value body(Json::objectValue);
    if (!text.empty() && !localcloud::ParseJsonText(text, body))
        return 0; // the front answers 400
    // The caller the route table would have admitted: any account the body
    // names, so the signed-in paths are reached too.
    localcloud::Caller caller;
    caller.customerId = localcloud::jsonread::Id(body, "customer_id");
    if (caller.known())
        caller.kind = localcloud::Caller::Kind::Account;
    try {
        if (pick < kMeetings) {
            Json::Value reply(Json::objectValue);
            localcloud::meeting::Handle(cloud, kMeetingOps[pick], caller, body, reply);
        } else if (pick < kMeetings + kAccounts) {
            Json::Value reply;
            localcloud::account::Handle(cloud, kAccountOps[pick - kMeetings], caller, body, reply);
        } else {
            Json::Value reply(Json::objectValue);
            const std::map<std::string, std::string> headers{{"sign", ""}};
            localcloud::Caller board;
            board.kind = localcloud::Caller::Kind::Board;
            board.token = kBoardToken;
            board.boardUser = "100001";
            const int status = localcloud::board::Handle(cloud, kBoardPaths[pick - kMeetings - kAccounts], board,
                                                         text, body, headers, reply);
            if (status < 100 || status > 599)
                std::abort();
        }
    } catch (const std::exception&) {
        // answered 500 by the front
    }
    return 0;
}
