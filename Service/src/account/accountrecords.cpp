#include <Service/accountapi.h>

namespace AccountApi {

namespace {
CString Text(const Util::XData::Value& v, const wchar_t* key)
{
    return v.GetCString(key, CString(), 1, nullptr);
}
uint64_t U64(const Util::XData::Value& v, const wchar_t* key)
{
    return v.GetUINT64(key, 0, 1, nullptr);
}
} // namespace

GuestLoginResponse::~GuestLoginResponse() = default;
GuestLoginResponse::DataEntry::~DataEntry() = default;
CString GuestLoginResponse::DataEntry::GetUserId() const { return Text(*this, L"user_id"); }
CString GuestLoginResponse::DataEntry::GetToken() const { return Text(*this, L"token"); }
GuestLoginResponse::DataEntry GuestLoginResponse::GetData() const
{
    Util::XData::ValueBase data;
    GetValue(L"data", data, 0);
    return DataEntry(data);
}
CString GuestLoginResponse::GetUserId() const { return Text(*this, L"user_id"); }
CString GuestLoginResponse::GetToken() const { return Text(*this, L"token"); }
CString GuestLoginResponse::GetName() const { return Text(*this, L"name"); }
CString GuestLoginResponse::GetAvatar() const { return Text(*this, L"avatar"); }
uint64_t GuestLoginResponse::GetCorpId() const { return U64(*this, L"corp_id"); }
CString GuestLoginResponse::GetCorpName() const { return Text(*this, L"corp_name"); }

GetMaterialListRequest::~GetMaterialListRequest() = default;
GetMaterialListResponse::~GetMaterialListResponse() = default;

AddMaterialRequest::~AddMaterialRequest() = default;
AddMaterialRequest::ImagesEntry::~ImagesEntry() = default;
int AddMaterialRequest::ImagesEntry::SetFileId(uint64_t id) { return SetUINT64(L"file_id", id); }
int AddMaterialRequest::ImagesEntry::SetFileUrl(const CString& url) { return SetCString(L"file_url", url); }
int AddMaterialRequest::ImagesEntry::SetWidth(uint32_t width) { return SetUINT32(L"width", width); }
int AddMaterialRequest::ImagesEntry::SetHeight(uint32_t height) { return SetUINT32(L"height", height); }
int AddMaterialRequest::SetCategory(uint32_t category) { return SetUINT32(L"category", category); }
int AddMaterialRequest::SetCorpId(uint64_t id) { return SetUINT64(L"corp_id", id); }
int AddMaterialRequest::SetFileId(uint64_t id) { return SetUINT64(L"file_id", id); }
int AddMaterialRequest::SetTitle(const CString& title) { return SetCString(L"title", title); }
int AddMaterialRequest::SetType(uint32_t type) { return SetUINT32(L"type", type); }
int AddMaterialRequest::SetRoomCode(const CString& code)
{
    return code.IsEmpty() ? 0 : SetCString(L"room_code", code);
}
int AddMaterialRequest::SetDuration(uint64_t duration) { return SetUINT64(L"duration", duration); }
int AddMaterialRequest::AppendImages(const ImagesEntry& image)
{
    Util::XData::Value images;
    if (!GetValue(L"images", images, 0)) {
        images = Util::XData::ValueBase::CreateArray(1);
        if (!SetValue(L"images", images))
            return 0;
    }
    return images.AppendValue(image);
}

AddMaterialResponse::~AddMaterialResponse() = default;
uint64_t AddMaterialResponse::GetMaterialId() const { return U64(*this, L"material_id"); }

GetMaterialDetailResponse::~GetMaterialDetailResponse() = default;
uint64_t GetMaterialDetailResponse::GetRequestMaterialId() const { return U64(*this, L"request_material_id"); }
uint32_t GetMaterialDetailResponse::GetConvertFlag() const { return GetUINT32(L"convert_flag", 0, 1, nullptr); }
uint64_t GetMaterialDetailResponse::GetAddTime() const { return U64(*this, L"add_time"); }
CString GetMaterialDetailResponse::GetFileUrl() const { return Text(*this, L"file_url"); }
uint64_t GetMaterialDetailResponse::GetFileSize() const { return U64(*this, L"file_size"); }

GetCosFileRequest::~GetCosFileRequest() = default;
int GetCosFileRequest::SetName(const CString& name) { return SetCString(L"name", name); }
int GetCosFileRequest::SetExt(const CString& ext) { return SetCString(L"ext", ext); }
int GetCosFileRequest::SetSize(const CString& size) { return SetCString(L"size", size); }
int GetCosFileRequest::SetType(const CString& type) { return SetCString(L"type", type); }

GetCosFileResponse::~GetCosFileResponse() = default;
CString GetCosFileResponse::GetTmpSecretId() const { return Text(*this, L"tmp_secret_id"); }
CString GetCosFileResponse::GetTmpSecretKey() const { return Text(*this, L"tmp_secret_key"); }
CString GetCosFileResponse::GetToken() const { return Text(*this, L"token"); }
CString GetCosFileResponse::GetBucket() const { return Text(*this, L"bucket"); }
CString GetCosFileResponse::GetRegion() const { return Text(*this, L"region"); }
CString GetCosFileResponse::GetKey() const { return Text(*this, L"key"); }
CString GetCosFileResponse::GetFileUrl() const { return Text(*this, L"file_url"); }
uint64_t GetCosFileResponse::GetStartTime() const { return U64(*this, L"start_time"); }
uint64_t GetCosFileResponse::GetExpiredTime() const { return U64(*this, L"expired_time"); }
uint64_t GetCosFileResponse::GetFileId() const { return U64(*this, L"file_id"); }

} // namespace AccountApi
