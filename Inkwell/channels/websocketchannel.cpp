/*
 * Exchanges board content with the server by request and reply: it fetches a page or its actions
 * from a given start, and uploads actions, snapshots and page switches as operations. Each request
 * is a tree sent by one of three requesters, whose reply and timeout handlers read the board and
 * page back from the request. In IM-channel mode a reply may list files; CollectFiles downloads
 * them, appends their batches to the reply's action list and holds the report until the last one
 * is finished. _stamps ties received records to a number by address, so entries must go before
 * their records do.
 */
#include "channels/websocketchannel.h"
#include "engine/enginebuild.h"

#include "channels/batchread.h"
#include "channels/channeltext.h"

#include <Inkwell/boarduser.h>

#include <Common/log.h>
#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/xdata/geometry.h>
#include <Common/xdata/recordjson.h>
#include <Common/xdata/xdatautil.h>
#include <boardhosts.h>

#include <cwctype>
#include <memory>
#include <mutex>

using namespace channeltext;
using namespace batchread;

namespace {

constexpr wchar_t kTag[] = L"CWebSocketChannel";
constexpr long kNoPage = 1;                                        // S_FALSE
constexpr long kParseFailed = static_cast<long>(static_cast<int32_t>(0x80004005u)); // E_FAIL

// Guards the host name below, which is shared by every channel in the process. SetCdnHostName
// writes it, and StartFileDownload takes a copy.
std::mutex g_cdn_mutex;
std::wstring g_cdn_host;

// A value that cannot be read becomes an empty string, so callers only have to test for empty.
std::wstring ReadText(IXData* tree, const wchar_t* name)
{
    CString value;
    if (!Util::XData::GetIXDataStr(tree, name, value))
        return std::wstring();
    return std::wstring(value.GetString());
}

// Takes the board and page from the request, which is at hand on a timeout too, when there is no
// reply. page_number_signed has to match how the tree wrote PageNO: PageGetTree writes it signed,
// VectorGetTree and OperationTree unsigned.
wid_t RequestSid(IXData* request, bool page_number_signed)
{
    wid_t sid;
    sid.board = static_cast<uint64_t>(Util::XData::GetINT64(request, L"WBID", 0, 1, nullptr));
    sid.page = page_number_signed ? static_cast<uint32_t>(Util::XData::GetINT32(request, L"PageNO", 0, 1, nullptr))
                                  : Util::XData::GetUINT32(request, L"PageNO", 0, 1, nullptr);
    return sid;
}

// Matches exactly the word null plus a line feed, in any letter case. "NULL\n" has five characters
// and matches; "null" alone has four and does not.
bool IsNullList(const std::wstring& text)
{
    static const wchar_t kNull[] = L"null\n";
    if (text.size() != 5)
        return false;
    for (size_t i = 0; i < 5; ++i)
        if (static_cast<wchar_t>(std::towlower(text[i])) != kNull[i])
            return false;
    return true;
}

} // namespace

CWebSocketChannel::CWebSocketChannel(CWebSocketSketchapdEvt* sink) : _sink(sink)
{
    // Each requester reports through a reply handler and a timeout handler. A handler added here
    // needs its removal in the destructor, since the requesters call back into this object.
    _page_requester.evtRecvReply.AddHandler(this, &CWebSocketChannel::OnRBPageGet_RecvReply);
    _page_requester.evtTimeout.AddHandler(this, &CWebSocketChannel::OnRBPageGet_Timeout);
    _vector_requester.evtRecvReply.AddHandler(this, &CWebSocketChannel::OnRBVectorGet_RecvReply);
    _vector_requester.evtTimeout.AddHandler(this, &CWebSocketChannel::OnRBVectorGet_Timeout);
    _operation_requester.evtRecvReply.AddHandler(this, &CWebSocketChannel::OnRBOperation_RecvReply);
    _operation_requester.evtTimeout.AddHandler(this, &CWebSocketChannel::OnRBOperation_Timeout);
}

CWebSocketChannel::~CWebSocketChannel()
{
    _page_requester.evtRecvReply.RemoveHandlers(this);
    _page_requester.evtTimeout.RemoveHandlers(this);
    _vector_requester.evtRecvReply.RemoveHandlers(this);
    _vector_requester.evtTimeout.RemoveHandlers(this);
    _operation_requester.evtRecvReply.RemoveHandlers(this);
    _operation_requester.evtTimeout.RemoveHandlers(this);
    // No HTTPS result reaches this object once it returns.
    Util::HttpsRequest::RemoveSink(this, 0);
    // The completions capture this, so those still waiting are dropped without being run.
    _pending.clear();
}

