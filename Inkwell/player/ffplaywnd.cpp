/*
 * Shows a player's newest video and subtitle frames in a child window. CFfplayWnd is the outer
 * handle: it queues creation, moves and destruction onto the GUI thread, where a shared Site owns
 * the view, the drawing context and the bitmaps. Once the window exists, a timer takes the newest
 * frame from each pool, fills the matching bitmap and presents the two together. The queued
 * closures hold the Site by shared pointer, so it can outlive the CFfplayWnd that made it. The
 * axis policy converts between pixels counted from the top left and coordinates centred on the
 * window.
 */
#include "player/ffplaywnd.h"

#include "graphics/d2d1context.h"

#include <Common/log.h>
#include <Inkwell/meetinghub.h>
#include <platform/draw/drawwindow.h>

#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <chrono>

namespace {
constexpr wchar_t kModule[] = L"CFfplayWnd";
constexpr int kRefreshMs = 20;

unsigned HandleBits(HWND hwnd) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)); }

// Runs fn on the GUI thread; false when there is no application to run it.
template <class Fn>
bool OnGuiThread(Fn fn)
{
    // A true result means that fn was queued, not that it has run. Calls queued from one thread
    // run in the order they were made, so a create comes before a later move or destroy.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    return QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}
} // namespace

// ---- axis policy ----------------------------------------------------------------------

void CFfplayWndAxisPolicy::Resize(const int32_t& width, const int32_t& height)
{
    _width = static_cast<uint32_t>(width);
    _height = static_cast<uint32_t>(height);
}

Size3D CFfplayWndAxisPolicy::PixelSizeToAxis(const SIZE& size) { return Size3D(size.cx, size.cy); }

Rect3D CFfplayWndAxisPolicy::PixelRectToAxis(const RECT& rect)
{
    // Moves the origin from the top left corner to the centre: with half sizes 100 and 50, pixel
    // (0, 0) becomes axis (-100, -50).
    return Rect3D(static_cast<float>(rect.left) - HalfWidth(), static_cast<float>(rect.top) - HalfHeight(),
                  static_cast<float>(rect.right) - HalfWidth(), static_cast<float>(rect.bottom) - HalfHeight());
}

Point3D CFfplayWndAxisPolicy::PixelPointToAxis(const POINT& point)
{
    return Point3D(static_cast<float>(point.x) - HalfWidth(), static_cast<float>(point.y) - HalfHeight());
}

SIZE CFfplayWndAxisPolicy::AxisSizeToPixel(const Size3D& size)
{
    // The casts cut off fractions, so a width of 10.9 gives 10 pixels.
    return SIZE{static_cast<LONG>(size.width), static_cast<LONG>(size.height)};
}

RECT CFfplayWndAxisPolicy::AxisRectToPixel(const Rect3D& rect)
{
    return RECT{static_cast<LONG>(rect.left), static_cast<LONG>(rect.top), static_cast<LONG>(rect.right),
                static_cast<LONG>(rect.bottom)};
}

POINT CFfplayWndAxisPolicy::AxisPointToPixel(const Point3D& point)
{
    return POINT{static_cast<LONG>(point.x), static_cast<LONG>(point.y)};
}

Size3D CFfplayWndAxisPolicy::AxisSizeToSurface(const Size3D& size, const float&) { return size; }

Rect3D CFfplayWndAxisPolicy::AxisRectToSurface(const Rect3D& rect, const float&)
{
    // Adds back the half sizes that PixelRectToAxis takes off: with 100 and 50, axis (-100, -50)
    // lands on surface (0, 0).
    return Rect3D(rect.left + HalfWidth(), rect.top + HalfHeight(), rect.right + HalfWidth(),
                  rect.bottom + HalfHeight());
}

Point3D CFfplayWndAxisPolicy::AxisPointToSurface(const Point3D& point, const float&)
{
    return Point3D(point.x + HalfWidth(), point.y + HalfHeight());
}

float CFfplayWndAxisPolicy::AxisWidthValueToAxis(const AxisWidthValue& value, const float&)
{
    return value.value;
}

float CFfplayWndAxisPolicy::PixelRationalToAxis(const PixelRational& value, const float&)
{
    return static_cast<float>(value.pixel);
}

Rect3D CFfplayWndAxisPolicy::SurfaceRectToAxis(const Rect3D& rect, const float&) { return rect; }

