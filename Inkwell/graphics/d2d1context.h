/*
 * Takes shapes, images and text in axis coordinates and paints them as pixels on Qt-backed render
 * targets. A drawing call names a target by rlt, passes one shared check that picks the slot and
 * demands an open pass, converts its geometry through the axis policy at the render ratio, and
 * then paints. Images, veins, text formats and kept text layouts come from one object cache, so
 * callers hold ids, paths or handles instead of pixels. Text measuring and layout queries need no
 * open pass, but they do need the device-independent setup to have been done.
 */
#pragma once
// The board's drawing context over the Qt drawing layer. Pages and elements
// draw into a back buffer at twice the canvas resolution (once when that size
// cannot be made), live strokes into a line pad laid over it, and a present
// scales the visible view of the back buffer into the board window. What the
// layer cannot match: there is no device loss, and text metrics come from
// Qt's shaping (close to, not equal to, other text engines).

#include "graphics/d2d1objmgr.h"
#include "graphics/graphcontext.h"

#include <platform/draw/rendertarget.h>

#include <QRegion>

#include <memory>

// Results are HRESULT-style: the drawing code treats negative values as failure, so S_FALSE counts
// as success. Calls that paint refuse to run outside a pass, while cache calls such as FillVeins
// or AliasImage may come between passes.
class CD2D1Context final : public CGraphContext {
public:
    CD2D1Context(std::shared_ptr<CAxisPolicyBase> axis_policy, const uint32_t& capture_width,
                 const uint32_t& capture_height);
    ~CD2D1Context() override;

    int32_t Init(HWND& window, bool is_initiator, uint32_t width, uint32_t height) override;
    int32_t SetAxisPolicy(const std::function<bool()>& callback) override;
    int32_t ReleaseResources() override;
    // Sizes of 0 are refused like sizes above 5000.
    int32_t Resize(uint32_t& width, uint32_t& height) override;
    int32_t BeginDraw(const uint32_t& rlt, const uint32_t& color) override;
    int32_t EndDraw(const uint32_t& rlt) override;
    int32_t ReservedOp(void* a, void* b, void* c) override;
    int32_t RenderSurface(const uint32_t& color, float opacity, const TextOverlay* overlay) override;
    int32_t Capture420PBits(video_frame_image_t* frame, const uint32_t& rlt, const wchar_t* jpeg_path,
                            const uint32_t& color, float opacity, const TextOverlay* overlay) override;
    int32_t ResetSurface() override;
    int32_t ClearLinePad() override;
    int32_t BeginLinePad() override;
    int32_t EndLinePad() override;

    bool KeepsLayers() const override { return true; }
    // A caller that keeps layers can store this number beside them and compare it later; a
    // different value means the kept pixels no longer match the surface.
    uint64_t LayerGeneration() const override { return _layer_generation; }
    bool SurfaceBounds(const Rect3D& box, const AxisWidthValue* width, const float& margin, RECT& out) override;
    RECT SurfacePixels() override;
    int32_t BeginDrawIn(const uint32_t& color, const std::vector<RECT>& region) override;
    int32_t BeginLinePadIn(const std::vector<RECT>& region, const int32_t& start) override;
    void SaveLinePadBase(const std::vector<RECT>& region) override;
    void DropLinePadBase() override;
    int32_t RenderSurfaceIn(const uint32_t& color, float opacity, const std::vector<RECT>& region) override;

