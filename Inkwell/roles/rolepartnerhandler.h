#pragma once
// The machinery both synchronising roles share: the three channels and their
// lifetime, the two per-page send caches (real-time actions to the IM
// channel, uploads to the websocket) with their 100 ms and 3000 ms ticks,
// local edits, undo and redo fed into both caches, received real-time
// actions, member roles and names, the network appraisal, and the material
// and common file downloads. The presenter and audience roles derive from it
// and decide in their ticks whether to send.

#include "channels/downloadfilechannel.h"
#include "channels/taskhop.h"
#include "channels/timchannel.h"
#include "channels/websocketchannel.h"
#include "wire/boardrights.h"
#include "roles/roleboard.h"
#include "roles/rolehandlerbase.h"
#include "roles/sendcache.h"

#include <Common/threadpool.h>
#include <Service/serviceevent.h>

#include <map>
#include <memory>
#include <string>

class CRolePartnerHandler : public CRoleHandlerBase,
                            public CWebSocketSketchapdEvt,
                            public CTIMSketchapdEvt,
                            public CDownloadFileEvt {
public:
    static constexpr int64_t kRealThresholdMs = 100;
    static constexpr int64_t kUploadThresholdMs = 3000;

    CRolePartnerHandler(CMeetingHandler* handler, const meeting_id_t& meeting_id,
                        std::shared_ptr<CCacheDataAccess> cache, std::shared_ptr<CCacheUrlAccess> url_cache);
    ~CRolePartnerHandler() override;

    int Start(const HWND& parent, const RECT& rect, const SketchpadQualityType& sqt) override;
    UnsentRecords TakeUnsentRecords() override;
    void HandOverUnsentRecords(const UnsentRecords& records) override;
    int Stop() override;
    int Restore() override;
    void UpdateParticipantName(const uint64_t& uid, const wchar_t* name) override;
    void OnUISwitchPageEcho() override;
    void OnFtechUserName(const uint32_t& uid) override;
    void OnRetryDownBkg(const wid_t& sid) override;
    void OnNotifyMagnifier(const wid_t& sid, const IntermediateObjectID& ioi, const PointOpt& point,
                           const SizeOpt& size) override;
    void OnPageThumb(const wid_t& sid, std::shared_ptr<video_frame_image_t> thumb) override;
    void Undo() override;
    void Redo() override;
    int IsDataSending() override;
    long AddImage(const wchar_t* url, const wchar_t* local_path) override;
    long AddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* name, const MediaSubType& type,
                  const int64_t& duration) override;
    void OnDeleteDownloadFile(const wid_t& sid, const uint64_t& tpl, const int& is_thumb, const wchar_t* url) override;
    void AppendLocalActions(const wid_t& sid, const IntermediateActionList& actions) override;
    int StopHelper(const long& hr, const wchar_t* reason) override;
    int DoRreshUI(const wid_t& sid) override;
    virtual void OnRealIncTick(const uint64_t& timer_id) = 0;
    virtual void OnUploadIncTick(const uint64_t& timer_id) = 0;

    // CWebSocketSketchapdEvt
    void OnWebSocketDownloadSnapshotFail(const long& hr, const wid_t& sid, const uint64_t& reserved) override;
    // CTIMSketchapdEvt
    void OnTimNotifyNonSwitchPage(const uint32_t& from_uid, const wid_t& sid,
                                  const IntermediateActionList& actions) override;
    // CDownloadFileEvt
    int OnDownloadFileResult(const wchar_t* url, const wid_t& sid, const uint64_t& tpl, const int& is_thumb,
                             const wchar_t* local_path, const long& hr) override;
    int OnDownloadFileProgress(const wchar_t* url, const wid_t& sid, const uint64_t& tpl, const int& is_thumb,
                               const uint64_t& speed) override;

    // Sends one page's pending actions; 1 when a batch went out.
    int DoRealActionHelper(std::shared_ptr<SendActionCache> entry, const int& force);
    int DoUploadActionHelper(std::shared_ptr<SendActionCache> entry, const int& force);
    void AppendRealCache(const wid_t& sid, const IntermediateActionList& actions);
    void AppendUploadCache(const wid_t& sid, const IntermediateActionList& actions);
    void CheckCommonFileDownload(const wid_t& sid);
    void CheckMaterialFileDownload(const wid_t& sid);

    // The presenter the role follows (switch pages are taken from it only).
    // The member role table follows: the one who handed over keeps no
    // presenter's rights.
    void SetPresenterId(const uint64_t& id);
    IRoleBoard& Board() { return *_board; }

    const SendCacheMap& UploadSendCache() const { return _upload_send_cache; }
    const std::map<uint64_t, uint32_t>& MemberRoles() const { return _member_roles; }
    const std::shared_ptr<CTIMChannel>& TimChannel() const { return _tim_channel; }
    const std::shared_ptr<CWebSocketChannel>& WsChannel() const { return _ws_channel; }
    const std::shared_ptr<CDownloadFileChannel>& DownloadChannel() const { return _download_channel; }