Size3D CFfplayWndAxisPolicy::SurfaceSizeToAxis(const Size3D& size, const float&) { return size; }

Point3D CFfplayWndAxisPolicy::SurfacePointToAxis(const Point3D& point, const float&) { return point; }

Rect3D CFfplayWndAxisPolicy::GetClipRect() { return GetAxisRect(0); }

Rect3D CFfplayWndAxisPolicy::GetAxisRect(const int32_t&)
{
    // The index is ignored: there is one axis rect, the whole window, and Present draws both
    // bitmaps into it.
    return Rect3D(-HalfWidth(), -HalfHeight(), HalfWidth(), HalfHeight());
}

// One axis unit is one pixel, which is why the conversions here shift values but do not scale
// them.
Size3D CFfplayWndAxisPolicy::GetAxisPerPixel() { return Size3D(1.0f, 1.0f); }

void CFfplayWndAxisPolicy::SetClipRatio(int32_t, float, float) {}

void CFfplayWndAxisPolicy::SetScaleParam(const ScaleParam&) {}

int CFfplayWndAxisPolicy::GetScaleParam(ScaleParam&) { return 0; }

// ---- video site -----------------------------------------------------------------------

int CVideoSite::PreDraw(CGraphContext* context, CVeinsIndex& index, video_frame_image_t* frame)
{
    // The result is 1 only when pixels reached the bitmap, and that is what makes OnTimer present.
    // A null or empty frame changes nothing.
    if (!context || !frame || frame->width == 0 || frame->height == 0)
        return 0;
    bool exists = false;
    // Index 0 means no bitmap was made yet. The bitmap is also made again when the context no
    // longer knows the index.
    if (index.GetIndex() == 0 || context->HasVeins(index.GetIndex(), exists) < 0 || !exists) {
        index.SetContext(context);
        index.Fill(frame->width, frame->height);
    }
    exists = false;
    // The index is checked afresh because Fill may not have produced a bitmap. Only BGRA frames
    // are uploaded; other formats are logged and dropped.
    if (index.GetIndex() != 0 && context->HasVeins(index.GetIndex(), exists) >= 0 && exists &&
        frame->format == FrameFormatBGRA) {
        return context->FillVeins(index.GetIndex(), frame->buffer, frame->width, frame->height) >= 0 ? 1 : 0;
    }
    Util::Log::Info(L"CVideoSite", L"PreDraw, _veins: %d, image->fdf: %d", static_cast<int>(index.GetIndex()),
                    static_cast<int>(frame->format));
    return 0;
}

// ---- the GUI-thread side --------------------------------------------------------------

struct CFfplayWnd::Site {
    std::shared_ptr<CMediaPlayerThreadParam> errors;
    std::shared_ptr<video_frame_pool_t> video;
    std::shared_ptr<video_frame_pool_t> subtitle;
    // Landing place for a frame taken from either pool, so one pool's frame must be uploaded
    // before the next is taken.
    std::shared_ptr<video_frame_image_t> image;
    ContextFactory factory;
    // Everything below is touched on the GUI thread only.
    std::shared_ptr<CGraphContext> context;
    std::unique_ptr<CVeinsIndex> video_veins;
    std::unique_ptr<CVeinsIndex> subtitle_veins;
    uint64_t video_seq = 0;
    uint64_t subtitle_seq = 0;
    // Becomes null by itself if the host widget deletes the view, so users test it first.
    QPointer<View> view;
    RECT rect{};
    // Atomic, like presents, because GetHwnd and PresentCount read them without going through the
    // GUI thread.
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<uint64_t> presents{0};

    void Create(HWND parent, const RECT& at);
    void OnCreate(HWND surface);
    void OnSize(uint32_t width, uint32_t height);
    void OnTimer();
    int TakeNewest(video_frame_pool_t* pool, uint64_t& seq, CVeinsIndex& veins);
    void Present();
    void Destroy();
};

