// The context's resources, passes, present, capture and coordinate calls.
#include "graphics/d2d1context.h"

#include "sketchpad/threadcontext.h"

#include <Common/log.h>
#include <platform/draw/drawwindow.h>

#include <QWidget>

#include <chrono>
#include <algorithm>
#include <cmath>

namespace {
constexpr uint32_t kMaxCanvasSide = 5000;
// Side of the tiles in which the line pad's base is saved.

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes sizes in units of 1/96 inch and cuts the pixel count to a whole number: a width of 101 at
// 120 dpi is 126.25, so 126 pixels. Resize repeats this arithmetic to decide whether a target
// still fits; if the two differed, targets could be remade on a resize that changed nothing. Null
// means the target could not be created, which callers test.
std::unique_ptr<kmdraw::RenderTarget> MakeTarget(float width, float height, int dpi_x, int dpi_y)
{
    auto target = std::make_unique<kmdraw::RenderTarget>();
    if (!target->Create(static_cast<int>(width * static_cast<float>(dpi_x) / 96.0f),
                        static_cast<int>(height * static_cast<float>(dpi_y) / 96.0f)))
        return nullptr;
    target->SetDpi(dpi_x, dpi_y);
    return target;
}
} // namespace

CD2D1Context::CD2D1Context(std::shared_ptr<CAxisPolicyBase> axis_policy, const uint32_t& capture_width,
                           const uint32_t& capture_height)
    : _axis_policy(std::move(axis_policy)), _capture_width(capture_width), _capture_height(capture_height)
{
    CreateDeviceIndependentResources();
}

CD2D1Context::~CD2D1Context()
{
    ReleaseResources();
}

int32_t CD2D1Context::CreateDeviceIndependentResources()
{
    // Qt's painter, text engine and image codecs need no factories; the flag
    // stands for them so that a released context refuses to draw.
    _independent = true;
    return S_OK;
}

int32_t CD2D1Context::Init(HWND& window, bool is_initiator, uint32_t width, uint32_t height)
{
    _hWnd = window;
    _is_initiator = is_initiator;
    _window_width = width;
    _window_height = height;
    int32_t hr = CreateDeviceIndependentResources();
    if (hr < 0) {
        Util::Log::Error(L"CD2D1Context::Init", L"CreateDeviceIndependentResources fail. hr=0x%x", hr);
        return hr;
    }
    // With either side 0 no targets are made here; they wait for a Resize with a real size.
    if (width && height)
        hr = Resize(width, height);
    Util::Log::Info(L"CD2D1Context::Init", L"_hWnd: 0x%x, _window_width: %u, _window_height: %u, hr: 0x%x",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(_hWnd)), _window_width, _window_height, hr);
    return hr;
}

// Keeps a predicate, not a policy: ComputeSurfaceRects asks it at each render, and true shows the
// whole view in place of the policy's clip rectangle. An empty function counts as false.
int32_t CD2D1Context::SetAxisPolicy(const std::function<bool()>& callback)
{
    _whole_view = callback;
    return S_OK;
}

// Drops the targets and caches and returns E_FAIL on every call. With _independent false and the
// window forgotten, CreateDeviceResources refuses until Init has run again.
int32_t CD2D1Context::ReleaseResources()
{
    NewLayerGeneration();
    _pad_base = QImage();
    _present_half = QImage();
    _objCache.ReleaseAll();
    _line_rtm = RenderTargetSlot();
    _back_rtm = RenderTargetSlot();
    _window_target.reset();
    _capture_target.reset();
    _independent = false;
    _hWnd = nullptr;
    _window_width = _window_height = 0;
    return E_FAIL;
}

// The targets' pixel sizes derive from these values, so Resize calls this before it compares or
// creates any. A layered window is held at 96, one pixel per unit.
void CD2D1Context::UpdateDpiParam()
{
    if (IsLayeredWnd(_hWnd)) {
        _dpi_x = _dpi_y = 96;
    } else {
        _dpi_x = kmdraw::WindowDpiX(_hWnd);
        _dpi_y = kmdraw::WindowDpiY(_hWnd);
    }
    Util::Log::Info(L"CD2D1Context", L"UpdateDpiParam, _dpi_x: %u, _dpi_y: %u", _dpi_x, _dpi_y);
}