void CWebSocketChannel::SetCdnHostName(const std::wstring& host)
{
    std::lock_guard<std::mutex> lock(g_cdn_mutex);
    g_cdn_host = host;
}

// The gate at the head of the downloads and uploads, which answer 0 when it refuses.
// UploadOperation does not ask, so whoever calls it must have asked first.
bool CWebSocketChannel::Refused() const
{
    if (_enabled)
        return false;
    Util::Log::Error(kTag, L"not enable, ignore");
    return true;
}

void CWebSocketChannel::Enable(const int& enable)
{
    Util::Log::Info(kTag, L"enable=%d", enable);
    // Such a build ignores the call in both directions, leaving _enabled and the outstanding
    // requests as they are.
    if (inkwell::ThisEngineBuild().channelAlwaysEnabled)
        return;
    _enabled = enable;
    // Switching off also cancels on all three requesters. File downloads waiting in _pending are
    // not touched here.
    if (!enable) {
        _page_requester.Cancel(0);
        _vector_requester.Cancel(0);
        _operation_requester.Cancel(0);
    }
}

// Returns null when no tree can be created; otherwise the caller has to release it after sending.
// PageNO is written signed, so the page handlers pass true to RequestSid.
IXData* CWebSocketChannel::PageGetTree(const wid_t& sid)
{
    IXData* tree = nullptr;
    Util::XData::CreateIXData(&tree, 0);
    if (!tree)
        return nullptr;
    Util::XData::SetIXDataStr(tree, L"RoomCode", Util::Path::GetRoomCode());
    Util::XData::SetIXDataI64(tree, L"WBID", static_cast<int64_t>(sid.board));
    Util::XData::SetIXDataI32(tree, L"PageNO", static_cast<int32_t>(sid.page));
    Util::XData::SetIXDataStr(tree, L"CMDNO", CString(L"room.board.page.get"));
    return tree;
}

// Ownership is as in PageGetTree, but PageNO is written unsigned, so the vector handlers pass
// false to RequestSid.
IXData* CWebSocketChannel::VectorGetTree(const wid_t& sid, const int64_t& start)
{
    IXData* tree = nullptr;
    Util::XData::CreateIXData(&tree, 0);
    if (!tree)
        return nullptr;
    Util::XData::SetIXDataStr(tree, L"CMDNO", CString(L"room.board.vector.get"));
    Util::XData::SetIXDataStr(tree, L"RoomCode", Util::Path::GetRoomCode());
    Util::XData::SetIXDataI64(tree, L"WBID", static_cast<int64_t>(sid.board));
    Util::XData::SetIXDataU32(tree, L"PageNO", sid.page);
    Util::XData::SetIXDataI64(tree, L"Start", start);
    return tree;
}

// Vector, snapshot and switchpage uploads share this tree and differ only in Type and Content.
// Content is JSON carried as one string value, not as a subtree.
IXData* CWebSocketChannel::OperationTree(const wid_t& sid, const int64_t& ts, const wchar_t* type,
                                         const std::string& content)
{
    IXData* tree = nullptr;
    Util::XData::CreateIXData(&tree, 0);
    if (!tree)
        return nullptr;
    Util::XData::SetIXDataStr(tree, L"CMDNO", CString(L"room.board.operation"));
    Util::XData::SetIXDataStr(tree, L"RoomCode", Util::Path::GetRoomCode());
    Util::XData::SetIXDataI64(tree, L"WBID", static_cast<int64_t>(sid.board));
    Util::XData::SetIXDataU32(tree, L"PageNO", sid.page);
    Util::XData::SetIXDataI64(tree, L"TimeStamp", ts);
    Util::XData::SetIXDataStr(tree, L"Type", CString(type));
    Util::XData::SetIXDataStr(tree, L"Content", CString(Wide(content).c_str()));
    return tree;
}

