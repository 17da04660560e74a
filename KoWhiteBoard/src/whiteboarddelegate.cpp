/*
 * Keeps one room's boards, pages, holder and rights in step with the service. Requests go out
 * through SendKind, whose wrapper applies a successful reply to the members before OnMsgSend and
 * the caller's callback run, so both see the new state. Notifications enter through OnMsgCome,
 * which drops those of other rooms and picks a handler from a table. Both paths change the same
 * members without a lock, and they reset them together once a list reply, a stop or an unlock
 * leaves no board. An upload uses the same requests: it takes the board lock if needed, runs its
 * task, then asks for a board start.
 */
#include "whiteboarddelegate.h"

#include <wire/jsonread.h>

#include "conferencefill.h"
#include "startup.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/xdata/xdatavalue.h>
#include <Service/usercache.h>
#include <TIMTunnel/TIMTunnel.h>
#include <platform/text.h>

#include <json/json.h>

#include <cstdlib>
#include <memory>
#include <set>

namespace {

// Constructor and destructor both walk this list, so what is registered is also unregistered. A
// name without a row in OnMsgCome's table, such as room.board.status, still reports its sender as
// a member but changes no board state.
const wchar_t* const kNotifications[] = {
    L"room.board.started",        L"room.board.stoped", L"room.share.stop",
    L"room.board.preview.change", L"room.board.edit.change", L"room.board.lock",
    L"room.board.unlock",         L"room.board.resource.append", L"room.board.status",
};

using Util::XData::Value;

// A missing key gives the default passed here: an empty text, and 0 or false in the three readers
// below. Code that must tell a missing key from a zero cannot use them.
CString Text(IXData* tree, const wchar_t* key)
{
    return Value(tree).GetCString(key, CString(), 1, nullptr);
}
int64_t I64(IXData* tree, const wchar_t* key)
{
    return Value(tree).GetINT64(key, 0, 1, nullptr);
}
uint32_t U32(IXData* tree, const wchar_t* key)
{
    return Value(tree).GetUINT32(key, 0, 1, nullptr);
}
bool Bool(IXData* tree, const wchar_t* key)
{
    return Value(tree).GetBOOL(key, 0, 1, nullptr) != 0;
}

// A JSON member as the board list's texts read it.
std::wstring JsonText(const Json::Value& v)
{
    // Null, arrays and objects reach the default and give an empty text, which JsonInt reads as 0.
    switch (v.type()) {
    case Json::stringValue:
        return platform::Utf8ToWide(v.asString());
    case Json::intValue:
        return std::to_wstring(static_cast<int>(v.asInt64()));
    case Json::realValue:
        return platform::FormatW(L"%f", v.asDouble());
    case Json::uintValue:
        return std::to_wstring(v.asUInt64());
    case Json::booleanValue:
        return v.asBool() ? L"1" : L"0";
    default:
        return std::wstring();
    }
}

// Leading blanks and a sign allowed; reading stops at the first non-digit.
int64_t JsonInt(const Json::Value& v)
{
    // Going through text lets the service send a number in several forms: "7" and 7 both give 7,
    // 12.7 becomes "12.700000" and gives 12, true gives 1, and an absent member gives 0.
    return std::wcstoll(JsonText(v).c_str(), nullptr, 10);
}

// The bytes returned are UTF-8, not those of a local code page.
std::string Ansi(const CString& s)
{
    return platform::WideToUtf8(s.GetString());
}

// The array member, or an empty wrapper when absent or of another type.
Value ArrayOf(IXData* tree, const wchar_t* key)
{
    Value out;
    if (tree)
        Value(tree).GetArray(key, static_cast<IXDataArray**>(out));
    return out;
}
// The object at an index of an array, or an empty wrapper.
Value ObjectAt(const Value& array, uint32_t index)
{
    Value out;
    array.GetObjectW(index, static_cast<IXData**>(out));
    return out;
}

Value NewRequest(const wchar_t* cmd)
{
    Value request = Util::XData::ValueBase::CreateObject(0);
    // The sender reads this key back from the request to tell the callback which command ended.
    request.SetCString(L"CMDNO", cmd);
    return request;
}

} // namespace

