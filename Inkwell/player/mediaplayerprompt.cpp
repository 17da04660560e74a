/*
 * Shows a small prompt over the player: a loading animation with a waiting text, or a notice that
 * playback has ended. SetPromptKind picks the drawer and starts a 100 ms timer, each tick moves
 * the animation on and asks for a repaint, and paintEvent draws through Paint into a back buffer
 * before copying it to the widget. Taking the prompt away is delayed: after PROMPT_NONE the last
 * drawer stays up for about two seconds, so a prompt that follows soon replaces it without a gap.
 */
#include "player/mediaplayerprompt.h"

#include <Common/path.h>
#include <Common/tickcount.h>
#include <platform/draw/imagefile.h>
#include <platform/draw/textlayout.h>

#include <QPainter>

namespace {

constexpr uint32_t kGround = 0xB0B0B0FFu; // grey 176
// The bytes are red, green, blue and alpha from the top, so FF at the end means opaque.
constexpr uint32_t kTextColour = 0xFF0000FFu; // red
constexpr int kPictureCount = 26;

kmdraw::TextFormat PromptFont()
{
    kmdraw::TextFormat f;
    f.family = QStringLiteral("微软雅黑");
    f.size = 20.0f;
    f.weight = 400;
    f.textAlign = kmdraw::TextAlign::Center;
    return f;
}

// Measures the text in the area, centres the measured block there and draws it.
void DrawCentredText(kmdraw::RenderTarget& dc, const QRect& area, const std::wstring& text)
{
    // The width makes long lines wrap inside the area; the very large height keeps the layout from
    // limiting the text, so its true height can be measured.
    kmdraw::TextLayout layout(text, PromptFont(), static_cast<float>(area.width()), 100000.0f);
    const auto m = layout.Metrics();
    // A block 60 high in an area 200 high starts 70 below the area's top. A block taller than the
    // area starts above it.
    const float top = static_cast<float>(area.top()) + (static_cast<float>(area.height()) - m.height) / 2.0f;
    dc.DrawTextLayout(QPointF(area.left(), top), layout, kTextColour);
}

void DrawLoadingFrame(kmdraw::RenderTarget& dc, const QRect& area, int frameIndex, const PromptPictures& pictures)
{
    if (pictures.empty())
        return;
    // The remainder keeps any frame number from 0 up inside the list; the empty list, which would
    // divide by zero, has returned above.
    const auto& picture = pictures[static_cast<size_t>(frameIndex) % pictures.size()];
    if (!picture || picture->isNull())
        return;
    const int cx = area.left() + area.width() / 2, cy = area.top() + area.height() / 2;
    // The picture keeps its own size and is centred, not scaled to the area.
    const QRectF dest(cx - picture->width() / 2, cy - picture->height() / 2, picture->width(), picture->height());
    dc.DrawBitmap(*picture, dest, 1.0, kmdraw::Interpolation::Linear);
}

void DrawPending(kmdraw::RenderTarget& dc, const QRect& rc, int frameIndex, const PromptPictures& pictures)
{
    const int h = rc.height();
    // The picture gets the upper part and the text the lower third. Qt's bottom() is top + height
    // - 1, so with a height of 200 from 0 the picture area runs from row 20 to 199 - 66 = 133, and
    // the text area from 133 to 199.
    DrawLoadingFrame(dc, QRect(QPoint(rc.left(), rc.top() + h / 10), QPoint(rc.right(), rc.bottom() - h / 3)),
                     frameIndex, pictures);
    DrawCentredText(dc, QRect(QPoint(rc.left(), rc.top() + 2 * h / 3), rc.bottomRight()),
                    L"正在缓冲数据\n请耐心等待");
}

} // namespace

// The base draws nothing, leaving just the ground that Paint has cleared.
void CMediaPlayerDrawerBase::Draw(kmdraw::RenderTarget&, const QRect&, int, const PromptPictures&) {}

void COpenPendingDrawer::Draw(kmdraw::RenderTarget& dc, const QRect& rc, int frameIndex, const PromptPictures& p)
{
    DrawPending(dc, rc, frameIndex, p);
}

