/*
 * Places, measures, draws and edits the pictures of a page. For a CScaleImage, records come in
 * through SetAttr and ApplyMove, while drags and wheel steps change _rt and leave through
 * EmitAction as cached actions. A change of _rt has to be followed by LayoutHandles, or the corner
 * handles stay at the old place. CFixedImage takes only file paths and fits the picture or its
 * thumbnail to the clip rectangle. A file may turn up late, so both classes can measure it again
 * from SetAttr, UpdateFileState and Draw.
 */
#include "model/pictures.h"

#include "graphics/geometryfuncs.h"
#include "graphics/graphcontext.h"
#include "model/authortips.h"
#include "model/urlcache.h"

#include <Common/clockmeter.h>
#include <Common/log.h>
#include <Common/path.h>
#include <Common/wformat.h>
#include <Common/xdata/recordops.h>
#include <platform/text.h>

#include <Qt>

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace {

constexpr uint32_t kRemoveButtonImage = 10;
constexpr uint32_t kStretch = 3;
constexpr float kMinExtent = 1e-5f;

bool SamePathNoCase(const std::wstring& a, const std::wstring& b)
{
    // The length test comes first because std::equal would otherwise read past the end of a
    // shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

Rect3D Normalized(Rect3D r)
{
    r.Normalize();
    return r;
}

void Frame(CGraphContext* context, const Rect3D& r, bool dashed, uint32_t color)
{
    const std::vector<Point3D> corners = RectCorners(r);
    const AxisWidthValue width(1.0f, static_cast<uint32_t>(GetCurrentScaleRatio(0)));
    if (dashed)
        context->DrawLineDashStrip(1, Point3D(), corners.data(), corners.size(), color, width);
    else
        context->DrawLineStrip(1, Point3D(), corners.data(), corners.size(), color, width, 0);
}

} // namespace

Size3D FitSizeKeepRatio(const Size3D& box, const float& w, const float& h)
{
    if (w <= 0 || h <= 0)
        return Size3D();
    // The smaller ratio wins: a box of 800 by 600 and a picture of 400 by 200 give 2 and 3, hence
    // 800 by 400. A negative box gives a negative size, which MouseWheel relies on.
    const float s = std::min(box.width / w, box.height / h);
    return Size3D(s * w, s * h, 0.0f);
}

CScaleImage::CScaleImage(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
    : CElementBase(ObjTypeKey(ELEM_SCALE_IMAGE, ioi), tips), CElemCacheBase<IntermediateActionImage>(sid)
{
}

CScaleImage::~CScaleImage()
{
    if (_tips && _delop_uid != 0 && _is_valid_pos)
        _tips->FinishTip(_id, _delop_uid, _rt);
}

void CScaleImage::Dump(std::wstring& text)
{
    CElementBase::Dump(text);
    text += Util::Format::FormatW(L"\t\t\t CScaleImage _is_valid_pos: %d\n", _is_valid_pos);
    text += Util::Format::FormatW(L"\t\t\t CScaleImage _is_valid_imgsize: %d\n", _is_valid_imgsize);
    text += Util::Format::FormatW(L"\t\t\t CScaleImage _last_tick: %lld\n", static_cast<long long>(_last_tick));
    text += Util::Format::FormatW(L"\t\t\t CScaleImage _image_size: %.5f, %.4f\n", static_cast<double>(_image_size.width),
                                  static_cast<double>(_image_size.height));
    text += Util::Format::FormatW(L"\t\t\t CScaleImage _file_path: %s\n", _file_path.c_str());
}

void CScaleImage::SetAttr(const IntermediateObjectImage& record, const int32_t& eot)
{
    // Stamped before the tick test, so even a record that is then dropped marks the element with
    // the current refresh.
    _refresh_seq = GetCurRefreshSeq();
    // Outside real actions, a record no newer than the last one applied is dropped. Real actions
    // go in whatever their tick, and the max below keeps _last_tick from falling back: after 50,
    // one at 40 is applied and 50 stays.
    if (!IsApplyingRealActions() && record.end_tick <= _last_tick)
        return;
    _last_tick = std::max(_last_tick, record.end_tick);
    bool changed = false;
    if (!record.xy.IsNan()) {
        // Shifts the whole rectangle by the difference, so a record with only a position keeps the
        // size: from left 10 to x 25 is a shift of 15.
        _rt.Offset(record.xy.x - _rt.left, record.xy.y - _rt.top);
        changed = true;
    }
    if (!IsFloatNA(record.wh.width) && !IsFloatNA(record.wh.height)) {
        // Measured from the left and top set just above, so the position has to be applied first.
        // Negative sizes are accepted, hence the Normalized calls in other methods.
        _rt.right = _rt.left + record.wh.width;
        _rt.bottom = _rt.top + record.wh.height;
        changed = true;
    }
    Util::Log::Info(L"CScaleImage::SetAttr", L"_rt(%.4f, %.4f, %.4f, %.4f)", static_cast<double>(_rt.left),
                    static_cast<double>(_rt.top), static_cast<double>(_rt.right), static_cast<double>(_rt.bottom));
    // The first rectangle with a real extent makes the place valid for good, and
    // CalcImageInsertSize then no longer chooses one.
    if (std::fabs(_rt.Width()) > kMinExtent && std::fabs(_rt.Height()) > kMinExtent && !_is_valid_pos) {
        _is_valid_pos = 1;
        changed = true;
        LayoutHandles();
    }
    if (!record.url.empty()) {
        _url = record.url;
        // The local file is named by the whole URL, never by a part of it.
        _file_path = LocalPictureFilePath(platform::Utf8ToWide(record.url));
        changed = true;
    }
    if (changed) {
        UpdateFileState(_file_path.c_str(), 0);
        if (_tips)
            _tips->UpdateTip(_id, record.op_uid, _rt, static_cast<int32_t>(record.state));
    }
    if (eot == 1 || eot == 3) {
        // The record may lack a position or size, so the cached copy gets the rectangle that
        // resulted from it.
        IntermediateObjectImage copy = record;
        if (auto action = IntermediateAssign(&copy)) {
            action->xy = PointOpt(_rt.left, _rt.top, 0.0f);
            action->wh = SizeOpt(_rt.Width(), _rt.Height(), 0.0f);
            CacheAction(action, false);
        }
    } else if (eot == 2) {
        if (ISketchpadHostWnd* wnd = GetCurHostWnd())
            wnd->ShowAuthorTip(_rt.LeftTop(), _id.ioi);
    }
}

// Learns the pixel size from the file and, if no record has given a place yet, chooses one. Until
// the file exists and can be read the flags stay as they are, so a later call tries again. The
// handles are left to the caller.
void CScaleImage::CalcImageInsertSize()
{
    CGraphContext* context = GetCurGraphContext();
    if (_file_path.empty() || !Util::Path::IsFileExist(_file_path) || (_is_valid_pos && _is_valid_imgsize) || !context)
        return;
    uint32_t w = 0, h = 0;
    const int32_t hr = context->GetImageMeta(_file_path.c_str(), w, h);
    if (hr >= 0 && w && h) {
        if (!_is_valid_pos) {
            ScaleParam zoom;
            context->GetScaleParam(zoom);
            Rect3D visible = context->GetClipRect();
            Intersect(visible, context->GetAxisRect(1));
            const Size3D max = FitSizeKeepRatio(visible.Size(), static_cast<float>(w), static_cast<float>(h));
            Size3D native = context->PixelToAxisSize(SIZE{static_cast<int32_t>(w), static_cast<int32_t>(h)});
            native.width *= zoom.scale;
            native.height *= zoom.scale;
            Util::Log::Info(L"CScaleImage",
                            L"CalcImageInsertSize, clip_rect(%.f, %.f), world_image_max_size(%.f, %.f), wh(%u, %u), "
                            L"world_image_native_size(%.f, %.f)",
                            static_cast<double>(visible.Width()), static_cast<double>(visible.Height()),
                            static_cast<double>(max.width), static_cast<double>(max.height), w, h,
                            static_cast<double>(native.width), static_cast<double>(native.height));
            // One side too long is enough to swap in the fitted size whole. A 1600 by 1200 picture
            // in a visible area of 800 by 900 fits at 800 by 600.
            if (native.width > max.width || native.height > max.height)
                native = max;
            _rt.MakeByOrigin(visible.Origin(), native);
            _is_valid_pos = 1;
        }
        // Needed even when a record gave the place, since corner drags and the wheel take the
        // proportions from the file.
        if (!_is_valid_imgsize) {
            _image_size = Size3D(static_cast<float>(w), static_cast<float>(h), 0.0f);
            _is_valid_imgsize = 1;
        }
    }
    Util::Log::Info(L"CScaleImage",
                    L"CalcImageInsertSize, _file_path: %s, hr: 0x%x, _is_valid_pos: %d, _is_valid_imgsize: %d, "
                    L"_rt(%.4f, %.4f, %.4f, %.4f)",
                    _file_path.c_str(), static_cast<unsigned>(hr), _is_valid_pos, _is_valid_imgsize,
                    static_cast<double>(_rt.left), static_cast<double>(_rt.top), static_cast<double>(_rt.right),
                    static_cast<double>(_rt.bottom));
}

void CScaleImage::LayoutHandles()
{
    if (GetCurGraphContext())
        _handles = CornerHandleRects(_rt);
}

// Tries the remove icon and the handles before the body, because they can overlap it. The result
// is 1 for the icon, 10 and up for a handle and 0 for the picture itself.
bool CScaleImage::HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc)
{
    CGraphContext* context = GetCurGraphContext();
    if (!_is_valid_pos || !context)
        return false;
    if (op_type == 7) {
        Rect3D icon;
        if (PlaceCornerIcon(nullptr, &icon, AliasImageAxisSize(kRemoveButtonImage), _rt, 0) && IsInRect(point, icon))
            return MakeActiveDesc(desc, 1, point);
    }
    const Size3D unit = context->GetUnitSize();
    for (const auto& handle : _handles) {
        Rect3D grown = handle.second;
        grown.Inflate(unit.width * 2.5f, unit.height * 2.5f);
        // Handle keys are image numbers: 14 becomes 10 and 15 becomes 11, matching the states that
        // SetCursor and MouseMove_Focus handle.
        if (IsInRect(point, grown))
            return MakeActiveDesc(desc, static_cast<int32_t>(handle.first) - 14 + 10, point);
    }
    if (IsInRect(point, Normalized(_rt)))
        return MakeActiveDesc(desc, 0, point);
    return false;
}

void CScaleImage::SetCursor(const uint32_t& op_type, const int32_t& state)
{
    if (op_type != 1)
        return;
    if (state == 10 || state == 12)
        SetHostCursor(Qt::SizeFDiagCursor);
    else if (state == 11 || state == 13)
        SetHostCursor(Qt::SizeBDiagCursor);
}

// States 10 to 13 resize by a corner, clockwise from the top left, with the opposite corner fixed;
// other states move the whole picture. Nothing happens until both the place and the image size are
// known.
bool CScaleImage::MouseMove_Focus(const int32_t&, const Point3D&, const int32_t& state, const Size3D& delta)
{
    if (!_is_valid_pos || !_is_valid_imgsize)
        return false;
    const float dx = delta.width, dy = delta.height;
    // The longer component of the drag sets the step: for a 400 by 200 image and a drag of (30,
    // 10), m is 30 and the step is 30 by 15. The signs of the drag are put back afterwards.
    const float m = std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy);
    Size3D g = FitSizeKeepRatio(Size3D(m, m, 0.0f), _image_size.width, _image_size.height);
    const float gw = dx < 0 ? -g.width : g.width, gh = dy < 0 ? -g.height : g.height;
    // A corner follows only drags along its own diagonal; one across it, or with a zero component,
    // is refused.
    const bool same = (dx > 0 && dy > 0) || (dx < 0 && dy < 0);
    const bool opposite = (dx > 0 && dy < 0) || (dx < 0 && dy > 0);
    // A copy, so that a refused resize leaves _rt untouched.
    Rect3D r = _rt;
    switch (state) {
    case 10:
        if (!same)
            return false;
        r.left += gw;
        r.top += gh;
        break;
    case 11:
        if (!opposite)
            return false;
        r.right += gw;
        r.top += gh;
        break;
    case 12:
        if (!same)
            return false;
        r.right += gw;
        r.bottom += gh;
        break;
    case 13:
        if (!opposite)
            return false;
        r.left += gw;
        r.bottom += gh;
        break;
    default:
        _rt.Offset(dx, dy);
        Util::Log::Info(L"CScaleImage", L"MouseMove_Focus, _rt(%.4f, %.4f, %.4f, %.4f)", static_cast<double>(_rt.left),
                        static_cast<double>(_rt.top), static_cast<double>(_rt.right), static_cast<double>(_rt.bottom));
        LayoutHandles();
        // EmitAction negates this again, so offset holds the drag itself and offset_old its
        // reverse.
        EmitAction(0, false, true, PointOpt(-dx, -dy, -delta.depth));
        return true;
    }
    // Stops a corner from being dragged onto or past the opposite one.
    if (r.right - r.left <= kMinExtent || r.bottom - r.top < kMinExtent)
        return false;
    _rt = r;
    LayoutHandles();
    Util::Log::Info(L"CScaleImage", L"MouseMove_Focus2, _rt(%.4f, %.4f, %.4f, %.4f)", static_cast<double>(_rt.left),
                    static_cast<double>(_rt.top), static_cast<double>(_rt.right), static_cast<double>(_rt.bottom));
    EmitAction(0, false, true, PointOpt(-dx, -dy, -delta.depth));
    return true;
}

