/*
 * Keeps one participant's pointer picture at the newest position received and drops records that
 * are not newer than the last one applied. SetAttr is the entry point: it moves the box through
 * MoveTo, then caches the record or shows the author's tip, and on the final state ends the tip
 * and has the page remove the element. Draw only paints the box left by the last move.
 */
#include "model/laserpointer.h"
#include "engine/enginebuild.h"

#include "graphics/geometryfuncs.h"
#include "graphics/graphcontext.h"
#include "model/authortips.h"

#include <Common/path.h>
#include <Common/wformat.h>
#include <Common/xdata/recordops.h>

namespace {

constexpr uint32_t kStretch = 3;

} // namespace

CLaserPointer::CLaserPointer(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
    : CElementBase(ObjTypeKey(ELEM_LASER, ioi), tips), CElemCacheBase<IntermediateActionCursor>(sid)
{
    const bool is4k = inkwell::Is4KScreen(CMeetingHub::GetWhiteboardSettings());
    _file_path = std::wstring(static_cast<const wchar_t*>(Util::Path::GetResMatFolder())) +
                 (is4k ? L"/meeting/shot4k.png" : L"/meeting/shot.png");
    // If the picture is missing, the size is not measured and Draw relies on its size check.
    if (!_file_path.empty() && Util::Path::IsFileExist(_file_path)) {
        _image_size = ImageFileAxisSize(_file_path.c_str());
        MoveTo(Point3D(0.0f, 0.0f, 0.0f));
    }
}

void CLaserPointer::Dump(std::wstring& text)
{
    CElementBase::Dump(text);
    text += Util::Format::FormatW(L"\t\t\t CLaserPointer _lst: %d\n", _lst);
    text += Util::Format::FormatW(L"\t\t\t CLaserPointer _image_size: %.4f, %.4f\n", static_cast<double>(_image_size.width),
                                  static_cast<double>(_image_size.height));
    text += Util::Format::FormatW(L"\t\t\t CLaserPointer _last_tick: %lld\n", static_cast<long long>(_last_tick));
    text += Util::Format::FormatW(L"\t\t\t CLaserPointer _file_path: %s\n", _file_path.c_str());
}

void CLaserPointer::MoveTo(const Point3D& point)
{
    _rt.MakeByOrigin(point, _image_size);
    // The tip follows only an enabled pointer, which is why SetAttr sets _enable before it moves
    // the box.
    if (_enable && _tips)
        _tips->UpdateTip(_id, _id.ioi.uid, _rt, 1);
}

void CLaserPointer::RecordCursor(const IntermediateObjectCursor& record)
{
    IntermediateObjectCursor copy = record;
    // The conversion works on a local copy, and a null result is not cached.
    if (auto action = IntermediateAssign(&copy))
        CacheAction(action, false);
}

void CLaserPointer::SetAttr(const IntermediateObjectCursor& record, const int32_t& eot)
{
    // Set before the tick check, so a stale record still marks the element as seen in this
    // refresh.
    _refresh_seq = GetCurRefreshSeq();
    // Equal ticks are dropped too: after 500, another 500 is ignored and 501 is applied.
    if (_last_tick >= record.end_tick)
        return;
    _last_tick = record.end_tick;
    _enable = 1;
    // The path's last entry is its newest point; an empty path or a NaN point leaves the box where
    // it was.
    if (!record.path.empty() && !record.path.rbegin()->second.IsNan())
        MoveTo(record.path.rbegin()->second);
    if (eot == 1 || eot == 3) {
        RecordCursor(record);
    } else if (eot == 2) {
        if (ISketchpadHostWnd* wnd = GetCurHostWnd())
            wnd->ShowAuthorTip(_rt.RightTop(), _id.ioi);
    }
    // This comes last, so the final position is already applied and recorded when the tip ends and
    // the element leaves the table.
    if (record.state == 2) {
        if (_tips)
            _tips->FinishTip(_id, _id.ioi.uid, _rt);
        // The page keeps its own reference for this call.
        if (ISketchpadTable* table = GetCurSketchpadTable())
            table->RemoveElem(_id.ioi, Util::Path::GetCurrentUID());
    }
}

void CLaserPointer::Draw(const ElemDrawParam& param, const int32_t&, const int32_t&)
{
    // Written as negated comparisons so that a NaN width or height is rejected along with an empty
    // box.
    if (!param.context || !_enable || !(_rt.Width() > 1e-4f) || !(_rt.Height() > 1e-4f))
        return;
    param.context->DrawImage(1, _file_path.c_str(), _rt, kStretch, nullptr);
}
