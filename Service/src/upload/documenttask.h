#pragma once

// A document material: object-storage upload, AddMaterial, then a detail
// poll every 5000 ms until the server has converted it.

#include "materialtask.h"

#include <Service/ossuploadapi.h>

namespace MaterialUploadApi {

class CDocumentUploadTask final : public CMaterialTaskBase, public OssUploadApi::IUploadFileSink {
public:
    using CMaterialTaskBase::CMaterialTaskBase;
    ~CDocumentUploadTask() override;

    bool Start() override;
    int GetMaterialType() override { return 1; }
    uint32_t GetMaterialCategory() override { return 1; }
    const wchar_t* GetMaterialFileUrl() override { return L""; }
    uint32_t GetMaterialPageCount() const override { return m_pageCount; }

    void OnUpLoadFileProgress(uint64_t file_id, std::wstring path, uint64_t sent, uint64_t total,
                              uint64_t third) override;
    void OnUpLoadFileResult(int result, uint64_t file_id, std::wstring path, std::wstring url) override;

private:
    void UploadProgress(uint64_t file_id, const std::wstring& path, uint64_t sent, uint64_t total);
    void UploadResult(int result, uint64_t file_id, const std::wstring& path);
    void RegisterMaterial();
    void OnRegisterReply(int code, IXData* reply);
    void OnDetailReply(int code, IXData* reply) override;
    void StopTransfer() override;

    uint32_t m_pageCount = 0;
    uint64_t m_fileId = 0;
};

} // namespace MaterialUploadApi