// Creates just the targets that are missing, so drawing calls can run it each time at little cost.
// Order matters: a missing window target drops the others, and the back buffer settles
// _render_ratio, which the line pad then shares.
int32_t CD2D1Context::CreateDeviceResources()
{
    const wchar_t* kModule = L"CD2D1Context::CreateDeviceResources";
    if (!kmdraw::IsLiveWindow(_hWnd)) {
        Util::Log::Error(kModule, L"invalid _hWnd: 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(_hWnd)));
        return E_INVALIDARG;
    }
    if (_window_width < 1 || _window_height < 1) {
        Util::Log::Error(kModule, L"size error: _window_width: %u, _window_height: %u", _window_width,
                         _window_height);
        return E_INVALIDARG;
    }
    if (!_independent) {
        Util::Log::Error(kModule, L"_pD2DFactory is nullptr");
        return E_INVALIDARG;
    }
    const float w = static_cast<float>(_window_width), h = static_cast<float>(_window_height);
    if (!_window_target) {
        _line_rtm.render_target.reset();
        _back_rtm.render_target.reset();
        _capture_target.reset();
        _window_target = MakeTarget(w, h, _dpi_x, _dpi_y);
        if (!_window_target) {
            Util::Log::Error(kModule, L"CreateHwndRenderTarget fail, hr: 0x%x", E_OUTOFMEMORY);
            return E_OUTOFMEMORY;
        }
    }
    if (!_capture_target) {
        // The constructor's capture size counts only when both sides are non-zero; otherwise the
        // capture target follows the window, and Resize drops it when the window's pixels change.
        const bool fixed = _capture_width && _capture_height;
        _capture_target = MakeTarget(fixed ? static_cast<float>(_capture_width) : w,
                                     fixed ? static_cast<float>(_capture_height) : h, _dpi_x, _dpi_y);
        if (!_capture_target) {
            Util::Log::Error(kModule, L"CreateCompatibleRenderTarget fail, hr: 0x%x", E_OUTOFMEMORY);
            return E_OUTOFMEMORY;
        }
    }
    if (!_back_rtm.render_target) {
        NewLayerGeneration();
        _line_rtm.render_target.reset();
        // Twice the window's size is tried first: an 800 × 600 window gets 1600 × 1200 at 96 dpi.
        // If that cannot be created, 800 × 600 is tried, and _render_ratio stays 1 until a back
        // buffer is next made.
        for (float ratio : {2.0f, 1.0f}) {
            _render_ratio = ratio;
            _back_rtm.render_target = MakeTarget(w * ratio, h * ratio, _dpi_x, _dpi_y);
            if (_back_rtm.render_target)
                break;
            Util::Log::Error(kModule,
                             L"CreateCompatibleRenderTarget fail, hr: 0x%x, dimension: %u, _render_ratio: %.2f, "
                             L"_window_width: %u, _window_height: %u",
                             E_OUTOFMEMORY, static_cast<unsigned>(kmdraw::RenderTarget::MaximumBitmapSize()),
                             _render_ratio, _window_width, _window_height);
        }
        if (!_back_rtm.render_target)
            return E_OUTOFMEMORY;
    }
    if (!_line_rtm.render_target) {
        NewLayerGeneration();
        _line_rtm.render_target = MakeTarget(w * _render_ratio, h * _render_ratio, _dpi_x, _dpi_y);
        if (!_line_rtm.render_target) {
            Util::Log::Error(kModule, L"CreateCompatibleRenderTarget _pLineRenderTarget, hr: 0x%x", E_OUTOFMEMORY);
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

// Checks first and changes nothing on WB_E_NOT_READY. After that it carries on through problems:
// -100 and -101 mean the widget was not resized, yet the policy and targets still take the new
// size; -102 and -103 mean that making a target failed. A later code replaces an earlier one.
int32_t CD2D1Context::Resize(uint32_t& width, uint32_t& height)
{
    const wchar_t* kModule = L"CD2D1Context::Resize";
    QWidget* canvas = kmdraw::WindowWidget(_hWnd);
    if (!canvas) {
        Util::Log::Error(kModule, L"not a window. _hWnd: 0x%x",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(_hWnd)));
        return WB_E_NOT_READY;
    }
    // A side of 0 would leave nothing to draw and divide the axis by zero.
    if (width > kMaxCanvasSide || height > kMaxCanvasSide || width == 0 || height == 0) {
        Util::Log::Error(kModule, L"size error: width=%u, height=%u", width, height);
        return WB_E_NOT_READY;
    }
    _window_width = width;
    _window_height = height;
    SetAxisWidth(width);
    SetAxisHeight(height);
    Util::Log::Info(kModule, L"SetAxisWidth=%u, SetAxisHeight=%u,", width, height);

    int32_t hr = S_OK;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    if (QWidget* parent = canvas->parentWidget()) {
        // Centres the canvas in its parent: 800 × 600 inside 1000 × 700 lands at (100, 50). A
        // canvas larger than its parent gets a negative offset and overhangs evenly.
        const int x = (parent->width() - w) / 2;
        const int y = (parent->height() - h) / 2;
        canvas->setGeometry(x, y, w, h);
        Util::Log::Info(kModule, L"move canvas(x=%d, y=%d, w=%u, h=%u), parent(%d, %d)", x, y, width, height,
                        parent->width(), parent->height());
    } else if (canvas->isVisible()) {
        const QRect frame = canvas->geometry();
        if (std::abs(frame.left()) >= 10000 || std::abs(frame.top()) >= 10000) {
            Util::Log::Info(kModule, L"canvas_rect(%d, %d, %d, %d) abnormal, ignore", frame.left(), frame.top(),
                            frame.right() + 1, frame.bottom() + 1);
            hr = -100;
        } else {
            canvas->resize(w, h);
        }
    } else {
        Util::Log::Info(kModule, L"canvas_hwnd=0x%x not visible, ignore",
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(_hWnd)));
        hr = -101;
    }

    _axis_policy->Resize(w, h);
    UpdateDpiParam();
    NewLayerGeneration();
    const QSize pixels(static_cast<int>(static_cast<float>(width) * static_cast<float>(_dpi_x) / 96.0f),
                       static_cast<int>(static_cast<float>(height) * static_cast<float>(_dpi_y) / 96.0f));
    // Replaced here rather than just dropped, because CreateDeviceResources takes a missing window
    // target as a reason to drop the back buffer, pad and capture target too.
    if (_window_target && _window_target->PixelSize() != pixels) {
        _window_target = MakeTarget(static_cast<float>(width), static_cast<float>(height), _dpi_x, _dpi_y);
        if (!_window_target)
            hr = -102;
    }
    // The back buffer and the pad are at the render ratio: compared with
    // the window's size they were made anew on every resize, a page switch
    // and a clear included.
    const QSize scaled(static_cast<int>(static_cast<float>(width) * _render_ratio * static_cast<float>(_dpi_x) / 96.0f),
                       static_cast<int>(static_cast<float>(height) * _render_ratio * static_cast<float>(_dpi_y) / 96.0f));
    if (_back_rtm.render_target && _back_rtm.render_target->PixelSize() != scaled)
        _back_rtm.render_target.reset();
    if (!(_capture_width && _capture_height) && _capture_target && _capture_target->PixelSize() != pixels)
        _capture_target.reset();
    if (_line_rtm.render_target && _line_rtm.render_target->PixelSize() != scaled)
        _line_rtm.render_target.reset();
    if (CreateDeviceResources() < 0)
        hr = -103;
    return hr;
}

// Only 1 names a slot. The pad is handed out while its pass is open and the caller prefers it;
// BeginDraw and EndDraw pass false, so they act on the back buffer even then.
CD2D1Context::RenderTargetSlot* CD2D1Context::GetRenderTarget(const uint32_t& rlt, bool prefer_line_pad)
{
    if (rlt != 1)
        return nullptr;
    if (prefer_line_pad && _line_rtm.draw_lock == 1)
        return &_line_rtm;
    return &_back_rtm;
}

// Opens a pass over the whole back buffer, to be closed by EndDraw. draw_lock allows one pass at a
// time: a second call gets WB_S_ALREADY_DRAWING and neither clears nor restarts anything.
int32_t CD2D1Context::BeginDraw(const uint32_t& rlt, const uint32_t& color)
{
    const int32_t hr = CreateDeviceResources();
    if (hr < 0)
        return hr;
    RenderTargetSlot* slot = GetRenderTarget(rlt, false);
    if (!slot) {
        Util::Log::Info(L"CD2D1Context", L"BeginDraw, rtm not exist, rlt: %d", rlt);
        return WB_E_DRAW_FAILED;
    }
    if (!slot->render_target) {
        Util::Log::Info(L"CD2D1Context", L"BeginDraw, rtm render_target not exist, rlt: %d", rlt);
        return WB_E_DRAW_FAILED;
    }
    if (slot->draw_lock) {
        Util::Log::Info(L"CD2D1Context", L"BeginDraw, rtm draw_lock already, rlt: %d", rlt);
        return WB_S_ALREADY_DRAWING;
    }
    slot->draw_lock = 1;
    slot->render_target->BeginDraw();
    slot->render_target->Clear(color);
    NewLayerGeneration();
    return S_OK;
}

// Close the line pad first: EndLinePad wants the back buffer's pass open, and DoRenderSurface
// refuses while either draw_lock is set.
int32_t CD2D1Context::EndDraw(const uint32_t& rlt)
{
    RenderTargetSlot* slot = GetRenderTarget(rlt, false);
    if (!slot) {
        Util::Log::Info(L"CD2D1Context", L"EndDraw, rtm not exist, rlt: %d", rlt);
        return WB_E_DRAW_FAILED;
    }
    if (!slot->render_target) {
        Util::Log::Info(L"CD2D1Context", L"EndDraw, rtm render_target not exist, rlt: %d", rlt);
        return WB_E_DRAW_FAILED;
    }
    if (!slot->draw_lock) {
        Util::Log::Info(L"CD2D1Context", L"EndDraw DrawLock, hr: 0x%x\n", WB_S_NOT_DRAWING);
        return WB_S_NOT_DRAWING;
    }
    slot->draw_lock = 0;
    slot->render_target->EndDraw();
    return S_OK;
}

int32_t CD2D1Context::ReservedOp(void*, void*, void*)
{
    return E_NOTIMPL;
}

// Touches no pixels and only tells whether the pad's target exists. Wiping is done by
// BeginLinePad, or within a region by BeginLinePadIn with PAD_CLEAR.
int32_t CD2D1Context::ClearLinePad()
{
    if (_line_rtm.render_target)
        return S_OK;
    Util::Log::Info(L"CD2D1Context", L"ClearLinePad,  _pLineRenderTarget hr: 0x%x\n", WB_E_DRAW_FAILED);
    return WB_E_DRAW_FAILED;
}

// The pad is a second layer opened inside a back-buffer pass, so BeginDraw or BeginDrawIn must
// come before it, and EndLinePad after the drawing that belongs on it.
int32_t CD2D1Context::BeginLinePad()
{
    if (_back_rtm.draw_lock != 1) {
        Util::Log::Info(L"CD2D1Context", L"BeginLinePad, _back_rtm hr: 0x%x\n", WB_E_NO_TARGET);
        return WB_E_NO_TARGET;
    }
    if (!_line_rtm.render_target) {
        Util::Log::Info(L"CD2D1Context", L"BeginLinePad, render_target hr: 0x%x\n", WB_E_DRAW_FAILED);
        return WB_E_DRAW_FAILED;
    }
    if (_line_rtm.draw_lock) {
        Util::Log::Info(L"CD2D1Context", L"BeginLinePad, draw_lock hr: 0x%x\n", WB_S_ALREADY_DRAWING);
        return WB_E_NO_TARGET;
    }
    _line_rtm.draw_lock = 1;
    _line_rtm.render_target->BeginDraw();
    // Zero leaves the pad transparent, so the back buffer shows through wherever nothing is drawn.
    _line_rtm.render_target->Clear(0);
    NewLayerGeneration();
    return S_OK;
}

int32_t CD2D1Context::EndLinePad()
{
    if (_back_rtm.draw_lock != 1) {
        Util::Log::Info(L"CD2D1Context", L"EndLinePad,  hr: 0x%x\n", WB_E_NO_TARGET);
        return WB_E_NO_TARGET;
    }
    if (!_back_rtm.render_target || !_line_rtm.render_target) {
        Util::Log::Info(L"CD2D1Context", L"EndLinePad,  hr: 0x%x\n", WB_E_DRAW_FAILED);
        return WB_E_DRAW_FAILED;
    }
    if (!_line_rtm.draw_lock) {
        Util::Log::Info(L"CD2D1Context", L"EndLinePad,  hr: 0x%x\n", WB_S_NOT_DRAWING);
        return WB_S_NOT_DRAWING;
    }
    _line_rtm.draw_lock = 0;
    _line_rtm.render_target->EndDraw();
    // Both have the same pixels: laid on pixel for pixel, within the pass's clip.
    _back_rtm.render_target->Composite(_line_rtm.render_target->Image());
    return S_OK;
}

int32_t CD2D1Context::ResetSurface()
{
    NewLayerGeneration();
    ClearLinePad();
    BeginDraw(1, 0xFFFFFFFFu);
    EndDraw(1);
    uint32_t w = _window_width, h = _window_height;
    Resize(w, h);
    return S_OK;
}

// Works out one render's geometry in two units: source is in back-buffer pixels, while
// destination, whole and clip are in the target's 1/96-inch units.
void CD2D1Context::ComputeSurfaceRects(const kmdraw::RenderTarget& target, const uint32_t& rlt, QRectF& source,
                                       QRectF& destination, QRectF& whole, QRectF& clip)
{
    const Rect3D view = _axis_policy->GetAxisRect(rlt == 1 ? 0 : 1);
    const Rect3D src = _axis_policy->AxisRectToSurface(view, _render_ratio);
    // Back-buffer units to its pixels.
    const float sx = static_cast<float>(_dpi_x) / 96.0f, sy = static_cast<float>(_dpi_y) / 96.0f;
    source = QRectF(QPointF(src.left * sx, src.top * sy), QPointF(src.right * sx, src.bottom * sy));
    const QSizeF t = target.DipSize();
    const double W = _window_width, H = _window_height;
    // Fits the window's shape into the target without distortion and centres it. For an 800 × 600
    // window and a 1000 × 600 target, s = min(1, 1.25) = 1, so destination runs from 100 to 900
    // across and 0 to 600 down.
    const double s = std::min(t.height() / H, t.width() / W);
    const QSizeF f(s * W, s * H);
    const QPointF centre(t.width() / 2, t.height() / 2);
    destination = QRectF(centre.x() - f.width() / 2, centre.y() - f.height() / 2, f.width(), f.height());
    whole = QRectF(QPointF(0, 0), t);
    Rect3D area = (_whole_view && _whole_view()) ? view : _axis_policy->GetClipRect();
    area.left = std::max(area.left, view.left);
    area.top = std::max(area.top, view.top);
    area.right = std::min(area.right, view.right);
    area.bottom = std::min(area.bottom, view.bottom);
    const Point3D c = view.Origin();
    // Target units per axis unit, used for both directions, with the view's origin put at the
    // target's centre. If a view from -400 to 400 with origin 0 fills 800 units, k is 1, and an
    // area from -300 to 300 around centre 500 gives a clip from 200 to 800. The view must have a
    // width.
    const double k = f.width() / std::fabs(view.right - view.left);
    clip = QRectF(QPointF(centre.x() + k * (area.left - c.x), centre.y() + k * (area.top - c.y)),
                  QPointF(centre.x() + k * (area.right - c.x), centre.y() + k * (area.bottom - c.y)));
}

// Scales the back buffer into a window or capture target and refuses while a pass is open on
// either layer. target is a reference to the owning pointer, so that a target made by
// CreateDeviceResources shows up in the second null check. With a region, only the window pixels
// it reaches are redrawn and reported; without one, all of them.
int32_t CD2D1Context::DoRenderSurface(std::unique_ptr<kmdraw::RenderTarget>& target, const uint32_t& rlt,
                                      const uint32_t& color, float opacity, const TextOverlay* overlay,
                                      Rect3D* out_rect, bool is_layer, const QRegion* region,
                                      QRegion* window_region)
{
    const wchar_t* kModule = L"CD2D1Context::DoRenderSurface";
    const int64_t t0 = NowMs();
    if (!target || !_back_rtm.render_target) {
        Util::Log::Error(kModule, L"target is null, try to create");
        if (CreateDeviceResources() < 0)
            return WB_E_DRAW_FAILED;
    }
    if (_back_rtm.draw_lock) {
        Util::Log::Error(kModule, L"_back_rtm.draw_lock");
        return WB_E_NO_TARGET;
    }
    if (_line_rtm.draw_lock) {
        Util::Log::Error(kModule, L"_line_rtm.draw_lock");
        return WB_E_NO_TARGET;
    }
    if (!target || !_back_rtm.render_target) {
        Util::Log::Error(kModule, L"target is null.");
        return WB_E_NO_TARGET;
    }
    QRectF source, destination, whole, clip;
    ComputeSurfaceRects(*target, rlt, source, destination, whole, clip);
    const QImage& back = _back_rtm.render_target->Image();
    // Window pixels that show the region: mapped through the scale-down,
    // grown by the filter's reach.
    QRegion shown;
    // An overlay forces a full redraw, since its box need not lie in the region. An empty source
    // would divide by zero below.
    const bool partial = region && !overlay && source.width() > 0 && source.height() > 0;
    if (partial) {
        const qreal wx = static_cast<qreal>(_dpi_x) / 96.0, wy = static_cast<qreal>(_dpi_y) / 96.0;
        const QRectF dst(destination.left() * wx, destination.top() * wy, destination.width() * wx,
                         destination.height() * wy);
        // With both starting at 0, a source 1600 wide shown 800 wide gives kx = 0.5. Back columns
        // 100 to 109 end at edge 110 and map to edges 50 and 55, pixels 50 to 54, which grow to 48
        // to 56.
        const qreal kx = dst.width() / source.width(), ky = dst.height() / source.height();
        for (const QRect& r : *region) {
            const QRectF mapped(QPointF(dst.left() + (r.left() - source.left()) * kx,
                                        dst.top() + (r.top() - source.top()) * ky),
                                QPointF(dst.left() + (r.right() + 1 - source.left()) * kx,
                                        dst.top() + (r.bottom() + 1 - source.top()) * ky));
            shown += mapped.toAlignedRect().adjusted(-2, -2, 2, 2) & target->Image().rect();
        }
    }
    target->BeginDraw();
    if (partial) {
        // The clip comes first and covers only the changed pixels, so the last frame stays in the
        // target everywhere else.
        target->ClipToRegion(shown);
        target->FillRegion(shown, color);
    } else {
        target->Clear(color);
    }
    if (window_region)
        *window_region = partial ? shown : QRegion(target->Image().rect());
    if (out_rect) {
        const QRectF both = whole.intersected(clip.normalized());
        *out_rect = Rect3D(static_cast<float>(both.left()), static_cast<float>(both.top()),
                           static_cast<float>(both.right()), static_cast<float>(both.bottom()));
    }
    target->PushAxisAlignedClip(CMeetingHub::GetWhiteboardSettings().bIsInitiator ? destination : clip);
    // A scale-down by more than half goes through the back buffer halved
    // 2 × 2, which gives the same pixels for a part as for the whole.
    // (The drawing layer's own measure of a strong scale-down: its units over source pixels.)
    const qreal scale = std::min(destination.width() / source.width(), destination.height() / source.height());
    // With the view filling an 800-wide window at ratio 2, 96 dpi gives 800 / 1600 = 0.5 and the
    // direct path; 144 dpi gives 800 / 2400 = 0.33 and the halved one.
    if (scale < 0.5 && back.width() >= 2 && back.height() >= 2) {
        const QSize half(back.width() / 2, back.height() / 2);
        if (_present_half.size() != half)
            _present_half = QImage(half, back.format());
        if (partial) {
            // One extra pixel on each side covers odd edges and the linear filter's neighbours:
            // back columns 101 to 110 refresh half columns 49 to 56.
            for (const QRect& r : *region)
                kmdraw::HalvePixels(back, _present_half,
                                    QRect(QPoint(r.left() / 2 - 1, r.top() / 2 - 1), QPoint(r.right() / 2 + 1, r.bottom() / 2 + 1)));
        } else {
            kmdraw::HalvePixels(back, _present_half, _present_half.rect());
        }
        const QRectF half_source(source.left() / 2, source.top() / 2, source.width() / 2, source.height() / 2);
        DrawBitmapByDevice(*target, _present_half, destination, opacity, kmdraw::Interpolation::Linear, &half_source);
    } else {
        DrawBitmapByDevice(*target, back, destination, opacity, kmdraw::Interpolation::HighQualityCubic, &source);
    }
    if (overlay && overlay->text)
        DrawTextInBox(overlay->text, overlay->flags, overlay->font_size, overlay->color, overlay->box, *target,
                      nullptr, 1.0f);
    target->PopClip();
    target->EndDraw();
    Util::Log::Debug(L"CD2D1Context", L"is_layer=%d, Cost: %u", is_layer ? 1 : 0,
                     static_cast<unsigned>(NowMs() - t0));
    return S_OK;
}

int32_t CD2D1Context::RenderSurface(const uint32_t& color, float opacity, const TextOverlay* overlay)
{
    int32_t hr = DoRenderSurface(_window_target, 2, color, opacity, overlay, nullptr, IsLayeredWnd(_hWnd));
    if (hr >= 0 && !kmdraw::PresentFrame(_hWnd, _window_target->Image())) {
        Util::Log::Error(L"CD2D1Context::DoRenderSurface", L"present failed, hwnd: 0x%x",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(_hWnd)));
        hr = E_FAIL;
    }
    // A failed present has turned hr into a failure by now, so a page switch is announced only
    // once its frame was presented.
    AfterPresent(hr);
    return hr;
}

int32_t CD2D1Context::RenderSurfaceIn(const uint32_t& color, float opacity, const std::vector<RECT>& region)
{
    QRegion back;
    // RECT excludes its right and bottom edge while QRect includes them, hence the - 1: 10 to 20
    // becomes columns 10 to 19.
    for (const RECT& r : region)
        back += QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    QRegion shown;
    int32_t hr = DoRenderSurface(_window_target, 2, color, opacity, nullptr, nullptr, IsLayeredWnd(_hWnd), &back,
                                 &shown);
    if (hr >= 0 && !kmdraw::PresentFrameRegion(_hWnd, _window_target->Image(), shown)) {
        Util::Log::Error(L"CD2D1Context::DoRenderSurface", L"present failed, hwnd: 0x%x",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(_hWnd)));
        hr = E_FAIL;
    }
    AfterPresent(hr);
    return hr;
}