int CWebSocketChannel::DownloadSnapshot(const wid_t& sid, const uint64_t&)
{
    if (Refused())
        return 0;
    IXData* tree = PageGetTree(sid);
    if (!tree)
        return 0;
    // One page request at a time: the replies share _page_actions, so an earlier request is
    // cancelled before the new one goes out.
    _page_requester.Cancel(0);
    const int sent = _page_requester.Send(tree, nullptr);
    // Gives up this side's reference whether or not the send worked, so it stands before the
    // return.
    tree->Release();
    return sent;
}

int CWebSocketChannel::DownloadIncAction(const wid_t& sid, const uint64_t&, const int64_t& start)
{
    if (Refused())
        return 0;
    IXData* tree = VectorGetTree(sid, start);
    if (!tree)
        return 0;
    // The same rule as for pages, for the replies that share _vector_actions. The requesters are
    // separate, so a page fetch and an action fetch can be under way together.
    _vector_requester.Cancel(0);
    const int sent = _vector_requester.Send(tree, nullptr);
    tree->Release();
    return sent;
}

int CWebSocketChannel::UploadOperation(const wid_t& sid, const int64_t& ts, const wchar_t* type,
                                       const std::string& content)
{
    IXData* tree = OperationTree(sid, ts, type, content);
    if (!tree) {
        Util::Log::Error(kTag, L"CreateIXData fail");
        return 0;
    }
    // No Cancel here, unlike the downloads: each upload carries content of its own, and a new one
    // must not drop one still waiting.
    const int sent = _operation_requester.Send(tree, nullptr);
    tree->Release();
    return sent;
}

int CWebSocketChannel::UploadNonSwitchPage(const wid_t& sid, const int64_t& ts, const IntermediateActionList& actions)
{
    if (Refused())
        return 0;
    // An empty batch sends nothing and answers 0, the same value as a refusal or a failed write,
    // so the caller cannot tell them apart by the result.
    if (actions.empty())
        return 0;
    JsonWriterBuffer buffer;
    IntermediateJsonWriter writer(buffer);
    if (!Action2Json(actions, writer))
        return 0;
    return UploadOperation(sid, ts, L"vector", buffer.GetString());
}

int CWebSocketChannel::UploadSnap(const wid_t& sid, const int64_t& ts, const IntermediateObjectList& objects)
{
    if (Refused())
        return 0;
    // An empty snapshot is not uploaded; it answers 0 like the other early exits.
    if (objects.empty())
        return 0;
    JsonWriterBuffer buffer;
    IntermediateJsonWriter writer(buffer);
    if (!Object2Json(objects, writer)) {
        Util::Log::Error(kTag, L"Object2Json fail");
        return 0;
    }
    return UploadOperation(sid, ts, L"snapshot", buffer.GetString());
}

// Unlike the IM text, the members sit directly in the top object with no "data" around them, and
// "resource" is a number. User 42 at ts 1700000000000 gives the ID "42_1700000000000". A null or
// empty url leaves that key out.
std::string CWebSocketChannel::SwitchPageJson(const wid_t& sid, const uint64_t& tpl, const uint32_t& page_count,
                                              const wchar_t* url, const uint32_t& image_mode, const int64_t& ts)
{
    JsonWriterBuffer buffer;
    IntermediateJsonWriter writer(buffer);
    const std::string id = std::to_string(Util::Path::GetCurrentUID()) + "_" + std::to_string(ts);
    writer.StartObject();
    writer.Key("ID");
    writer.String(id.c_str());
    writer.Key("resource");
    writer.Uint64(tpl);
    writer.Key("WBID");
    writer.Uint64(sid.board);
    writer.Key("curPage");
    writer.Uint(sid.page);
    writer.Key("totalPage");
    writer.Uint(page_count);
    writer.Key("w");
    writer.Double(static_cast<double>(GetAxisWidth()));
    writer.Key("h");
    writer.Double(static_cast<double>(GetAxisHeight()));
    writer.Key("imageMode");
    writer.Bool(image_mode != 0);
    writer.Key("ts");
    writer.Int64(ts);
    writer.Key("senderNick");
    const std::string nick = Util::Path::GetCurrentUserNameUtf8();
    writer.String(nick.c_str());
    writer.Key("type");
    writer.String("switchPage");
    if (url && *url) {
        writer.Key("url");
        writer.String(Utf8(url).c_str());
    }
    writer.EndObject();
    return buffer.GetString();
}

