/*
 * Holds the elements of one board page and stacks, draws, hit tests and edits them. An element
 * sits in _objs by its id and in the group of its type by a growing order number, so a group
 * walked forward goes from bottom to top. Strokes report their changes to OnElementChanged, which
 * updates a spatial index for hit tests and a list of what changed since the last frame. RenderPre
 * draws a whole frame and notes the state it was drawn in; RenderKept compares with that state and
 * repaints just the changed pixels, or answers false when a whole frame is needed. Removed and
 * cleared elements are put aside by id, from where RecoverElem adds them again.
 */
#include "sketchpad/sketchpadpage.h"

#include "engine/enginebuild.h"
#include "graphics/geometryfuncs.h"
#include "graphics/graphcontext.h"
#include "model/authortips.h"
#include "model/boundshapes.h"
#include "model/freehandlines.h"
#include "model/laserpointer.h"
#include "model/linediagram.h"
#include "model/pictures.h"
#include "model/selobj.h"
#include "model/textbox.h"
#include "sketchpad/threadcontext.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/tickcount.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The pick tolerance of strokes, in pixels.
constexpr float kPickPixels = 15.0f;
// Passed to AliasImageAxisSize for the size of the button. LineBox uses that size for the pixels
// to repaint and SearchLines for how far outside a stroke's box to look, so both have to ask for
// the same image.
constexpr uint32_t kRemoveButton = 10;
// Up to this many stroke candidates are ordered by picking, beyond it on a heap.
constexpr size_t kPickedInTurn = 16;
// Hits smaller than this (the float just below 1e-10) are taken for no area.
constexpr double kMinHitArea = 9.999999439624929e-11;
// Bring-to-top lines go out at Info at most once in this many ms; the rest at Debug.
constexpr uint64_t kTopLogIntervalMs = 3001;

// Lies outside the class, so the interval is shared: raising elements on one page also holds back
// the Info lines of another.
uint64_t g_last_top_info_ms = 0;
// Until the first raise sets this, the time above means nothing. That raise takes its own time as
// the start and so goes out at Debug.
bool g_top_info_started = false;

uint64_t NowMs() { return Util::Tick::GetTickCount64(); }

// The render's step times, one line a render (whole or regional).
void LogRenderPre(const uint64_t (&t)[9])
{
    // The labels count from 1 and the array from 0. In both render paths t23 is the fixed images,
    // t34 the scale images, t45 the text, t56 diagrams and strokes together, t67 the active
    // element and the tips, t78 movies and music, t89 the lasers. RenderPre takes its first two
    // times one after the other, so there t12 is about 0; in RenderKept it is the work of finding
    // the region.
    Util::Log::Info(L"CSketchpadPage",
                    L"RenderPre, t12: %lld, t23: %lld, t34: %lld, t45: %lld, t56: %lld, t67: %lld, t78: %lld, "
                    L"t89: %lld",
                    static_cast<long long>(t[1] - t[0]), static_cast<long long>(t[2] - t[1]),
                    static_cast<long long>(t[3] - t[2]), static_cast<long long>(t[4] - t[3]),
                    static_cast<long long>(t[5] - t[4]), static_cast<long long>(t[6] - t[5]),
                    static_cast<long long>(t[7] - t[6]), static_cast<long long>(t[8] - t[7]));
}

ElemActiveDesc NoElement() { return ElemActiveDesc(); }

// Without this right FindHit and SearchLines pass over a stroke or object of another owner even
// when the point hits it, and go on to the next candidate.
bool EditOthers() { return CMeetingHub::GetWhiteboardSettings().bIsInitiator; }

// A static inside the function is built on first use, so a factory can be set from another file's
// start-up code whatever order the globals are built in.
PlaybackElementFactory& Factory()
{
    static PlaybackElementFactory factory;
    return factory;
}

// CElementBase gives no access to the playback calls, so they are reached by a cast at run time.
// The answer is null for a null element and for one whose class lacks the interface.
IPlaybackElement* Playback(const std::shared_ptr<CElementBase>& elem)
{
    return dynamic_cast<IPlaybackElement*>(elem.get());
}

constexpr uint32_t kMediaAudio = 1;
constexpr uint32_t kMediaVideo = 2;

} // namespace

// While no factory is set, GetPlayback still finds movies and music that are on the page but makes
// none; SetMediaList, AddMusic and SetMediaAttr then answer a zero id where they would have had to
// create an element.
void SetPlaybackElementFactory(PlaybackElementFactory factory)
{
    Factory() = std::move(factory);
}

const PlaybackElementFactory& GetPlaybackElementFactory()
{
    return Factory();
}

bool IsValidDesc(const ElemActiveDesc& desc)
{
    return desc.kind != 0 && !desc.key.IsZero();
}

// The border comes from outside, while the background picture is made here under an automatic id.
// GetFixedImage is called just for that creation, so Background() has something to return before
// any picture path is set.
CSketchpadPage::CSketchpadPage(const wid_t& sid, std::shared_ptr<CElementBase> thick_border, CAuthorTips* tips)
    : _sid(sid), _author_tips(tips)
{
    AddElementHelper(std::move(thick_border));
    GetFixedImage(GetAutoObjectID(), 1);
}

CSketchpadPage::~CSketchpadPage()
{
    // Elements may outlive the page: they keep nothing of it.
    for (const auto& entry : _objs)
        if (entry.second && entry.second->GetObserver() == this) {
            // Held to elements that report to this page: the shared border was not given this
            // observer, and an element that reports elsewhere keeps its marks. The slots are reset
            // because they refer to this page's index and kept layer and would mislead another
            // page.
            entry.second->SetObserver(nullptr);
            entry.second->Slots() = ElemPageSlots();
        }
    _objs.clear();
    // These pointers lead into the values of _groups, so they are dropped before the map is
    // emptied.
    _group_of.fill(nullptr);
    _group_bits = 0;
    _groups.clear();
}

size_t CSketchpadPage::GetObjCountByGroup(const uint32_t& type) const
{
    const Group* group = FindGroup(type);
    return group ? group->size() : 0;
}

// Types below kDirectGroups are answered from an array, without a map search. Null means that the
// type has no element on the page, since a group is erased together with its last element; a group
// that is found is therefore not empty.
const CSketchpadPage::Group* CSketchpadPage::FindGroup(const uint32_t& type) const
{
    if (type < kDirectGroups)
        return _group_of[type];
    const auto it = _groups.find(type);
    return it == _groups.end() ? nullptr : &it->second;
}

std::shared_ptr<CElementBase> CSketchpadPage::FindElem(const IntermediateObjectID& ioi) const
{
    const auto it = _objs.find(ioi);
    return it == _objs.end() ? nullptr : it->second;
}

// The answer 1 means that the id is on the page, not that elem was added: with a duplicate id the
// present element stays and the new one is ignored. Null gives 0. An element that comes back
// through RecoverElem is given a new order number here and so returns on top of its group.
int CSketchpadPage::AddElementHelper(std::shared_ptr<CElementBase> elem)
{
    if (!elem)
        return 0;
    if (_objs.count(elem->GetId()))
        return 1;
    const uint64_t seq = NextElemOrder();
    elem->SetOrder(seq);
    _objs.emplace(elem->GetId(), elem);
    const auto type = static_cast<uint32_t>(elem->GetType());
    Group& group = _groups[type];
    group.emplace(seq, elem);
    if (type < kDirectGroups) {
        // The array keeps the address of the map's own value, which holds until DelElementHelper
        // erases the group and clears the pointer. The mask has one bit for a type, so
        // kDirectGroups may not go beyond its width.
        _group_of[type] = &group;
        _group_bits |= 1u << type;
    }
    // The placeholder is shared by every page and never drawn.
    if (elem->GetType() != ELEM_THICK_BORDER) {
        elem->SetObserver(this);
        // Has to follow SetOrder and the entry in the group: IndexLine stores the order beside the
        // stroke, and hit tests use it to choose between strokes of equal area.
        OnElementChanged(*elem, nullptr);
    }
    Util::Log::Info(L"CSketchpadPage::AddElementHelper", L"Add obj: ioi=%s, elem_type=%d, seq=%llu",
                    FormatObjID(elem->GetId()).c_str(), elem->GetType(), static_cast<unsigned long long>(seq));
    return 1;
}

// Takes an element out of the map, the hit index, the layer lists and its group, and moves the
// caller's iterator on to the next entry, which lets ClearContent delete while it loops. Putting
// the element aside for a later recover is the caller's part.
void CSketchpadPage::DelElementHelper(ObjMap::iterator& it)
{
    // The element and its id are copied first: erasing the entry destroys the key and may drop the
    // last reference, and both are still read below.
    const std::shared_ptr<CElementBase> elem = it->second;
    const IntermediateObjectID ioi = it->first;
    it = _objs.erase(it);
    if (!elem)
        return;
    const uint32_t type = static_cast<uint32_t>(elem->GetType());
    const uint64_t seq = elem->GetOrder();
    if (elem->GetObserver() == this) {
        elem->SetObserver(nullptr);
        if (type == ELEM_LINE) {
            UnindexLine(*elem);
            ElemPageSlots& marks = elem->Slots();
            // The touched list holds bare pointers. One left behind would dangle once the element
            // is gone, and RenderKept and ForgetLayer both read through it.
            if (marks.touched) {
                auto& touched = _layer.touched;
                touched.erase(std::remove(touched.begin(), touched.end(), elem.get()), touched.end());
                marks.touched = false;
            }
            if (marks.kept) {
                // The stroke's pixels are still in the kept layer. The box noted when it was last
                // drawn joins the region, so the next frame paints over them.
                _layer.region.push_back(marks.box);
                marks.kept = false;
            }
            TrackLayerChange(*elem, true);
        }
    }
    const auto group = _groups.find(type);
    // The erase is part of the condition: the group goes only when this call took an entry out and
    // left it empty. Its array pointer and its bit have to go with it, or FindGroup would return a
    // destroyed group.
    if (group != _groups.end() && group->second.erase(seq) && group->second.empty()) {
        _groups.erase(group);
        if (type < kDirectGroups) {
            _group_of[type] = nullptr;
            _group_bits &= ~(1u << type);
        }
    }
    Util::Log::Info(L"CSketchpadPage::DelElementHelper", L"Del obj: ioi=%s, elem_type=%d, seq=%llu",
                    FormatObjID(ioi).c_str(), static_cast<int>(type), static_cast<unsigned long long>(seq));
}

