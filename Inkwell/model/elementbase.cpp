/*
 * Supplies the default behaviour of board elements, the search for the element under the mouse,
 * and the hand-over of cached local edits to the board worker. Most virtual methods do nothing or
 * refuse, so a subclass overrides just what it supports. The search asks each candidate's HitTest,
 * then its ownership and GetArea, and the smallest hit wins. Process-wide values hold the stacking
 * counter, the live-action flag and the current record sender.
 */
#include "model/elementbase.h"

#include "graphics/graphcontext.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/tickcount.h>
#include <Common/wformat.h>

#include <platform/draw/drawwindow.h>

#include <QCursor>
#include <QWidget>

#include <cmath>

namespace {

uint64_t g_elem_order = 0;
// Read through IsApplyingRealActions, for example by CDiagramBase::AcceptTick to let replayed
// ticks pass.
bool g_applying_real_actions = false;
RecordSender g_record_sender;

// Areas below this still rank a point-sized element.
constexpr float kMinArea = 9.9999994e-11f;

} // namespace

CElementBase::CElementBase(const ObjTypeKey& key, CAuthorTips* tips) : _id(key), _tips(tips), _rt(0, 0, 0, 0, 0) {}

CElementBase::~CElementBase() = default;

void CElementBase::Dump(std::wstring& text)
{
    text += Util::Format::FormatW(L"\t\t\t _id.ioi: %u_%llu\n", _id.ioi.uid,
                                  static_cast<unsigned long long>(_id.ioi.seq));
    text += Util::Format::FormatW(L"\t\t\t _enable: %d\n", _enable);
    text += Util::Format::FormatW(L"\t\t\t _refresh_seq: %llu\n", static_cast<unsigned long long>(_refresh_seq));
    text += Util::Format::FormatW(L"\t\t\t _delop_uid: %u\n", _delop_uid);
    text += Util::Format::FormatW(L"\t\t\t _rt: %.4f, %.4f, %.4f, %.4f\n", static_cast<double>(_rt.left),
                                  static_cast<double>(_rt.top), static_cast<double>(_rt.right),
                                  static_cast<double>(_rt.bottom));
}

void CElementBase::SetDelOpUid(const uint32_t& uid) { _delop_uid = uid; }

// Normalizes a copy; _rt itself may keep its sides reversed, so code that reads _rt directly must
// allow for that.
bool CElementBase::GetRect(Rect3D& rect)
{
    rect = _rt;
    rect.Normalize();
    return true;
}

// The qualified call bypasses virtual dispatch: a subclass that overrides GetRect still gets the
// bounds of _rt here unless it overrides this as well.
bool CElementBase::GetBoundRect(Rect3D& rect) { return CElementBase::GetRect(rect); }
bool CElementBase::LButtonDown(const int32_t&, const PointOpt&) { return false; }
bool CElementBase::LButtonDBlick(const int32_t&, const PointOpt&) { return false; }
void CElementBase::LButtonUp(const int32_t&, const PointOpt&) {}
void CElementBase::KillFocus() {}
// InsureInside shifts an element through this method, so a class that should be pulled back into
// view must override it.
bool CElementBase::MouseMove_Focus(const int32_t&, const Point3D&, const int32_t&, const Size3D&) { return false; }
void CElementBase::SetCursor(const uint32_t&, const int32_t&) {}
void CElementBase::MouseLeave() {}
void CElementBase::MouseWheel(const float&) {}
void CElementBase::StartActivity() {}
void CElementBase::StopActivity() {}
// An element that keeps this default is never found by FindHitElem or FindEraseElem.
bool CElementBase::HitTest(const uint32_t&, const Point3D&, ElemActiveDesc&) { return false; }
void CElementBase::Draw(const ElemDrawParam&, const int32_t&, const int32_t&) {}

// Applies to laser elements only: one with _refresh_seq 5 is washed out once the current sequence
// reaches 6, not while it is still 5. The method only reports this and removes nothing.
bool CElementBase::IsWashout()
{
    if (_id.type != ELEM_LASER)
        return false;
    const uint64_t current = GetCurRefreshSeq();
    if (current <= _refresh_seq)
        return false;
    Util::Log::Info(L"CElementBase::IsWashout", L"ui_refresh_id=%llu, obj_refresh_id=%llu, ioi=%s, eType=%d",
                    static_cast<unsigned long long>(current), static_cast<unsigned long long>(_refresh_seq),
                    FormatObjID(_id.ioi).c_str(), _id.type);
    return true;
}

