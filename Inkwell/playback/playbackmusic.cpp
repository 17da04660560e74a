/*
 * Keeps a play list of songs as one board element, with a relay per song that holds its playback
 * state, and shares the list with the other users. Records and user input reach the list, which
 * checks the sender where one is named, finds the relay by id and lets it play, pause or seek; the
 * relays report player events back, and the list lays itself out or repaints. _current names the
 * selected song, and SelectItem shuts the old one down before the next takes over. Outgoing lists
 * are rebuilt from the relays, so the relays must be changed before a list is sent, while the
 * list's owner must be read before they are removed.
 */
#include "playback/playbackmusic.h"

#include "playback/playbackdraw.h"
#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/threadcontext.h"

#include <Common/clockmeter.h>
#include <Common/log.h>
#include <Common/path.h>
#include <platform/text.h>

namespace {
constexpr wchar_t kModule[] = L"CPlaybackMusic";

// Null when there is no host work or it is of another type, so each caller tests the result.
CSketchpadHostWork* Worker() { return dynamic_cast<CSketchpadHostWork*>(GetCurHostWork()); }

bool IsEmptyId(const IntermediateObjectID& id) { return id.uid == 0 && id.seq == 0; }
} // namespace

// ---- the relay ------------------------------------------------------------------------

CPlaybackMusicRelay::CPlaybackMusicRelay(CPlaybackMusic* list, const wid_t& sid, const IntermediateObjectID& ioi)
    : CElementBase(ObjTypeKey(ELEM_MUSIC, ioi), nullptr), CPlaybackBase(sid, ioi), _list(list)
{
    _rt = Rect3D();
    _meta_flags = 0;
    _last_tick = 0;
}

void CPlaybackMusicRelay::SetDelOpUid(const uint32_t& uid)
{
    CElementBase::SetDelOpUid(uid);
    // Deactivates first and flushes afterwards, so that an action cached by the deactivation isn't
    // left behind.
    DoActiveHelper(0);
    CElemCacheBase<IntermediateActionMoive>::FlushActions();
}

void CPlaybackMusicRelay::OnMediaPlayer_ErrorNotify(const HRESULT& hr, const std::wstring& reason)
{
    // The base handles the event before the list hears of it, so the list lays itself out from the
    // updated state. The other notices keep this order too. A null _list ends the notice here.
    CPlaybackBase::OnMediaPlayer_ErrorNotify(hr, reason);
    if (_list)
        _list->OnMediaPlayer_ErrorNotify(_ioi, hr, reason);
}

void CPlaybackMusicRelay::OnMediaPlayer_Progress(const std::wstring& uri, const int64_t& position,
                                                 const uint32_t& seek_seq)
{
    if (seek_seq != _seek_seq)
        return; // the base drops it too: no redraw for it
    CPlaybackBase::OnMediaPlayer_Progress(uri, position, seek_seq);
    if (_list)
        _list->OnMediaPlayer_Progress(_ioi, uri, position, seek_seq);
}

void CPlaybackMusicRelay::OnMediaPlayer_MetaCap(const std::wstring& uri, const uint16_t& flags)
{
    CPlaybackBase::OnMediaPlayer_MetaCap(uri, flags);
    if (_list)
        _list->OnMediaPlayer_MetaCap(_ioi, uri, flags);
}

void CPlaybackMusicRelay::OnMediaPlayer_Bitrate(const std::wstring& uri, const int32_t& bitrate)
{
    CPlaybackBase::OnMediaPlayer_Bitrate(uri, bitrate);
    if (_list)
        _list->OnMediaPlayer_Bitrate(_ioi, uri, bitrate);
}

void CPlaybackMusicRelay::OnMediaPlayer_AttachVideo(const std::wstring& uri, std::shared_ptr<video_frame_pool_t> video,
                                                    std::shared_ptr<video_frame_pool_t> subtitle,
                                                    std::shared_ptr<audio_frame_pool_t> audio)
{
    CPlaybackBase::OnMediaPlayer_AttachVideo(uri, video, subtitle, audio);
    if (_list)
        _list->OnMediaPlayer_AttachVideo(_ioi, uri, video, subtitle, audio);
}

void CPlaybackMusicRelay::OnMediaPlayer_StateChange()
{
    // Passes the change on without calling the base, unlike the notices above.
    if (_list)
        _list->OnMediaPlayer_StateChange(_ioi);
}