// Raises an element by giving it a new order number and entering it in the group under that key. 1
// means raised. 0 comes back, with nothing changed, for a null element, a type without a group, or
// an entry under the old order that is missing or belongs to another id; the last two catch an
// element that is not in the group the caller named.
int32_t CSketchpadPage::BringElement2TopInGroup(const int32_t elem_type, std::shared_ptr<CElementBase> elem)
{
    constexpr const wchar_t* kTag = L"CSketchpadPage::BringElement2TopInGroup";
    if (!elem)
        return 0;
    const auto group = _groups.find(static_cast<uint32_t>(elem_type));
    if (group == _groups.end()) {
        Util::Log::Error(kTag, L"the group(elemType=%d) not found", elem_type);
        return 0;
    }
    const uint64_t old_seq = elem->GetOrder();
    const auto entry = group->second.find(old_seq);
    if (entry == group->second.end()) {
        Util::Log::Error(kTag, L"the elem(ioi=%s, order=%llu) not found in the group(elemType=%d)",
                         FormatObjID(elem->GetId()).c_str(), static_cast<unsigned long long>(old_seq), elem_type);
        return 0;
    }
    if (!entry->second || entry->second->GetId() != elem->GetId()) {
        Util::Log::Error(kTag, L"elem(ioi=%s, elemType=%d) cache error:elem found by seq(%llu) is(ioi=%s), ioi not eq",
                         FormatObjID(elem->GetId()).c_str(), elem_type, static_cast<unsigned long long>(old_seq),
                         entry->second ? FormatObjID(entry->second->GetId()).c_str() : L"");
        return 0;
    }
    const uint64_t new_seq = NextElemOrder();
    elem->SetOrder(new_seq);
    group->second.erase(entry);
    group->second.emplace(new_seq, elem);
    // A raised stroke covers others differently and its order in the hit index is out of date. The
    // null argument says that more than an added piece changed, so its whole box is repainted.
    if (elem->GetObserver() == this)
        OnElementChanged(*elem, nullptr);

    const uint64_t now = NowMs();
    if (!g_top_info_started) {
        g_top_info_started = true;
        g_last_top_info_ms = now;
    }
    // With a first raise at 5000 ms, one at 8000 is 3000 later and goes out at Debug; one at 8001
    // goes out at Info and starts the next interval.
    const bool info = now - g_last_top_info_ms >= kTopLogIntervalMs;
    if (info)
        g_last_top_info_ms = now;
    Util::Log::Dual(info ? Util::Log::LOG_LEVEL_INFO : Util::Log::LOG_LEVEL_DEBUG, kTag,
                    L"topmost the elem(ioi=%s, elemType=%d): seq_old=%llu, seq_new=%llu",
                    FormatObjID(elem->GetId()).c_str(), elem_type, static_cast<unsigned long long>(old_seq),
                    static_cast<unsigned long long>(new_seq));
    return 1;
}

// Hands a move record to the setter for its kind. 1 is returned for a null record or an unknown
// id; 0 is returned for a move that was passed on and for a kind that cannot be moved. A setter
// that finds an element of another type under the id leaves it where it is.
int32_t CSketchpadPage::MoveElem(const std::shared_ptr<IntermediateObjectMove>& move)
{
    constexpr const wchar_t* kTag = L"CSketchpadPage::MoveElem";
    if (!move)
        return 1;
    const IntermediateObjectID& ioi = move->moveId;
    const std::wstring id = FormatObjID(ioi);
    Util::Log::Info(kTag, L"moveID=%s\uFF0CmoveType=%d", id.c_str(), static_cast<int>(move->moveFor));
    const auto elem = FindElem(ioi);
    if (!elem) {
        Util::Log::Error(kTag, L"moveID not found in Forward");
        return 1;
    }
    const Point3D offset(move->offset.x, move->offset.y, 0.0f);
    const double x = offset.x, y = offset.y;
    int32_t group = 0;
    switch (move->moveFor) {
    case IT_TEXT:
        Util::Log::Info(kTag, L"move text(moveID=%s) to offset(%f, %f)", id.c_str(), x, y);
        SetTextOffset(ioi, move->end_tick, move->op_uid, offset, 2, 3);
        group = ELEM_TEXT;
        break;
    case IT_LINE:
        Util::Log::Info(kTag, L"move line(moveID=%s) to offset(%f, %f)", id.c_str(), x, y);
        SetLineOffset(ioi, move->end_tick, move->op_uid, offset, 2, 3);
        group = ELEM_LINE;
        break;
    case IT_IMAGE:
        SetImageOffset(ioi, move->end_tick, move->op_uid, offset, 2, 3);
        group = ELEM_SCALE_IMAGE;
        break;
    case IT_MARKERPEN:
        Util::Log::Info(kTag, L"move markerpen(moveID=%s) to offset(%f, %f)", id.c_str(), x, y);
        SetMarkerOffset(ioi, move->end_tick, move->op_uid, offset, 2, 3);
        group = ELEM_LINE;
        break;
    case IT_DIAGRAM:
        Util::Log::Info(kTag, L"move diagram(moveID=%s) to offset(%f, %f)", id.c_str(), x, y);
        SetDiagramOffset(ioi, move->end_tick, move->op_uid, offset, 2, 3);
        group = ELEM_DIAGRAM;
        break;
    default:
        Util::Log::Error(kTag, L"unsupport obj(moveID=%s), offset(%f, %f)", id.c_str(), x, y);
        return 0;
    }
    // The other setters raise their element themselves; SetImageOffset does not, so a picture is
    // raised from here. When moveFor does not fit the element, its order is not found in the named
    // group and the raise is refused there.
    if (IsApplyingRealActions())
        BringElement2TopInGroup(group, elem);
    return 0;
}

size_t CSketchpadPage::GetClearedCount(const IntermediateObjectID& clear_id) const
{
    const auto it = _cleared_objs.find(clear_id);
    return it == _cleared_objs.end() ? 0 : it->second.size();
}

// The current user's own acts show no tip. The tip's id joins the uid of the one who acted with
// the element's seq, so it names the person who acted and not the owner of the element.
void CSketchpadPage::ShowTipOf(const uint32_t& op_uid, const Point3D& point, const IntermediateObjectID& ioi)
{
    if (op_uid == Util::Path::GetCurrentUID())
        return;
    if (ISketchpadHostWnd* wnd = GetCurHostWnd())
        wnd->ShowAuthorTip(point, IntermediateObjectID(op_uid, ioi.seq));
}

void CSketchpadPage::ClearLinePad()
{
    if (CGraphContext* context = GetCurGraphContext())
        context->ClearLinePad();
}

// Takes off what the clear applies to and keeps it all under the clear's own id, so that one
// recover of that id brings the whole lot back. The background picture and the border stay, and so
// do elements refused by shouldClearObj. Each element put aside is told who cleared it.
int CSketchpadPage::ClearContent(const std::shared_ptr<IntermediateObjectClear>& clear)
{
    constexpr const wchar_t* kTag = L"CSketchpadPage::ClearContent";
    if (!clear)
        return 0;
    std::list<std::shared_ptr<CElementBase>> taken;
    for (auto it = _objs.begin(); it != _objs.end();) {
        const std::shared_ptr<CElementBase> elem = it->second;
        const int32_t type = elem ? elem->GetType() : 0;
        if (!elem || type == ELEM_FIXED_IMAGE || type == ELEM_THICK_BORDER) {
            ++it;
            continue;
        }
        if (type == ELEM_LASER && inkwell::ThisEngineBuild().clearKeepsLaser) {
            ++it;
            continue;
        }
        if (type == ELEM_MOIVE)
            if (IPlaybackElement* movie = Playback(elem))
                movie->SyncClearList();
        // The base rules alone, with the owner taken from the id.
        CElementBase probe(ObjTypeKey(type, elem->GetId()), nullptr);
        if (!probe.shouldClearObj(_sid, clear->op_uid, clear->clearType, clear->end_tick)) {
            Util::Log::Debug(kTag, L"shouldClearObj return false. op_uid=%u, me_uid=%d, ioi=%s, clearType=%d",
                             clear->op_uid, static_cast<int>(Util::Path::GetCurrentUID()),
                             FormatObjID(elem->GetId()).c_str(), clear->clearType);
            ++it;
            continue;
        }
        // The element is put aside before it is deleted. DelElementHelper moves the iterator on by
        // itself, which is why this path has no increment; a second one would skip an element.
        taken.push_back(elem);
        elem->SetDelOpUid(clear->op_uid);
        DelElementHelper(it);
    }
    const size_t count = taken.size();
    _cleared_objs[clear->ioi] = std::move(taken);
    Util::Log::Info(kTag, L"ioi=%s, op_uid=%u, clearType=%d, clear objs=%d, objs left=%d",
                    FormatObjID(clear->ioi).c_str(), clear->op_uid, clear->clearType, static_cast<int>(count),
                    static_cast<int>(_objs.size()));
    // Neither descriptor may go on naming an element that was taken off, so both are dropped
    // without looking whether theirs was among them.
    SetActiveDesc(NoElement());
    _hover_desc.Reset();
    if (CGraphContext* context = GetCurGraphContext())
        context->ResetSurface();
    if (ISketchpadHostWork* work = GetCurHostWork())
        work->NotifyPageCleared(clear->op_uid, clear->clearType);
    return 0;
}

// Removes one element and puts it aside under its id for RecoverElem. 1 means the id was not
// found. The background picture and the border stay but still answer 0, and lose the active and
// hover state if they had it. A null op_uid counts as uid 0.
int CSketchpadPage::RemoveElem(const IntermediateObjectID& ioi, const uint32_t* op_uid)
{
    constexpr const wchar_t* kTag = L"CSketchpadPage::RemoveElem";
    auto it = _objs.find(ioi);
    if (it == _objs.end() || !it->second) {
        Util::Log::Error(kTag, L"element(rmId=%s) to be remove not found", FormatObjID(ioi).c_str());
        return 1;
    }
    const std::shared_ptr<CElementBase> elem = it->second;
    const int32_t type = elem->GetType();
    if (type != ELEM_FIXED_IMAGE && type != ELEM_THICK_BORDER) {
        if (type == ELEM_LINE)
            ClearLinePad();
        const uint32_t by = op_uid ? *op_uid : 0;
        elem->SetDelOpUid(by);
        // The box is read while the element is still on the page, because the tip goes to its top
        // right corner.
        Rect3D rect;
        elem->GetRect(rect);
        ShowTipOf(by, Point3D(rect.right, rect.top, 0.0f), ioi);
        DelElementHelper(it);
        _removed_objs.emplace(ioi, elem);
        Util::Log::Info(kTag, L"element(rmId=%s) is removed", FormatObjID(ioi).c_str());
    }
    if (_active_desc.key == ioi)
        SetActiveDesc(NoElement());
    if (_hover_desc.key == ioi)
        _hover_desc.Reset();
    return 0;
}

