#pragma once
// The drawing context of one board: everything the engine draws, measures or
// captures goes through it. Positions, sizes and widths are board axis units;
// the context maps them through its axis policy. Colours are 0xRRGGBBAA.
// Results are HRESULT-style codes (negative: failure).

#include "graphics/axispolicybase.h"

#include <Inkwell/meetinghub.h>

#include <Common/xdata/geometry.h>
#include <platform/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class video_frame_image_t;
class CTextLayourID;

using TextLayoutHandle = std::shared_ptr<CTextLayourID>;

// One quadratic Bezier segment of a free-hand line, relative to its origin.
struct QuadSegment {
    Point3D control;
    Point3D end;
};

// A rounded clip: the rectangle and its corner radius, axis units.
struct RoundClip {
    Rect3D rect;
    Size3D radius;
};

// Text drawn over a presented or captured image.
struct TextOverlay {
    const wchar_t* text = nullptr;
    uint32_t flags = 0;
    AxisWidthValue font_size{0.0f, 0};
    uint32_t color = 0;
    Rect3D box;
};

// Text flags of DrawText, MetricsText and MeasureText.
enum : uint32_t {
    TEXT_ALIGN_CENTER = 0x0001,
    TEXT_ALIGN_RIGHT = 0x0002,
    TEXT_VALIGN_CENTER = 0x0004,
    TEXT_VALIGN_BOTTOM = 0x0008,
    TEXT_ELLIPSIS = 0x8000,
};

// Image placement modes.
enum : uint32_t { DRAW_MODE_FIT = 1, DRAW_MODE_FILL = 2, DRAW_MODE_STRETCH = 3 };

struct TextLayoutMetrics {
    Rect3D rect;
    uint32_t line_count = 0;
};

struct LineMetrics {
    uint32_t length = 0;
    uint32_t trailing_whitespace_length = 0;
    uint32_t newline_length = 0;
    float height = 0;
    float baseline = 0;
    BOOL is_trimmed = 0;
};

struct ClusterMetrics {
    float width = 0;
    uint16_t length = 0;
    uint16_t flags = 0; // 1 can wrap after, 2 white space, 4 newline, 8 soft hyphen, 16 right-to-left
};

struct HitTestMetrics {
    uint32_t text_position = 0;
    uint32_t length = 0;
    Rect3D rect;
    uint32_t bidi_level = 0;
    BOOL is_text = 0;
    BOOL is_trimmed = 0;
};

class CGraphContext {
public:
    CGraphContext() = default;
    CGraphContext(const CGraphContext&) = delete;
    CGraphContext& operator=(const CGraphContext&) = delete;
    virtual ~CGraphContext();

    virtual int32_t Init(HWND& window, bool is_initiator, uint32_t width, uint32_t height) = 0;
    virtual int32_t SetAxisPolicy(const std::function<bool()>& callback) = 0;
    virtual int32_t ReleaseResources() = 0;
    virtual int32_t Resize(uint32_t& width, uint32_t& height) = 0;
    virtual int32_t BeginDraw(const uint32_t& rlt, const uint32_t& color) = 0;
    virtual int32_t EndDraw(const uint32_t& rlt) = 0;
    virtual int32_t ReservedOp(void* a, void* b, void* c) = 0;
    virtual int32_t RenderSurface(const uint32_t& color, float opacity, const TextOverlay* overlay) = 0;
    virtual int32_t Capture420PBits(video_frame_image_t* frame, const uint32_t& rlt, const wchar_t* jpeg_path,
                                    const uint32_t& color, float opacity, const TextOverlay* overlay) = 0;
    virtual int32_t ResetSurface() = 0;
    virtual int32_t ClearLinePad() = 0;
    virtual int32_t BeginLinePad() = 0;
    virtual int32_t EndLinePad() = 0;

