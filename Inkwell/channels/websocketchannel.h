#pragma once
// The board's page data between this participant and the room server over
// the meeting websocket: page fetches ("room.board.page.get"), incremental
// vector fetches ("room.board.vector.get") and uploads
// ("room.board.operation": vector, switchpage, snapshot). Replies and
// time-outs become events of CWebSocketSketchapdEvt. In IM-channel mode the
// server hands part of the vectors out as files, which the channel fetches
// over HTTPS before it reports.
//
// Board thread only: the websocket library delivers there, and the HTTPS
// results hop there (always after the request call has returned).

#include "channels/taskhop.h"

#include <Common/lifevalid.h>
#include <Common/xdata/ixdata.h>
#include <Common/xdata/records.h>
#include <HttpsCom/httpsrequest.h>
#include <Inkwell/meetinghub.h>
#include <ZedUdidudOre/zedudidudore.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

// A command that got no answer in the websocket library's time.
constexpr int32_t WB_E_WS_TIMEOUT = static_cast<int32_t>(0xE0660066u);

class CWebSocketSketchapdEvt {
public:
    virtual ~CWebSocketSketchapdEvt() = default;
    virtual void OnWebSocketDownloadSnapshotSucceed(const long& hr, const uint32_t& page_count, const uint64_t& tpl,
                                                    const wchar_t* url, const wid_t& sid, const float& clip_width,
                                                    const float& clip_height, const int32_t& image_mode,
                                                    const uint64_t& snap_ts, const IntermediateObjectList& objects,
                                                    const IntermediateActionList& vectors,
                                                    const uint64_t& reserved) = 0;
    virtual void OnWebSocketDownloadSnapshotFail(const long& hr, const wid_t& sid, const uint64_t& reserved) = 0;
    // The result of every upload, whatever its type.
    virtual void OnWebSocketUploadSnapshotResult(const long& hr, const wid_t& sid, const uint64_t& reserved) = 0;
    virtual void OnWebSocketDownloadIncActionSucceed(const wid_t& sid, const IntermediateActionList& vectors,
                                                     const uint64_t& reserved, const uint64_t& ts,
                                                     const wchar_t* data) = 0;
    virtual void OnWebSocketDownloadIncActionFail(const long& hr, const wid_t& sid, const uint64_t& reserved) = 0;
};

class CWebSocketChannel : public Util::HttpsRequest::IHttpsRequestSink, public CLifeValidBase {
public:
    explicit CWebSocketChannel(CWebSocketSketchapdEvt* sink);
    ~CWebSocketChannel() override;
    CWebSocketChannel(const CWebSocketChannel&) = delete;
    CWebSocketChannel& operator=(const CWebSocketChannel&) = delete;

    // Each returns non-zero when the command was handed to the websocket
    // library, 0 when nothing was sent.
    int DownloadSnapshot(const wid_t& sid, const uint64_t& reserved);
    int DownloadIncAction(const wid_t& sid, const uint64_t& reserved, const int64_t& start);
    int UploadNonSwitchPage(const wid_t& sid, const int64_t& ts, const IntermediateActionList& actions);
    int UploadSwitchPage(const wid_t& sid, const uint64_t& tpl, const uint32_t& page_count, const wchar_t* url,
                         const float& clip_width, const float& clip_height, const uint32_t& image_mode,
                         const int64_t& ts);
    int UploadSnap(const wid_t& sid, const int64_t& ts, const IntermediateObjectList& objects);
    void Enable(const int& enable);
    int IsEnabled() const { return _enabled; }

    // HTTPS results arrive on the library's threads and hop to the board task.
    void OnHttpsReqResult(const unsigned int& key, const wchar_t* reqText, const wchar_t* respText,
                          const int& success) override;

    // The sender the room's store stamped on a record of the last page or
    // vector reply ("sender" of the record's object; 0 when the store named
    // none), valid while the reply's lists are.
    uint32_t StampOf(const IntermediateActionBase* action) const;
    uint32_t StampOf(const IntermediateObjectBase* object) const;
    // Whether the sender stamped on a page's description may have switched
    // the room to it; a page whose description fails counts as no page.
    void SetPageSenderCheck(std::function<bool(uint32_t sender)> check) { _page_sender_check = std::move(check); }

    // The host name of the file server that a private deployment serves under
    // its own address (empty: no replacement).
    static void SetCdnHostName(const std::wstring& host);

    // The command trees as they are sent (the caller releases them); null
    // when no tree can be made.
    static IXData* PageGetTree(const wid_t& sid);
    static IXData* VectorGetTree(const wid_t& sid, const int64_t& start);
    static IXData* OperationTree(const wid_t& sid, const int64_t& ts, const wchar_t* type, const std::string& content);

    // The compact switch-page object of the websocket upload (UTF-8).
    static std::string SwitchPageJson(const wid_t& sid, const uint64_t& tpl, const uint32_t& page_count,
                                      const wchar_t* url, const uint32_t& image_mode, const int64_t& ts);

private:
    using Completion = std::function<void(const std::wstring& response)>;

    void OnRBPageGet_RecvReply(IXData* reply, IXData* request);
    void OnRBPageGet_Timeout(IXData* request);
    void OnRBVectorGet_RecvReply(IXData* reply, IXData* request);
    void OnRBVectorGet_Timeout(IXData* request);
    void OnRBOperation_RecvReply(IXData* reply, IXData* request);
    void OnRBOperation_Timeout(IXData* request);

    // Logs and answers true while the channel is disabled.
    bool Refused() const;
    int UploadOperation(const wid_t& sid, const int64_t& ts, const wchar_t* type, const std::string& content);
    // Starts the downloads of a file list; *total is its number of elements
    // (0 when it is no non-empty array). Returns how many could not start:
    // the caller counts them as finished (failed) files.
    int StartFileDownloads(const std::string& list, const wchar_t* title, int* total, const Completion& got);
    bool StartFileDownload(const std::wstring& url, const wchar_t* title, Completion completion);
    // Starts a reply's file list; true when the report now comes from the
    // files (or came at once because none could start), false when the list
    // holds no files and the caller reports.
    struct ReplyFiles;
    bool CollectFiles(ReplyFiles& files, const std::string& list, const wchar_t* title, IntermediateActionList& into,
                      const std::function<void()>& report);
    void ClearStamps(IntermediateActionList& list);
    void RunCompletion(unsigned int key, int success, const std::wstring& response);
    void ReportPage(long hr, uint32_t page_count, uint64_t tpl, const std::wstring& url, const wid_t& sid,
                    float clip_width, float clip_height, int32_t image_mode, uint64_t snap_ts,
                    const IntermediateObjectList& objects);

    CWebSocketSketchapdEvt* _sink;
    int32_t _enabled = 1;
    CCSSinkHelper _page_requester;
    CCSSinkHelper _vector_requester;
    CCSSinkHelper _operation_requester;
    unsigned int _https_request_id = 0;
    IntermediateActionList _page_actions;
    IntermediateActionList _vector_actions;
    std::unordered_map<const void*, uint32_t> _stamps;
    std::function<bool(uint32_t)> _page_sender_check;
    // The file downloads of the last reply of each kind. Each reply with
    // files gets a new generation; completions of an older reply are dropped.
    struct ReplyFiles {
        int32_t done = 0;
        int32_t total = 0;
        uint64_t generation = 0;
    };
    ReplyFiles _page_files;
    ReplyFiles _vector_files;
    std::unordered_map<unsigned int, Completion> _pending;
    CTaskHop _hop;
};