// The id to recover may be that of a clear, which brings back all that the clear took off, or that
// of a single removed element; clears are looked up first. What was put aside is dropped once it
// is back, so a second recover of the same id finds nothing and answers 1, unless the element was
// removed again in between.
int CSketchpadPage::RecoverElem(const std::shared_ptr<IntermediateObjectRecover>& recover)
{
    constexpr const wchar_t* kTag = L"CSketchpadPage::RecoverElem";
    if (!recover)
        return 1;
    const IntermediateObjectID& ioi = recover->redoId;
    const int redo_type = static_cast<int>(recover->doFor);
    const auto cleared = _cleared_objs.find(ioi);
    if (cleared != _cleared_objs.end()) {
        for (const auto& elem : cleared->second)
            AddElementHelper(elem);
        _cleared_objs.erase(cleared);
        ShowTipOf(recover->op_uid, Point3D(0.0f, 0.0f, 0.0f), ioi);
        Util::Log::Info(kTag, L"recovere for clear ok. redoID=%s, redoType=%d", FormatObjID(ioi).c_str(), redo_type);
        return 0;
    }
    // An ordinary recover of a single element passes here too, so this line in the log does not by
    // itself mean that the recover failed.
    Util::Log::Error(kTag, L"element(redoId=%s, redoType=%d) to be recovered for clear not found,try other type.",
                     FormatObjID(ioi).c_str(), redo_type);
    const auto removed = _removed_objs.find(ioi);
    if (removed == _removed_objs.end() || !removed->second) {
        Util::Log::Error(kTag, L"element(redoId=%s, redoType=%d) to be recovered not found!", FormatObjID(ioi).c_str(),
                         redo_type);
        return 1;
    }
    const std::shared_ptr<CElementBase> elem = removed->second;
    const int32_t type = elem->GetType();
    if (type == ELEM_THICK_BORDER || type == ELEM_FIXED_IMAGE)
        return 0;
    if (type == ELEM_LINE)
        ClearLinePad();
    AddElementHelper(elem);
    Util::Log::Info(kTag, L"element(redoId=%s, tick=%lld) is recoverd", FormatObjID(ioi).c_str(),
                    static_cast<long long>(recover->end_tick));
    _removed_objs.erase(removed);
    Rect3D rect;
    elem->GetRect(rect);
    ShowTipOf(recover->op_uid, Point3D(rect.right, rect.top, 0.0f), ioi);
    return 0;
}

// Moves a stroke that is already there: create is 0, so a move for an unknown id makes nothing.
// The stroke is raised only while real actions are applied. The marker, text and diagram setters
// below follow the same pattern.
void CSketchpadPage::SetLineOffset(const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t& op_uid,
                                   const Point3D& offset, const int32_t& step_a, const int32_t& step_b)
{
    if (ioi.IsZero())
        return;
    const auto line = GetStrokeLine(ioi, 0);
    if (!line) {
        Util::Log::Error(L"CSketchpadPage::SetLineOffset", L"line not found! ioi=%s", FormatObjID(ioi).c_str());
        return;
    }
    line->Offset(op_uid, tick, offset, step_a, step_b);
    if (IsApplyingRealActions())
        BringElement2TopInGroup(ELEM_LINE, line);
}

void CSketchpadPage::SetMarkerOffset(const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t& op_uid,
                                     const Point3D& offset, const int32_t& step_a, const int32_t& step_b)
{
    const auto marker = ioi.IsZero() ? nullptr : GetMarkerPen(ioi, 0);
    if (!marker)
        return;
    marker->Offset(op_uid, tick, offset, step_a, step_b);
    if (IsApplyingRealActions())
        BringElement2TopInGroup(ELEM_LINE, marker);
}

void CSketchpadPage::SetTextOffset(const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t&,
                                   const Point3D& offset, const int32_t&, const int32_t& step_b)
{
    const auto text = ioi.IsZero() ? nullptr : GetTextBox(ioi, 0);
    if (!text)
        return;
    text->Offset(tick, offset, step_b);
    if (IsApplyingRealActions())
        BringElement2TopInGroup(ELEM_TEXT, text);
}

void CSketchpadPage::SetImageOffset(const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t&,
                                    const Point3D& offset, const int32_t&, const int32_t& step_b)
{
    if (const auto image = ioi.IsZero() ? nullptr : GetScaleImage(ioi, 0))
        image->ApplyMove(tick, offset, step_b);
}

void CSketchpadPage::SetDiagramOffset(const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t& op_uid,
                                      const Point3D& offset, const int32_t& step_a, const int32_t& step_b)
{
    // Kind 0 accepts whatever kind of diagram has this id, as the caller of a move does not say
    // which it is.
    const int32_t any = 0;
    const auto diagram = ioi.IsZero() ? nullptr : GetDiagram(ioi, &any, 0);
    if (!diagram)
        return;
    diagram->Offset(op_uid, tick, offset, step_a, step_b);
    if (IsApplyingRealActions())
        BringElement2TopInGroup(ELEM_DIAGRAM, diagram);
}

// The ids are collected first, because a removal through the table may come back to this page and
// change _objs under the loop. The removal counts as an act of the current user. Without a table
// the ids are logged and nothing is removed.
void CSketchpadPage::WashoutRefreshSeq()
{
    std::vector<IntermediateObjectID> stale;
    for (const auto& entry : _objs)
        if (entry.second && entry.second->IsWashout())
            stale.push_back(entry.first);
    ISketchpadTable* table = GetCurSketchpadTable();
    for (const auto& ioi : stale) {
        Util::Log::Info(L"CSketchpadPage::WashoutRefreshSeq", L"ioi=%s", FormatObjID(ioi).c_str());
        if (table)
            table->RemoveElem(ioi, Util::Path::GetCurrentUID());
    }
}

// Gives a movie the chance to sync its clear list while it is still on the page. Nothing is
// removed here; 1 means the id is unknown.
int CSketchpadPage::PreLocalRemoveItem(const IntermediateObjectID& ioi)
{
    const auto elem = FindElem(ioi);
    if (!elem)
        return 1;
    if (elem->GetType() == ELEM_MOIVE)
        if (IPlaybackElement* movie = Playback(elem))
            movie->SyncClearList();
    return 0;
}

// Draws the elements of one type from bottom to top. With defer_active and the element tool the
// active element is left out, because RenderAbovePad draws it later over the strokes. An element
// that is not active is drawn with state -1. During a whole frame that is kept, strokes go through
// DrawLine, which also notes where they lie.
void CSketchpadPage::RenderGroup(const uint32_t& type, const uint32_t& op_type, CGraphContext* context,
                                 const int32_t& pass, const int32_t& defer_active)
{
    const Group* group = FindGroup(type);
    if (!group)
        return;
    ElemDrawParam param;
    param.op_type = op_type;
    param.context = context;
    param.pass = pass;
    param.clip = context ? context->GetClipRect() : Rect3D();
    const bool defer = defer_active && op_type == WOT_ELEMENT;
    // A copy: an element's draw may bring another to the top of this group.
    const std::vector<std::shared_ptr<CElementBase>> elems = [&] {
        std::vector<std::shared_ptr<CElementBase>> v;
        v.reserve(group->size());
        for (const auto& entry : *group)
            v.push_back(entry.second);
        return v;
    }();
    for (const auto& elem : elems) {
        if (!elem)
            continue;
        const bool active = elem->GetId() == _active_desc.key;
        if (defer && active) {
            // The stroke is not drawn into the layer this time, so no later change has to paint
            // its old place over there.
            if (_drawing_whole)
                elem->Slots().kept = false;
            continue;
        }
        if (_drawing_whole && type == ELEM_LINE)
            DrawLine(*elem, param, context);
        else
            elem->Draw(param, active ? _active_desc.state : -1, -1);
    }
}

// Draws the whole page apart from RenderPost. The order of the calls decides what covers what:
// background, scale images, text, diagrams, strokes, and then what RenderAbovePad adds. 0 means
// that there is no drawing context and nothing was drawn.
int CSketchpadPage::RenderPre(const uint32_t& op_type)
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return 0;
    const uint64_t t1 = NowMs();
    const uint64_t t2 = NowMs();
    RenderGroup(ELEM_FIXED_IMAGE, op_type, context, 1, 0);
    const uint64_t t3 = NowMs();
    RenderGroup(ELEM_SCALE_IMAGE, op_type, context, 1, 1);
    const uint64_t t4 = NowMs();
    RenderGroup(ELEM_TEXT, op_type, context, 1, 1);
    const uint64_t t5 = NowMs();
    RenderGroup(ELEM_DIAGRAM, op_type, context, 1, 1);
    context->ClearLinePad();
    context->BeginLinePad();
    // A whole frame leaves every stroke in the kept layer.
    const bool keep = context->KeepsLayers();
    if (keep) {
        // Drawing everything settles all pending changes, and no stroke lies over a saved base any
        // more. The tool, the active element and the background's signature are noted because
        // RenderKept checks them to see whether the layer still fits.
        ForgetLayer();
        _live = nullptr;
        _layer_op = op_type;
        _layer_active = _active_desc.key;
        _layer_active_state = _active_desc.state;
        _layer_bkg = BkgSignature();
    }
    _drawing_whole = keep;
    RenderGroup(ELEM_LINE, op_type, context, 1, 1);
    _drawing_whole = false;
    context->EndLinePad();
    const uint64_t t6 = NowMs();
    uint64_t t7 = 0, t8 = 0;
    RenderAbovePad(op_type, context, &t7, &t8);
    const uint64_t t9 = NowMs();
    LogRenderPre({t1, t2, t3, t4, t5, t6, t7, t8, t9});
    return 1;
}

// Draws what lies above the strokes. For the element tool this includes the active element, for
// just the four types that the renderers pass to RenderGroup with defer_active set. The two have
// to agree: a type deferred there and missing here would vanish while active, and one listed here
// without being deferred would be drawn twice. t7 and t8 may be null.
void CSketchpadPage::RenderAbovePad(const uint32_t& op_type, CGraphContext* context, uint64_t* t7, uint64_t* t8)
{
    if (op_type == WOT_ELEMENT && !_active_desc.key.IsZero()) {
        const std::shared_ptr<CElementBase> active = FindElem(_active_desc.key);
        if (active) {
            const int32_t type = active->GetType();
            if (type == ELEM_LINE || type == ELEM_TEXT || type == ELEM_SCALE_IMAGE || type == ELEM_DIAGRAM) {
                ElemDrawParam param;
                param.op_type = op_type;
                param.context = context;
                param.pass = 1;
                param.clip = context->GetClipRect();
                active->Draw(param, _active_desc.state, -1);
            }
        }
        if (_author_tips) {
            ElemDrawParam param;
            param.op_type = op_type;
            param.context = context;
            param.pass = 1;
            param.clip = context->GetClipRect();
            _author_tips->Draw(param);
        }
    }
    if (t7)
        *t7 = NowMs();
    RenderGroup(ELEM_MOIVE, op_type, context, 1, 0);
    RenderGroup(ELEM_MUSIC, op_type, context, 1, 0);
    if (t8)
        *t8 = NowMs();
    RenderGroup(ELEM_LASER, op_type, context, 1, 0);
}

// Gives the fixed images a second draw, with pass 5 in place of 1. RenderKept calls it itself and
// times it; after RenderPre it is left to the caller.
int CSketchpadPage::RenderPost(const uint32_t& op_type)
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return 0;
    RenderGroup(ELEM_FIXED_IMAGE, op_type, context, 5, 0);
    return 1;
}

// The kept line layer and the hit index.