protected:
    // What a vector reply did: nothing new (the same reply again), applied
    // with actions, or applied empty (caught up).
    enum class VectorReply { Same, Applied, CaughtUp };

    // Whether a page reply may be applied: the first for its page, or one
    // for a page marked for restore. Counts every reply.
    bool TakePageReply(const wid_t& sid);
    // Lays a page reply into the cache: the origin data, the local user's
    // unconfirmed batches of both caches over it, then a forced merge; the
    // objects to show go to `merged`. false when the cache refuses.
    bool ApplyPageData(const wid_t& sid, uint64_t snap_ts, const IntermediateObjectList& objects,
                       const IntermediateActionList& vectors, IntermediateObjectList& merged);
    // The catch-up reply: stamps, the remembered reply text, the vectors into
    // the cache and onto the board; once caught up the board window starts
    // rendering (it shows nothing before its first forced redraw).
    VectorReply ApplyVectorReply(const wid_t& sid, const IntermediateActionList& vectors, uint64_t ts,
                                 const wchar_t* data);
    // The host window's forced redraw, when there is a window.
    void ForceRedrawBoard();
    // Confirms a page's batch: the real-time one enters the cache as the
    // local user's; false when the cache refuses it.
    bool CommitRealBatch(const wid_t& sid);
    void DropUploadBatch(const wid_t& sid);
    // Undo or redo of the current page, into both caches and onto the board.
    void UndoRedo(bool redo);
    void AddMaterial(const std::wstring& url, uint64_t tpl, const wid_t& sid, float clip_width, float clip_height);
    // The page's entry, or the first entry of the cache when it has none.
    static std::shared_ptr<SendActionCache> EntryFor(const SendCacheMap& cache, const wid_t& sid);
    // A tick's send: the current page's batch (or the first page's) of the
    // real-time or the upload cache; true when one went out.
    bool SendTickBatch(bool real);
    // The catch-up's fetch of the current page's vectors beyond its largest
    // stamp; the error path runs when it does not go out.
    void FetchVectorsSince(int64_t begin_tick, const wchar_t* title);

    std::map<wid_t, int32_t> _page_get_count;

    // The network appraisal: 1 (offline) stops, 1 and 2 mark every page for
    // restore.
    void OnNetWsTimAppraiseChange(const NetOverallAppraise& noa);
    void RefreshMemberRoles();
    void OnMemberAttrChange(const uint64_t& id);
    uint32_t MemberRoleValue(uint64_t id, uint32_t role_bits) const;
    // Whether the user's role may change what others made, by the rights table.
    bool IsPrivileged(uint32_t uid) const;
    // What a user is on this board, for the rights table.
    boardrights::Sender RolesOf(uint32_t uid) const;
    // The records of a received batch that pass the record check, each with
    // its sender as operator: `sender` is the channel's (the IM tunnel's), or
    // 0 for records of the room's store, whose stamps the websocket channel
    // holds. A recover is judged by what took its element away on page
    // `sid`. Refused records are logged with the way they came.
    IntermediateActionList AdmitRecords(uint32_t sender, const IntermediateActionList& actions,
                                        const wchar_t* path, const wid_t& sid) const;
    IntermediateObjectList AdmitObjects(const IntermediateObjectList& objects, const wchar_t* path) const;
    // Whether a sender may move the room to a page now (a live switch).
    bool SenderMaySwitch(uint32_t sender) const;
    void SubscribeMembers();
    void UnsubscribeMembers();

    SketchpadQualityType _sqt{};
    std::shared_ptr<CTIMChannel> _tim_channel;
    std::shared_ptr<CWebSocketChannel> _ws_channel;
    std::shared_ptr<CDownloadFileChannel> _download_channel;
    SendCacheMap _real_send_cache;
    ThreadPoolV4::CTaskTimerHelper _real_timer;
    SendCacheMap _upload_send_cache;
    ThreadPoolV4::CTaskTimerHelper _upload_timer;
    wid_t _material_sid;
    std::wstring _material_url;
    std::map<uint64_t, uint32_t> _member_roles;
    wid_t _refreshed_sid{~uint64_t(0), ~uint32_t(0)};
    std::shared_ptr<IRoleBoard> _board;
    CTaskHop _hop;

private:
    // The service signals arrive on other threads and hop here.
    void MemberListSignalled();
    void MemberAttrSignalled(const uint64_t& id);
    void AppraiseSignalled(const NetOverallAppraise& noa);
    int DoActionHelper(std::shared_ptr<SendActionCache> entry, const int& force, bool real);
    bool _members_subscribed = false;
    // The board the role drives and the pending real-time actions, from the
    // test programs.
    friend struct RolePartnerTestAccess;
};