// Carries the drawing surface and the refresh timer, and passes sizes and ticks on to the Site.
// The Site pointer is not owning: Site::Destroy deletes the view while a queued closure still
// keeps the Site alive.
class CFfplayWnd::View final : public QWidget {
public:
    View(Site* site, QWidget* parent) : QWidget(parent), _site(site), _surface(new kmdraw::SurfaceWindow(this))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        _surface->setAttribute(Qt::WA_OpaquePaintEvent);
        _timer.setTimerType(Qt::PreciseTimer);
        // The timer is a member, so this connection ends with the view and cannot call into it
        // later.
        QObject::connect(&_timer, &QTimer::timeout, [this] { _site->OnTimer(); });
    }
    HWND SurfaceHandle() { return kmdraw::WindowHandle(_surface); }
    void StartRefresh() { _timer.start(kRefreshMs); }
    void StopRefresh() { _timer.stop(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        _surface->setGeometry(0, 0, event->size().width(), event->size().height());
        _site->OnSize(static_cast<uint32_t>(event->size().width()), static_cast<uint32_t>(event->size().height()));
    }

private:
    Site* _site;
    kmdraw::SurfaceWindow* _surface;
    QTimer _timer;
};

void CFfplayWnd::Site::Create(HWND parent, const RECT& at)
{
    QWidget* host = kmdraw::WindowWidget(parent);
    if (!host) {
        Util::Log::Error(kModule, L"Create, parent 0x%x is no window", HandleBits(parent));
        return;
    }
    rect = at;
    view = new View(this, host);
    // The context is set up before the view gets its size, because OnSize drops sizes that arrive
    // while there is no context or window handle. The context starts at 0 by 0 and gets its real
    // size from the resize event.
    OnCreate(view->SurfaceHandle());
    // Right and bottom are exclusive: left 10 and right 110 give a width of 100.
    view->setGeometry(at.left, at.top, at.right - at.left, at.bottom - at.top);
    view->show();
}

void CFfplayWnd::Site::OnCreate(HWND surface)
{
    const _WhiteboardSettings_ settings = CMeetingHub::GetWhiteboardSettings();
    auto policy = std::make_shared<CFfplayWndAxisPolicy>();
    context = factory ? factory(policy) : std::make_shared<CD2D1Context>(policy, 0, 0);
    // A factory that returns no context is treated like unsupported graphics, so the player hears
    // of both in the same way.
    int32_t hr = context ? context->Init(surface, settings.bIsInitiator, 0, 0) : WB_E_GRAPH_UNSUPPORTED;
    Util::Log::Info(kModule, L"OnCreate, m_hWnd: 0x%x, bIsInitiator=%d, hr: 0x%x", HandleBits(surface),
                    settings.bIsInitiator ? 1 : 0, hr);
    // Only this code is posted to the player; other failures are just logged.
    if (hr == WB_E_GRAPH_UNSUPPORTED && errors) {
        Util::Log::Info(L"CMediaPlayerHostWork", L"PostErrorNotify hr: 0x%x, reason: %s", hr, L"");
        errors->p2l.PostError(hr, L"");
    }
    // On failure hwnd stays null and the timer stays off, so GetHwnd answers null and nothing is
    // drawn.
    if (hr < 0)
        return;
    hwnd = surface;
    view->StartRefresh();
}

void CFfplayWnd::Site::OnSize(uint32_t width, uint32_t height)
{
    // A zero size, as Move gives when hiding, leaves the context at its last size.
    if (!context || !hwnd.load() || width == 0 || height == 0)
        return;
    const auto begin = std::chrono::steady_clock::now();
    context->Resize(width, height);
    const auto cost =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    Util::Log::Info(kModule, L"OnSize, 1, Cost: %llu", static_cast<unsigned long long>(cost));
}

int CFfplayWnd::Site::TakeNewest(video_frame_pool_t* pool, uint64_t& seq, CVeinsIndex& veins)
{
    if (!pool || !pool->IsChanged(seq))
        return 0;
    bool swapped = false;
    {
        // The lock lasts only for this inner block, so the upload in PreDraw works on the Site's
        // own image without holding the pool.
        int cancel = 0;
        video_frame_pool_autolock lock(pool, &cancel);
        if (video_frame_image_t* frame = lock.GetFrame(LockReadNewest, nullptr)) {
            frame->Swap(image.get());
            swapped = true;
        }
    }
    return swapped ? CVideoSite::PreDraw(context.get(), veins, image.get()) : 0;
}

void CFfplayWnd::Site::OnTimer()
{
    if (!context)
        return;
    int redraw = TakeNewest(video.get(), video_seq, *video_veins);
    // The subtitle pool is asked even when the video changed, as |= does not short-circuit. A
    // change in either one is enough to present.
    redraw |= TakeNewest(subtitle.get(), subtitle_seq, *subtitle_veins);
    if (redraw)
        Present();
}