namespace {
// Antialiased edges reach a little past a stroke's width.
constexpr float kEdgeMargin = 3.0f;
// The selection frame is drawn this far outside an active stroke's box.
constexpr float kFrameMargin = 12.0f;
// Past this many rectangles a region is taken as their bounding box.
constexpr size_t kMaxRegionRects = 32;
// A frame whose region is more than this share of the buffer is drawn whole.
constexpr double kMaxRegionShare = 0.5;

// The right and bottom edges do not belong to a rectangle, so two that merely touch do not
// overlap: (0, 0, 10, 10) and (10, 0, 20, 10) give false, as 10 < 10 fails.
bool Overlaps(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool OverlapsAny(const RECT& box, const std::vector<RECT>& region)
{
    for (const RECT& r : region)
        if (Overlaps(box, r))
            return true;
    return false;
}

void Join(RECT& into, const RECT& r)
{
    into.left = std::min(into.left, r.left);
    into.top = std::min(into.top, r.top);
    into.right = std::max(into.right, r.right);
    into.bottom = std::max(into.bottom, r.bottom);
}
} // namespace

// Enters a stroke in the hit index or brings its entry up to date. Runs on each change of the
// stroke, and for every indexed stroke when SearchView finds another view. A stroke that has no
// box yet is taken out instead, so index searches do not find it until a later change gives it
// one.
void CSketchpadPage::IndexLine(CElementBase& elem)
{
    ElemPageSlots& marks = elem.Slots();
    auto* line = dynamic_cast<CLineBase*>(&elem);
    Rect3D rect;
    if (line && !line->GetRect(rect)) {
        UnindexLine(elem);
        return;
    }
    // Another class in the stroke group has no box to go by: every query visits it.
    if (!line)
        rect = Rect3D(-1e9f, -1e9f, 1e9f, 1e9f);
    const PixelRational width = line ? line->GetWidth() : PixelRational();
    marks.width = width;
    // Held grown by as far as a hit test in this view may reach from the
    // dots: a point's own cell then holds every stroke that may hit it.
    // The area as GetArea gives it, taken from the same box; another class
    // is asked at the query.
    const double area =
        line ? std::max(static_cast<double>(std::fabs(rect.Width()) * std::fabs(rect.Height())), 1e-10) : -1;
    if (line)
        rect.Inflate(StrokeReach(width), StrokeReach(width));
    // Where the line's own test can answer yes, in the view the index was
    // last grown for (a search in another view indexes every line again).
    Rect3D reach = rect;
    if (line) {
        CLineBase::HitView view;
        // Entries 0 and 5 are the unit width and the scale ratio as HitViewKey lists them.
        // Changing the order there without changing it here would grow the boxes by the wrong
        // measure.
        view.unit.width = static_cast<float>(_hit_view[0]);
        view.scale_ratio = static_cast<float>(_hit_view[5]);
        line->HitReachBox(view, reach);
        // A search by reach asks only this box: it lies within the cells too.
        Intersect(reach, rect);
    }
    // An area of -1 tells SearchLines that this is not a CLineBase and has to be asked for its
    // area. For a stroke the area has a floor of 1e-10, just above kMinHitArea: a level stroke
    // with a box of height 0 gives 0, is entered as 1e-10 and can still be hit.
    _line_index.Place(&elem, rect, reach, area, elem.GetOrder());
    // The stroke changed (or came): its kept test is made again.
    if (marks.indexed) {
        // The table of kept tests grows as far as the slot the index gave the stroke. Serial 0
        // marks the test as out of date, so SearchLines prepares it again before using it.
        if (_hit_preps.size() <= marks.slot)
            _hit_preps.resize(marks.slot + 1);
        _hit_preps[marks.slot].serial = 0;
    }
}

void CSketchpadPage::UnindexLine(CElementBase& elem)
{
    ElemPageSlots& marks = elem.Slots();
    if (marks.indexed)
        _line_index.Remove(&elem);
}

// Notes whether all changes since the last frame concern one stroke, which lets RenderKept take a
// cheaper way. _live is the stroke drawn over the saved base: if it alone went, putting the base
// back is enough. Any other removal sets many, because a gap lower in the stack can be filled only
// by drawing strokes again. Dots added twice to stroke A leave A as the single one; a change to B
// after that sets many.
void CSketchpadPage::TrackLayerChange(CElementBase& elem, bool removed)
{
    LayerChanges& l = _layer;
    if (removed && &elem == _live) {
        if (!l.single || l.single == &elem) {
            l.single = &elem;
            l.live_removed = true;
        } else {
            l.many = true;
        }
        _live = nullptr;
        return;
    }
    if (removed || l.live_removed) {
        l.many = true;
        return;
    }
    if (!l.single) {
        l.single = &elem;
        l.single_id = elem.GetId();
    } else if (l.single != &elem) {
        l.many = true;
    }
}

// Takes the change notice of an element. Types other than strokes are not noted, since
// HasLiveContent makes every frame draw them again. For a stroke, appended is the box of a newly
// added piece; if the stroke is already in the kept layer, that piece is all that has to be
// repainted. Otherwise its old box goes to the region, and its new one is worked out at the next
// render.
void CSketchpadPage::OnElementChanged(CElementBase& elem, const Rect3D* appended)
{
    if (elem.GetType() != ELEM_LINE)
        return;
    IndexLine(elem);
    TrackLayerChange(elem, false);
    ElemPageSlots& marks = elem.Slots();
    // The old box is already in the region and the new one is taken at render time, so further
    // changes before the frame have nothing to add, not even an appended piece.
    if (marks.touched)
        return;
    if (appended && marks.kept) {
        // The width goes along, since the pixels the piece covers depend on it and RenderKept gets
        // no other hint of which stroke the piece belongs to.
        _layer.appended.emplace_back(*appended, marks.width);
        return;
    }
    marks.touched = true;
    if (marks.kept)
        _layer.region.push_back(marks.box);
    _layer.touched.push_back(&elem);
}

// The touched marks live in the elements and not in the list, so they are cleared before the list
// is dropped. A mark left set would make OnElementChanged pass over that stroke's next change.
void CSketchpadPage::ForgetLayer()
{
    for (CElementBase* elem : _layer.touched)
        elem->Slots().touched = false;
    _layer = LayerChanges();
}

// The same rule as in RenderGroup, for RenderKept's own walk through the strokes: such a stroke is
// left out of the layer and drawn by RenderAbovePad.
bool CSketchpadPage::IsDeferred(const CElementBase& elem, const uint32_t& op_type) const
{
    return op_type == WOT_ELEMENT && elem.GetId() == _active_desc.key;
}

// Gives the pixels a stroke covers when drawn, or false when it covers none. Another class in the
// stroke group is taken to cover the whole surface. An active stroke gets a larger box for its
// frame and remove button, so the answer depends on the active descriptor at the time of the call.
bool CSketchpadPage::LineBox(CElementBase& elem, CGraphContext* context, RECT& box)
{
    auto* line = dynamic_cast<CLineBase*>(&elem);
    if (!line) {
        box = context->SurfacePixels();
        return box.right > box.left;
    }
    Rect3D rect;
    if (!line->GetRect(rect))
        return false;
    float margin = kEdgeMargin;
    if (elem.GetId() == _active_desc.key) {
        // The frame and the remove button around an active stroke.
        const Size3D icon = AliasImageAxisSize(kRemoveButton);
        rect.Inflate(2 * std::fabs(icon.width), 2 * std::fabs(icon.height));
        margin += kFrameMargin;
    }
    const AxisWidthValue width = LineWidthValue(line->GetWidth());
    return context->SurfaceBounds(rect, &width, margin, box);
}

// Draws a stroke and notes it as part of the kept layer. The box noted here is the place to paint
// over when the stroke next changes or goes, so it has to match what was just drawn, frame
// included. A stroke without a box gets an empty one, which RenderKept drops from its region.
void CSketchpadPage::DrawLine(CElementBase& elem, const ElemDrawParam& param, CGraphContext* context)
{
    const bool active = elem.GetId() == _active_desc.key;
    elem.Draw(param, active ? _active_desc.state : -1, -1);
    ElemPageSlots& marks = elem.Slots();
    marks.kept = true;
    marks.touched = false;
    if (!LineBox(elem, context, marks.box))
        marks.box = RECT{};
}

// Joins into one text what decides how the background looks: its path, whether the picture and the
// thumbnail are there, and its rectangle. Any difference from the text noted at the last whole
// frame makes RenderKept refuse. A picture without a thumbnail may read
// "a.png|10|0.000000,0.000000,16.000000,9.000000". Without a background the text is empty.
std::string CSketchpadPage::BkgSignature() const
{
    const auto bkg = Background();
    if (!bkg)
        return std::string();
    const Rect3D& r = bkg->GetRawRect();
    std::string text;
    for (const wchar_t c : bkg->GetImagePath())
        text += static_cast<char>(c & 0x7F);
    text += '|' + std::to_string(bkg->HasPicture()) + std::to_string(bkg->HasThumbnail()) + '|' +
            std::to_string(r.left) + ',' + std::to_string(r.top) + ',' + std::to_string(r.right) + ',' +
            std::to_string(r.bottom);
    return text;
}

// Tells whether the page shows something that lies outside the stroke layer and whose changes are
// not tracked. RenderKept then draws over the whole surface, though the strokes still come from
// the kept layer. A new element type that is drawn outside the layer has to be added to this list,
// or it would go stale on the screen.
bool CSketchpadPage::HasLiveContent(const uint32_t& op_type)
{
    for (const uint32_t type : {ELEM_SCALE_IMAGE, ELEM_TEXT, ELEM_DIAGRAM, ELEM_MOIVE, ELEM_MUSIC, ELEM_LASER})
        if (GetObjCountByGroup(type))
            return true;
    if (op_type == WOT_ELEMENT && _author_tips && _author_tips->GetTipCount())
        return true;
    const auto bkg = Background();
    return bkg && bkg->IsLoading();
}

// Brings the last frame up to date instead of drawing it anew. False asks the caller for a whole
// frame; the pending changes are then still held, and RenderPre settles them. True means the frame
// is complete, RenderPost included, and region holds what was drawn; an empty region means there
// was nothing to draw. post_cost is written only when something was drawn.
bool CSketchpadPage::RenderKept(const uint32_t& op_type, const uint32_t& clear_color, std::vector<RECT>& region,
                                int64_t& post_cost)
{
    CGraphContext* context = GetCurGraphContext();
    if (!context || !context->KeepsLayers() || op_type != _layer_op || BkgSignature() != _layer_bkg)
        return false;
    // The active stroke is drawn with its frame (and, for the element tool,
    // over the layer): both the one before and the one now change.
    if (_active_desc.key != _layer_active || _active_desc.state != _layer_active_state) {
        for (const IntermediateObjectID& ioi : {_layer_active, _active_desc.key})
            if (const auto elem = FindElem(ioi); elem && elem->GetType() == ELEM_LINE && elem->GetObserver() == this)
                OnElementChanged(*elem, nullptr);
        _layer_active = _active_desc.key;
        _layer_active_state = _active_desc.state;
    }
    const uint64_t t1 = NowMs();

    // The layer's pixels to bring up to date.
    std::vector<RECT> pad = _layer.region;
    // The region so far holds the places strokes were in; these are the places they are in now. A
    // stroke that moved from left to right gives one rectangle for each side.
    for (CElementBase* elem : _layer.touched) {
        RECT box;
        if (LineBox(*elem, context, box))
            pad.push_back(box);
    }
    for (const auto& added : _layer.appended) {
        const AxisWidthValue width = LineWidthValue(added.second);
        RECT box;
        if (context->SurfaceBounds(added.first, &width, kEdgeMargin, box))
            pad.push_back(box);
    }
    // Empty boxes come from DrawLine, for strokes that lay nowhere on the surface.
    pad.erase(std::remove_if(pad.begin(), pad.end(), [](const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }),
              pad.end());
    const RECT all = context->SurfacePixels();
    const double all_area = static_cast<double>(all.right - all.left) * static_cast<double>(all.bottom - all.top);
    if (all_area <= 0)
        return false;
    // From the 33rd rectangle on, one box around them all is used. The area test below then counts
    // that box, so many small changes spread over the board can lead to a whole frame.
    if (pad.size() > kMaxRegionRects) {
        RECT box = pad.front();
        for (const RECT& r : pad)
            Join(box, r);
        pad.assign(1, box);
    }
    // A surface of 1000 by 800 has 800000 pixels, so a sum above 400000 asks for a whole frame.
    // Rectangles that overlap are counted twice, which can only tip the choice towards the whole
    // frame.
    double area = 0;
    for (const RECT& r : pad)
        area += static_cast<double>(r.right - r.left) * static_cast<double>(r.bottom - r.top);
    if (area > kMaxRegionShare * all_area)
        return false;

    // How: the top stroke over the saved base, the base alone, or every stroke in the region.
    int32_t start = CGraphContext::PAD_KEEP;
    CElementBase* only = nullptr;
    if (!pad.empty()) {
        const LayerChanges& l = _layer;
        const Group* lines = FindGroup(ELEM_LINE);
        // The stroke is looked up by its id before the bare pointer is used: it may have been
        // removed since. The conditions below reach through l.single only after this has shown
        // that it is still on the page.
        const bool single_here = l.single && !l.live_removed && FindElem(l.single_id).get() == l.single;
        const bool on_top = single_here && lines && !lines->empty() && lines->rbegin()->second.get() == l.single;
        if (!l.many && l.live_removed) {
            // The one stroke drawn over the saved base is gone. Putting the base back wipes it
            // out, and no stroke has to be drawn.
            start = CGraphContext::PAD_RESTORE;
        } else if (!l.many && on_top && !IsDeferred(*l.single, op_type) &&
                   (l.single == _live || !l.single->Slots().kept)) {
            // A stroke never drawn into the layer, or the one drawn over the
            // base: the base holds every stroke under it.
            // One never drawn is simply drawn over what the layer holds.
            const bool fresh = l.single != _live;
            if (fresh)
                context->DropLinePadBase();
            // Takes what lies under the region before the stroke goes over it. In the first frame
            // of a new top stroke the base of an earlier one is dropped, this one is saved and the
            // stroke is drawn over the layer as it is. In the next frame, after more dots, the
            // stroke is _live: the base is put back and the stroke is drawn again in full.
            context->SaveLinePadBase(pad);
            start = fresh ? CGraphContext::PAD_KEEP : CGraphContext::PAD_RESTORE;
            only = l.single;
        } else {
            context->DropLinePadBase();
            _live = nullptr;
            start = CGraphContext::PAD_CLEAR;
        }
    }
    const bool live_content = HasLiveContent(op_type);
    // pad is the part of the stroke layer that changes, region the part of the frame that is
    // drawn. They differ when other content is on the page: the frame is then drawn whole while
    // the layer still changes only in pad, which may even be empty.
    region = live_content ? std::vector<RECT>{all} : pad;
    if (region.empty()) {
        ForgetLayer();
        return true;
    }
    // The frame could not be started. The region is emptied so the caller does not take it for
    // drawn, and the change lists stay for the whole frame that follows.
    if (context->BeginDrawIn(clear_color, region) != 0) {
        region.clear();
        return false;
    }
    const uint64_t t2 = NowMs();
    // The same order and the same defer arguments as in RenderPre: the repainted part has to match
    // the pixels around it that are left as they were.
    RenderGroup(ELEM_FIXED_IMAGE, op_type, context, 1, 0);
    const uint64_t t3 = NowMs();
    RenderGroup(ELEM_SCALE_IMAGE, op_type, context, 1, 1);
    const uint64_t t4 = NowMs();
    RenderGroup(ELEM_TEXT, op_type, context, 1, 1);
    const uint64_t t5 = NowMs();
    RenderGroup(ELEM_DIAGRAM, op_type, context, 1, 1);
    context->BeginLinePadIn(pad, start);
    ElemDrawParam param;
    param.op_type = op_type;
    param.context = context;
    param.pass = 1;
    param.clip = context->GetClipRect();
    if (only) {
        DrawLine(*only, param, context);
        _live = only;
    } else if (start == CGraphContext::PAD_CLEAR) {
        if (const Group* lines = FindGroup(ELEM_LINE)) {
            std::vector<std::shared_ptr<CElementBase>> drawn;
            for (const auto& entry : *lines) {
                CElementBase* elem = entry.second.get();
                if (!elem)
                    continue;
                ElemPageSlots& marks = elem->Slots();
                if (IsDeferred(*elem, op_type)) {
                    marks.kept = false;
                    continue;
                }
                RECT box;
                // The noted box is good only for a stroke that is in the layer and has not changed
                // since; any other is measured again. The bracket fills box and yields true.
                // Strokes that miss the region are not drawn, as their pixels in the layer were
                // not cleared.
                const bool has_box = marks.kept && !marks.touched ? (box = marks.box, true) : LineBox(*elem, context, box);
                if (has_box && OverlapsAny(box, pad))
                    drawn.push_back(entry.second);
            }
            // Drawn from a copy: a draw may bring another stroke to the top.
            for (const auto& elem : drawn)
                DrawLine(*elem, param, context);
        }
        // Touched strokes that came to lie nowhere are in the layer no more.
        for (CElementBase* elem : _layer.touched)
            if (elem->Slots().touched)
                elem->Slots().kept = false;
    }
    // Dropped only now, because BeginLinePadIn above still needed this base to paint over the
    // removed stroke.
    if (_layer.live_removed && !_layer.many)
        context->DropLinePadBase();
    ForgetLayer();
    context->EndLinePad();
    const uint64_t t6 = NowMs();
    uint64_t t7 = 0, t8 = 0;
    RenderAbovePad(op_type, context, &t7, &t8);
    const uint64_t t9 = NowMs();
    LogRenderPre({t1, t2, t3, t4, t5, t6, t7, t8, t9});
    const uint64_t post_start = NowMs();
    RenderPost(op_type);
    post_cost = static_cast<int64_t>(NowMs() - post_start);
    return true;
}

// Each group is written from its top element down, the reverse of the order it is drawn in.
void CSketchpadPage::DoDump(std::wstring& text)
{
    for (const auto& group : _groups) {
        text += L"\t\t group_type: " + std::to_wstring(group.first) + L"\n";
        for (auto it = group.second.rbegin(); it != group.second.rend(); ++it)
            if (it->second)
                it->second->Dump(text);
    }
}

// Element access.

template <typename T>
CSketchpadPage::ObjMap::iterator CSketchpadPage::FindOrCreate(const IntermediateObjectID& ioi, const int32_t& create)
{
    // An element already there is returned whatever its type, and nothing is created over it: one
    // id stands for one element. GetTyped then sorts out those of the wrong kind.
    const auto it = _objs.find(ioi);
    if (it != _objs.end() || !create)
        return it;
    if (AddElementHelper(std::make_shared<T>(_sid, ioi, _author_tips)))
        return _objs.find(ioi);
    return _objs.end();
}

// Both the type and the class are checked, since strokes, marker pens and eraser tracks all carry
// ELEM_LINE and the type alone would not tell them apart. Null therefore means that the id is
// unknown and was not to be created, or that it belongs to something else.
template <typename T>
std::shared_ptr<T> CSketchpadPage::GetTyped(const IntermediateObjectID& ioi, const int32_t& create, const int32_t& type)
{
    const auto it = FindOrCreate<T>(ioi, create);
    if (it == _objs.end() || !it->second || it->second->GetType() != type)
        return nullptr;
    return std::dynamic_pointer_cast<T>(it->second);
}

// Which class to make depends on the kind, so the template above does not serve here. With create
// set, kind 0 just searches. A null kind or one outside 1 to 7 makes CreateDiagram give null,
// AddElementHelper answers 0, and the result is the end iterator.
CSketchpadPage::ObjMap::iterator CSketchpadPage::FindOrCreateDiagram(const IntermediateObjectID& ioi,
                                                                     const int32_t& create, const int32_t* kind)
{
    const auto it = _objs.find(ioi);
    if (it != _objs.end() || !create || (kind && *kind == 0))
        return it;
    if (AddElementHelper(CreateDiagram(ioi, kind ? *kind : 0)))
        return _objs.find(ioi);
    return _objs.end();
}

std::shared_ptr<CElementBase> CSketchpadPage::CreateDiagram(const IntermediateObjectID& ioi, const int32_t& kind)
{
    switch (kind) {
    case 1:
        return std::make_shared<CRectangleDiagram>(_sid, ioi, _author_tips);
    case 2:
        return std::make_shared<CTriangleDiagram>(_sid, ioi, _author_tips);
    case 3:
        return std::make_shared<CSmoothLineDiagram>(_sid, ioi, _author_tips);
    case 4:
        return std::make_shared<CArrowLineDiagram>(_sid, ioi, _author_tips);
    case 5:
        return std::make_shared<CCircleDiagram>(_sid, ioi, _author_tips);
    case 6:
        return std::make_shared<CEllipseDiagram>(_sid, ioi, _author_tips);
    case 7:
        return std::make_shared<CRhombusDiagram>(_sid, ioi, _author_tips);
    default:
        return nullptr;
    }
}

std::shared_ptr<CFixedImage> CSketchpadPage::GetFixedImage(const IntermediateObjectID& ioi, const int32_t& create)
{
    return GetTyped<CFixedImage>(ioi, create, ELEM_FIXED_IMAGE);
}

std::shared_ptr<CStrokeLine> CSketchpadPage::GetStrokeLine(const IntermediateObjectID& ioi, const int32_t& create)
{
    return GetTyped<CStrokeLine>(ioi, create, ELEM_LINE);
}

std::shared_ptr<CMarkerPen> CSketchpadPage::GetMarkerPen(const IntermediateObjectID& ioi, const int32_t& create)
{
    return GetTyped<CMarkerPen>(ioi, create, ELEM_LINE);
}

std::shared_ptr<CEraserTrack> CSketchpadPage::GetEraserTrack(const IntermediateObjectID& ioi, const int32_t& create)
{
    return GetTyped<CEraserTrack>(ioi, create, ELEM_LINE);
}

std::shared_ptr<CTextBox> CSketchpadPage::GetTextBox(const IntermediateObjectID& ioi, const int32_t& create)
{
    return GetTyped<CTextBox>(ioi, create, ELEM_TEXT);
}

std::shared_ptr<CScaleImage> CSketchpadPage::GetScaleImage(const IntermediateObjectID& ioi, const int32_t& create)
{
    return GetTyped<CScaleImage>(ioi, create, ELEM_SCALE_IMAGE);
}

std::shared_ptr<CLaserPointer> CSketchpadPage::GetLaserPointer(const IntermediateObjectID& ioi, const int32_t& create)
{
    return GetTyped<CLaserPointer>(ioi, create, ELEM_LASER);
}

std::shared_ptr<CSelObj> CSketchpadPage::GetSelObj(const IntermediateObjectID& ioi, const int32_t& create)
{
    return GetTyped<CSelObj>(ioi, create, ELEM_SEL);
}

// A null kind or kind 0 accepts any diagram. Another value has to fit the one on the page: asking
// for kind 2 under an id that holds a diagram of kind 1 gives null, so a record of the wrong kind
// changes nothing.
std::shared_ptr<CDiagramBase> CSketchpadPage::GetDiagram(const IntermediateObjectID& ioi, const int32_t* kind,
                                                         const int32_t& create)
{
    const auto it = FindOrCreateDiagram(ioi, create, kind);
    if (it == _objs.end() || !it->second || it->second->GetType() != ELEM_DIAGRAM)
        return nullptr;
    auto diagram = std::dynamic_pointer_cast<CDiagramBase>(it->second);
    if (diagram && kind && *kind != 0 && diagram->GetKind() != *kind)
        return nullptr;
    return diagram;
}

// Hit tests.

CElementBase* CSketchpadPage::FindHit(const std::initializer_list<uint32_t>& order, const uint32_t kinds,
                                      const uint32_t& op_type, const bool& check_tool, const bool& media_first,
                                      const Point3D& point, ElemActiveDesc& desc)
{
    // Collects the hits of all groups asked and answers the one of the smallest area, so a small
    // element inside a large one can still be picked. With a movie of area 12 and a rectangle of
    // area 3 under the point, the rectangle wins, but with media_first the movie does. kinds has
    // to name the same types as order, or the shortcut for strokes below would pass over a group.
    // desc is left alone when nothing is hit.
    const bool edit_others = EditOthers();
    // Strokes alone among the groups asked (a board drawn on): their search
    // answers by itself, as its one hit is then the smallest.
    if ((_group_bits & kinds) == GroupBits({ELEM_LINE}) &&
        (!check_tool || ToolMatchesElemType(static_cast<int32_t>(ELEM_LINE), op_type))) {
        // Not null, because the bit of a type is set just as long as its group exists. A page with
        // a single stroke goes on to the general way below, which asks that stroke directly
        // without the index.
        const Group* lines = _group_of[ELEM_LINE];
        if (lines->size() > 1) {
            ElemActiveDesc hit = NoElement();
            double area = 0;
            CElementBase* elem = SearchLines(*lines, op_type, point, edit_others, hit, area);
            if (elem)
                desc = hit;
            return elem;
        }
    }
    // One hit per area, a later one replacing an earlier of the same area;
    // kept between hit tests for its room.
    std::vector<FoundHit>& by_area = _hit_found;
    by_area.clear();
    auto keep = [&](double area, const ElemActiveDesc& hit, CElementBase* elem) {
        for (FoundHit& found : by_area)
            if (found.area == area) {
                found.desc = hit;
                found.elem = elem;
                return;
            }
        by_area.push_back({area, hit, elem});
    };
    for (const uint32_t type : order) {
        const Group* group = FindGroup(type);
        if (!group)
            continue;
        if (check_tool && !ToolMatchesElemType(static_cast<int32_t>(type), op_type))
            continue;
        auto test = [&](const std::shared_ptr<CElementBase>& elem) {
            ElemActiveDesc hit = NoElement();
            if (!elem || !elem->HitTest(op_type, point, hit))
                return;
            if (!edit_others && !elem->IsOwnedBySelf())
                return;
            keep(elem->GetArea(), hit, elem.get());
        };
        if (type == ELEM_LINE && group->size() > 1) {
            ElemActiveDesc hit = NoElement();
            double area = 0;
            if (CElementBase* elem = SearchLines(*group, op_type, point, edit_others, hit, area))
                keep(area, hit, elem);
            continue;
        }
        for (auto it = group->rbegin(); it != group->rend(); ++it)
            test(it->second);
    }
    // The smallest area wins: first among media when asked, then among
    // areas not too small.
    const FoundHit* best = nullptr;
    // Media are compared without the lower limit on the area. Only when none was hit does the
    // second loop choose among all kinds, from kMinHitArea up.
    if (media_first)
        for (const FoundHit& found : by_area)
            if ((found.desc.kind == ELEM_MOIVE || found.desc.kind == ELEM_MUSIC) && (!best || found.area < best->area))
                best = &found;
    if (!best)
        for (const FoundHit& found : by_area)
            if (found.area >= kMinHitArea && (!best || found.area < best->area))
                best = &found;
    if (!best)
        return nullptr;
    desc = best->desc;
    return best->elem;
}

// Finds the smallest stroke under the point: the index gives the candidates, and they are asked
// from the smallest area up until one says yes. A stroke that may not be edited counts as a miss,
// and the search goes on. SearchView has to come before the index is asked, as it may grow every
// box for a new view. With null as the answer, hit and hit_area mean nothing.
CElementBase* CSketchpadPage::SearchLines(const Group& lines, const uint32_t& op_type, const Point3D& point,
                                          const bool edit_others, ElemActiveDesc& hit, double& hit_area)
{
    // The index gives the strokes that can be near the point.
    // The view every stroke's test reads.
    const CLineBase::HitView* const line_view = SearchView(lines);
    // The element tool's remove button sits on a corner of the box.
    float button = 0.0f;
    if (op_type == WOT_ELEMENT) {
        const Size3D icon = AliasImageAxisSize(kRemoveButton);
        button = std::fabs(icon.width) + std::fabs(icon.height);
    }
    const Rect3D around(point.x - button, point.y - button, point.x + button, point.y + button);
    // Of the strokes only the hit of the smallest area can win (of equal
    // areas the lowest in the group): they are asked in that order up to the
    // first hit, taken off a heap so the rest are never sorted. Areas taken
    // for none never win.
    std::vector<HitCandidate>& near = _hit_candidates;
    near.clear();
    // But for the element tool's remove button, a stroke hits only within
    // its reach box: the others are passed over unread.
    const bool by_reach = op_type != WOT_ELEMENT;
    auto take = [&](CElementBase* elem, const CHitGrid::Box& r, const CHitGrid::Box& reach, double area,
                    uint64_t order, uint32_t slot) {
        // The reach box lies within the cells' box.
        if (by_reach ? (point.x < reach.left || point.x > reach.right || point.y < reach.top || point.y > reach.bottom)
                     : (r.right < around.left || r.left > around.right || r.bottom < around.top ||
                        r.top > around.bottom))
            return;
        // Only strokes were indexed with their area.
        const bool line = area >= 0;
        if (!line)
            area = elem->GetArea();
        if (area >= kMinHitArea) {
            HitCandidate& c = near.emplace_back();
            c.area = area;
            c.order = order;
            c.elem = elem;
            c.slot = slot;
            c.line = line ? 1 : 0;
        }
    };
    if (button == 0.0f)
        _line_index.VisitPoint(point.x, point.y, take);
    else
        _line_index.Visit(around, take);
    const auto later = [](const HitCandidate& a, const HitCandidate& b) {
        // True when a is to be asked after b. Candidates of area 4 with order 9, area 2 with order
        // 12 and area 2 with order 5 are asked as (2, 5), (2, 12), (4, 9).
        return a.area != b.area ? a.area > b.area : a.order > b.order;
    };
    // Asks one candidate; true when it is the hit. A stroke is asked through
    // its kept test, but for the element tool's button.
    auto ask = [&](const HitCandidate& c) {
        CElementBase* elem = c.elem;
        if (c.line && op_type != WOT_ELEMENT) {
            if (!line_view)
                return false;
            // The test is prepared once for a stroke in a view and then reused by later searches
            // without reading the stroke. It is made again when SearchView has raised the serial
            // or IndexLine has set it to 0. A failed preparation is remembered too, so such a
            // stroke is not tried again in the same view.
            KeptHitPrep& kept = _hit_preps[c.slot];
            if (kept.serial != _search_serial) {
                kept.ok = static_cast<CLineBase*>(elem)->PrepareHit(*line_view, kept.prep);
                kept.serial = _search_serial;
            }
            if (!kept.ok)
                return false;
            const int state = CLineBase::PreparedHit(kept.prep, point);
            if (state < 0 || (!edit_others && kept.prep.owner != Util::Path::GetCurrentUID()))
                return false;
            elem->MakeActiveDesc(hit, state, point);
        } else {
            // Cleared for each candidate, so that nothing written by one that was refused stays in
            // the answer.
            hit = NoElement();
            const bool hits = c.line ? line_view && static_cast<CLineBase*>(elem)->HitTestIn(*line_view, op_type,
                                                                                               point, hit)
                                     : elem->HitTest(op_type, point, hit);
            if (!hits || (!edit_others && !elem->IsOwnedBySelf()))
                return false;
        }
        hit_area = c.area;
        return true;
    };
    if (near.size() <= kPickedInTurn) {
        // A few: the first in that order picked out each time.
        for (size_t left = near.size(); left > 0; --left) {
            size_t first = 0;
            for (size_t i = 1; i < left; ++i)
                if (later(near[first], near[i]))
                    first = i;
            if (ask(near[first]))
                return near[first].elem;
            // The last of those left takes the place of the one just asked, so the first left - 1
            // entries are again exactly the ones not asked yet.
            near[first] = near[left - 1];
        }
        return nullptr;
    }
    // A heap's top is its largest: the comparison is turned round.
    std::make_heap(near.begin(), near.end(), later);
    for (auto end = near.end(); end != near.begin(); --end) {
        // Moves the next candidate in the asking order to the end of the range, where it is asked.
        // The loop stops at the first hit, and the rest is left unsorted.
        std::pop_heap(near.begin(), end, later);
        if (ask(*(end - 1)))
            return (end - 1)->elem;
    }
    return nullptr;
}

// The numbers the grown boxes go by; two views with equal keys can share them. Of the scale
// parameters only the scale is taken, so a view that differs elsewhere in them does not make the
// strokes be indexed again. Without a view or its context all six are 0.
std::array<double, 6> CSketchpadPage::HitViewKey(const CLineBase::HitView* view) const
{
    if (!view || !view->context)
        return {};
    ScaleParam scale;
    view->context->GetScaleParam(scale);
    return {view->unit.width, view->unit.height, scale.scale, static_cast<double>(GetAxisWidth()),
            static_cast<double>(GetAxisHeight()), view->scale_ratio};
}

// Answers the view that strokes are tested in, or null when there is none. It works in two steps.
// A new context, stamp or axis size takes the view again and raises the serial, which makes every
// prepared test out of date. Only if the key changed as well are the boxes in the index grown
// anew. Stamp 0 is not trusted to mean unchanged: the view is then taken at every search.
const CLineBase::HitView* CSketchpadPage::SearchView(const Group& lines)
{
    CGraphContext* context = GetCurGraphContext();
    const uint64_t stamp = context ? context->AxisStamp() : 0;
    // The axis size enters the width rescale beside the policy's answers.
    const uint32_t axis_w = GetAxisWidth(), axis_h = GetAxisHeight();
    if (_search_view_ok && stamp != 0 && context == _search_view.context && stamp == _search_stamp &&
        axis_w == _search_axis_w && axis_h == _search_axis_h)
        return &_search_view;
    _search_view_ok = CLineBase::TakeHitView(_search_view);
    _search_stamp = stamp;
    _search_axis_w = axis_w;
    _search_axis_h = axis_h;
    ++_search_serial;
    // The boxes were grown for one view; another view grows them anew.
    const std::array<double, 6> key = HitViewKey(_search_view_ok ? &_search_view : nullptr);
    if (key != _hit_view) {
        _hit_view = key;
        // IndexLine changes the index and not the group, so the walk stays valid. Strokes outside
        // the index have no box and are left out.
        for (const auto& entry : lines)
            if (entry.second && entry.second->Slots().indexed)
                IndexLine(*entry.second);
    }
    return _search_view_ok ? &_search_view : nullptr;
}

float CSketchpadPage::StrokeReach(const PixelRational& width) const
{
    // The reach of CLineBase::HitTest: the pick tolerance and the width (as
    // both of its measures give it); the element tool's remove button is
    // added by the query.
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return 0.0f;
    const Size3D unit = context->GetUnitSize();
    const float per_pixel = std::max(std::fabs(unit.width), std::fabs(unit.height));
    const float widest = std::max(pixel_rescale2(width, GetCurrentScaleRatio(0)), context->WidthToPixel(width));
    return per_pixel * (kPickPixels + widest) * 1.01f + 1e-5f;
}

// Only types that fit the tool are asked, and a movie or music under the point wins over anything
// smaller. 1 means that desc was filled.
int CSketchpadPage::HitTestKinds(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc)
{
    return FindHit({ELEM_MOIVE, ELEM_MUSIC, ELEM_DIAGRAM, ELEM_TEXT, ELEM_SCALE_IMAGE, ELEM_LINE}, HitKinds(), op_type,
                   true, true, point, desc)
               ? 1
               : 0;
}

// Asks one known element for the state at the point; -1 stands for a miss, an unknown id or a tool
// that does not fit the type. Unlike FindHit it does not look at who owns the element.
int CSketchpadPage::HitTestElem(const uint32_t& op_type, const IntermediateObjectID& ioi, const Point3D& point)
{
    const std::shared_ptr<CElementBase> elem = FindElem(ioi);
    if (!elem || !ToolMatchesElemType(elem->GetType(), op_type))
        return -1;
    ElemActiveDesc hit = NoElement();
    return elem->HitTest(op_type, point, hit) ? hit.state : -1;
}

// Asks diagrams, strokes and text whatever the tool is. A zero id means that nothing editable lies
// under the point.
IntermediateObjectID CSketchpadPage::HitTestEditableKinds(const uint32_t& op_type, const Point3D& point)
{
    ElemActiveDesc desc;
    const auto elem = FindHit({ELEM_DIAGRAM, ELEM_LINE, ELEM_TEXT}, EditableKinds(), op_type, false, false, point, desc);
    return elem ? elem->GetId() : IntermediateObjectID();
}

// Descriptors.

void CSketchpadPage::SetActiveDesc(const ElemActiveDesc& desc)
{
    // When another element takes over, the old one is told before the new one. For the same key
    // only the stored state and point change and the element is not told again. A descriptor that
    // names no element on the page leaves nothing active.
    if (IsValidDesc(desc)) {
        if (desc.key != _active_desc.key)
            if (const auto old = FindElem(_active_desc.key))
                old->SetActive(0);
        if (const auto elem = FindElem(desc.key)) {
            if (desc.key != _active_desc.key)
                elem->SetActive(1);
            _active_desc = desc;
            return;
        }
    }
    _active_desc.Reset();
    if (const auto elem = FindElem(desc.key))
        elem->SetActive(0);
}

// editing is written only when something is active and its element is still on the page, so the
// caller has to give it a starting value. 0 means nothing is active, and desc is left alone.
int CSketchpadPage::GetActiveDesc(ElemActiveDesc& desc, int32_t* editing)
{
    if (!IsValidDesc(_active_desc))
        return 0;
    desc = _active_desc;
    if (editing)
        if (const auto elem = FindElem(_active_desc.key))
            *editing = elem->IsEditing() ? 1 : 0;
    return 1;
}

void CSketchpadPage::SetActiveElem(const ElemActiveDesc& desc, const int32_t& edit)
{
    const auto active = FindElem(_active_desc.key);
    const auto elem = FindElem(desc.key);
    if (active && !elem && _active_desc.key != desc.key)
        active->KillFocus();
    if (elem) {
        SetActiveDesc(desc);
        elem->SetFocus(edit);
    } else {
        SetActiveDesc(NoElement());
    }
}

void CSketchpadPage::SetHoverDesc(const ElemActiveDesc& desc)
{
    if (!FindElem(desc.key)) {
        _hover_desc.Reset();
        return;
    }
    // A hover with the same element and state keeps the descriptor as it is, including the point
    // of the first hover.
    if (desc.key != _hover_desc.key || desc.state != _hover_desc.state)
        _hover_desc = desc;
}

int CSketchpadPage::GetHoverDesc(ElemActiveDesc& desc)
{
    if (!IsValidDesc(_hover_desc))
        return 0;
    desc = _hover_desc;
    return 1;
}

void CSketchpadPage::ResetElemState()
{
    if (CGraphContext* context = GetCurGraphContext())
        context->GetScaleParam(_scale_param);
    _active_desc.Reset();
    _hover_desc.Reset();
}

void CSketchpadPage::OnSelected()
{
    if (CGraphContext* context = GetCurGraphContext())
        context->ResetSurface();
    if (ISketchpadHostWork* work = GetCurHostWork())
        work->NotifyScaleScrollMeta();
    if (!_active_desc.key.IsZero())
        if (const auto elem = FindElem(_active_desc.key))
            elem->SetActive(1);
}

// Input.

int CSketchpadPage::LButtonDown(const ElemActiveDesc& desc)
{
    // The element that was active loses the focus before the press is passed on, even if the press
    // hits nothing.
    if (!_active_desc.key.IsZero() && _active_desc.key != desc.key)
        if (const auto active = FindElem(_active_desc.key))
            active->KillFocus();
    const auto elem = FindElem(desc.key);
    if (!elem) {
        SetActiveDesc(NoElement());
        return 0;
    }
    // The element handles the press before it becomes the active one. elem holds a reference, so
    // it lives through the call even if its handler takes it off the page; SetActiveDesc then no
    // longer finds it and leaves nothing active.
    const bool answer = elem->LButtonDown(desc.state, desc.point);
    SetActiveDesc(desc);
    return answer ? 1 : 0;
}

int CSketchpadPage::LButtonDBlick(const ElemActiveDesc& desc)
{
    if (!_active_desc.key.IsZero() && _active_desc.key != desc.key)
        if (const auto active = FindElem(_active_desc.key))
            active->KillFocus();
    const auto elem = FindElem(desc.key);
    if (!elem) {
        SetActiveDesc(NoElement());
        return 0;
    }
    const bool answer = elem->LButtonDBlick(desc.state, desc.point);
    SetActiveDesc(desc);
    return answer ? 1 : 0;
}

void CSketchpadPage::LButtonUp(const ElemActiveDesc& desc)
{
    if (!_active_desc.key.IsZero() && _active_desc.key != desc.key)
        if (const auto active = FindElem(_active_desc.key))
            active->KillFocus();
    const auto elem = FindElem(desc.key);
    if (!elem) {
        SetActiveDesc(NoElement());
        return;
    }
    // The other way round than for a press: the descriptor is set first, so a change the element
    // makes to it while handling the release is not overwritten afterwards.
    SetActiveDesc(desc);
    elem->LButtonUp(desc.state, desc.point);
}

// Passes a move on to the element named by desc, and only while something is active. Null flags
// count as no button. Both stored descriptors take over the new point. With the lowest bit of
// flags set, each move also raises the element to the top of its group, whether or not real
// actions are being applied.
int CSketchpadPage::MouseMove(const ElemActiveDesc& desc, int32_t* flags, const Point3D& point, const Size3D& delta)
{
    if (!IsValidDesc(_active_desc))
        return 0;
    const auto elem = FindElem(desc.key);
    if (!elem)
        return 0;
    const int32_t button = flags ? *flags : 0;
    const bool answer = elem->MouseMove_Focus(button, point, desc.state, delta);
    _active_desc.point = PointOpt(point);
    _hover_desc.point = PointOpt(point);
    if (flags && (*flags & 1))
        BringElement2TopInGroup(elem->GetType(), elem);
    return answer ? 1 : 0;
}

int CSketchpadPage::SetCursor(const uint32_t& op_type, const ElemActiveDesc& desc)
{
    const auto elem = FindElem(desc.key);
    if (desc.key == _hover_desc.key) {
        if (elem)
            elem->SetCursor(op_type, desc.state);
    } else {
        // The element the pointer left is told first, so that a cursor it may reset does not undo
        // the one the new element sets next.
        if (const auto old = FindElem(_hover_desc.key))
            old->MouseLeave();
        if (elem)
            elem->SetCursor(op_type, desc.state);
    }
    if (elem)
        _hover_desc = desc;
    else
        _hover_desc.Reset();
    return 0;
}

void CSketchpadPage::MouseWheel(const float& delta)
{
    if (!IsValidDesc(_active_desc))
        return;
    if (const auto elem = FindElem(_active_desc.key))
        elem->MouseWheel(delta);
}

int CSketchpadPage::KeyDown(const int32_t* vk)
{
    const auto elem = FindElem(_active_desc.key);
    return elem && vk && elem->KeyDown(*vk) ? 1 : 0;
}

int CSketchpadPage::CharInput(const uint32_t* ch)
{
    const auto elem = FindElem(_active_desc.key);
    return elem && ch && elem->Char(*ch) ? 1 : 0;
}

int CSketchpadPage::KillFocus(const IntermediateObjectID& ioi)
{
    const auto elem = FindElem(ioi);
    if (!elem)
        return 0;
    elem->KillFocus();
    return 1;
}

int CSketchpadPage::GetElemRect(const IntermediateObjectID& ioi, Rect3D& rect)
{
    const auto elem = FindElem(ioi);
    return elem && elem->GetRect(rect) ? 1 : 0;
}

int CSketchpadPage::GetElemBoundRect(const IntermediateObjectID& ioi, Rect3D& rect)
{
    const auto elem = FindElem(ioi);
    return elem && elem->GetBoundRect(rect) ? 1 : 0;
}

uint8_t CSketchpadPage::InsureInside(const IntermediateObjectID& ioi)
{
    const auto elem = FindElem(ioi);
    return elem && elem->InsureInside() ? 1 : 0;
}

void CSketchpadPage::FlushActions()
{
    for (const auto& entry : _objs)
        if (entry.second)
            entry.second->FlushActions();
}

void CSketchpadPage::EnableOperate(const int32_t& enable)
{
    for (const auto& entry : _objs)
        if (entry.second)
            entry.second->EnableOperate(enable);
}

// Attribute records.

void CSketchpadPage::SetLineAttr(const IntermediateObjectID& ioi, const char* color, const PixelRational& width)
{
    if (ioi.IsZero())
        return;
    // The attribute record creates the stroke, and the dots in AddD3DLine and the moves only look
    // it up. So the attributes have to come first: dots for an unknown id are dropped with the
    // answer 0. Marker pens work the same way.
    if (const auto line = GetStrokeLine(ioi, 1))
        line->SetAttr(width, color);
}

int CSketchpadPage::AddD3DLine(const IntermediateObjectID& ioi, const int64_t& tick, const Point3D& point,
                               const int32_t& end, const int32_t& eot)
{
    const auto line = ioi.IsZero() ? nullptr : GetStrokeLine(ioi, 0);
    if (!line)
        return 0;
    line->AddDot(tick, point, end, eot);
    return 1;
}

void CSketchpadPage::SetMarkerAttr(const IntermediateObjectID& ioi, const char* color, const PixelRational& width)
{
    if (ioi.IsZero())
        return;
    if (const auto marker = GetMarkerPen(ioi, 1))
        marker->SetAttr(width, color);
}

int CSketchpadPage::AddD3DMarker(const IntermediateObjectID& ioi, const int64_t& tick, const Point3D& point,
                                 const int32_t& end, const int32_t& eot)
{
    const auto marker = ioi.IsZero() ? nullptr : GetMarkerPen(ioi, 0);
    if (!marker)
        return 0;
    marker->AddDot(tick, point, end, eot);
    return 1;
}

void CSketchpadPage::SetEraserAttr(const IntermediateObjectID& ioi, const PixelRational& width)
{
    if (ioi.IsZero())
        return;
    if (const auto eraser = GetEraserTrack(ioi, 1))
        eraser->SetAttr(width, nullptr);
}

void CSketchpadPage::AddD3DEraser(const IntermediateObjectID&, const int64_t&, const Point3D&) {}

void CSketchpadPage::SetTextAttr(const IntermediateObjectText& record, const int32_t& eot)
{
    if (record.ioi.IsZero())
        return;
    if (const auto text = GetTextBox(record.ioi, 1))
        text->SetAttr(record, eot);
}

void CSketchpadPage::GetText(std::wstring& text, const IntermediateObjectID& ioi, AxisWidthValue* font_size)
{
    // Emptied first, so an unknown id gives an empty text and not what the caller had in it.
    // font_size is left as it was in that case.
    text.clear();
    const auto box = ioi.IsZero() ? nullptr : GetTextBox(ioi, 0);
    if (box)
        box->GetText(text, font_size);
}

void CSketchpadPage::SetDiagramAttr(const IntermediateObjectDiagram& record, const int32_t& eot)
{
    if (record.ioi.IsZero())
        return;
    const int32_t kind = static_cast<int32_t>(record.dpt);
    if (const auto diagram = GetDiagram(record.ioi, &kind, 1))
        diagram->SetAttr(record, eot);
}

void CSketchpadPage::UpdateDiagramEndpoint(const IntermediateObjectID& ioi, const int64_t& tick,
                                           const uint32_t& op_uid, const PointOpt& point, const int32_t& final)
{
    if (ioi.IsZero())
        return;
    const int32_t any = 0;
    if (const auto diagram = GetDiagram(ioi, &any, 0))
        diagram->UpdateEndpoint(tick, op_uid, point, final);
}

void CSketchpadPage::SetImageAttr(const IntermediateObjectImage& record, const int32_t& eot)
{
    if (record.ioi.IsZero())
        return;
    const auto image = GetScaleImage(record.ioi, 1);
    if (!image)
        return;
    image->SetAttr(record, eot);
    if (IsApplyingRealActions())
        BringElement2TopInGroup(ELEM_SCALE_IMAGE, image);
}

// Keeps one laser pointer for each user. With lasers 7/3, 7/9 and 8/1 as uid and seq, a record for
// 7/9 removes 7/3 and leaves 8/1. The ids are collected first, since removing through the table
// may change the group, and each removal counts as an act of the laser's owner.
void CSketchpadPage::RemoveOtherLasers(const IntermediateObjectID& ioi)
{
    std::vector<IntermediateObjectID> others;
    if (const Group* group = FindGroup(ELEM_LASER))
        for (const auto& entry : *group)
            if (entry.second && entry.second->GetId().uid == ioi.uid && entry.second->GetId().seq != ioi.seq)
                others.push_back(entry.second->GetId());
    ISketchpadTable* table = GetCurSketchpadTable();
    if (!table)
        return;
    for (const auto& other : others)
        table->RemoveElem(other, other.uid);
}

void CSketchpadPage::SetLaserAttr(const IntermediateObjectCursor& record, const int32_t& eot)
{
    if (record.ioi.IsZero())
        return;
    const auto laser = GetLaserPointer(record.ioi, 1);
    if (!laser)
        return;
    RemoveOtherLasers(record.ioi);
    laser->SetAttr(record, eot);
}

// The record has two ids: ioi is the selection's own element, made on first use, and selId the
// element that is selected. It is the selected one that is raised; if it is not on the page, the
// selection is still stored.
void CSketchpadPage::SetSelAttr(const IntermediateObjectSel& record, const int32_t& eot)
{
    if (record.selId.IsZero() || record.ioi.IsZero())
        return;
    const auto sel = GetSelObj(record.ioi, 1);
    if (!sel)
        return;
    sel->ApplySelRecord(record, eot);
    if (const auto selected = FindElem(record.selId))
        BringElement2TopInGroup(selected->GetType(), selected);
}

// The background picture.

std::shared_ptr<CFixedImage> CSketchpadPage::Background() const
{
    const Group* group = FindGroup(ELEM_FIXED_IMAGE);
    if (!group || group->empty())
        return nullptr;
    // The lowest order in the group is the picture the constructor made. Neither RemoveElem nor
    // ClearContent takes a fixed image off the page, so it stays for as long as the page does.
    return std::dynamic_pointer_cast<CFixedImage>(group->begin()->second);
}

IntermediateObjectID CSketchpadPage::GetBkgId() const
{
    const auto bkg = Background();
    return bkg ? bkg->GetId() : IntermediateObjectID();
}

std::wstring CSketchpadPage::GetBkgPath() const
{
    const auto bkg = Background();
    return bkg ? bkg->GetImagePath() : std::wstring();
}

int CSketchpadPage::SetBkgImage(const wchar_t* image_path, const wchar_t* thumb_path)
{
    const auto bkg = Background();
    if (!bkg)
        return 0;
    bkg->SetAttr(image_path, thumb_path);
    return 1;
}

int CSketchpadPage::TryMarkBkgDownload()
{
    const auto bkg = Background();
    return bkg ? bkg->ClaimReload() : 0;
}

void CSketchpadPage::ResetBkgDownload()
{
    if (const auto bkg = Background())
        bkg->ResetReload(nullptr);
}

int CSketchpadPage::UpdateFileState(const wchar_t* path, const int32_t& state)
{
    int any = 0;
    for (const uint32_t type : {ELEM_SCALE_IMAGE, ELEM_FIXED_IMAGE, ELEM_MOIVE}) {
        const Group* group = FindGroup(type);
        if (!group)
            continue;
        // A copy: a picture that finishes loading may change the page.
        const Group elems = *group;
        // Every element is told, without stopping at the first that answers, because several
        // pictures may show the same file.
        for (const auto& entry : elems)
            if (entry.second && entry.second->UpdateFileState(path, state))
                any = 1;
    }
    return any;
}

int CSketchpadPage::IsIgnoreClip()
{
    if (const Group* group = FindGroup(ELEM_MOIVE))
        for (const auto& entry : *group)
            if (entry.second && entry.second->IsIgnoreClip())
                return 1;
    return 0;
}

// Media.

std::shared_ptr<CElementBase> CSketchpadPage::GetPlayback(const int32_t& type, const IntermediateObjectID& ioi,
                                                          const int32_t& create)
{
    // Players are made by the factory, as their classes are not known here. If it gives null
    // nothing is added, and the answer is null. An element that is returned has the playback
    // interface, which is why the callers below use the cast without checking it again.
    auto it = _objs.find(ioi);
    if (it == _objs.end() && create && Factory())
        if (AddElementHelper(Factory()(type, _sid, ioi, _author_tips)))
            it = _objs.find(ioi);
    if (it == _objs.end() || !it->second || it->second->GetType() != type || !Playback(it->second))
        return nullptr;
    return it->second;
}

std::shared_ptr<CElementBase> CSketchpadPage::GetMoive(const IntermediateObjectID& ioi, const int32_t& create)
{
    return GetPlayback(ELEM_MOIVE, ioi, create);
}

std::shared_ptr<CElementBase> CSketchpadPage::GetMusic(const IntermediateObjectID& ioi, const int32_t& create)
{
    IntermediateObjectID id = ioi;
    // A zero id stands for the music of the page: the lowest in the group if there is one,
    // otherwise a new one under an automatic id. That is how separate audio records and lists come
    // together in one music element.
    if (id.IsZero()) {
        const Group* group = FindGroup(ELEM_MUSIC);
        id = group && !group->empty() && group->begin()->second ? group->begin()->second->GetId() : GetAutoObjectID();
    }
    return GetPlayback(ELEM_MUSIC, id, create);
}

IntermediateObjectID CSketchpadPage::SetMediaList(const IntermediateObjectMediaList& record, const int32_t& eot)
{
    if (record.list.empty())
        return IntermediateObjectID();
    if (const Group* group = FindGroup(ELEM_MOIVE)) {
        // A copy, so that a movie reacting to the call may change the group without breaking the
        // loop.
        const Group movies = *group;
        for (const auto& entry : movies) {
            const auto item = entry.second ? record.list.find(entry.second->GetId()) : record.list.end();
            if (item != record.list.end() && item->second.category == kMediaVideo)
                if (IPlaybackElement* movie = Playback(entry.second))
                    movie->SetMediaListId(record.ioi);
        }
    }
    // The first item decides for the whole list: unless it is audio, no music element is looked up
    // or made and the answer is a zero id, even though movies above may have taken over the list's
    // id. The list is known not to be empty here.
    if (record.list.begin()->second.category != kMediaAudio)
        return IntermediateObjectID();
    const auto music = GetMusic(IntermediateObjectID(), 1);
    if (!music)
        return IntermediateObjectID();
    Playback(music)->SetList(record, eot);
    return music->GetId();
}

IntermediateObjectID CSketchpadPage::AddMusic(const IntermediateObjectID& item_id, const IntermediateMediaItem& item)
{
    if (item_id.IsZero())
        return IntermediateObjectID();
    const auto music = GetMusic(IntermediateObjectID(), 1);
    if (!music)
        return IntermediateObjectID();
    Playback(music)->AddMusic(item_id, item);
    return music->GetId();
}

IntermediateObjectID CSketchpadPage::SetMediaAttr(const IntermediateObjectMoive& record, const int32_t& eot,
                                                  const IntermediateObjectID* extra)
{
    if (record.ioi.IsZero())
        return IntermediateObjectID();
    // In the music mode audio too gets an element of its own, under the record's id. Otherwise
    // audio goes to the one music element of the page, and the id returned is that element's and
    // not the record's.
    const bool movie = IsTrtcMusicMode() || record.kind != kMediaAudio;
    const auto elem = movie ? GetMoive(record.ioi, 1) : GetMusic(IntermediateObjectID(), 1);
    if (!elem)
        return IntermediateObjectID();
    Playback(elem)->SetMediaAttr(record, eot, extra);
    return elem->GetId();
}

void CSketchpadPage::CheckMediaSync()
{
    for (const uint32_t type : {ELEM_MOIVE, ELEM_MUSIC}) {
        const Group* group = FindGroup(type);
        if (!group)
            continue;
        // Copied because a sync check may change the page while the loop runs; the copy also holds
        // a reference to each element until all have been asked.
        const Group elems = *group;
        for (auto it = elems.rbegin(); it != elems.rend(); ++it)
            if (IPlaybackElement* playback = Playback(it->second))
                playback->CheckSyncTimers();
    }
}