    int32_t DrawLine(const uint32_t& rlt, const Point3D& origin, const Point3D& from, const Point3D& to,
                     const uint32_t& color, const AxisWidthValue& width) override;
    int32_t DrawLineDash(const uint32_t& rlt, const Point3D& origin, const Point3D& from, const Point3D& to,
                         const uint32_t& color, const AxisWidthValue& width) override;
    int32_t DrawLineStrip(const uint32_t& rlt, const Point3D& origin, const Point3D* points, const uint64_t& count,
                          const uint32_t& color, const AxisWidthValue& width, int expand) override;
    int32_t DrawLineDashStrip(const uint32_t& rlt, const Point3D& origin, const Point3D* points,
                              const uint64_t& count, const uint32_t& color, const AxisWidthValue& width) override;
    int32_t DrawQuadraticBeziers(const uint32_t& rlt, const Point3D& origin, const Point3D& start,
                                 const QuadSegment* segments, const uint64_t& count, const uint32_t& color,
                                 const AxisWidthValue& width) override;
    int32_t DrawEllipse(const uint32_t& rlt, const Point3D& origin, const Point3D& centre, const float& radius_x,
                        const float& radius_y, const uint32_t& color, const AxisWidthValue& width) override;
    // Strokes the outline of the rounded box with the given width; the filled form is
    // FillRoundRect2.
    int32_t FillRoundRect(const uint32_t& rlt, const Point3D& centre, const Size3D& size, const float& radius,
                          const uint32_t& color, const AxisWidthValue& width) override;
    int32_t FillPolygon(const uint32_t& rlt, const Point3D& origin, const Point3D* points, const uint64_t& count,
                        const uint32_t& color, const RoundClip* clip) override;
    int32_t FillRoundRect2(const uint32_t& rlt, const Point3D& centre, const Size3D& size, const float& angle,
                           const float& radius, const uint32_t& color, const RoundClip* clip) override;

    int32_t AliasImage(const uint32_t& id, const wchar_t* path) override;
    int32_t DrawImage2(const uint32_t& rlt, const uint32_t& id, const Rect3D& box, const uint32_t& mode,
                       const RoundClip* clip) override;
    int32_t DrawImage(const uint32_t& rlt, const wchar_t* path, const Rect3D& box, const uint32_t& mode,
                      const RoundClip* clip) override;
    int32_t GetImageMeta(const uint32_t& id, uint32_t& width, uint32_t& height) override;
    int32_t GetImageMeta(const wchar_t* path, uint32_t& width, uint32_t& height) override;
    int32_t AllocVeins(uint32_t& index, const uint32_t& width, const uint32_t& height) override;
    int32_t FreeVeins(const uint32_t& index) override;
    int32_t HasVeins(const uint32_t& index, bool& exists) override;
    int32_t FillVeins(const uint32_t& index, const void* pixels, const uint32_t& width,
                      const uint32_t& height) override;
    int32_t DrawVeins(const uint32_t& rlt, const uint32_t& index, const Rect3D& box, const uint32_t& mode,
                      const RoundClip* clip) override;
    int32_t GetVeinsMeta(const uint32_t& index, uint32_t& width, uint32_t& height) override;

    int32_t DrawText(const uint32_t& rlt, const wchar_t* text, const uint32_t& flags, const void* reserved,
                     const AxisWidthValue& font_size, const uint32_t& color, const Rect3D& box,
                     const RoundClip* clip) override;
    int32_t MetricsText(const wchar_t* text, const uint32_t& flags, const void* reserved,
                        const AxisWidthValue& font_size, Size3D& size) override;
    // Finds the font size at which the text becomes height tall, by repeated MetricsText calls. An
    // empty or null text succeeds but leaves font_size as the caller set it, so give it a value
    // beforehand.
    int32_t MeasureText(const wchar_t* text, const uint32_t& flags, const void* reserved, const float& height,
                        AxisWidthValue& font_size) override;
    int32_t TextLayout_Alloc(const wchar_t* text, const Size3D& max_size, const void* reserved1,
                             const void* reserved2, const AxisWidthValue& font_size,
                             TextLayoutHandle& handle) override;
    // Does not release the layout and answers S_FALSE, so do not compare the result with S_OK to
    // detect failure.
    int32_t TextLayout_Free(TextLayoutHandle handle) override;
    int32_t TextLayout_GetMetrics(TextLayoutHandle handle, TextLayoutMetrics& metrics) override;
    // count receives the number of lines even when the array is too small, so a caller can size
    // its array from a first call. That first call reports the too-small error, unlike the cluster
    // and range queries, which accept a capacity of 0.
    int32_t TextLayout_GetLineMetrics(TextLayoutHandle handle, LineMetrics* lines, const uint32_t& capacity,
                                      uint32_t& count) override;
    // With a capacity of 0 this is a pure count query and succeeds. A nonzero capacity below the
    // cluster count fails without writing any entry.
    int32_t TextLayout_GetClusterMetrics(TextLayoutHandle handle, ClusterMetrics* clusters,
                                         const uint32_t& capacity, uint32_t& count) override;
    int32_t TextLayout_HitTestPoint(TextLayoutHandle handle, const Point3D& point, BOOL& trailing, BOOL& inside,
                                    HitTestMetrics& metrics) override;
    int32_t TextLayout_HitTestTextPosition(TextLayoutHandle handle, const uint32_t& position, const BOOL& trailing,
                                           Point3D& point, HitTestMetrics& metrics) override;
    // Follows the same capacity rule as the cluster query. origin is handed to the hit test, so
    // the returned boxes are placed relative to it.
    int32_t TextLayout_HitTestTextRange(TextLayoutHandle handle, const uint32_t& position, const uint32_t& length,
                                        const Point3D& origin, HitTestMetrics* metrics, const uint32_t& capacity,
                                        uint32_t& count) override;
    int32_t TextLayout_Draw(TextLayoutHandle handle, const uint32_t& rlt, const Point3D& origin,
                            const uint32_t& color, const RoundClip* clip) override;

