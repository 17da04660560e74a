#include "sketchpad/layershape.h"

#include <Common/log.h>
#include <platform/x11inputcatcher.h>
#include <platform/x11shape.h>
#include <platform/x11windows.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QTimer>
#include <QTransform>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// How often the compositor's presence is asked at most.
constexpr int64_t kAskCompositorMs = 1000;
// The X cursor font's arrow and cross.
constexpr int kArrowGlyph = 68;
constexpr int kCrossGlyph = 34;
constexpr const wchar_t* kTag = L"CLayerShape";
// A shape the server refused (its window not there yet) is set again after
// this long, a few times.
constexpr int kShapeRetryMs = 50;
constexpr int kShapeRetries = 20;
// The server is told of a shape's changes at most this often.
constexpr int64_t kSendEveryMs = 30;
// While the server is still at the last changes, it is asked again after this.
constexpr int64_t kAskAgainMs = 5;
// The layer's empty parts are not wholly see-through: a faint wash keeps
// them taking the pointer where a compositor blends. Up to this alpha a
// pixel counts as nothing drawn (a stroke's softest edge goes with it).
constexpr int kSeeThroughAlpha = 16;

int64_t NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

Qt::MouseButton ButtonOf(int x11)
{
    switch (x11) {
    case 1:
        return Qt::LeftButton;
    case 2:
        return Qt::MiddleButton;
    case 3:
        return Qt::RightButton;
    default:
        return Qt::NoButton;
    }
}

Qt::MouseButtons ButtonsOf(unsigned state)
{
    Qt::MouseButtons b;
    if (state & 0x100)
        b |= Qt::LeftButton;
    if (state & 0x200)
        b |= Qt::MiddleButton;
    if (state & 0x400)
        b |= Qt::RightButton;
    return b;
}

Qt::KeyboardModifiers ModifiersOf(unsigned state)
{
    Qt::KeyboardModifiers m;
    if (state & 0x1)
        m |= Qt::ShiftModifier;
    if (state & 0x4)
        m |= Qt::ControlModifier;
    if (state & 0x8)
        m |= Qt::AltModifier;
    return m;
}

} // namespace

CLayerShape::CLayerShape(QWidget* layer) : QObject(layer), _layer(layer)
{
    layer->installEventFilter(this);
}

CLayerShape::~CLayerShape() = default;

uintptr_t CLayerShape::CatcherWindow() const
{
    return _catcher && _catcher->IsShown() ? _catcher->window() : 0;
}

QRegion CLayerShape::DrawnRegion(const QImage& frame, const QSize& size)
{
    if (frame.isNull() || size.isEmpty())
        return {};
    const QImage argb = frame.hasAlphaChannel() ? frame.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                                : QImage();
    if (argb.isNull())
        return QRegion(QRect(QPoint(0, 0), size)); // no alpha: all of it is drawn
    // Runs of drawn pixels row by row, each row one band: the banded order
    // a region is built from at once.
    std::vector<QRect> runs;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int x = 0;
        while (x < argb.width()) {
            while (x < argb.width() && qAlpha(row[x]) <= kSeeThroughAlpha)
                ++x;
            const int from = x;
            while (x < argb.width() && qAlpha(row[x]) > kSeeThroughAlpha)
                ++x;
            if (x > from)
                runs.emplace_back(from, y, x - from, 1);
        }
    }
    QRegion drawn;
    if (!runs.empty())
        drawn.setRects(runs.data(), int(runs.size()));
    if (frame.size() != size) {
        const QTransform scale = QTransform::fromScale(qreal(size.width()) / frame.width(),
                                                       qreal(size.height()) / frame.height());
        drawn = scale.map(drawn);
    }
    return drawn & QRect(QPoint(0, 0), size);
}

void CTiledShape::Reset(const QImage& frame)
{
    _size = frame.size();
    _columns = (_size.width() + kTile - 1) / kTile;
    _rows = (_size.height() + kTile - 1) / kTile;
    _tiles.assign(size_t(_columns) * size_t(_rows), {});
    _bands.assign(size_t(_rows), {});
    Update(frame, QRegion(QRect(QPoint(0, 0), _size)));
}

