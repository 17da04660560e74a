#include <Service/accountapi.h>

#include "accountsink.h"
#include "guestbody.h"
#include "core/textconv.h"
#include "replyparse.h"
#include "servicebuild.h"

#include <Common/log.h>
#include <Common/serverconfig.h>
#include <Common/sysinfo.h>
#include <KoAccount/KoAccount.h>
#include <Service/serviceevent.h>
#include <Service/userconfig.h>
#include <platform/time.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace AccountApi {

namespace {

constexpr wchar_t kModule[] = L"AccountApi";
// Stands in the log where a secret would be: the padding, the signature.
constexpr wchar_t kMask[] = L"*************";

std::mutex g_sinkMutex;
std::shared_ptr<CAccountSink> g_sink;

std::shared_ptr<CAccountSink> Sink()
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (!g_sink)
        g_sink = std::make_shared<CAccountSink>();
    return g_sink;
}

// The held guest-login reply of the two-part signalling.
struct HeldReply {
    std::mutex mutex;
    CString guid;
    int success = 0;
    unsigned int type = kGuestLogin;
    unsigned int key = 0;
    std::wstring response;
    Callback callback;
};
HeldReply& Held()
{
    static HeldReply held;
    return held;
}

struct TypeInfo {
    RequestType type;
    const wchar_t* path;
    const wchar_t* logName;
    std::vector<const char*> secrets;
};
const TypeInfo& Info(RequestType type)
{
    static const TypeInfo table[] = {
        {kGuestLogin, L"/v1/account/guest", L"GuestLogin", {"token"}},
        {kGetMaterialList, L"/v1/account/material/list", L"GetMaterialList", {}},
        {kAddMaterial, L"/v1/account/material/add", L"AddMaterial", {}},
        {kGetMaterialDetail, L"/v1/account/material/detail", L"GetMaterialDetail", {}},
        {kDeleteMaterial, L"/v1/account/material/del", L"DeleteMaterial", {}},
        {kGetCosFile, L"/v1/account/cos/file", L"GetCosFile", {"tmp_secret_id", "tmp_secret_key", "token"}},
    };
    return *std::find_if(std::begin(table), std::end(table), [&](const TypeInfo& i) { return i.type == type; });
}

// What the "request_..." members of a reply carry.
struct RequestEcho {
    RequestType type = kGuestLogin;
    CString token;
    CString guid;
    Util::XData::ValueBase data; // a copy of the request record
    bool hasMaterialId = false;
    uint64_t materialId = 0;
};

// Reply steps 1-3: the record and its code.
int BuildReply(int success, const wchar_t* response, const RequestEcho& echo, Util::XData::Value& record)
{
    record = Util::XData::ValueBase::CreateObject(1);
    int code = -1;
    if (success) {
        Json::Value root;
        if (ParseReplyText(response, root)) {
            if (root.isArray() && !root.empty()) {
                // An array cannot carry the request members: report a failure.
            } else {
                // The request members replace server members of the same
                // name; the container cannot change a member's type in place.
                if (root.isObject())
                    for (const char* name : {"request_token", "request_type", "request_guid", "request_data",
                                             "request_material_id"})
                        root.removeMember(name);
            }
            if (!(root.isArray() && !root.empty()) && JsonToRecord(root, record)) {
                const Json::Value& c = root.isObject() ? root["code"] : Json::Value();
                if (c.isNull())
                    code = 0;
                else if (c.isInt())
                    code = c.asInt();
            }
        }
    }
    if (!record.IsObject())
        record = Util::XData::ValueBase::CreateObject(1);
    record.SetCString(L"request_token", echo.token);
    record.SetUINT32(L"request_type", echo.type);
    if (echo.type == kGuestLogin)
        record.SetCString(L"request_guid", echo.guid);
    if (!echo.data.IsNull()) {
        int ok = 0;
        Util::XData::ValueBase copy = echo.data.Clone(&ok);
        if (ok)
            record.SetValue(L"request_data", copy);
    }
    if (echo.hasMaterialId)
        record.SetUINT64(L"request_material_id", echo.materialId);
    return code;
}

void Dispatch(const Callback& callback, int code, unsigned int type, unsigned int key, Util::XData::Value& record)
{
    IXData* reply = record;
    if (callback)
        callback(code, type, key, reply);
    ServiceEvent::ServiceApiEvent().emit(code, type, key, reply);
}