    Rect3D PixelToAxisRect(const RECT& rect) override;
    Size3D PixelToAxisSize(const SIZE& size) override;
    Point3D PixelToAxisPoint(const POINT& point) override;
    RECT AxisToPixelRect(const Rect3D& rect) override;
    SIZE AxisToPixelSize(const Size3D& size) override;
    POINT AxisToPixelPoint(const Point3D& point) override;
    float WidthToAxis(const AxisWidthValue& value) override;
    float WidthToPixel(const PixelRational& value) override;
    Rect3D GetClipRect() override;
    Rect3D GetAxisRect(const int32_t& kind) override;
    Size3D GetUnitSize() override;
    void SetClipRatio(const int32_t& mode, const int32_t& image_mode, const float& clip_width,
                      const float& clip_height) override;
    void SetScaleParam(const ScaleParam& param) override;
    int GetScaleParam(ScaleParam& param) override;
    // Reads 0 while no policy is set, so the stamp can be asked for at any time.
    uint64_t AxisStamp() const override { return _axis_policy ? _axis_policy->ChangeStamp() : 0; }

    // Spacing below the baseline of the uniform line spacing of a font size.
    int32_t GetTextFormat(const void* reserved, const AxisWidthValue& font_size, float& spacing);

    float GetRenderRatio() const { return _render_ratio; }
    // The back buffer as drawn so far (null image before the first pass).
    const QImage& BackBufferImage() const;
    // The cache is a member, so the reference must not outlive the context.
    CD2D1ObjMgr& ObjectCache() { return _objCache; }

private:
    // A target together with its pass state. Drawing needs both a target that exists and a nonzero
    // draw_lock; Prologue reports the two cases with different codes.
    struct RenderTargetSlot {
        std::unique_ptr<kmdraw::RenderTarget> render_target;
        int draw_lock = 0;
    };