// Reports a pending page switch after a successful present and then clears the notice, so that it
// is sent once. After a failed present the notice is left for the next one; without a handler it
// is cleared unsent.
void CD2D1Context::AfterPresent(int32_t& hr)
{
    uint64_t board = 0;
    uint32_t page = 0;
    if (hr >= 0 && GetPageSwitchNotice(&board, &page)) {
        if (CMeetingHandler* handler = CMeetingHub::GetMeetingHandler())
            handler->OnPageSwitched(board, page);
        SetPageSwitchNotice(0, nullptr, nullptr);
    }
}

// A missing capture target is answered with WB_E_NOT_READY, not created here. The frame takes the
// visible part of the capture target, while the optional JPEG is made from the back buffer, so
// color, opacity and overlay affect only the frame. A failed JPEG write makes the call fail
// although the frame was exported already.
int32_t CD2D1Context::Capture420PBits(video_frame_image_t* frame, const uint32_t& rlt, const wchar_t* jpeg_path,
                                      const uint32_t& color, float opacity, const TextOverlay* overlay)
{
    if (!_independent || !_capture_target || !frame) {
        Util::Log::Info(L"CD2D1Context", L"Capture420PBits, Ref nullptr");
        return WB_E_NOT_READY;
    }
    const int64_t t0 = NowMs();
    Rect3D region;
    int32_t hr = DoRenderSurface(_capture_target, rlt, color, opacity, overlay, &region, false);
    const int64_t t1 = NowMs();
    if (hr >= 0) {
        const float dx = static_cast<float>(_dpi_x), dy = static_cast<float>(_dpi_y);
        hr = ExportRenderTargetToBGRA(*_capture_target, region, &dx, &dy, frame);
        Util::Log::Info(L"CD2D1Context",
                        L"Capture420PBits, hr: 0x%x,  (%.4f, %.4f, %.4f, %.4f), (%d, %d), Cost: %lld, %lld", hr,
                        region.left, region.top, region.right, region.bottom, _dpi_x, _dpi_y,
                        static_cast<long long>(t1 - t0), static_cast<long long>(NowMs() - t1));
        if (hr >= 0 && jpeg_path) {
            const Rect3D all(0.0f, 0.0f, static_cast<float>(_window_width) * _render_ratio,
                             static_cast<float>(_window_height) * _render_ratio);
            hr = SaveBitmapToFile(*_back_rtm.render_target, all, &dx, &dy, jpeg_path);
        }
    }
    return hr;
}

