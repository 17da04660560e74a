#pragma once

// An audio or video material: COS credentials, a COS transfer, AddMaterial,
// then a detail poll every 3000 ms until the server has the file ready.

#include "cosupload.h"
#include "materialtask.h"

namespace MaterialUploadApi {

class CMediaUploadTask final : public CMaterialTaskBase, public ICosUploadSink {
public:
    CMediaUploadTask(uint64_t taskId, int kind, const wchar_t* token, uint64_t corpId, const wchar_t* roomCode);
    ~CMediaUploadTask() override;

    bool Start() override;
    int GetMaterialType() override { return m_kind; }
    uint32_t GetMaterialCategory() override { return m_kind == 3 ? 2 : 3; }
    const wchar_t* GetMaterialFileUrl() override { return m_fileUrl.c_str(); }
    // Nothing measures the media: the duration stays 0.
    uint32_t GetMaterialPageCount() const override { return static_cast<uint32_t>(m_duration); }
    bool SetMaterialFile(const wchar_t* path, int index) override;

    void OnUploadProgress(uint64_t uKey, int64_t current, int64_t total) override;
    void OnUploadFinish(uint64_t uKey, int successed, const CString& objectName, const CString& message) override;

private:
    void OnCosFileReply(int code, IXData* reply);
    void RegisterMaterial();
    void OnRegisterReply(int code, IXData* reply);
    void OnDetailReply(int code, IXData* reply) override;
    void StopTransfer() override;

    const int m_kind;
    uint64_t m_duration = 0;
    std::wstring m_fileUrl;
    uint64_t m_fileId = 0;
    uint64_t m_uploadKey = 0;
};

} // namespace MaterialUploadApi
