/*
 * Carries drawing records between the local board, the other participants and the cloud store, and
 * keeps the member roles that decide which received records count. A local edit, undo or redo is
 * queued twice, once for the live channel and once for the websocket upload, and DoActionHelper
 * moves a page's waiting records into a batch that stays put until CommitRealBatch or
 * DropUploadBatch clears it. Records coming in pass AdmitRecords or AdmitObjects, then go into the
 * data cache, which yields the objects the board draws. A refused send ends in StopHelper, which
 * leaves the queues intact so that Restore can send them again. Background and picture downloads
 * follow the current page through the url cache.
 */
#include "roles/rolepartnerhandler.h"
#include "engine/enginebuild.h"

#include "channels/channeltext.h"
#include "model/datacache.h"
#include "model/elementbase.h"
#include "model/recordcheck.h"
#include "model/urlcache.h"
#include "sketchpad/sketchpadhostwnd.h"
#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/threadcontext.h"
#include "graphics/graphcontext.h"

#include <Common/clockmeter.h>
#include <Common/path.h>
#include <Common/log.h>
#include <Common/xdata/recordops.h>
#include <Service/conference.h>
#include <platform/text.h>

#include <algorithm>
#include <cwctype>

using channeltext::SidText;

namespace {

constexpr wchar_t kTag[] = L"CRolePartnerHandler";
// The role sits in the upper 16 bits of a member's value and the lowest bit says whether the
// member is online, so an online presenter is 0x20001 and an offline one 0x20000.
constexpr uint32_t kRoleMember = 0x10000;
constexpr uint32_t kRolePresenter = 0x20000;
constexpr uint32_t kRoleAssistant = 0x30000;
// Url states of the url cache.
constexpr int32_t kUrlDownloading = 1;
constexpr int32_t kUrlFailed = 2;
constexpr int32_t kUrlDone = 3;
constexpr int32_t kUrlCancelled = 4;

// Compares two urls without regard to case; null counts as an empty string. The sizes are compared
// first because std::equal reads as many characters from the second string as the first one has.
bool SameNoCase(const std::wstring& a, const wchar_t* b)
{
    const std::wstring other = b ? b : L"";
    return a.size() == other.size() &&
           std::equal(a.begin(), a.end(), other.begin(),
                      [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// Keeps the process-wide live-action flag set while a received batch applies.
class ApplyingRealActions final {
public:
    // The destructor writes false instead of putting an earlier value back, so two of these scopes
    // must not be nested.
    ApplyingRealActions() { SetApplyingRealActions(true); }
    ~ApplyingRealActions() { SetApplyingRealActions(false); }
};

// Media elements check what a received record may change against its sender.
class ApplyingRecordsFrom final {
public:
    // The sender stands for whatever is applied during this scope, so the object must live until
    // the board call has returned. The destructor goes back to an empty sender, not to an earlier
    // one.
    ApplyingRecordsFrom(uint32_t sender, bool role_allows) { SetRecordSender({sender, role_allows}); }
    ~ApplyingRecordsFrom() { SetRecordSender({}); }
};

} // namespace

CRolePartnerHandler::CRolePartnerHandler(CMeetingHandler* handler, const meeting_id_t& meeting_id,
                                         std::shared_ptr<CCacheDataAccess> cache,
                                         std::shared_ptr<CCacheUrlAccess> url_cache)
    : CRoleHandlerBase(handler, meeting_id, std::move(cache), std::move(url_cache))
{
    // The channels and timers get a plain pointer to this object and do not keep it alive, which
    // is why the destructor has to switch them off.
    _tim_channel = std::make_shared<CTIMChannel>(static_cast<CTIMSketchapdEvt*>(this));
    _ws_channel = std::make_shared<CWebSocketChannel>(static_cast<CWebSocketSketchapdEvt*>(this));
    _download_channel = std::make_shared<CDownloadFileChannel>(static_cast<CDownloadFileEvt*>(this));
    _real_timer.SetCallBack([this](const uint64_t& id) { OnRealIncTick(id); });
    _upload_timer.SetCallBack([this](const uint64_t& id) { OnUploadIncTick(id); });
    // The lambda reads _host_work at the time of each call, so the board wrapper can be built
    // here, before Start has run.
    _board = std::make_shared<CHostWorkBoard>([this] { return _host_work; });
    // A live switch counts by the switcher's right now; a stored page was
    // checked by the cloud when it was made and counts whoever holds the
    // board since, as long as the store names who made it.
    _tim_channel->SetSwitchSenderCheck([this](uint32_t sender) { return SenderMaySwitch(sender); });
    _ws_channel->SetPageSenderCheck([](uint32_t sender) { return sender != 0; });
    // The data cache is shared and may outlive this role, so the destructor takes this callback
    // away again.
    if (_cache)
        _cache->SetSenderRoles([this](uint32_t uid) { return RolesOf(uid); });
    ServiceEvent::NetWsTimAppraiseChange().connect(this, &CRolePartnerHandler::AppraiseSignalled);
    Util::Log::Info(kTag, L"Create CRolePartnerHandler, _presenter_id: %llu",
                    static_cast<unsigned long long>(_presenter_id));
}

CRolePartnerHandler::~CRolePartnerHandler()
{
    // Signals are disconnected first, so no new work is posted for an object that is going away.
    // The channels follow, and then the normal stop path runs.
    ServiceEvent::NetWsTimAppraiseChange().disconnect(this);
    _download_channel->Enable(0);
    _tim_channel->Enable(0);
    _ws_channel->Enable(0);
    // The call is qualified because a destructor runs no override of a derived role: that part of
    // the object is already gone. The StopHelper reached from here is likewise the one of this
    // class.
    CRolePartnerHandler::Stop();
    if (_cache)
        _cache->SetSenderRoles(nullptr);
}

void CRolePartnerHandler::AppraiseSignalled(const NetOverallAppraise& noa)
{
    // The posted lambda may run after the signal has returned, when the referenced argument no
    // longer exists, so it carries a copy.
    const NetOverallAppraise value = noa;
    _hop.Post(GetPrivCookie(), [this, value] { OnNetWsTimAppraiseChange(value); });
}

void CRolePartnerHandler::MemberListSignalled()
{
    _hop.Post(GetPrivCookie(), [this] { RefreshMemberRoles(); });
}

void CRolePartnerHandler::MemberAttrSignalled(const uint64_t& id)
{
    // Copied for the same reason as in AppraiseSignalled: the reference may not outlast the
    // signal.
    const uint64_t member = id;
    _hop.Post(GetPrivCookie(), [this, member] { OnMemberAttrChange(member); });
}

void CRolePartnerHandler::SubscribeMembers()
{
    // Start and Restore both come here, and a Restore without a Stop before it finds the signals
    // still connected. The flag keeps the listeners from being connected twice.
    if (_members_subscribed)
        return;
    ServiceEvent::ConferenceMemberListChangeEx().connect(this, &CRolePartnerHandler::MemberListSignalled);
    ServiceEvent::ConferenceMemberAttrChangeEx().connect(this, &CRolePartnerHandler::MemberAttrSignalled);
    _members_subscribed = true;
}

void CRolePartnerHandler::UnsubscribeMembers()
{
    ServiceEvent::ConferenceMemberListChangeEx().disconnect(this);
    ServiceEvent::ConferenceMemberAttrChangeEx().disconnect(this);
    // Clearing the flag lets the next Restore connect again. Stop calls this, whereas StopHelper
    // on its own leaves the subscription in place.
    _members_subscribed = false;
}

int CRolePartnerHandler::Start(const HWND& parent, const RECT& rect, const SketchpadQualityType& sqt)
{
    Util::Log::Info(kTag, L"Start, hWnd: 0x%p", static_cast<void*>(parent));
    _sqt = sqt;
    // The base has to succeed first, since the board set up below runs on the worker in
    // _host_work. On failure no timer has been started and no member signal connected.
    if (!CRoleHandlerBase::Start(parent, rect, sqt))
        return 0;
    if (_host_work)
        Board().OnInit(parent, rect, 1, CMeetingHub::GetWhiteboardSettings().bIsLayer ? 1 : 0);
    _real_timer.Start(static_cast<unsigned>(kRealThresholdMs), 0, 0);
    _upload_timer.Start(static_cast<unsigned>(kUploadThresholdMs), 0, 0);
    // A new start begins with empty queues, so records from another role must be handed over after
    // Start; anything queued earlier is dropped here.
    _real_send_cache.clear();
    _upload_send_cache.clear();
    SubscribeMembers();
    // The table is rebuilt from the conference: first the roles, then the online bits.
    _member_roles.clear();
    AuxConference::OverallProperty property;
    AuxConference::GetOverallProperty(property);
    uint64_t position = 0;
    for (;;) {
        const uint64_t before = position;
        const uint64_t id = AuxConference::MemberSummary::EnumMemberID(position);
        // EnumMemberID moves position forward, and a call that leaves it unchanged marks the end
        // of the list.
        if (position == before)
            break;
        uint32_t role = kRoleMember;
        // The host is tested before the assistant, so a member who is named as both is entered as
        // presenter.
        if (id != 0 && static_cast<int64_t>(id) == property.host_id)
            role = kRolePresenter;
        else if (static_cast<int64_t>(id) == property.assistant_id)
            role = kRoleAssistant;
        _member_roles[id] = role;
    }
    // The rows written above have no online bit yet. This call adds it, drops members the
    // conference no longer knows and hands the finished table to the board.
    RefreshMemberRoles();
    return 1;
}

// Empties both queues into plain lists per page. A page with a batch {a, b} on its way and {c}
// waiting yields {a, b, c}, so the order in which the records were made survives the change of
// role.
CRoleHandlerBase::UnsentRecords CRolePartnerHandler::TakeUnsentRecords()
{
    UnsentRecords out;
    const std::pair<SendCacheMap*, std::map<wid_t, IntermediateActionList>*> caches[] = {
        {&_real_send_cache, &out.real}, {&_upload_send_cache, &out.upload}};
    for (const auto& c : caches) {
        for (auto& e : *c.first) {
            auto& entry = *e.second;
            // A batch on its way has no answer yet: it goes again, before
            // what waits (the receivers' cache takes a record only once).
            IntermediateActionList list = entry.sending;
            list.insert(list.end(), entry.pending.begin(), entry.pending.end());
            entry.sending.clear();
            entry.pending.clear();
            // Pages with nothing left are not entered, so the receiver sees just the pages that
            // still have records to send.
            if (!list.empty())
                (*c.second)[e.first] = std::move(list);
        }
    }
    Util::Log::Info(kTag, L"TakeUnsentRecords, real pages: %u, upload pages: %u",
                    static_cast<unsigned>(out.real.size()), static_cast<unsigned>(out.upload.size()));
    return out;
}

void CRolePartnerHandler::HandOverUnsentRecords(const UnsentRecords& records)
{
    for (const auto& page : records.real)
        for (const auto& a : page.second) {
            // One record at a time, so a record never folds into another.
            sendcache::Append(_real_send_cache, page.first, {a});
            // This relies on Append having created the page's entry, as operator[] would otherwise
            // give a null pointer. Sealing after each record makes the next one start afresh
            // instead of growing this one.
            _real_send_cache[page.first]->sealed = true;
        }
    for (const auto& page : records.upload)
        for (const auto& a : page.second) {
            sendcache::Append(_upload_send_cache, page.first, {a});
            _upload_send_cache[page.first]->sealed = true;
        }
    Util::Log::Info(kTag, L"HandOverUnsentRecords, real pages: %u, upload pages: %u",
                    static_cast<unsigned>(records.real.size()), static_cast<unsigned>(records.upload.size()));
}

// Zero and no reason mark a stop that was asked for, as opposed to the error codes the send and
// download paths pass. StopHelper is virtual, so a derived role's version runs here.
int CRolePartnerHandler::Stop()
{
    Util::Log::Info(kTag, L"Stop");
    UnsubscribeMembers();
    return StopHelper(0, nullptr);
}

// The common end for a requested stop and for errors. Timers are stopped before the channels are
// switched off, so that later ticks do not offer batches to a disabled channel. The send queues
// are left as they are, because Restore and TakeUnsentRecords still need what was not confirmed.
int CRolePartnerHandler::StopHelper(const long& hr, const wchar_t* reason)
{
    _real_timer.Stop();
    _upload_timer.Stop();
    _tim_channel->Enable(0);
    _ws_channel->Enable(0);
    _download_channel->Enable(0);
    CRoleHandlerBase::StopHelper(hr, reason);
    return 1;
}

int CRolePartnerHandler::Restore()
{
    Util::Log::Info(kTag, L"Restore");
    _tim_channel->Enable(1);
    _ws_channel->Enable(1);
    _download_channel->Enable(1);
    _real_timer.Start(static_cast<unsigned>(kRealThresholdMs), 0, 0);
    _upload_timer.Start(static_cast<unsigned>(kUploadThresholdMs), 0, 0);
    for (SendCacheMap* cache : {&_real_send_cache, &_upload_send_cache}) {
        for (auto& e : *cache) {
            auto& entry = *e.second;
            // A batch without an answer goes back in front of what waits: {a, b} on its way and
            // {c} waiting become {a, b, c}. Without this the page would stay silent, since
            // DoActionHelper refuses an entry whose sending list is not empty.
            entry.pending.insert(entry.pending.begin(), entry.sending.begin(), entry.sending.end());
            entry.sending.clear();
        }
    }
    // A stop dropped the member signals; the table follows the room again.
    SubscribeMembers();
    return 1;
}

// The name passed in is not used; OnFtechUserName reads the current one from the conference. The
// id is cut to 32 bits, the width user ids have in the records.
void CRolePartnerHandler::UpdateParticipantName(const uint64_t& uid, const wchar_t*)
{
    OnFtechUserName(static_cast<uint32_t>(uid));
}

void CRolePartnerHandler::OnUISwitchPageEcho()
{
    Util::Log::Info(kTag, L"OnUISwitchPageEcho Unexcepted");
}

void CRolePartnerHandler::OnFtechUserName(const uint32_t& uid)
{
    const CString name = AuxConference::MemberAttr::GetName(uid);
    Util::Log::Debug(L"CRolePartnerHandler::OnFtechUserName", L"id: %u, name: %s", uid, name.GetString());
    if (_host_work)
        Board().OnUserName(uid, name.GetString());
}

void CRolePartnerHandler::OnPageThumb(const wid_t& sid, std::shared_ptr<video_frame_image_t> thumb)
{
    // The thumbnail goes to the handler the hub names at this moment, not to the _handler member,
    // and is dropped when the hub has none.
    Util::Log::Info(kTag, L"sid: %s", SidText(sid).c_str());
    if (CMeetingHandler* up = CMeetingHub::GetMeetingHandler())
        up->OnPageThumb(sid, thumb);
}

void CRolePartnerHandler::AppendRealCache(const wid_t& sid, const IntermediateActionList& actions)
{
    sendcache::Append(_real_send_cache, sid, actions);
}

void CRolePartnerHandler::AppendUploadCache(const wid_t& sid, const IntermediateActionList& actions)
{
    sendcache::Append(_upload_send_cache, sid, actions);
}

int CRolePartnerHandler::DoRealActionHelper(std::shared_ptr<SendActionCache> entry, const int& force)
{
    return DoActionHelper(std::move(entry), force, true);
}

int CRolePartnerHandler::DoUploadActionHelper(std::shared_ptr<SendActionCache> entry, const int& force)
{
    return DoActionHelper(std::move(entry), force, false);
}

// Turns a page's waiting records into one batch and hands it to a channel. Returns 1 when the
// channel took it, and 0 when there was nothing to send, it was too early, or the send failed and
// the role was stopped.
int CRolePartnerHandler::DoActionHelper(std::shared_ptr<SendActionCache> entry, const int& force, bool real)
{
    // One batch per page and queue may be under way. Until its result clears the sending list,
    // newer records gather in pending, which keeps them in order.
    if (!entry || !entry->sending.empty())
        return 0;
    const int64_t now = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    const int64_t threshold = real ? kRealThresholdMs : kUploadThresholdMs;
    // More than the threshold must have passed: with a first_tick of 1000 and a threshold of, say,
    // 500, the batch leaves from tick 1501 on. A confirmed batch resets first_tick to 0, so what
    // gathered meanwhile need not wait again. The force argument skips this wait but not the test
    // for a batch under way.
    if (!force && entry->first_tick + threshold >= now)
        return 0;
    entry->sending.swap(entry->pending);
    entry->pending.clear();
    // An empty batch must not reach the code below, which reads the last record.
    if (entry->sending.empty())
        return 0;
    const wid_t sid = entry->sid;
    if (!real) {
        // The end tick of the last record serves as the timestamp of the whole batch.
        const int64_t ts = entry->sending.back()->end_tick;
        const int res = _ws_channel->UploadNonSwitchPage(sid, ts, entry->sending);
        Util::Log::Info(kTag, L"DoUploadActionHelper, sketchpad_id: %llu_%u, force: %d, ts: %lld, act_size: %d, res: %d",
                        static_cast<unsigned long long>(sid.board), sid.page, force, static_cast<long long>(ts),
                        static_cast<int>(entry->sending.size()), res);
        // The batch stays in sending when the request is refused, so a later Restore can put it
        // back in the queue.
        if (!res) {
            StopHelper(WB_E_WS_REQUEST_FAILED, nullptr);
            return 0;
        }
        return 1;
    }
    // Shrinks the batch until the channel accepts its length. Five records that are too long
    // become two to send now and three put back in front of pending; if two are still too long,
    // one stays and one goes back; a single record is then cut by its dots.
    for (;;) {
        const int64_t ts = entry->sending.back()->end_tick;
        long hr = _tim_channel->SendNonSwitchPage(sid, entry->sending, 0);
        if (hr == WB_E_IM_TOO_LONG) {
            Util::Log::Debug(kTag, L"DoRealActionHelper, sketchpad_id: %llu_%u, force: %d, ts: %lld, act_size: %d, hr: 0x%x\n",
                             static_cast<unsigned long long>(sid.board), sid.page, force, static_cast<long long>(ts),
                             static_cast<int>(entry->sending.size()), static_cast<unsigned>(hr));
            const size_t n = entry->sending.size();
            if (n > 1) {
                // The later half waits in front of the pending actions.
                entry->pending.insert(entry->pending.begin(), entry->sending.begin() + static_cast<long>(n / 2),
                                      entry->sending.end());
                entry->sending.resize(n / 2);
                continue;
            }
            // One track: the action keeps its earlier dots, the later ones
            // wait in front, so the dots still travel in order.
            if (auto later = HalfSplit(entry->sending[0])) {
                entry->pending.insert(entry->pending.begin(), later);
                continue;
            }
            // A single record that can be cut no further will not fit on a later try either, so it
            // becomes a send failure and ends in the stop below instead of looping.
            hr = WB_E_IM_SEND_FAILED;
        }
        if (hr < 0) {
            StopHelper(hr, nullptr);
            return 0;
        }
        return 1;
    }
}

void CRolePartnerHandler::AppendLocalActions(const wid_t& sid, const IntermediateActionList& actions)
{
    CRoleHandlerBase::AppendLocalActions(sid, actions);
    // Each queue needs records of its own, because Append may merge later actions into those
    // already waiting; shared records would grow through both queues. The copies are made before
    // the originals enter the first queue, while they are still unchanged.
    const IntermediateActionList copies = sendcache::CloneActions(actions);
    AppendRealCache(sid, actions);
    AppendUploadCache(sid, copies);
    // The new actions may have brought picture urls that still have to be fetched.
    CheckCommonFileDownload(sid);
}

void CRolePartnerHandler::Undo()
{
    UndoRedo(false);
}

void CRolePartnerHandler::Redo()
{
    UndoRedo(true);
}

// The data cache works out the step and returns the objects it changed. These are turned into
// ordinary records, so the other participants and the store receive an undo the same way as a
// drawing, while the local board takes the objects directly.
void CRolePartnerHandler::UndoRedo(bool redo)
{
    IntermediateObjectList objects;
    // Undo and redo apply to the current page. Without a data cache the step counts as failed, and
    // nothing is sent or drawn.
    const int ok = !_cache ? 0 : redo ? _cache->Redo(_current_sid, objects) : _cache->Undo(_current_sid, objects);
    Util::Log::Info(redo ? L"CRolePartnerHandler::Redo" : L"CRolePartnerHandler::Undo",
                    redo ? L"_cache->Redo return %s, inc size=%d, first ioi=%s"
                         : L"_cache->Undo return %s, inc size=%d, first ioi=%s",
                    ok ? L"OK" : L"Fail", static_cast<int>(objects.size()),
                    objects.empty() ? L"" : channeltext::Wide(IntermediateIdText(objects[0]->ioi)).c_str());
    if (!ok || objects.empty())
        return;
    const IntermediateActionList actions = sendcache::ObjectsToActions(objects);
    const IntermediateActionList copies = sendcache::CloneActions(actions);
    AppendRealCache(_current_sid, actions);
    AppendUploadCache(_current_sid, copies);
    if (_host_work)
        Board().OnAppend(_current_sid, objects);
    CheckCommonFileDownload(_current_sid);
}

// Moves the presenter role within the table and leaves the online bits alone. When it passes
// between two online members, the old row goes from 0x20001 to 0x10001 and the new one from
// 0x10001 to 0x20001. An id without a row gets none here, but RolesOf still recognises it through
// _presenter_id.
void CRolePartnerHandler::SetPresenterId(const uint64_t& id)
{
    _presenter_id = id;
    for (auto& e : _member_roles) {
        const uint32_t role = e.second & 0xFFFF0000u;
        if (e.first == id && role != kRolePresenter)
            e.second = kRolePresenter | (e.second & 0xFFFFu);
        else if (e.first != id && role == kRolePresenter)
            e.second = kRoleMember | (e.second & 0xFFFFu);
    }
}

bool CRolePartnerHandler::IsPrivileged(uint32_t uid) const
{
    // Whether the table lets the role, without the author's right, change
    // what another user made (a play or a list of another's media).
    return boardrights::May(boardrights::Act::Media, RolesOf(uid));
}

boardrights::Sender CRolePartnerHandler::RolesOf(uint32_t uid) const
{
    boardrights::Sender s;
    // Id 0 means the sender is unknown, and an unknown sender gets no role.
    if (uid == 0)
        return s;
    auto it = _member_roles.find(uid);
    const uint32_t role = it == _member_roles.end() ? 0 : (it->second & 0xFFFF0000u);
    // Either source is enough: _presenter_id covers a presenter who has no row in the table, and
    // the table covers the host that Start entered. A user found in neither place gets no role.
    s.presenter = uid == static_cast<uint32_t>(_presenter_id) || role == kRolePresenter;
    s.assistant = role == kRoleAssistant;
    return s;
}

bool CRolePartnerHandler::SenderMaySwitch(uint32_t sender) const
{
    return sender != 0 && boardrights::May(boardrights::Act::PageSwitch, RolesOf(sender));
}

// Filters received records one by one, so a refused record does not hold back the rest of its
// batch. A sender of 0 means the batch as a whole has no known sender, and the websocket channel
// is asked who stamped each record. Accepted records are changed in place, although the list is
// const.
IntermediateActionList CRolePartnerHandler::AdmitRecords(uint32_t sender, const IntermediateActionList& actions,
                                                         const wchar_t* path, const wid_t& sid) const
{
    const RecordRoles roles = [this](uint32_t uid) { return RolesOf(uid); };
    // What this batch takes away counts for its later records, on top of
    // what the page's applied records took.
    TakenAwayLog batch;
    // The batch log lies over the page's log, so a record is judged by what was taken away before
    // it, including by earlier records of the same batch. This makes the order of the list matter.
    const TakenBy takenBy = batch.Over(_cache ? _cache->TakenAway(sid) : TakenBy());
    const uint32_t self = Util::Path::GetCurrentUID();
    IntermediateActionList accepted;
    for (const auto& a : actions) {
        if (!a)
            continue;
        const uint32_t stamp = sender != 0 ? sender : _ws_channel ? _ws_channel->StampOf(a.get()) : 0;
        // This user's own records come back from the store as it made them.
        const RecordVerdict verdict =
            stamp != 0 && stamp == self && (a->op_uid == 0 || a->op_uid == self)
                ? RecordVerdict::Accepted
                : CheckReceivedRecord(stamp, *a, roles, takenBy);
        if (verdict == RecordVerdict::Accepted) {
            // The sender named by the channel replaces whatever the record says about its
            // operator, so later steps do not rely on the record's own claim. With no stamp the
            // record keeps its value.
            if (stamp != 0)
                a->op_uid = stamp;
            // Has to come before the next record is checked. Without an operator, the removal is
            // put down to the user in the object's id.
            batch.Apply(*a, a->op_uid != 0 ? a->op_uid : a->ioi.uid);
            accepted.push_back(a);
            continue;
        }
        Util::Log::Warn(kTag, L"%s: refused record %s (kind %d, operator %u) from %u: %s", path,
                        channeltext::Wide(IntermediateIdText(a->ioi)).c_str(), static_cast<int>(a->iat), a->op_uid,
                        RecordSender(stamp, *a), RecordVerdictName(verdict));
    }
    return accepted;
}

IntermediateObjectList CRolePartnerHandler::AdmitObjects(const IntermediateObjectList& objects,
                                                         const wchar_t* path) const
{
    // This user's own snapshot comes back from the store as it stored it.
    const RecordRoles roles = [this](uint32_t uid) {
        boardrights::Sender s = RolesOf(uid);
        // For this check the user's own id counts as presenter, so an own snapshot passes even if
        // the user holds no such role now.
        s.presenter = s.presenter || uid == Util::Path::GetCurrentUID();
        return s;
    };
    IntermediateObjectList accepted;
    for (const auto& o : objects) {
        if (!o)
            continue;
        // Snapshot objects are judged by their own stamp, since the reply has no single sender.
        // Without a channel the stamp is 0, an unknown sender.
        const uint32_t stamp = _ws_channel ? _ws_channel->StampOf(o.get()) : 0;
        const RecordVerdict verdict = CheckReceivedObject(stamp, *o, roles);
        if (verdict == RecordVerdict::Accepted) {
            accepted.push_back(o);
            continue;
        }
        Util::Log::Warn(kTag, L"%s: refused object %s from %u: %s", path,
                        channeltext::Wide(IntermediateIdText(o->ioi)).c_str(), stamp, RecordVerdictName(verdict));
    }
    return accepted;
}

// Takes a live batch from another participant. It is stored for whichever page it names, but drawn
// just when that page is the current one.
void CRolePartnerHandler::OnTimNotifyNonSwitchPage(const uint32_t& from_uid, const wid_t& sid,
                                                   const IntermediateActionList& actions)
{
    Util::Log::Info(kTag, L"OnTimNotifyNonSwitchPage, from_uid: %u, input_sid: %llu_%u, _current_sid: %llu_%u",
                    from_uid, static_cast<unsigned long long>(sid.board), sid.page,
                    static_cast<unsigned long long>(_current_sid.board), _current_sid.page);
    if (from_uid == 0)
        return; // the tunnel names every sender
    const IntermediateActionList accepted = AdmitRecords(from_uid, actions, L"im batch", sid);
    if (accepted.empty() || !_cache)
        return;
    // Must cover both the cache and the board call, as both belong to applying the batch.
    ApplyingRealActions applying;
    IntermediateObjectList objects;
    _cache->AppendReal(from_uid, sid, accepted, &objects);
    if (sid == _current_sid) {
        if (_host_work) {
            // Names the sender to the media elements while the board takes the objects, along with
            // whether the sender's role may change another user's media.
            ApplyingRecordsFrom sender(from_uid, IsPrivileged(from_uid));
            Board().OnAppend(_current_sid, objects);
        }
        CheckCommonFileDownload(sid);
        UpdateActionCmdAvailable(sid);
    }
}

void CRolePartnerHandler::OnNotifyMagnifier(const wid_t& sid, const IntermediateObjectID& ioi, const PointOpt& point,
                                            const SizeOpt& size)
{
    if (sid.IsZero())
        return;
    const bool initiator = CMeetingHub::GetWhiteboardSettings().bIsInitiator;
    Util::Log::Info(kTag, L"sketchpad_id: %s, bIsInitiator: %d", SidText(sid).c_str(), initiator ? 1 : 0);
    // Magnifier moves are sent out by the initiator's client alone; elsewhere they end here.
    if (!initiator)
        return;
    auto magnifier = std::make_shared<IntermediateActionMagnifier>(ioi);
    // A magnifier record describes a moment, so it begins and ends on the same tick. It goes
    // straight into the two send queues, without the base class step that AppendLocalActions
    // takes.
    magnifier->begin_tick = magnifier->end_tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    magnifier->op_uid = ioi.uid;
    magnifier->xy = point;
    magnifier->wh = size;
    const IntermediateActionList list{magnifier};
    const IntermediateActionList copies = sendcache::CloneActions(list);
    AppendRealCache(sid, list);
    AppendUploadCache(sid, copies);
}

// Tells the host whether something is still on its way out. The engine build picks one of two
// rules: with a lone magnifier record waiting, the first answers 1 and the second 0.
int CRolePartnerHandler::IsDataSending()
{
    if (inkwell::ThisEngineBuild().anyWaitingActionCounts) {
        // Any waiting action counts, the laser cursor and the magnifier too;
        // then what the websocket library still holds.
        for (const SendCacheMap* cache : {&_real_send_cache, &_upload_send_cache})
            for (const auto& e : *cache)
                if (!e.second->sending.empty() || !e.second->pending.empty())
                    return 1;
        return inkwell::ServiceHoldsPackages();
    }
    // Here a record counts if it has a kind and is neither cursor nor magnifier, whether it waits
    // or is already in a batch.
    for (const SendCacheMap* cache : {&_real_send_cache, &_upload_send_cache}) {
        for (const auto& e : *cache) {
            for (const IntermediateActionList* list : {&e.second->sending, &e.second->pending}) {
                for (const auto& a : *list) {
                    if (a->iat != 0 && a->iat != IT_CURSOR && a->iat != IT_MAGNIFIER) {
                        Util::Log::Info(L"CRolePartnerHandler::IsDataSending", L"iat=%d, ioi=%s",
                                        static_cast<int>(a->iat), channeltext::Wide(IntermediateIdText(a->ioi)).c_str());
                        return 1;
                    }
                }
            }
        }
    }
    // The websocket library sends at once and keeps no queue of its own:
    // what is not confirmed is in the upload cache's batches above.
    return 0;
}

long CRolePartnerHandler::AddImage(const wchar_t* url, const wchar_t* local_path)
{
    const long r = CRoleHandlerBase::AddImage(url, local_path);
    // Negative results are failures. After a success the url cache may hold a new picture to
    // fetch.
    if (r >= 0)
        CheckCommonFileDownload(_current_sid);
    return r;
}

long CRolePartnerHandler::AddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* name,
                                   const MediaSubType& type, const int64_t& duration)
{
    const long r = CRoleHandlerBase::AddMoive(url, cover, name, type, duration);
    if (r >= 0)
        CheckCommonFileDownload(_current_sid);
    return r;
}

int CRolePartnerHandler::DoRreshUI(const wid_t& sid)
{
    // The page switch notice is requested once per page, not on each refresh of the same page.
    if (sid != _refreshed_sid) {
        CGraphContext* context = GetCurGraphContext();
        // Leaves before _refreshed_sid is set, so the next refresh of this page tries again to
        // request the notice.
        if (!context)
            return 0;
        context->SetPageSwitchNotice(1, &sid.board, &sid.page);
        _refreshed_sid = sid;
    }
    if (!CRoleHandlerBase::DoRreshUI(sid))
        return 0;
    // Comes after the base has refreshed the page, so a failed refresh neither starts nor cancels
    // downloads.
    CheckMaterialFileDownload(sid);
    return 1;
}

void CRolePartnerHandler::OnWebSocketDownloadSnapshotFail(const long& hr, const wid_t& sid, const uint64_t&)
{
    Util::Log::Info(kTag, L"error_code: 0x%x, sketchpad_id: %s", static_cast<unsigned>(hr), SidText(sid).c_str());
    // Without its snapshot a page cannot be rebuilt, so this failure takes the same stop path as a
    // failed send.
    StopHelper(hr, nullptr);
}

void CRolePartnerHandler::OnNetWsTimAppraiseChange(const NetOverallAppraise& noa)
{
    Util::Log::Info(kTag, L"OnNetWsTimAppraiseChange, noa: %d", static_cast<int>(noa));
    if (noa == NetAppraiseOffline) {
        if (_cache)
            _cache->MarkAllPagesDirty();
        // Pages are marked before and after the stop, so they end up dirty whatever the stop does
        // to the cache.
        Stop();
        if (_cache)
            _cache->MarkAllPagesDirty();
    } else if (noa == NetAppraiseWeak) {
        // A weak network leaves the role, its timers and its channels running; just the pages are
        // marked.
        if (_cache)
            _cache->MarkAllPagesDirty();
    }
}

// Keeps the role and computes the online bit anew. For an assistant who went offline, 0x30001 is
// first masked to 0x30000 and then stays so.
uint32_t CRolePartnerHandler::MemberRoleValue(uint64_t id, uint32_t role_bits) const
{
    return (role_bits & 0xFFFF0000u) | (AuxConference::MemberRole::IsOnline(id) ? 1u : 0u);
}

// Updates the online bits and removes members who have left; it does not add rows. The board then
// gets the whole table, in contrast to OnMemberAttrChange, which sends one row.
void CRolePartnerHandler::RefreshMemberRoles()
{
    for (auto it = _member_roles.begin(); it != _member_roles.end();) {
        if (AuxConference::MemberSummary::ExistMember(it->first)) {
            it->second = MemberRoleValue(it->first, it->second);
            ++it;
        } else {
            // Erase returns the next row, so the iterator is advanced in the other branch alone.
            it = _member_roles.erase(it);
        }
    }
    std::wstring table;
    for (const auto& e : _member_roles)
        table += platform::FormatW(L" %llu=0x%x", static_cast<unsigned long long>(e.first), e.second);
    Util::Log::Info(kTag, L"RefreshMemberRoles, members:%s", table.c_str());
    if (_host_work)
        Board().OnMemberRoles(_member_roles);
}

void CRolePartnerHandler::OnMemberAttrChange(const uint64_t& id)
{
    auto it = _member_roles.find(id);
    if (it == _member_roles.end())
        return;
    const uint32_t value = MemberRoleValue(id, it->second);
    // The signal also arrives for changes that do not affect this value, and those need not reach
    // the board.
    if (value == it->second)
        return;
    it->second = value;
    if (_host_work)
        Board().OnMemberRole(id, value);
}

// Makes the background downloads match the given page: full-size files of other pages are
// cancelled, while thumbnails of other pages go on. For the page itself both kinds are requested.
void CRolePartnerHandler::CheckMaterialFileDownload(const wid_t& sid)
{
    Util::Log::Info(kTag, L"Enter sketchpad_id: %llu_%u", static_cast<unsigned long long>(sid.board), sid.page);
    if (!_url_cache)
        return;
    std::wstring requested;
    std::wstring cursor;
    std::wstring url;
    wid_t page;
    uint64_t tpl = 0;
    int32_t is_thumb = 0;
    std::wstring local_path;
    struct Entry {
        std::wstring url;
        wid_t page;
        uint64_t tpl;
        int32_t is_thumb;
    };
    // The list is gathered before anything is done with it, because the loop below changes url
    // states and must not do so while GetNextMaterial is still walking the same cache.
    std::vector<Entry> entries;
    while (_url_cache->GetNextMaterial(cursor, url, page, tpl, is_thumb, local_path))
        entries.push_back({url, page, tpl, is_thumb});
    for (const auto& e : entries) {
        if (e.page != sid) {
            if (e.is_thumb)
                continue;
            Util::Log::Info(kTag, L"CancelDownloadFile sketchpad_id: %llu_%u, url: %s, tpl: %llu",
                            static_cast<unsigned long long>(e.page.board), e.page.page, e.url.c_str(),
                            static_cast<unsigned long long>(e.tpl));
            _download_channel->CancelDownloadFile(e.page, e.tpl, e.is_thumb, e.url.c_str());
            _url_cache->SetUrlState(e.url, kUrlCancelled);
        } else if (e.is_thumb) {
            const int res = _download_channel->DownloadMaterialThumbFile(e.page, e.tpl, e.url.c_str());
            Util::Log::Info(kTag, L"DownloadMaterialThumbFile sketchpad_id: %llu_%u, url: %s, tpl: %llu, res: %d",
                            static_cast<unsigned long long>(e.page.board), e.page.page, e.url.c_str(),
                            static_cast<unsigned long long>(e.tpl), res);
            // The state changes to downloading only if the channel took the request; otherwise it
            // stays as it was.
            if (res)
                _url_cache->SetUrlState(e.url, kUrlDownloading);
        } else {
            const int res = _download_channel->DownloadMaterialFile(e.page, e.tpl, e.url.c_str());
            Util::Log::Info(kTag, L"DownloadMaterialFile sketchpad_id: %llu_%u, url: %s, tpl: %llu, res: %d",
                            static_cast<unsigned long long>(e.page.board), e.page.page, e.url.c_str(),
                            static_cast<unsigned long long>(e.tpl), res);
            if (res) {
                _url_cache->SetUrlState(e.url, kUrlDownloading);
                requested = e.url;
            }
        }
    }
    // The awaited background is remembered when the page changes. A repeated check of the same
    // page leaves it alone, so a pass that requests nothing new does not wipe the url still being
    // loaded.
    if (sid != _material_sid) {
        _material_sid = sid;
        _material_url = requested;
    }
}

// The page is used for the log alone; pictures are fetched without regard to the page they are on.
void CRolePartnerHandler::CheckCommonFileDownload(const wid_t& sid)
{
    Util::Log::Info(kTag, L"CheckCommonFileDownload, Enter target_wid: %llu_%u",
                    static_cast<unsigned long long>(sid.board), sid.page);
    if (!_url_cache)
        return;
    std::wstring cursor;
    std::wstring url;
    std::wstring local_path;
    // Gathered first for the same reason as the materials: SetUrlState must not run during the
    // walk.
    std::vector<std::pair<std::wstring, std::wstring>> files;
    while (_url_cache->GetNextPicture(cursor, url, local_path))
        files.emplace_back(url, local_path);
    for (const auto& f : files) {
        const int res = _download_channel->DownloadCommonFile(f.first.c_str(), f.second.c_str());
        Util::Log::Info(kTag, L"CheckCommonFileDownload, DownloadCommonFile url: %s, local_path: %s, res: %d",
                        f.first.c_str(), f.second.c_str(), res);
        if (res)
            _url_cache->SetUrlState(f.first, kUrlDownloading);
    }
}

void CRolePartnerHandler::OnRetryDownBkg(const wid_t& sid)
{
    std::wstring url;
    uint64_t tpl = 0;
    int32_t state = 0;
    const int found = _url_cache ? _url_cache->FindMaterialBySid(sid, url, tpl, state) : 0;
    Util::Log::Info(kTag, L"sid: %s, url: %s, tpl: %llu, b: %d, state: %d", SidText(sid).c_str(), url.c_str(),
                    static_cast<unsigned long long>(tpl), found, state);
    // A url that is downloading needs no second request, and a cancelled one was given up when its
    // page was left. Failed and finished ones are requested again.
    if (found && state != kUrlDownloading && state != kUrlCancelled)
        _download_channel->DownloadMaterialFile(sid, tpl, url.c_str());
}

void CRolePartnerHandler::OnDeleteDownloadFile(const wid_t& sid, const uint64_t& tpl, const int& is_thumb,
                                               const wchar_t* url)
{
    Util::Log::Info(kTag, L"sketchpad_id: %s, tpl: %llu, is_thumb: %d, url: %s", SidText(sid).c_str(),
                    static_cast<unsigned long long>(tpl), is_thumb, url ? url : L"");
    _download_channel->CancelDownloadFile(sid, tpl, is_thumb, url);
    // A cancelled file is no longer awaited, so progress reports for it are answered like those of
    // any other file.
    if (!_material_url.empty() && SameNoCase(_material_url, url)) {
        _material_sid = wid_t();
        _material_url.clear();
    }
}

int CRolePartnerHandler::OnDownloadFileProgress(const wchar_t* url, const wid_t& sid, const uint64_t& tpl,
                                                const int& is_thumb, const uint64_t& speed)
{
    Util::Log::Info(kTag,
                    L"OnDownloadFileProgress, url: %s, sketchpad_id: %llu_%u, tpl: %llu, is_thumb: %d, speed: %llu",
                    url ? url : L"", static_cast<unsigned long long>(sid.board), sid.page,
                    static_cast<unsigned long long>(tpl), is_thumb, static_cast<unsigned long long>(speed));
    // Answers 0 for the awaited background and 1 for other files. The test for an empty
    // _material_url is needed because SameNoCase would match a null url against it.
    return !_material_url.empty() && SameNoCase(_material_url, url) ? 0 : 1;
}

int CRolePartnerHandler::OnDownloadFileResult(const wchar_t* url, const wid_t& sid, const uint64_t& tpl,
                                              const int& is_thumb, const wchar_t* local_path, const long& hr)
{
    // The wait ends with success and failure alike.
    if (!_material_url.empty() && SameNoCase(_material_url, url)) {
        _material_sid = wid_t();
        _material_url.clear();
    }
    // A template id together with a cleared thumbnail flag marks a full-size page background;
    // thumbnails and common pictures do not raise this report.
    if (tpl != 0 && is_thumb == 0 && _host_work)
        Board().OnMaterialDownloaded(sid, hr);
    Util::Log::Info(kTag,
                    L"OnDownloadFileResult, sketchpad_id: %llu_%u, hr: 0x%x, url: %s, tpl: %llu, is_thumb: %d, "
                    L"local_path: %s",
                    static_cast<unsigned long long>(sid.board), sid.page, static_cast<unsigned>(hr), url ? url : L"",
                    static_cast<unsigned long long>(tpl), is_thumb, local_path ? local_path : L"");
    const std::wstring path = local_path ? local_path : L"";
    // The url state is written before the board hears of the file, so a lookup the board makes in
    // response sees the new state.
    if (_url_cache)
        _url_cache->SetUrlState(url ? url : L"", hr < 0 ? kUrlFailed : kUrlDone);
    if (_host_work)
        Board().OnFileUpdate(path, hr < 0 ? kUrlFailed : kUrlDone);
    return 0;
}

// Decides whether a page reply is to be used. The first reply for a page is; from the second on,
// the answer is no unless the page is marked for restore.
bool CRolePartnerHandler::TakePageReply(const wid_t& sid)
{
    auto it = _page_get_count.find(sid);
    if (it == _page_get_count.end()) {
        _page_get_count[sid] = 1;
        return true;
    }
    ++it->second;
    // A page marked for restore takes its fresh data once more.
    return _cache && _cache->GetRestoreFlag(sid);
}

// Rebuilds a page from the store's reply and lays this user's unconfirmed records over it. Returns
// false without a cache or when one of those records cannot be added; merged may be partly filled
// by then.
bool CRolePartnerHandler::ApplyPageData(const wid_t& sid, uint64_t snap_ts, const IntermediateObjectList& objects,
                                        const IntermediateActionList& vectors, IntermediateObjectList& merged)
{
    if (!_cache)
        return false;
    // This replaces the page's stored data, and the reply may lack records still in the send
    // queues. That is why they are added again below, the batch on its way before the waiting
    // ones.
    _cache->ReplaceOriginSnapVec(sid, static_cast<int64_t>(snap_ts), AdmitObjects(objects, L"page snapshot"),
                                 AdmitRecords(0, vectors, L"page reply", sid), &merged);
    // The cache keeps what it is given, and the send caches go on merging
    // into their records: it gets copies.
    const uint32_t me = Util::Path::GetCurrentUID();
    if (auto e = _upload_send_cache.find(sid); e != _upload_send_cache.end()) {
        if (!_cache->AppendVec(me, sid, sendcache::CloneActions(e->second->sending), nullptr) ||
            !_cache->AppendVec(me, sid, sendcache::CloneActions(e->second->pending), nullptr))
            return false;
    }
    if (auto e = _real_send_cache.find(sid); e != _real_send_cache.end()) {
        if (!_cache->AppendReal(me, sid, sendcache::CloneActions(e->second->sending), nullptr) ||
            !_cache->AppendReal(me, sid, sendcache::CloneActions(e->second->pending), nullptr))
            return false;
        // The cache knows these records by their start: a grown record
        // would be taken for one it has seen.
        e->second->sealed = true;
    }
    // The upload queue's records are in the cache now too, so they must not grow any more either.
    if (auto e = _upload_send_cache.find(sid); e != _upload_send_cache.end())
        e->second->sealed = true;
    IntermediateObjectList forced;
    // Merges what is still open after the additions; those objects join the ones from the reply,
    // so the caller gets a single list to draw.
    _cache->ForceMerge(sid, &forced);
    merged.insert(merged.end(), forced.begin(), forced.end());
    return true;
}

// Applies one reply of the catch-up download and tells the caller whether it was a repeat, brought
// records or was empty. It uses _cache without a test, so the caller must make sure there is one.
CRolePartnerHandler::VectorReply CRolePartnerHandler::ApplyVectorReply(const wid_t& sid,
                                                                       const IntermediateActionList& vectors,
                                                                       uint64_t ts, const wchar_t* data)
{
    const std::wstring text = data ? data : L"";
    // The reply's data text identifies it. On a repeat the timestamp moves one past the reply, say
    // from 500 to 501, so the next fetch, which starts at the stored value, does not bring the
    // same one again.
    if (text == _cache->GetLastVecName(sid)) {
        _cache->SetMaxDataTimestamp(sid, ts + 1, false);
        Util::Log::Warn(kTag, L"the same reply, ignore. next snap_ts=%ld", static_cast<long>(ts + 1));
        return VectorReply::Same;
    }
    // The timestamp is stored without adding one, so records with the same tick are not skipped.
    // The price is that the last reply may come again, which the text comparison above catches.
    _cache->SetMaxDataTimestamp(sid, ts, false);
    _cache->SetLastVecName(sid, text);
    IntermediateObjectList merged;
    _cache->AppendVec(0, sid, AdmitRecords(0, vectors, L"catch-up", sid), &merged);
    if (_host_work)
        Board().OnAppend(sid, merged);
    CheckCommonFileDownload(sid);
    // This looks at what arrived, not at what was admitted, so a reply whose records were all
    // refused still counts as progress.
    if (!vectors.empty())
        return VectorReply::Applied;
    // An empty reply means the store has nothing newer, so the board is now drawn afresh as a
    // whole.
    ForceRedrawBoard();
    return VectorReply::CaughtUp;
}

void CRolePartnerHandler::ForceRedrawBoard()
{
    if (CSketchpadHostWnd* wnd = _host_work ? _host_work->GetHostWnd() : nullptr)
        wnd->ForceRedraw();
}

// Closes a live batch once it has gone through: its records enter the data cache as this user's
// own, and the page is free for the next batch. If the cache refuses them, the batch stays in
// sending and false is returned. A page without an entry has nothing to commit and gives true.
bool CRolePartnerHandler::CommitRealBatch(const wid_t& sid)
{
    auto it = _real_send_cache.find(sid);
    if (it == _real_send_cache.end())
        return true;
    auto& entry = *it->second;
    if (_cache && !entry.sending.empty() &&
        !_cache->AppendReal(Util::Path::GetCurrentUID(), sid, sendcache::CloneActions(entry.sending), nullptr))
        return false;
    entry.sending.clear();
    entry.first_tick = 0;
    return true;
}

// Frees the page for its next upload. In contrast to CommitRealBatch nothing is written to the
// data cache here.
void CRolePartnerHandler::DropUploadBatch(const wid_t& sid)
{
    auto it = _upload_send_cache.find(sid);
    if (it == _upload_send_cache.end())
        return;
    it->second->sending.clear();
    it->second->first_tick = 0;
}

void CRolePartnerHandler::AddMaterial(const std::wstring& url, uint64_t tpl, const wid_t& sid, float clip_width,
                                      float clip_height)
{
    if (!_url_cache || !_cache || url.empty())
        return;
    sketchpad_meta meta;
    _cache->GetMeta(sid, meta);
    // The template id goes into a local copy of the page's data; the data cache itself is not
    // changed here.
    meta.tpl = tpl;
    _url_cache->AddMaterialUrl(url, meta, sid, clip_width, clip_height);
}

// Prefers the given page. If it has no entry, the first page in the map's order is taken, so
// records of a page already left can still go out. Null means the queue has no pages.
std::shared_ptr<CRoleHandlerBase::SendActionCache> CRolePartnerHandler::EntryFor(const SendCacheMap& cache,
                                                                                 const wid_t& sid)
{
    auto it = cache.find(sid);
    if (it != cache.end())
        return it->second;
    return cache.empty() ? nullptr : cache.begin()->second;
}

// One timer tick offers one page's batch, without force, so the waiting time still applies. True
// means a batch was handed over.
bool CRolePartnerHandler::SendTickBatch(bool real)
{
    auto entry = EntryFor(real ? _real_send_cache : _upload_send_cache, _current_sid);
    return entry && (real ? DoRealActionHelper(entry, 0) : DoUploadActionHelper(entry, 0)) != 0;
}

// Asks the store for the current page's records from the newest timestamp the cache knows;
// begin_tick appears in the log alone. Needs a data cache.
void CRolePartnerHandler::FetchVectorsSince(int64_t begin_tick, const wchar_t* title)
{
    const int64_t start = static_cast<int64_t>(_cache->GetMaxDataTimestamp(_current_sid));
    // The cast to a signed type makes an invalid timestamp show up as negative. The fetch is then
    // skipped, but the role goes on running, whereas a refused request below stops it.
    if (start < 0) {
        Util::Log::Error(kTag, L"GetGapTickPoint fail, sketchpad_id: %llu_%u, ws_ts_max: %lld",
                         static_cast<unsigned long long>(_current_sid.board), _current_sid.page,
                         static_cast<long long>(start));
        return;
    }
    const int res = _ws_channel->DownloadIncAction(_current_sid, 0, start);
    Util::Log::Info(kTag, L"%s, sketchpad_id: %llu_%u, _begin_tick: %lld, ws_ts_max: %lld, tim_ts_min: %lld, res: %d",
                    title, static_cast<unsigned long long>(_current_sid.board), _current_sid.page,
                    static_cast<long long>(begin_tick), static_cast<long long>(start), 0LL, res);
    if (!res)
        StopHelper(WB_E_WS_REQUEST_FAILED, nullptr);
}