int CWebSocketChannel::UploadSwitchPage(const wid_t& sid, const uint64_t& tpl, const uint32_t& page_count,
                                        const wchar_t* url, const float&, const float&, const uint32_t& image_mode,
                                        const int64_t& ts)
{
    if (Refused())
        return 0;
    // The tree's Type is all lower case, while the "type" inside the JSON is "switchPage". The two
    // spellings are separate values and should not be made alike.
    const int sent = UploadOperation(sid, ts, L"switchpage", SwitchPageJson(sid, tpl, page_count, url, image_mode, ts));
    // The sizes logged are the axis sizes that went into the JSON, not the clip arguments, which
    // are unused.
    Util::Log::Info(kTag,
                    L"bOk=%d, sketchpad_id: %s, tmp_id: %llu, page_count: %u, url: %s, ts: %lld, clip_width=%f, "
                    L"clip_height=%f",
                    sent, SidText(sid).c_str(), static_cast<unsigned long long>(tpl), page_count, url ? url : L"",
                    static_cast<long long>(ts), static_cast<double>(GetAxisWidth()),
                    static_cast<double>(GetAxisHeight()));
    return sent;
}

// Hands over _page_actions as it stands at the moment of the call, so the list must be cleared or
// filled before this runs.
void CWebSocketChannel::ReportPage(long hr, uint32_t page_count, uint64_t tpl, const std::wstring& url,
                                   const wid_t& sid, float clip_width, float clip_height, int32_t image_mode,
                                   uint64_t snap_ts, const IntermediateObjectList& objects)
{
    if (_sink)
        _sink->OnWebSocketDownloadSnapshotSucceed(hr, page_count, tpl, url.c_str(), sid, clip_width, clip_height,
                                                  image_mode, snap_ts, objects, _page_actions, 0);
}

