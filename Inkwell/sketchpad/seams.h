#pragma once
// What the lower layers (elements, drawing context, popups) call on the board
// worker, host window, page table, pages, input entry, role handler and audio
// players. The board's classes derive from these; each holds only the calls
// made from below, so those layers build and test without the board.

#include <Inkwell/meetinghub.h>

#include <Common/xdata/geometry.h>
#include <Common/xdata/records.h>
#include <platform/types.h>

#include <cstdint>
#include <functional>
#include <memory>

class CAuthorTips;
class CElementBase;
struct ElemActiveDesc;

class ISketchpadHostWork {
public:
    virtual ~ISketchpadHostWork() = default;
    // The local edit's action records, for the other participants.
    virtual void AppendLocalActions(const wid_t& sid, const IntermediateActionList& actions) = 0;
    virtual void RequestUserName(uint32_t uid) = 0;
    // Scale and scroll ranges and positions, to the host program.
    virtual void NotifyScaleScrollMeta() = 0;
    // The local visible area, to the role handler.
    virtual void NotifyMagnifier() = 0;
    // A clear took elements off the current page: the clear notice.
    virtual void NotifyPageCleared(const uint32_t& op_uid, const int32_t& clear_type) = 0;
};

class ISketchpadHostWnd {
public:
    virtual ~ISketchpadHostWnd() = default;
    virtual HWND GetHwnd() const = 0;
    // Marks the window dirty; at_once repaints now, else on the redraw timer.
    virtual void RequestRedraw(const int32_t at_once) = 0;
    // A redraw on the timer, after a view change.
    virtual void ScheduleRedraw() = 0;
    virtual void ShowAuthorTip(const Point3D& point, const IntermediateObjectID& ioi) = 0;
};

class ISketchpadPage {
public:
    virtual ~ISketchpadPage() = default;
    // 1 moved on top of its group, 0 not.
    virtual int32_t BringElement2TopInGroup(const int32_t elem_type, std::shared_ptr<CElementBase> elem) = 0;
    // 0 applied, 1 the element is not on the page.
    virtual int32_t MoveElem(const std::shared_ptr<IntermediateObjectMove>& move) = 0;
};

class ISketchpadTable {
public:
    virtual ~ISketchpadTable() = default;
    // The page that holds the element, or none.
    virtual std::shared_ptr<ISketchpadPage> GetPageByObj(const IntermediateObjectID& ioi) = 0;
    virtual int32_t RemoveElem(const IntermediateObjectID& ioi, const uint32_t& uid) = 0;
    // The current page's active element: 0 when there is none; setting one
    // ends the activity of the element active before.
    virtual int GetActiveElem(ElemActiveDesc& desc, int32_t* editing) = 0;
    virtual void SetActiveElem(const ElemActiveDesc& desc, const int32_t& edit) = 0;
};

class IPrensentEntry {
public:
    virtual ~IPrensentEntry() = default;
    // Deletes an element as the local user (menu command, Delete key).
    virtual void RemoveElem(const int32_t& kind, const IntermediateObjectID& ioi, const uint32_t& owner) = 0;
};

class IRoleHandler {
public:
    virtual ~IRoleHandler() = default;
    virtual void OnPageSwitched(uint64_t board, uint32_t page) = 0;
};

// What the worker routes to an audio player: the results of its audio effect.
class IMediaPlayerAudio {
public:
    virtual ~IMediaPlayerAudio() = default;
    virtual void OnAudioEffectError(int32_t code) = 0;
    virtual void OnAudioEffectDuration(int64_t duration_ms) = 0;
    virtual void OnAudioEffectProgress(int64_t position_ms, uint32_t seek_seq) = 0;
};

// What a page asks of its movies (element type 14) and its music element
// (type 15). The media player's playback elements derive from CElementBase
// and from this; each kind answers the calls that concern it.
class IPlaybackElement {
public:
    virtual ~IPlaybackElement() = default;
    // A media record; extra: the id of the item the local user added, or null.
    virtual int SetMediaAttr(const IntermediateObjectMoive& record, const int32_t& eot,
                             const IntermediateObjectID* extra) = 0;
    // Movies: the media list that holds the movie.
    virtual void SetMediaListId(const IntermediateObjectID& list_id) = 0;
    // Movies: the owner withdraws the movie from the synchronised list.
    virtual void SyncClearList() = 0;
    // Music: the play list, and one item the local user added.
    virtual void SetList(const IntermediateObjectMediaList& list, const int32_t& eot) = 0;
    // 1 when the item joined the list.
    virtual int AddMusic(const IntermediateObjectID& item_id, const IntermediateMediaItem& item) = 0;
    // The sync timers of a playing movie, or of every music item.
    virtual void CheckSyncTimers() = 0;
};

// Makes the playback element of a page for type 14 or 15; registered by the
// media player. Without one, media records are logged and skipped.
using PlaybackElementFactory = std::function<std::shared_ptr<CElementBase>(
    const int32_t& type, const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)>;
void SetPlaybackElementFactory(PlaybackElementFactory factory);
const PlaybackElementFactory& GetPlaybackElementFactory();