void CScaleImage::MouseWheel(const float& d)
{
    if (!_is_valid_pos || !_is_valid_imgsize)
        return;
    // For a 400 by 200 image shown at 200 by 100, d = 100 gives a = 0.5, g = 0.5 by 0.25 and L =
    // 200, so the picture grows by 100 by 50 to 300 by 150. With d = -100 the same amounts come
    // off.
    const float a = std::max(d / _image_size.width, d / _image_size.height);
    // A negative amount gives a negative step: the picture shrinks.
    const Size3D g = FitSizeKeepRatio(Size3D(a, a, 0.0f), _image_size.width, _image_size.height);
    const float L = std::max(std::fabs(_rt.Width()), std::fabs(_rt.Height()));
    const float dW = g.width * L, dH = g.height * L;
    if (_rt.right + dW - _rt.left <= kMinExtent || _rt.bottom - _rt.top + dH < kMinExtent)
        return;
    // Half of the change goes to each side, which keeps the centre in place.
    _rt.left -= dW / 2;
    _rt.right += dW / 2;
    _rt.top -= dH / 2;
    _rt.bottom += dH / 2;
    Util::Log::Info(L"CScaleImage", L"MouseWheel, _rt(%.4f, %.4f, %.4f, %.4f)", static_cast<double>(_rt.left),
                    static_cast<double>(_rt.top), static_cast<double>(_rt.right), static_cast<double>(_rt.bottom));
    LayoutHandles();
    EmitAction(1, false, false, PointOpt());
}

