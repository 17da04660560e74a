#pragma once
// The video window of a player thread: a child widget under the caller's
// window that shows the newest frames of the stream's video and subtitle
// pools through a drawing context of its own.
//
// Widgets live on the GUI thread, so the player thread's CFfplayWnd only
// queues its creation, moves and destruction there; the view, its context,
// its bitmaps and its 20 ms refresh timer are created, used and destroyed on
// the GUI thread. The two sides share nothing but the frame pools (which lock
// themselves) and the player thread's event queue (for a missing context).

#include "graphics/axispolicybase.h"
#include "graphics/graphcontext.h"
#include "player/mediaplayerqueue.h"

#include <Common/framepool.h>

#include <atomic>
#include <functional>
#include <memory>

// Window pixels with the origin moved to the window's centre.
class CFfplayWndAxisPolicy final : public CAxisPolicyBase {
public:
    void Resize(const int32_t& width, const int32_t& height) override;
    Size3D PixelSizeToAxis(const SIZE& size) override;
    Rect3D PixelRectToAxis(const RECT& rect) override;
    Point3D PixelPointToAxis(const POINT& point) override;
    SIZE AxisSizeToPixel(const Size3D& size) override;
    RECT AxisRectToPixel(const Rect3D& rect) override;
    POINT AxisPointToPixel(const Point3D& point) override;
    Size3D AxisSizeToSurface(const Size3D& size, const float& k) override;
    Rect3D AxisRectToSurface(const Rect3D& rect, const float& k) override;
    Point3D AxisPointToSurface(const Point3D& point, const float& k) override;
    float AxisWidthValueToAxis(const AxisWidthValue& value, const float& k) override;
    float PixelRationalToAxis(const PixelRational& value, const float& k) override;
    Rect3D SurfaceRectToAxis(const Rect3D& rect, const float& k) override;
    Size3D SurfaceSizeToAxis(const Size3D& size, const float& k) override;
    Point3D SurfacePointToAxis(const Point3D& point, const float& k) override;
    Rect3D GetClipRect() override;
    Rect3D GetAxisRect(const int32_t& kind) override;
    Size3D GetAxisPerPixel() override;
    void SetClipRatio(int32_t word_mode, float clip_width, float clip_height) override;
    void SetScaleParam(const ScaleParam& param) override;
    int GetScaleParam(ScaleParam& param) override;

private:
    float HalfWidth() const { return static_cast<float>(_width) / 2.0f; }
    float HalfHeight() const { return static_cast<float>(_height) / 2.0f; }

    uint32_t _width = 0;
    uint32_t _height = 0;
};

namespace CVideoSite {
// 1 when the bitmap of index received the frame's pixels (BGRA frames of
// some size; the bitmap is made at the first frame's size).
int PreDraw(CGraphContext* context, CVeinsIndex& index, video_frame_image_t* frame);
} // namespace CVideoSite

class CFfplayWnd {
public:
    using ContextFactory = std::function<std::shared_ptr<CGraphContext>(std::shared_ptr<CAxisPolicyBase>)>;

    // errors: the player thread's queues, where a missing context is reported.
    CFfplayWnd(std::shared_ptr<CMediaPlayerThreadParam> errors, std::shared_ptr<video_frame_pool_t> video,
               std::shared_ptr<video_frame_pool_t> subtitle);
    virtual ~CFfplayWnd();
    CFfplayWnd(const CFfplayWnd&) = delete;
    CFfplayWnd& operator=(const CFfplayWnd&) = delete;

    // Moves the window when it exists; else creates it under parent.
    void CreateOrMove(HWND parent, const RECT& rect);
    // Shows the window at rect, or hides it at (-1, -1) with size 0 x 0.
    void Move(const RECT& rect, int show);

    // Before CreateOrMove: makes the drawing context (a CD2D1Context when unset).
    void SetContextFactory(ContextFactory factory);
    // The view's handle once the GUI thread made it; null before and after.
    HWND GetHwnd() const;
    // How many pictures the view has presented so far.
    uint64_t PresentCount() const;

    class View;
    struct Site;

private:
    std::shared_ptr<Site> _site;
    bool _created = false;
};