std::shared_ptr<WhiteBoardPage> WhiteBoard::GetPage(int pageNo)
{
    // A page that exists is returned as it is. A new one copies the board's material id at this
    // moment, so a later change of the board's id does not reach it. The board's pageCount is left
    // to the caller.
    auto it = pages.find(pageNo);
    if (it != pages.end())
        return it->second;
    auto page = std::make_shared<WhiteBoardPage>();
    page->boardId = id;
    page->materialId = materialId;
    page->pageNo = pageNo;
    pages[pageNo] = page;
    return page;
}

CWhiteBoardDelegate::CWhiteBoardDelegate(const wchar_t* roomCode, IXData* loginResult)
    : m_roomCode(roomCode ? roomCode : L"")
{
    for (const wchar_t* cmd : kNotifications)
        Aux::S2CCenter::RegSink(cmd, this);
    MaterialUploadApi::AddMaterialUploadCallback(this);
    m_curPage = 1;
    if (loginResult) {
        // The strings made by Ansi are temporaries that live until this call returns, so the
        // pointers are good only during it.
        Util::VelmoraIMSession::SetGroupInfo(
            Ansi(Text(loginResult, L"user_id")).c_str(), Ansi(Text(loginResult, L"group_id")).c_str(),
            Ansi(Text(loginResult, L"business_tag")).c_str(), Ansi(Text(loginResult, L"group_token")).c_str(),
            Ansi(Text(loginResult, L"guid")).c_str());
    }
    // Entered with or without a login record; the destructor hands the ticket back to Leave.
    m_conferenceTicket = kowb::conference::Enter(m_roomCode, loginResult);
}

CWhiteBoardDelegate::~CWhiteBoardDelegate()
{
    kowb::conference::Leave(m_conferenceTicket);
    for (const wchar_t* cmd : kNotifications)
        Aux::S2CCenter::UnRegSink(cmd, this);
    MaterialUploadApi::RemoveMaterialUploadCallback(this);
    // Releasing a sender cancels its open requests without a report. Their callbacks hold a raw
    // pointer to this object, so they must not outlive it.
    for (auto& s : m_senders)
        s.reset();
    m_pendingUpload.reset();
    m_boards.clear();
}

void CWhiteBoardDelegate::SendKind(Kind kind, IXData* request, WsRequestCallback cb)
{
    // One sender per kind, made on first use and then kept. Several requests of one kind may be
    // open in it at the same time.
    if (!m_senders[kind])
        m_senders[kind] = std::make_shared<CWebsocketSender>();
    // The wrapper holds this object by raw pointer and checks the weak one before using it, since
    // the senders are released in the destructor. A shared pointer here would make a cycle, as the
    // sender owns the request that owns the wrapper.
    std::weak_ptr<CWebsocketSender> weak = m_senders[kind];
    m_senders[kind]->Send(request, [this, kind, weak, cb](int code, const CString& cmd, IXData* req, IXData* reply) {
        if (!weak.lock())
            return; // the delegate is gone
        // A refusal, a time-out or an error code leaves the state as it was. The first two also
        // come with a null reply, which the Apply functions are not meant to read.
        if (code == 0)
            ApplyReply(kind, req, reply);
        OnMsgSend(code, cmd, req, reply);
        if (cb)
            cb(code, cmd, req, reply);
    });
}

void CWhiteBoardDelegate::ApplyReply(Kind kind, IXData* request, IXData* reply)
{
    // kStop, kStatus and kStatusGet change nothing here. A stopped board leaves the list when the
    // room.board.stoped notification arrives, not on the reply to the stop request.
    switch (kind) {
    case kStart:
        ApplyStartReply(reply);
        break;
    case kList:
        ApplyListReply(reply);
        break;
    case kResource:
        ApplyResourceReply(reply);
        break;
    case kLock:
        m_locked = 1;
        // The holder is not read from the reply: a lock granted to this client makes its own user
        // the holder.
        m_holderId = Aux::UserCache::GetUserIDStr();
        break;
    case kUnlock:
        // The holder id stays while a board is left; ResetIfNoWhiteBoard empties it only when
        // there is none.
        m_locked = 0;
        ResetIfNoWhiteBoard();
        break;
    case kPreview:
        // The value is taken from the request, so what was asked for becomes the state once the
        // service agrees. The edit right below works the same way.
        m_openPreview = Bool(request, L"OpenPreview") ? 1 : 0;
        break;
    case kEdit:
        m_bOpenEdit = Bool(request, L"OpenEdit") ? 1 : 0;
        LogRights(L"KoWhiteBoard");
        break;
    case kShareStop:
        m_boards.clear();
        ClearRoomBoardState();
        break;
    default:
        break;
    }
}