// Works in stages: the result code, who made the switch, an empty description, the page's fields,
// the cached actions, and last the files or the snapshot. Each early exit reports to the sink
// before returning; with files to fetch, the report is left to CollectFiles.
void CWebSocketChannel::OnRBPageGet_RecvReply(IXData* reply, IXData* request)
{
    wid_t sid = RequestSid(request, true);
    // A reply without a Result reads as -1 and so counts as failed.
    if (Util::XData::GetINT64(reply, L"Result", -1, 1, nullptr) != 0) {
        if (_sink)
            _sink->OnWebSocketDownloadSnapshotFail(WB_E_WS_REQUEST_FAILED, sid, 0);
        return;
    }
    // The two modes use different names for the page description and the cached actions. The file
    // list is read only in IM-channel mode and the snapshot only outside it, so a reply never
    // brings both.
    const bool im = Util::Path::GetIsKoIMChannel() != 0;
    const std::string desc = Trim(Utf8(ReadText(reply, im ? L"cur_page_info" : L"CurPage")));
    const std::string files = im ? Utf8(ReadText(reply, L"vector_cdn_list")) : std::string();
    const std::string snapshot = im ? std::string() : Trim(Utf8(ReadText(reply, L"SnapShot")));
    const std::string actions = Trim(Utf8(ReadText(reply, im ? L"vector_cache_list" : L"VecList")));
    const uint64_t snap_ts = Util::XData::GetUINT64(reply, L"TimeStamp", 0, 1, nullptr);
    uint32_t desc_stamp = 0;
    bool desc_read = false;
    if (!desc.empty()) {
        JsonDocument look;
        desc_read = ParseText(look, desc, kBoardTextMaxBytes) && look.IsObject();
        desc_stamp = desc_read ? StampIn(look) : 0;
    }
    // The store names who switched to a page, and took the switch only from
    // who could make it then; a description naming nobody is nobody's.
    if (desc_read && (desc_stamp == 0 || (_page_sender_check && !_page_sender_check(desc_stamp)))) {
        Util::Log::Warn(kTag, L"page %s switched by %u, not taken: no page", SidText(sid).c_str(), desc_stamp);
        // The list still holds the previous reply's actions, which ReportPage would otherwise hand
        // over together with "no page".
        ClearStamps(_page_actions);
        ReportPage(kNoPage, 0, 0, std::wstring(), sid, 0, 0, 0, snap_ts, IntermediateObjectList());
        return;
    }
    // An empty description is not a failure: the sink gets kNoPage through the success call, with
    // zero values and no actions.
    if (desc.empty()) {
        ClearStamps(_page_actions);
        ReportPage(kNoPage, 0, 0, std::wstring(), sid, 0, 0, 0, snap_ts, IntermediateObjectList());
        return;
    }
    long hr = 0;
    uint32_t page_count = 0;
    uint64_t tpl = 0;
    float clip_width = 0;
    float clip_height = 0;
    int32_t image_mode = 0;
    std::wstring url;
    JsonDocument page;
    // An unreadable description does not end the handling. The page's fields stay at zero, the
    // actions are still read, and the error travels in hr with the report.
    if (!ParseText(page, desc, kBoardTextMaxBytes) || !page.IsObject())
        hr = WB_E_WS_REQUEST_FAILED;
    if (page.IsObject()) {
        // From here the description's own board and page replace those of the request, which the
        // earlier exits reported. The board may come as text or as a number.
        if (const auto* v = Member(page, "WBID")) {
            if (v->IsString())
                sid.board = static_cast<uint64_t>(std::strtoll(v->GetString(), nullptr, 10));
            else if (v->IsInt64())
                sid.board = static_cast<uint64_t>(v->GetInt64());
        }
        if (const auto* v = Member(page, "curPage"); v && v->IsInt64())
            sid.page = static_cast<uint32_t>(v->GetInt64());
        if (const auto* v = Member(page, "totalPage"); v && v->IsInt64())
            page_count = static_cast<uint32_t>(v->GetInt64());
        // Unsigned is tried first so that values above the signed 64-bit range survive. The
        // conversion from double comes last because a double holds whole numbers exactly only up
        // to 2^53.
        if (const auto* v = Member(page, "resource"); v && v->IsNumber())
            tpl = v->IsUint64() ? v->GetUint64() : v->IsInt64() ? static_cast<uint64_t>(v->GetInt64())
                                                                 : static_cast<uint64_t>(v->GetDouble());
        ReadPageLook(page, clip_width, clip_height, image_mode, url);
    }
    ClearStamps(_page_actions);
    // Empty text just means there are no cached actions. Text that fails to parse sets
    // kParseFailed, replacing an error the description may have left in hr.
    if (!actions.empty() && !AppendBatchArray(actions, _page_actions, _stamps))
        hr = kParseFailed;
    // The page's values are captured by copy because the files may finish long after this handler
    // has returned. The actions are not captured: ReportPage reads the member when it runs, so the
    // files' batches are included.
    auto report = [this, hr, page_count, tpl, url, sid, clip_width, clip_height, image_mode, snap_ts]() {
        ReportPage(hr, page_count, tpl, url, sid, clip_width, clip_height, image_mode, snap_ts,
                   IntermediateObjectList());
    };
    // True means the report has been made or will follow from the last file, so reporting again
    // here would give the sink the page twice. Without files the code goes on to the plain report.
    if (im && CollectFiles(_page_files, files, L"will get data from cdn list, current url=%s", _page_actions, report))
        return;
    IntermediateObjectList objects;
    if (!snapshot.empty()) {
        JsonDocument snap;
        if (!ParseText(snap, snapshot, kBoardTextMaxBytes) || !snap.IsArray()) {
            hr = WB_E_WS_REQUEST_FAILED;
        } else {
            // Record by record, so each object keeps its record's stamp; as
            // the reader does, a record that fails fails the snapshot.
            for (const auto& record : snap.GetArray()) {
                JsonDocument one;
                one.SetArray();
                // The record is copied with the new document's allocator, as rapidjson requires of
                // a value placed in it. The array of one gives Json2Object the same shape as the
                // whole snapshot.
                one.PushBack(IntermediateJsonValue(record, one.GetAllocator()), one.GetAllocator());
                const size_t before = objects.size();
                if (!Json2Object(one, objects)) {
                    hr = WB_E_WS_REQUEST_FAILED;
                    // Objects read before the failing record stay in the list and are reported
                    // along with the error. If the second of three records fails, the third is not
                    // tried.
                    break;
                }
                // Only a record that added an object gets a stamp; otherwise back() would be an
                // earlier record's object, or the list would be empty.
                if (objects.size() > before)
                    _stamps[objects.back().get()] = StampIn(record);
            }
        }
    }
    ReportPage(hr, page_count, tpl, url, sid, clip_width, clip_height, image_mode, snap_ts, objects);
    // Object stamps last only for the sink call above, so a sink that needs StampOf for an object
    // must ask during it. Afterwards the list goes away and the addresses may be used again.
    for (const auto& object : objects)
        _stamps.erase(object.get());
}