    // Kept layers: the line pad keeps what was drawn into it between frames,
    // and a pass can be limited to a region of back-buffer pixels. A context
    // without them answers false here and is drawn whole every frame.
    virtual bool KeepsLayers() const { return false; }
    // Moves on whenever a whole pass, a resize or a reset changes the back
    // buffer or the line pad: what a caller kept from before is then stale.
    virtual uint64_t LayerGeneration() const { return 0; }
    // The axis policy's change stamp (see CAxisPolicyBase): what the
    // conversions, unit size, clip and scale answer holds while it does. 0:
    // nothing they answer may be kept.
    virtual uint64_t AxisStamp() const { return 0; }
    // The back-buffer pixels an axis box covers, grown by half the stroke
    // width (when given) and margin surface units; false when none.
    virtual bool SurfaceBounds(const Rect3D& box, const AxisWidthValue* width, const float& margin, RECT& out)
    {
        (void)box, (void)width, (void)margin, (void)out;
        return false;
    }
    // All of the back buffer's pixels (empty before the first pass).
    virtual RECT SurfacePixels() { return RECT{}; }
    // A back-buffer pass that fills only the region with the colour and
    // clips everything after it to the region.
    virtual int32_t BeginDrawIn(const uint32_t& color, const std::vector<RECT>& region)
    {
        (void)color, (void)region;
        return static_cast<int32_t>(0x80004001u); // not offered
    }
    enum PadStart : int32_t {
        PAD_KEEP = 0,    // draw over what the pad holds
        PAD_CLEAR = 1,   // the region made transparent first
        PAD_RESTORE = 2, // the region taken back from the saved base first
    };
    // A line-pad pass clipped to the region, keeping the pad's other pixels.
    virtual int32_t BeginLinePadIn(const std::vector<RECT>& region, const int32_t& start)
    {
        (void)region, (void)start;
        return static_cast<int32_t>(0x80004001u); // not offered
    }
    // Saves the pad's pixels of the region as the base PAD_RESTORE goes
    // back to, where none is saved yet; DropLinePadBase forgets all of it.
    virtual void SaveLinePadBase(const std::vector<RECT>& region) { (void)region; }
    virtual void DropLinePadBase() {}
    // Presents only the part of the window that shows the region.
    virtual int32_t RenderSurfaceIn(const uint32_t& color, float opacity, const std::vector<RECT>& region)
    {
        (void)color, (void)opacity, (void)region;
        return static_cast<int32_t>(0x80004001u); // not offered
    }

    virtual int32_t DrawLine(const uint32_t& rlt, const Point3D& origin, const Point3D& from, const Point3D& to,
                             const uint32_t& color, const AxisWidthValue& width) = 0;
    virtual int32_t DrawLineDash(const uint32_t& rlt, const Point3D& origin, const Point3D& from, const Point3D& to,
                                 const uint32_t& color, const AxisWidthValue& width) = 0;
    virtual int32_t DrawLineStrip(const uint32_t& rlt, const Point3D& origin, const Point3D* points,
                                  const uint64_t& count, const uint32_t& color, const AxisWidthValue& width,
                                  int expand) = 0;
    virtual int32_t DrawLineDashStrip(const uint32_t& rlt, const Point3D& origin, const Point3D* points,
                                      const uint64_t& count, const uint32_t& color, const AxisWidthValue& width) = 0;
    virtual int32_t DrawQuadraticBeziers(const uint32_t& rlt, const Point3D& origin, const Point3D& start,
                                         const QuadSegment* segments, const uint64_t& count, const uint32_t& color,
                                         const AxisWidthValue& width) = 0;
    virtual int32_t DrawEllipse(const uint32_t& rlt, const Point3D& origin, const Point3D& centre,
                                const float& radius_x, const float& radius_y, const uint32_t& color,
                                const AxisWidthValue& width) = 0;
    // The outline of a rounded rectangle centred on centre.
    virtual int32_t FillRoundRect(const uint32_t& rlt, const Point3D& centre, const Size3D& size, const float& radius,
                                  const uint32_t& color, const AxisWidthValue& width) = 0;
    virtual int32_t FillPolygon(const uint32_t& rlt, const Point3D& origin, const Point3D* points,
                                const uint64_t& count, const uint32_t& color, const RoundClip* clip) = 0;
    // A filled rounded rectangle turned by angle (radians) about its centre.
    virtual int32_t FillRoundRect2(const uint32_t& rlt, const Point3D& centre, const Size3D& size, const float& angle,
                                   const float& radius, const uint32_t& color, const RoundClip* clip) = 0;

    virtual int32_t AliasImage(const uint32_t& id, const wchar_t* path) = 0;
    virtual int32_t DrawImage2(const uint32_t& rlt, const uint32_t& id, const Rect3D& box, const uint32_t& mode,
                               const RoundClip* clip) = 0;
    virtual int32_t DrawImage(const uint32_t& rlt, const wchar_t* path, const Rect3D& box, const uint32_t& mode,
                              const RoundClip* clip) = 0;
    virtual int32_t GetImageMeta(const uint32_t& id, uint32_t& width, uint32_t& height) = 0;
    virtual int32_t GetImageMeta(const wchar_t* path, uint32_t& width, uint32_t& height) = 0;
    virtual int32_t AllocVeins(uint32_t& index, const uint32_t& width, const uint32_t& height) = 0;
    virtual int32_t FreeVeins(const uint32_t& index) = 0;
    virtual int32_t HasVeins(const uint32_t& index, bool& exists) = 0;
    virtual int32_t FillVeins(const uint32_t& index, const void* pixels, const uint32_t& width,
                              const uint32_t& height) = 0;
    virtual int32_t DrawVeins(const uint32_t& rlt, const uint32_t& index, const Rect3D& box, const uint32_t& mode,
                              const RoundClip* clip) = 0;
    virtual int32_t GetVeinsMeta(const uint32_t& index, uint32_t& width, uint32_t& height) = 0;