// ---- the list -------------------------------------------------------------------------

CPlaybackMusic::CPlaybackMusic(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
    : CElementBase(ObjTypeKey(ELEM_MUSIC, ioi), tips), CElemCacheBase<IntermediateActionMediaList>(sid), _page(sid),
      _playing_animation(200, 140, 145), _title_marquee(500)
{
    _rt = Rect3D();
}

CPlaybackMusic::~CPlaybackMusic()
{
    // Flushes only the list's own cached actions, by naming the base; the override would also go
    // through the relays.
    CElemCacheBase<IntermediateActionMediaList>::FlushActions();
    // Relays are shared and hold a plain pointer to this list, so each is detached before the map
    // lets go of it: another holder could keep one alive longer than the list.
    for (auto& relay : _relays)
        relay.second->Detach();
    _relays.clear();
}

void CPlaybackMusic::Dump(std::wstring& text)
{
    CElementBase::Dump(text);
    wchar_t line[128];
    swprintf(line, 128, L"\t\t\t CPlaybackMusic _last_scale_ratio: %.5f\n", static_cast<double>(_last_scale_ratio));
    text += line;
}

void CPlaybackMusic::Redraw()
{
    if (ISketchpadHostWnd* wnd = GetCurHostWnd())
        wnd->RequestRedraw(0);
}

// Null when nothing is selected or the selected song has left the list; callers must test it.
std::shared_ptr<CPlaybackMusicRelay> CPlaybackMusic::GetCurRelay() const
{
    auto it = _relays.find(_current);
    return it == _relays.end() ? nullptr : it->second;
}

// Goes round in key order, not in the order of adding: with A, B and C, the song before A is C. A
// single song has no other neighbour and gives null, and a missing current song gives the last
// one.
std::shared_ptr<CPlaybackMusicRelay> CPlaybackMusic::GetPrevRelay() const
{
    if (_relays.empty())
        return nullptr;
    auto it = _relays.find(_current);
    if (it == _relays.end())
        return _relays.rbegin()->second;
    auto prev = it == _relays.begin() ? std::prev(_relays.end()) : std::prev(it);
    return prev == it ? nullptr : prev->second;
}

// The mirror of GetPrevRelay: after the last song comes the first, which is also the answer when
// the current one is missing.
std::shared_ptr<CPlaybackMusicRelay> CPlaybackMusic::GetNextRelay() const
{
    if (_relays.empty())
        return nullptr;
    auto it = _relays.find(_current);
    if (it == _relays.end())
        return _relays.begin()->second;
    auto next = std::next(it) == _relays.end() ? _relays.begin() : std::next(it);
    return next == it ? nullptr : next->second;
}

// Gives the local user's uid only if that user owns every song, and 0 for an empty list, mixed
// owners or another user. DoSyncSendList takes 0 as a sign to send nothing, so ask before removing
// relays.
uint32_t CPlaybackMusic::GetListOwner() const
{
    if (_relays.empty())
        return 0;
    const uint32_t owner = _relays.begin()->second->GetOwnerId();
    for (const auto& relay : _relays)
        if (relay.second->GetOwnerId() != owner)
            return 0;
    return IsCurrentUid(owner) ? owner : 0;
}

bool CPlaybackMusic::IsCurrentOwner() const
{
    auto relay = GetCurRelay();
    return relay && IsCurrentUid(relay->GetOwnerId());
}

// A new relay starts as an unselected list member; SelectItem or SetAttr clears that mark. An
// existing relay under the same id would be replaced without being detached, so callers check for
// the id first.
std::shared_ptr<CPlaybackMusicRelay> CPlaybackMusic::MakeRelay(const IntermediateObjectID& id)
{
    auto relay = std::make_shared<CPlaybackMusicRelay>(this, _page, id);
    relay->SetListMember(1);
    _relays[id] = relay;
    return relay;
}

// Builds a starting record for a song known only from a list item: ready, not playing, with both
// ticks equal. The owner is also entered as the operating user.
std::shared_ptr<IntermediateObjectMoive> CPlaybackMusic::FirstRecord(const IntermediateObjectID& id,
                                                                     const IntermediateMediaItem& item,
                                                                     const int64_t& tick, const uint32_t& owner)
{
    auto record = std::make_shared<IntermediateObjectMoive>(id);
    record->url = item.url;
    record->cover = item.cover;
    record->title = item.title;
    record->duration = item.duration;
    record->state = 2;
    record->manualPlayTs = 0;
    record->autoPlayTs = 0;
    record->status = kPmsReady;
    record->kind = kMediaAudio;
    record->owner = owner;
    record->op_uid = owner;
    record->begin_tick = record->end_tick = tick;
    return record;
}

// Leaves _current alone, so a caller that drops the selected song has to select another one. An
// unknown id is ignored.
void CPlaybackMusic::DropRelay(const IntermediateObjectID& id)
{
    auto it = _relays.find(id);
    if (it == _relays.end())
        return;
    it->second->Detach();
    _relays.erase(it);
}

// Without a role that allows it, a sender must own both the new list and every song now in it. If
// user 7 sends a list while one song belongs to user 9, the whole list is refused and nothing
// changes.
int CPlaybackMusic::SetListFrom(IntermediateObjectMediaList* record, const uint32_t& sender, const bool& role_allows)
{
    if (!record)
        return 0;
    bool foreign = record->owner != sender;
    for (const auto& relay : _relays)
        foreign = foreign || relay.second->GetOwnerId() != sender;
    if (foreign && !role_allows) {
        Util::Log::Error(kModule, L"SetList refused, sender: %u, owner: %u", sender, record->owner);
        return 0;
    }
    return SetList(record, 0, 0);
}

// Brings the relays in line with the record: songs missing from it are dropped, new ones get a
// relay, and those already present keep their state, even if the record describes them
// differently.
int CPlaybackMusic::SetList(IntermediateObjectMediaList* record, const int&, const int&)
{
    _refresh_seq = GetCurRefreshSeq();
    if (!record)
        return 0;
    Util::Log::Info(kModule, L"----SetList oid: %llu, tick: %lld", static_cast<unsigned long long>(record->ioi.seq),
                    static_cast<long long>(record->end_tick));
    // Collected first, because DropRelay erases from the map this loop walks through.
    std::vector<IntermediateObjectID> gone;
    for (const auto& relay : _relays)
        if (!record->list.count(relay.first))
            gone.push_back(relay.first);
    for (const auto& id : gone)
        DropRelay(id);
    // One tick older than the list, so 1000 gives 999; a tick of 0 stays 0.
    const int64_t tick = record->begin_tick ? record->begin_tick - 1 : 0;
    for (const auto& item : record->list) {
        if (_relays.count(item.first))
            continue;
        MakeRelay(item.first);
        auto first = FirstRecord(item.first, item.second, tick, record->owner);
        // Goes through the list's own SetAttr, which makes the song current if none has been
        // selected yet.
        SetAttr(first.get(), 2);
    }
    // Covers a selected song that the new list no longer contains: the first in key order takes
    // over. After an empty list _current names no relay.
    if (!_relays.count(_current) && !record->list.empty())
        SelectItem(record->list.begin()->first);
    UpdateLayout();
    return 1;
}

int CPlaybackMusic::SetMediaAttr(const IntermediateObjectMoive& record, const int32_t& eot,
                                 const IntermediateObjectID*)
{
    // Works on a copy, since SetAttr takes a record it may change. Ownership is checked when
    // GetRecordSender names a uid; with 0 the record is applied directly.
    IntermediateObjectMoive copy = record;
    const RecordSender sender = GetRecordSender();
    return sender.uid ? SetAttrFrom(&copy, eot, sender.uid, sender.role_allows) : SetAttr(&copy, eot);
}

void CPlaybackMusic::SetMediaListId(const IntermediateObjectID& list_id)
{
    Util::Log::Warn(kModule, L"SetMediaListId, list: %s names movies", FormatObjID(list_id).c_str());
}

void CPlaybackMusic::SetList(const IntermediateObjectMediaList& list, const int32_t& eot)
{
    IntermediateObjectMediaList copy = list;
    const RecordSender sender = GetRecordSender();
    if (sender.uid)
        SetListFrom(&copy, sender.uid, sender.role_allows);
    else
        SetList(&copy, eot, 0);
}

// Adds a song for the local user. A known id gets no second relay, but the list is sent again all
// the same.
int CPlaybackMusic::AddMusic(const IntermediateObjectID& id, const IntermediateMediaItem& item)
{
    _refresh_seq = GetCurRefreshSeq();
    const int64_t tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    Util::Log::Info(kModule, L"----AddMusic oid: %llu, tick: %lld", static_cast<unsigned long long>(id.seq),
                    static_cast<long long>(tick));
    const uint32_t uid = Util::Path::GetCurrentUID();
    if (!_relays.count(id)) {
        auto relay = MakeRelay(id);
        auto first = FirstRecord(id, item, tick, uid);
        // Set on the relay itself, not through the list's SetAttr, so _current isn't touched yet
        // and the selection below goes through SelectItem.
        relay->SetAttr(first.get(), 2);
    }
    DoSyncSendList2(uid, id, item);
    if (IsEmptyId(_current) || !_relays.count(_current))
        SelectItem(id);
    UpdateLayout();
    return 1;
}

// Unless the role allows more, the record must name its sender as owner, and the song must be
// unknown, without an owner or already the sender's. User 7 therefore can't take over a song of
// user 9 by sending a record with owner 7.
int CPlaybackMusic::SetAttrFrom(IntermediateObjectMoive* record, const int& operation, const uint32_t& sender,
                                const bool& role_allows)
{
    if (!record)
        return 0;
    auto it = _relays.find(record->ioi);
    const uint32_t known = it == _relays.end() ? 0 : it->second->GetOwnerId();
    if (!role_allows && (record->owner != sender || (known != 0 && known != sender))) {
        Util::Log::Error(kModule, L"SetAttr refused, sender: %u, owner: %u", sender, record->owner);
        return 0;
    }
    return SetAttr(record, operation);
}

int CPlaybackMusic::SetAttr(IntermediateObjectMoive* record, const int& operation)
{
    _refresh_seq = GetCurRefreshSeq();
    if (!record)
        return 0;
    Util::Log::Info(kModule, L"----SetAttr oid: %llu, state: %d, tick: %lld",
                    static_cast<unsigned long long>(record->ioi.seq), static_cast<int>(record->status),
                    static_cast<long long>(record->end_tick));
    auto it = _relays.find(record->ioi);
    // A record doesn't create a song; only SetList and AddMusic do.
    if (it == _relays.end())
        return 0;
    // The first record to arrive while nothing is selected makes its song current. There is no
    // earlier song to shut down, so SelectItem isn't needed.
    if (IsEmptyId(_current)) {
        _current = record->ioi;
        it->second->SetListMember(0);
    }
    // Read before the call below, which gets the record through a pointer that allows changes.
    const bool play = record->status == kPmsPlaying;
    if (!it->second->SetAttr(record, operation))
        return 0;
    // A song that starts playing takes over the selection, so the players of all users move to the
    // same song. SelectItem ends with a layout, hence the early return.
    if (!(record->ioi == _current) && play) {
        SelectItem(record->ioi);
        return 1;
    }
    UpdateLayout();
    return 1;
}

void CPlaybackMusic::RefreshItemTimers()
{
    for (auto& relay : _relays)
        relay.second->CheckStateTimer();
}

// Shuts the old song down, flushes its actions and marks it as a list member before the new one
// becomes current. The id should already be in _relays, since the old song is stopped before the
// lookup. Selecting the current song again does nothing.
void CPlaybackMusic::SelectItem(const IntermediateObjectID& id)
{
    if (id == _current)
        return;
    if (auto current = GetCurRelay()) {
        current->DoActiveHelper(0);
        current->FlushActions();
        current->SetListMember(1);
    }
    auto it = _relays.find(id);
    if (it == _relays.end())
        return;
    _current = id;
    it->second->SetListMember(0);
    // Called directly because no player event announces the switch; it renews the layout and
    // matches the animations to the new song.
    OnMediaPlayer_StateChange(id);
}

// Turns the code of a row, its delete button or its play button into the song's id: MIC_ROW + 2
// means the third relay in key order. Other codes and rows past the end give an empty id. A code
// is only a position, so look up the id before changing the list.
IntermediateObjectID CPlaybackMusic::ItemKeyOfCode(const int32_t& code) const
{
    int32_t index = -1;
    if (code >= MIC_ROW_DELETE && code < 400)
        index = code - MIC_ROW_DELETE;
    else if (code >= MIC_ROW && code < 200)
        index = code - MIC_ROW;
    else if (code >= MIC_ROW_PLAY && code < 600)
        index = code - MIC_ROW_PLAY;
    if (index < 0 || static_cast<size_t>(index) >= _relays.size())
        return IntermediateObjectID();
    return std::next(_relays.begin(), index)->first;
}

// Selects the song first and then plays whatever is current. For the song already selected it only
// calls play; an unknown row returns 0.
int CPlaybackMusic::PlayItemOfCode(const int32_t& code)
{
    const IntermediateObjectID id = ItemKeyOfCode(code);
    if (IsEmptyId(id))
        return 0;
    if (!(id == _current))
        SelectItem(id);
    if (auto relay = GetCurRelay())
        relay->DoPlayHelper();
    return 1;
}

void CPlaybackMusic::RemoveWholeElement()
{
    if (IPrensentEntry* entry = GetCurPrensentEntry())
        entry->RemoveElem(ELEM_MUSIC, _id.ioi, 0);
}

void CPlaybackMusic::DeleteItemOfCode(const int32_t& code)
{
    const IntermediateObjectID id = ItemKeyOfCode(code);
    auto it = _relays.find(id);
    if (IsEmptyId(id) || it == _relays.end())
        return;
    // Read while the song is still there: after the last one is gone GetListOwner would give 0 and
    // the emptied list would not be sent.
    const uint32_t owner = GetListOwner();
    const bool was_current = id == _current;
    it->second->DoActiveHelper(0);
    DropRelay(id);
    // Sent after the drop, so the deleted song is missing from the list that goes out.
    DoSyncSendList(owner);
    if (_relays.empty()) {
        RemoveWholeElement();
        // Nothing of the element is touched after its removal.
        return;
    }
    // _current still names the dropped song here, so SelectItem finds no old relay to stop and
    // goes straight to the new one.
    if (was_current)
        SelectItem(_relays.begin()->first);
    UpdateLayout();
    Redraw();
}

// Takes a snapshot of all relays. The operating user is the local one, while the owner is whatever
// the caller passes.
std::shared_ptr<IntermediateActionMediaList> CPlaybackMusic::BuildList(const uint32_t& owner)
{
    auto list = std::make_shared<IntermediateActionMediaList>(_id.ioi);
    list->begin_tick = list->end_tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    list->owner = owner;
    list->op_uid = Util::Path::GetCurrentUID();
    for (const auto& relay : _relays) {
        IntermediateMediaItem item;
        item.url = platform::WideToUtf8(relay.second->GetFilePath());
        item.title = platform::WideToUtf8(relay.second->GetTitle());
        item.cover = platform::WideToUtf8(relay.second->GetCover());
        item.category = kMediaAudio;
        // Milliseconds to whole seconds, with the rest cut off: 90500 becomes 90.
        item.duration = static_cast<uint32_t>(relay.second->GetDuration() / 1000);
        list->list[relay.first] = item;
    }
    return list;
}

// Sends only lists the local user owns. The list is cached here and goes out with the other cached
// actions.
void CPlaybackMusic::DoSyncSendList(const uint32_t& owner)
{
    if (owner == 0 || !IsCurrentUid(owner))
        return;
    Util::Log::Info(kModule, L"----DoSyncSendList owner_id: %lld", static_cast<long long>(owner));
    CacheAction(BuildList(owner), false);
}

void CPlaybackMusic::DoSyncSendList2(const uint32_t& owner, const IntermediateObjectID& id,
                                     const IntermediateMediaItem& item)
{
    if (owner == 0 || !IsCurrentUid(owner))
        return;
    Util::Log::Info(kModule, L"----DoSyncSendList2 owner_id: %lld", static_cast<long long>(owner));
    auto list = BuildList(owner);
    // Adds the item only if no relay has supplied it; an entry built from a relay is kept as it
    // is.
    if (!list->list.count(id))
        list->list[id] = item;
    CacheAction(list, false);
}

void CPlaybackMusic::FlushActions()
{
    // The list goes before the records of its songs, because a receiver ignores a record whose
    // song it doesn't know.
    CElemCacheBase<IntermediateActionMediaList>::FlushActions();
    for (auto& relay : _relays)
        relay.second->FlushActions();
}

void CPlaybackMusic::SetDelOpUid(const uint32_t& uid)
{
    CElementBase::SetDelOpUid(uid);
    if (auto current = GetCurRelay())
        current->SetDelOpUid(uid);
    // The order matters: the owner is read while there are songs to read it from, their elements
    // are removed while the ids are at hand, and only then are the relays detached and cleared.
    // The list sent at the end is therefore empty.
    const uint32_t owner = GetListOwner();
    if (IPrensentEntry* entry = GetCurPrensentEntry())
        for (const auto& relay : _relays)
            entry->RemoveElem(ELEM_MUSIC, relay.first, _id.ioi.uid);
    for (auto& relay : _relays)
        relay.second->Detach();
    _relays.clear();
    DoSyncSendList(owner);
}

// ---- input ----------------------------------------------------------------------------

bool CPlaybackMusic::LButtonDown(const int32_t& state, const PointOpt&)
{
    // Pressing the volume button or the popup opens or keeps the popup; a press anywhere else
    // closes it. Without a current song, a context or a laid-out volume button it can't open.
    auto volume = _regions.find(MUR_VOLUME);
    if ((state == MIC_VOLUME || state == MIC_VOLUME_POPUP) && GetCurRelay() && GetCurGraphContext() &&
        volume != _regions.end() && !volume->second.IsEmpty()) {
        _regions[MUR_VOLUME_POPUP] = playbackdraw::VolumePopupRect(volume->second, PixelUnit(), ViewRect().top);
    } else {
        _regions.erase(MUR_VOLUME_POPUP);
    }
    return false;
}

bool CPlaybackMusic::LButtonDBlick(const int32_t& state, const PointOpt&)
{
    if (state >= MIC_ROW && state < 200 && PlayItemOfCode(state)) {
        Redraw();
        return true;
    }
    return false;
}

void CPlaybackMusic::LButtonUp(const int32_t& state, const PointOpt& point)
{
    if (!GetCurGraphContext())
        return;
    // Ends the drag before anything else; the seek below works out its target again from the
    // release point.
    _drag_position = -1;
    if (state != MIC_VOLUME && state != MIC_VOLUME_POPUP)
        _regions.erase(MUR_VOLUME_POPUP);
    auto current = GetCurRelay();
    if (state == MIC_CLOSE) {
        RemoveWholeElement();
        Redraw();
    } else if (state == MIC_PLAY && current) {
        if (current->GetPlayerState() == PSE_PLAYING)
            current->DoPauseHelper();
        else
            current->DoPlayHelper();
    } else if ((state == MIC_PREV || state == MIC_NEXT) && current) {
        // Null for a list of one song, so the buttons then do nothing.
        auto to = state == MIC_PREV ? GetPrevRelay() : GetNextRelay();
        if (to) {
            // Selected before it is played, so the old song is stopped and the new one is no
            // longer marked as a mere list member.
            SelectItem(to->GetObjectID());
            to->DoPlayHelper();
            Redraw();
        }
    } else if (state == MIC_SEEK && current && current->GetDuration() > 0 && !IsFloatNA(point.x)) {
        // A release outside the bar fails here and drops the seek. The local position is set
        // before the request, so it already holds the target.
        int64_t position = 0;
        if (SeekPositionFromPoint(point, position)) {
            current->SetSpendTick(position);
            current->DoSeekHelper(position, 1);
        }
    } else if (state == MIC_VOLUME_POPUP && current) {
        float volume = 0;
        // The cast cuts off the fraction: 49.9 becomes 49.
        if (!IsFloatNA(point.y) && VolumeFromPoint(point, volume))
            current->SetVolume(static_cast<uint16_t>(volume));
    } else if (state >= MIC_ROW_DELETE && state < 400) {
        DeleteItemOfCode(state);
    } else if (state >= MIC_ROW_PLAY && state < 600) {
        if (PlayItemOfCode(state))
            Redraw();
    } else if (state == MIC_ADD) {
        // At the limit the button does nothing. Below it the host is only notified; the song
        // itself arrives later through AddMusic or a list.
        if (static_cast<uint64_t>(_relays.size()) < GetCurMusicLimit())
            if (CSketchpadHostWork* work = Worker())
                work->NotifyAppendMusic(_page);
    } else if (state == MIC_LIST) {
        _list_expanded = _list_expanded ? 0 : 1;
        UpdateLayout();
    }
}

bool CPlaybackMusic::MouseMove_Focus(const int32_t&, const Point3D& point, const int32_t& state, const Size3D& delta)
{
    if (_rt.Width() < 1e-5f || _rt.Height() < 1e-5f)
        return false;
    // Without a current song there is nothing to drag, not even the panel, yet the move counts as
    // handled.
    auto current = GetCurRelay();
    if (!current)
        return true;
    if (state == MIC_PANEL) {
        Rect3D r = _rt;
        r.Offset(delta.width, delta.height);
        if (!(r.Width() > 1e-5f && r.Height() >= 1e-5f))
            return false;
        _rt = r;
        UpdateLayout();
        Util::Log::Info(kModule, L"MouseMove_Focus2, _rt(%.4f, %.4f, %.4f, %.4f)", _rt.left, _rt.top, _rt.right,
                        _rt.bottom);
    } else if (state == MIC_SEEK) {
        int64_t position = 0;
        if (!GetCurGraphContext() || !SeekPositionFromPoint(point, position))
            return false;
        // Only remembered while dragging; the player is asked to seek once, on release. Volume, in
        // contrast, changes with each move.
        _drag_position = position;
    } else if (state == MIC_VOLUME_POPUP) {
        float volume = 0;
        if (VolumeFromPoint(point, volume))
            current->SetVolume(static_cast<uint16_t>(volume));
    }
    return true;
}

void CPlaybackMusic::SetCursor(const uint32_t&, const int32_t&) { Redraw(); }

void CPlaybackMusic::MouseLeave() { Redraw(); }

// Drops the unfinished drag and the popup without a new layout or a redraw.
void CPlaybackMusic::KillFocus()
{
    _drag_position = -1;
    _regions.erase(MUR_VOLUME_POPUP);
}

void CPlaybackMusic::StartActivity()
{
    _drag_position = -1;
    // Only the selected song is activated, and StopActivity deactivates it again in the same way;
    // the others stay list members.
    if (auto current = GetCurRelay())
        current->DoActiveHelper(1);
    _regions.erase(MUR_VOLUME_POPUP);
    UpdateLayout();
}

void CPlaybackMusic::StopActivity()
{
    _drag_position = -1;
    if (auto current = GetCurRelay())
        current->DoActiveHelper(0);
    _regions.erase(MUR_VOLUME_POPUP);
    UpdateLayout();
}

void CPlaybackMusic::EnableOperate(const int32_t&) { UpdateLayout(); }

// ---- the relays' notices --------------------------------------------------------------

void CPlaybackMusic::OnMediaPlayer_ErrorNotify(const IntermediateObjectID&, const HRESULT&, const std::wstring&)
{
    UpdateLayout();
    Redraw();
}

int CPlaybackMusic::OnMediaPlayer_Progress(const IntermediateObjectID&, const std::wstring&, const int64_t&,
                                           const uint32_t&)
{
    // Progress moves no region, so a repaint is enough. Reports from before the latest seek were
    // already dropped by the relay.
    Redraw();
    return 1;
}

void CPlaybackMusic::OnMediaPlayer_MetaCap(const IntermediateObjectID&, const std::wstring&, const uint16_t& flags)
{
    Util::Log::Info(kModule, L"CPlaybackMusic::OnMediaPlayer_MetaCap, flags: 0x%x", flags);
    UpdateLayout();
    Redraw();
}

void CPlaybackMusic::OnMediaPlayer_Bitrate(const IntermediateObjectID& id, const std::wstring&, const int32_t& bitrate)
{
    if (CSketchpadHostWork* work = Worker())
        work->NotifyMoiveBitrate(id, bitrate);
}

void CPlaybackMusic::OnMediaPlayer_AttachVideo(const IntermediateObjectID&, const std::wstring&,
                                               std::shared_ptr<video_frame_pool_t>,
                                               std::shared_ptr<video_frame_pool_t>,
                                               std::shared_ptr<audio_frame_pool_t> audio)
{
    // A music list shows no picture, so only the audio pool is handed on; video and subtitles are
    // ignored.
    if (CSketchpadHostWork* work = Worker())
        work->NotifyMoiveAudio(std::move(audio));
}

void CPlaybackMusic::OnMediaPlayer_StateChange(const IntermediateObjectID&)
{
    UpdateLayout();
    if (auto current = GetCurRelay()) {
        // Judged by the current song, whichever relay sent the notice, so an event from another
        // song can't start or stop the animations.
        const int playing = current->GetPlayerState() == PSE_PLAYING ? 1 : 0;
        _playing_animation.SetRunning(playing);
        _title_marquee.SetRunning(playing);
    }
}