// The keys are bare addresses, so they are erased while the list still holds its records. After a
// plain clear(), a new record at a reused address could pick up an old stamp.
void CWebSocketChannel::ClearStamps(IntermediateActionList& list)
{
    for (const auto& a : list)
        _stamps.erase(a.get());
    list.clear();
}

// 0 means that no stamp is known. An action's stamp can be asked for until its list is cleared,
// which happens when a later reply of the same kind is taken in.
uint32_t CWebSocketChannel::StampOf(const IntermediateActionBase* action) const
{
    auto it = _stamps.find(action);
    return it == _stamps.end() ? 0 : it->second;
}

uint32_t CWebSocketChannel::StampOf(const IntermediateObjectBase* object) const
{
    auto it = _stamps.find(object);
    return it == _stamps.end() ? 0 : it->second;
}

void CWebSocketChannel::OnRBPageGet_Timeout(IXData* request)
{
    if (_sink)
        _sink->OnWebSocketDownloadSnapshotFail(WB_E_WS_TIMEOUT, RequestSid(request, true), 0);
}

void CWebSocketChannel::OnRBVectorGet_RecvReply(IXData* reply, IXData* request)
{
    const wid_t sid = RequestSid(request, false);
    if (Util::XData::GetINT64(reply, L"Result", -1, 1, nullptr) != 0) {
        if (_sink)
            _sink->OnWebSocketDownloadIncActionFail(WB_E_WS_REQUEST_FAILED, sid, 0);
        return;
    }
    const bool im = Util::Path::GetIsKoIMChannel() != 0;
    const std::wstring actions = ReadText(reply, im ? L"vector_cache_list" : L"VecList");
    const std::string files = im ? Trim(Utf8(ReadText(reply, L"vector_cdn_list"))) : std::string();
    const uint64_t ts = Util::XData::GetUINT64(reply, L"TimeStamp", 0, 1, nullptr);
    const std::wstring data = ReadText(reply, L"data");
    ClearStamps(_vector_actions);
    // Empty text and the null list both mean that there are no actions, and neither is handed to
    // the batch reader.
    if (!actions.empty() && !IsNullList(actions))
        AppendBatchArray(Utf8(actions), _vector_actions, _stamps);
    // ts and data are captured by value, since the reply may be gone by the time the last file
    // finishes. The action list is read from the member when the report runs.
    auto report = [this, sid, ts, data]() {
        if (_sink)
            _sink->OnWebSocketDownloadIncActionSucceed(sid, _vector_actions, 0, ts, data.c_str());
    };
    if (im && CollectFiles(_vector_files, files, L"OnHttpsReqResult OnRBVectorGet_RecvReply, url=%s", _vector_actions,
                           report))
        return;
    report();
}

void CWebSocketChannel::OnRBVectorGet_Timeout(IXData* request)
{
    if (_sink)
        _sink->OnWebSocketDownloadIncActionFail(WB_E_WS_TIMEOUT, RequestSid(request, false), 0);
}

// Every kind of operation is answered here and reported through the snapshot result call, with
// only the page to identify it. A missing Result reads as -1 and counts as failed.
void CWebSocketChannel::OnRBOperation_RecvReply(IXData* reply, IXData* request)
{
    const long hr = Util::XData::GetINT64(reply, L"Result", -1, 1, nullptr) == 0 ? 0 : WB_E_WS_REQUEST_FAILED;
    if (_sink)
        _sink->OnWebSocketUploadSnapshotResult(hr, RequestSid(request, false), 0);
}

void CWebSocketChannel::OnRBOperation_Timeout(IXData* request)
{
    if (_sink)
        _sink->OnWebSocketUploadSnapshotResult(WB_E_WS_TIMEOUT, RequestSid(request, false), 0);
}