const QImage& CD2D1Context::BackBufferImage() const
{
    static const QImage none;
    return _back_rtm.render_target ? _back_rtm.render_target->Image() : none;
}

// The conversions from here on use no state of the context's own; they answer from the policy as
// its last resize, clip and scale calls left it.
Rect3D CD2D1Context::PixelToAxisRect(const RECT& rect) { return _axis_policy->PixelRectToAxis(rect); }
Size3D CD2D1Context::PixelToAxisSize(const SIZE& size) { return _axis_policy->PixelSizeToAxis(size); }
Point3D CD2D1Context::PixelToAxisPoint(const POINT& point) { return _axis_policy->PixelPointToAxis(point); }
RECT CD2D1Context::AxisToPixelRect(const Rect3D& rect) { return _axis_policy->AxisRectToPixel(rect); }
SIZE CD2D1Context::AxisToPixelSize(const Size3D& size) { return _axis_policy->AxisSizeToPixel(size); }
POINT CD2D1Context::AxisToPixelPoint(const Point3D& point) { return _axis_policy->AxisPointToPixel(point); }
float CD2D1Context::WidthToAxis(const AxisWidthValue& value)
{
    return _axis_policy->AxisWidthValueToAxis(value, 1.0f);
}
float CD2D1Context::WidthToPixel(const PixelRational& value)
{
    return _axis_policy->PixelRationalToAxis(value, 1.0f);
}
Rect3D CD2D1Context::GetClipRect() { return _axis_policy->GetClipRect(); }
Rect3D CD2D1Context::GetAxisRect(const int32_t& kind) { return _axis_policy->GetAxisRect(kind); }
Size3D CD2D1Context::GetUnitSize() { return _axis_policy->GetAxisPerPixel(); }
int CD2D1Context::GetScaleParam(ScaleParam& param) { return _axis_policy->GetScaleParam(param); }