CStringA Utf8Header(const CString& text)
{
    return CStringToUtf8(text.GetString());
}

unsigned int Issue(const RequestEcho& echo, const std::wstring& body, std::map<std::string, std::string> headers,
                   CAccountSink::Handler handler)
{
    Util::HttpsRequest::ST_HttpsReqInfo info;
    info.URL = JoinUrl(ServerConfig::Helper::GetHttpUrl().GetString(), Info(echo.type).path);
    info.body = body;
    info.body_code = 3;
    info.method_code = 1;
    info.headers = std::move(headers);
    return Sink()->Issue(info, std::move(handler));
}

// The material calls: one "token" header, a record body, a plain reply.
unsigned int IssueMaterial(RequestEcho echo, const Util::XData::ValueBase& body, Callback callback)
{
    int ok = 0;
    const CString text = body.IsNull() ? CString(L"{}") : body.Dump(&ok);
    std::map<std::string, std::string> headers{{"token", Utf8Header(echo.token).GetString()}};
    auto handler = [echo, callback](const int& success, const unsigned int& key, const wchar_t* const&,
                                    const wchar_t* const& response) {
        Util::XData::Value record;
        const int code = BuildReply(success, response, echo, record);
        const TypeInfo& info = Info(echo.type);
        const std::wstring logged = !info.secrets.empty() ? MaskedReply(response, info.secrets)
                                                        : std::wstring(response ? response : L"");
        Util::Log::Info(kModule, (std::wstring(info.logName) + L": code=%d, response=\"%s\"").c_str(), code,
                        logged.c_str());
        Dispatch(callback, code, echo.type, key, record);
    };
    return Issue(echo, text.GetString(), std::move(headers), std::move(handler));
}

CString Text(const wchar_t* text)
{
    return CString(text ? text : L"");
}

} // namespace

// The signed guest object: members in byte order of their keys, every line
// feed, tab and space removed (also inside values).
std::wstring GuestBody(const CString& guid, const CString& serviceId)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    Util::XData::Value guest = Util::XData::ValueBase::CreateObject(1);
    guest.SetCString(L"guid", guid);
    guest.SetINT64(L"timeStamp", Util::Tools::SystemTimeToI64Time(now));
    guest.SetCString(L"versionCode", Aux::UserConfig::GetVelmoraVer());
    guest.SetCString(L"versionName", Aux::UserConfig::GetVelmoraVerNm());
    guest.SetCString(L"deviceExt", Util::Tools::GetSystemVer());
    guest.SetCString(L"serviceID", serviceId);
    int ok = 0;
    std::wstring text = guest.Dump(&ok).GetString();
    text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t c) { return c == L'\n' || c == L'\t' || c == L' '; }),
               text.end());
    return text;
}

void DefaultCallback(int, unsigned int, unsigned int, IXData*) {}

unsigned int GuestLoginWith(const wchar_t* guid, const wchar_t* serviceId, const wchar_t* padding, int annotate,
                            bool hold, Callback callback)
{
    RequestEcho echo;
    echo.type = kGuestLogin;
    echo.guid = Text(guid);
    const std::wstring body = GuestBody(echo.guid, Text(serviceId));
    const CStringA source = CStringToAnsi(body.c_str());
    const CStringA key = CStringToAnsi(Text(padding).GetString());
    Util::Log::Info(L"AccountApi::GuestLogin", L"Algo_md5_Signatue start: source=\"%S\" padding=\"%s\"",
                    source.GetString(), kMask);
    char buffer[2048] = {};
    const char* signature = Algo_md5_Signatue(source.GetString(), key.GetString(), 1, buffer);
    if (!signature)
        return kNoResult;
    Util::Log::Info(L"AccountApi::GuestLogin", L"Algo_md5_Signatue end: result=\"%s\"", kMask);
    const bool keep = annotate != 0 && hold;
    auto handler = [echo, callback, keep](const int& success, const unsigned int& key, const wchar_t* const&,
                                          const wchar_t* const& response) {
        Util::XData::Value record;
        const int code = BuildReply(success, response, echo, record);
        const std::wstring logged = MaskedReply(response, {"token"});
        Util::Log::Info(kModule, L"GuestLogin: code=%d, response=\"%s\"", code, logged.c_str());
        if (keep) {
            HeldReply& held = Held();
            std::lock_guard<std::mutex> lock(held.mutex);
            held.guid = echo.guid;
            held.success = success;
            held.type = kGuestLogin;
            held.key = key;
            held.response = response ? response : L"";
            held.callback = callback;
            Util::Log::Info(kModule,
                            L"SiganalPart1 SaveSignalParam: strGuid=%s, ReqType=%d, bSuc=%d, ReqId=%d, szResponse=%s, "
                            L"callback=%d",
                            held.guid.GetString(), held.type, held.success, held.key, logged.c_str(),
                            held.callback ? 1 : 0);
            return;
        }
        Dispatch(callback, code, kGuestLogin, key, record);
    };
    return Issue(echo, body, {{"Sign", signature}}, std::move(handler));
}