// Returns true when it has taken over the reporting, false when there is no file to wait for and
// the caller must report. With three files of which one cannot start, done begins at 1, the two
// completions bring it to 3, and report runs once.
bool CWebSocketChannel::CollectFiles(ReplyFiles& files, const std::string& list, const wchar_t* title,
                                     IntermediateActionList& into, const std::function<void()>& report)
{
    if (list.empty())
        return false;
    // Each completion keeps the number of its own reply. When a later list raises the counter,
    // files of the earlier one neither add to the action list nor count towards done.
    const uint64_t generation = ++files.generation;
    files.done = 0;
    int total = 0;
    // Completions are run by a message posted to the channel's task. When this code runs on that
    // task too, none can come before total and done are set below.
    const int not_started =
        StartFileDownloads(list, title, &total, [this, &files, &into, generation, report](const std::wstring& response) {
            if (generation != files.generation)
                return; // a file of an earlier reply
            AppendFileBatches(response, into, _stamps);
            if (++files.done == files.total)
                report();
        });
    if (total == 0)
        return false;
    files.total = total;
    files.done += not_started;
    // Reached when no file could be started: no completion will come, so the report is made at
    // once.
    if (files.done == total)
        report();
    return true;
}

// Sets total to the number of elements, usable or not, and returns how many could not be started.
// For a list of one good address and the number 5, total is 2 and the result 1. A list that is
// unreadable, empty or not an array gives total 0, which CollectFiles takes as no files.
int CWebSocketChannel::StartFileDownloads(const std::string& list, const wchar_t* title, int* total,
                                          const std::function<void(const std::wstring&)>& got)
{
    *total = 0;
    JsonDocument doc;
    if (!ParseText(doc, list, kBoardTextMaxBytes) || !doc.IsArray() || doc.Empty())
        return 0;
    *total = static_cast<int>(doc.Size());
    int not_started = 0;
    for (const auto& element : doc.GetArray()) {
        if (!element.IsString() || !StartFileDownload(Wide(element.GetString()), title, got))
            ++not_started; // counted as a failed file, so the reply still completes
    }
    return not_started;
}

bool CWebSocketChannel::StartFileDownload(const std::wstring& original, const wchar_t* title, Completion completion)
{
    Util::HttpsRequest::ST_HttpsReqInfo info;
    info.URL = original;
    std::wstring cdn_host;
    {
        // The host is copied so that the lock is not held during the replacement and the request.
        std::lock_guard<std::mutex> lock(g_cdn_mutex);
        cdn_host = g_cdn_host;
    }
    std::wstring address;
    if (!cdn_host.empty() && inkwell::PrivateHttpAddress(address)) {
        // Puts the private address in place of every occurrence of the host name. The search goes
        // on behind the inserted text, so an address that itself contains the host name cannot
        // keep the loop going.
        for (size_t at = info.URL.find(cdn_host); at != std::wstring::npos;
             at = info.URL.find(cdn_host, at + address.size()))
            info.URL.replace(at, cdn_host.size(), address);
        // The URL no longer names the host, so the Host header carries it and the server can still
        // tell which site is wanted.
        info.headers["Host"] = Utf8(cdn_host);
    }
    info.body.clear();
    info.body_code = 7;
    info.method_code = 2;
    Util::Log::Info(kTag, title, info.URL.c_str());
    // Files come only from the configured service hosts or this machine.
    if (!httpscom::IsConfiguredOrLocal(Utf8(info.URL))) {
        Util::Log::Error(kTag, L"refused file address: %s", info.URL.c_str());
        return false;
    }
    unsigned int key = 0;
    if (!Util::HttpsRequest::Request(key, this, info))
        return false;
    _https_request_id = key;
    // The key is known only once Request has returned, so the completion is filed after it. A
    // result arriving on another thread meanwhile is only posted, and the lookup happens later on
    // the channel's task.
    _pending[key] = std::move(completion);
    return true;
}

// Copies the arguments, because the closure outlives this call, and leaves _pending alone, because
// that map has no lock and belongs to the channel's task. A null response becomes an empty one.
void CWebSocketChannel::OnHttpsReqResult(const unsigned int& key, const wchar_t*, const wchar_t* respText,
                                         const int& success)
{
    const unsigned int id = key;
    const std::wstring response = respText ? respText : L"";
    const int ok = success;
    _hop.Post(GetPrivCookie(), [this, id, ok, response] { RunCompletion(id, ok, response); });
}

void CWebSocketChannel::RunCompletion(unsigned int key, int success, const std::wstring& response)
{
    auto it = _pending.find(key);
    if (it == _pending.end())
        return;
    // The completion is moved out and its entry erased before it runs, so it may start new
    // downloads that change _pending. A second result for the same key finds nothing and is
    // ignored.
    Completion completion = std::move(it->second);
    _pending.erase(it);
    (void)success; // a failed file still counts as finished; its text adds nothing that parses
    completion(response);
}