void CD2D1Context::SetClipRatio(const int32_t& mode, const int32_t& image_mode, const float& clip_width,
                                const float& clip_height)
{
    Util::Log::Info(L"CD2D1Context::SetClipRatio", L"mft=%d, image_mode=%d, clip_width=%f, clip_height=%f", mode,
                    image_mode, clip_width, clip_height);
    // The word is 1 only if mode is 1, image_mode is non-zero and both clip sizes are clear of
    // zero: mode 1, image_mode 2 and sizes 0.75 and 1.0 give 1, while a clip_width of 0 gives 0.
    // The sizes are passed on in both cases.
    const int32_t word = image_mode != 0 && std::fabs(clip_width) > 1e-4f && std::fabs(clip_height) > 1e-4f &&
                                 mode == 1
                             ? 1
                             : 0;
    _axis_policy->SetClipRatio(word, clip_width, clip_height);
}

void CD2D1Context::SetScaleParam(const ScaleParam& param)
{
    ScaleParam current;
    _axis_policy->GetScaleParam(current);
    // The comparison only decides about the ClearLinePad call. The parameters go to the policy in
    // either case, since limits and scroll ranges may differ with zoom and centre unchanged.
    if (std::fabs(current.scale - param.scale) > 1e-5f || std::fabs(current.origin.x - param.origin.x) > 1e-5f ||
        std::fabs(current.origin.y - param.origin.y) > 1e-5f)
        ClearLinePad();
    _axis_policy->SetScaleParam(param);
}

