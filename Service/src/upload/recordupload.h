#pragma once

// The recording-upload queues behind RecordUploadApi: waiting items (started
// smallest key first), at most five uploading items, and results waiting to be
// announced one per timer tick. Everything runs on the manager's home task.

#include "upload/cosupload.h"

#include <Common/threadpool.h>
#include <HttpsCom/httpsrequest.h>
#include <platform/cstring.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace RecordUploadApi {

// "room\x01replay\x01path"; the three values split back out of a key.
std::wstring MakeKey(const std::wstring& room, int64_t replayId, const std::wstring& path);
// False, leaving the outputs alone, when the first separator is missing or
// leads the key, or there is no second one.
bool SplitKey(const std::wstring& key, std::wstring& room, int64_t& replayId, std::wstring& path);
// Keys order by UTF-16 code units: no case folding, no locale.
struct KeyLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

class CRecordUploadImpl final : public Util::HttpsRequest::IHttpsRequestSink,
                                public ICosUploadSink,
                                public std::enable_shared_from_this<CRecordUploadImpl> {
public:
    explicit CRecordUploadImpl(uint64_t homeTask);
    ~CRecordUploadImpl() override;

    bool Start(const std::wstring& room, int64_t replayId, const std::wstring& filePath);
    // Arrives on the HTTPS library's threads; handled on the home task.
    void OnHttpsReqResult(const unsigned int& key, const wchar_t* reqText, const wchar_t* respText,
                          const int& success) override;
    void OnUploadProgress(uint64_t uKey, int64_t current, int64_t total) override;
    void OnUploadFinish(uint64_t uKey, int successed, const CString& objectName, const CString& message) override;

    void SetPaused(bool paused) { m_paused = paused ? 1 : 0; }
    bool Paused() const { return m_paused != 0; }
    uint64_t UploadTaskId() const { return m_uploadTaskId; }

private:
    void OnReply(unsigned int key, bool hasReply, const std::wstring& reply, int success);
    void OnCredentials(bool hasReply, const std::wstring& reply);
    void Finish(int success, const std::wstring& text);
    // Runs `fn` on the home task (at once when already there) while the object lives.
    void AtHome(std::function<void(CRecordUploadImpl&)> fn);

    uint64_t m_home = 0;
    std::wstring m_room;
    int64_t m_replayId = 0;
    std::wstring m_filePath;
    unsigned int m_credentialsKey = 0;
    uint64_t m_uploadTaskId = 0;
    unsigned int m_reportKey = 0;
    int m_paused = 0;
    int m_duration = 0;
};

class CRecordUploadMgr final {
public:
    // Null until the first call that needs it; created on the calling task.
    static CRecordUploadMgr* Get(bool create);
    static void Destroy();

    void Upload(const std::wstring& room, int64_t replayId, const std::wstring& filePath);
    void Pause(const std::wstring& room, int64_t replayId, const std::wstring& filePath);
    void Resume(const std::wstring& room, int64_t replayId, const std::wstring& filePath);
    void Cancel(const std::wstring& room, int64_t replayId, const std::wstring& filePath);
    void Finish(const std::wstring& room, int64_t replayId, const std::wstring& filePath, int success,
                const std::wstring& text);

    uint64_t HomeTask() const { return m_home; }
    size_t Uploading() const { return m_upload.size(); }
    size_t Waiting() const { return m_wait.size(); }

    ~CRecordUploadMgr();

private:
    CRecordUploadMgr();
    void StartWaiting();
    void AddNotice(const std::wstring& key, int success, const std::wstring& text);
    void OnTimer();

    struct Notice {
        std::wstring text;
        int success = 0;
    };

    uint64_t m_home = 0;
    std::set<std::wstring, KeyLess> m_wait;
    std::map<std::wstring, std::shared_ptr<CRecordUploadImpl>, KeyLess> m_upload;
    std::map<std::wstring, Notice, KeyLess> m_notice;
    ThreadPoolV4::CTaskTimerHelper m_timer;
};

} // namespace RecordUploadApi