bool CElementBase::UpdateFileState(const wchar_t*, const int32_t&) { return false; }
bool CElementBase::KeyDown(const int32_t&) { return false; }
bool CElementBase::Char(const uint32_t&) { return false; }
void CElementBase::SetActive(const int32_t&) {}
void CElementBase::SetFocus(const int32_t&) {}
bool CElementBase::IsEditing() { return false; }
void CElementBase::FlushActions() {}
bool CElementBase::IsIgnoreClip() { return false; }
void CElementBase::EnableOperate(const int32_t&) {}

double CElementBase::GetArea()
{
    // Single precision, as the hit finder only ranks areas.
    const float area = std::fabs(_rt.right - _rt.left) * std::fabs(_rt.bottom - _rt.top);
    // The floor keeps flat elements comparable: a 5 by 0 line has area 0 and is ranked with
    // kMinArea, ahead of anything larger.
    return static_cast<double>(area < kMinArea ? kMinArea : area);
}

// Corrects one side per call, testing left, top, right and bottom in that order, so an element
// beyond both left and top is shifted only sideways. True means a shift was requested. An element
// wider than the axis rectangle overhangs whichever way it is moved, so repeating until false may
// not end.
bool CElementBase::InsureInside()
{
    Rect3D rect;
    if (!GetRect(rect))
        return false;
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return false;
    const Rect3D axis = context->GetAxisRect(0);
    float dx = 0, dy = 0;
    // The shift is the signed distance back to the edge: axis left 0 and element left -3 give dx =
    // 3, while axis right 100 and element right 104 give dx = -4.
    if (axis.left > rect.left)
        dx = axis.left - rect.left;
    else if (axis.top > rect.top)
        dy = axis.top - rect.top;
    else if (rect.right > axis.right)
        dx = axis.right - rect.right;
    else if (rect.bottom > axis.bottom)
        dy = axis.bottom - rect.bottom;
    if (!(std::fabs(dx) > 1e-9f || std::fabs(dy) > 1e-9f))
        return false;
    // The same path as dragging the body.
    MouseMove_Focus(0, Point3D(0.0f, 0.0f, 0.0f), 0, Size3D(dx, dy, 0.0f));
    return true;
}

bool CElementBase::IsOwnedBySelf() { return _id.ioi.uid == Util::Path::GetCurrentUID(); }
uint32_t CElementBase::GetOwnerUid() { return _id.ioi.uid; }

// Returns true in every case, so a HitTest can end with this call as its result.
bool CElementBase::MakeActiveDesc(ElemActiveDesc& desc, const int32_t& state, const Point3D& point)
{
    desc.kind = _id.type;
    desc.key = _id.ioi;
    desc.state = state;
    desc.point = PointOpt(point);
    return true;
}

// Increments before returning, so the first order is 1 and stays distinct from the initial _order
// of 0.
uint64_t NextElemOrder() { return ++g_elem_order; }

std::wstring FormatObjID(const IntermediateObjectID& ioi)
{
    return Util::Format::FormatW(L"%u_%llu", ioi.uid, static_cast<unsigned long long>(ioi.seq));
}

// Focus takes precedence over hover when both are set.
uint32_t SelectionFrameColor(const int32_t& focus_state, const int32_t& hover_state)
{
    if (focus_state != -1)
        return 0x737373FFu;
    if (hover_state != -1)
        return 0x00D3FFFFu;
    return 0xFFFFFFFFu;
}

// Tools 1 and 7 act on every type, and 8 to 14 on diagrams. Tool 4 matches nothing here, which is
// why FindEraseElem searches with the tool check off.
bool ToolMatchesElemType(const int32_t& type, const uint32_t& op_type)
{
    switch (op_type) {
    case 1:
    case 7:
        return true;
    case 2:
    case 3:
        return type == ELEM_LINE;
    case 5:
        return type == ELEM_TEXT;
    case 6:
        return type == ELEM_LASER;
    default:
        return op_type >= 8 && op_type <= 14 && type == ELEM_DIAGRAM;
    }
}

// A type that is not listed, such as the laser or the fixed image, cannot be removed; a new type
// has to be added here to become removable.
bool IsRemovableElemType(const int32_t& type)
{
    switch (type) {
    case ELEM_LINE:
    case ELEM_TEXT:
    case ELEM_SCALE_IMAGE:
    case ELEM_MOIVE:
    case ELEM_MUSIC:
    case ELEM_DIAGRAM:
        return true;
    default:
        return false;
    }
}

bool IsOwnAction(const IntermediateActionBase& action) { return action.ioi.uid == Util::Path::GetCurrentUID(); }

