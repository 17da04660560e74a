#pragma once

// Uploads of one local file to the cloud object storage: credentials from the
// board service, then the upload library; callers waiting for the same file
// (paths compared without case) share one upload.

#include <Common/threadpool.h>
#include <Service/serviceexport.h>

#include <cstdint>
#include <string>

namespace OssUploadApi {

// Results of OnUpLoadFileResult.
constexpr int kUploaded = 0;
constexpr int kUploadFailed = 3;  // reply not JSON, the upload failed or could not start
constexpr int kUploadRefused = 4; // the credentials request failed or was refused
// Results of AddUpLoadFile.
constexpr int kBadArguments = 160;
constexpr int kAlreadyWaiting = 183;

// A waiting caller; it withdraws itself with StopUploadFile before it goes.
// Calls arrive on the HTTPS or upload library's threads.
class SERVICE_API IUploadFileSink {
public:
    IUploadFileSink();
    virtual void OnUpLoadFileProgress(uint64_t file_id, std::wstring path, uint64_t sent, uint64_t total,
                                      uint64_t third) = 0;
    virtual void OnUpLoadFileResult(int result, uint64_t file_id, std::wstring path, std::wstring url) = 0;

protected:
    ~IUploadFileSink() = default;
};

SERVICE_API int AddUpLoadFile(std::wstring path, IUploadFileSink* sink);
SERVICE_API void StopUploadFile(std::wstring path, IUploadFileSink* sink, const ThreadPoolV4::DelTaskMode& mode);
SERVICE_API void StopAllUploadFile(const ThreadPoolV4::DelTaskMode& mode);
// width/height: in, the largest size wanted; out, the picture's size.
SERVICE_API std::wstring CalImageUrl(const std::wstring& url, uint32_t picture_width, uint32_t picture_height,
                                     uint32_t& width, uint32_t& height);
SERVICE_API void DoExit();

} // namespace OssUploadApi
