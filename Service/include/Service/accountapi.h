#pragma once

// Client of the board service's account API: guest login and materials.
// Each call returns at once with a request key and reports the reply later,
// first to its callback, then to ServiceEvent::ServiceApiEvent, on the
// thread that delivers the HTTPS result.

#include <Common/xdata/xdatavalue.h>
#include <Service/serviceexport.h>

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace AccountApi {

// Request types, as carried by every reply.
enum RequestType : unsigned int {
    kGuestLogin = 2,
    kGetMaterialList = 3,
    kAddMaterial = 4,
    kGetMaterialDetail = 5,
    kDeleteMaterial = 6,
    kGetCosFile = 7,
};

// Key reported for a request the HTTPS library did not take.
constexpr unsigned int kRequestNotIssued = 10000001;
// GuestLogin without a signature, ContinueSignal with nothing held.
constexpr unsigned int kNoResult = 0xFFFFFFFF;

// code: the reply's "code" (0 when absent), -1 for a failed request or a reply
// that is not JSON; type; request key; the reply record (borrowed).
using Callback = std::function<void(int, unsigned int, unsigned int, IXData*)>;

SERVICE_API void DefaultCallback(int code, unsigned int type, unsigned int key, IXData* reply);

// Records: typed views of one XData object; copies share the object.
class SERVICE_API GuestLoginResponse : public Util::XData::Value {
public:
    GuestLoginResponse() = default;
    GuestLoginResponse(const Util::XData::ValueBase& other) : Util::XData::Value(other) {} // NOLINT
    GuestLoginResponse(IXData* object) : Util::XData::Value(object) {}                     // NOLINT
    ~GuestLoginResponse() override;
    class SERVICE_API DataEntry : public Util::XData::Value {
    public:
        DataEntry() = default;
        DataEntry(const Util::XData::ValueBase& other) : Util::XData::Value(other) {} // NOLINT
        ~DataEntry() override;
        CString GetUserId() const;
        CString GetToken() const;
    };
    DataEntry GetData() const;
    CString GetUserId() const;
    CString GetToken() const;
    CString GetName() const;
    CString GetAvatar() const;
    uint64_t GetCorpId() const;
    CString GetCorpName() const;
};

class SERVICE_API GetMaterialListRequest : public Util::XData::Value {
public:
    GetMaterialListRequest() = default;
    GetMaterialListRequest(const Util::XData::ValueBase& other) : Util::XData::Value(other) {} // NOLINT
    GetMaterialListRequest(IXData* object) : Util::XData::Value(object) {}                     // NOLINT
    ~GetMaterialListRequest() override;
};
class SERVICE_API GetMaterialListResponse : public Util::XData::Value {
public:
    GetMaterialListResponse() = default;
    GetMaterialListResponse(const Util::XData::ValueBase& other) : Util::XData::Value(other) {} // NOLINT
    GetMaterialListResponse(IXData* object) : Util::XData::Value(object) {}                     // NOLINT
    ~GetMaterialListResponse() override;
};

class SERVICE_API AddMaterialRequest : public Util::XData::Value {
public:
    AddMaterialRequest() = default;
    AddMaterialRequest(const Util::XData::ValueBase& other) : Util::XData::Value(other) {} // NOLINT
    AddMaterialRequest(IXData* object) : Util::XData::Value(object) {}                     // NOLINT
    ~AddMaterialRequest() override;
    class SERVICE_API ImagesEntry : public Util::XData::Value {
    public:
        ImagesEntry() = default;
        ~ImagesEntry() override;
        int SetFileId(uint64_t id);
        int SetFileUrl(const CString& url);
        int SetWidth(uint32_t width);
        int SetHeight(uint32_t height);
    };
    int SetCategory(uint32_t category);
    int SetCorpId(uint64_t id);
    int SetFileId(uint64_t id);
    int SetTitle(const CString& title);
    int SetType(uint32_t type);
    int SetRoomCode(const CString& code); // stored only when not empty
    int SetDuration(uint64_t duration);
    int AppendImages(const ImagesEntry& image);
};

class SERVICE_API AddMaterialResponse : public Util::XData::Value {
public:
    AddMaterialResponse() = default;
    AddMaterialResponse(const Util::XData::ValueBase& other) : Util::XData::Value(other) {} // NOLINT
    AddMaterialResponse(IXData* object) : Util::XData::Value(object) {}                     // NOLINT
    ~AddMaterialResponse() override;
    uint64_t GetMaterialId() const;
};

class SERVICE_API GetMaterialDetailResponse : public Util::XData::Value {
public:
    GetMaterialDetailResponse() = default;
    GetMaterialDetailResponse(const Util::XData::ValueBase& other) : Util::XData::Value(other) {} // NOLINT
    GetMaterialDetailResponse(IXData* object) : Util::XData::Value(object) {}                     // NOLINT
    ~GetMaterialDetailResponse() override;
    uint64_t GetRequestMaterialId() const;
    uint32_t GetConvertFlag() const;
    uint64_t GetAddTime() const;
    CString GetFileUrl() const;
    uint64_t GetFileSize() const;
};

class SERVICE_API GetCosFileRequest : public Util::XData::Value {
public:
    GetCosFileRequest() = default;
    GetCosFileRequest(const Util::XData::ValueBase& other) : Util::XData::Value(other) {} // NOLINT
    GetCosFileRequest(IXData* object) : Util::XData::Value(object) {}                     // NOLINT
    ~GetCosFileRequest() override;
    int SetName(const CString& name);
    int SetExt(const CString& ext);
    int SetSize(const CString& size);
    int SetType(const CString& type);
};

class SERVICE_API GetCosFileResponse : public Util::XData::Value {
public:
    GetCosFileResponse() = default;
    GetCosFileResponse(const Util::XData::ValueBase& other) : Util::XData::Value(other) {} // NOLINT
    GetCosFileResponse(IXData* object) : Util::XData::Value(object) {}                     // NOLINT
    ~GetCosFileResponse() override;
    CString GetTmpSecretId() const;
    CString GetTmpSecretKey() const;
    CString GetToken() const;
    CString GetBucket() const;
    CString GetRegion() const;
    CString GetKey() const;
    CString GetFileUrl() const;
    uint64_t GetStartTime() const;
    uint64_t GetExpiredTime() const;
    uint64_t GetFileId() const;
};

// guid: the device's local GUID; serviceId: the board service id; padding:
// the board service key (never logged); annotate with hold: keep the reply
// for ContinueSignal. Returns the request key, 0 when not issued, kNoResult
// when no signature could be made (then nothing is sent or reported).
// Each build's library defines and exports its own form: the newer one,
SERVICE_API unsigned int GuestLogin(const wchar_t* guid, const wchar_t* serviceId, const wchar_t* padding, int annotate,
                                    int unused, bool hold, Callback callback);
// and the older one, with no annotation kind and no reply held.
SERVICE_API unsigned int GuestLogin(const wchar_t* guid, const wchar_t* serviceId, const wchar_t* padding,
                                    Callback callback);
// Delivers the held guest-login reply again; 0, or kNoResult when none is held.
SERVICE_API unsigned int ContinueSignal();
SERVICE_API bool isResponseEmpty();

SERVICE_API unsigned int GetMaterialList(const wchar_t* token, GetMaterialListRequest request, Callback callback);
SERVICE_API unsigned int AddMaterial(const wchar_t* token, AddMaterialRequest request, Callback callback);
SERVICE_API unsigned int GetMaterialDetail(const wchar_t* token, uint64_t materialId, Callback callback);
SERVICE_API unsigned int DeleteMaterial(const wchar_t* token, uint64_t materialId, Callback callback);
SERVICE_API unsigned int GetCosFile(const wchar_t* token, GetCosFileRequest request, Callback callback);

// Ends the account sink: no pending reply is reported afterwards.
void DoExit();

} // namespace AccountApi
