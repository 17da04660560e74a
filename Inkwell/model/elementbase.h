#pragma once
// The base of every element on a board page, its key and descriptors, the
// action cache that batches an element's local edits for the board worker,
// and the free rules the page's hit finder and the undo list use.

#include "model/mergerules.h"
#include "sketchpad/threadcontext.h"

#include <Common/threadpool.h>
#include <Common/xdata/geometry.h>
#include <Common/xdata/records.h>
#include <Inkwell/meetinghub.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAuthorTips;
class CActionCmdList;
class CGraphContext;

// Element type numbers; the page keeps one group per type.
enum ElemType : int32_t {
    ELEM_FIXED_IMAGE = 1,
    ELEM_LINE = 10,
    ELEM_TEXT = 11,
    ELEM_SCALE_IMAGE = 12,
    ELEM_MOIVE = 14,
    ELEM_MUSIC = 15,
    ELEM_LASER = 17,
    ELEM_THICK_BORDER = 19,
    ELEM_DIAGRAM = 24,
    ELEM_SEL = 25,
};

class ObjTypeKey {
public:
    ObjTypeKey(const int32_t& type = 0, const IntermediateObjectID& ioi = IntermediateObjectID()) : type(type), ioi(ioi) {}
    void Reset()
    {
        type = 0;
        ioi = IntermediateObjectID();
    }

    int32_t type;
    IntermediateObjectID ioi;
};

// What was hit or is active: state -1 nothing, 0 the body, else a part the
// element class defines.
struct ElemActiveDesc {
    int32_t kind = 0;
    IntermediateObjectID key;
    int32_t state = -1;
    PointOpt point;

    void Reset() { *this = ElemActiveDesc(); }
};

class CElementBase;

// Told when what an element draws or where it lies changes, so that the page
// keeps its kept layer and its hit index in step. appended: the axis box of
// a segment added at the end of a stroke, when nothing else changed.
class IElementObserver {
public:
    virtual void OnElementChanged(CElementBase& elem, const Rect3D* appended) = 0;

protected:
    ~IElementObserver() = default;
};

// What the page keeps on each of its elements for its layers and hit index.
struct ElemPageSlots {
    bool kept = false;    // drawn into the kept line layer
    bool touched = false; // changed since the layer was last brought up to date
    RECT box{};           // back-buffer pixels it covers in the kept layer
    bool indexed = false; // in the hit index, over the cells below
    int cells[4]{};       // first column, first row, last column, last row
    uint32_t slot = 0;    // its entry in the index
    PixelRational width;  // the stroke width the index counted
};

struct ElemDrawParam {
    uint32_t op_type = 0;
    CGraphContext* context = nullptr;
    Rect3D clip;
    int32_t pass = 1; // 1 main pass, 5 the background's post pass
};

class CElementBase {
public:
    CElementBase(const ObjTypeKey& key, CAuthorTips* tips);
    CElementBase(const CElementBase&) = delete;
    CElementBase& operator=(const CElementBase&) = delete;
    virtual ~CElementBase();

    virtual void Dump(std::wstring& text);
    virtual void SetDelOpUid(const uint32_t& uid);
    virtual bool GetRect(Rect3D& rect);
    virtual bool GetBoundRect(Rect3D& rect);
    virtual bool LButtonDown(const int32_t& state, const PointOpt& point);
    virtual bool LButtonDBlick(const int32_t& state, const PointOpt& point);
    virtual void LButtonUp(const int32_t& state, const PointOpt& point);
    virtual void KillFocus();
    virtual bool MouseMove_Focus(const int32_t& button, const Point3D& point, const int32_t& state, const Size3D& delta);
    virtual void SetCursor(const uint32_t& op_type, const int32_t& state);
    virtual void MouseLeave();
    virtual void MouseWheel(const float& delta);
    virtual void StartActivity();
    virtual void StopActivity();
    virtual bool HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc);
    virtual void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state);
    virtual bool IsWashout();
    virtual bool UpdateFileState(const wchar_t* path, const int32_t& state);
    virtual bool KeyDown(const int32_t& vk);
    virtual bool Char(const uint32_t& ch);
    virtual void SetActive(const int32_t& active);
    virtual void SetFocus(const int32_t& edit);
    virtual bool IsEditing();
    virtual void FlushActions();
    virtual bool IsIgnoreClip();
    virtual void EnableOperate(const int32_t& enable);
    virtual double GetArea();
    virtual bool InsureInside();
    virtual bool IsOwnedBySelf();
    virtual uint32_t GetOwnerUid();
    // Whether a clear removes this element; the page's undo list gives the
    // element's first ticks through the board's data cache.
    virtual bool shouldClearObj(const wid_t& sid, uint32_t op_uid, int32_t clear_type, int64_t clear_tick);
    // The same rule with the ticks read from the given list (none: not found).
    bool ShouldClearWithTicks(const CActionCmdList* ticks, uint32_t op_uid, int32_t clear_type, int64_t clear_tick);

    bool MakeActiveDesc(ElemActiveDesc& desc, const int32_t& state, const Point3D& point);
    void GetKey(ObjTypeKey& key) const { key = _id; }
    int32_t GetType() const { return _id.type; }
    const IntermediateObjectID& GetId() const { return _id.ioi; }
    uint64_t GetOrder() const { return _order; }
    void SetOrder(const uint64_t& order) { _order = order; }
    uint32_t GetDelOpUid() const { return _delop_uid; }
    void SetObserver(IElementObserver* observer) { _observer = observer; }
    IElementObserver* GetObserver() const { return _observer; }
    void NotifyChanged(const Rect3D* appended = nullptr)
    {
        if (_observer)
            _observer->OnElementChanged(*this, appended);
    }
    ElemPageSlots& Slots() { return _slots; }