bool CTiledShape::Update(const QImage& frame, const QRegion& changed, Change* change)
{
    if (change)
        *change = Change();
    if (frame.isNull()) {
        _size = QSize();
        _tiles.clear();
        _bands.clear();
        _region = QRegion();
        _stale = false;
        return false;
    }
    if (frame.size() != _size || _tiles.empty()) {
        Reset(frame);
        return false;
    }
    // A frame without alpha draws all of itself.
    const QImage argb = frame.format() == QImage::Format_ARGB32_Premultiplied || frame.format() == QImage::Format_ARGB32
                            ? frame
                            : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect whole(QPoint(0, 0), _size);
    std::vector<uint8_t> touched(_tiles.size(), 0);
    for (const QRect& r : changed) {
        const QRect c = r & whole;
        if (c.isEmpty())
            continue;
        for (int row = c.top() / kTile; row <= c.bottom() / kTile; ++row)
            for (int column = c.left() / kTile; column <= c.right() / kTile; ++column)
                touched[size_t(row) * size_t(_columns) + size_t(column)] = 1;
    }
    std::vector<uint8_t> rows(size_t(_rows), 0);
    bool any = false;
    for (int row = 0; row < _rows; ++row)
        for (int column = 0; column < _columns; ++column)
            if (touched[size_t(row) * size_t(_columns) + size_t(column)]) {
                const size_t tile = size_t(row) * size_t(_columns) + size_t(column);
                const QRegion before = change ? TileRegion(tile) : QRegion();
                ReadTile(argb, column, row);
                rows[size_t(row)] = 1;
                any = true;
                if (change) {
                    const QRegion after = TileRegion(tile);
                    for (const QRect& r : after - before)
                        change->added.push_back(r);
                    for (const QRect& r : before - after)
                        change->removed.push_back(r);
                }
            }
    if (any)
        Rebuild(rows);
    return true;
}

QRegion CTiledShape::TileRegion(size_t tile) const
{
    // A tile's runs are row by row, apart within a row: already banded.
    std::vector<QRect> rects;
    rects.reserve(_tiles[tile].size());
    for (const Run& run : _tiles[tile])
        rects.emplace_back(run.x, run.y, run.width, 1);
    QRegion region;
    if (!rects.empty())
        region.setRects(rects.data(), int(rects.size()));
    return region;
}

void CTiledShape::ReadTile(const QImage& argb, int column, int row)
{
    std::vector<Run>& runs = _tiles[size_t(row) * size_t(_columns) + size_t(column)];
    runs.clear();
    const int left = column * kTile, right = std::min(left + kTile, _size.width());
    const int top = row * kTile, bottom = std::min(top + kTile, _size.height());
    const bool alpha = argb.hasAlphaChannel();
    for (int y = top; y < bottom; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int x = left;
        while (x < right) {
            while (x < right && alpha && qAlpha(line[x]) <= kSeeThroughAlpha)
                ++x;
            const int from = x;
            while (x < right && (!alpha || qAlpha(line[x]) > kSeeThroughAlpha))
                ++x;
            if (x > from)
                runs.push_back({y, from, x - from});
        }
    }
}

void CTiledShape::Rebuild(const std::vector<uint8_t>& rows)
{
    // A touched row of tiles is put together again row of pixels by row,
    // across its tiles, a run that goes on in the next tile joined to it:
    // the banded, merged form a region is made of at once. Untouched rows
    // of tiles keep their rectangles.
    std::vector<size_t> at(static_cast<size_t>(_columns), 0);
    for (int row = 0; row < _rows; ++row) {
        if (!rows[size_t(row)])
            continue;
        std::vector<QRect>& band = _bands[size_t(row)];
        band.clear();
        std::fill(at.begin(), at.end(), 0);
        const int top = row * kTile, bottom = std::min(top + kTile, _size.height());
        for (int y = top; y < bottom; ++y) {
            const size_t rowStart = band.size();
            for (int column = 0; column < _columns; ++column) {
                const std::vector<Run>& runs = _tiles[size_t(row) * size_t(_columns) + size_t(column)];
                size_t& i = at[size_t(column)];
                for (; i < runs.size() && runs[i].y == y; ++i) {
                    if (band.size() > rowStart && band.back().x() + band.back().width() == runs[i].x)
                        band.back().setWidth(band.back().width() + runs[i].width);
                    else
                        band.emplace_back(runs[i].x, y, runs[i].width, 1);
                }
            }
        }
    }
    _stale = true;
}

