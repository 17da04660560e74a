#pragma once

// One cloud object-storage (COS) multipart upload per managed task of class
// "cosupload"; reports go back to the task that created the manager.

#include <Common/threadpool.h>
#include <platform/cstring.h>

#include <cstdint>
#include <map>

// Message codes of the task pool.
constexpr uint16_t kCosStartUpload = 17; // requesting task -> worker task
constexpr uint16_t kCosReport = 18;      // worker / SDK thread -> owner task

class ICosUploadSink {
public:
    ICosUploadSink();
    // Withdraws the sink: its uploads are cancelled, then awaited.
    virtual ~ICosUploadSink();
    virtual void OnUploadProgress(uint64_t uKey, int64_t current, int64_t total) = 0;
    virtual void OnUploadFinish(uint64_t uKey, int successed, const CString& objectName, const CString& message) = 0;
};

class CCosUploadMgr final {
public:
    // Created on the first call, on a thread with a task context; reports run
    // on that task.
    static CCosUploadMgr& GetInstance();

    bool Upload(const CString& filePath, const CString& region, const CString& objectName, const CString& token,
                const CString& bucket, const CString& secretId, const CString& secretKey, int64_t startTime,
                int64_t expiredTime, ICosUploadSink* sink, uint64_t& taskId);
    void Cancel(uint64_t taskId);
    // Queued for the worker, which cannot act on them while a transfer runs.
    void Pause(uint64_t taskId);
    void Resume(uint64_t taskId);

    void Withdraw(ICosUploadSink* sink);

private:
    CCosUploadMgr();
    void OnReport(const ThreadPoolV4::task_data_ptr& payload);

    std::map<uint64_t, ICosUploadSink*> m_sinks; // used on the owner task only
};