// Shifts the picture under the same tick rule as SetAttr. An eot of 1 or 3 also caches an action
// marked as undo or redo, with 3 as a finished one; other values change only this element.
void CScaleImage::ApplyMove(const int64_t& tick, const Point3D& offset, const int32_t& eot)
{
    if (!IsApplyingRealActions() && tick <= _last_tick)
        return;
    _last_tick = std::max(_last_tick, tick);
    _rt.Offset(offset.x, offset.y);
    LayoutHandles();
    if (eot == 1)
        EmitAction(0, true, false, PointOpt(offset));
    else if (eot == 3)
        EmitAction(1, true, false, PointOpt(offset));
}

void CScaleImage::SyncCurrentRect() { EmitAction(1, false, false, PointOpt()); }

bool CScaleImage::UpdateFileState(const wchar_t* path, const int32_t&)
{
    // The result tells whether the path is this picture's file, not whether the file could be
    // measured.
    if (!SamePathNoCase(path ? path : L"", _file_path))
        return false;
    CalcImageInsertSize();
    LayoutHandles();
    return true;
}

void CScaleImage::Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state)
{
    CGraphContext* context = param.context;
    if (!context)
        return;
    ScaleParam zoom;
    context->GetScaleParam(zoom);
    // A picture without a place is tried again at each draw; one with a place only after a zoom
    // change, which also renews the handles.
    if (!_is_valid_pos || std::fabs(_last_scale - zoom.scale) > 1e-5f) {
        _last_scale = zoom.scale;
        CalcImageInsertSize();
        LayoutHandles();
    }
    if (!_is_valid_pos)
        return;
    context->DrawImage(1, _file_path.c_str(), _rt, kStretch, nullptr);
    const Rect3D r = Normalized(_rt);
    // A state of -1 means no focus or no hover. Frame, handles and icon come after the picture so
    // that they lie on top, and with op_type 7 the remove icon takes the place of the handles.
    if (focus_state != -1 || hover_state != -1) {
        if (param.op_type == 7 && focus_state != -1) {
            Rect3D frame;
            if (PlaceCornerIcon(&frame, nullptr, AliasImageAxisSize(kRemoveButtonImage), r, 0))
                Frame(context, frame, true, 0xFF0000FFu);
        } else {
            const Size3D handle = AliasImageAxisSize(14);
            Rect3D frame = r;
            frame.Inflate(handle.width / 2, handle.height / 2);
            Frame(context, frame, false, SelectionFrameColor(focus_state, hover_state));
        }
    }
    if (focus_state != -1 && param.op_type != 7) {
        for (const auto& handle : _handles) {
            context->DrawImage2(1, handle.first, handle.second, kStretch, nullptr);
            Frame(context, handle.second, false, 0x516F9CFFu);
        }
    }
    if ((focus_state != -1 || hover_state != -1) && param.op_type == 7) {
        Rect3D icon;
        if (PlaceCornerIcon(nullptr, &icon, AliasImageAxisSize(kRemoveButtonImage), r, 0))
            context->DrawImage2(1, kRemoveButtonImage, icon, kStretch, nullptr);
    }
}