void CFfplayWnd::Site::Present()
{
    if (context->BeginDraw(1, 0) < 0)
        return;
    const Rect3D view_rect = context->GetAxisRect(0);
    // Video is drawn first, so subtitles lie on top. Each bitmap keeps its last content, so a new
    // subtitle is drawn over the previous video frame; a bitmap not made yet is skipped.
    for (CVeinsIndex* veins : {video_veins.get(), subtitle_veins.get()}) {
        bool exists = false;
        if (veins->GetIndex() && context->HasVeins(veins->GetIndex(), exists) >= 0 && exists)
            context->DrawVeins(1, veins->GetIndex(), view_rect, 1, nullptr);
    }
    // Counts only frames that were both finished and put on the surface.
    if (context->EndDraw(1) >= 0 && context->RenderSurface(0, 1.0f, nullptr) >= 0)
        ++presents;
}

void CFfplayWnd::Site::Destroy()
{
    // The bitmaps go before the context that holds them.
    video_veins.reset();
    subtitle_veins.reset();
    // With the context gone, OnTimer and OnSize return early and do not reach the bitmaps released
    // above.
    context.reset();
    if (view) {
        view->StopRefresh();
        Util::Log::Info(kModule, L"~CFfplayWnd, m_hWnd: 0x%x", HandleBits(hwnd.load()));
        // Widgets must be deleted on the GUI thread, which is why the destructor queues this
        // method instead of calling it.
        delete view.data();
    }
    hwnd = nullptr;
}

// ---- the player-thread side -----------------------------------------------------------

CFfplayWnd::CFfplayWnd(std::shared_ptr<CMediaPlayerThreadParam> errors, std::shared_ptr<video_frame_pool_t> video,
                       std::shared_ptr<video_frame_pool_t> subtitle)
    : _site(std::make_shared<Site>())
{
    _site->errors = std::move(errors);
    _site->video = std::move(video);
    _site->subtitle = std::move(subtitle);
    _site->image = MakeSharedVideoFrameImage(L"CFfplayWnd_0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    _site->video_veins = std::make_unique<CVeinsIndex>();
    _site->subtitle_veins = std::make_unique<CVeinsIndex>();
}

CFfplayWnd::~CFfplayWnd()
{
    // The closure takes over this reference, keeping the Site alive after the CFfplayWnd is gone.
    // Destroy runs behind any creation still in the queue, so a late window is still removed.
    std::shared_ptr<Site> site = std::move(_site);
    // Without an application nothing was ever created on the GUI thread.
    if (!OnGuiThread([site] { site->Destroy(); }))
        site->video_veins.reset(), site->subtitle_veins.reset();
}

// Must be called before CreateOrMove: Site::Create reads the factory on the GUI thread without a
// lock.
void CFfplayWnd::SetContextFactory(ContextFactory factory) { _site->factory = std::move(factory); }

HWND CFfplayWnd::GetHwnd() const { return _site->hwnd.load(); }

uint64_t CFfplayWnd::PresentCount() const { return _site->presents.load(); }

void CFfplayWnd::CreateOrMove(HWND parent, const RECT& rect)
{
    std::shared_ptr<Site> site = _site;
    // _created says that creation was queued, not that a window exists; GetHwnd tells that. From
    // then on parent is ignored and only the rect counts.
    if (_created) {
        OnGuiThread([site, rect] {
            site->rect = rect;
            if (site->view) {
                site->view->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
                site->view->update();
            }
        });
        return;
    }
    // A null parent leaves _created false, so a later call with a real parent can still make the
    // window.
    if (!parent)
        return;
    _created = OnGuiThread([site, parent, rect] { site->Create(parent, rect); });
    if (!_created)
        Util::Log::Error(kModule, L"CreateOrMove, no GUI thread to make the window on");
}

void CFfplayWnd::Move(const RECT& rect, int show)
{
    if (!_created)
        return;
    std::shared_ptr<Site> site = _site;
    OnGuiThread([site, rect, show] {
        // The view may be missing because creation failed or the host deleted it.
        if (!site->view)
            return;
        if (show) {
            site->rect = rect;
            site->view->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
            site->view->show();
            site->view->update();
        } else {
            // Hiding also shrinks the view to nothing, while rect keeps the last shown place. The
            // next call with show set brings its own rect and restores the size.
            site->view->hide();
            site->view->setGeometry(-1, -1, 0, 0);
        }
    });
}