protected:
    ObjTypeKey _id;
    uint32_t _delop_uid = 0;
    CAuthorTips* _tips = nullptr;
    Rect3D _rt;
    int32_t _enable = 0;
    uint64_t _refresh_seq = 0;
    uint64_t _order = 0;
    IElementObserver* _observer = nullptr;
    ElemPageSlots _slots;
};

// Process-wide, growing from 1.
uint64_t NextElemOrder();
// "%u_%llu": user id, sequence.
std::wstring FormatObjID(const IntermediateObjectID& ioi);
// 0xRRGGBBAA of a selection frame and its handles.
uint32_t SelectionFrameColor(const int32_t& focus_state, const int32_t& hover_state);
bool ToolMatchesElemType(const int32_t& type, const uint32_t& op_type);
bool IsRemovableElemType(const int32_t& type);
bool IsOwnAction(const IntermediateActionBase& action);
// The mouse cursor over the thread's board window (Qt::CursorShape); nothing without one.
void SetHostCursor(int shape);

// Set while the role handler applies other participants' live actions.
bool IsApplyingRealActions();
void SetApplyingRealActions(bool applying);
// The participant whose live actions are being applied, with whether that
// participant's role may act on what others own; sender 0 when the records
// come from no known participant (the room's store, the local user).
struct RecordSender {
    uint32_t uid = 0;
    bool role_allows = false;
};
RecordSender GetRecordSender();
void SetRecordSender(const RecordSender& sender);

// The page's element groups by type; each group in ascending stacking order.
using ElemGroups = std::map<int32_t, std::vector<std::shared_ptr<CElementBase>>>;

// The element under the mouse for tool op_type: groups 14, 15, 24, 11, 12,
// 10 that the tool acts on, each from the top down; other users' elements
// only when edit_others. A movie or music hit wins over any other; then the
// smallest area, the first found among equals. Null when nothing is hit.
std::shared_ptr<CElementBase> FindHitElem(const ElemGroups& groups, const uint32_t& op_type, const Point3D& point,
                                          const bool& edit_others, ElemActiveDesc& desc);
// The eraser's target: groups 24, 10, 11, smallest area, no tool check.
std::shared_ptr<CElementBase> FindEraseElem(const ElemGroups& groups, const Point3D& point, const bool& edit_others);

namespace ElemCacheDetail {
constexpr uint64_t kFlushIntervalMs = 400;
uint64_t NowMs();
// Hands one record to the sketchpad thread's board worker; false without one.
bool HandOver(const wid_t& sid, const std::shared_ptr<IntermediateActionBase>& action);
} // namespace ElemCacheDetail

// Batches an element's local action records of kind T: one leaves at once,
// later ones within 400 ms are merged and leave together when the timer fires.
template <typename T>
class CElemCacheBase {
public:
    explicit CElemCacheBase(const wid_t& sid) : _sid(sid)
    {
        _timer.SetCallBack([this](const uint64_t&) {
            _timer.Stop();
            FlushActions();
        });
    }
    CElemCacheBase(const CElemCacheBase&) = delete;
    CElemCacheBase& operator=(const CElemCacheBase&) = delete;
    virtual ~CElemCacheBase()
    {
        FlushActions();
        _timer.Stop();
    }

    void CacheAction(const std::shared_ptr<T>& action, const bool& flush_first)
    {
        if (!action)
            return;
        const uint64_t now = ElemCacheDetail::NowMs();
        if (flush_first && _pending && !_sid.IsZero())
            HandOverPending(now);
        if (_pending)
            MergeCachedAction(*_pending, *action);
        else
            _pending = action;
        if (_last_flush + ElemCacheDetail::kFlushIntervalMs < now && _pending && !_sid.IsZero())
            HandOverPending(now);
        if (_pending && !_timer.IsActive())
            _timer.Start(static_cast<unsigned int>(ElemCacheDetail::kFlushIntervalMs), 0, 0);
    }

    void FlushActions()
    {
        if (_pending && !_sid.IsZero())
            HandOverPending(ElemCacheDetail::NowMs());
    }

    const wid_t& GetSid() const { return _sid; }
    bool HasPendingAction() const { return static_cast<bool>(_pending); }

protected:
    wid_t _sid;

private:
    void HandOverPending(const uint64_t& now)
    {
        // Without a board worker the record stays pending rather than being lost.
        if (!ElemCacheDetail::HandOver(_sid, _pending))
            return;
        _last_flush = now;
        _pending.reset();
    }

    std::shared_ptr<T> _pending;
    uint64_t _last_flush = 0;
    ThreadPoolV4::CTaskTimerHelper _timer;
};