void CWhiteBoardDelegate::SendRoomBoardStartRequest(const wchar_t* roomCode, WsRequestCallback cb)
{
    Value r = NewRequest(L"room.board.start");
    r.SetCString(L"RoomCode", roomCode ? roomCode : L"");
    SendKind(kStart, r, std::move(cb));
}

void CWhiteBoardDelegate::SendRoomBoardStopRequest(int64_t /*boardId*/, const wchar_t* roomCode, WsRequestCallback cb)
{
    Value r = NewRequest(L"room.board.stop");
    r.SetCString(L"RoomCode", roomCode ? roomCode : L"");
    SendKind(kStop, r, std::move(cb));
}

void CWhiteBoardDelegate::SendRoomBoardStatusRequest(const wchar_t* roomCode, WsRequestCallback cb)
{
    Value r = NewRequest(L"room.board.status");
    r.SetCString(L"RoomCode", roomCode ? roomCode : L"");
    SendKind(kStatus, r, std::move(cb));
}

void CWhiteBoardDelegate::SendRoomBoardWhiteboardListGetRequest(WsRequestCallback cb)
{
    SendKind(kList, NewRequest(L"room.board.whiteboard.list.get"), std::move(cb));
}

void CWhiteBoardDelegate::SendRoomBoardResourceGetRequest(int64_t boardId, WsRequestCallback cb)
{
    Value r = NewRequest(L"room.board.resource.get");
    r.SetINT64(L"WBID", boardId);
    SendKind(kResource, r, std::move(cb));
}

void CWhiteBoardDelegate::SendRoomBoardLockRequest(WsRequestCallback cb)
{
    SendKind(kLock, NewRequest(L"room.board.lock"), std::move(cb));
}

void CWhiteBoardDelegate::SendRoomBoardUnlockRequest(WsRequestCallback cb)
{
    SendKind(kUnlock, NewRequest(L"room.board.unlock"), std::move(cb));
}

void CWhiteBoardDelegate::SendRoomBoardPreviewChangeRequest(bool open, WsRequestCallback cb)
{
    Value r = NewRequest(L"room.board.preview.change");
    r.SetCString(L"RoomCode", m_roomCode);
    r.SetBOOL(L"OpenPreview", open ? 1 : 0);
    SendKind(kPreview, r, std::move(cb));
}

void CWhiteBoardDelegate::SendRoomBoardEditChangeRequest(bool open, WsRequestCallback cb)
{
    Value r = NewRequest(L"room.board.edit.change");
    r.SetCString(L"RoomCode", m_roomCode);
    r.SetBOOL(L"OpenEdit", open ? 1 : 0);
    SendKind(kEdit, r, std::move(cb));
}

void CWhiteBoardDelegate::SendRoomShareStopRequest(WsRequestCallback cb)
{
    SendKind(kShareStop, NewRequest(L"room.share.stop"), std::move(cb));
}

void CWhiteBoardDelegate::SendRoomStatusGetRequest(WsRequestCallback cb)
{
    Value r = NewRequest(L"room.status.get");
    r.SetCString(L"RoomCode", m_roomCode);
    SendKind(kStatusGet, r, std::move(cb));
}

void CWhiteBoardDelegate::ApplyStartReply(IXData* reply)
{
    // Must be set before AddWhiteList, which compares each entry with it to find the current page.
    m_curBoardId = I64(reply, L"WBID");
    if (Util::Path::GetIsKoIMChannel())
        AddWhiteList(Text(reply, L"board_list"));
    // AddWhiteList rebuilds the whole list, so the started board is looked up after it and added
    // only if it is not there.
    GetOrAddWhiteBoard(m_curBoardId);
    // Lock, rights and holder are set up for the first board only. Outside the IM channel,
    // starting board 7 in an empty room leaves one board and goes on; with board 5 already open
    // there are two, and the running session's values stay.
    if (m_boards.size() != 1)
        return;
    m_locked = 0;
    m_boardStarted = 1;
    ReadRights(L"KoWhiteBoard");
    if (IsInitiator())
        m_holderId = Aux::UserCache::GetUserIDStr();
}

