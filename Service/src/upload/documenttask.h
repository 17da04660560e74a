#pragma once

// A document material: object-storage upload, AddMaterial, then a detail
// poll every 5000 ms until the server has converted it.

#include <Service/materialuploadapi.h>
#include <Service/ossuploadapi.h>

#include <Common/threadpool.h>
#include <Common/xdata/ixdata.h>

#include <memory>
#include <string>

namespace MaterialUploadApi {

class CDocumentUploadTask final : public IMaterialUploadTask,
                                  public OssUploadApi::IUploadFileSink,
                                  public std::enable_shared_from_this<CDocumentUploadTask> {
public:
    CDocumentUploadTask(uint64_t taskId, const wchar_t* token, uint64_t corpId, const wchar_t* roomCode);
    ~CDocumentUploadTask() override;

    bool Start() override;
    bool Cancel() override;
    uint64_t GetTaskId() override { return m_taskId; }
    int GetMaterialType() override { return 1; }
    int GetTaskStep() override { return m_step; }
    int GetTaskState() const override { return m_state; }
    int GetProgress() override { return m_progress; }
    int GetErrorCode() override { return m_error; }
    const wchar_t* GetToken() override { return m_token.c_str(); }
    const wchar_t* GetRoomCode() override { return m_roomCode.c_str(); }
    bool HasRoomCode() override { return !m_roomCode.empty(); }
    uint32_t GetMaterialCategory() override { return 1; }
    const wchar_t* GetMaterialTitle() const override { return m_title.c_str(); }
    const wchar_t* GetMaterialExtension() const override { return m_extension.c_str(); }
    uint64_t GetMaterialId() override { return m_materialId; }
    uint64_t GetMaterialAddTime() override { return m_addTime; }
    const wchar_t* GetMaterialFileUrl() override { return L""; }
    uint32_t GetMaterialPageCount() const override { return m_pageCount; }
    bool SetMaterialFile(const wchar_t* path, int index) override;
    bool AddMaterialFile(const wchar_t* path) override;
    const wchar_t* GetMaterialFile(int index) override { return index == 0 ? m_fullPath.c_str() : nullptr; }
    int GetMaterialFileCount() override { return m_fullPath.empty() ? 0 : 1; }
    uint64_t GetMaterialFileSize(int index) override { return index == 0 ? m_fileSize : 0; }
    uint64_t GetMaterialTotalSize() override { return m_fileSize; }

    void OnUpLoadFileProgress(uint64_t file_id, std::wstring path, uint64_t sent, uint64_t total,
                              uint64_t third) override;
    void OnUpLoadFileResult(int result, uint64_t file_id, std::wstring path, std::wstring url) override;

private:
    void RegisterMaterial();
    void OnRegisterReply(int code, IXData* reply);
    void QueryMaterialDetail();
    void OnDetailReply(int code, IXData* reply);
    void StartPollTimer();
    void Fail(int error);
    bool StopTask(bool notify);
    std::shared_ptr<IMaterialUploadTask> Self() { return shared_from_this(); }

    const uint64_t m_taskId;
    const std::wstring m_token;
    const uint64_t m_corpId;
    const std::wstring m_roomCode;
    std::wstring m_title;
    uint64_t m_materialId = 0;
    uint64_t m_addTime = 0;
    int m_step = 0;
    int m_state = Idle;
    int m_progress = 0;
    int m_error = 0;
    uint32_t m_pageCount = 0;
    std::wstring m_fullPath;
    std::wstring m_extension;
    uint64_t m_fileSize = 0;
    uint64_t m_fileId = 0;
    const uint64_t m_home; // the task that runs the poll timer
    ThreadPoolV4::CTaskTimerHelper m_poll;
};

} // namespace MaterialUploadApi