void CScaleImage::EmitAction(const int32_t& end_flag, const bool& is_undoredo, const bool& is_move, const PointOpt& p)
{
    auto action = std::make_shared<IntermediateActionImage>(_id.ioi);
    action->begin_tick = action->end_tick = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    // The action carries the whole rectangle, and a turned-over one goes out upright: left 50 and
    // right 20 become x 20 and width 30.
    const Rect3D r = Normalized(_rt);
    action->xy = PointOpt(r.left, r.top, 0.0f);
    action->wh = SizeOpt(std::fabs(_rt.Width()), std::fabs(_rt.Height()), 0.0f);
    action->url = _url;
    action->state = end_flag ? 2 : 1;
    action->offset = PointOpt(-p.x, -p.y, -p.z);
    action->offset_old = p;
    action->is_move = is_move;
    action->is_undoredo = is_undoredo;
    CacheAction(action, true);
}

CFixedImage::CFixedImage(const wid_t&, const IntermediateObjectID& ioi, CAuthorTips*)
    : CElementBase(ObjTypeKey(ELEM_FIXED_IMAGE, ioi), nullptr)
{
}

void CFixedImage::Dump(std::wstring& text)
{
    CElementBase::Dump(text);
    text += Util::Format::FormatW(L"\t\t\t FixedImage _exist_pic: %d\n", _exist_pic);
    text += Util::Format::FormatW(L"\t\t\t FixedImage _strImageFilePath: %s\n", _strImageFilePath.c_str());
    text += Util::Format::FormatW(L"\t\t\t FixedImage _exist__exist_thumb_picpic: %d\n", _exist_thumb_pic);
    text += Util::Format::FormatW(L"\t\t\t FixedImage _strImageFileThumbPath: %s\n", _strImageFileThumbPath.c_str());
}