void CWhiteBoardDelegate::ApplyListReply(IXData* reply)
{
    // The ids gathered here decide which boards survive. A successful reply without the array
    // leaves the set empty, so every board goes and the room state is reset.
    std::set<int64_t> listed;
    Util::XData::Value list = ArrayOf(reply, L"WhiteBoards");
    const uint32_t n = list.IsNull() ? 0 : list.GetMemberCount();
    for (uint32_t i = 0; i < n; ++i) {
        Util::XData::Value item = ObjectAt(list, i);
        if (item.IsNull())
            continue;
        const int64_t id = item.GetINT64(L"id", 0, 1, nullptr);
        auto board = GetOrAddWhiteBoard(id);
        // Set before the resource request below, so that the pages its reply creates copy the
        // right material id.
        board->materialId = item.GetINT64(L"material_id", 0, 1, nullptr);
        board->title = item.GetCString(L"title", CString(), 1, nullptr);
        // One request per board. Each reply finds its board again by id, because the board may
        // have been dropped in the meantime.
        SendRoomBoardResourceGetRequest(id, nullptr);
        listed.insert(id);
    }
    // Filtering into a second list keeps the order of the boards and the same objects, so pages
    // already known are not lost.
    std::vector<std::shared_ptr<WhiteBoard>> kept;
    for (auto& b : m_boards)
        if (listed.count(b->id))
            kept.push_back(b);
    m_boards.swap(kept);
    ResetIfNoWhiteBoard();
}

void CWhiteBoardDelegate::ApplyResourceReply(IXData* reply)
{
    auto board = FindWhiteBoard(I64(reply, L"WBID"));
    if (!board)
        return;
    const int64_t materialId = I64(reply, L"MaterID");
    const CString name = Text(reply, L"MaterName");
    // A title from the board list wins; the material's name only fills an empty one.
    if (!name.IsEmpty() && board->title.IsEmpty())
        board->title = name;
    // A board without material is blank: it gets pages 1 to 10 with no file, and its flag takes
    // the value that a finished append also sets. Any Element array in the reply is not read.
    if (materialId == 0) {
        for (int p = 1; p <= 10; ++p)
            board->GetPage(p);
        board->pageCount = 10;
        board->convertFlag = 3;
        return;
    }
    Util::XData::Value elements = ArrayOf(reply, L"Element");
    if (elements.IsNull())
        return;
    const uint32_t n = elements.GetMemberCount();
    for (uint32_t j = 0; j < n; ++j) {
        Util::XData::Value e = ObjectAt(elements, j);
        if (e.IsNull())
            continue;
        // Pages count from 1, so element 0 is page 1. An unreadable element still uses up its
        // number: with three elements and the second one empty, pages 1 and 3 are filled and
        // pageCount is 3. The count never shrinks here.
        if (board->pageCount < static_cast<int32_t>(j + 1))
            board->pageCount = static_cast<int32_t>(j + 1);
        auto page = board->GetPage(static_cast<int>(j + 1));
        page->fileUrl = e.GetCString(L"FileURL", CString(), 1, nullptr);
        page->width = e.GetUINT32(L"FileWidth", 0, 1, nullptr);
        page->height = e.GetUINT32(L"FileHeight", 0, 1, nullptr);
    }
    // Reached only when the reply has an Element array; without one the board keeps its earlier
    // flag.
    board->convertFlag = U32(reply, L"ConvertFlag");
}

void CWhiteBoardDelegate::OnRoomBoardResourceAppendMsgCome(IXData* n)
{
    auto board = FindWhiteBoard(I64(n, L"WBID"));
    if (!board)
        return;
    const uint32_t start = U32(n, L"StartPage");
    // Done before the elements are looked at, so a last notice without any pages still marks the
    // board as finished.
    if (U32(n, L"IsFinish") != 0)
        board->convertFlag = 3;
    Util::XData::Value elements = ArrayOf(n, L"Element");
    if (elements.IsNull())
        return;
    const uint32_t count = elements.GetMemberCount();
    for (uint32_t i = 0; i < count; ++i) {
        Util::XData::Value e = ObjectAt(elements, i);
        if (e.IsNull())
            continue;
        // StartPage is the number of the first element's page: with StartPage 11 and two elements,
        // pages 11 and 12 are filled and pageCount rises to 12. A page sent again is overwritten
        // in place.
        const int pageNo = static_cast<int>(i + start);
        if (board->pageCount < pageNo)
            board->pageCount = pageNo;
        auto page = board->GetPage(pageNo);
        page->fileId = e.GetINT64(L"FileID", 0, 1, nullptr);
        page->fileUrl = e.GetCString(L"FileURL", CString(), 1, nullptr);
        page->width = e.GetUINT32(L"FileWidth", 0, 1, nullptr);
        page->height = e.GetUINT32(L"FileHeight", 0, 1, nullptr);
    }
}