// Kept layers.

namespace {
// Turns rectangles with exclusive right and bottom edges into one region. Empty or inverted ones
// are skipped, and overlaps merge, so no pixel is handled twice.
QRegion RegionOf(const std::vector<RECT>& rects)
{
    QRegion region;
    for (const RECT& r : rects)
        if (r.right > r.left && r.bottom > r.top)
            region += QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    return region;
}
} // namespace

// Marks what was kept in the layers as void: the counter lets BeginDrawIn notice targets made
// anew, and the saved base is forgotten while its image stays allocated for reuse. Code that
// replaces or wipes the back buffer or the pad has to call it.
void CD2D1Context::NewLayerGeneration()
{
    ++_layer_generation;
    _pad_base_saved = QRegion();
}

bool CD2D1Context::SurfaceBounds(const Rect3D& box, const AxisWidthValue* width, const float& margin, RECT& out)
{
    if (!_back_rtm.render_target)
        return false;
    // A line's ink reaches half its width beyond the geometry: width 6 and margin 1 grow each side
    // by 4.
    const float grow = (width ? StrokeWidth(*width) / 2 : 0.0f) + margin;
    const QRectF dip = AxisRectToPixels(box).normalized().adjusted(-grow, -grow, grow, grow);
    const qreal kx = static_cast<qreal>(_dpi_x) / 96.0, ky = static_cast<qreal>(_dpi_y) / 96.0;
    const QRect pixels =
        QRectF(dip.left() * kx, dip.top() * ky, dip.width() * kx, dip.height() * ky).toAlignedRect() &
        _back_rtm.render_target->Image().rect();
    if (pixels.isEmpty())
        return false;
    out = RECT{pixels.left(), pixels.top(), pixels.right() + 1, pixels.bottom() + 1};
    return true;
}