    int32_t CreateDeviceIndependentResources();
    int32_t CreateDeviceResources();
    void UpdateDpiParam();
    // Strokes and filled shapes pass true for prefer_line_pad; images, veins and text pass false.
    // A null result makes the drawing call fail with WB_E_DRAW_FAILED.
    RenderTargetSlot* GetRenderTarget(const uint32_t& rlt, bool prefer_line_pad);
    void ComputeSurfaceRects(const kmdraw::RenderTarget& target, const uint32_t& rlt, QRectF& source,
                             QRectF& destination, QRectF& whole, QRectF& clip);
    // region: back-buffer pixels to present (null: all); window_region
    // receives the window pixels that changed.
    int32_t DoRenderSurface(std::unique_ptr<kmdraw::RenderTarget>& target, const uint32_t& rlt,
                            const uint32_t& color, float opacity, const TextOverlay* overlay, Rect3D* out_rect,
                            bool is_layer, const QRegion* region = nullptr, QRegion* window_region = nullptr);
    // What the kept layers held is stale: a whole pass or new targets.
    void NewLayerGeneration();
    void AfterPresent(int32_t& hr);
    // Checks of every target-drawing call; the chosen slot on success.
    int32_t Prologue(const wchar_t* name, const uint32_t& rlt, bool prefer_line_pad, RenderTargetSlot*& slot);
    // Gives the width in surface pixels, raised to at least one window pixel so that a thin line
    // stays visible when the view is scaled down.
    float StrokeWidth(const AxisWidthValue& width);
    QPointF ToSurface(const Point3D& point);
    QRectF AxisRectToPixels(const Rect3D& rect);
    // Returns whether a clip was pushed. The caller must call PopClip in exactly that case, or the
    // target's clip stack goes out of balance for later drawing.
    bool PushRoundRectLayer(kmdraw::RenderTarget& target, const RoundClip* clip);
    // Common last step of the image and veins calls. It does not look at draw_lock, so callers run
    // Prologue first.
    int32_t DrawBitmapInBox(kmdraw::RenderTarget& target, const QImage& bitmap, const Rect3D& box,
                            const uint32_t& mode, const RoundClip* clip);
    // ratio: target pixels per window pixel (the render ratio on the back
    // buffer, 1 on the window and capture targets).
    int32_t DrawTextInBox(const wchar_t* text, const uint32_t& flags, const AxisWidthValue& font_size,
                          const uint32_t& color, const Rect3D& box, kmdraw::RenderTarget& target,
                          const RoundClip* clip, float ratio);
    // The shared format of a surface font size set up for flags; null when none.
    bool FormatForFlags(float font_px, const uint32_t& flags, bool trimming, kmdraw::TextFormat& out);
    // A null scale is what the metrics and hit tests pass, as they work at ratio 1; drawing passes
    // the render ratio to get a layout fitting the back buffer.
    std::shared_ptr<kmdraw::TextLayout> LayoutOf(const TextLayoutHandle& handle, const float* scale);

    // The drawing and text calls convert between axis units and pixels through this policy. It is
    // shared, so its view can change between two calls and converted values should not be kept.
    std::shared_ptr<CAxisPolicyBase> _axis_policy;
    std::function<bool()> _whole_view;
    // While false, Prologue, text measuring, layout calls and FillVeins refuse with
    // WB_E_DRAW_FAILED.
    bool _independent = false; // the stand-ins of the factories exist
    std::unique_ptr<kmdraw::RenderTarget> _window_target;
    std::unique_ptr<kmdraw::RenderTarget> _capture_target;
    uint32_t _capture_width = 0;
    uint32_t _capture_height = 0;
    RenderTargetSlot _line_rtm;
    // AliasImage takes a missing target here as the sign that the device resources have yet to be
    // created.
    RenderTargetSlot _back_rtm;
    HWND _hWnd = nullptr;
    // Together with the height, also the layout box of MetricsText, so a text measurement depends
    // on the window size.
    uint32_t _window_width = 0;
    uint32_t _window_height = 0;
    // Surface pixels per window pixel. At 2, a line one window pixel wide covers 2 pixels of the
    // back buffer.
    float _render_ratio = 1.0f;
    // Owns the decoded images, veins, formats and layouts. Pointers to veins taken from it are
    // borrowed for the length of one call.
    CD2D1ObjMgr _objCache;
    int _dpi_x = 96;
    int _dpi_y = 96;
    bool _is_initiator = false;
    uint64_t _layer_generation = 1;
    // The line pad's saved base, valid by tiles.
    QImage _pad_base;
    // The pad pixels _pad_base holds, in pad pixels.
    QRegion _pad_base_saved;
    // The back buffer halved, for presents that scale it down by more than half.
    QImage _present_half;
};