void SetHostCursor(int shape)
{
    ISketchpadHostWnd* wnd = GetCurHostWnd();
    if (QWidget* widget = wnd ? kmdraw::WindowWidget(wnd->GetHwnd()) : nullptr)
        widget->setCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
}

bool IsApplyingRealActions() { return g_applying_real_actions; }
// A plain flag, not a counter: one call with false ends the state however often it was set.
void SetApplyingRealActions(bool applying) { g_applying_real_actions = applying; }
RecordSender GetRecordSender() { return g_record_sender; }
void SetRecordSender(const RecordSender& sender) { g_record_sender = sender; }

namespace {

// A null elem marks an empty slot; the shared pointer keeps the hit element alive during the
// search.
struct HitCandidate {
    std::shared_ptr<CElementBase> elem;
    ElemActiveDesc desc;
    double area = 0;
};

// Walks groups in the given order, each from the top down, keeping the
// smallest-area hit (first among equals) and, when media_first, the
// smallest-area movie or music hit apart.
std::shared_ptr<CElementBase> FindInGroups(const ElemGroups& groups, const std::initializer_list<int32_t>& order,
                                           const uint32_t& op_type, const bool& check_tool, const bool& media_first,
                                           const Point3D& point, const bool& edit_others, ElemActiveDesc& desc)
{
    HitCandidate best, best_media;
    for (const int32_t type : order) {
        if (check_tool && !ToolMatchesElemType(type, op_type))
            continue;
        const auto group = groups.find(type);
        if (group == groups.end())
            continue;
        for (auto it = group->second.rbegin(); it != group->second.rend(); ++it) {
            const auto& elem = *it;
            // Each element fills a fresh descriptor, so nothing from a rejected hit reaches the
            // result.
            ElemActiveDesc hit;
            if (!elem || !elem->HitTest(op_type, point, hit))
                continue;
            if (!edit_others && !elem->IsOwnedBySelf())
                continue;
            const double area = elem->GetArea();
            const bool media = media_first && (type == ELEM_MOIVE || type == ELEM_MUSIC);
            HitCandidate& slot = media ? best_media : best;
            // The strict comparison keeps the earlier of equals: for areas 6, 4, 4 in search
            // order, the second element wins. Type order and stacking therefore decide only ties.
            if (!slot.elem || area < slot.area)
                slot = HitCandidate{elem, hit, area};
        }
    }
    // A media hit wins whatever its size: a movie of area 500 beats a shape of area 2. When
    // nothing is hit, desc is left untouched.
    const HitCandidate& won = best_media.elem ? best_media : best;
    if (won.elem)
        desc = won.desc;
    return won.elem;
}

} // namespace

std::shared_ptr<CElementBase> FindHitElem(const ElemGroups& groups, const uint32_t& op_type, const Point3D& point,
                                          const bool& edit_others, ElemActiveDesc& desc)
{
    return FindInGroups(groups, {ELEM_MOIVE, ELEM_MUSIC, ELEM_DIAGRAM, ELEM_TEXT, ELEM_SCALE_IMAGE, ELEM_LINE}, op_type,
                        true, true, point, edit_others, desc);
}

// The search passes tool 4 to HitTest, so an element can be erased only if its class answers a hit
// for that tool.
std::shared_ptr<CElementBase> FindEraseElem(const ElemGroups& groups, const Point3D& point, const bool& edit_others)
{
    ElemActiveDesc unused;
    return FindInGroups(groups, {ELEM_DIAGRAM, ELEM_LINE, ELEM_TEXT}, 4, false, false, point, edit_others, unused);
}

namespace ElemCacheDetail {

uint64_t NowMs() { return Util::Tick::GetTickCount64(); }

// The result steers CElemCacheBase: true makes it drop the record and note the time, false makes
// it keep the record for a later flush. With the last flush at 500, a record cached at 1000 goes
// out at once, since 500 + 400 < 1000; with the last flush at 700 it waits and is merged with
// later ones. The action must not be null.
bool HandOver(const wid_t& sid, const std::shared_ptr<IntermediateActionBase>& action)
{
    ISketchpadHostWork* work = GetCurHostWork();
    if (!work) {
        Util::Log::Error(L"CElemCacheBase::FlushActions", L"no board worker, action kept. ioi=%s",
                         FormatObjID(action->ioi).c_str());
        return false;
    }
    work->AppendLocalActions(sid, IntermediateActionList{action});
    return true;
}

} // namespace ElemCacheDetail