const QRegion& CTiledShape::Region() const
{
    if (!_stale)
        return _region;
    _stale = false;
    size_t count = 0;
    for (const std::vector<QRect>& band : _bands)
        count += band.size();
    _rects.clear();
    _rects.reserve(count);
    for (const std::vector<QRect>& band : _bands)
        _rects.insert(_rects.end(), band.begin(), band.end());
    _region = QRegion();
    if (!_rects.empty())
        _region.setRects(_rects.data(), int(_rects.size()));
    return _region;
}

bool CLayerShape::Composited()
{
    // Only an X server shows see-through pixels black.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    const int64_t now = NowMs();
    if (_asked_ms < 0 || now - _asked_ms >= kAskCompositorMs) {
        _composited = platform::x11::IsCompositing();
        _asked_ms = now;
    }
    return _composited;
}

// Qt takes an empty mask for "no mask": nothing is a point outside.
const QRegion& Nothing()
{
    static const QRegion nothing(-2, -2, 1, 1);
    return nothing;
}

void CLayerShape::FrameShown(const QImage& frame, const QRegion& changed)
{
    if (!Composited()) {
        if (frame.size() == _layer->size() && frame.hasAlphaChannel()) {
            // Read again only where the frame changed (all of it when the
            // layer was whole or its size is new).
            CTiledShape::Change change;
            bool told = false;
            if (_cut && _tiles.Size() == frame.size())
                told = _tiles.Update(frame, changed, &change); // false: it started over
            else
                _tiles.Reset(frame);
            if (!_cut || !told)
                CutTo(_tiles.Region());
            else if (!change.Empty())
                CutToChange(change);
        } else {
            const QRegion drawn = DrawnRegion(frame, _layer->size());
            if (!_cut || drawn != _drawn)
                CutTo(drawn);
        }
    }
    Follow();
}

void CLayerShape::SetHidden(bool hidden)
{
    _hidden = hidden;
    Follow();
    _layer->update();
}

void CLayerShape::CutTo(const QRegion& drawn)
{
    if (!_cut)
        Util::Log::Info(kTag, L"no compositor: the layer is cut to what it draws");
    const QRegion grown = _cut ? drawn - Drawn() : QRegion(_layer->rect());
    _drawn = drawn;
    _drawn_in_tiles = false;
    _cut = true;
    _server_shape = Shape::Unknown;
    SyncShape();
    // Pixels outside the old cut were never put on the screen.
    if (!grown.isEmpty())
        _layer->update(grown);
}

void CLayerShape::CutToChange(const CTiledShape::Change& change)
{
    _drawn_in_tiles = true;
    _drawn = QRegion();
    SyncShape(&change);
}

void CLayerShape::SendPending()
{
    const uintptr_t window = _server_window;
    if (!_server || _server_shape != Shape::Drawn || !window ||
        (_pending_added.isEmpty() && _pending_removed.isEmpty()))
        return;
    // Each telling makes the server work out the window's clipping and
    // exposures again at the cost of the whole shape: a stroke's changes
    // are told together, never while it is still at the last ones, and no
    // sooner than twice what those cost it.
    const int64_t now = NowMs();
    int64_t wait = 0;
    if (_sent_ms >= 0) {
        const int64_t cost = _server->LastCostMs();
        wait = cost < 0 ? kAskAgainMs : _sent_ms + std::max(kSendEveryMs, 2 * cost) - now;
    }
    if (wait > 0) {
        if (!_send_timer) {
            _send_timer = new QTimer(this);
            _send_timer->setSingleShot(true);
            connect(_send_timer, &QTimer::timeout, this, [this] {
                SyncShape();
                SendPending();
            });
        }
        if (!_send_timer->isActive())
            _send_timer->start(int(std::min<int64_t>(wait, kSendEveryMs)));
        return;
    }
    if (_send_timer)
        _send_timer->stop();
    const auto rects = [](const QRegion& in) {
        std::vector<platform::x11::ShapeRect> out;
        out.reserve(size_t(in.rectCount()));
        for (const QRect& r : in)
            out.push_back({r.x(), r.y(), r.width(), r.height()});
        return out;
    };
    _server->Remove(window, rects(_pending_removed));
    _server->Add(window, rects(_pending_added));
    _sent_ms = NowMs();
    // The server asks for the uncovered pixels again; they are painted at
    // once all the same, in case its asking comes before the frame is kept.
    const QRegion grown = _pending_added;
    _pending_added = QRegion();
    _pending_removed = QRegion();
    _layer->update(grown);
}

