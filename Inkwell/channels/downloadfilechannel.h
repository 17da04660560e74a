#pragma once
// The image files that board pages show: material pages, page thumbnails and
// common files (pictures placed on the board), one download per target file,
// none for a file already on disk. Results and progress become events of
// CDownloadFileEvt on the task that built the channel (the download library
// reports on its own threads; the channel hops).

#include "channels/taskhop.h"

#include <Common/lifevalid.h>
#include <HttpDownload/httpdownload.h>
#include <Inkwell/meetinghub.h>

#include <cstdint>
#include <map>
#include <string>

class CDownloadFileEvt {
public:
    virtual ~CDownloadFileEvt() = default;
    virtual int OnDownloadFileResult(const wchar_t* url, const wid_t& sid, const uint64_t& tpl, const int& is_thumb,
                                     const wchar_t* local_path, const long& hr) = 0;
    virtual int OnDownloadFileProgress(const wchar_t* url, const wid_t& sid, const uint64_t& tpl,
                                       const int& is_thumb, const uint64_t& speed) = 0;
};

class CDownloadFileChannel : public Util::HttpDownload::CHttpDownloadEvent, public CLifeValidBase {
public:
    struct Record {
        uint64_t task_id = 0;
        wid_t sid;
        uint64_t tpl = 0;
        int32_t is_thumb = 0;
        std::wstring url;
    };

    explicit CDownloadFileChannel(CDownloadFileEvt* sink);
    ~CDownloadFileChannel() override;
    CDownloadFileChannel(const CDownloadFileChannel&) = delete;
    CDownloadFileChannel& operator=(const CDownloadFileChannel&) = delete;

    // 1: on disk already, being downloaded, or started; 0: refused.
    int DownloadMaterialFile(const wid_t& sid, const uint64_t& tpl, const wchar_t* url);
    int DownloadMaterialThumbFile(const wid_t& sid, const uint64_t& tpl, const wchar_t* url);
    // The local path handed in is not used: the target comes from the URL.
    int DownloadCommonFile(const wchar_t* url, const wchar_t* local_path);
    void CancelDownloadFile(const wid_t& sid, const uint64_t& tpl, const int& is_thumb, const wchar_t* url);
    void Enable(const int& enable);
    int IsEnabled() const { return _enabled; }

    // The target file of each kind.
    static std::wstring MaterialTarget(const wid_t& sid, const uint64_t& tpl);
    static std::wstring ThumbTarget(const wid_t& sid);
    static std::wstring CommonTarget(const wchar_t* url);

    const std::map<std::wstring, Record>& Downloads() const { return _downloads; }

    // CHttpDownloadEvent: the library's threads.
    int OnHttpDownProgress(const uint64_t& id, const uint64_t& done, const uint64_t& total,
                           const uint64_t& speed) override;
    void OnHttpDownResult(const uint64_t& id, const int& code) override;

private:
    int Start(int type, const std::wstring& path, const Record& record, int replace_flag);
    void Progress(uint64_t id, uint64_t speed);
    void Result(uint64_t id, int code);

    std::map<std::wstring, Record> _downloads;
    std::map<uint64_t, std::wstring> _targets;
    CDownloadFileEvt* _sink;
    int32_t _enabled = 1;
    CTaskHop _hop;
};
