#pragma once

// The cloud object-storage SDK as the whiteboard stack uses it: a multipart
// upload of one local file, driven by a transfer handle (progress, cancel,
// final state, result fields). Texts are UTF-8.

#include <Poco/SharedPtr.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#define COSSDK_API __attribute__((visibility("default")))

namespace qcloud_cos {

class COSSDK_API CosConfig {
public:
    CosConfig(uint64_t appId, const std::string& accessKey, const std::string& secretKey, const std::string& region);
    void SetTmpToken(const std::string& token) { m_token = token; }
    const std::string& GetAccessKey() const { return m_accessKey; }
    const std::string& GetSecretKey() const { return m_secretKey; }
    const std::string& GetRegion() const { return m_region; }
    const std::string& GetTmpToken() const { return m_token; }

private:
    uint64_t m_appId;
    std::string m_accessKey;
    std::string m_secretKey;
    std::string m_region;
    std::string m_token;
};

// Process-wide settings.
class COSSDK_API CosSysConfig {
public:
    static void SetAuthExpiredTime(uint64_t seconds);
    static uint64_t GetAuthExpiredTime();
    // 1 standard output, 2 the program's log.
    static void SetLogOutType(int type);
    static int GetLogOutType();
    // 1 error, 2 warning, 3 info, 4 debug.
    static void SetLogLevel(int level);
    static int GetLogLevel();
};

enum class TransferStatus { NotStart, InProgress, Canceled, Failed, Completed, Aborted };

class TransferHandler;
class MultiUploadObjectReq;
using TransferCallback = std::function<void(const MultiUploadObjectReq&, Poco::SharedPtr<TransferHandler>&)>;

class COSSDK_API MultiUploadObjectReq {
public:
    MultiUploadObjectReq(const std::string& bucket, const std::string& object, const std::string& localFile);
    void SetRecvTimeoutInms(uint64_t ms) { m_recvTimeoutMs = ms; }
    void SetThreadPoolSize(int threads) { m_threads = threads; }
    void SetTransferProgressCallback(TransferCallback cb) { m_progress = std::move(cb); }
    void SetTransferStatusCallback(TransferCallback cb) { m_status = std::move(cb); }
    const std::string& GetBucket() const { return m_bucket; }
    const std::string& GetObject() const { return m_object; }
    const std::string& GetLocalFile() const { return m_localFile; }
    uint64_t GetRecvTimeoutInms() const { return m_recvTimeoutMs; }
    const TransferCallback& ProgressCallback() const { return m_progress; }
    const TransferCallback& StatusCallback() const { return m_status; }

private:
    std::string m_bucket;
    std::string m_object;
    std::string m_localFile;
    uint64_t m_recvTimeoutMs = 0;
    int m_threads = 1;
    TransferCallback m_progress;
    TransferCallback m_status;
};

class COSSDK_API MultiUploadObjectResp {
public:
    const std::string& GetLocation() const { return m_location; }
    void SetLocation(const std::string& location) { m_location = location; }

private:
    std::string m_location;
};

// The outcome of a transfer.
struct COSSDK_API CosResult {
    bool succeeded = false;
    std::string errorInfo;
    int httpStatus = 0;
    std::string errorCode;
    std::string errorMsg;
    std::string resourceAddr;
    std::string requestId;
    std::string traceId;
};

class COSSDK_API TransferHandler {
public:
    TransferHandler(const std::string& bucket, const std::string& object, uint64_t total);
    uint64_t GetProgress() const;
    uint64_t GetTotalSize() const;
    TransferStatus GetStatus() const;
    // Asks the transfer to end; it ends in the Canceled state.
    void Cancel();
    bool ShouldContinue() const;
    // Blocks until Canceled, Failed, Completed or Aborted.
    void WaitUntilFinish();
    CosResult GetResult() const;

    // For the SDK's transfer threads.
    void UpdateProgress(uint64_t done);
    void Finish(TransferStatus status, const CosResult& result);
    void SetStatus(TransferStatus status);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    std::string m_bucket;
    std::string m_object;
    uint64_t m_total;
    uint64_t m_progress = 0;
    TransferStatus m_status = TransferStatus::NotStart;
    bool m_cancel = false;
    CosResult m_result;
};

class COSSDK_API CosAPI {
public:
    explicit CosAPI(const CosConfig& config);
    // Returns at once; parts are uploaded on a thread of the SDK. The handle
    // always reaches a final state.
    Poco::SharedPtr<TransferHandler> TransferUploadObject(const MultiUploadObjectReq& req, MultiUploadObjectResp* resp);

private:
    CosConfig m_config;
};

} // namespace qcloud_cos
