#pragma once

// The whiteboard stack's object-storage upload library: one upload job per
// file, progress and the final result through a CUploadEvent.

#include <Common/threadpool.h>

#include <cstdint>
#include <string>

#define OSSUPLOAD_API __attribute__((visibility("default")))

namespace Util::OssUpload {

// One upload job; the same record, with the progress filled in, comes back
// with each event.
struct CFileObjExt {
    uint64_t file_id = 0;
    std::wstring local_path;
    std::wstring bucket;
    std::wstring object_path;
    std::wstring access_key_id;
    std::wstring access_key_secret;
    std::wstring security_token;
    std::wstring endpoint; // https, or http to loopback
    std::wstring user_folder;
    int32_t flag1 = 0;
    int32_t flag2 = 0;
    std::wstring file_url;
    std::wstring extra;
    uint64_t sent = 0;
    uint64_t total = 0;
    uint64_t third = 0; // the part number of the last progress event
    int32_t last = 0;
};

// Event types.
constexpr int kEventProgress = 1;
constexpr int kEventResult = 2;

class OSSUPLOAD_API CUploadEvent {
public:
    explicit CUploadEvent(const ThreadPoolV4::DelTaskMode& mode);
    virtual ~CUploadEvent();
    // On the upload's own thread. code (type 2): 0 uploaded, else a failure.
    virtual void OnFileEvent(const int& type, const uint64_t& key, const uint32_t& code, const CFileObjExt& file) = 0;

private:
    ThreadPoolV4::DelTaskMode m_mode;
};

OSSUPLOAD_API int Init();
// Stops every upload and waits for them.
OSSUPLOAD_API void UnInit();
// 0: the upload runs and `key` names it. 1: refused (no event follows):
// missing file, no event, an endpoint that is neither https nor http to
// loopback, or an https endpoint this build cannot reach.
OSSUPLOAD_API uint32_t Start(const CFileObjExt& file, uint64_t& key, CUploadEvent* event);
// Stops one upload; no event of it is delivered once Stop returns (mode 1
// and 2 wait for an event being delivered, 0 and 3 do not wait, but the
// upload still reports nothing more).
OSSUPLOAD_API void Stop(const uint64_t& key, const ThreadPoolV4::DelTaskMode& mode);

} // namespace Util::OssUpload