void CFixedImage::SetAttr(const wchar_t* image_path, const wchar_t* thumb_path)
{
    _refresh_seq = GetCurRefreshSeq();
    // A null path keeps the earlier one, so picture and thumbnail can be given in separate calls.
    if (image_path)
        _strImageFilePath = image_path;
    if (thumb_path)
        _strImageFileThumbPath = thumb_path;
    if (!_exist_pic)
        CalcImageInsertSize();
    Util::Log::Info(L"CFixedImage::SetAttr",
                    L"pszImageFilePath: %s, _exist_pic: %d, _strImageFileThumbPath: %s, _exist_thumb_pic: %d, "
                    L"_rt(%.4f, %.4f, %.4f, %.4f)",
                    image_path ? image_path : L"", _exist_pic, _strImageFileThumbPath.c_str(), _exist_thumb_pic,
                    static_cast<double>(_rt.left), static_cast<double>(_rt.top), static_cast<double>(_rt.right),
                    static_cast<double>(_rt.bottom));
}

// Fits one file to the size of the clip rectangle, placed at the origin; on failure _rt stays as
// it was. Both labels are format strings and must match the arguments: four doubles for label, and
// for label2 the path, hr, a flag, w, h and four doubles.
bool CFixedImage::FitInto(const std::wstring& path, const wchar_t* label, const wchar_t* label2)
{
    CGraphContext* context = GetCurGraphContext();
    if (path.empty() || !Util::Path::IsFileExist(path) || !context)
        return false;
    uint32_t w = 0, h = 0;
    const int32_t hr = context->GetImageMeta(path.c_str(), w, h);
    bool fitted = false;
    if (hr >= 0 && w && h) {
        const Rect3D clip = context->GetClipRect();
        Util::Log::Info(L"CFixedImage", label, static_cast<double>(clip.left), static_cast<double>(clip.top),
                        static_cast<double>(clip.right), static_cast<double>(clip.bottom));
        _rt.MakeByOrigin(Point3D(0.0f, 0.0f, 0.0f),
                         FitSizeKeepRatio(clip.Size(), static_cast<float>(w), static_cast<float>(h)));
        fitted = true;
    }
    Util::Log::Info(L"CFixedImage", label2, path.c_str(), static_cast<unsigned>(hr), fitted ? 1 : 0, w, h,
                    static_cast<double>(_rt.left), static_cast<double>(_rt.top), static_cast<double>(_rt.right),
                    static_cast<double>(_rt.bottom));
    return fitted;
}