RECT CD2D1Context::SurfacePixels()
{
    if (!_back_rtm.render_target)
        return RECT{};
    const QSize size = _back_rtm.render_target->PixelSize();
    return RECT{0, 0, size.width(), size.height()};
}

// Opens a pass that redraws only the region and keeps the other pixels. Unlike BeginDraw it does
// not start a new layer generation itself, so the pad's saved base remains usable. On
// WB_E_DRAW_FAILED no pass was opened; a full BeginDraw is the way to fill fresh targets.
int32_t CD2D1Context::BeginDrawIn(const uint32_t& color, const std::vector<RECT>& region)
{
    // Targets made now hold nothing a region could be drawn over.
    const uint64_t generation = _layer_generation;
    const int32_t hr = CreateDeviceResources();
    if (hr < 0)
        return hr;
    if (generation != _layer_generation)
        return WB_E_DRAW_FAILED;
    RenderTargetSlot* slot = &_back_rtm;
    if (!slot->render_target)
        return WB_E_DRAW_FAILED;
    if (slot->draw_lock)
        return WB_S_ALREADY_DRAWING;
    slot->draw_lock = 1;
    slot->render_target->BeginDraw();
    const QRegion pixels = RegionOf(region);
    // The clip is set before the fill and outlasts it, so later drawing in the pass, the pad's
    // composite included, stays within the region.
    slot->render_target->ClipToRegion(pixels);
    slot->render_target->FillRegion(pixels, color);
    return S_OK;
}

