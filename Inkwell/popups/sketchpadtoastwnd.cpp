/*
 * Shows a short notice and hides it again after a countdown. Create sets owner and geometry, Show
 * stores the text and restarts the timer, and OnTimer counts down until it hides the window.
 * Painting draws the picture that Render makes from the current text and theme, so a change of
 * either appears at the next repaint.
 */
#include "popups/sketchpadtoastwnd.h"
#include "engine/enginebuild.h"

#include <Inkwell/meetinghub.h>

#include <Common/log.h>
#include <platform/draw/rendertarget.h>
#include <platform/draw/textlayout.h>

#include <QPainter>

namespace {
// Durations are cut to whole ticks: 1200 ms gives 2 ticks, so the notice stays for about 1000 ms.
constexpr int kTickMs = 500;
// The hex value holds red in the top byte and alpha in the lowest: 0x59, 0x98, 0xFF are 89, 152,
// 255, followed by alpha 0xFF. This differs from the ARGB order that the menu's text colour uses.
constexpr uint32_t kBlue = 0x5998FFFFu;  // ARGB 255, 89, 152, 255
constexpr uint32_t kTint = 0xE8496AFFu;  // ARGB 255, 232, 73, 106
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The window's corner ellipses are 8 × 8.
constexpr qreal kCornerRadius = 4.0;
} // namespace

CSketchpadToastWnd::CSketchpadToastWnd()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ForbiddenCursor);
    _timer.setInterval(kTickMs);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    // The cast keeps the low 32 bits of the pointer, to match the %x in the format.
    Util::Log::Info(L"CSketchpadToastWnd", L"CSketchpadToastWnd, this: 0x%x",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

CSketchpadToastWnd::~CSketchpadToastWnd()
{
    Util::Log::Info(L"CSketchpadToastWnd", L"~CSketchpadToastWnd, this: 0x%x",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

bool CSketchpadToastWnd::Create(QWidget* owner, const QRect& rect)
{
    // setParent replaces the window flags, so those from the constructor are repeated here;
    // leaving them out would bring back a frame and let the window take the focus.
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (!owner)
        flags |= Qt::WindowStaysOnTopHint;
    setParent(owner, flags);
    setGeometry(rect);
    return true;
}

void CSketchpadToastWnd::SetRoundRegion()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height()), kCornerRadius, kCornerRadius);
    // The mask is computed from the size at the time of the call, so it has to be set after the
    // geometry and again after any resize.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CSketchpadToastWnd::Show(const std::wstring& text, int x, int y, int duration_ms)
{
    _text = text;
    update();
    move(x, y);
    show();
    // An owned window already stays above its owner; only one without an owner has to be brought
    // to the front.
    if (!parentWidget())
        raise();
    // Restarting the timer gives a new notice its full time even if the previous one was still
    // counting.
    _timer.stop();
    _ticks_left = duration_ms / kTickMs;
    _timer.start();
}

void CSketchpadToastWnd::OnTimer()
{
    // Decrements before testing, so a duration below 500 ms, which starts at 0 ticks, still shows
    // until the first tick.
    --_ticks_left;
    if (_ticks_left > 0)
        return;
    hide();
    _timer.stop();
    // The peer name belongs to one showing and is forgotten once the notice hides.
    _peer_name.clear();
}

QImage CSketchpadToastWnd::Render() const
{
    kmdraw::RenderTarget target;
    // If the target cannot be made, a null image is returned, and paintEvent then draws nothing.
    if (!target.Create(width(), height()) || !target.BeginDraw())
        return QImage();
    DrawContent(target, QRectF(0, 0, width(), height()));
    target.EndDraw();
    return target.Image();
}

void CSketchpadToastWnd::DrawContent(kmdraw::RenderTarget& target, const QRectF& box) const
{
    // Read at each paint instead of being stored, so the colour follows the current settings.
    const bool tint = inkwell::ThemeTint(CMeetingHub::GetWhiteboardSettings());
    target.FillPath(kmdraw::RoundedRectPath(box, kCornerRadius, kCornerRadius), tint ? kTint : kBlue);
    kmdraw::TextFormat format;
    format.family = QStringLiteral("微软雅黑");
    format.size = 14.0f;
    format.textAlign = kmdraw::TextAlign::Center;
    format.paragraphAlign = kmdraw::ParagraphAlign::Center;
    format.ellipsis = true;
    const kmdraw::TextLayout layout(_text, format, static_cast<float>(box.width()), static_cast<float>(box.height()));
    target.DrawTextLayout(box.topLeft(), layout, kWhite);
}

void CSketchpadToastWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, Render());
}