void CWhiteBoardDelegate::OnMsgCome(IXData* n)
{
    using Handler = void (CWhiteBoardDelegate::*)(IXData*);
    // A new notification needs a row here and its name in kNotifications; without the name this
    // object is not registered for it.
    static const struct {
        const wchar_t* cmd;
        Handler handler;
    } kHandlers[] = {
        {L"room.board.started", &CWhiteBoardDelegate::OnRoomBoardStartedMsgCome},
        {L"room.board.stoped", &CWhiteBoardDelegate::OnRoomBoardStoppedMsgCome},
        {L"room.share.stop", &CWhiteBoardDelegate::OnRoomShareStopMsgCome},
        {L"room.board.preview.change", &CWhiteBoardDelegate::OnRoomBoardPreviewChangeMsgCome},
        {L"room.board.edit.change", &CWhiteBoardDelegate::OnRoomBoardEditChangeMsgCome},
        {L"room.board.lock", &CWhiteBoardDelegate::OnRoomBoardLockMsgCome},
        {L"room.board.unlock", &CWhiteBoardDelegate::OnRoomBoardUnlockMsgCome},
        {L"room.board.resource.append", &CWhiteBoardDelegate::OnRoomBoardResourceAppendMsgCome},
    };
    const CString cmd = Text(n, L"CMDNO");
    // Every notification names its room; another room's news is not ours.
    if (Text(n, L"RoomCode") != m_roomCode)
        return;
    // The board service stamps who sent it: a member of the room.
    kowb::conference::SeeMember(Text(n, L"SenderID"));
    for (const auto& h : kHandlers)
        if (cmd == h.cmd) {
            (this->*h.handler)(n);
            return;
        }
}

void CWhiteBoardDelegate::OnRoomBoardStartedMsgCome(IXData* n)
{
    m_holderId = Text(n, L"UserID");
    // As in the start reply, the id must be known before the list is read, or the current page
    // would not be picked up.
    m_curBoardId = I64(n, L"WBID");
    m_boardStarted = 1;
    // Outside this channel the notice does not touch m_boards, so the current id may name a board
    // that is not listed yet.
    if (Util::Path::GetIsKoIMChannel()) {
        AddWhiteList(Text(n, L"board_list"));
        // Called after the list, current board and current page are set, so an override can read
        // them all.
        OnWhiteListAdded();
        Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::AddWhiteList");
    }
}

void CWhiteBoardDelegate::OnRoomBoardStoppedMsgCome(IXData* n)
{
    const int64_t id = I64(n, L"WBID");
    for (auto it = m_boards.begin(); it != m_boards.end(); ++it)
        if ((*it)->id == id) {
            // Erasing invalidates the iterator, so the loop must end here. m_curBoardId may still
            // name the erased board; GetActiveWhiteBoard then falls back to the first one left.
            m_boards.erase(it);
            break;
        }
    if (m_boards.empty())
        ClearRoomBoardState();
}

void CWhiteBoardDelegate::OnRoomShareStopMsgCome(IXData*)
{
    m_boards.clear();
    ClearRoomBoardState();
}

void CWhiteBoardDelegate::OnRoomBoardPreviewChangeMsgCome(IXData* n)
{
    m_openPreview = Bool(n, L"OpenPreview") ? 1 : 0;
}

void CWhiteBoardDelegate::OnRoomBoardEditChangeMsgCome(IXData* n)
{
    m_bOpenEdit = Bool(n, L"OpenEdit") ? 1 : 0;
    LogRights(L"CWhiteBoardDelegate::OnRoomBoardEditChangeMsgCome");
}

void CWhiteBoardDelegate::OnRoomBoardLockMsgCome(IXData* n)
{
    m_locked = 1;
    m_holderId = Text(n, L"UserId");
}

void CWhiteBoardDelegate::OnRoomBoardUnlockMsgCome(IXData*)
{
    m_locked = 0;
    ResetIfNoWhiteBoard();
}

void CWhiteBoardDelegate::ClearRoomBoardState()
{
    // Each caller has emptied m_boards or found it empty. The exit and comment rights are not part
    // of this reset and keep their values.
    m_locked = 0;
    m_boardStarted = 0;
    m_openPreview = 0;
    m_bOpenEdit = 0;
    m_holderId.Empty();
    m_curBoardId = 0;
    m_curPage = 0;
}