// Reopens the pad for part of its area. PAD_RESTORE puts saved pixels back, PAD_CLEAR wipes the
// region, and any other value draws on over what is there. The layer generation stays the same,
// unlike in BeginLinePad.
int32_t CD2D1Context::BeginLinePadIn(const std::vector<RECT>& region, const int32_t& start)
{
    if (_back_rtm.draw_lock != 1)
        return WB_E_NO_TARGET;
    if (!_line_rtm.render_target)
        return WB_E_DRAW_FAILED;
    if (_line_rtm.draw_lock)
        return WB_E_NO_TARGET;
    const QRegion pixels = RegionOf(region);
    kmdraw::RenderTarget& pad = *_line_rtm.render_target;
    // Only saved pixels go back: the rest never held what is taken away.
    if (start == PAD_RESTORE && _pad_base.size() == pad.PixelSize() && !_pad_base_saved.isEmpty()) {
        for (const QRect& r : pixels & _pad_base_saved)
            pad.CopyFrom(_pad_base, r & pad.Image().rect());
    }
    _line_rtm.draw_lock = 1;
    pad.BeginDraw();
    pad.ClipToRegion(pixels);
    if (start == PAD_CLEAR)
        pad.FillRegion(pixels, 0);
    return S_OK;
}

// Copies pad pixels aside for a later PAD_RESTORE, so call it before drawing over them and with
// the pad's pass closed. The first copy wins: after columns 0 to 99, a call for 50 to 149 copies
// only 100 to 149, until the base is dropped.
void CD2D1Context::SaveLinePadBase(const std::vector<RECT>& region)
{
    if (!_line_rtm.render_target || _line_rtm.draw_lock)
        return;
    const QImage& pad = _line_rtm.render_target->Image();
    if (_pad_base.size() != pad.size() || _pad_base.format() != pad.format()) {
        // A new QImage is uninitialised, so no pixel of it counts as saved yet.
        _pad_base = QImage(pad.size(), pad.format());
        _pad_base_saved = QRegion();
    }
    // Exactly the pixels not saved yet: a stroke's boxes are far smaller than
    // the blocks around them.
    const QRegion need = (RegionOf(region) & pad.rect()) - _pad_base_saved;
    for (const QRect& r : need)
        kmdraw::CopyPixels(pad, _pad_base, r);
    _pad_base_saved += need;
}

void CD2D1Context::DropLinePadBase()
{
    // Without saved pixels a PAD_RESTORE copies nothing; the image itself stays allocated for the
    // next save.
    _pad_base_saved = QRegion();
}