    virtual int32_t DrawText(const uint32_t& rlt, const wchar_t* text, const uint32_t& flags, const void* reserved,
                             const AxisWidthValue& font_size, const uint32_t& color, const Rect3D& box,
                             const RoundClip* clip) = 0;
    virtual int32_t MetricsText(const wchar_t* text, const uint32_t& flags, const void* reserved,
                                const AxisWidthValue& font_size, Size3D& size) = 0;
    virtual int32_t MeasureText(const wchar_t* text, const uint32_t& flags, const void* reserved,
                                const float& height, AxisWidthValue& font_size) = 0;
    virtual int32_t TextLayout_Alloc(const wchar_t* text, const Size3D& max_size, const void* reserved1,
                                     const void* reserved2, const AxisWidthValue& font_size,
                                     TextLayoutHandle& handle) = 0;
    virtual int32_t TextLayout_Free(TextLayoutHandle handle) = 0;
    virtual int32_t TextLayout_GetMetrics(TextLayoutHandle handle, TextLayoutMetrics& metrics) = 0;
    virtual int32_t TextLayout_GetLineMetrics(TextLayoutHandle handle, LineMetrics* lines, const uint32_t& capacity,
                                              uint32_t& count) = 0;
    virtual int32_t TextLayout_GetClusterMetrics(TextLayoutHandle handle, ClusterMetrics* clusters,
                                                 const uint32_t& capacity, uint32_t& count) = 0;
    virtual int32_t TextLayout_HitTestPoint(TextLayoutHandle handle, const Point3D& point, BOOL& trailing,
                                            BOOL& inside, HitTestMetrics& metrics) = 0;
    virtual int32_t TextLayout_HitTestTextPosition(TextLayoutHandle handle, const uint32_t& position,
                                                   const BOOL& trailing, Point3D& point, HitTestMetrics& metrics) = 0;
    virtual int32_t TextLayout_HitTestTextRange(TextLayoutHandle handle, const uint32_t& position,
                                                const uint32_t& length, const Point3D& origin,
                                                HitTestMetrics* metrics, const uint32_t& capacity,
                                                uint32_t& count) = 0;
    virtual int32_t TextLayout_Draw(TextLayoutHandle handle, const uint32_t& rlt, const Point3D& origin,
                                    const uint32_t& color, const RoundClip* clip) = 0;

    virtual Rect3D PixelToAxisRect(const RECT& rect) = 0;
    virtual Size3D PixelToAxisSize(const SIZE& size) = 0;
    virtual Point3D PixelToAxisPoint(const POINT& point) = 0;
    virtual RECT AxisToPixelRect(const Rect3D& rect) = 0;
    virtual SIZE AxisToPixelSize(const Size3D& size) = 0;
    virtual POINT AxisToPixelPoint(const Point3D& point) = 0;
    virtual float WidthToAxis(const AxisWidthValue& value) = 0;
    virtual float WidthToPixel(const PixelRational& value) = 0;
    virtual Rect3D GetClipRect() = 0;
    virtual Rect3D GetAxisRect(const int32_t& kind) = 0;
    virtual Size3D GetUnitSize() = 0;
    virtual void SetClipRatio(const int32_t& mode, const int32_t& image_mode, const float& clip_width,
                              const float& clip_height) = 0;
    virtual void SetScaleParam(const ScaleParam& param) = 0;
    virtual int GetScaleParam(ScaleParam& param) = 0;

    // The pending page switch: the next successful present reports it.
    int32_t GetPageSwitchNotice(uint64_t* board, uint32_t* page) const;
    CGraphContext& SetPageSwitchNotice(int32_t flag, const uint64_t* board, const uint32_t* page);

private:
    int32_t _pending = 0;
    uint64_t _board_no = 0;
    uint32_t _page_no = 0;
};

// Owning handle of one veins entry (a video-frame bitmap) of a context.
class CVeinsIndex {
public:
    explicit CVeinsIndex(CGraphContext* context = nullptr);
    CVeinsIndex(const CVeinsIndex&) = delete;
    CVeinsIndex& operator=(const CVeinsIndex&) = delete;
    virtual ~CVeinsIndex();

    void SetContext(CGraphContext* context) { _context = context; }
    bool Fill(const uint32_t& width, const uint32_t& height);
    uint32_t GetIndex() const { return _index; }

private:
    CGraphContext* _context = nullptr;
    uint32_t _index = 0;
};
