/*
 * Holds the room's boards as shared objects, each with a map of its pages, beside plain members
 * for the current board, the lock, the holder and the rights. The Send functions and the
 * notification handlers are the two ways in which the service changes them; the local setters
 * change them without telling the room. A deriving class follows the changes through empty virtual
 * functions, called after the state has been updated.
 */
#pragma once

// The room's shared board state (boards, pages, who holds the board, edit
// and preview rights) and the room and board requests and notifications
// that keep it in step with the service. The session controller derives
// from it and refreshes its windows from the virtual operations.

#include "websocketsender.h"

#include <Common/xdata/ixdata.h>
#include <Inkwell/meetinghub.h>
#include <Service/materialuploadapi.h>
#include <ZedUdidudOre/zedudidudore.h>
#include <platform/cstring.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Made by WhiteBoard::GetPage; the file fields stay empty or 0 on a blank page.
struct WhiteBoardPage {
    int64_t boardId = 0;
    int64_t materialId = 0;
    int32_t pageNo = 0;
    // Filled by append notifications only; a page known from a resource reply keeps 0.
    int64_t fileId = 0;
    CString fileUrl;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct WhiteBoard {
    int64_t id = 0;
    int64_t materialId = 0;
    CString title;
    // 3 for a blank board and after a finished append, otherwise the value from the resource
    // reply.
    uint32_t convertFlag = 0;
    int32_t curPage = 0;
    // The highest page number met, not the size of pages, which can have gaps where an element was
    // unreadable.
    int32_t pageCount = 0;
    std::map<int, std::shared_ptr<WhiteBoardPage>> pages;

    std::shared_ptr<WhiteBoardPage> GetPage(int pageNo);
};

class CWhiteBoardDelegate : public Aux::S2CCenter::CS2CenterSink, public MaterialUploadApi::IMaterialUploadCallback {
public:
    // Both arguments may be null: the room code is then empty and no group information is set.
    CWhiteBoardDelegate(const wchar_t* roomCode, IXData* loginResult);
    ~CWhiteBoardDelegate() override;

    // The state is updated from here, so an override has to call this one to keep it current.
    void OnMsgCome(IXData* notification) override;
    virtual void OnMaterialUploadBegin(std::shared_ptr<MaterialUploadApi::IMaterialUploadTask>) {}
    virtual void OnMaterialUploadProgress(std::shared_ptr<MaterialUploadApi::IMaterialUploadTask>) {}
    // The code is 0 on success, WS_ERR_NOT_SENT when the task did not start or failed, or the code
    // of the failed lock request.
    virtual void OnMaterialUploadResult(int, std::shared_ptr<MaterialUploadApi::IMaterialUploadTask>) {}
    // Called for failed requests too, and before the callback given with the request.
    virtual void OnMsgSend(int /*code*/, const CString& /*cmd*/, IXData* /*request*/, IXData* /*reply*/) {}
    virtual void OnWhiteListAdded() {}

    void OnMaterialUploadTaskStateChanged(std::shared_ptr<MaterialUploadApi::IMaterialUploadTask> task) override;
    void OnMaterialUploadProgressChanged(std::shared_ptr<MaterialUploadApi::IMaterialUploadTask> task) override;

    void SendRoomBoardStartRequest(const wchar_t* roomCode, WsRequestCallback cb);
    void SendRoomBoardStopRequest(int64_t boardId, const wchar_t* roomCode, WsRequestCallback cb);
    void SendRoomBoardStatusRequest(const wchar_t* roomCode, WsRequestCallback cb);
    void SendRoomBoardWhiteboardListGetRequest(WsRequestCallback cb);
    void SendRoomBoardResourceGetRequest(int64_t boardId, WsRequestCallback cb);
    void SendRoomBoardLockRequest(WsRequestCallback cb);
    void SendRoomBoardUnlockRequest(WsRequestCallback cb);
    void SendRoomBoardPreviewChangeRequest(bool open, WsRequestCallback cb);
    void SendRoomBoardEditChangeRequest(bool open, WsRequestCallback cb);
    void SendRoomShareStopRequest(WsRequestCallback cb);
    // Asks the room's status ("room.status.get"), so that a session that
    // lost its socket learns again whether a board runs.
    void SendRoomStatusGetRequest(WsRequestCallback cb);