// Prefers the full picture and falls back to the thumbnail while that cannot be read. When the
// full picture arrives, its fit replaces the thumbnail's in _rt, and _exist_pic ends the
// measuring.
void CFixedImage::CalcImageInsertSize()
{
    if (!_exist_pic &&
        FitInto(_strImageFilePath, L"CalcImageInsertSize, clip_size_byworldaxis(%.4f, %.4f, %.4f, %.4f)",
                L"CalcImageInsertSize, pszImageFilePath: %s, hr: 0x%x, _exist_pic: %d, w_h(%u, %u), "
                L"_rt(%.4f, %.4f, %.4f, %.4f)"))
        _exist_pic = 1;
    if (!_exist_pic &&
        FitInto(_strImageFileThumbPath, L"CalcImageInsertSize2, clip_size_byworldaxis(%.4f, %.4f, %.4f, %.4f)",
                L"CalcImageInsertSize2, pszImageFilePath: %s, hr: 0x%x, _exist_pic: %d, w_h(%u, %u), "
                L"_rt(%.4f, %.4f, %.4f, %.4f)"))
        _exist_thumb_pic = 1;
    // Runs only while a picture is named but not yet measured, so an element without a path shows
    // no animation.
    _loading_anim.SetRunning(!_strImageFilePath.empty() && !_exist_pic ? 1 : 0);
}

// Gives the reload to one caller: the first call for a named picture that is still absent returns
// 1, later ones 0 until ResetReload.
int CFixedImage::ClaimReload()
{
    if (_strImageFilePath.empty() || _exist_pic || _reload_claimed)
        return 0;
    _reload_claimed = 1;
    return 1;
}

void CFixedImage::ResetReload(const int32_t*) { _reload_claimed = 0; }

void CFixedImage::StartActivity() { _loading_anim.SetRunning(!_strImageFilePath.empty() && !_exist_pic ? 1 : 0); }

void CFixedImage::StopActivity() { _loading_anim.SetRunning(0); }

void CFixedImage::Draw(const ElemDrawParam& param, const int32_t&, const int32_t&)
{
    if (!param.context)
        return;
    // Pass 5 draws the animation and pass 1 the picture; other passes draw nothing.
    if (param.pass == 5) {
        _loading_anim.Draw(param.context, 1, Point3D(0.0f, 0.0f, 0.0f));
        return;
    }
    if (param.pass != 1)
        return;
    // Tried again in each such pass, so a file that has appeared shows even without a call of
    // UpdateFileState.
    if (!_exist_pic)
        CalcImageInsertSize();
    if (_exist_pic)
        param.context->DrawImage(1, _strImageFilePath.c_str(), _rt, kStretch, nullptr);
    else if (_exist_thumb_pic)
        param.context->DrawImage(1, _strImageFileThumbPath.c_str(), _rt, kStretch, nullptr);
}

bool CFixedImage::UpdateFileState(const wchar_t* path, const int32_t& state)
{
    const std::wstring p = path ? path : L"";
    // Either path counts, since the thumbnail's arrival matters while the full picture is absent.
    if (!SamePathNoCase(p, _strImageFilePath) && !SamePathNoCase(p, _strImageFileThumbPath))
        return false;
    if (!_exist_pic)
        CalcImageInsertSize();
    Util::Log::Info(L"CFixedImage",
                    L"UpdateFileState, _strImageFilePath: %s, _strImageFileThumbPath: %s, state: %d, _exist_pic: %d, "
                    L"_exist_thumb_pic: %d, _rt(%.4f, %.4f, %.4f, %.4f)",
                    _strImageFilePath.c_str(), _strImageFileThumbPath.c_str(), state, _exist_pic, _exist_thumb_pic,
                    static_cast<double>(_rt.left), static_cast<double>(_rt.top), static_cast<double>(_rt.right),
                    static_cast<double>(_rt.bottom));
    return true;
}