void CLayerShape::SetQtShape()
{
    // Qt sets the whole shape each time; only where the server cannot be
    // told changes.
    if (_hidden)
        _layer->setMask(Nothing());
    else if (_cut)
        _layer->setMask(Drawn().isEmpty() ? Nothing() : Drawn());
    else
        _layer->clearMask();
}

void CLayerShape::SyncShape(const CTiledShape::Change* change)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return SetQtShape();
    if (!_server) {
        _server = std::make_unique<platform::x11::WindowShape>();
        if (!_server->ok())
            Util::Log::Error(kTag, L"the X server's shape extension is out of reach: Qt sets the shape");
    }
    if (!_server->ok())
        return SetQtShape();
    // Not made yet: it is shaped when it is.
    const uintptr_t window = uintptr_t(_layer->internalWinId());
    if (!window)
        return;
    if (!_server->AllTaken() || window != _server_window)
        _server_shape = Shape::Unknown;
    const Shape wanted = _hidden ? Shape::Nothing : _cut ? Shape::Drawn : Shape::Whole;
    if (wanted == _server_shape) {
        if (wanted == Shape::Drawn && change) {
            // Gained and lost since the last telling, each pixel as it stands now.
            for (const QRect& r : change->removed) {
                _pending_added -= r;
                _pending_removed += r;
            }
            for (const QRect& r : change->added) {
                _pending_removed -= r;
                _pending_added += r;
            }
            SendPending();
        }
        return;
    }
    // The whole shape is told: what was waiting goes with it.
    _pending_added = QRegion();
    _pending_removed = QRegion();
    if (window != _server_window)
        _server->LeaveUncoveredToOwner(window);
    bool taken = false;
    if (wanted == Shape::Whole) {
        taken = _server->Clear(window);
    } else if (wanted == Shape::Nothing) {
        taken = _server->Set(window, {});
    } else {
        std::vector<platform::x11::ShapeRect> all;
        all.reserve(size_t(Drawn().rectCount()));
        for (const QRect& r : Drawn())
            all.push_back({r.x(), r.y(), r.width(), r.height()});
        taken = _server->Set(window, all);
    }
    _server_window = window;
    _server_shape = taken ? wanted : Shape::Unknown;
    _sent_ms = NowMs();
    if (taken) {
        _shape_retries = 0;
    } else if (_shape_retries++ < kShapeRetries) {
        // Its window is not on the server yet (its maker has not sent it).
        QTimer::singleShot(kShapeRetryMs, this, [this] { SyncShape(); });
    }
}

void CLayerShape::Follow()
{
    const bool composited = Composited();
    if (composited && _cut) {
        Util::Log::Info(kTag, L"a compositor came: the layer is whole again");
        _cut = false;
        _drawn = QRegion();
        _drawn_in_tiles = false;
        _layer->update();
    }
    if (!composited && !_cut)
        CutTo(QRegion());
    SyncShape();
    PlaceCatcher();
}

void CLayerShape::PlaceCatcher()
{
    const QWindow* window = _layer->windowHandle();
    // Input let through to what lies below is let through here too.
    const bool wanted = _cut && !_hidden && _layer->isVisible() && window &&
                        !(window->flags() & Qt::WindowTransparentForInput);
    if (!wanted) {
        if (_catcher && _catcher->IsShown()) {
            Util::Log::Info(kTag, L"input catcher hidden (cut %d, hidden %d)", int(_cut), int(_hidden));
            _catcher->Hide();
        }
        return;
    }
    if (!_catcher) {
        _catcher = std::make_unique<platform::x11::InputCatcher>();
        if (!_catcher->ok()) {
            _catcher.reset();
            return;
        }
        _notifier = new QSocketNotifier(_catcher->fd(), QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, [this] { TakeInput(); });
        MirrorCursor();
    }
    const QPoint at = _layer->mapToGlobal(QPoint(0, 0));
    const qreal ratio = _layer->devicePixelRatioF();
    const QRect place(int(at.x() * ratio), int(at.y() * ratio), int(_layer->width() * ratio),
                      int(_layer->height() * ratio));
    const uintptr_t owner = uintptr_t(_layer->winId());
    // Placed again only when it moves: each placing restacks it, which makes
    // the server work out the cut layer's clipping again. Others' restacking
    // it follows itself.
    if (_catcher->IsShown() && place == _catcher_place && owner == _catcher_owner)
        return;
    _catcher->Show(owner, place.x(), place.y(), place.width(), place.height());
    _catcher_place = place;
    _catcher_owner = owner;
    // Events queued before the notifier saw the descriptor.
    TakeInput();
}