void CWhiteBoardDelegate::ResetIfNoWhiteBoard()
{
    if (m_boards.empty())
        ClearRoomBoardState();
}

std::shared_ptr<WhiteBoard> CWhiteBoardDelegate::GetActiveWhiteBoard()
{
    // The current id may name no listed board, for example after a stop. The first board then
    // stands in without m_curBoardId being changed, and the result is null only when there are no
    // boards.
    if (auto b = FindWhiteBoard(m_curBoardId))
        return b;
    return m_boards.empty() ? nullptr : m_boards.front();
}

std::shared_ptr<WhiteBoard> CWhiteBoardDelegate::FindWhiteBoard(int64_t id)
{
    for (auto& b : m_boards)
        if (b->id == id)
            return b;
    return nullptr;
}

std::shared_ptr<WhiteBoard> CWhiteBoardDelegate::GetOrAddWhiteBoard(int64_t id)
{
    if (auto b = FindWhiteBoard(id))
        return b;
    // A board made here has nothing but its id: no pages, and a pageCount of 0 until a reply or an
    // append fills it.
    auto b = std::make_shared<WhiteBoard>();
    b->id = id;
    m_boards.push_back(b);
    return b;
}

bool CWhiteBoardDelegate::IsBoardHolder() const
{
    // Compares ids only; m_locked is not consulted.
    return Aux::UserCache::GetUserIDStr() == m_holderId;
}

bool CWhiteBoardDelegate::IsInitiator() const
{
    return Startup::Instance().GetStartData().GetINT32(L"IsInitiator", 0, 1, nullptr) == 1;
}

void CWhiteBoardDelegate::LogRights(const wchar_t* module)
{
    Util::Log::Info(module, L"m_bOpenEdit=%d, m_bCanExit=%d, m_bCanComment=%d", m_bOpenEdit, m_bCanExit,
                    m_bCanComment);
}

void CWhiteBoardDelegate::ReadRights(const wchar_t* module)
{
    Util::XData::Value data = Startup::Instance().GetStartData();
    // A right is on only when its value is exactly 1; absent or 2 gives 0. This overwrites an edit
    // right set earlier by a notification or by setOpenEdit.
    m_bOpenEdit = data.GetINT32(L"IsSharable", 0, 1, nullptr) == 1 ? 1 : 0;
    m_bCanExit = data.GetINT32(L"IsExitable", 0, 1, nullptr) == 1 ? 1 : 0;
    m_bCanComment = data.GetINT32(L"IsCommentable", 0, 1, nullptr) == 1 ? 1 : 0;
    LogRights(module);
}

void CWhiteBoardDelegate::setOpenEdit(bool open)
{
    // Changes the local value only; telling the room takes SendRoomBoardEditChangeRequest.
    m_bOpenEdit = open ? 1 : 0;
    LogRights(L"CWhiteBoardDelegate::setOpenEdit");
}

void CWhiteBoardDelegate::DoReceiverRoomStartAction()
{
    ReadRights(L"CWhiteBoardDelegate::DoReceiverRoomStartAction");
}

void CWhiteBoardDelegate::AddWhiteList(const CString& boardListJson)
{
    Util::Log::Info(L"KoWhiteBoard", L"AddWhiteList: %s", boardListJson.GetString());
    // The list is replaced, not merged: titles, material ids and pages known so far are dropped.
    // Text that does not parse or is not an array ends in the fallback below.
    m_boards.clear();
    Json::Value root;
    const std::string text = platform::WideToUtf8(boardListJson.GetString());
    if (localcloud::jsonread::Parse(text, root) && root.isArray()) {
        for (const Json::Value& e : root) {
            if (!e.isObject())
                continue; // members of anything else would read as 0
            // With current board 7, the entry {"wb_id":"7","cur_page_no":3} makes board 7 with
            // pages 1 to 10, open on page 3, and sets m_curPage to 3.
            const int64_t id = JsonInt(e["wb_id"]);
            const int64_t page = JsonInt(e["cur_page_no"]);
            auto board = std::make_shared<WhiteBoard>();
            board->id = id;
            board->curPage = static_cast<int32_t>(page);
            board->pageCount = 10;
            board->convertFlag = 3;
            for (int p = 1; p <= 10; ++p)
                board->GetPage(p);
            // If no entry matches the current board, m_curPage keeps its earlier value.
            if (id == m_curBoardId)
                m_curPage = static_cast<int32_t>(page);
            m_boards.push_back(board);
        }
    }
    // At least one board exists after this call: an empty or unreadable list gives board 0, which
    // has no pages.
    if (m_boards.empty())
        GetOrAddWhiteBoard(0);
}