unsigned int ContinueSignal()
{
    RequestEcho echo;
    std::wstring response;
    int success = 0;
    unsigned int key = 0;
    Callback callback;
    {
        HeldReply& held = Held();
        std::lock_guard<std::mutex> lock(held.mutex);
        if (held.response.empty()) {
            Util::Log::Info(kModule, L"s_pszResponse is empty");
            return kNoResult;
        }
        echo.type = static_cast<RequestType>(held.type);
        echo.guid = held.guid;
        response = held.response;
        success = held.success;
        key = held.key;
        callback = held.callback;
    }
    Util::XData::Value record;
    const int code = BuildReply(success, response.c_str(), echo, record);
    Util::Log::Info(kModule, L"SiganalPart2 ContinueSignal: code=%d, ReqType=%d, uReqId=%d, szResponse=\"%s\", callback=%d",
                    code, echo.type, key, MaskedReply(response.c_str(), {"token"}).c_str(), callback ? 1 : 0);
    Dispatch(callback, code, echo.type, key, record);
    return 0;
}

bool isResponseEmpty()
{
    HeldReply& held = Held();
    std::lock_guard<std::mutex> lock(held.mutex);
    return held.response.empty();
}

unsigned int GetMaterialList(const wchar_t* token, GetMaterialListRequest request, Callback callback)
{
    RequestEcho echo;
    echo.type = kGetMaterialList;
    echo.token = Text(token);
    echo.data = request;
    return IssueMaterial(echo, request, std::move(callback));
}

unsigned int AddMaterial(const wchar_t* token, AddMaterialRequest request, Callback callback)
{
    RequestEcho echo;
    echo.type = kAddMaterial;
    echo.token = Text(token);
    echo.data = request;
    return IssueMaterial(echo, request, std::move(callback));
}

unsigned int GetCosFile(const wchar_t* token, GetCosFileRequest request, Callback callback)
{
    RequestEcho echo;
    echo.type = kGetCosFile;
    echo.token = Text(token);
    echo.data = request;
    return IssueMaterial(echo, request, std::move(callback));
}

unsigned int GetMaterialDetail(const wchar_t* token, uint64_t materialId, Callback callback)
{
    RequestEcho echo;
    echo.type = kGetMaterialDetail;
    echo.token = Text(token);
    echo.hasMaterialId = true;
    echo.materialId = materialId;
    Util::XData::Value body = Util::XData::ValueBase::CreateObject(1);
    body.SetUINT64(L"material_id", materialId);
    return IssueMaterial(echo, body, std::move(callback));
}

unsigned int DeleteMaterial(const wchar_t* token, uint64_t materialId, Callback callback)
{
    RequestEcho echo;
    echo.type = kDeleteMaterial;
    echo.token = Text(token);
    echo.hasMaterialId = true;
    echo.materialId = materialId;
    Util::XData::Value ids = Util::XData::ValueBase::CreateArray(1);
    ids.AppendUINT64(materialId);
    Util::XData::Value body = Util::XData::ValueBase::CreateObject(1);
    body.SetValue(L"material_id", ids);
    return IssueMaterial(echo, body, std::move(callback));
}

void DoExit()
{
    std::shared_ptr<CAccountSink> sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink.swap(g_sink);
    }
    if (sink)
        sink->Close();
}

} // namespace AccountApi