void CLayerShape::MirrorCursor()
{
    if (!_catcher)
        return;
    const QCursor cursor = _layer->cursor();
    switch (cursor.shape()) {
    case Qt::CrossCursor:
        _catcher->SetFontCursor(kCrossGlyph);
        return;
    case Qt::BlankCursor:
        _catcher->SetPictureCursor(std::vector<uint8_t>(1, 0), 1, 1, 0, 0);
        return;
    case Qt::BitmapCursor: {
        const QImage picture = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        if (picture.isNull())
            break;
        std::vector<uint8_t> pixels(size_t(picture.width()) * size_t(picture.height()));
        for (int y = 0; y < picture.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                pixels[size_t(y) * size_t(picture.width()) + size_t(x)] =
                    qAlpha(row[x]) < 128 ? 0 : (qGray(row[x]) < 128 ? 1 : 2);
        }
        const QPoint hot = cursor.hotSpot();
        _catcher->SetPictureCursor(pixels, picture.width(), picture.height(), hot.x(), hot.y());
        return;
    }
    default:
        break;
    }
    _catcher->SetFontCursor(kArrowGlyph);
}

void CLayerShape::TakeInput()
{
    if (!_catcher)
        return;
    QPointer<QWidget> layer(_layer);
    _catcher->Poll([this, layer](const platform::x11::InputCatcher::Event& e) {
        if (!layer)
            return;
        using E = platform::x11::InputCatcher::Event;
        const qreal ratio = layer->devicePixelRatioF();
        const QPointF local(e.x / ratio, e.y / ratio);
        const QPointF global = layer->mapToGlobal(local.toPoint());
        const Qt::KeyboardModifiers mods = ModifiersOf(e.state);
        if (e.kind == E::Enter) {
            QEnterEvent enter(local, local, global);
            QCoreApplication::sendEvent(layer, &enter);
            return;
        }
        if (e.kind == E::Leave) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(layer, &leave);
            return;
        }
        if (e.kind == E::Motion) {
            QMouseEvent move(QEvent::MouseMove, local, local, global, Qt::NoButton, ButtonsOf(e.state), mods);
            QCoreApplication::sendEvent(layer, &move);
            return;
        }
        // Buttons 4 to 7 are the wheel's turns.
        if (e.button >= 4 && e.button <= 7) {
            if (e.kind != E::Press)
                return;
            const QPoint delta = e.button == 4 ? QPoint(0, 120)
                                 : e.button == 5 ? QPoint(0, -120)
                                 : e.button == 6 ? QPoint(120, 0)
                                                 : QPoint(-120, 0);
            QWheelEvent wheel(local, global, QPoint(), delta, ButtonsOf(e.state), mods, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(layer, &wheel);
            return;
        }
        const Qt::MouseButton button = ButtonOf(e.button);
        if (button == Qt::NoButton)
            return;
        // The state tells the buttons as they were before this one.
        Qt::MouseButtons buttons = ButtonsOf(e.state);
        if (e.kind == E::Press) {
            buttons |= button;
            const int64_t now = NowMs();
            const bool twice = _last_button == e.button && _last_press_ms >= 0 &&
                               now - _last_press_ms <= QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                               (local.toPoint() - _last_press_at).manhattanLength() <=
                                   QGuiApplication::styleHints()->startDragDistance();
            _last_press_ms = twice ? -1 : now;
            _last_press_at = local.toPoint();
            _last_button = e.button;
            QMouseEvent press(twice ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, local, local, global,
                              button, buttons, mods);
            QCoreApplication::sendEvent(layer, &press);
        } else {
            buttons &= ~button;
            QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, button, buttons, mods);
            QCoreApplication::sendEvent(layer, &release);
        }
    });
}

bool CLayerShape::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _layer) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            // After the layer has handled it (its new place and size).
            QMetaObject::invokeMethod(this, [this] { Follow(); }, Qt::QueuedConnection);
            break;
        case QEvent::CursorChange:
            MirrorCursor();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
