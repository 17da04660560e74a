#pragma once

// Turning local files into materials of the user's account: the task
// interface every kind of upload task implements, the callbacks that watch
// them, the file-type table and the material classification.

#include <Service/serviceexport.h>

#include <cstdint>
#include <memory>

namespace MaterialUploadApi {

enum MaterialUploadState : int {
    Idle = 0,
    ConvertingPictures = 1,
    Uploading = 2,
    Registering = 3,
    ServerConverting = 4,
    Succeeded = 5,
    Failed = 6,
    Cancelled = 7,
};

// The library's own failure codes; any other non-zero code is an account
// request's result.
constexpr int kErrorLocal = 10000000;
constexpr int kErrorUpload = 10000001;

struct file_type_t {
    const wchar_t* ext;
    const wchar_t* mime;
};

class SERVICE_API IMaterialUploadTask {
public:
    IMaterialUploadTask();
    IMaterialUploadTask(const IMaterialUploadTask& other);
    IMaterialUploadTask& operator=(const IMaterialUploadTask& other);
    virtual ~IMaterialUploadTask();

    virtual bool Start() = 0;
    virtual bool Cancel() = 0;
    virtual uint64_t GetTaskId() = 0;
    virtual int GetMaterialType() = 0;
    virtual bool IsDone() const;
    virtual int GetTaskStep() = 0;
    virtual int GetTaskState() const = 0;
    virtual int GetProgress() = 0;
    virtual int GetErrorCode() = 0;
    virtual const wchar_t* GetToken() = 0;
    virtual const wchar_t* GetRoomCode() = 0;
    virtual bool HasRoomCode() = 0;
    virtual uint32_t GetMaterialCategory() = 0;
    virtual const wchar_t* GetMaterialTitle() const = 0;
    virtual const wchar_t* GetMaterialExtension() const = 0;
    virtual bool EqualMaterialExtension(const wchar_t* extension) const;
    virtual uint64_t GetMaterialId() = 0;
    virtual uint64_t GetMaterialAddTime() = 0;
    virtual const wchar_t* GetMaterialFileUrl() = 0;
    virtual uint32_t GetMaterialPageCount() const = 0;
    virtual uint32_t GetMaterialDuration() const;
    virtual bool SetMaterialFile(const wchar_t* path, int index) = 0;
    virtual bool AddMaterialFile(const wchar_t* path) = 0;
    virtual const wchar_t* GetMaterialFile(int index) = 0;
    virtual int GetMaterialFileCount() = 0;
    virtual uint64_t GetMaterialFileSize(int index) = 0;
    virtual uint64_t GetMaterialTotalSize() = 0;

    bool IsImageMaterial() const;
    bool IsDocMaterial() const;
    bool IsPptMaterial() const;
    bool IsPdfMaterial() const;
    bool IsAudioMaterial() const;
    bool IsVideoMaterial() const;
};

// Called on the thread of the task's step that changed; hop before touching
// a user interface.
class SERVICE_API IMaterialUploadCallback {
public:
    IMaterialUploadCallback();
    IMaterialUploadCallback(const IMaterialUploadCallback& other);
    IMaterialUploadCallback& operator=(const IMaterialUploadCallback& other);
    virtual ~IMaterialUploadCallback();
    virtual void OnMaterialUploadTaskStateChanged(std::shared_ptr<IMaterialUploadTask> task);
    virtual void OnMaterialUploadProgressChanged(std::shared_ptr<IMaterialUploadTask> task);
};

// New tasks (next task id, state Idle).
SERVICE_API std::shared_ptr<IMaterialUploadTask> CreateGalleryUploadTask(const wchar_t* token, uint64_t corpId,
                                                                         const wchar_t* roomCode);
SERVICE_API std::shared_ptr<IMaterialUploadTask> CreateDocumentUploadTask(const wchar_t* token, uint64_t corpId,
                                                                          const wchar_t* roomCode);
SERVICE_API std::shared_ptr<IMaterialUploadTask> CreateAudioUploadTask(const wchar_t* token, uint64_t corpId,
                                                                       const wchar_t* roomCode);
SERVICE_API std::shared_ptr<IMaterialUploadTask> CreateVideoUploadTask(const wchar_t* token, uint64_t corpId,
                                                                       const wchar_t* roomCode);
SERVICE_API void AddMaterialUploadCallback(IMaterialUploadCallback* callback);
SERVICE_API void RemoveMaterialUploadCallback(IMaterialUploadCallback* callback);
SERVICE_API std::shared_ptr<IMaterialUploadTask> GetCurrentMaterialUploadTask();
SERVICE_API std::shared_ptr<IMaterialUploadTask> GetMaterialUploadTaskByTaskId(uint64_t materialTaskId);
SERVICE_API std::shared_ptr<IMaterialUploadTask> GetMaterialUploadTaskByMaterialId(uint64_t materialId);
// The row of the path's extension (case ignored), or null.
SERVICE_API file_type_t* GetFileType(const wchar_t* path);
SERVICE_API void DoExit();

} // namespace MaterialUploadApi
