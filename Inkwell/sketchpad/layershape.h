#pragma once
// The annotation layer where no compositing manager runs. The layer is a
// top-level window over a share that must show only its strokes: with a
// compositor its see-through pixels blend; without one the X server shows
// them black, hiding the share (and the sharer's whole desktop). There the
// layer is cut to the pixels it draws, and an input-only window of the same
// rectangle just below it takes the pointer where the layer is cut away and
// hands it to the layer, so the pen still draws anywhere.

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;
class QWidget;

namespace platform::x11 {
class InputCatcher;
class WindowShape;
}

// The drawn pixels of a layer's frames kept tile by tile: a frame that
// changed in a few places re-reads only the tiles those places touch, and
// the region is put together again from the tiles' kept runs, never read
// from the whole frame.
class CTiledShape {
public:
    static constexpr int kTile = 64;

    // Starts over from a whole frame (a new size, or nothing kept).
    void Reset(const QImage& frame);
    // What the drawn pixels gained and lost in an update.
    struct Change {
        std::vector<QRect> added, removed;
        bool Empty() const { return added.empty() && removed.empty(); }
    };
    // Re-reads the tiles `changed` (frame coordinates) touches; `change`
    // (when given) gets what came and went there. A frame of another size
    // starts over: false, and `change` tells nothing.
    bool Update(const QImage& frame, const QRegion& changed, Change* change = nullptr);
    // Put together when asked: a frame's update only reads its tiles.
    const QRegion& Region() const;
    QSize Size() const { return _size; }

private:
    struct Run {
        int y, x, width;
    };
    void ReadTile(const QImage& argb, int column, int row);
    QRegion TileRegion(size_t tile) const;
    void Rebuild(const std::vector<uint8_t>& rows);

    QSize _size;
    int _columns = 0, _rows = 0;
    std::vector<std::vector<Run>> _tiles; // each tile's runs, row by row
    std::vector<std::vector<QRect>> _bands; // each row of tiles' rectangles
    mutable std::vector<QRect> _rects;
    mutable QRegion _region;
    mutable bool _stale = false;
};

class CLayerShape : public QObject {
public:
    explicit CLayerShape(QWidget* layer);
    ~CLayerShape() override;

    // The frame the layer shows now, changed in `changed` (frame
    // coordinates) since the last one: without a compositor, the layer is
    // cut to its drawn pixels, read again where the frame changed.
    void FrameShown(const QImage& frame, const QRegion& changed);
    void FrameShown(const QImage& frame) { FrameShown(frame, QRegion(frame.rect())); }
    // Whether the layer is cut now (no compositor, X server).
    bool IsCut() const { return _cut; }
    // Nothing of the layer shown (an empty share), with or without a
    // compositor; shown again it is cut as its frame asks.
    void SetHidden(bool hidden);
    bool IsHidden() const { return _hidden; }
    // After a change the layer tells of no event of its own (its input let
    // through to what lies below, or taken again).
    void Refresh() { Follow(); }
    // The catcher's window id while it is shown, else 0.
    uintptr_t CatcherWindow() const;

    // The pixels of `frame` that show something (more than a faint wash),
    // as a region of a widget of `size` (the frame scaled to it).
    static QRegion DrawnRegion(const QImage& frame, const QSize& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Composited();
    // Shape and catcher as the layer and the compositor stand now.
    void Follow();
    void CutTo(const QRegion& drawn);
    // Cut as the tiles are now, which changed by `change` since.
    void CutToChange(const CTiledShape::Change& change);
    const QRegion& Drawn() const { return _drawn_in_tiles ? _tiles.Region() : _drawn; }
    void SendPending();
    // The window's shape on the X server as the layer stands: only the
    // rectangles of `change` when the server holds the shape before it,
    // else all of it.
    void SyncShape(const CTiledShape::Change* change = nullptr);
    void SetQtShape();
    void PlaceCatcher();
    void MirrorCursor();
    void TakeInput();

    QWidget* _layer;
    std::unique_ptr<platform::x11::InputCatcher> _catcher;
    std::unique_ptr<platform::x11::WindowShape> _server;
    enum class Shape { Unknown, Whole, Nothing, Drawn };
    Shape _server_shape = Shape::Unknown;
    uintptr_t _server_window = 0;
    int _shape_retries = 0;
    QRect _catcher_place;
    uintptr_t _catcher_owner = 0;
    QSocketNotifier* _notifier = nullptr;
    QRegion _drawn;
    bool _drawn_in_tiles = false;
    CTiledShape _tiles;
    // Changes not yet told to the server: it is told at most so often.
    QRegion _pending_added, _pending_removed;
    QTimer* _send_timer = nullptr;
    int64_t _sent_ms = -1;
    bool _cut = false;
    bool _hidden = false;
    bool _composited = true;
    int64_t _asked_ms = -1;
    // Qt's own double-click rule for presses that reach the layer this way.
    int64_t _last_press_ms = -1;
    QPoint _last_press_at;
    int _last_button = 0;
};