void CWhiteBoardDelegate::SwitchToWhiteBoardPage(int64_t id, int page)
{
    auto board = FindWhiteBoard(id);
    // An unknown id changes nothing, so the current board and page stay a valid pair.
    if (!board) {
        Util::Log::Info(L"KoWhiteBoard", L"SwitchToWhiteBoardPage: whiteboard %lld not exists",
                        static_cast<long long>(id));
        return;
    }
    m_curBoardId = id;
    board->curPage = page;
    m_curPage = page;
}

void CWhiteBoardDelegate::SetCurrentPage(const wid_t& pageId)
{
    // Here the given page becomes current even when its board is not listed; only the board's own
    // page number then stays unset.
    m_curBoardId = static_cast<int64_t>(pageId.board);
    m_curPage = static_cast<int32_t>(pageId.page);
    if (auto board = FindWhiteBoard(m_curBoardId))
        board->curPage = m_curPage;
}

void CWhiteBoardDelegate::FinishUpload(std::shared_ptr<MaterialUploadApi::IMaterialUploadTask> task)
{
    SendRoomBoardStartRequest(m_roomCode.GetString(), nullptr);
    // Released before the result is reported: an override may start a new upload, which must not
    // be wiped, and later events of this task no longer match. The task parameter keeps the object
    // alive meanwhile.
    m_pendingUpload.reset();
    OnMaterialUploadResult(0, task);
}

void CWhiteBoardDelegate::UploadMaterial(std::shared_ptr<MaterialUploadApi::IMaterialUploadTask> task)
{
    // Takes the place of an earlier upload, whose events are ignored from now on.
    m_pendingUpload = task;
    // The holder needs no lock request, so the task starts at once and its begin is reported only
    // if it did start.
    if (IsBoardHolder()) {
        if (task && task->Start())
            OnMaterialUploadBegin(task);
        else
            OnMaterialUploadResult(kowb::WS_ERR_NOT_SENT, task);
        return;
    }
    // Otherwise the begin is reported before the lock is asked for, so an override can show the
    // wait; a refused lock then follows as a result.
    OnMaterialUploadBegin(task);
    SendRoomBoardLockRequest([this](int code, const CString&, IXData*, IXData*) {
        // The upload may have been dropped while the lock request was open.
        if (!m_pendingUpload)
            return;
        if (code != 0) {
            OnMaterialUploadResult(code, m_pendingUpload);
            return;
        }
        if (!m_pendingUpload->Start()) {
            // A copy keeps the task for the report, because the member is cleared first so that an
            // override can begin another upload.
            auto failed = m_pendingUpload;
            m_pendingUpload.reset();
            OnMaterialUploadResult(kowb::WS_ERR_NOT_SENT, failed);
        }
    });
}

void CWhiteBoardDelegate::OnMaterialUploadProgressChanged(std::shared_ptr<MaterialUploadApi::IMaterialUploadTask> task)
{
    // Only the current upload counts. FinishUpload clears m_pendingUpload, so whichever of the two
    // events completes it first, the other is ignored.
    if (!task || task != m_pendingUpload)
        return;
    // A material id and three pages are enough to finish, without waiting for state 5. With two
    // pages this only reports progress.
    if (task->GetMaterialId() != 0 && task->GetMaterialPageCount() >= 3)
        FinishUpload(task);
    else
        OnMaterialUploadProgress(task);
}

void CWhiteBoardDelegate::OnMaterialUploadTaskStateChanged(std::shared_ptr<MaterialUploadApi::IMaterialUploadTask> task)
{
    if (!task || task != m_pendingUpload)
        return;
    // Completes a material that never reaches three pages. State 6 reports a failure, and other
    // states are passed over.
    if (task->GetMaterialId() != 0 && task->GetTaskState() == 5) {
        FinishUpload(task);
    } else if (task->GetTaskState() == 6) {
        m_pendingUpload.reset();
        OnMaterialUploadResult(kowb::WS_ERR_NOT_SENT, task);
    }
}