    CString GetRoomCode() const { return m_roomCode; }
    int64_t GetCurWhiteBoardId() const { return m_curBoardId; }
    // Sets the id alone: it does not check that the board exists, and m_curPage still belongs to
    // the previous one.
    void SetCurWhiteBoardId(int64_t id) { m_curBoardId = id; }
    bool IsBoardStarted() const { return m_boardStarted != 0; }
    bool IsLocked() const { return m_locked != 0; }
    bool getOpenPreview() const { return m_openPreview != 0; }
    int32_t GetCurPage() const { return m_curPage; }
    // The reference follows m_boards, which replies and notifications clear or swap, so iterators
    // must not be kept across them.
    const std::vector<std::shared_ptr<WhiteBoard>>& Boards() const { return m_boards; }
    std::shared_ptr<WhiteBoard> GetActiveWhiteBoard();
    std::shared_ptr<WhiteBoard> FindWhiteBoard(int64_t id);
    std::shared_ptr<WhiteBoard> GetOrAddWhiteBoard(int64_t id);
    CString GetBoardHolderId() const { return m_holderId; }
    bool IsBoardHolder() const;
    bool IsInitiator() const;
    bool getOpenEdit() const { return m_bOpenEdit != 0; }
    void setOpenEdit(bool open);
    bool getCanExit() const { return m_bCanExit != 0; }
    void setCanExit(bool can) { m_bCanExit = can ? 1 : 0; }
    bool getCanComment() const { return m_bCanComment != 0; }
    void setCanComment(bool can) { m_bCanComment = can ? 1 : 0; }
    void DoReceiverRoomStartAction();
    void AddWhiteList(const CString& boardListJson);
    void SwitchToWhiteBoardPage(int64_t id, int page);
    void SetCurrentPage(const wid_t& pageId);
    void UploadMaterial(std::shared_ptr<MaterialUploadApi::IMaterialUploadTask> task);

private:
    // The values index m_senders and kKinds is its size, so a new kind goes before kKinds.
    enum Kind { kStart, kStop, kStatus, kList, kResource, kLock, kUnlock, kPreview, kEdit, kShareStop, kStatusGet, kKinds };
    void SendKind(Kind kind, IXData* request, WsRequestCallback cb);
    void ApplyReply(Kind kind, IXData* request, IXData* reply);
    void ApplyStartReply(IXData* reply);
    void ApplyListReply(IXData* reply);
    void ApplyResourceReply(IXData* reply);
    // The notifications acted on, by their "CMDNO".
    void OnRoomBoardStartedMsgCome(IXData* n);
    void OnRoomBoardStoppedMsgCome(IXData* n);
    void OnRoomShareStopMsgCome(IXData* n);
    void OnRoomBoardPreviewChangeMsgCome(IXData* n);
    void OnRoomBoardEditChangeMsgCome(IXData* n);
    void OnRoomBoardLockMsgCome(IXData* n);
    void OnRoomBoardUnlockMsgCome(IXData* n);
    void OnRoomBoardResourceAppendMsgCome(IXData* n);
    void ClearRoomBoardState();
    void ResetIfNoWhiteBoard();
    void ReadRights(const wchar_t* module);
    void LogRights(const wchar_t* module);
    void FinishUpload(std::shared_ptr<MaterialUploadApi::IMaterialUploadTask> task);

    // May name a board that is not in m_boards; FindWhiteBoard then returns null.
    int64_t m_curBoardId = 0;
    CString m_roomCode;
    int m_locked = 0;
    int m_boardStarted = 0;
    int m_openPreview = 0;
    int m_bOpenEdit = 0;
    // Read from the start record or set locally; no reply or notification carries it, and the same
    // holds for the comment right.
    int m_bCanExit = 0;
    int m_bCanComment = 0;
    CString m_holderId;
    uint64_t m_conferenceTicket = 0;
    // The current board's page, kept beside that board's own curPage; 0 after a reset.
    int32_t m_curPage = 1;
    std::vector<std::shared_ptr<WhiteBoard>> m_boards;
    // The one upload whose events are acted on; null means that they are all ignored.
    std::shared_ptr<MaterialUploadApi::IMaterialUploadTask> m_pendingUpload;
    std::shared_ptr<CWebsocketSender> m_senders[kKinds];
};