void CStartPendingDrawer::Draw(kmdraw::RenderTarget& dc, const QRect& rc, int frameIndex, const PromptPictures& p)
{
    DrawPending(dc, rc, frameIndex, p);
}

void CPlayEndDrawer::Draw(kmdraw::RenderTarget& dc, const QRect& rc, int, const PromptPictures&)
{
    DrawCentredText(dc, rc, L"播放结束\n请重新选择文件");
}

CMediaPlayerPrompt::CMediaPlayerPrompt(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // the ground is painted, never erased
    hide();
    _timer.setInterval(100);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    const std::wstring folder = Util::Path::GetResMatFolder().GetString();
    // File numbers start at 1 and list indexes at 0, so loading_1.png is frame 0. A missing file
    // still takes its slot, which keeps the list at 26 entries and a full turn at 26 ticks of 100
    // ms, or 2.6 seconds.
    for (int i = 1; i <= kPictureCount; ++i) {
        auto picture = std::make_shared<QImage>();
        // A missing picture stays empty and is skipped when drawing.
        kmdraw::LoadImageFile(folder + L"/loading/loading_" + std::to_wstring(i) + L".png", 0, *picture);
        _pictures.push_back(picture);
    }
}

CMediaPlayerPrompt::~CMediaPlayerPrompt() { _timer.stop(); }

void CMediaPlayerPrompt::SetPromptKind(const int& kind)
{
    // Repeating the current kind changes nothing, so repeated PROMPT_NONE calls do not prolong the
    // delay before hiding.
    if (kind == _kind)
        return;
    if (kind != PROMPT_NONE) {
        // Its own shown flag: a prompt in a hidden player still counts as shown.
        if (isHidden() && parentWidget()) {
            // Centres the 200 by 200 prompt in its parent: in one of 640 by 480 it goes to (220,
            // 140). This happens on the way from hidden to shown, so a prompt already up keeps its
            // place when the kind changes.
            const int cx = parentWidget()->width() / 2, cy = parentWidget()->height() / 2;
            setGeometry(cx - 100, cy - 100, 200, 200);
        }
        show();
        // Kinds other than the two pending ones get the end notice.
        _drawer = kind == PROMPT_OPEN_PENDING    ? static_cast<CMediaPlayerDrawerBase*>(&_open_drawer)
                  : kind == PROMPT_START_PENDING ? static_cast<CMediaPlayerDrawerBase*>(&_start_drawer)
                                                 : static_cast<CMediaPlayerDrawerBase*>(&_end_drawer);
        if (!_timer.isActive())
            _timer.start();
    }
    // Also set for PROMPT_NONE, where OnTimer counts the two seconds from it. The drawer and timer
    // are left running in that case.
    _last_change = Util::Tick::GetTickCount64();
    _kind = kind;
}

void CMediaPlayerPrompt::OnTimer()
{
    // Zero means there is no prompt to show or take away.
    if (_last_change == 0) {
        _timer.stop();
        return;
    }
    if (++_frame_index >= static_cast<int>(_pictures.size()))
        _frame_index = 0;
    // A set kind stays up without limit. After PROMPT_NONE the old picture keeps moving for 2000
    // ms, and the first tick beyond that hides it.
    if (_kind != PROMPT_NONE || Util::Tick::GetTickCount64() - _last_change <= 2000) {
        update();
        return;
    }
    _last_change = 0;
    _timer.stop();
    hide();
    _drawer = nullptr;
}

void CMediaPlayerPrompt::Paint(kmdraw::RenderTarget& target)
{
    if (!target.BeginDraw())
        return;
    target.Clear(kGround);
    // The size comes from the target, not the widget, so the caller decides how large the prompt
    // is drawn. With no drawer just the ground appears.
    if (_drawer)
        _drawer->Draw(target, QRect(QPoint(0, 0), target.PixelSize()), _frame_index, _pictures);
    target.EndDraw();
}

void CMediaPlayerPrompt::paintEvent(QPaintEvent*)
{
    // The buffer is made again only when the widget's size has changed. If that fails, this paint
    // is skipped.
    if (_back.PixelSize() != size() && !_back.Create(width(), height()))
        return;
    Paint(_back);
    QPainter painter(this);
    painter.drawImage(0, 0, _back.Image());
}
